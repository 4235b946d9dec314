// Surfaces: the table, making, resizing and freeing their colour and depth textures, the surface target
// stack with what each push saves, and whole-surface pixel writes.
#include "gfx/surfaces.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/log.h"
#include "core/script_errors.h"
#include "gfx/gfx_world.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/texture_copies.h"
#include "gfx/texture_table.h"

namespace zt {

// Keeps surfaces as records in one table in the graphics world, where a record holds a size and
// the ids of a colour and an optional depth texture that live in the texture table. Surface_Create
// is where both textures are made, for new ids and for a resize, and Surface_FreeTextures is where
// they are erased, after the surface has been let go as a target. Setting target 0 pushes the
// viewport, camera, sprite cull and target ids onto a fixed stack before it switches, and
// Surface_PopTarget puts them back, so sets and pops must pair up. Pixel writes look the texture
// up through the same record.
SurfaceState& GetSurfaceState() { return GetGfxWorld().surfaces; }
SurfaceHooks& GetSurfaceHooks() { return GetSurfaceState().hooks; }
SurfaceEmitters& GetSurfaceEmitters() { return GetSurfaceState().emitters; }

namespace {

SurfaceState& State() { return GetSurfaceState(); }

log::Logger& Log() { return *log::GetDefaultLogger(); }

// Bits 6, 9, 10, 12, 13, 14 and 15: the formats surfaces may be made in.
constexpr uint32_t kCreatableFormats = 0xF640;

// Toward zero, with what an int32 cannot hold pinned to its ends (NaN to 0).
int32_t TruncToInt32(float value) {
  // NaN is the one value that differs from itself. It must leave here, since it would fail both
  // range tests below and reach a cast that is undefined for it.
  if (!(value == value)) return 0;
  // As a float, 2147483647 rounds up to 2147483648, so this also catches the first value that an
  // int32 cannot hold. In range the cast drops the fraction: 10.9 gives 10 and -3.7 gives -3.
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Sides the device can make and a byte count that fits 32 bits; anything else is logged and refused.
bool SizeAllowed(int32_t width, int32_t height, int32_t format) {
  const int32_t limit = GetRenderDevice().max_texture_dimension_2d;
  if (width <= 0 || height <= 0 || width > limit || height > limit) {
    Log().Log(log::Level::Error, "Cannot create a surface of {} x {}: each side must lie in 1..{}\n", width, height,
              limit);
    return false;
  }
  // The product is taken in 64 bits so that it cannot wrap before the test. At 16 bytes per texel,
  // 16384 x 16384 comes to 4294967296, one more than UINT32_MAX, and is refused even where the
  // device allows such sides.
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                         static_cast<uint64_t>(SurfaceBytesPerTexel(format));
  if (bytes > UINT32_MAX) {
    Log().Log(log::Level::Error, "Cannot create a surface of {} x {}: {} bytes is more than 4 GiB\n", width, height,
              bytes);
    return false;
  }
  return true;
}

// The id's slot and render-target records go with its texture: ids are never given again, so a slot left
// behind would never be reused.
void EraseTexture(int32_t texture) {
  if (texture != -1) TextureTable_Erase(texture);
}

}  // namespace

// ---- The table

Surface* Surface_Get(int32_t id) {
  // The table owns the Surface through a unique_ptr, so the pointer handed out is borrowed and
  // dangles once the record is removed or the table cleared.
  std::unique_ptr<Surface>* record = State().table.Get(id);
  return record != nullptr ? record->get() : nullptr;
}

bool Surface_Exists(int32_t id) { return Surface_Get(id) != nullptr; }

int32_t Surface_GetWidth(int32_t id) {
  const SurfaceState& s = State();
  if (id == s.application_id) return s.application_width;
  const Surface* surface = Surface_Get(id);
  return surface != nullptr ? surface->width : -1;
}

int32_t Surface_GetHeight(int32_t id) {
  const SurfaceState& s = State();
  if (id == s.application_id) return s.application_height;
  const Surface* surface = Surface_Get(id);
  return surface != nullptr ? surface->height : -1;
}

int32_t Surface_GetFormat(int32_t id) {
  const Surface* surface = Surface_Get(id);
  // 0 covers an absent surface as well as one whose texture slot or texture is gone.
  // Surface_Resize relies on this value to choose its default format.
  if (surface == nullptr) return 0;
  const TextureSlot* slot = Texture_Find(surface->colour_texture);
  return slot != nullptr && slot->own() != nullptr ? slot->own()->format : 0;
}

int32_t Surface_GetTexture(int32_t id) {
  const Surface* surface = Surface_Get(id);
  return surface != nullptr ? surface->colour_texture : -1;
}

int32_t Surface_GetDepthTexture(int32_t id) {
  const Surface* surface = Surface_Get(id);
  return surface != nullptr ? surface->depth_texture : -1;
}

bool Surface_HasDepth(int32_t id) { return Surface_GetDepthTexture(id) != -1; }

const char* SurfaceFormatName(int32_t code) {
  switch (code) {
    case 6: return "surface_rgba8unorm";
    case 9: return "surface_r16float";
    case 10: return "surface_r32float";
    case 11: return "surface_rgba4unorm";
    case 12: return "surface_r8unorm";
    case 13: return "surface_rg8unorm";
    case 14: return "surface_rgba16float";
    case 15: return "surface_rgba32float";
    default: return "surface_unknown";
  }
}

bool SurfaceFormatSupported(int32_t code) {
  // The range test comes first because a negative or too large shift count is undefined. Code 10
  // passes, as 0xF640 >> 10 is 61, which is odd; code 11 has a name above but fails, as 0xF640 >>
  // 11 is 30.
  return code >= 0 && code < 16 && ((kCreatableFormats >> code) & 1) != 0;
}

int32_t SurfaceBytesPerTexel(int32_t code) { return BytesPerTexelOfTextureFormat(code); }

// The switch lives on the render device and is read when textures are made. Changing it leaves
// existing surfaces alone until a resize makes their textures again, which can then add or drop
// the depth texture.
bool Surface_DepthEnabled() { return GetRenderDevice().surface_depth_enabled; }
void Surface_SetDepthEnabled(bool on) { GetRenderDevice().surface_depth_enabled = on; }

int32_t Surface_Count() { return static_cast<int32_t>(State().table.count()); }

// ---- Life

int32_t Surface_Create(int32_t width, int32_t height, int32_t id, int32_t format) {
  // The record goes into the table before its textures exist, and a failure at any later step
  // takes it out again. A failed creation therefore still uses up an id.
  SurfaceState& s = State();
  if (id < 0) {
    id = s.next_id;
    while (s.table.Contains(id)) ++id;
    s.next_id = id + 1;
    auto record = std::make_unique<Surface>();
    record->id = id;
    s.table.Insert(id, std::move(record));
  } else if (!Surface_Exists(id)) {
    // An id of 0 or more must already have a record; callers cannot pick the id of a new surface.
    return -1;
  }
  const bool with_depth = Surface_DepthEnabled();
  int32_t colour = -1, depth = -1;
  bool made = SizeAllowed(width, height, format);
  if (made) {
    colour = TextureFactory::CreateTarget(width, height, true, 0, format, -1);
    if (with_depth && colour != -1) {
      // The depth texture is made second because it is tagged with the colour texture's id,
      // combined with kDepthTwinBit.
      depth = TextureFactory::CreateTarget(width, height, false, 0, kTextureFormatDepthStencil, colour | kDepthTwinBit);
    }
    made = colour != -1 && (!with_depth || depth != -1);
  }
  // While uploads are not possible, the render target is not made here and creation still succeeds
  // with the texture entries alone. Otherwise success is judged by whether the target can be found
  // afterwards.
  if (made && Render_CanUpload()) {
    const TextureSlot* slot = Texture_Find(colour);
    Render_CreateRenderTarget(colour, width, height, slot->width, slot->height, format);
    made = FindRenderTarget(colour) != nullptr;
  }
  if (!made) {
    // Either id may still be -1 here, which EraseTexture skips, so this one path serves a refused
    // size, a missing depth texture and a missing render target.
    EraseTexture(colour);
    EraseTexture(depth);
    if (id == s.application_id) s.application_width = s.application_height = 1;
    // This also removes a record that existed before the call, so a resize that fails leaves no
    // surface under its id.
    s.table.Remove(id);
    return -1;
  }
  Surface& surface = *Surface_Get(id);
  // The old ids are overwritten without being erased, so a caller that passes an existing id must
  // free its textures first, as Surface_Resize does.
  surface.colour_texture = colour;
  surface.depth_texture = depth;
  surface.width = width;
  surface.height = height;
  if (id == s.application_id) {
    s.application_width = width;
    s.application_height = height;
  }
  return id;
}

// The record keeps its old texture ids after the erase. Callers must drop the record, as
// Surface_Free and Surface_FreeAll do, or reset the ids, as Surface_Resize does.
Surface* Surface_FreeTextures(int32_t id) {
  Surface* surface = Surface_Get(id);
  if (surface == nullptr) return nullptr;
  SurfaceState& s = State();
  const bool targeted = id == s.current_depth_surface ||
                        std::find(s.current_targets.begin(), s.current_targets.end(), id) != s.current_targets.end();
  if (targeted) {
    if (s.stack_count > 0) {
      // The pop brings back the targets saved by the latest push, which also undoes targets 1 to 3
      // set since then.
      Surface_PopTarget();
    } else {
      // Only indices 1..3 are set without a push: nothing to pop, the target is just let go.
      for (int32_t index = 1; index < 4; ++index) {
        if (s.current_targets[static_cast<size_t>(index)] != id) continue;
        s.current_targets[static_cast<size_t>(index)] = -1;
        SetRenderTarget(index, -1, -1);
      }
    }
  }
  EraseTexture(surface->colour_texture);
  EraseTexture(surface->depth_texture);
  return surface;
}

void Surface_Free(int32_t id, bool force) {
  SurfaceState& s = State();
  if (!force && id == s.application_id) return;
  // Draws batched so far may still use the surface's texture, so they go out before it is erased.
  FlushBatch(true);
  Surface_FreeTextures(id);
  s.table.Remove(id);
}

// Refuses a surface that is a current target or is saved anywhere on the stack, since a later pop
// would go back to it.
bool Surface_Resize(int32_t id, int32_t width, int32_t height) {
  if (Surface_IsTarget(id)) {
    RaiseError("Surface in use via surface_set_target(). It can not be resized until it has been removed from the "
               "surface stack.");
  }
  // The format is kept in the texture slot, not in the record, so it must be read before the
  // textures are freed.
  int32_t format = Surface_GetFormat(id);
  if (format == 0) format = kTextureFormatRGBA8;
  FlushBatch(true);
  Surface* surface = Surface_FreeTextures(id);
  if (surface == nullptr) return false;
  // Cleared so that the record does not name erased textures while Surface_Create makes the new
  // ones.
  surface->colour_texture = surface->depth_texture = -1;
  surface->width = surface->height = 0;
  SurfaceState& s = State();
  if (id == s.application_id) s.application_width = s.application_height = 1;
  return Surface_Create(width, height, id, format) >= 0;
}

void Surface_FreeAll() {
  SurfaceState& s = State();
  FlushBatch(true);
  // The ids are copied first because freeing a targeted surface can pop the stack and call the
  // camera hooks, which should not happen in the middle of a walk over the table. next_id is not
  // reset, so old ids stay unused.
  std::vector<int32_t> ids;
  s.table.ForEach([&](int32_t id, std::unique_ptr<Surface>&) { ids.push_back(id); });
  for (const int32_t id : ids) Surface_FreeTextures(id);
  s.table.Clear();
  s.application_id = kNoApplicationSurface;
}

// ---- Targets

namespace {

// The camera part of a push: the active camera's, else the current view area with the render state's
// view and projection, so that the pop can put back exactly what was there.
void RecordCamera(SurfaceStackEntry& entry) {
  const SurfaceState& s = State();
  // When the hook returns true it has filled the camera part of the entry itself, and nothing
  // below may overwrite it.
  if (s.hooks.read_active_camera != nullptr && s.hooks.read_active_camera(&entry)) return;
  const std::array<float, 5> area = s.hooks.current_view_area != nullptr ? s.hooks.current_view_area()
                                                                         : s.fallback_view_area;
  entry.view_x = area[0];
  entry.view_y = area[1];
  entry.view_width = area[2];
  entry.view_height = area[3];
  entry.view_angle = area[4];
  // Stack entries are reused, so the id left by an earlier push has to be cleared; -1 marks that
  // no camera was active.
  entry.camera_id = -1;
  GetMatrix(kMatrixView, &entry.view_matrix);
  GetMatrix(kMatrixProjection, &entry.projection_matrix);
}

void ApplyDefaultCamera(float width, float height) {
  SurfaceState& s = State();
  if (s.hooks.apply_default_camera != nullptr) {
    s.hooks.apply_default_camera(0, 0, width, height, 0);
    return;
  }
  SetOrthoView(0, 0, width, height, 0);
  // Remembered because RecordCamera reads this area back when the next nested push finds no camera
  // hooks.
  s.fallback_view_area = {0, 0, width, height, 0};
}

void RestoreCamera(const SurfaceStackEntry& entry) {
  SurfaceState& s = State();
  if (s.hooks.restore_camera != nullptr) {
    s.hooks.restore_camera(entry);
    return;
  }
  SetMatrices(nullptr, &entry.view_matrix, &entry.projection_matrix);
  s.fallback_view_area = {entry.view_x, entry.view_y, entry.view_width, entry.view_height, entry.view_angle};
}

}  // namespace

// Index 0 pushes an entry and switches target, viewport and camera. Indices 1 to 3 replace their
// target in place, without an entry of their own. The code reads the surface right after the
// checks that raise, so it relies on RaiseError not returning.
bool Surface_SetTargetExt(int32_t index, int32_t id, int32_t depth_id) {
  if (index < 0 || index > 3) return false;
  SurfaceState& s = State();
  const size_t at = static_cast<size_t>(index);
  // For index 0 a depth id of -1 means the surface's own depth. Setting surface 5 with -1 uses
  // depth surface 5, and that is the value compared, and later stored, as the current depth
  // surface.
  if (index == 0 && depth_id == -1) depth_id = id;
  const bool change = id != s.current_targets[at] || (index == 0 && depth_id != s.current_depth_surface);
  const Surface* surface = Surface_Get(id);
  if (surface == nullptr) RaiseError("Trying to set a surface target that does not exist.");
  int32_t depth_texture = -1;
  if (depth_id != -1) {
    const Surface* depth = Surface_Get(depth_id);
    if (depth == nullptr) RaiseError("Trying to use a depth buffer of a surface target that does not exist.");
    depth_texture = depth->depth_texture;
    if (depth_texture != -1) Texture_Acquire(depth_texture);
  }
  if (Texture_Acquire(surface->colour_texture) == nullptr) return false;
  // Entries 0 to 16 can be filled, and with 17 in use the next set raises. The test stands before
  // the index split, so a full stack refuses indices 1 to 3 too.
  if (s.stack_count >= kSurfaceStackSize) {
    RaiseError("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
  }
  if (index != 0) {
    if (!change) return true;
    s.current_targets[at] = id;
    return SetRenderTarget(index, surface->colour_texture, -1);
  }
  SurfaceStackEntry& entry = s.stack[static_cast<size_t>(s.stack_count)];
  // The state must be saved before SetViewport and ApplyDefaultCamera run below, or the pop would
  // restore the new target's view instead of the old one.
  const ViewportRect viewport = GetViewport();
  entry.viewport = {TruncToInt32(viewport.x), TruncToInt32(viewport.y), TruncToInt32(viewport.width),
                    TruncToInt32(viewport.height)};
  RecordCamera(entry);
  entry.sprite_cull = GetSpriteCull();
  entry.targets = s.current_targets;
  entry.depth_surface = s.current_depth_surface;
  s.stack_count += 1;
  // Setting the surface that is already the target still takes an entry, so that its matching
  // reset has something to pop, but the device state, viewport and camera stay as they are.
  if (!change) return true;
  PushRenderTargets();
  SetRenderTarget(0, surface->colour_texture, depth_texture);
  const float width = static_cast<float>(surface->width), height = static_cast<float>(surface->height);
  SetViewport(0, 0, width, height);
  ApplyDefaultCamera(width, height);
  s.current_targets[0] = id;
  s.current_depth_surface = depth_id;
  return true;
}

bool Surface_SetTarget(int32_t id, int32_t depth_id) { return Surface_SetTargetExt(0, id, depth_id); }

bool Surface_PopTarget() {
  SurfaceState& s = State();
  if (s.stack_count == 0) {
    RaiseError("Unbalanced surface stack. You are trying to pop a surface that has not been set.");
  }
  // The reference stays usable after the count drops, because popping does not clear the array
  // entry.
  const SurfaceStackEntry& top = s.stack[static_cast<size_t>(s.stack_count - 1)];
  const bool change = top.targets != s.current_targets || top.depth_surface != s.current_depth_surface;
  // A failed device pop returns before anything is changed here, so the entry stays on the stack.
  if (change && !PopRenderTargets()) return false;
  s.stack_count -= 1;
  s.current_targets = top.targets;
  s.current_depth_surface = top.depth_surface;
  // Sprite cull is put back even when the targets are equal, since it may have been changed after
  // the push. Viewport and camera are restored only when the targets differ.
  SetSpriteCull(top.sprite_cull);
  if (!change) return true;
  SetViewport(static_cast<float>(top.viewport[0]), static_cast<float>(top.viewport[1]),
              static_cast<float>(top.viewport[2]), static_cast<float>(top.viewport[3]));
  RestoreCamera(top);
  return true;
}

bool Surface_IsTarget(int32_t id) {
  // Empty target slots hold -1, so without this test a negative id could match one of them.
  if (id < 0) return false;
  const SurfaceState& s = State();
  const auto listed = [id](const std::array<int32_t, 4>& targets, int32_t depth) {
    return depth == id || std::find(targets.begin(), targets.end(), id) != targets.end();
  };
  if (listed(s.current_targets, s.current_depth_surface)) return true;
  for (int32_t i = 0; i < s.stack_count; ++i) {
    const SurfaceStackEntry& entry = s.stack[static_cast<size_t>(i)];
    if (listed(entry.targets, entry.depth_surface)) return true;
  }
  return false;
}

int32_t Surface_GetTarget() { return State().current_targets[0]; }
int32_t Surface_GetTargetDepth() { return State().current_depth_surface; }
int32_t Surface_GetTargetExt(int32_t index) {
  return index >= 0 && index < 4 ? State().current_targets[static_cast<size_t>(index)] : -1;
}
int32_t Surface_StackDepth() { return State().stack_count; }

// ---- Pixels

namespace {

bool WritePixels(int32_t id, const uint8_t* memory, uint64_t size, bool depth) {
  const Surface* surface = Surface_Get(id);
  // The record is checked first because the size getters answer for the application surface's id
  // even when it has no record.
  if (surface == nullptr) return false;
  const int32_t width = Surface_GetWidth(id), height = Surface_GetHeight(id);
  if (width <= 0 || height <= 0) return false;
  int32_t bytes_per_texel = SurfaceBytesPerTexel(Surface_GetFormat(id));
  // Depth data counts at least 4 bytes per texel. A 100 x 50 surface at 1 byte per texel needs
  // 5000 bytes for colour but 20000 for depth.
  if (depth) bytes_per_texel = std::max(bytes_per_texel, 4);
  const uint64_t needed = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                          static_cast<uint64_t>(bytes_per_texel);
  // The write below is not told the buffer's size, so this test is what keeps it from reading past
  // the end. A larger buffer is accepted.
  if (memory == nullptr || size < needed) return false;
  const int32_t texture = depth ? surface->depth_texture : surface->colour_texture;
  if (texture == -1) return false;
  return Render_WriteTextureRegion(texture, memory, 0, 0, width, height);
}

}  // namespace

bool Surface_SetPixels(int32_t id, const uint8_t* memory, uint64_t size) {
  return WritePixels(id, memory, size, false);
}

bool Surface_SetDepthPixels(int32_t id, const uint8_t* memory, uint64_t size) {
  return WritePixels(id, memory, size, true);
}

}  // namespace zt
