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

// Removes a render target's colour texture and its depth twin (id | 0x7F000000) from the texture tables,
// destroying their GPU textures, and drops every cached bind group; nothing with rendering off.
void Render_PurgeTexture(int32_t id);

}  // namespace zt
