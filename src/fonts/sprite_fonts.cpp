// Fonts drawn with sprite frames: frame i stands for the i-th character of a string.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "core/script_errors.h"
#include "core/utf8.h"
#include "draw/draw.h"
#include "fonts/font_world.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

// Builds fonts whose glyphs are the frames of a sprite. AddSpriteFont and ReplaceSpriteFont first
// have DescribeSpriteForFont copy the sprite's sizes and frame bounds into a SpriteFontSource,
// then CreateSpriteFont pairs the characters with frames and works out the spacing. A font that
// cannot be built is marked invalid and removed by BuildOrDrop, so these two see either a valid
// font or null. SpriteFontCharacters makes the string for a run of consecutive codes.
constexpr uint16_t kSpace = 0x20;
// Codes are 16-bit, so no sprite font needs more characters than this.
constexpr int64_t kMaxCharacters = 65536;

}  // namespace

std::optional<SpriteFontSource> DescribeSpriteForFont(int32_t sprite_index) {
  const CSpriteZT* sprite = sprite_index < 0 ? nullptr : FindSprite(sprite_index);
  if (sprite == nullptr) return std::nullopt;
  SpriteFontSource source;
  source.name = sprite->name();
  source.index = sprite_index;
  source.type = sprite->spriteType;
  source.width = sprite->width;
  source.height = sprite->height;
  source.frame_count = sprite->frameCount;
  source.x_origin = sprite->xOrig;
  source.y_origin = sprite->yOrig;
  source.has_page_frames = sprite->frameCount > 0 && !sprite->frames.empty();
  for (size_t k = 0; k < sprite->frames.size(); ++k) {
    SpriteFontFrame frame;
    // A null entry still adds a frame, with zero offset and width, so that positions here match
    // frame numbers.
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
}

CFontZT* CreateSpriteFont(const SpriteFontSource& sprite, std::string_view characters, bool proportional,
                          int32_t separation) {
  CFontZT* font = NewFont();
  font->Reset();
  font->font_name = sprite.name;
  // Without frames the font stays in the table with valid cleared; deleting it is left to
  // BuildOrDrop.
  if (!sprite.has_page_frames) {
    font->valid = false;
    return font;
  }
  font->sprite_index = sprite.index;

  const std::string text(characters);
  std::vector<uint16_t> codes;
  // Reading stops at the first 0, and codes are cut to 16 bits: U+1F600 becomes 0xF600.
  for (const char* p = text.c_str(); *p != 0;) codes.push_back(static_cast<uint16_t>(Utf8NextCodepoint(&p)));
  size_t count = std::min(codes.size(), static_cast<size_t>(std::max(sprite.frame_count, 0)));
  const bool append_space = std::find(codes.begin(), codes.end(), kSpace) == codes.end();
  if (append_space) {
    // Characters without a frame are cut first so that the space lands right behind the last used
    // one: ABCD with three frames gives A, B, C, space and a count of 4.
    codes.resize(count);
    codes.push_back(kSpace);
    ++count;
  }

  int32_t widest = 0;
  FontGlyph* appended = nullptr;
  for (size_t i = 0; i < count; ++i) {
    float left = 0, right = static_cast<float>(sprite.width);
    if (proportional && static_cast<int64_t>(i) < sprite.frame_count && i < sprite.frames.size()) {
      const SpriteFontFrame& frame = sprite.frames[i];
      if (sprite.type == 1) {
        left = frame.bounds_left;
        right = frame.bounds_right;
      } else {
        left = static_cast<float>(frame.x_offset);
        right = static_cast<float>(frame.x_offset + frame.crop_width);
      }
    }
    FontGlyph* glyph = font->AllocateGlyph(0);
    glyph->code = codes[i];
    // In a sprite font the width field holds the frame number, and GlyphInfo reads it back from
    // there.
    glyph->w = static_cast<int16_t>(i);
    glyph->h = static_cast<int16_t>(sprite.height);
    // A sprite 32 wide whose frame has offset 4 and crop width 10, with separation 2, gives shift
    // 12 and offset -4 when proportional, otherwise 34 and 0.
    glyph->shift = static_cast<int16_t>(std::trunc(right - left + static_cast<float>(separation)));
    glyph->offset = static_cast<int16_t>(std::trunc(-left));
    font->glyphs.push_back(glyph);
    font->line_height = std::max(font->line_height, sprite.height);
    if (append_space && i + 1 == count) {
      appended = glyph;
    } else if (glyph->code != kSpace) {
      widest = std::max<int32_t>(widest, glyph->shift);
    }
  }
  // The space added above has no width of its own to go by and advances like the widest other
  // character.
  if (appended != nullptr) appended->shift = static_cast<int16_t>(widest);
  std::stable_sort(font->glyphs.begin(), font->glyphs.end(),
                   [](const FontGlyph* a, const FontGlyph* b) { return a->code < b->code; });
  font->first = font->glyphs.empty() ? 0 : font->glyphs.front()->code;
  font->last = font->first + static_cast<int32_t>(font->glyphs.size());
  return font;
}

std::string SpriteFontCharacters(int32_t first, int32_t frame_count) {
  std::string out;
  // A negative count gives an empty string; first 65 with 3 frames gives ABC.
  const int64_t count = std::min<int64_t>(std::max(frame_count, 0), kMaxCharacters);
  for (int64_t i = 0; i < count; ++i) {
    char buffer[4];
    char* end = buffer;
    // Codes are kept to 16 bits; a 0 among them ends the string as it would any C string.
    Utf8EncodeCodepoint(&end, static_cast<uint32_t>(int64_t{first} + i) & 0xFFFF);
    out.append(buffer, end);
  }
  return out;
}

namespace {

// A font that could not be built leaves the table again.
CFontZT* BuildOrDrop(const SpriteFontSource& sprite, std::string_view characters, bool proportional,
                     int32_t separation) {
  CFontZT* font = CreateSpriteFont(sprite, characters, proportional, separation);
  if (font->valid) return font;
  DeleteFont(font->index());
  return nullptr;
}

}  // namespace

int32_t AddSpriteFont(int32_t sprite_index, std::string_view characters, bool proportional, int32_t separation) {
  const std::optional<SpriteFontSource> sprite = DescribeSpriteForFont(sprite_index);
  // The sprite is dereferenced right after, so this relies on RaiseError not returning.
  if (!sprite) RaiseError("Trying to create font from non-existing sprite.");
  CFontZT* font = BuildOrDrop(*sprite, characters, proportional, separation);
  return font != nullptr ? font->index() : -1;
}

bool ReplaceSpriteFont(int32_t font_index, int32_t sprite_index, std::string_view characters, bool proportional,
                       int32_t separation) {
  if (FindFont(font_index) == nullptr) RaiseError("Trying to replace non-existing font.");
  const std::optional<SpriteFontSource> sprite = DescribeSpriteForFont(sprite_index);
  if (!sprite) RaiseError("Trying to replace font from non-existing sprite.");
  // The new font is built completely before the old one is touched, so a failed build leaves the
  // font at font_index as it was.
  CFontZT* font = BuildOrDrop(*sprite, characters, proportional, separation);
  if (font == nullptr) return false;
  SetFontAt(font_index, font);
  return true;
}

}  // namespace zt
