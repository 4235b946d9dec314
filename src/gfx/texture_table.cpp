// The texture table, the texture factory over the image decoders, and the runtime texture groups.
#include "gfx/texture_table.h"

#include <array>
#include <deque>
#include <string_view>
#include <unordered_map>

#include "core/log.h"
#include "core/ztval.h"
#include "gfx/gfx_world.h"
#include "gfx/image_codecs.h"

namespace zt {

GfxWorld::GfxWorld() {
  // Reaches the table only if this runtime has made the world.
  AddCleanupCallback([] {
    if (GetRuntime().Find<GfxWorld>() != nullptr) ClearTextureTable();
  });
}

void MakeGfxWorld() {
  GetGfxWorld();
  InstallRenderServices();
}

namespace {

TextureState& State() { return GetGfxWorld().textures; }

TextureSlot& NewSlot(uint32_t id, int32_t width, int32_t height) {
  TextureSlot& slot = State().slots[id];
  slot = TextureSlot{};
  slot.id = id;
  slot.width = width;
  slot.height = height;
  return slot;
}

bool CreateDecoded(uint32_t id, const uint8_t* data, size_t size, uint32_t flags, TextureFormat format,
                   bool qoi) {
  const ImageFileKind kind = DetectImageFormat(data, size);
  if (kind != (qoi ? ImageFileKind::QOI : ImageFileKind::PNG)) {
    log::GetDefaultLogger()->Log(log::Level::Error, "texture {} is not a {} image\n", id, qoi ? "QOI" : "PNG");
    return false;
  }
  std::shared_ptr<VexaImage> image = DecodeImage(data, size);
  if (!image) {
    log::GetDefaultLogger()->Log(log::Level::Error, "texture {} does not decode\n", id);
    return false;
  }
  TextureSlot& slot = NewSlot(id, image->width(), image->height());
  slot.create_flags = flags;
  if ((flags & kTextureCreateMips) != 0) slot.flags |= kTextureSlotMips;
  slot.format = format;
  slot.image = std::move(image);
  slot.source = {data, size};
  slot.loaded = true;
  return true;
}

uint32_t CreateSolid(std::array<uint8_t, 4> colour) {
  const uint32_t id = NewRuntimeTextureId();
  TextureSlot& slot = NewSlot(id, 1, 1);
  slot.image = VexaImage::FromPixels(colour.data(), 1, 1);
  slot.loaded = true;
  return id;
}

}  // namespace

uint32_t NewRuntimeTextureId() {
  TextureState& state = State();
  while (state.slots.contains(state.next_fresh_id) || state.next_fresh_id == 0) ++state.next_fresh_id;
  return state.next_fresh_id++;
}

void SetTextureUploader(TextureUploader uploader) { State().uploader = uploader; }

bool TextureFactory::CreateFromPNG(uint32_t id, const uint8_t* data, size_t size, uint32_t flags,
                                   TextureFormat format) {
  return CreateDecoded(id, data, size, flags, format, false);
}

bool TextureFactory::CreateFromQOI(uint32_t id, const uint8_t* data, size_t size, uint32_t flags,
                                   TextureFormat format) {
  return CreateDecoded(id, data, size, flags, format, true);
}

void TextureFactory::CreateUnloaded(uint32_t id, int32_t width, int32_t height, int32_t mips) {
  NewSlot(id, width, height).mips = mips;
}

uint32_t TextureFactory::CreateWhiteTexture() { return CreateSolid({0xFF, 0xFF, 0xFF, 0xFF}); }
uint32_t TextureFactory::CreateFlatNormalTexture() { return CreateSolid({0x7F, 0x7F, 0xFF, 0xFF}); }

TextureSlot* FindTexture(uint32_t id) {
  auto found = State().slots.find(id);
  return found == State().slots.end() ? nullptr : &found->second;
}

size_t TextureCount() { return State().slots.size(); }

void Texture_Upload(uint32_t id, bool free_cpu_copy) {
  TextureSlot* slot = FindTexture(id);
  const TextureUploader uploader = State().uploader;
  if (slot == nullptr || !slot->image || uploader == nullptr) return;
  if (!uploader(*slot)) return;
  slot->resident = true;
  if (free_cpu_copy) slot->image.reset();
}

DefaultTextures& GetDefaultTextures() { return State().defaults; }

void UploadDefaultTextures() {
  const DefaultTextures& defaults = State().defaults;
  for (const uint32_t id : {defaults.white, defaults.flat_normal, defaults.fallback}) {
    if (id != 0) Texture_Upload(id, true);
  }
}

std::pair<TextureGroupInfo*, int32_t> TextureGroup_Alloc() {
  std::deque<TextureGroupInfo>& groups = State().groups;
  groups.emplace_back();
  return {&groups.back(), static_cast<int32_t>(groups.size() - 1)};
}

TextureGroupInfo* GetTextureGroupInfo(int32_t index) {
  std::deque<TextureGroupInfo>& groups = State().groups;
  if (index < 0 || static_cast<size_t>(index) >= groups.size()) return nullptr;
  return &groups[static_cast<size_t>(index)];
}

int32_t TextureGroupCount() { return static_cast<int32_t>(State().groups.size()); }

void LinkTexturesToGroups() {
  const std::deque<TextureGroupInfo>& groups = State().groups;
  for (size_t g = 0; g < groups.size(); ++g) {
    const bool qx = groups[g].name.starts_with("__QX__");
    for (size_t j = 0; j < groups[g].textures.size(); ++j) {
      TextureSlot* slot = FindTexture(groups[g].textures[j]);
      if (slot == nullptr) continue;
      slot->group = static_cast<int32_t>(g);
      slot->group_position = static_cast<int32_t>(j);
      slot->qx_group = qx;
    }
  }
}

void ClearTextureTable() {
  TextureState& state = State();
  state.slots.clear();
  state.groups.clear();
  state.defaults = {};
  state.next_fresh_id = 1;
}

}  // namespace zt
