// The graphics subsystem's state in the runtime: the texture table, the load manager, the GIF writer table,
// the render state and device, and the surfaces.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/hash_map.h"
#include "core/runtime.h"
#include "gfx/gif_writer.h"
#include "gfx/render_device.h"
#include "gfx/render_world.h"
#include "gfx/surface_state.h"
#include "gfx/texture_load_manager.h"
#include "gfx/texture_table.h"

namespace zt {

struct TextureState {
  TextureState() = default;
  TextureState(const TextureState&) = delete;
  TextureState& operator=(const TextureState&) = delete;
  ~TextureState();  // deletes the textures slots own

  // Slots stay where they are for the whole run: requests and the fallback keep pointers to them.
  CHashMap<int32_t, std::unique_ptr<TextureSlot>> slots;
  // Deleted groups leave null entries, so indices stay stable.
  std::vector<std::unique_ptr<TextureGroupInfo>> groups;
  int32_t white_id = -1;
  int32_t flat_normal_id = -1;
  int32_t runtime_id_counter = 0;
  int32_t global_scale = 1;
  std::unique_ptr<TextureLoadManager> load_manager;
};

struct GfxWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Gfx;
  // Registers the cleanup that empties the texture table with the handle tables, since archives go with them.
  GfxWorld();
  // Script vertex buffers frozen into device buffers go first, while the device that made them is here.
  ~GfxWorld() override;

  TextureState textures;
  // What the GIF writer reads surfaces and buffers through; declared first, so they outlive its table.
  std::unique_ptr<SurfaceReadback> gif_surfaces;
  std::unique_ptr<BufferTableAccess> gif_buffers;
  // Installed by the graphics device from InitGifWriters to ShutdownGifWriters.
  std::unique_ptr<GifWriterTable> gif_writers;
  // The render state, the shader programs, and the vertex formats and buffers.
  RenderWorld render;
  // The WebGPU device, its fixed targets, the GPU texture store and the frame.
  RenderDevice render_device;
  // Declared after the device and the textures, so it goes first: freeing a surface reaches both.
  SurfaceState surfaces;
};

inline GfxWorld& GetGfxWorld() { return GetWorld<GfxWorld>(); }

}  // namespace zt
