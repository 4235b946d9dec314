// Skeleton sprite data: the tail's texts unscrambled and read by the skeleton runtime, atlas pages textured
// from the images embedded in the tail or from files, and the lists scripts read.
#include <algorithm>
#include <cstring>
#include <set>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "core/log.h"
#include "images/image_codecs.h"
#include "gfx/texture_table.h"
#include "script/vm.h"
#include "sandbox/file_sources.h"
#include "sprites/skeletal_sprites.h"
#include "sprites/sprites_world.h"
#include "stdlib/ds_structures.h"

namespace zt {
namespace {

// Turns the binary tail of a skeleton sprite into an atlas, page textures and skeleton data, and
// answers script queries about them. Load checks the header, queues the embedded images,
// unscrambles the two texts, reads the atlas, textures its pages, fits the regions and only then
// reads the skeleton, because each step uses the result of the one before. A failed load still
// returns an object, with null skeletonData, and the queries test for that and report nothing or
// only the atlas part. Page records are owned by the SkeletonAnimation, while the atlas pages hold
// raw pointers to them.
log::Logger& Log() { return *log::GetDefaultLogger(); }

// Copies the bytes because a word in the tail or in a file may sit at an unaligned address. The
// result is signed, so callers must check lengths and counts for negative values.
int32_t ReadWord(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return static_cast<int32_t>(v);
}

// Borrows its memory: bytes points into the tail passed to Load, and texture into the embedded
// list of the SkeletonAnimation. Both must live until the pages are textured.
struct PendingImage {
  const uint8_t* bytes;
  int32_t length, width, height;
  EmbeddedAtlasTexture* texture;
};

// The page textures: pages take the embedded images in order (the last one for every page beyond them), or,
// without embedded images, the file the page names.
struct PageTextures {
  SkeletonAnimation& data;
  std::vector<PendingImage> pending;
  size_t position = 0;
  explicit PageTextures(SkeletonAnimation& d) : data(d) {}

  void Texture(skeleton::AtlasPage& page, const std::string& path) {
    if (!pending.empty()) {
      const PendingImage& image = pending[position];
      const int32_t id = TextureFactory::CreateFromPNG(NewRuntimeTextureId(), image.bytes,
                                                       static_cast<size_t>(image.length), 0);
      // The size of the texture actually made replaces the one the atlas text gave. If decoding
      // fails, the page keeps its stated size and still gets a record below.
      if (id != -1) {
        if (const TextureSlot* slot = Texture_Acquire(id)) {
          page.width = static_cast<int16_t>(slot->width);
          page.height = static_cast<int16_t>(slot->height);
        }
        image.texture->textureId = id;
      }
      auto record = std::make_unique<AtlasPageTexture>();
      record->embedded = image.texture;
      page.renderer_object = record.get();
      data.pageTextures.push_back(std::move(record));
      // With two images and three pages, the pages take images 0, 1 and 1.
      if (position + 1 < pending.size()) ++position;
      return;
    }
    uint32_t size = 0;
    platform::FileBlock bytes = ReadFileFromSources(path, &size);
    // Every early return on this path leaves the page without a record, and GetAtlasPageTexture
    // then reports -1 for it. Four bytes are the least needed to compare the tag below.
    if (bytes == nullptr || size < 4) return;
    const uint8_t* p = bytes.get();
    int32_t id = -1;
    if (std::memcmp(p, "RAW ", 4) == 0) {
      if (size < 16) return;
      const int32_t w = ReadWord(p + 4), h = ReadWord(p + 8);
      // The header takes 16 bytes, with the width at 4 and the height at 8, and each pixel takes 4
      // more. A 2 by 2 image therefore needs a file of at least 32 bytes.
      if (w <= 0 || h <= 0 || int64_t{w} * h * 4 > int64_t{size} - 16) return;
      id = TextureFactory::CreateFromPixels(NewRuntimeTextureId(), w, h, p + 16, static_cast<size_t>(w) * h * 4, 0,
                                            kTextureFormatRGBA8);
    } else if (DetectImageFormat(p, size) != ImageFileKind::Unknown &&
               DetectImageFormat(p, size) != ImageFileKind::Raw) {
      id = TextureFactory::CreateFromEncoded(NewRuntimeTextureId(), p, size, 0);
    }
    if (id == -1) return;
    if (const TextureSlot* slot = Texture_Find(id)) {
      page.width = slot->width;
      page.height = slot->height;
    }
    auto record = std::make_unique<AtlasPageTexture>();
    record->textureId = id;
    page.renderer_object = record.get();
    data.pageTextures.push_back(std::move(record));
  }
};

void AddString(CDS_List& list, const std::string& s) {
  list.Add(MakeStringValueFromView(s.data(), s.size()), kDSMarkPlain);
}

ztval Text(const std::string& s) { return MakeStringValueFromView(s.data(), s.size()); }

void Define(QXObjectBase* object, const char* key, ztval value) {
  object->DefineOwnValue(InternName(key), value, kAttrPlainData);
}

// A new script array of the names, in order.
template <class Items, class Name>
ztval NameArray(const Items& items, Name name) {
  ZTLArray* array = NewZTLArray(static_cast<int64_t>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) array->SetElement(i, Text(name(items[i])));
  return array->ToValue();
}

QXObjectBase* BoneInfo(const skeleton::SkeletonData& data, const skeleton::BoneData& bone) {
  QXObjectBase* info = NewPlainObject();
  // A parent index outside the bone list counts as no parent, so it is reported as undefined and
  // never used as an index.
  const bool root = bone.parent < 0 || static_cast<size_t>(bone.parent) >= data.bones.size();
  Define(info, "parent", root ? kUndefinedValue : Text(data.bones[static_cast<size_t>(bone.parent)].name));
  Define(info, "name", Text(bone.name));
  Define(info, "index", MakeInt32Value(bone.index));
  const std::pair<const char*, float> reals[] = {
      {"length", bone.length},   {"x", bone.x},           {"y", bone.y},
      {"rotation", bone.rotation}, {"scale_x", bone.scale_x}, {"scale_y", bone.scale_y},
      {"shear_x", bone.shear_x}, {"shear_y", bone.shear_y}};
  for (const auto& [key, value] : reals) Define(info, key, MakeRealValue(value));
  Define(info, "transform_mode", MakeInt32Value(static_cast<int32_t>(bone.transform_mode)));
  return info;
}

// Needs skeletonData to be set, since it is dereferenced at once; FillSpriteInfo returns before
// reaching this when it is null.
QXObjectBase* SlotInfo(const SkeletonAnimation& animation, const skeleton::SlotData& slot) {
  const skeleton::SkeletonData& data = *animation.skeletonData;
  QXObjectBase* info = NewPlainObject();
  Define(info, "name", Text(slot.name));
  Define(info, "index", MakeRealValue(slot.index));
  const bool has_bone = slot.bone >= 0 && static_cast<size_t>(slot.bone) < data.bones.size();
  Define(info, "bone", Text(has_bone ? data.bones[static_cast<size_t>(slot.bone)].name : std::string("(none)")));
  // A slot with no setup attachment gives an empty string here, where ListSlotData writes
  // "(none)".
  Define(info, "attachment", Text(slot.attachment_name));
  const std::pair<const char*, float> colour[] = {
      {"red", slot.colour.r}, {"green", slot.colour.g}, {"blue", slot.colour.b}, {"alpha", slot.colour.a}};
  for (const auto& [key, value] : colour) Define(info, key, MakeRealValue(value));
  Define(info, "blend_mode", MakeInt32Value(static_cast<int32_t>(slot.blend)));
  // The dark keys exist only on slots that have a dark colour, so a script has to test for them
  // before reading.
  if (slot.has_dark) {
    const std::pair<const char*, float> dark[] = {
        {"dark_red", slot.dark.r}, {"dark_green", slot.dark.g}, {"dark_blue", slot.dark.b}, {"dark_alpha", slot.dark.a}};
    for (const auto& [key, value] : dark) Define(info, key, MakeRealValue(value));
  }
  Define(info, "attachments", NameArray(animation.GetSlotAttachmentNames(slot.name), [](const std::string& n) { return n; }));
  return info;
}

}  // namespace

SkeletonSpritesState& GetSkeletonSpritesState() { return GetSpritesWorld().skeleton_state; }
SkeletonBlendSwitches& GetSkeletonBlendSwitches() { return GetSkeletonSpritesState().blend; }

// Null means either that the sprite is not a skeleton sprite or that its skeleton data was dropped
// while loading; callers cannot tell the two apart.
const skeleton::SkeletonData* SkeletonDataOf(const CSpriteZT& sprite) {
  if (sprite.spriteType != 2 || !sprite.skeleton) return nullptr;
  return sprite.skeleton->skeletonData.get();
}

// With a null list this only tells whether the sprite has skeleton data. Otherwise the names are
// appended after whatever the list already holds.
bool ListSkeletonNames(const CSpriteZT& sprite, SkeletonNames which, CDS_List* list) {
  if (SkeletonDataOf(sprite) == nullptr) return false;
  if (list == nullptr) return true;
  const SkeletonAnimation& data = *sprite.skeleton;
  switch (which) {
    case SkeletonNames::Animations: data.ListAnimations(*list); break;
    case SkeletonNames::Skins: data.ListSkins(*list); break;
    case SkeletonNames::Bones: data.ListBones(*list); break;
    case SkeletonNames::Slots: data.ListSlots(*list); break;
    case SkeletonNames::SlotData: data.ListSlotData(*list); break;
  }
  return true;
}

// Adds a running key to each byte, modulo 256. The next key is k * (k + 1) cut to 8 bits, so seed
// 3 gives 3, 12, 156, 172. Seed 0 stays 0 and leaves the text unchanged.
void ScrambleSkeletonText(uint8_t* bytes, size_t count, uint8_t seed) {
  uint8_t k = seed;
  for (size_t i = 0; i < count; ++i, k = static_cast<uint8_t>(k * (k + 1))) bytes[i] = static_cast<uint8_t>(bytes[i] + k);
}
// The keys depend on the seed alone and not on the text, so subtracting the same sequence restores
// the bytes exactly. Any change to the key step must be made in both functions.
void UnscrambleSkeletonText(uint8_t* bytes, size_t count, uint8_t seed) {
  uint8_t k = seed;
  for (size_t i = 0; i < count; ++i, k = static_cast<uint8_t>(k * (k + 1))) bytes[i] = static_cast<uint8_t>(bytes[i] - k);
}

SkeletonAnimation::SkeletonAnimation() = default;
SkeletonAnimation::~SkeletonAnimation() = default;

// Does not return null: callers must test skeletonData to learn whether the load worked. The tail
// is only read, and the texts are unscrambled in copies.
std::unique_ptr<SkeletonAnimation> SkeletonAnimation::Load(const uint8_t* tail, size_t size) {
  auto data = std::make_unique<SkeletonAnimation>();
  // Moves the local pointer out, so it must be used as the returned expression and data must not
  // be touched afterwards.
  auto drop = [&](const std::string& why) {
    Log().Log(log::Level::Error, "Skeleton data dropped: {}\n", why);
    data->skeletonData.reset();
    return std::move(data);
  };
  if (size < 20) return drop("the tail is too short");
  const int32_t version = ReadWord(tail);
  // Widened to 64 bits so that adding two lengths near the 32-bit limit cannot overflow in the
  // bounds check below.
  const int64_t json_bytes = ReadWord(tail + 8), atlas_bytes = ReadWord(tail + 12);
  // An unknown version returns an object without skeleton data and, unlike the other failures,
  // logs nothing.
  if (version < 0 || version > 3) return data;
  const int64_t head = version <= 1 ? 28 : 24;
  // At least one description byte is required because the seed is worked out from json[0]. An
  // empty atlas text passes this check.
  if (json_bytes < 1 || atlas_bytes < 0 || head + json_bytes + atlas_bytes > static_cast<int64_t>(size))
    return drop("its texts run past the tail");
  PageTextures textures(*data);
  const uint8_t* images = tail + head + json_bytes + atlas_bytes;
  const int64_t left = static_cast<int64_t>(size) - (head + json_bytes + atlas_bytes);
  // Versions 0 and 1 hold a single image whose length, width and height are in the header. It is
  // queued even when its length is 0, so these versions do not turn to files for their pages.
  if (version <= 1) {
    const int32_t length = ReadWord(tail + 16);
    if (length < 0 || length > left) return drop("its image runs past the tail");
    data->embedded.push_back(std::make_unique<EmbeddedAtlasTexture>());
    textures.pending.push_back({images, length, ReadWord(tail + 20), ReadWord(tail + 24), data->embedded.back().get()});
  } else {
    // Later versions hold a count and then records of width, height and length, 12 bytes, each
    // followed by its image. A count of 0 queues nothing, and the pages are then read from files
    // by name.
    const int32_t count = ReadWord(tail + 16);
    if (count < 0) return drop("a negative image count");
    int64_t at = 0;
    for (int32_t i = 0; i < count; ++i) {
      if (at + 12 > left) return drop("its image records run past the tail");
      const int32_t w = ReadWord(images + at), h = ReadWord(images + at + 4), length = ReadWord(images + at + 8);
      if (length < 0 || at + 12 + length > left) return drop("its image records run past the tail");
      data->embedded.push_back(std::make_unique<EmbeddedAtlasTexture>());
      // The raw pointer stays valid while the embedded list grows, because the list holds
      // unique_ptrs and the textures themselves don't move.
      textures.pending.push_back({images + at + 12, length, w, h, data->embedded.back().get()});
      // An image of 100 bytes moves the next record 112 bytes on. The check above has already made
      // sure that this stays within the tail.
      at += 12 + length;
    }
  }
  std::string json(reinterpret_cast<const char*>(tail + head), static_cast<size_t>(json_bytes));
  std::string atlas_text(reinterpret_cast<const char*>(tail + head + json_bytes), static_cast<size_t>(atlas_bytes));
  // Any producer's seed reads: it is the one that turns the first description byte into '{'.
  const uint8_t seed = static_cast<uint8_t>(static_cast<uint8_t>(json[0]) - '{');
  UnscrambleSkeletonText(reinterpret_cast<uint8_t*>(json.data()), json.size(), seed);
  // The atlas text starts again from the same seed and does not carry on from where the
  // description's keys ended.
  UnscrambleSkeletonText(reinterpret_cast<uint8_t*>(atlas_text.data()), atlas_text.size(), seed);
  std::string error;
  data->atlas = skeleton::ReadAtlas(atlas_text, &error);
  if (!data->atlas) return drop(error);
  // Page textures stay with the sprite for the whole run; their sizes settle the regions' coordinates.
  for (skeleton::AtlasPage& page : data->atlas->pages) textures.Texture(page, page.name);
  skeleton::FitRegionsToPages(*data->atlas);
  data->skeletonData = skeleton::ReadSkeletonData(json, *data->atlas, &error);
  // Dropping here clears only skeletonData. The atlas and its page textures stay, so the page
  // queries still answer.
  if (!data->skeletonData) return drop(error);
  if (!data->skeletonData->constraints.empty())
    Log().Log(log::Level::Warning, "Skeleton constraints are not solved ({} in this skeleton)\n",
              data->skeletonData->constraints.size());
  return data;
}

int32_t SkeletonAnimation::GetAtlasPageCount() const {
  return atlas ? static_cast<int32_t>(atlas->pages.size()) : 0;
}

// A negative or too large page number falls back to page 0: with 3 pages, 5 gives the texture of
// page 0. The result is -1 when there are no pages or the page has no record.
int32_t SkeletonAnimation::GetAtlasPageTexture(int32_t n) const {
  if (!atlas || atlas->pages.empty()) return -1;
  size_t page = n <= 0 ? 0 : static_cast<size_t>(n);
  if (page >= atlas->pages.size()) page = 0;
  const auto* record = static_cast<const AtlasPageTexture*>(atlas->pages[page].renderer_object);
  return record ? record->Id() : -1;
}

void SkeletonAnimation::ListAnimations(CDS_List& list) const {
  if (skeletonData)
    for (const auto& a : skeletonData->animations) AddString(list, a.name);
}
void SkeletonAnimation::ListSkins(CDS_List& list) const {
  if (skeletonData)
    for (const auto& s : skeletonData->skins) AddString(list, s->name);
}
void SkeletonAnimation::ListBones(CDS_List& list) const {
  if (skeletonData)
    for (const auto& b : skeletonData->bones) AddString(list, b.name);
}
void SkeletonAnimation::ListSlots(CDS_List& list) const {
  if (skeletonData)
    for (const auto& s : skeletonData->slots) AddString(list, s.name);
}

// Atlas fields are written even for a sprite whose skeleton data was dropped; the names, bones and
// slots are added only when that data exists.
void SkeletonAnimation::FillSpriteInfo(QXObjectBase* info) const {
  const int32_t pages = GetAtlasPageCount();
  Define(info, "num_atlas", MakeInt32Value(pages));
  ZTLArray* textures = NewZTLArray(pages);
  Define(info, "atlas_textures", textures->ToValue());
  for (int32_t n = 0; n < pages; ++n) textures->SetElement(static_cast<uint64_t>(n), MakeInt32Value(GetAtlasPageTexture(n)));
  Define(info, "premultiplied", MakeBoolValue(premultiplied));
  if (!skeletonData) return;
  const skeleton::SkeletonData& data = *skeletonData;
  Define(info, "animation_names", NameArray(data.animations, [](const skeleton::Animation& a) { return a.name; }));
  Define(info, "skin_names", NameArray(data.skins, [](const auto& skin) { return skin->name; }));
  ZTLArray* bones = NewZTLArray(static_cast<int64_t>(data.bones.size()));
  // The array is attached to info before it is filled, so it can be reached from there while
  // BoneInfo creates its objects.
  Define(info, "bones", bones->ToValue());
  for (size_t i = 0; i < data.bones.size(); ++i) bones->SetElement(i, MakeObjectValue(BoneInfo(data, data.bones[i])));
  ZTLArray* slots = NewZTLArray(static_cast<int64_t>(data.slots.size()));
  Define(info, "slots", slots->ToValue());
  for (size_t i = 0; i < data.slots.size(); ++i) slots->SetElement(i, MakeObjectValue(SlotInfo(*this, data.slots[i])));
}

// Gathers the names that any skin holds for the slot. The set sorts them and removes repeats, so
// "sword" in two skins is listed once. An unknown slot gives an empty list.
std::vector<std::string> SkeletonAnimation::GetSlotAttachmentNames(const std::string& slot) const {
  if (!skeletonData) return {};
  const int index = skeletonData->FindSlot(slot);
  if (index < 0) return {};
  std::set<std::string> names;  // byte order, a shorter prefix first
  for (const auto& skin : skeletonData->skins)
    for (const auto& [key, attachment] : skin->attachments)
      if (key.first == index) names.insert(key.second);
  return {names.begin(), names.end()};
}

}  // namespace zt
