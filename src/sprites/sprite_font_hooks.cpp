// What sprite fonts read of sprites: each sprite's frames and sizes, its reference value, and the drawing of
// one frame as a glyph.
#include <optional>

#include "draw/draw.h"
#include "fonts/text.h"
#include "sprites/sprites.h"

namespace zt {

void InstallSpriteFontHooks() {
  SpriteFontHooks hooks;
  hooks.describe = [](int32_t index) -> std::optional<SpriteFontSource> {
    const CSpriteZT* sprite = FindSprite(index);
    if (sprite == nullptr) return std::nullopt;
    SpriteFontSource source;
    source.name = sprite->name();
    source.index = index;
    source.type = sprite->spriteType;
    source.width = sprite->width;
    source.height = sprite->height;
    source.frame_count = sprite->frameCount;
    source.x_origin = sprite->xOrig;
    source.y_origin = sprite->yOrig;
    source.has_page_frames = sprite->frameCount > 0 && !sprite->frames.empty();
    for (const uint8_t* entry : sprite->frames) {
      SpriteFontFrame frame;
      if (entry != nullptr) {
        const DrawPageEntry page = ReadDrawPageEntry(entry);
        frame.x_offset = page.x_offset;
        frame.crop_width = page.crop_width;
      }
      frame.bounds_right = static_cast<float>(sprite->width);
      source.frames.push_back(frame);
    }
    return source;
  };
  hooks.to_ref = SpriteIndexToRef;
  hooks.draw_ext = [](int32_t index, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                      uint32_t colour, float alpha) {
    if (CSpriteZT* sprite = FindSprite(index)) {
      sprite->DrawExt(static_cast<float>(frame), x, y, xscale, yscale, angle, colour, alpha);
    }
  };
  // The text code gives corners clockwise; the sprite takes the bottom row left to right.
  hooks.draw_general = [](int32_t index, int32_t frame, float left, float top, float width, float height, float x,
                          float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                          uint32_t c4, float alpha) {
    if (CSpriteZT* sprite = FindSprite(index)) {
      sprite->DrawGeneral(static_cast<float>(frame), left, top, width, height, x, y, xscale, yscale, angle, c1, c2, c4,
                          c3, alpha);
    }
  };
  SetSpriteFontHooks(hooks);
}

}  // namespace zt
