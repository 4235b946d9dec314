// The texture view of the drawing code over the texture table.
#include "draw/texture_access.h"

#include "gfx/texture_table.h"

namespace zt {

bool IsTextureUsable(int32_t id) { return FindTexture(static_cast<uint32_t>(id)) != nullptr; }

std::optional<DrawTexture> AcquireDrawTexture(int32_t id) {
  const TextureSlot* slot = FindTexture(static_cast<uint32_t>(id));
  if (slot == nullptr) return std::nullopt;
  DrawTexture texture;
  // The commit samples a texture without a GPU copy as white, so the id itself keys the batch.
  texture.batch_id = id;
  texture.width = slot->width;
  texture.height = slot->height;
  texture.texel_width = slot->width != 0 ? 1.0f / static_cast<float>(slot->width) : 0.0f;
  texture.texel_height = slot->height != 0 ? 1.0f / static_cast<float>(slot->height) : 0.0f;
  return texture;
}

int32_t WhiteTextureId() { return static_cast<int32_t>(GetDefaultTextures().white); }

}  // namespace zt
