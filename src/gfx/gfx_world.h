// The graphics subsystem's state in the runtime: the texture table and the GIF writer table.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>

#include "core/runtime.h"
#include "gfx/render_device.h"
#include "gfx/gif_writer.h"
#include "gfx/render_world.h"
#include "gfx/texture_table.h"

namespace zt {

struct TextureState {
  std::unordered_map<uint32_t, TextureSlot> slots;
  std::deque<TextureGroupInfo> groups;  // records stay where they are as the table grows
  DefaultTextures defaults;
  TextureUploader uploader = nullptr;
  uint32_t next_fresh_id = 1;
};

struct GfxWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Gfx;
  // Registers the cleanup that empties the texture table with the handle tables, since archives go with them.
  GfxWorld();

  TextureState textures;
  // Installed by the graphics device from InitGifWriters to ShutdownGifWriters.
  std::unique_ptr<GifWriterTable> gif_writers;
  // The render state, the shader programs, and the vertex formats and buffers.
  RenderWorld render;
  // The WebGPU device, its fixed targets, the GPU texture store and the frame.
  RenderDevice render_device;
};

inline GfxWorld& GetGfxWorld() { return GetWorld<GfxWorld>(); }

}  // namespace zt
