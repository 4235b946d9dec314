// Fonts rasterised through FreeType, against FreeType's own Python binding, and the glyph cache.
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "font_test_support.h"
#include "sandbox/file_sandbox.h"
#include "sandbox/file_sources.h"

namespace zt {
namespace {

struct Metrics {
  int32_t codes = 0, line_height = 0, cell_width = 0;
  std::map<uint32_t, std::vector<int32_t>> glyphs;  // w, h, shift, offset
  int32_t kern = 0;
};

Metrics ReadMetrics() {
  Metrics m;
  std::ifstream in(std::string(ZT_FONT_ORACLE_DIR) + "/metrics.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string kind;
    row >> kind;
    if (kind == "face") {
      int64_t ascender = 0;
      row >> m.codes >> m.line_height >> m.cell_width >> ascender;
    } else if (kind == "glyph") {
      uint32_t code = 0;
      std::vector<int32_t> v(4);
      row >> code >> v[0] >> v[1] >> v[2] >> v[3];
      m.glyphs[code] = v;
    } else if (kind == "kern") {
      uint32_t left = 0, right = 0;
      row >> left >> right >> m.kern;
    }
  }
  return m;
}

class FreeTypeFontsTest : public testing::FontsTest {
 protected:
  void SetUp() override {
    FontsTest::SetUp();
    RegisterFileSource(kBundleSource, ResolveBundlePath, ZT_FONT_ORACLE_DIR);
    SetFreeTypeAntialias(true);
    SetFontTexturePageSize(1024);
  }
  CFontZT* Add(int32_t last = 127) { return AddFreeTypeFont("fixture.ttf", 20.0f, false, false, 32, last); }
  // Every alpha value of the cache texture.
  std::set<uint8_t> Alphas(const CFontZT* font) {
    std::set<uint8_t> alphas;
    const std::vector<uint8_t>& pixels = textures_->Find(font->GetTextureId())->pixels;
    for (size_t i = 3; i < pixels.size(); i += 4) alphas.insert(pixels[i]);
    return alphas;
  }
};

TEST_F(FreeTypeFontsTest, MetricsAreFreeTypesRoundedUp) {
  const Metrics m = ReadMetrics();
  ASSERT_GT(m.codes, 90);
  CFontZT* font = Add();
  ASSERT_TRUE(font->valid);
  EXPECT_TRUE(font->IsFreeType());
  EXPECT_EQ(font->name(), "__newfont" + std::to_string(font->index()));
  // The map's codes up to 0xFFFF and the synthetic space; U+1F600 is counted but gets no glyph.
  EXPECT_EQ(font->GetGlyphList().size(), m.glyphs.size() + 1);
  EXPECT_EQ(font->GetGlyph(0x1F600, false)->code, 0x25AF);
  EXPECT_EQ(font->GetGlyph(0xF600, false)->code, 0x25AF);
  for (const auto& [code, v] : m.glyphs) {
    SCOPED_TRACE(code);
    const FontGlyph* g = font->GetGlyph(code, false);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->code, code);
    EXPECT_EQ(g->shift, v[2]);
    if (code == 32) continue;  // the synthetic space may be the one found: only its shift is the face's
    EXPECT_EQ((std::vector<int32_t>{g->w, g->h, g->offset}), (std::vector<int32_t>{v[0], v[1], v[3]}));
    EXPECT_EQ(g->x, -1);
  }
  EXPECT_EQ(font->line_height, m.line_height);
  EXPECT_EQ(font->glyph_cache.texture_width(), GlyphCacheSide(1024, m.cell_width, m.line_height + 4, 1 + m.codes));
  ASSERT_NE(m.kern, 0);
  EXPECT_EQ(font->GetKernedShift('A', 'V'), m.glyphs.at('V')[2] + m.kern);
  EXPECT_EQ(font->GetKernedShift('V', 'A'), m.glyphs.at('A')[2]);
  // Pairs only for characters inside first..last.
  EXPECT_EQ(Add(80)->GetKernedShift('A', 'V'), m.glyphs.at('V')[2]);
  // The cache texture starts cleared to white of alpha 0 and uploaded.
  const CpuFontTextures::Texture* texture = textures_->Find(font->GetTextureId());
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->uploads, 1);
  EXPECT_EQ(texture->pixels[0], 0xFF);
  EXPECT_EQ(Alphas(font), std::set<uint8_t>{0});
}

TEST_F(FreeTypeFontsTest, CacheSides) {
  struct Case {
    int32_t page, cell_w, cell_h;
    int64_t codes;
    int32_t side;
  } cases[] = {
      {1024, 20, 24, 200, 512},      // 1024² / 480 = 2184 > 800; 512² / 480 = 546
      {1024, 20, 24, 100000, 1024},  // never above the page size
      {1 << 30, 20, 24, int64_t{1} << 40, 8192},  // capped, and no 32-bit overflow
      {0, 20, 24, 200, 32},          // the smallest power of two holding one cell
      {-5, 40, 70, 200, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(GlyphCacheSide(c.page, c.cell_w, c.cell_h, c.codes), c.side);
  }
}

TEST_F(FreeTypeFontsTest, GlyphsAreRenderedOnceAndCellsReusedSafely) {
  SetFontTexturePageSize(128);
  CFontZT* font = Add();
  ASSERT_TRUE(font->valid);
  // Frame 1: the whole of ASCII settles the cell size.
  textures_->frame = 1;
  for (uint32_t c = 33; c < 127; ++c) font->GetGlyph(c, true);
  const int32_t cells = font->glyph_cache.slot_count();
  ASSERT_GE(cells, 4);
  const std::set<uint8_t> alphas = Alphas(font);
  EXPECT_GT(alphas.size(), 2u);  // antialiased: levels between 0 and 255

  // Frame 2: `cells` glyphs not cached now take cells last drawn in frame 1: no flush. The next one takes
  // a cell drawn in this frame, after a flush.
  textures_->frame = 2;
  const int32_t flushes = textures_->flushes;
  std::vector<uint32_t> codes;
  for (uint32_t c = 33; c < 127 && static_cast<int32_t>(codes.size()) <= cells; ++c) {
    if (font->GetGlyph(c, false)->x == -1) codes.push_back(c);
  }
  ASSERT_EQ(static_cast<int32_t>(codes.size()), cells + 1);
  for (int32_t i = 0; i < cells; ++i) font->GetGlyph(codes[size_t(i)], true);
  EXPECT_EQ(textures_->flushes, flushes);
  font->GetGlyph(codes.back(), true);
  EXPECT_EQ(textures_->flushes, flushes + 1);
  EXPECT_NE(font->GetGlyph(codes.back(), false)->x, -1);
  EXPECT_EQ(font->GetGlyph(codes.front(), false)->x, -1);  // its cell went to the last one

  // Looking up a cached glyph again renders nothing.
  const size_t writes = textures_->writes.size();
  for (int i = 0; i < 3; ++i) font->GetGlyph(codes.back(), true);
  EXPECT_EQ(textures_->writes.size(), writes);
}

TEST_F(FreeTypeFontsTest, ATallerGlyphRebuildsTheCache) {
  CFontZT* font = Add();
  const FontGlyph* a = font->GetGlyph('a', true);
  ASSERT_NE(a->x, -1);
  const int32_t height = font->glyph_cache.cell_height();
  const int32_t flushes = textures_->flushes;
  font->GetGlyph(0x25AF, true);
  ASSERT_GT(font->glyph_cache.cell_height(), height);
  EXPECT_EQ(a->x, -1);
  EXPECT_EQ(textures_->flushes, flushes + 1);
  EXPECT_NE(font->GetGlyph('a', true)->x, -1);
}

TEST_F(FreeTypeFontsTest, MonochromeGlyphsAreFullyOnOrOff) {
  SetFreeTypeAntialias(false);
  CFontZT* font = Add();
  EXPECT_EQ(font->antialias, 0);
  for (uint32_t c : {0x41u, 0x67u, 0x40u, 0x25AFu}) font->GetGlyph(c, true);
  EXPECT_EQ(Alphas(font), (std::set<uint8_t>{0, 255}));
}

TEST_F(FreeTypeFontsTest, ACacheSmallerThanOneCellDrawsNothing) {
  SetFontTexturePageSize(8);
  CFontZT* font = Add();
  EXPECT_EQ(font->GetGlyph('A', true)->x, -1);
  EXPECT_TRUE(sink_->Has("ERROR: Font cache too small for font glyph - cache size is 8x8"));
  EXPECT_EQ(font->GetGlyph('A', true)->x, -1);  // tried again, failing again
}

TEST_F(FreeTypeFontsTest, FilesThatFailLeaveAnInvalidFont) {
  struct Case {
    const char* file;
    const char* line;
  } cases[] = {
      {"nope.ttf", "FreeType :: unable to find font file nope.ttf"},
      {"truncated.ttf", ":: Unable to open font file truncated.ttf"},
      {"random.bin", ":: Unable to open font file random.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    sink_->lines.clear();
    CFontZT* font = AddFreeTypeFont(c.file, 16.0f, false, false, 32, 127);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(sink_->Has(c.line));
    EXPECT_EQ(FindFont(font->index()), font);
    EXPECT_FALSE(font->valid);
    EXPECT_TRUE(font->GetGlyphList().empty());
    EXPECT_EQ(font->GetGlyph('A', true), nullptr);
    ASSERT_NE(textures_->Find(font->GetTextureId()), nullptr);
    EXPECT_EQ(textures_->Find(font->GetTextureId())->width, 0);
  }
}

}  // namespace
}  // namespace zt
