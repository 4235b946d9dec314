// Text drawn on lavapipe into a 128x64 target: the built-in font, a FreeType font rasterised into its glyph
// cache, and a four-colour gradient; read back and compared with ImageMagick (-metric AE -fuzz 1%) against
// the frame text_frames.py places and draws from FreeType's Python binding and the built-in atlas.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "draw/draw.h"
#include "fonts/fonts.h"
#include "fonts/text.h"
#include "gfx/image_codecs.h"
#include "gfx/image_test_support.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "gfx/lavapipe_device.h"
#include "gfx_pixel_support.h"
#include "shell/file_sandbox.h"
#include "shell/file_sources.h"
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

}  // namespace
}  // namespace zt
