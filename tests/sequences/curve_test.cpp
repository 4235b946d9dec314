// Curve channels against the numpy float32 oracle (curve_oracle.py): the baked tables of the three
// interpolations and their evaluations; when a channel bakes again; hostile channels.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sequence_test_support.h"
#include "sequences/resources/anim_curve.h"

namespace zt {
namespace {

using CurveTest = testing::SequencesTest;

// Checks an animation curve channel by baking it through Evaluate and reading back both the result
// and bakedTable. Rows of a text file become OracleCase values, and the first test rebuilds a
// channel from each of them; the later tests build small channels whose results can be worked out
// by hand. Baking is lazy, so a test evaluates before it looks at the table. A test that writes
// type or iterations straight into a channel that has already baked calls ClearTable before the
// next evaluation, because such a write goes past the property setters that would empty the table.
struct OracleCase {
  std::string name;
  int32_t type = 0;
  int32_t iterations = 0;
  std::vector<std::vector<float>> points;  // posx, value, tx0, ty0, tx1, ty1
  std::vector<CurvePair> table;
  std::vector<std::pair<float, float>> evaluations;
};

// Each line starts with a word that says what the rest of it holds. Points, pairs and evaluations
// are added to the latest case, so a "case" line has to come before them: back() on an empty
// vector is undefined. A file that cannot be opened gives an empty list, which the caller has to
// refuse.
std::vector<OracleCase> ReadOracleCases() {
  std::ifstream in(ZT_CURVE_ORACLE_CASES);
  std::vector<OracleCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    // Numbers are read as text and converted by strtof, which also takes "nan", "inf" and
    // hexadecimal floats, where stream extraction may not. A missing word leaves the text empty
    // and reads as 0.
    const auto number = [&words] {
      std::string text;
      words >> text;
      return std::strtof(text.c_str(), nullptr);
    };
    if (word == "case") {
      cases.emplace_back();
      words >> cases.back().name >> cases.back().type >> cases.back().iterations;
    } else if (word == "point") {
      std::vector<float> point;
      for (int i = 0; i < 6; ++i) point.push_back(number());
      cases.back().points.push_back(point);
    } else if (word == "pair") {
      const float x = number();
      cases.back().table.push_back({x, number()});
    } else if (word == "eval") {
      // The position is read into a local first because the order in which function arguments are
      // evaluated is not fixed, and both numbers come from the same stream.
      const float position = number();
      cases.back().evaluations.emplace_back(position, number());
    }
  }
  return cases;
}

CCurvePoint* MakePoint(float x, float value) {
  auto* point = new CCurvePoint();
  point->posx = x;
  point->value = value;
  return point;
}

TEST_F(CurveTest, BakesAndEvaluationsMatchTheOracle) {
  const std::vector<OracleCase> cases = ReadOracleCases();
  // Without this bound a missing or empty case file would run the loop zero times and pass.
  ASSERT_GE(cases.size(), 10u);
  for (const OracleCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* channel = new CAnimCurveChannel();
    std::vector<CCurvePoint*> points;
    for (const std::vector<float>& p : c.points) {
      CCurvePoint* point = MakePoint(p[0], p[1]);
      point->tx0 = p[2];
      point->ty0 = p[3];
      point->tx1 = p[4];
      point->ty1 = p[5];
      points.push_back(point);
    }
    channel->SetPoints(points);
    channel->type = c.type;
    channel->iterations = c.iterations;
    // The evaluations come before the table check because the first of them bakes the table.
    for (const auto& [position, expected] : c.evaluations) {
      EXPECT_FLOAT_EQ(channel->Evaluate(position), expected) << "at " << position;
    }
    // The sizes must agree before the loop uses one index for both tables, so a mismatch ends the
    // test here.
    ASSERT_EQ(channel->bakedTable.size(), c.table.size());
    for (size_t i = 0; i < c.table.size(); ++i) {
      // The tolerance is absolute: a pair that should be 0 and comes out as 1e-8 passes, which a
      // comparison in units of the last place would refuse.
      EXPECT_NEAR(channel->bakedTable[i].x, c.table[i].x, 1e-6) << "pair " << i;
      EXPECT_NEAR(channel->bakedTable[i].y, c.table[i].y, 1e-6) << "pair " << i;
    }
  }
}

TEST_F(CurveTest, TheCatmullRomBakeEndsOnItsLastPointAndStartsSegmentsOnTheirPoints) {
  auto* channel = new CAnimCurveChannel();
  channel->SetPoints({MakePoint(0, 0), MakePoint(0.5f, 1), MakePoint(1, 0)});
  channel->type = kCurveCatmullRom;
  EXPECT_NEAR(channel->Evaluate(0.25f), 0.64201409f, 1e-6);
  // Two segments of 16 samples and the end point make 33 pairs, so pair 16 is the first sample of
  // the second segment and lies on the middle point (0.5, 1).
  ASSERT_EQ(channel->bakedTable.size(), 33u);
  // The last pair is compared exactly, since it has to be the end point itself and not a sample
  // computed near it.
  EXPECT_EQ(channel->bakedTable.back().x, 1.0f);
  EXPECT_EQ(channel->bakedTable.back().y, 0.0f);
  EXPECT_NEAR(channel->bakedTable[0].y, 0.0f, 1e-6);
  EXPECT_NEAR(channel->bakedTable[16].x, 0.5f, 1e-6);
  EXPECT_NEAR(channel->bakedTable[16].y, 1.0f, 1e-6);
  channel->type = kCurveBezier;
  channel->ClearTable();
  channel->Evaluate(0.5f);
  EXPECT_EQ(channel->bakedTable.size(), 65u);  // 32 samples a segment and the end point
  channel->SetPoints({MakePoint(0, 0), MakePoint(1, 4)});
  channel->ClearTable();
  // One segment now gives 32 samples and the end point, and halfway from 0 to 4 is 2.
  EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 2.0f);
  EXPECT_EQ(channel->bakedTable.size(), 33u);
}

// No type is set, so these rows also show that a new channel interpolates linearly. Position 7 has
// to give 10 and not the 70 that the extended line would reach, so positions are clamped to 0..1.
// Inside that range a segment is extended: from (0.2, 0) to (0.8, 6) the slope is 10, so 0.1 gives
// 0 - 0.1 * 10 = -1.
TEST_F(CurveTest, LinearLookupsWorkedByHand) {
  struct Case {
    std::vector<std::pair<float, float>> points;
    float position, expected;
  } cases[] = {
      {{{0, 0}, {1, 10}}, 0.25f, 2.5f},
      {{{0, 0}, {1, 10}}, -3, 0},  // clamped to 0
      {{{0, 0}, {1, 10}}, 7, 10},
      {{{0.2f, 0}, {0.8f, 6}}, 0.1f, -1},  // the first segment extended
      {{{0, 1}, {0.5f, 2}, {0.5f, 5}}, 0.5f, 2},  // equal x: the first pair's value
      {{{0, 4}}, 0.9f, 4},  // one pair: its value
  };
  for (const Case& c : cases) {
    auto* channel = new CAnimCurveChannel();
    std::vector<CCurvePoint*> points;
    for (const auto& [x, y] : c.points) points.push_back(MakePoint(x, y));
    channel->SetPoints(points);
    EXPECT_FLOAT_EQ(channel->Evaluate(c.position), c.expected) << c.position;
  }
}

TEST_F(CurveTest, TooFewPointsLogOnEveryEvaluation) {
  for (const int32_t type : {kCurveCatmullRom, kCurveBezier}) {
    SCOPED_TRACE(type);
    // Cleared for each type, so that the counts below hold the lines of that type alone.
    log_->lines.clear();
    auto* channel = new CAnimCurveChannel();
    channel->type = type;
    channel->SetPoints({MakePoint(0.5f, 3)});
    EXPECT_EQ(channel->Evaluate(0.5f), 0.0f);
    EXPECT_EQ(channel->Evaluate(0.7f), 0.0f);
    const char* text = type == kCurveCatmullRom
                           ? "Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required"
                           : "Cannot evaluate bezier animation curve, a minimum of 2 points is required";
    // Two evaluations give two lines: the failure is not remembered, and the total below shows
    // that nothing else was logged.
    EXPECT_EQ(log_->Count(text), 2);
    EXPECT_EQ(log_->lines.size(), 2u);
  }
  // Not shown at the default threshold: the lines are verbose.
  log::GetDefaultLogger()->set_threshold(4);
  log_->lines.clear();
  auto* channel = new CAnimCurveChannel();
  channel->type = kCurveCatmullRom;
  channel->Evaluate(0.5f);
  EXPECT_TRUE(log_->lines.empty());
}

TEST_F(CurveTest, APointWriteBakesOnceAndNoChangeBakesNothing) {
  auto* channel = new CAnimCurveChannel();
  CCurvePoint* start = MakePoint(0, 0);
  CCurvePoint* end = MakePoint(1, 10);
  channel->SetPoints({start, end});
  // Writes through this script value reach the property setter, which stamps the point; writes to
  // the field do not.
  const ztval end_value = MakeObjectValue(end);
  EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 5.0f);
  // A change behind the stamps' back is not seen: the table was not baked again.
  end->value = 20.0f;
  EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 5.0f);
  // The property write stamps the point: the next evaluation bakes, the one after does not.
  Set(end_value, "value", N(30));
  EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 15.0f);
  end->value = 40.0f;
  EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 15.0f);
  Set(end_value, "posx", N(0.5));
  // The bake reads the point as it now is, so it also picks up the 40 written to the field
  // earlier: halfway from (0, 0) to (0.5, 40) is 20.
  EXPECT_FLOAT_EQ(channel->Evaluate(0.25f), 20.0f);
  // Every channel that lists the point sees it.
  auto* other = new CAnimCurveChannel();
  other->SetPoints({start, end});
  EXPECT_FLOAT_EQ(other->Evaluate(0.25f), 20.0f);
  Set(MakeObjectValue(start), "value", N(8));
  // Both channels see the new start value through the shared point: (8 + 40) / 2 = 24.
  EXPECT_FLOAT_EQ(channel->Evaluate(0.25f), 24.0f);
  EXPECT_FLOAT_EQ(other->Evaluate(0.25f), 24.0f);
  // Settings empty the table.
  Set(MakeObjectValue(channel), "iterations", I(3));
  EXPECT_TRUE(channel->bakedTable.empty());
}

TEST_F(CurveTest, HostileChannelsEvaluateSafely) {
  const float nan = NAN;
  std::vector<CCurvePoint*> million;
  // Positions run evenly from 0 to 1 and values cycle through 0 to 6. The same points serve all
  // three types.
  for (int32_t i = 0; i < 1000000; ++i) million.push_back(MakePoint(static_cast<float>(i) / 999999.0f, i % 7));
  for (const int32_t type : {kCurveLinear, kCurveCatmullRom, kCurveBezier}) {
    SCOPED_TRACE(type);
    auto* empty = new CAnimCurveChannel();
    empty->type = type;
    EXPECT_EQ(empty->Evaluate(0.5f), 0.0f);
    auto* one = new CAnimCurveChannel();
    one->type = type;
    one->SetPoints({MakePoint(0.3f, 7)});
    // A single point is enough for a linear channel, while the other two need a segment and answer
    // 0.
    EXPECT_EQ(one->Evaluate(0.9f), type == kCurveLinear ? 7.0f : 0.0f);

    auto* hostile = new CAnimCurveChannel();
    hostile->type = type;
    hostile->SetPoints({MakePoint(nan, 1), MakePoint(0.5f, nan), MakePoint(0.2f, 3), MakePoint(nan, nan)});
    // The results are not compared, since NaN points leave no value to expect; the calls just have
    // to return.
    for (const float position : {nan, 0.0f, 0.5f, 1.0f, -INFINITY, INFINITY}) hostile->Evaluate(position);
    for (const int32_t iterations : {-5, 0, 1, INT32_MAX}) {
      hostile->iterations = iterations;
      hostile->ClearTable();
      hostile->Evaluate(0.4f);
      const size_t per_segment = iterations <= 0 ? 0 : static_cast<size_t>(std::min(iterations, 1024));
      // Four points make three segments. With iterations 1 that is 3 * 1 + 1 = 4 pairs for
      // catmull-rom and 3 * 2 + 1 = 7 for bezier; INT32_MAX is capped at 1024 and gives 3073 and
      // 6145. Zero or less leaves the end point alone. A linear table has a pair per point
      // whatever the setting.
      const size_t expected = type == kCurveLinear ? 4 : 3 * per_segment * (type == kCurveBezier ? 2 : 1) + 1;
      EXPECT_EQ(hostile->bakedTable.size(), expected) << iterations;
    }
    // A point listed twice, and a channel of a million points.
    CCurvePoint* twice = MakePoint(0.5f, 2);
    hostile->SetPoints({twice, twice});
    hostile->ClearTable();
    // Both ends of the segment are the same point, so its length in x is 0 and a division by it
    // would not give 2.
    EXPECT_FLOAT_EQ(hostile->Evaluate(0.5f), 2.0f);
    auto* large = new CAnimCurveChannel();
    large->type = type;
    // One iteration keeps the large tables at 1000000 pairs for catmull-rom and 1999999 for
    // bezier.
    large->iterations = 1;
    large->SetPoints(million);
    EXPECT_TRUE(std::isfinite(large->Evaluate(0.75f)));
  }
}

}  // namespace
}  // namespace zt
