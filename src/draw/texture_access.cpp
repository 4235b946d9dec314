// The texture view of the drawing code over the texture table.
#include "draw/texture_access.h"

#include "gfx/texture_table.h"

namespace zt {

bool IsTextureUsable(int32_t id) {
  const TextureSlot* slot = Texture_Find(id);
  return slot != nullptr && slot->state == 1;
}

std::optional<DrawTexture> AcquireDrawTexture(int32_t id) {
  // Its own texture, else the placeholder or fallback substituted for it; none: the draw is skipped.
  const TextureSlot* slot = Texture_Acquire(id);
  if (slot == nullptr || slot->texture == nullptr) return std::nullopt;
  DrawTexture texture;
  texture.batch_id = slot->texture->id;
  texture.width = slot->width;
  texture.height = slot->height;
  texture.texel_width = slot->texel_width;
  texture.texel_height = slot->texel_height;
  return texture;
}

}  // namespace zt
