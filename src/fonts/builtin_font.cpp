// The built-in font: a monospaced face in a 256 x 128 atlas, used when text is drawn without a valid font.
#include <algorithm>

#include "fonts/font_world.h"
#include "gfx/texture_table.h"

namespace zt {
namespace {

struct BuiltinGlyph {
  uint16_t code;
  int16_t x, y, w, h, shift, offset;
};

#include "fonts/builtin_font_atlas.inc"

}  // namespace

// Builds the font from the embedded PNG and glyph table; if the texture cannot be created, the
// font still comes back with its full glyph metrics.
CFontZT* CreateDefaultFont() {
  CFontZT* font = NewFont();
  font->Reset();
  font->SetName("builtin");
  font->font_name = "Roboto Mono";
  font->size = 11;
  font->bold = true;
  font->italic = false;
  font->first = 32;
  font->last = 127;
  font->charset = 3;
  font->antialias = 0;
  font->scale_x = font->scale_y = 1.0f;

  const int32_t id = TextureFactory::CreateFromPNG(NewRuntimeTextureId(), kBuiltinFontPNG, sizeof kBuiltinFontPNG, 0);
  if (id >= 0) Texture_Upload(id, true);
  // A negative id skips the lookup, and without a slot the page takes the atlas size, 256 x 128.
  const TextureSlot* slot = id >= 0 ? Texture_Find(id) : nullptr;
  const auto width = static_cast<int16_t>(slot != nullptr ? slot->width : 256);
  const auto height = static_cast<int16_t>(slot != nullptr ? slot->height : 128);
  // The page spans the whole texture from 0, 0, and its id stays negative when creation failed.
  font->page_entry = std::make_unique<FontPageEntry>(
      FontPageEntry{0, 0, width, height, 0, 0, width, height, width, height, id});
  font->texture_width = width;
  font->texture_height = height;

  for (const BuiltinGlyph& g : kBuiltinFontGlyphs) {
    FontGlyph* glyph = font->AllocateGlyph(0);
    glyph->code = g.code;
    glyph->x = g.x;
    glyph->y = g.y;
    glyph->w = g.w;
    glyph->h = g.h;
    glyph->shift = g.shift;
    glyph->offset = g.offset;
    font->glyphs.push_back(glyph);
    // Grows to the tallest glyph: starting at 0, heights 12, 15 and 13 give 15. The explicit type
    // lets std::max take the int16_t height.
    font->line_height = std::max<int32_t>(font->line_height, g.h);
  }
  return font;
}

}  // namespace zt
