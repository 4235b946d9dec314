// The font texture service over the texture table: glyph caches become run-time textures that the draw
// batch can key on; glyph cells are written straight into the GPU copy.
#include "fonts/font_world.h"
#include "gfx/gfx.h"
#include "gfx/render_batch.h"
#include "gfx/texture_table.h"

namespace zt {
namespace {

class GfxFontTextures final : public FontTextureService {
 public:
  int32_t CreateBlank(int32_t width, int32_t height) override {
    return TextureFactory::CreateBlank(NewRuntimeTextureId(), width, height, 0, kTextureFormatRGBA8);
  }
  uint8_t* Pixels(int32_t id) override {
    Texture* texture = Own(id);
    return texture != nullptr && texture->image != nullptr ? Texture_GetPixels(*texture) : nullptr;
  }
  int32_t RowPitch(int32_t id) override {
    const Texture* texture = Own(id);
    return texture != nullptr ? Texture_GetRowPitch(*texture) : 0;
  }
  void Upload(int32_t id, bool free_cpu_copy) override { Texture_Upload(id, free_cpu_copy); }
  void WriteRegion(int32_t id, const uint8_t* rgba, int32_t x, int32_t y, int32_t width, int32_t height) override {
    Texture_WriteRegion(id, rgba, x, y, width, height);
  }
  // Cells are rewritten through the queue, which runs ahead of commands not yet submitted: the text already
  // drawn from them is submitted first, or it would sample the new glyphs.
  void FlushBatch() override { zt::FlushBatch(true); }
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
