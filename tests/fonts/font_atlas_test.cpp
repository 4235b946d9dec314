// Fonts rasterised ahead of time into one image: glyph metrics and pixels against FreeType's Python binding,
// the cells the glyph quads sample, the range, distance fields, and files and settings that are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "fonts/fonts.h"
#include "images/vexa_image.h"

namespace zt {
namespace {

std::vector<uint8_t> ReadOracleFile(const std::string& name) {
  std::ifstream in(std::string(ZT_FONT_ORACLE_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct OracleBitmap {
  int32_t width = 0, rows = 0, top = 0;
  std::vector<uint8_t> alpha;
};

// bitmaps.txt by source ("fixture", "DejaVuSans"), code and mode ("normal", "mono").
using BitmapKey = std::tuple<std::string, uint32_t, std::string>;
std::map<BitmapKey, OracleBitmap> ReadBitmaps() {
  std::map<BitmapKey, OracleBitmap> out;
  std::ifstream in(std::string(ZT_FONT_ORACLE_DIR) + "/bitmaps.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string kind, source, mode, hex;
    uint32_t code = 0;
    OracleBitmap b;
    row >> kind >> source >> code >> mode >> b.width >> b.rows >> b.top >> hex;
    for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2) {
      b.alpha.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    out[{source, code, mode}] = b;
  }
  return out;
}

// metrics.txt: glyph code -> {w, h, shift, offset}, the line height and the A-then-V kerning amount.
struct OracleMetrics {
  std::map<uint32_t, std::vector<int32_t>> glyphs;
  int32_t line_height = 0, kern = 0;
  int64_t ascender = 0;
};
OracleMetrics ReadMetrics() {
  OracleMetrics m;
  std::ifstream in(std::string(ZT_FONT_ORACLE_DIR) + "/metrics.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string kind;
    row >> kind;
    if (kind == "face") {
      int32_t codes = 0, cell = 0;
      row >> codes >> m.line_height >> cell >> m.ascender;
    } else if (kind == "glyph") {
      uint32_t code = 0;
      std::vector<int32_t> v(4);
      row >> code >> v[0] >> v[1] >> v[2] >> v[3];
      m.glyphs[code] = v;
    } else if (kind == "kern") {
      uint32_t a = 0, b = 0;
      row >> a >> b >> m.kern;
    }
  }
  return m;
}

const FontAtlasGlyph* Find(const FontAtlas& atlas, uint32_t code) {
  for (const FontAtlasGlyph& g : atlas.glyphs) {
    if (g.code == code) return &g;
  }
  return nullptr;
}

uint8_t AlphaAt(const VexaImage& image, int32_t x, int32_t y) {
  return image.pixels()[(size_t(y) * size_t(image.width()) + size_t(x)) * 4 + 3];
}

// The cell holds the bitmap from the line top down (from its own top row when the glyph rises above the
// line, which the top correction then carries), white, and nothing else.
void ExpectCell(const FontAtlas& atlas, const FontAtlasGlyph& g, const OracleBitmap& b) {
  const int32_t top = std::max(b.top, 0);
  ASSERT_EQ(g.w, b.width);
  ASSERT_EQ(g.h, top + b.rows);
  EXPECT_EQ(g.top_correction, std::min(b.top, 0));
  for (int32_t r = 0; r < g.h; ++r) {
    for (int32_t c = 0; c < g.w; ++c) {
      const uint8_t want = r < top ? 0 : b.alpha[size_t(r - top) * size_t(b.width) + size_t(c)];
      ASSERT_EQ(AlphaAt(*atlas.image, g.x + c, g.y + r), want) << "row " << r << " column " << c;
      ASSERT_EQ(atlas.image->pixels()[(size_t(g.y + r) * size_t(atlas.image->width()) + size_t(g.x + c)) * 4], 0xFF);
    }
  }
}

FontAtlas Rasterise(const std::vector<uint8_t>& file, FontAtlasSettings settings) {
  std::string error;
  FontAtlas atlas = RasteriseFontAtlas(file, settings, &error);
  EXPECT_EQ(error, "");
  return atlas;
}

FontAtlasSettings At20(int32_t first = 32, int32_t last = 127) {
  FontAtlasSettings s;
  s.size = 20.0f;
  s.first = first;
  s.last = last;
  return s;
}

TEST(FontAtlasTest, GlyphsAreFreeTypesMetricsAndPixels) {
  const std::vector<uint8_t> file = ReadOracleFile("fixture.ttf");
  const OracleMetrics m = ReadMetrics();
  const auto bitmaps = ReadBitmaps();
  ASSERT_FALSE(bitmaps.empty());
  for (const bool antialias : {true, false}) {
    SCOPED_TRACE(antialias ? "normal" : "mono");
    FontAtlasSettings settings = At20();
    settings.antialias = antialias;
    const FontAtlas atlas = Rasterise(file, settings);
    ASSERT_NE(atlas.image, nullptr);
    EXPECT_EQ(atlas.family_name, "DejaVu Sans");
    EXPECT_EQ(atlas.line_height, m.line_height);
    EXPECT_EQ(atlas.ascender, (m.ascender + 63) >> 6);
    // Every code of the range the face maps, ascending; nothing beyond the range (U+25AF, U+1F600).
    std::vector<uint32_t> codes, want;
    for (const FontAtlasGlyph& g : atlas.glyphs) codes.push_back(g.code);
    for (const auto& [code, v] : m.glyphs) {
      if (code <= 127) want.push_back(code);
    }
    EXPECT_EQ(codes, want);
    for (const FontAtlasGlyph& g : atlas.glyphs) {
      SCOPED_TRACE(g.code);
      EXPECT_EQ(g.shift, m.glyphs.at(g.code)[2]);
      EXPECT_EQ(g.offset, m.glyphs.at(g.code)[3]);
      EXPECT_EQ(g.top_correction, 0);
    }
    // The pair is keyed by the preceding character.
    const FontAtlasGlyph* v = Find(atlas, 'V');
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->kerning.size(), 1u);
    EXPECT_EQ(v->kerning[0].code, 'A');
    EXPECT_EQ(v->kerning[0].amount, m.kern);
    EXPECT_TRUE(Find(atlas, 'A')->kerning.empty());

    for (const auto& [key, b] : bitmaps) {
      const auto& [source, code, mode] = key;
      if (source != "fixture" || mode != (antialias ? "normal" : "mono")) continue;
      SCOPED_TRACE(code);
      const FontAtlasGlyph* g = Find(atlas, code);
      ASSERT_NE(g, nullptr);
      ExpectCell(atlas, *g, b);
    }
    if (!antialias) {
      std::set<uint8_t> alphas;
      for (size_t i = 3; i < atlas.image->byte_size(); i += 4) alphas.insert(atlas.image->pixels()[i]);
      EXPECT_EQ(alphas, (std::set<uint8_t>{0, 255}));
    }
  }
}

TEST(FontAtlasTest, AGlyphAboveTheLineTopKeepsItsTopCorrection) {
  // U+00C5's ring rises one row above DejaVu Sans's ascender at 20 points.
  std::ifstream in(std::string(ZT_DEJAVU_DIR) + "/DejaVuSans.ttf", std::ios::binary);
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  const OracleBitmap b = ReadBitmaps().at({"DejaVuSans", 0xC5, "normal"});
  ASSERT_LT(b.top, 0);
  const FontAtlas atlas = Rasterise(file, At20(0xC5, 0xC5));
  ASSERT_EQ(atlas.glyphs.size(), 1u);
  ExpectCell(atlas, atlas.glyphs[0], b);
}

TEST(FontAtlasTest, TheTexelsAroundEveryCellAreClear) {
  // A quad samples one texel around its glyph's cell: that ring must lie on the image and be transparent,
  // so no neighbour bleeds in.
  const FontAtlas atlas = Rasterise(ReadOracleFile("fixture.ttf"), At20());
  const VexaImage& image = *atlas.image;
  std::vector<int32_t> owner(size_t(image.width()) * size_t(image.height()), -1);
  int32_t placed = 0;
  for (const FontAtlasGlyph& g : atlas.glyphs) {
    if (g.w <= 0 || g.h <= 0) continue;
    ++placed;
    SCOPED_TRACE(g.code);
    ASSERT_GE(g.x, 1);
    ASSERT_GE(g.y, 1);
    ASSERT_LE(g.x + g.w + 1, image.width());
    ASSERT_LE(g.y + g.h + 1, image.height());
    for (int32_t y = g.y - 1; y <= g.y + g.h; ++y) {
      for (int32_t x = g.x - 1; x <= g.x + g.w; ++x) {
        const bool ring = x < g.x || y < g.y || x == g.x + g.w || y == g.y + g.h;
        if (ring) {
          EXPECT_EQ(AlphaAt(image, x, y), 0) << x << "," << y;
        }
        int32_t& cell = owner[size_t(y) * size_t(image.width()) + size_t(x)];
        EXPECT_EQ(cell, -1) << "overlaps the cell of " << cell;
        cell = g.code;
      }
    }
  }
  EXPECT_GT(placed, 90);
}

TEST(FontAtlasTest, TheRangeLimitsGlyphsAndPairs) {
  const std::vector<uint8_t> file = ReadOracleFile("fixture.ttf");
  struct Case {
    int32_t first, last;
    size_t glyphs;
    bool pair;
  } cases[] = {
      {65, 90, 26, true},   // A..Z: V keeps its pair with A
      {66, 90, 25, false},  // A is outside: no pair names it
      {0, 31, 0, false},    // nothing mapped there
      {32, 32, 1, false},   // the space alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    const FontAtlas atlas = Rasterise(file, At20(c.first, c.last));
    EXPECT_EQ(atlas.glyphs.size(), c.glyphs);
    const FontAtlasGlyph* v = Find(atlas, 'V');
    EXPECT_EQ(v != nullptr && !v->kerning.empty(), c.pair);
  }
}

TEST(FontAtlasTest, DistanceFieldsTakeTheSpread) {
  const std::vector<uint8_t> file = ReadOracleFile("fixture.ttf");
  const auto bitmaps = ReadBitmaps();
  std::map<int32_t, int32_t> widths;
  for (const int32_t spread : {4, 8}) {
    FontAtlasSettings settings = At20();
    settings.sdf = true;
    settings.spread = spread;
    const FontAtlas atlas = Rasterise(file, settings);
    widths[spread] = Find(atlas, 'H')->w;
    // A field: inside the stroke high, far outside 0, with levels between.
    std::set<uint8_t> alphas;
    for (size_t i = 3; i < atlas.image->byte_size(); i += 4) alphas.insert(atlas.image->pixels()[i]);
    EXPECT_GT(alphas.size(), 50u);
  }
  // The field reaches spread pixels beyond the glyph on either side.
  EXPECT_EQ(widths[4], bitmaps.at({"fixture", 'H', "normal"}).width + 2 * 4);
  EXPECT_EQ(widths[8] - widths[4], 2 * 4);
}

TEST(FontAtlasTest, RefusedFilesAndSettings) {
  const std::vector<uint8_t> fixture = ReadOracleFile("fixture.ttf");
  FontAtlasSettings tiny = At20();
  tiny.max_side = 64;
  FontAtlasSettings zero = At20();
  zero.size = 0.0f;
  FontAtlasSettings backwards = At20(100, 90);
  FontAtlasSettings wide = At20(32, 0x10000);
  FontAtlasSettings spread = At20();
  spread.sdf = true;
  spread.spread = 0;
  const std::vector<uint8_t> empty;
  struct Case {
    const char* what;
    const std::vector<uint8_t>& file;
    FontAtlasSettings settings;
    const char* error;
  } cases[] = {
      {"truncated", ReadOracleFile("truncated.ttf"), At20(), "not a font file FreeType can open"},
      {"random bytes", ReadOracleFile("random.bin"), At20(), "not a font file FreeType can open"},
      {"no bytes", empty, At20(), "not a font file FreeType can open"},
      {"larger than a page", fixture, tiny, "pixels, more than 64 a side"},
      {"size 0", fixture, zero, "the size must be above 0"},
      {"first after last", fixture, backwards, "the range must run"},
      {"past 16 bits", fixture, wide, "the range must run"},
      {"spread 0", fixture, spread, "the spread 0 is refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    const FontAtlas atlas = RasteriseFontAtlas(c.file, c.settings, &error);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(atlas.image, nullptr);
    EXPECT_TRUE(atlas.glyphs.empty());
  }
}

}  // namespace
}  // namespace zt
