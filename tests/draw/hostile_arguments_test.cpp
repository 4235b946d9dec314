// Every builtin of the family with each argument in turn replaced by a hostile value (NaN, the
// infinities, 1e300, the int64 ends, non-numeric strings, undefined): the only failures are the binding's
// and the lights' own texts, and the sanitizers stay quiet.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "draw_test_support.h"

namespace zt {
namespace {

using testing::DrawTest;

// Walks a table of builtin signatures and calls each builtin once for every pair of argument
// position and hostile value, with ordinary values in the other positions. A call may succeed or
// throw, but a thrown text must contain one of the known family texts. A text drawer is installed
// throughout, so that the highscore rows are really laid out and their coordinates can be checked
// for NaN.
struct Shape {
  const char* builtin;
  const char* args;  // 'r' a number, 'b' a bool, 's' a string
};

constexpr Shape kShapes[] = {
    {"draw_set_color", "r"}, {"draw_set_colour", "r"}, {"draw_get_color", ""}, {"draw_get_colour", ""},
    {"draw_set_alpha", "r"}, {"draw_get_alpha", ""}, {"make_color_rgb", "rrr"}, {"make_colour_rgb", "rrr"},
    {"make_color_hsv", "rrr"}, {"make_colour_hsv", "rrr"}, {"merge_colour", "rrr"}, {"merge_color", "rrr"},
    {"colour_get_blue", "r"}, {"color_get_blue", "r"}, {"colour_get_green", "r"}, {"color_get_green", "r"},
    {"colour_get_red", "r"}, {"color_get_red", "r"}, {"colour_get_hue", "r"}, {"color_get_hue", "r"},
    {"colour_get_saturation", "r"}, {"color_get_saturation", "r"}, {"colour_get_value", "r"},
    {"color_get_value", "r"}, {"draw_get_lighting", ""}, {"highscore_clear", ""}, {"highscore_add", "sr"},
    {"highscore_value", "r"}, {"highscore_name", "r"}, {"draw_highscore", "rrrr"},
    {"draw_light_define_ambient", "r"}, {"draw_light_define_direction", "rrrrr"},
    {"draw_light_define_point", "rrrrrr"}, {"draw_light_enable", "rb"}, {"draw_light_get", "r"},
    {"draw_light_get_ambient", ""}, {"draw_set_lighting", "b"},
};
// Adding or dropping a row stops the build until this number is changed too.
static_assert(std::size(kShapes) == 37);

// Matched anywhere in the thrown text; the first entry is the common start of the binding's
// argument errors.
constexpr const char* kFamilyTexts[] = {
    "argument '",
    "Light index out of range - must be between 0 and 7 (inclusive)",
    "draw_light_get() - light index out of range",
};

class HostileTextDrawer : public TextDrawer {
 public:
  void DrawText(float x, float y, std::string_view text, float separation, float wrap_width) override {
    // Only NaN is refused; infinite coordinates would pass this check.
    EXPECT_FALSE(std::isnan(x) || std::isnan(y));
  }
  float StringWidth(std::string_view text, float separation, float wrap_width) override { return 1.0f; }
};

TEST_F(DrawTest, HostileArgumentsRaiseOnlyTheFamilysTexts) {
  HostileTextDrawer drawer;
  SetTextDrawer(&drawer);
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<ztval> hostile;
  // The last two lie just outside 32-bit ranges: 2^32 + 0.5, and one below the smallest int32.
  for (double v : {std::nan(""), -std::nan(""), inf, -inf, -0.0, 1e300, -1e300, 4294967296.5, -2147483649.0}) {
    hostile.push_back(MakeRealValue(v));
  }
  // Made as int64 values because a double cannot hold the largest int64 exactly.
  hostile.push_back(MakeInt64Value(std::numeric_limits<int64_t>::max()));
  hostile.push_back(MakeInt64Value(std::numeric_limits<int64_t>::min()));
  hostile.push_back(MakeStringValueFromCString("north"));
  hostile.push_back(MakeStringValueFromCString("1e999"));
  hostile.push_back(kUndefinedValue);
  int raised = 0;
  for (const Shape& shape : kShapes) {
    const std::string pattern = shape.args;
    for (size_t position = 0; position < pattern.size(); ++position) {
      for (const ztval bad : hostile) {
        std::vector<ztval> args;
        for (size_t i = 0; i < pattern.size(); ++i) {
          const ztval plain = pattern[i] == 'b'   ? MakeBoolValue(true)
                              : pattern[i] == 's' ? MakeStringValueFromCString("ada")
                                                  : MakeRealValue(0.5);
          args.push_back(i == position ? bad : plain);
        }
        SCOPED_TRACE(::testing::Message() << shape.builtin << " argument " << position);
        const std::optional<std::string> text = Thrown(shape.builtin, args);
        // Accepting a hostile value without an error is a valid outcome.
        if (!text) continue;
        ++raised;
        bool known = false;
        for (const char* family_text : kFamilyTexts) known = known || text->find(family_text) != std::string::npos;
        EXPECT_TRUE(known) << *text;
      }
    }
    // Drawing after each builtin sends whatever highscore_add left in the table through the row
    // layout.
    Call("draw_highscore", Reals({0, 0, 100, 100}));
  }
  // Without this, the test would also pass if no call ever raised an error.
  EXPECT_GT(raised, 30);
  SetTextDrawer(nullptr);
}

}  // namespace
}  // namespace zt
