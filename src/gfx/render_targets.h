// Render targets as the 3D renderer's cameras own them.
#pragma once

#include <cstdint>

namespace zt {

// A render target's depth texture is registered under its colour id with these bits set.
inline constexpr int32_t kDepthTwinBit = 0x7F000000;

// Registers the GPU colour texture of `id` and, while surfaces have depth, its depth twin; nothing with
// rendering off, without a device, or for an id that already has a target.
void Render_CreateRenderTarget(int32_t id, int32_t width, int32_t height, int32_t texture_width,
                               int32_t texture_height, int32_t format);
// The largest side a device texture may have.
int32_t Render_MaxTextureSide();
// An explicit destroy: the GPU objects of an id of 0 or more, nothing else.
void Render_DestroyTexture(int32_t id);

// The bone-atlas texture: 512 x height RGBA32Float texels under a new run-time id (copy destination and
// texture binding, one mip level), outside the texture table; -1 while rendering is off or without a device.
int32_t Render_CreateFloatTexture(int32_t height);
// Writes row_count rows from first_row, each 4 x blocks_per_row texels (one 4x4 float matrix a block of
// four texels, one column a texel), through the device queue; rows or blocks outside the texture write nothing.
void Render_WriteFloatTextureRows(int32_t id, int32_t first_row, int32_t row_count, const void* data,
                                  int32_t blocks_per_row);

// Removes a render target's colour texture and its depth twin (id | 0x7F000000) from the texture tables,
// destroying their GPU textures, and drops every cached bind group; nothing with rendering off.
void Render_PurgeTexture(int32_t id);

}  // namespace zt
