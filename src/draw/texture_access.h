// The drawing code's one view of the texture table: whether an id names a texture, what the emitters need
// of it, and the id of the white texture shapes are drawn with.
#pragma once

#include <cstdint>
#include <optional>

namespace zt {

// A copy of what the emitters read from a texture slot. Drawing code never writes the table through it.
struct DrawTexture {
  int32_t batch_id = -1;  // the id the batch is keyed on; -1 when the slot holds no texture
  int32_t width = 0, height = 0;
  float texel_width = 0.0f, texel_height = 0.0f;  // 1 / width and 1 / height; 0 for a size of 0
};

// Whether the id names a texture that can be drawn (loaded or loadable).
bool IsTextureUsable(int32_t id);
// The texture of an id with its load requested, or none when the id names no texture.
std::optional<DrawTexture> AcquireDrawTexture(int32_t id);

}  // namespace zt
