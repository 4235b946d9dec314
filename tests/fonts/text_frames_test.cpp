// Text drawn on lavapipe into a 128x64 target: the built-in font, a FreeType font rasterised into its glyph
// cache, and a four-colour gradient; read back and compared with ImageMagick (-metric AE -fuzz 1%) against
// the frame text_frames.py places and draws from FreeType's Python binding and the built-in atlas.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "draw/draw.h"
#include "fonts/fonts.h"
#include "fonts/text.h"
#include "images/image_codecs.h"
#include "images/image_test_support.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "images/vexa_image.h"
#include "gfx/lavapipe_device.h"
#include "gfx_pixel_support.h"
#include "sandbox/file_sandbox.h"
#include "sandbox/file_sources.h"
#include "support/frame_compare.h"

namespace zt {
namespace {

constexpr int32_t kTarget = 900;
constexpr int32_t kWidth = 128, kHeight = 64;

class TextFrames : public test::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    test::OpenLavapipeDevice(kWidth, kHeight);
    Render_CreateRenderTarget(kTarget, kWidth, kHeight, kWidth, kHeight, kFormatCodeRGBA8);
    SetRenderTarget(0, kTarget, -1);
    const Matrix44 identity;
    SetMatrix(kMatrixWorld, &identity);
    SetOrthoView(0, 0, kWidth, kHeight, 0);
    SetViewport(0, 0, kWidth, kHeight);
    RegisterFileSource(kBundleSource, ResolveBundlePath, ZT_DEJAVU_DIR);
    InstallGfxFontTextures();
  }
  void TearDown() override {
    if (!IsSkipped()) {
      EXPECT_EQ(GetRenderDevice().uncaptured_errors, 0);
    }
  }
  // Reads the target back and compares it with the frame `script` writes to the path appended to it.
  void CompareWithReference(const std::string& script) {
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadTexturePixels(kTarget, kWidth, kHeight, &rgba));
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zt_text_frames_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string actual = (folder / "text.png").string(), expected = (folder / "expected.png").string();
    ASSERT_EQ(SavePNGFile(actual, rgba.data(), kWidth, kHeight), 0);
    test::RunTool(script + " '" + expected + "'");
    EXPECT_EQ(testing::PixelsDiffering(actual, expected), "0")
        << "pixels differ (" << actual << " against " << expected << ")";
    std::error_code ignored;
    if (std::getenv("ZT_KEEP_GOLDEN") == nullptr) std::filesystem::remove_all(folder, ignored);
  }
  void ClearGrey() {
    const uint32_t grey = 40 | 40 << 8 | 40 << 16;
    SetBlendEnable(false);
    DrawRectangleColour(-1, 0, 0, kWidth, kHeight, grey, grey, grey, grey, false);
    SetBlendEnable(true);
    SetDrawAlpha(1);
  }
  RuntimeScope scope_;
};

TEST_F(TextFrames, BuiltInFreeTypeAndGradientText) {
  ClearGrey();

  SetDrawColour(0xFFFFFF);
  SetCurrentFont(-1);
  DrawText(4, 2, "Hi, Tess!", -1, -1);

  const char* line = "Kerning AV To";
  CFontZT* face = AddFreeTypeFont("DejaVuSans.ttf", 12, false, false, 32, 127);
  ASSERT_TRUE(face->valid);
  // Every glyph is in the cache, at its final cell size, before any of them is drawn.
  for (int pass = 0; pass < 2; ++pass) {
    for (const char* c = line; *c != 0; ++c) face->GetGlyph(static_cast<uint8_t>(*c), true);
  }
  SetCurrentFont(face->index());
  SetDrawColour(0x00FFFF);
  DrawText(4, 22, line, -1, -1);

  SetCurrentFont(-1);
  DrawTextColour(4, 42, "GRADIENT", -1, -1, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 1);

  CompareWithReference(std::string(ZT_PIL_PYTHON) + " " + ZT_TEXT_FRAMES_SCRIPT + " '" + ZT_BUILTIN_ATLAS + "' '" +
                       ZT_DEJAVU_DIR + "/DejaVuSans.ttf'");
}

// Distance-field glyphs through the built-in programs, one texel a pixel so that filtering adds nothing: a
// plain line tinted by the draw colour, and a line with thickness, outline, glow and a drop shadow (its pass
// first), against the same fields from FreeType's Python binding shaded by numpy (sdf_frames.py).
TEST_F(TextFrames, DistanceFieldGlyphsWithEffects) {
  ClearGrey();
  LookupSDFShaders();
  CFontZT* face = AddFreeTypeFont("DejaVuSans.ttf", 18, false, false, 32, 127);
  ASSERT_TRUE(face->valid);
  EnableSDF(*face, true);
  ASSERT_EQ(face->sdf_spread, 8);
  for (int pass = 0; pass < 2; ++pass) {
    for (const char* c = "SdfAg"; *c != 0; ++c) face->GetGlyph(static_cast<uint8_t>(*c), true);
  }
  SetCurrentFont(face->index());
  SetDrawColour(0x00FFFF);
  DrawText(4, 4, "Sdf", -1, -1);

  FontEffectParams& e = face->effects;
  e.enabled = true;
  e.thickness = 1;
  e.core_colour = 0xFFFFFF;
  e.outline_enable = true;
  e.outline_distance = 2;
  e.outline_colour = 0x0000FF;
  e.glow_enable = true;
  e.glow_start = 0;
  e.glow_end = 5;
  e.glow_colour = 0x00FF00;
  e.glow_alpha = 0.75f;
  e.drop_shadow_enable = true;
  e.drop_shadow_softness = 4;
  e.drop_shadow_offset_x = 3;
  e.drop_shadow_offset_y = 2;
  e.drop_shadow_colour = 0xFF0000;
  e.drop_shadow_alpha = 0.5f;
  SetDrawColour(0xFFFFFF);
  DrawText(60, 30, "Ag", -1, -1);
  EXPECT_EQ(ActiveSDFKind(), SDFKind::None);
  EXPECT_EQ(GetUserShader(), nullptr);

  CompareWithReference(std::string(ZT_PIL_PYTHON) + " " + ZT_SDF_FRAMES_SCRIPT + " '" + ZT_DEJAVU_DIR +
                       "/DejaVuSans.ttf'");
}

// A page font packed from DejaVu Sans at 16 points as ztpack packs it, made the current font with point
// sampling; null, with a failure, when it cannot be made.
CFontZT* UsePageFont() {
  std::ifstream file(std::string(ZT_DEJAVU_DIR) + "/DejaVuSans.ttf", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  FontAtlasSettings settings;
  settings.size = 16;
  std::string error;
  const FontAtlas atlas = RasteriseFontAtlas(bytes, settings, &error);
  if (atlas.image == nullptr) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  const int32_t page = NewRuntimeTextureId();
  const int32_t w = atlas.image->width(), h = atlas.image->height();
  if (TextureFactory::CreateFromPixels(page, w, h, atlas.image->pixels(), atlas.image->byte_size(), 0,
                                       kTextureFormatRGBA8) != page) {
    ADD_FAILURE() << "no page texture";
    return nullptr;
  }
  Texture_Upload(page, false);
  CFontZT* font = NewFont();
  const auto pw = static_cast<int16_t>(w), ph = static_cast<int16_t>(h);
  font->page_entry = std::make_unique<FontPageEntry>(FontPageEntry{0, 0, pw, ph, 0, 0, pw, ph, pw, ph, page});
  font->line_height = atlas.line_height;
  font->ascender = atlas.ascender;
  for (const FontAtlasGlyph& g : atlas.glyphs) {
    FontGlyph* glyph = font->AllocateGlyph(static_cast<uint16_t>(g.kerning.size()));
    glyph->code = g.code;
    glyph->x = static_cast<int16_t>(g.x), glyph->y = static_cast<int16_t>(g.y);
    glyph->w = static_cast<int16_t>(g.w), glyph->h = static_cast<int16_t>(g.h);
    glyph->shift = static_cast<int16_t>(g.shift), glyph->offset = static_cast<int16_t>(g.offset);
    glyph->top_correction = static_cast<int16_t>(g.top_correction);
    std::copy(g.kerning.begin(), g.kerning.end(), const_cast<FontKerningPair*>(glyph->pairs()));
    font->glyphs.push_back(glyph);
  }
  font->MeasureGlyphInk();
  SetCurrentFont(font->index());
  SetSamplerMagFilter(0, 0);
  SetSamplerMinFilter(0, 0);
  return font;
}

// Lines of the page font at whole and fractional places, half a pixel included, in one colour under an alpha
// and in gradient colours (whose quads stay whole), over a grey rectangle that writes no depth, with depth
// writes as given.
void DrawPageFontLines(bool depth_writes) {
  const uint32_t grey = 40 | 40 << 8 | 40 << 16;
  SetDrawAlpha(1);
  SetZWriteEnable(false);
  SetBlendEnable(false);
  DrawRectangleColour(-1, 0, 0, kWidth, kHeight, grey, grey, grey, grey, false);
  SetBlendEnable(true);
  SetZWriteEnable(depth_writes);
  SetDrawColour(0xFFFFFF);
  DrawText(1, -2, "AVTo Wag", -1, -1);
  DrawText(66.3f, 9.7f, "fij Ty", -1, -1);
  DrawText(2.5f, 20.5f, "Kern AV", -1, -1);
  SetDrawColour(0x3080C0);
  SetDrawAlpha(0.6f);
  DrawText(4.75f, 40.25f, "Alpha qy", -1, -1);
  DrawTextColour(60.75f, 40.25f, "Grad qy", -1, -1, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0.6f);
  SetZWriteEnable(true);
}

// The page font's lines drawn with depth writes on (whole glyph quads, the device writing depth at once) and
// off (quads cut to their inked texels) give the same pixels.
TEST_F(TextFrames, GlyphQuadsCutToTheirInkDrawTheSamePixels) {
  GetRenderDevice().defer_depth_writes = false;
  CFontZT* font = UsePageFont();
  ASSERT_NE(font, nullptr);
  // The quads do reach clear texels: glyph cells start at the line's top.
  ASSERT_EQ(font->glyph_ink.size(), font->glyphs.size());
  const FontGlyph* o = font->GetGlyph('o', false);
  const GlyphInkBox& o_ink = font->glyph_ink[static_cast<size_t>(font->GlyphIndex(o))];
  EXPECT_GT(o_ink.top, 2);
  EXPECT_LT(o_ink.bottom - o_ink.top, o->h + 2);
  const auto draw = [](bool depth_writes) {
    std::vector<uint8_t> rgba;
    DrawPageFontLines(depth_writes);
    EXPECT_TRUE(ReadTexturePixels(kTarget, kWidth, kHeight, &rgba));
    return rgba;
  };
  const std::vector<uint8_t> whole = draw(true), cut = draw(false);
  ASSERT_EQ(whole.size(), cut.size());
  size_t differing = 0, lit = 0;
  for (size_t i = 0; i < whole.size(); i += 4) {
    differing += std::memcmp(&whole[i], &cut[i], 4) != 0 ? 1 : 0;
    lit += whole[i] > 40 ? 1 : 0;
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(lit, 300u);
}

// Where the device writes depth only once something reads it (lavapipe, a CPU adapter), lines drawn with depth
// writes on draw their colour on the inked texels and their depth on the whole quads apart: the pixels and the
// depth read back are those of the whole quads drawn with the depth written at once.
TEST_F(TextFrames, DepthOfGlyphQuadsLeftForLaterIsThatOfTheWholeQuads) {
  RenderDevice& d = GetRenderDevice();
  ASSERT_TRUE(d.defer_depth_writes);
  ASSERT_NE(UsePageFont(), nullptr);
  std::vector<uint8_t> rgba[2];
  std::vector<float> depth[2];
  for (int deferring = 0; deferring < 2; ++deferring) {
    d.defer_depth_writes = deferring == 1;
    RequestClear(0, 1.0f, 0, 6);
    SetDrawDepth(-100);
    DrawPageFontLines(true);
    SetDrawDepth(0);
    ASSERT_TRUE(ReadTexturePixels(kTarget, kWidth, kHeight, &rgba[deferring]));
    depth[deferring].assign(kWidth * kHeight, -1.0f);
    ASSERT_TRUE(Render_ReadPixels(kTarget | kDepthTwinBit, reinterpret_cast<uint8_t*>(depth[deferring].data()), 0, 0,
                                  kWidth, kHeight));
  }
  EXPECT_EQ(rgba[0], rgba[1]);
  EXPECT_EQ(depth[0], depth[1]);
  // The text's depth lies over more than its inked pixels: over the whole quads.
  size_t near = 0, lit = 0;
  for (size_t i = 0; i < depth[1].size(); ++i) {
    near += depth[1][i] < 0.5f ? 1 : 0;
    lit += rgba[1][i * 4] > 40 ? 1 : 0;
  }
  EXPECT_GT(near, lit + 300) << lit << " lit";
}

}  // namespace
}  // namespace zt
