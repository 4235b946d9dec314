// Gesture recognition from pointer timelines: taps and their counts, double taps, drags and flicks with
// mouse device 0; pinches and rotations with two touches; and no tracking at all without gesture handlers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "instance_input_support.h"
#include "jobs/async_queue.h"
#include "stdlib/ds_structures.h"

namespace zt {
namespace {

using testing_support::InstanceInputTest;
using Log = std::vector<std::string>;

constexpr int32_t kGesture = 13;

class GesturesTest : public InstanceInputTest {
 protected:
  // A handler that logs "<frame>:<label>" and, of the keys given, those the event's payload holds.
  int32_t Recording(const std::string& label, std::vector<std::string> keys) {
    return Script([this, label, keys](ztval) {
      std::string line = std::to_string(frame_) + ":" + label;
      CDS_Map* payload = ValueToDSMap(event_data());
      for (const std::string& key : keys) {
        const std::optional<ztval> value = payload->FindValue(key);
        if (!value) continue;
        char text[64];
        std::snprintf(text, sizeof text, " %s=%.4g", key.c_str(), ValueToReal(*value));
        line += text;
      }
      log_.push_back(line);
    });
  }
  CObjectZT* Gestures(std::vector<std::pair<int32_t, std::string>> subtypes, std::vector<std::string> keys) {
    CObjectZT* object = ObjectWithSprite("gestures", box_);
    for (const auto& [subtype, label] : subtypes) Handle(object, kGesture, subtype, Recording(label, keys));
    return object;
  }
  // The payload values logged under `key`, in order.
  std::vector<double> Values(const Log& log, const std::string& label, const std::string& key) const {
    std::vector<double> values;
    for (const std::string& line : log) {
      if (line.find(":" + label + " ") == std::string::npos) continue;
      const size_t at = line.find(" " + key + "=");
      if (at != std::string::npos) values.push_back(std::stod(line.substr(at + key.size() + 2)));
    }
    return values;
  }
};

// A step of a single-pointer timeline: the time, then what mouse device 0 does (d: down, m: move, u: up).
struct PointerStep {
  int64_t ms;
  char action;
  int32_t x = 40, y = 40;
};

struct TimelineCase {
  const char* name;
  bool tap_count;
  std::vector<PointerStep> steps;
  Log expected;
};

class SingleFingerTimelines : public GesturesTest, public ::testing::WithParamInterface<TimelineCase> {};

TEST_P(SingleFingerTimelines, GiveTheirGestureEvents) {
  const TimelineCase& c = GetParam();
  GetInputWorld().gestures.mutable_settings().tap_count = c.tap_count;
  CObjectZT* o = Gestures({{0, "tap"}, {1, "double tap"}, {2, "drag start"}, {4, "drag end"}, {5, "flick"}},
                          {"tapcount", "isflick", "rawposX"});
  Loaded();
  Place(o, 32, 32);
  for (const PointerStep& step : c.steps) {
    Frame(step.ms, [&](InputState& s) {
      if (step.action == '-') return;
      MoveMouse(s, step.x, step.y);
      if (step.action == 'd') s.mice[0].OnButtonDown(1);
      if (step.action == 'u') s.mice[0].OnButtonUp(1);
    });
  }
  EXPECT_EQ(TakeLog(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, SingleFingerTimelines,
    ::testing::Values(
        TimelineCase{"TapWithinTheDragTime", true,
                     {{0, 'd'}, {16, '-'}, {100, 'u'}, {400, '-'}},
                     {"2:tap tapcount=1 rawposX=40"}},
        TimelineCase{"ThreeCountedTaps", true,
                     {{0, 'd'}, {30, 'u'}, {60, 'd'}, {90, 'u'}, {120, 'd'}, {150, 'u'}, {400, '-'}},
                     {"1:tap tapcount=1 rawposX=40", "3:tap tapcount=2 rawposX=40", "3:double tap rawposX=40",
                      "5:tap tapcount=3 rawposX=40"}},
        TimelineCase{"TwoUncountedTapsAreOneDoubleTap", false,
                     {{0, 'd'}, {30, 'u'}, {60, 'd'}, {90, 'u'}, {400, '-'}},
                     {"3:double tap rawposX=40"}},
        // 20 pixels is more than the double-tap distance at 96 dots per inch.
        TimelineCase{"ASecondPressTooFarAwayIsATapOfItsOwn", true,
                     {{0, 'd'}, {30, 'u'}, {60, 'd', 60, 40}, {90, 'u', 60, 40}, {400, '-'}},
                     {"1:tap tapcount=1 rawposX=40", "3:tap tapcount=1 rawposX=60"}},
        TimelineCase{"HoldingStillDragsAndAFastReleaseFlicks", true,
                     {{0, 'd'}, {100, '-'}, {200, '-'}, {216, 'm', 60, 40}, {232, 'm', 90, 40}, {248, 'u', 90, 40}},
                     {"2:drag start rawposX=40", "5:drag end isflick=1 rawposX=90", "5:flick rawposX=90"}},
        TimelineCase{"ASlowReleaseIsNoFlick", true,
                     {{0, 'd'}, {200, '-'}, {216, 'm', 41, 40}, {716, 'u', 41, 40}},
                     {"1:drag start rawposX=40", "3:drag end isflick=0 rawposX=41"}}),
    [](const ::testing::TestParamInfo<TimelineCase>& info) { return std::string(info.param.name); });

TEST_F(GesturesTest, SpreadingFingersPinchOutUntilOneLifts) {
  CObjectZT* o = Gestures({{6, "pinch start"}, {7, "pinch in"}, {8, "pinch out"}, {9, "pinch end"}},
                          {"relativescale", "absolutescale"});
  Loaded();
  Place(o, 150, 84);  // under the midpoint (170, 100) the pinch fixes when it starts
  Frame(0, [](InputState& s) {
    s.OnTouchDown(1, 100, 100);
    s.OnTouchDown(2, 200, 100);
  });
  for (int32_t x : {220, 240, 260, 280}) {
    Frame(16 * (frame_ + 1), [x](InputState& s) { s.OnTouchMotion(2, x, 100, 20, 0); });
  }
  Frame(16 * (frame_ + 1), [](InputState& s) { s.OnTouchUp(2); });
  Frame(16 * (frame_ + 1));
  // Distances 140, 160 and 180 pixels after the start: 160/140, 180/160 relative, 180/140 absolute.
  EXPECT_EQ(TakeLog(), (Log{"2:pinch start relativescale=1 absolutescale=1",
                            "3:pinch out relativescale=1.143 absolutescale=1.143",
                            "4:pinch out relativescale=1.125 absolutescale=1.286",
                            "5:pinch end relativescale=1 absolutescale=1"}));
}

TEST_F(GesturesTest, ARotationThroughTheZeroDirectionKeepsItsAngleContinuous) {
  CObjectZT* o = Gestures({{10, "rotate start"}, {11, "rotating"}, {12, "rotate end"}},
                          {"relativeangle", "absoluteangle"});
  Loaded();
  Place(o, 284, 284);  // under the pivot (300, 300)
  // The fingers face each other across (300, 300); the direction from the first to the second turns by 4
  // degrees every 10 ms, from -100 degrees (measured from straight down) through 0 to +40.
  const auto place = [](InputState& s, double degrees, bool first) {
    const double r = degrees * std::numbers::pi / 180;
    const auto dx = static_cast<int32_t>(std::lround(60 * std::sin(r)));
    const auto dy = static_cast<int32_t>(std::lround(60 * std::cos(r)));
    if (first) {
      s.OnTouchDown(1, 300 - dx, 300 - dy);
      s.OnTouchDown(2, 300 + dx, 300 + dy);
    } else {
      s.OnTouchMotion(1, 300 - dx, 300 - dy, 0, 0);
      s.OnTouchMotion(2, 300 + dx, 300 + dy, 0, 0);
    }
  };
  Frame(0, [&](InputState& s) { place(s, -100, true); });
  for (int32_t k = 1; k <= 35; ++k) Frame(10 * k, [&](InputState& s) { place(s, -100 + 4 * k, false); });
  Frame(360, [](InputState& s) { s.OnTouchUp(1); });
  const Log log = TakeLog();
  ASSERT_FALSE(log.empty());
  // 160 ms of history turning by 64 degrees is enough: the rotation is found after frame 16 and starts in 17.
  EXPECT_EQ(log.front(), "17:rotate start relativeangle=0 absoluteangle=0");
  const std::vector<double> relative = Values(log, "rotating", "relativeangle");
  const std::vector<double> absolute = Values(log, "rotating", "absoluteangle");
  ASSERT_EQ(relative.size(), 18u);  // frames 18 to 35, across the direction straight down at frame 25
  double total = 0;
  for (size_t i = 0; i < relative.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(relative[i], 4, 1.5);  // whole-pixel positions
    total += relative[i];
    EXPECT_NEAR(absolute[i], total, 0.01);
  }
  EXPECT_NEAR(total, 72, 2);
  EXPECT_EQ(Values(log, "rotate end", "absoluteangle").size(), 1u);
  EXPECT_NEAR(Values(log, "rotate end", "absoluteangle").at(0), total, 0.01);
  EXPECT_EQ(log.back().substr(0, 3), "36:");
}

TEST_F(GesturesTest, WithoutGestureHandlersNothingIsTracked) {
  CObjectZT* o = ObjectWithSprite("mouse only", box_);
  Handle(o, 6, 4, Logging("press"));
  Loaded();
  Place(o, 32, 32);
  Frame(0, [](InputState& s) {
    MoveMouse(s, 40, 40);
    s.mice[0].OnButtonDown(1);
    s.OnTouchDown(5, 10, 10);
  });
  Frame(300, [](InputState& s) { s.mice[0].OnButtonUp(1); });
  EXPECT_EQ(TakeLog().size(), 1u);  // the press, through the mouse events
  EXPECT_TRUE(GetInputWorld().gestures.trackers().empty());
  EXPECT_TRUE(GetInputWorld().gestures.active().empty());
}

}  // namespace
}  // namespace zt
