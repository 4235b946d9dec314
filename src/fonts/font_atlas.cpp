// A font file rasterised ahead of time into one image, for archive fonts: every glyph of the range is
// rendered as the glyph cache renders it at run time, so a packed font draws like the same file added with
// font_add, and the glyphs are packed onto shelves with transparent gaps that the glyph quads may sample.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include "fonts/fonts.h"
#include "fonts/freetype_bitmaps.h"
#include "images/vexa_image.h"

namespace zt {
namespace {

// Glyph quads sample one texel around each glyph, and filtering may reach half a texel further.
constexpr int32_t kAtlasMargin = 2;
constexpr int32_t kAtlasGap = 2;

std::string FreeTypeError(std::string_view what, FT_Error error) {
  char code[16];
  std::snprintf(code, sizeof code, "%08x", static_cast<unsigned>(error));
  return std::string(what) + " (FreeType error " + code + ")";
}

// The library and face live only while one atlas is made.
struct FreeTypeSession {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~FreeTypeSession() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

// A rendered glyph's alpha rows, each starting at the line top.
struct GlyphPixels {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> alpha;  // w × h
};

// Renders the loaded-by-code glyph as the cache does; false when a step failed (the glyph then keeps its
// outline metrics and draws nothing).
bool RenderGlyph(FT_Face face, uint32_t code, const FontAtlasSettings& settings, FontAtlasGlyph& glyph,
                 GlyphPixels& pixels) {
  if (FT_Load_Char(face, code, FT_LOAD_DEFAULT) != 0) return false;
  const FT_Glyph_Metrics& outline = face->glyph->metrics;
  glyph.shift = Ceil26(outline.horiAdvance);
  glyph.offset = Ceil26(outline.horiBearingX);
  if (FT_Render_Glyph(face->glyph, settings.antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return false;
  if (settings.sdf && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF) != 0) return false;
  const FT_GlyphSlot g = face->glyph;
  const FT_Bitmap& bitmap = g->bitmap;
  glyph.shift = Ceil26(g->metrics.horiAdvance);
  glyph.offset = Ceil26(g->metrics.horiBearingX);
  int32_t t = Ceil26(face->size->metrics.ascender - g->metrics.horiBearingY);
  if (t < 0) {
    glyph.top_correction = t;
    t = 0;
  }
  glyph.w = static_cast<int32_t>(bitmap.width);
  glyph.h = t + static_cast<int32_t>(bitmap.rows);
  pixels.w = glyph.w;
  pixels.h = glyph.h;
  pixels.alpha.assign(size_t(pixels.w) * size_t(pixels.h), 0);
  for (uint32_t r = 0; r < bitmap.rows; ++r) {
    const uint8_t* source = BitmapRow(bitmap, r);
    uint8_t* target = &pixels.alpha[(size_t(t) + r) * size_t(pixels.w)];
    for (uint32_t c = 0; c < bitmap.width; ++c) target[c] = BitmapAlpha(bitmap, source, c);
  }
  return true;
}

}  // namespace

FontAtlas RasteriseFontAtlas(std::span<const uint8_t> file, const FontAtlasSettings& settings, std::string* error) {
  FontAtlas atlas;
  error->clear();
  const auto fail = [&](std::string text) {
    *error = std::move(text);
    return FontAtlas{};
  };
  if (!(settings.size > 0.0f && settings.size * 64.0f < 2147483647.0f)) return fail("the size must be above 0");
  if (settings.first < 0 || settings.first > settings.last || settings.last > 0xFFFF) {
    return fail("the range must run from first to last within 0 to 65535");
  }
  FreeTypeSession ft;
  if (const FT_Error e = FT_Init_FreeType(&ft.library); e != 0) return fail(FreeTypeError("FreeType did not start", e));
  if (settings.sdf) {
    // Glyphs are rendered first, then turned into distance fields by the bitmap converter.
    FT_UInt spread = static_cast<FT_UInt>(settings.spread);
    if (const FT_Error e = FT_Property_Set(ft.library, "bsdf", "spread", &spread); e != 0) {
      return fail(FreeTypeError("the spread " + std::to_string(settings.spread) + " is refused", e));
    }
  }
  if (const FT_Error e = FT_New_Memory_Face(ft.library, file.data(), static_cast<FT_Long>(file.size()), 0, &ft.face);
      e != 0) {
    ft.face = nullptr;
    return fail(FreeTypeError("not a font file FreeType can open", e));
  }
  FT_Face face = ft.face;
  if (const FT_Error e = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(settings.size * 64.0f), 96, 96); e != 0) {
    return fail(FreeTypeError("the size cannot be set", e));
  }
  if (const FT_Error e = FT_Select_Charmap(face, FT_ENCODING_UNICODE); e != 0) {
    return fail(FreeTypeError("the font has no Unicode character map", e));
  }
  atlas.family_name = face->family_name != nullptr ? face->family_name : "";
  atlas.line_height = Ceil26(face->size->metrics.height);
  atlas.ascender = Ceil26(face->size->metrics.ascender);

  // The codes of the range the face maps, ascending; they are also the codes kerning pairs may name.
  std::vector<std::pair<uint32_t, FT_UInt>> codes;
  for (uint32_t c = static_cast<uint32_t>(settings.first); c <= static_cast<uint32_t>(settings.last); ++c) {
    if (const FT_UInt g = FT_Get_Char_Index(face, c); g != 0) codes.emplace_back(c, g);
  }
  const bool has_kerning = FT_HAS_KERNING(face);
  std::vector<GlyphPixels> pixels;
  const auto add_space = [&] {
    // A face without a space still gets one, as wide as the glyph FreeType loads for it.
    FontAtlasGlyph& space = atlas.glyphs.emplace_back();
    space.code = 32;
    if (FT_Load_Char(face, 32, FT_LOAD_DEFAULT) == 0) space.shift = Ceil26(face->glyph->advance.x);
    pixels.emplace_back();
  };
  for (const auto& [code, index] : codes) {
    FontAtlasGlyph& glyph = atlas.glyphs.emplace_back();
    glyph.code = static_cast<uint16_t>(code);
    if (has_kerning) {
      for (const auto& [previous, previous_index] : codes) {
        FT_Vector v{};
        if (FT_Get_Kerning(face, previous_index, index, FT_KERNING_DEFAULT, &v) == 0 && v.x != 0) {
          glyph.kerning.push_back({static_cast<uint16_t>(previous), static_cast<int16_t>(Ceil26(v.x))});
        }
      }
    }
    GlyphPixels& rendered = pixels.emplace_back();
    if (!RenderGlyph(face, code, settings, glyph, rendered)) {
      glyph.w = glyph.h = 0;
      rendered = GlyphPixels{};
    }
  }
  const bool space_in_range = settings.first <= 32 && 32 <= settings.last;
  if (space_in_range && std::none_of(codes.begin(), codes.end(), [](const auto& c) { return c.first == 32; })) {
    add_space();
  }
  // The synthetic space was appended last; the list goes out ascending.
  std::vector<size_t> order(atlas.glyphs.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return atlas.glyphs[a].code < atlas.glyphs[b].code; });

  // Shelves, tallest glyphs first, on the narrowest power-of-two width that keeps the image about square.
  std::vector<size_t> placed;
  int64_t area = 0;
  int32_t widest = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (pixels[i].w <= 0 || pixels[i].h <= 0) continue;
    placed.push_back(i);
    area += int64_t{pixels[i].w + kAtlasGap} * (pixels[i].h + kAtlasGap);
    widest = std::max(widest, pixels[i].w);
  }
  std::stable_sort(placed.begin(), placed.end(), [&](size_t a, size_t b) { return pixels[a].h > pixels[b].h; });
  int64_t width = 16;
  while (width * width < area || width < widest + 2 * kAtlasMargin) width *= 2;
  int64_t x = kAtlasMargin, y = kAtlasMargin, shelf = 0;
  for (size_t i : placed) {
    if (x + pixels[i].w + kAtlasMargin > width) {
      x = kAtlasMargin;
      y += shelf + kAtlasGap;
      shelf = 0;
    }
    atlas.glyphs[i].x = static_cast<int32_t>(x);
    atlas.glyphs[i].y = static_cast<int32_t>(y);
    x += pixels[i].w + kAtlasGap;
    shelf = std::max<int64_t>(shelf, pixels[i].h);
  }
  const int64_t height = std::max<int64_t>(y + shelf + kAtlasMargin, 2 * kAtlasMargin);
  if (width > settings.max_side || height > settings.max_side) {
    return fail("the glyphs need an image of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels, more than " + std::to_string(settings.max_side) + " a side");
  }
  atlas.image = std::make_shared<VexaImage>(static_cast<int32_t>(width), static_cast<int32_t>(height));
  uint8_t* out = atlas.image->pixels();
  for (size_t p = 0; p < atlas.image->byte_size(); p += 4) {
    out[p] = out[p + 1] = out[p + 2] = 0xFF;
    out[p + 3] = 0;
  }
  for (size_t i : placed) {
    const GlyphPixels& glyph = pixels[i];
    for (int32_t r = 0; r < glyph.h; ++r) {
      uint8_t* row = out + (size_t(atlas.glyphs[i].y + r) * size_t(width) + size_t(atlas.glyphs[i].x)) * 4;
      for (int32_t c = 0; c < glyph.w; ++c) row[4 * c + 3] = glyph.alpha[size_t(r) * size_t(glyph.w) + size_t(c)];
    }
  }
  std::vector<FontAtlasGlyph> sorted;
  sorted.reserve(order.size());
  for (size_t i : order) sorted.push_back(std::move(atlas.glyphs[i]));
  atlas.glyphs = std::move(sorted);
  return atlas;
}

}  // namespace zt
