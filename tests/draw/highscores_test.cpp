// The highscore table: its order, its ten places, what places outside it read, and the rows it draws
// through a recording text drawer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "draw_test_support.h"

namespace zt {
namespace {

using testing::DrawTest;

// Every glyph 6 pixels wide; records each text drawn.
class RecordingTextDrawer : public TextDrawer {
 public:
  // Equality is exact, so a test can state a whole drawn record, position and text together.
  struct Drawn {
    float x, y;
    std::string text;
    bool operator==(const Drawn&) const = default;
  };
  void DrawText(float x, float y, std::string_view text, float separation, float wrap_width) override {
    // The text is copied because a string_view does not own its characters and the records are
    // read after the call.
    drawn.push_back({x, y, std::string(text)});
    EXPECT_EQ(separation, -1.0f);
    EXPECT_EQ(wrap_width, -1.0f);
  }
  float StringWidth(std::string_view text, float separation, float wrap_width) override {
    // The fixed width makes right-aligned positions easy to work out: "1200" is 24 wide, so it
    // starts at 176 to end at 200.
    return 6.0f * static_cast<float>(text.size());
  }
  std::vector<Drawn> drawn;
};

class HighscoreTest : public DrawTest {
 protected:
  void Add(const char* name, double score) {
    Call("highscore_add", {MakeStringValueFromCString(name), MakeRealValue(score)});
  }
  std::string Name(double place) { return ValueToString(Call("highscore_name", Reals({place})))->text(); }
  double Value(double place) { return Real("highscore_value", {place}); }
};

TEST_F(HighscoreTest, EqualScoresKeepTheirOrderOfArrival) {
  EXPECT_EQ(Name(0), "<nobody>");
  EXPECT_EQ(Value(0), 0);
  Add("first", 50);
  // A higher score goes in front, while the later 50 goes behind the earlier one.
  Add("best", 70);
  Add("second", 50);
  EXPECT_EQ((std::vector<std::string>{Name(0), Name(1), Name(2), Name(3)}),
            (std::vector<std::string>{"best", "first", "second", "<nobody>"}));
  EXPECT_EQ((std::vector<double>{Value(0), Value(1), Value(2), Value(3)}), (std::vector<double>{70, 50, 50, 0}));
  Call("highscore_clear");
  EXPECT_EQ(Name(0), "<nobody>");
  EXPECT_EQ(Value(0), 0);
}

TEST_F(HighscoreTest, TheTableKeepsTheTenBest) {
  // Scores 10 to 110 arrive in rising order, so the eleventh pushes out p1 and leaves p2, with 20,
  // in the last place.
  for (int i = 1; i <= 11; ++i) Add(("p" + std::to_string(i)).c_str(), i * 10);
  EXPECT_EQ(Name(0), "p11");
  EXPECT_EQ(Name(9), "p2");
  EXPECT_EQ(Value(9), 20);
  EXPECT_EQ(Name(10), "<nobody>");
  Add("low", 20);
  Add("lower", -5);
  EXPECT_EQ(Name(9), "p2") << "a score not above the tenth changes nothing";
  Add("top", std::numeric_limits<int32_t>::min() + 0.0);
  Add("nan", std::nan(""));
  EXPECT_EQ(Name(9), "p2");
  // Covers one step past each end of the table and the ends of int32.
  for (double place : {-1.0, 10.0, -2147483648.0, 2147483647.0}) {
    SCOPED_TRACE(place);
    EXPECT_EQ(Value(place), 0);
    EXPECT_EQ(Name(place), "<nobody>");
  }
}

TEST_F(HighscoreTest, DrawsTenRowsWithScoresEndingAtTheRightEdge) {
  RecordingTextDrawer drawer;
  Call("draw_highscore", Reals({0, 0, 200, 95}));  // no drawer yet: nothing to draw with
  SetTextDrawer(&drawer);
  Add("ada", 1200);
  Add("bo", -7);
  Call("draw_highscore", Reals({0, 0, 200, 95}));
  // Each of the ten rows draws its name and then its score, so row n is at 2n and 2n + 1. The row
  // step is 95 / 10 truncated, which is 9.
  ASSERT_EQ(drawer.drawn.size(), 20u);
  EXPECT_EQ(drawer.drawn[0], (RecordingTextDrawer::Drawn{0, 0, "ada"}));
  EXPECT_EQ(drawer.drawn[1], (RecordingTextDrawer::Drawn{176, 0, "1200"}));
  EXPECT_EQ(drawer.drawn[2], (RecordingTextDrawer::Drawn{0, 9, "bo"}));
  EXPECT_EQ(drawer.drawn[3], (RecordingTextDrawer::Drawn{188, 9, "-7"}));
  for (size_t row = 2; row < 10; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(drawer.drawn[2 * row], (RecordingTextDrawer::Drawn{0, 9.0f * row, "<nobody>"}));
    EXPECT_EQ(drawer.drawn[2 * row + 1], (RecordingTextDrawer::Drawn{194, 9.0f * row, "0"}));
  }

  drawer.drawn.clear();
  Call("draw_highscore", Reals({10, 100, 50, 5}));
  ASSERT_EQ(drawer.drawn.size(), 20u);
  EXPECT_EQ(drawer.drawn[18].y, 100.0f - 9 * 9) << "y2 below y1: the rows go upward by trunc(-95 / 10)";

  drawer.drawn.clear();
  // The height is 4294967295, more than an int32 holds, so the step of 429496729 needs wider
  // arithmetic.
  Call("draw_highscore", Reals({-2147483648.0, -2147483648.0, 2147483647.0, 2147483647.0}));
  ASSERT_EQ(drawer.drawn.size(), 20u);
  EXPECT_EQ(drawer.drawn[18].y, static_cast<float>(-2147483648.0 + 9 * 429496729.0));
  // The drawer is a local, so the pointer to it is cleared before it goes out of scope.
  SetTextDrawer(nullptr);
}

}  // namespace
}  // namespace zt
