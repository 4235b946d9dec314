// The texture table: slots by id, requests and substitution, upload, flush, free and read-back; the texture
// groups and their indexing pass.
#include "gfx/texture_table.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "gfx/gfx_world.h"
#include "gfx/render_device.h"
#include "gfx/texture_copies.h"
#include "gfx/texture_load_manager.h"

namespace zt {

// The callback captures nothing and looks the world up when cleanup runs, so it keeps no pointer
// to this object.
GfxWorld::GfxWorld() {
  // Reaches the table only if this runtime has made the world.
  AddCleanupCallback([] {
    if (GetRuntime().Find<GfxWorld>() != nullptr) ClearTextureTable();
  });
}

void MakeGfxWorld() {
  GetGfxWorld();
  InstallSurfaceGifReadback();
}

namespace {

TextureState& State() { return GetGfxWorld().textures; }

log::Logger& Log() { return *log::GetDefaultLogger(); }

// Deletes the slot's own texture with its GPU copy; a borrowed texture is only let go.
void DropTexture(TextureSlot& slot) {
  if (slot.texture == nullptr) return;
  // A borrowed texture belongs to another slot, and deleting it here would free it a second time
  // when its owner drops it.
  if (slot.substituted == 0) delete slot.texture;
  slot.texture = nullptr;
  // Back to 0 so that the next texture stored in this slot counts as owned and is deleted in its
  // turn.
  slot.substituted = 0;
}

// The name of the first group, in table order, listing the id; null when none does.
const std::string* GroupNameOf(int32_t id) {
  // A linear walk over the groups and their id lists. Entries emptied by TextureGroup_Delete stay
  // in the table as nulls, hence the null test.
  for (const std::unique_ptr<TextureGroupInfo>& group : State().groups) {
    if (group != nullptr && std::find(group->texture_ids.begin(), group->texture_ids.end(), id) !=
                                group->texture_ids.end()) {
      return &group->name;
    }
  }
  return nullptr;
}

// Textures listed by a group are logged whenever this is reached, those in no group only from
// level 2 up. Callers in this file test for a nonzero level first, so level 1 gives the lines of
// grouped textures alone.
void LogTextureLine(const Texture& texture, std::string_view what) {
  if (texture.id == -1) return;
  if (const std::string* group = GroupNameOf(texture.id)) {
    Log().Log(log::Level::Info, "Texture {} - Group: \"{}\", Texture ID: {}, Width: {}, Height {}\n", what, *group,
              texture.id, texture.width, texture.height);
  } else if (TextureLoadManager::Instance().debug_message_level >= 2) {
    Log().Log(log::Level::Info, "Texture {} - Group: None, Texture ID: {}, Width: {}, Height {}\n", what,
              texture.id, texture.width, texture.height);
  }
}

// Clears the resident bit, with its log line.
void ClearResident(Texture& texture) {
  if ((texture.flags & kTextureResident) == 0) return;
  texture.flags &= ~kTextureResident;
  if (TextureLoadManager::Instance().debug_message_level != 0) LogTextureFlushed(texture);
}

}  // namespace

SamplerState Texture::DefaultTextureSampler() {
  SamplerState sampler;
  sampler.address_u = 0;
  sampler.address_v = 0;
  sampler.mag_filter = 1;
  sampler.min_filter = 1;
  sampler.max_aniso = 1;
  sampler.mip_enable = 2;
  sampler.mip_filter = 1;
  sampler.min_mip = 0.0f;
  sampler.max_mip = 16.0f;
  sampler.mip_bias = 0.0f;
  sampler.texture_id = -1;
  sampler.dirty = SamplerBit::kReplaced;
  return sampler;
}

void TextureSlot::SetSize(int32_t w, int32_t h) {
  // Clamped before the cast to 16 bits: a side of 70000 is recorded as 65535, where a bare cast
  // would wrap it to 4464.
  width = static_cast<uint16_t>(std::clamp(w, 0, kMaxTextureSide));
  height = static_cast<uint16_t>(std::clamp(h, 0, kMaxTextureSide));
  // A zero side gets a texel size of 0 instead of a division by zero; a width of 256 gives
  // 0.00390625.
  texel_width = width == 0 ? 0.0f : 1.0f / static_cast<float>(width);
  texel_height = height == 0 ? 0.0f : 1.0f / static_cast<float>(height);
  source_width = width;
  source_height = height;
}

int32_t BytesPerTexelOfTextureFormat(int32_t format) {
  switch (format) {
    case 6: case 7: case 8: case 10: return 4;
    case 9: case 11: case 13: return 2;
    case 12: return 1;
    case 14: return 8;
    case 15: return 16;
    default: return 1;
  }
}

TextureState::~TextureState() {
  load_manager.reset();  // stops the worker first when loads ran
  // A slot holds its texture by raw pointer and has no destructor, so destroying the slots alone
  // would leak the textures. The order of slots does not matter, since a borrowed texture is let
  // go without being read.
  slots.ForEach([](int32_t, std::unique_ptr<TextureSlot>& slot) { DropTexture(*slot); });
}

// ---- The table

TextureSlot* Texture_Find(int32_t id) {
  std::unique_ptr<TextureSlot>* slot = State().slots.Get(id);
  return slot == nullptr ? nullptr : slot->get();
}

TextureSlot* TextureTable_Insert(int32_t id, const TextureSlot& fields, std::unique_ptr<Texture> texture) {
  TextureState& state = State();
  TextureSlot* slot = Texture_Find(id);
  if (slot != nullptr) {
    // The old texture and its GPU copy go; requests and the fallback keep pointing at this slot.
    Render_ReleaseTexture(id);
    // Must come before the assignment below, which overwrites the only owning pointer to the old
    // texture.
    DropTexture(*slot);
    *slot = fields;
  } else {
    state.slots.Insert(id, std::make_unique<TextureSlot>(fields));
    slot = Texture_Find(id);
  }
  if (texture != nullptr) {
    // The texture carries the slot's id because uploads, flush logs and the fallback lookup go by
    // texture.id, not by the slot.
    texture->id = id;
    slot->texture = texture.release();
  }
  return slot;
}

size_t TextureTable_Count() { return State().slots.count(); }

int32_t NewRuntimeTextureId() {
  TextureState& state = State();
  // The first id handed out is 65535, the next 65536.
  const int32_t id = state.runtime_id_counter + 0xFFFF;
  state.runtime_id_counter += 1;
  return id;
}

// Decides in order: loading switched off, a dynamic group loaded as a whole, a texture already
// present, a load under way, and last a new load of this one texture. assume_usable turns each
// "not there yet" answer into true, so a caller passing it must be ready for a slot whose texture
// is still null.
bool Texture_Request(int32_t id, bool assume_usable, bool force_load, bool synchronous, bool whole_group,
                     TextureSlot** out_slot) {
  if (out_slot != nullptr) *out_slot = nullptr;
  TextureSlot* slot = Texture_Find(id);
  if (slot == nullptr || slot->state != 1) return false;
  auto own = [slot] { return slot->texture != nullptr && slot->substituted == 0; };
  TextureLoadManager& manager = TextureLoadManager::Instance();
  bool result;
  // With implicit loading off no load starts from here, unless the caller forces it or the slot
  // belongs to an internal group.
  if (!force_load && slot->internal_group == 0 && !manager.implicit_loading) {
    // With whole_group false the group stays null, and the texture is handled on its own by the
    // branches below.
    result = assume_usable || own();
  } else if (TextureGroupInfo* group = whole_group ? TextureGroup_Get(slot->group_index) : nullptr;
             group != nullptr && group->mode == static_cast<int32_t>(TextureGroupMode::Dynamic)) {
    if (group->loaded) {
      result = true;
    } else if (manager.FindGroupRequest(slot->group_index, false) != -1) {
      // A second request for the same group is not made. Nothing waits here, even for a
      // synchronous call, but this texture may already have arrived while others of its group have
      // not.
      result = assume_usable || own();
    } else {
      std::unique_ptr<GroupRequest> request = manager.NewGroupRequest(slot->group_index, true);
      const bool queued = !synchronous && manager.async_loading;
      // A queued request is released because the manager owns it from then on. One run at once
      // stays with the unique_ptr and is destroyed at the end of this block.
      manager.ProcessGroupRequest(queued ? request.release() : request.get(), queued);
      // own() is asked again after the call, since a request run to its final state may have
      // filled the slot by now.
      result = assume_usable || own();
    }
  } else if (own()) {
    result = true;
  } else if (manager.FindTextureRequest(id, false) != -1) {
    // The branch above has already found that the slot has no texture of its own, so only
    // assume_usable can make this true.
    result = assume_usable;
  } else {
    std::unique_ptr<TextureRequest> request = manager.NewTextureRequest(id, true);
    const bool queued = !synchronous && manager.async_loading;
    manager.ProcessTextureRequest(queued ? request.release() : request.get(), queued);
    result = assume_usable || own();
  }
  if (result && out_slot != nullptr) *out_slot = slot;
  return result;
}

// Asks for the texture itself first, then borrows: the placeholder if its texture is present, else
// the fallback's. A borrowed texture does not count as the slot's own, so a later call asks for
// the real one again.
TextureSlot* Texture_Acquire(int32_t id, bool assume_usable, bool force_load, bool synchronous, bool whole_group) {
  TextureSlot* usable = nullptr;
  if (Texture_Request(id, assume_usable, force_load, synchronous, whole_group, &usable)) return usable;
  TextureSlot* slot = Texture_Find(id);
  if (slot == nullptr) return nullptr;
  // Texture_Request accepts a slot in state 1 that has its own texture on each of its paths, so a
  // refusal here means that state and texture disagree. Returning now also keeps the owned pointer
  // from being overwritten by the substitution below.
  if (slot->texture != nullptr && slot->substituted == 0) {
    Log().Log(log::Level::Error, "State error for texture {}\n", id);
    return slot;
  }
  TextureLoadManager& manager = TextureLoadManager::Instance();
  Texture* candidate = nullptr;
  TextureSlot* placeholder = nullptr;
  // assume_usable makes this succeed for a registered placeholder that is still loading; its
  // texture is then null and the fallback gets its turn. A placeholder that is itself borrowing is
  // not lent on.
  if (Texture_Request(manager.placeholder_texture_id, true, true, false, false, &placeholder) &&
      placeholder->substituted == 0) {
    candidate = placeholder->texture;
  }
  if (candidate == nullptr && manager.fallback_slot != nullptr) {
    TextureSlot* fallback = manager.fallback_slot;
    const int32_t fallback_id = fallback->texture != nullptr ? fallback->texture->id : -1;
    // Here assume_usable is false: this is the last resort, so its texture has to be present now.
    // A fallback without a texture gives id -1.
    if (!Texture_Request(fallback_id, false, true, false, false) || fallback->substituted != 0) return nullptr;
    candidate = fallback->texture;
  }
  if (candidate == nullptr) return nullptr;
  slot->texture = candidate;
  // This mark keeps DropTexture from deleting the lender's texture through this slot.
  slot->substituted = 1;
  return slot;
}

void Texture_Upload(int32_t id, bool free_image) {
  TextureSlot* slot = Texture_Find(id);
  // Without a device the CPU image stays: nothing could be uploaded from it later otherwise.
  if (slot == nullptr || slot->texture == nullptr || slot->texture->image == nullptr || !Render_CanUpload()) return;
  Texture& texture = *slot->texture;
  const VexaImage& image = *texture.image;
  // At scale 4 a 1024 × 512 image goes up as 256 × 128. The lower bound of 1 keeps a zero scale
  // out of the division.
  const int32_t scale = std::max(1, slot->scale);
  Render_UploadTexture(texture.id, image.pixels(), ScaledSide(image.width(), scale), ScaledSide(image.height(), scale));
  Texture_MarkResident(texture);
  // Drops this texture's reference only; the pixels live on while another shared_ptr holds the
  // image.
  if (free_image) texture.image.reset();
}

// Meant to be called repeatedly with the same next_row until it returns true. A 100-texel row
// takes 400 bytes, padded to 512, so max_bytes of 4096 sends 8 rows a call: a height of 20 goes as
// 8, 8 and 4, and the third call returns true.
bool Texture_UploadRows(const Texture& texture, int32_t scale, int32_t* next_row, size_t max_bytes) {
  if (texture.image == nullptr || !Render_CanUpload()) return false;
  const VexaImage& image = *texture.image;
  scale = std::max(1, scale);
  const int32_t width = ScaledSide(image.width(), scale), height = ScaledSide(image.height(), scale);
  // A band's rows sit in staging at the copy's row alignment of 256 bytes: that is what `max_bytes` bounds.
  const size_t row_bytes = (static_cast<size_t>(std::max(width, 1)) * 4 + 255) & ~size_t{255};
  const int32_t first = *next_row;
  // Past the last row the answer is false, so completion is reported once. The test also keeps
  // height - first at 1 or more, which the clamp below needs for its upper bound.
  if (first < 0 || first >= height) return false;
  // The minimum of one row keeps the upload moving even when max_bytes is smaller than a row.
  const int32_t rows = static_cast<int32_t>(std::clamp<size_t>(max_bytes / row_bytes, 1, height - first));
  // On failure next_row is left as it was, so the next call tries the same band again.
  if (!Render_UploadTextureRows(texture.id, image.pixels(), width, height, first, rows)) return false;
  *next_row = first + rows;
  return *next_row == height;
}

void Texture_WriteRegion(int32_t id, const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height) {
  TextureSlot* slot = Texture_Find(id);
  if (slot == nullptr || pixels == nullptr || width <= 0 || height <= 0) return;
  // own() rather than texture: a slot that borrows would otherwise have its pixels written into
  // the shared placeholder's image.
  if (Texture* texture = slot->own(); texture != nullptr && texture->image != nullptr) {
    VexaImage& image = *texture->image;
    // With x = -2 and width = 5 the columns written are 0 to 2, and the copy starts 2 pixels into
    // each source row. The source steps by the block's width, the destination by the image's.
    const int32_t x0 = std::max(x, 0), x1 = std::min(x + width, image.width());
    for (int32_t row = std::max(y, 0); row < std::min(y + height, image.height()) && x0 < x1; ++row) {
      std::memcpy(image.pixels() + (size_t(row) * size_t(image.width()) + size_t(x0)) * 4,
                  pixels + (size_t(row - y) * size_t(width) + size_t(x0 - x)) * 4, size_t(x1 - x0) * 4);
    }
  }
  // The GPU write gets the block unclipped, and is made whether or not there was a CPU image.
  Render_WriteTextureRegion(id, pixels, x, y, width, height);
}

void Texture_MarkResident(Texture& texture) {
  // An already resident texture returns here, so "unpacked" is logged only when the bit changes.
  if ((texture.flags & kTextureResident) != 0) return;
  texture.flags |= kTextureResident;
  if (TextureLoadManager::Instance().debug_message_level != 0) LogTextureUnpacked(texture);
}

void Texture_Flush(int32_t id) {
  Render_ReleaseTexture(id);
  TextureSlot* slot = Texture_Find(id);
  if (slot != nullptr && slot->texture != nullptr) ClearResident(*slot->texture);
}

void Texture_Free(int32_t id) {
  Render_ReleaseTexture(id);
  TextureSlot* slot = Texture_Find(id);
  if (slot == nullptr) return;
  // Done before DropTexture, which deletes the texture whose flags and id are needed here. A
  // borrowed texture keeps its bit, because its lender is still resident.
  if (slot->texture != nullptr && slot->substituted == 0) ClearResident(*slot->texture);
  DropTexture(*slot);
  // State 0 makes Texture_Request refuse the id until the slot is filled again with state 1.
  slot->state = 0;
}

void TextureTable_Erase(int32_t id) {
  TextureSlot* slot = Texture_Find(id);
  if (slot == nullptr) return;
  TextureLoadManager& manager = TextureLoadManager::Instance();
  // The manager keeps a raw pointer to this slot, which removal would leave dangling.
  if (manager.fallback_slot == slot) return;
  // Requests point at the slot: they go before it does.
  manager.CancelTextureRequests(id, false);
  // Removing the slot does not delete its texture, so the texture is dropped first.
  Texture_Free(id);
  Render_PurgeTexture(id);
  State().slots.Remove(id);
}

std::unique_ptr<uint8_t[]> Texture_ReadRegion(const Texture& texture, int32_t x, int32_t y, int32_t w, int32_t h) {
  x = std::max(x, 0);
  y = std::max(y, 0);
  if (w <= 0 || h <= 0) return nullptr;
  // Summed in 64 bits so that a large x plus w cannot overflow. For a texture 100 wide, x = 90 and
  // w = 20 leave 10 readable columns.
  const int64_t readable_w = int64_t{x} + w > texture.width ? int64_t{texture.width} - x : w;
  const int64_t readable_h = int64_t{y} + h > texture.height ? int64_t{texture.height} - y : h;
  if (readable_w <= 0 || readable_h <= 0) return nullptr;
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) *
                       static_cast<size_t>(BytesPerTexelOfTextureFormat(texture.format));
  // Sized for the full w × h request and zero-filled, so bytes the read does not reach are 0.
  auto block = std::make_unique<uint8_t[]>(bytes);
  Render_ReadPixels(texture.id, block.get(), x, y, static_cast<int32_t>(readable_w), static_cast<int32_t>(readable_h));
  return block;
}

uint8_t* Texture_GetPixels(Texture& texture) { return texture.image != nullptr ? texture.image->pixels() : nullptr; }

int32_t Texture_GetRowPitch(const Texture& texture) {
  // Rows are tightly packed at the full width: 256 texels of format 6 give 1024 bytes.
  return BytesPerTexelOfTextureFormat(texture.format) * texture.width;
}

void LogTextureUnpacked(const Texture& texture) { LogTextureLine(texture, "unpacked"); }
void LogTextureFlushed(const Texture& texture) { LogTextureLine(texture, "flushed"); }

int32_t WhiteTextureId() { return State().white_id; }
int32_t FlatNormalTextureId() { return State().flat_normal_id; }

void MakeBuiltinTextures() {
  TextureState& state = State();
  // The -1 test makes each texture once; ClearTextureTable sets the ids back to -1, after which a
  // new call makes them again.
  if (state.white_id == -1) state.white_id = TextureFactory::CreateWhite();
  if (state.flat_normal_id == -1) state.flat_normal_id = TextureFactory::CreateFlatNormal();
  UploadBuiltinTextures();
}

// Can be called repeatedly: an upload that went through frees the CPU image, which turns the next
// call into a no-op, while without a device the image is kept for a later call.
void UploadBuiltinTextures() {
  TextureState& state = State();
  if (state.white_id != -1) Texture_Upload(state.white_id, true);
  if (state.flat_normal_id != -1) Texture_Upload(state.flat_normal_id, true);
  if (TextureSlot* fallback = TextureLoadManager::Instance().fallback_slot; fallback && fallback->texture) {
    Texture_Upload(fallback->texture->id, true);
  }
}

// ---- Texture groups

TextureGroupInfo* TextureGroup_Alloc(int32_t* out_index) {
  std::vector<std::unique_ptr<TextureGroupInfo>>& groups = State().groups;
  auto free_entry = std::find(groups.begin(), groups.end(), nullptr);
  // insert may reallocate the table, so the iterator it returns replaces the old one. The records
  // themselves do not move, being held by pointer.
  if (free_entry == groups.end()) free_entry = groups.insert(groups.end(), nullptr);
  *free_entry = std::make_unique<TextureGroupInfo>();
  // A table of A, null, C yields index 1; a full table of three yields 3.
  if (out_index != nullptr) *out_index = static_cast<int32_t>(free_entry - groups.begin());
  return free_entry->get();
}

TextureGroupInfo* TextureGroup_Get(int32_t index) {
  std::vector<std::unique_ptr<TextureGroupInfo>>& groups = State().groups;
  // Slots without a group pass their group_index of -1 here unchecked and get null.
  if (index < 0 || static_cast<size_t>(index) >= groups.size()) return nullptr;
  return groups[static_cast<size_t>(index)].get();
}

// The first match in table order wins. On a miss out_index is left untouched, so callers should go
// by the returned pointer.
TextureGroupInfo* TextureGroup_FindByName(std::string_view name, int32_t* out_index) {
  std::vector<std::unique_ptr<TextureGroupInfo>>& groups = State().groups;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (groups[i] != nullptr && groups[i]->name == name) {
      if (out_index != nullptr) *out_index = static_cast<int32_t>(i);
      return groups[i].get();
    }
  }
  return nullptr;
}

int32_t TextureGroup_Count() { return static_cast<int32_t>(State().groups.size()); }

bool TextureGroup_Delete(int32_t index) {
  if (TextureGroup_Get(index) == nullptr) return false;
  // The entry is emptied, not erased: erasing would shift the later groups and make the
  // group_index stored in their slots wrong. The group's textures are not freed.
  State().groups[static_cast<size_t>(index)].reset();
  return true;
}

void TextureGroups_IndexTextures() {
  std::vector<std::unique_ptr<TextureGroupInfo>>& groups = State().groups;
  for (size_t g = 0; g < groups.size(); ++g) {
    if (groups[g] == nullptr || groups[g]->texture_ids.empty()) continue;
    // Internal groups keep loading on request even while implicit loading is off.
    const uint8_t internal = groups[g]->name.starts_with("__QX__") ? 1 : 0;
    const std::vector<int32_t>& ids = groups[g]->texture_ids;
    for (size_t j = 0; j < ids.size(); ++j) {
      TextureSlot* slot = Texture_Find(ids[j]);
      // Ids without a slot are skipped but still count as positions, so index_in_group matches the
      // place in texture_ids. For an id listed by two groups the later group wins.
      if (slot == nullptr) continue;
      slot->group_index = static_cast<int32_t>(g);
      slot->index_in_group = static_cast<int32_t>(j);
      slot->internal_group = internal;
    }
  }
}

void ClearTextureTable() {
  TextureState& state = State();
  // Requests point at slots: they go first, under the manager's lock, so no completion reaches a freed slot.
  if (TextureLoadManager* manager = state.load_manager.get()) manager->Reset();
  // Clearing the container would destroy the slots but leak the textures they own through raw
  // pointers.
  state.slots.ForEach([](int32_t, std::unique_ptr<TextureSlot>& slot) { DropTexture(*slot); });
  state.slots.Clear();
  state.groups.clear();
  state.white_id = -1;
  state.flat_normal_id = -1;
  // Run-time ids start over at 65535, which cannot clash with old ones because the table is now
  // empty.
  state.runtime_id_counter = 0;
  state.global_scale = 1;
}

}  // namespace zt
