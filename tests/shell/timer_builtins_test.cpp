#include "timing/timer_builtins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/script_errors.h"
#include "core/vm_state.h"
#include "core/ztval.h"
#include "core/gc_heap.h"
#include "timing/game_timer.h"

namespace zt {
namespace {

class TimerBuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GCHeap::Create(0);
    InitTiming();
  }
  void TearDown() override { GCHeap::Destroy(true); }

  VMStateScope vm_state_;  // raising a script error needs the VM's error state
  std::string ThrownMessage() {
    const ztval thrown = GetVMErrorState().pending_thrown_value;
    QXException* exception = ValueAsQXException(thrown);
    if (!exception) return "<not an error>";
    EXPECT_EQ(exception->kind(), static_cast<int32_t>(ErrorKind::Error));
    return exception->message()->text();
  }
};

TEST_F(TimerBuiltinsTest, SetSpeedThenGetSpeed) {
  struct Row {
    double value;
    int32_t type;
    double fps;           // game_get_speed(0) after the call
    double microseconds;  // game_get_speed(1) after the call
  };
  // Each row starts from the timer's initial 60 frames per second.
  const Row rows[] = {
      {60, kGameSpeedFps, 60, 16'666.666666666668},
      {0, kGameSpeedMicroseconds, 0, 0},   // no limit
      {0, kGameSpeedFps, 0, 0},
      {30, 5, 60, 16'666.666666666668},    // an unknown type changes nothing
      {20'000, kGameSpeedMicroseconds, 50, 20'000},
      {144, kGameSpeedFps, 144, 6'944.444444444444},
      // Reals a script can pass: NaN leaves no limit; the infinities and 1e300 give defined rates.
      {std::nan(""), kGameSpeedFps, 0, 0},
      {std::numeric_limits<double>::infinity(), kGameSpeedFps, std::numeric_limits<double>::infinity(), 0},
      {1e300, kGameSpeedMicroseconds, 1e-294, 1e300},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.value << " type " << row.type);
    InitTiming();
    game_set_speed(row.value, row.type);
    EXPECT_DOUBLE_EQ(game_get_speed(0), row.fps);
    EXPECT_DOUBLE_EQ(game_get_speed(1), row.microseconds);
    EXPECT_DOUBLE_EQ(game_get_speed(7), row.microseconds);
  }
}

TEST_F(TimerBuiltinsTest, NegativeSpeedRaisesAndChangesNothing) {
  game_set_speed(50, kGameSpeedFps);
  EXPECT_THROW(game_set_speed(-1, kGameSpeedFps), ZTScriptException);
  EXPECT_EQ(ThrownMessage(), "game_set_speed() - game time can't run backwards");
  EXPECT_THROW(game_set_speed(-0.5, kGameSpeedMicroseconds), ZTScriptException);
  EXPECT_EQ(game_get_speed(0), 50.0);
}

TEST_F(TimerBuiltinsTest, TimerAndDeltaReadTheClocks) {
  const double first = get_timer();
  EXPECT_GE(first, 0);
  EXPECT_GE(get_timer(), first);
  GetGameTimer()->Tick();
  EXPECT_EQ(delta_time(), static_cast<double>(GetGameTimer()->GetDelta()));
}

}  // namespace
}  // namespace zt
