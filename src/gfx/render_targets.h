// Render targets as the 3D renderer's cameras own them.
#pragma once

#include <cstdint>

namespace zt {

// Removes a render target's colour texture and its depth twin (id | 0x7F000000) from the texture tables,
// destroying their GPU textures, and drops every cached bind group; nothing with rendering off.
void Render_PurgeTexture(int32_t id);

}  // namespace zt
