// The font texture service over the texture table: glyph caches become run-time textures that the draw
// batch can key on. The CPU image is kept, since glyphs are written into it one cell at a time and the
// texture is uploaded again after each write.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fonts/font_world.h"
#include "gfx/gfx.h"
#include "gfx/render_batch.h"
#include "gfx/texture_table.h"

namespace zt {
namespace {

class GfxFontTextures final : public FontTextureService {
 public:
  int32_t CreateBlank(int32_t width, int32_t height) override {
    const int32_t id = NewRuntimeTextureId();
    if (width <= 0 || height <= 0) return TextureFactory::CreateEmptySlot(id);
    const std::vector<uint8_t> zeros(size_t(width) * size_t(height) * 4, 0);
    return TextureFactory::CreateFromPixels(id, width, height, zeros.data(), zeros.size(), 0, kTextureFormatRGBA8);
  }
  uint8_t* Pixels(int32_t id) override {
    Texture* texture = Own(id);
    return texture != nullptr && texture->image != nullptr ? Texture_GetPixels(*texture) : nullptr;
  }
  int32_t RowPitch(int32_t id) override {
    const Texture* texture = Own(id);
    return texture != nullptr ? Texture_GetRowPitch(*texture) : 0;
  }
  void Upload(int32_t id, bool /*free_cpu_copy*/) override { Texture_Upload(id, false); }
  void WriteRegion(int32_t id, const uint8_t* rgba, int32_t x, int32_t y, int32_t width, int32_t height) override {
    Texture* texture = Own(id);
    uint8_t* pixels = Pixels(id);
    if (texture == nullptr || pixels == nullptr) return;
    const int32_t pitch = Texture_GetRowPitch(*texture);
    const int32_t x0 = std::max(x, 0), x1 = std::min(x + width, texture->width);
    for (int32_t row = std::max(y, 0); row < std::min(y + height, texture->height) && x0 < x1; ++row) {
      std::memcpy(pixels + size_t(row) * size_t(pitch) + size_t(x0) * 4,
                  rgba + (size_t(row - y) * size_t(width) + size_t(x0 - x)) * 4, size_t(x1 - x0) * 4);
    }
    Texture_Upload(id, false);
  }
  void FlushBatch() override { zt::FlushBatch(false); }
  int32_t RenderFrame() override { return GetFrameCounter(); }

 private:
  static Texture* Own(int32_t id) {
    const TextureSlot* slot = Texture_Find(id);
    return slot != nullptr ? slot->own() : nullptr;
  }
};

}  // namespace

void InstallGfxFontTextures() { SetFontTextureService(std::make_unique<GfxFontTextures>()); }

}  // namespace zt
