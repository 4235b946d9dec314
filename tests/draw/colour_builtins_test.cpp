// Building, splitting and mixing colours and the draw colour and alpha, through the builtins; the HSV
// conversions also against Python's colorsys over a sweep of hues and random colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "draw_test_support.h"
#include "gfx/render_state.h"

namespace zt {
namespace {

using testing::DrawTest;

// Checks colour arithmetic on two levels: script builtins called on the DrawTest fixture, then the
// C++ colour and vector routines called directly in the plain TEST cases. Colours are packed with
// red in the low byte, green in the next and blue in bits 16 to 23, so 0x0000FF is red. Draw
// colour and draw alpha share one word, which is why those tests set one and read the other. The
// colorsys comparison takes its cases from the file named by ZT_COLOUR_CASES and allows one step
// of difference.
struct Case {
  const char* builtin;
  std::vector<double> args;
  int64_t expected;
};

TEST_F(DrawTest, ColourBuiltinsGiveTheWorkedValues) {
  // Components truncate toward zero, values above 255 limit to 255, and negatives keep their low
  // byte: 300 gives 0xFF, -10 gives 0xF6 and -0.5 gives 0. Hue runs 0 to 255 for the full circle,
  // so 85 is 120 degrees (green) and 255 is red again. Merging turns the amount into a byte and
  // gives the first colour the rest: 0.5 becomes 127 against 128, hence 0x7F0080, and -0.1 becomes
  // -25, whose low byte 231 (0xE7) leaves 24 (0x18).
  const Case cases[] = {
      {"make_colour_rgb", {255, 128, 0}, 0x0080FF},
      {"make_colour_rgb", {300, -1, 256}, 0xFFFFFF},
      {"make_colour_rgb", {-10, 0, 0}, 0x0000F6},
      {"make_color_rgb", {1.9, 2.9, -0.5}, 0x000201},
      {"make_colour_hsv", {0, 255, 255}, 0x0000FF},
      {"make_colour_hsv", {255, 255, 255}, 0x0000FF},
      {"make_colour_hsv", {85, 255, 255}, 0x00FF00},
      {"make_colour_hsv", {170, 255, 255}, 0xFF0000},
      {"make_color_hsv", {128, 128, 200}, 0xC8C663},
      {"make_colour_hsv", {0, 0, 128}, 0x808080},
      {"make_colour_hsv", {-1, 300, -1}, 0x0000FF},
      {"colour_get_hue", {0x00FF00}, 85},
      {"colour_get_hue", {0xFF0000}, 170},
      {"color_get_hue", {0x0080FF}, 21},
      {"colour_get_hue", {0x808080}, 0},
      {"colour_get_saturation", {0x808080}, 0},
      {"colour_get_value", {0x808080}, 128},
      {"colour_get_hue", {0}, 0},
      {"colour_get_saturation", {0}, 0},
      {"colour_get_value", {0}, 0},
      {"colour_get_hue", {0x123456}, 21},
      {"color_get_saturation", {0x123456}, 201},
      {"color_get_value", {0x123456}, 86},
      {"merge_colour", {0x0000FF, 0xFF0000, 0.5}, 0x7F0080},
      {"merge_color", {0xFFFFFF, 0, 0.5}, 0x808080},
      {"merge_colour", {0x123456, 0xABCDEF, 0}, 0x123456},
      {"merge_colour", {0x123456, 0xABCDEF, 1}, 0xABCDEF},
      {"merge_colour", {0x123456, 0xABCDEF, 7}, 0xABCDEF},
      {"merge_colour", {0x0000FF, 0xFF0000, -0.1}, 0xE70018},
      {"colour_get_red", {-1}, 255},
      {"color_get_green", {0x7F123456}, 0x34},
      {"colour_get_blue", {0x7F123456}, 0x12},
  };
  for (const Case& c : cases) {
    // All rows share one EXPECT, so the trace tells which row failed.
    SCOPED_TRACE(::testing::Message() << c.builtin << " " << ::testing::PrintToString(c.args));
    EXPECT_EQ(Int(c.builtin, c.args), c.expected);
  }
}

TEST_F(DrawTest, DrawColourAndAlphaKeepEachOther) {
  // These two reads pin the starting state, white and opaque, so they must come before the first
  // setter.
  EXPECT_EQ(Int("draw_get_colour"), 0xFFFFFF);
  EXPECT_EQ(Real("draw_get_alpha"), 1.0);
  // Alpha is stored as a byte: 0.5 * 255 is 127.5, truncated to 127. Negatives limit to 0 here,
  // unlike the amount of merge_colour, which wraps.
  const struct {
    double alpha;
    float expected;
  } alphas[] = {{0.5, 127.0f / 255.0f}, {1.5, 1.0f}, {-3, 0.0f}, {std::nan(""), 0.0f}, {1e300, 1.0f}};
  for (const auto& a : alphas) {
    SCOPED_TRACE(a.alpha);
    Call("draw_set_alpha", Reals({a.alpha}));
    // The expected value is divided in float and then widened, since the same division in double
    // would not compare equal.
    EXPECT_EQ(Real("draw_get_alpha"), static_cast<double>(a.expected));
  }
  // The loop ended with alpha at 1, so half is set again before the colour changes.
  Call("draw_set_alpha", Reals({0.5}));
  Call("draw_set_colour", Reals({0x7F123456}));
  EXPECT_EQ(Int("draw_get_colour"), 0x123456);
  EXPECT_EQ(Int("draw_get_color"), 0x123456);
  EXPECT_EQ(Real("draw_get_alpha"), static_cast<double>(127.0f / 255.0f));
  EXPECT_EQ(GetDrawColourAlpha(), 0x7F123456u) << "the word carries the alpha byte";
  Call("draw_set_alpha", Reals({1}));
  EXPECT_EQ(Int("draw_get_colour"), 0x123456) << "the alpha leaves the colour alone";
}

// The two names of the draw-colour getter are two functions that run one entry; the other pairs have an
// entry each, with the called name in their errors.
TEST_F(DrawTest, ColourAndColorNames) {
  auto entry = [](const char* name) {
    const ztval f = GetGlobalObject()->GetOwnValue(InternName(name));
    return ValueAsFunction(f);
  };
  EXPECT_NE(entry("draw_get_color"), entry("draw_get_colour"));
  EXPECT_EQ(entry("draw_get_color")->native_routine(), entry("draw_get_colour")->native_routine());
  EXPECT_NE(entry("make_color_rgb")->native_routine(), entry("make_colour_rgb")->native_routine());
  // Thrown returns an optional, so the comparison also fails when nothing was thrown.
  EXPECT_EQ(Thrown("make_color_rgb", Reals({1})), "at least 3 arguments required in call to 'make_color_rgb', got 1");
}

TEST_F(DrawTest, ErrorsNameTheArgumentAndTheBuiltin) {
  const std::optional<std::string> text =
      Thrown("merge_colour", {MakeRealValue(1), MakeRealValue(2), MakeStringValueFromCString("north")});
  ASSERT_TRUE(text);
  // rfind from position 0 is a starts-with test; the conversion detail after the colon is left
  // open.
  EXPECT_EQ(text->rfind("argument 'amount' was invalid in call to 'merge_colour': ", 0), 0u) << *text;
  EXPECT_EQ(Thrown("merge_color", Reals({1, 2})), "at least 3 arguments required in call to 'merge_color', got 2");
  EXPECT_EQ(Thrown("draw_set_colour", {}), "at least 1 argument required in call to 'draw_set_colour', got 0");
}

// colorsys works in double precision and this code in single: a byte may differ by one at a truncation
// boundary, and a hue by one around the circle.
TEST_F(DrawTest, HSVConversionsAgreeWithColorsys) {
  std::ifstream cases(ZT_COLOUR_CASES);
  ASSERT_TRUE(cases) << ZT_COLOUR_CASES;
  auto near = [](int64_t got, int64_t want) { return std::llabs(got - want) <= 1; };
  // Hues 0 and 255 are both red, so 0 and 254 are one step apart although they differ by 254.
  auto near_hue = [](int64_t got, int64_t want) {
    const int64_t d = std::llabs(got - want);
    return d <= 1 || d >= 254;
  };
  std::string line;
  int checked = 0, exact = 0;
  while (std::getline(cases, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "hsv") {
      int64_t h, s, v, r, g, b;
      words >> h >> s >> v >> r >> g >> b;
      const int64_t got = Int("make_colour_hsv", {double(h), double(s), double(v)});
      // Shifts bind tighter than the bitwise or, so this packs red, green and blue from the low
      // byte up.
      const int64_t want = r | g << 8 | b << 16;
      // The blue part is not masked, so a stray bit above bit 23 fails the check.
      EXPECT_TRUE(near(got & 0xFF, r) && near(got >> 8 & 0xFF, g) && near(got >> 16, b))
          << line << " got " << std::hex << got;
      exact += got == want;
    } else {
      // Lines of another kind hold a packed colour and the hue, saturation and value expected from
      // it.
      int64_t colour, h, s, v;
      words >> colour >> h >> s >> v;
      const double c = static_cast<double>(colour);
      const int64_t got_h = Int("colour_get_hue", {c}), got_s = Int("colour_get_saturation", {c});
      const int64_t got_v = Int("colour_get_value", {c});
      EXPECT_TRUE(near_hue(got_h, h) && near(got_s, s) && near(got_v, v))
          << line << " got " << got_h << " " << got_s << " " << got_v;
      exact += got_h == h && got_s == s && got_v == v;
    }
    ++checked;
  }
  // Keeps a cut-off case file from passing on a handful of lines.
  EXPECT_GT(checked, 5000);
  // The tolerance alone would accept results that are off by one everywhere; this does not.
  EXPECT_GT(exact, checked * 9 / 10) << "most cases agree exactly";
}

TEST(ColourRoutines, MixAndModulate) {
  // Each byte is (a * 127 + b * 128) / 255, alpha included: 255 * 127 / 255 is 0x7F and 255 * 128
  // / 255 is 0x80.
  EXPECT_EQ(MixColoursARGB(0xFF0000FF, 127, 0x00FF0000, 128), 0x7F80007Fu);
  EXPECT_EQ(MixColoursARGB(0xFFFFFFFF, 255, 0xFFFFFFFF, 255), 0xFFFFFFFFu) << "sums past 255 are limited";
  const RGBBytes half = ModulateRGBFloat({200, 100, 50}, 0.5f, 1.0f, 2.0f);
  // The bytes are compared as ints so that a failure prints numbers, and the parentheses keep the
  // commas in the braces from splitting the macro's arguments.
  EXPECT_EQ((std::array<int, 3>{half.r, half.g, half.b}), (std::array<int, 3>{100, 100, 100}));
  const RGBBytes white = ModulateRGBFloat({255, 255, 255}, 0.5f, 0.25f, 2.0f);
  EXPECT_EQ((std::array<int, 3>{white.r, white.g, white.b}), (std::array<int, 3>{127, 63, 255}));
  // Byte factors divide by 255 and truncate: 100 * 128 / 255 is 50.2, giving 50.
  const RGBBytes bytes = ModulateRGBBytes({200, 100, 255}, {255, 128, 0});
  EXPECT_EQ((std::array<int, 3>{bytes.r, bytes.g, bytes.b}), (std::array<int, 3>{200, 50, 0}));
  EXPECT_EQ(ModulateRGBAFloat(0x80FFFFFF, 1.0f, 1.0f, 1.0f, 0.5f), 0x40FFFFFFu);
  EXPECT_EQ(ModulateRGBAFloat(0xFFFF00FF, std::nanf(""), -1.0f, 1e30f, -0.01f), 0xFEFF0000u)
      << "NaN gives 0, huge values limit to 255, alpha -2.55 keeps the low byte of -2";
  const RGBBytes negative = ModulateRGBFloat({255, 255, 0}, 1.0f, -1.0f, 0.0f);
  EXPECT_EQ((std::array<int, 3>{negative.r, negative.g, negative.b}), (std::array<int, 3>{255, 1, 0}))
      << "-255 keeps its low byte";
  const RGBBytes folded = HSVToRGB(-120.0f, 1.0f, 1.0f);
  EXPECT_EQ(PackRGB(folded), 0xFF0000u) << "-120 degrees is 240, blue";
  const RGBBytes odd = HSVToRGB(std::nanf(""), 1.0f, std::numeric_limits<float>::infinity());
  EXPECT_EQ(odd.g, 0) << "a NaN hue falls to the first sector's defined bytes";
}

TEST(VectorRoutines, LengthDotNormaliseCross) {
  const float v[3] = {3, 4, 12};
  EXPECT_EQ(Vec3Length(v), 13.0f);
  const float a[3] = {1, 2, 3}, b[3] = {4, -5, 6};
  EXPECT_EQ(Vec3Dot(a, b), 12.0f);
  float zero[3] = {0, 0, 0};
  // A zero vector must stay zero; dividing by its length would give NaN.
  NormaliseVec3(zero);
  EXPECT_EQ((std::array<float, 3>{zero[0], zero[1], zero[2]}), (std::array<float, 3>{0, 0, 0}));
  float n[3] = {3, 0, 4};
  NormaliseVec3(n);
  EXPECT_EQ((std::array<float, 3>{n[0], n[1], n[2]}), (std::array<float, 3>{0.6f, 0.0f, 0.8f}));
  const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  float out[3];
  Vec3Cross(x, y, out);
  EXPECT_EQ((std::array<float, 3>{out[0], out[1], out[2]}), (std::array<float, 3>{0, 0, 1}));
  float in_place[3] = {0, 1, 0};
  // y cross x is -z. Writing out[1] before it is read for out[2] would give 0 here instead of -1.
  Vec3Cross(in_place, x, in_place);
  EXPECT_EQ((std::array<float, 3>{in_place[0], in_place[1], in_place[2]}), (std::array<float, 3>{0, 0, -1}))
      << "out may be an input";
}

}  // namespace
}  // namespace zt
