// What sprite fonts read of sprites: each sprite's frames and sizes, its reference value, and the drawing of
// one frame as a glyph.
#include <array>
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
    for (size_t k = 0; k < sprite->frames.size(); ++k) {
      SpriteFontFrame frame;
      if (const uint8_t* entry = sprite->frames[k]) {
        const DrawPageEntry page = ReadDrawPageEntry(entry);
        frame.x_offset = page.x_offset;
        frame.crop_width = page.crop_width;
      }
      // A vector frame's glyph spans the frame's own drawing.
      if (sprite->spriteType == 1) {
        const std::array<float, 4> rect = sprite->GetFrameRect(static_cast<int32_t>(k));
        frame.bounds_left = rect[0];
        frame.bounds_right = rect[2];
      }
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
