#include "timing/game_timer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <limits>

#include "timing/profiler.h"
#include "shell/scripted_clock.h"

namespace zt {
namespace {

using testing_support::ScriptedClock;

class SleepMarginGuard {
 public:
  explicit SleepMarginGuard(int32_t ms) : saved_(GetSleepMargin()) { SetSleepMargin(ms); }
  ~SleepMarginGuard() { SetSleepMargin(saved_); }

 private:
  int32_t saved_;
};

TEST(PreciseSleep, SleepsWholeMillisecondsLessTheMarginAndSpinsTheRest) {
  struct Row {
    int64_t request_us;
    int32_t margin_ms;
    int64_t slept_ms;    // on the coarse sleep
    int64_t elapsed_us;  // in all, the spin included
  };
  const Row rows[] = {
      {5'000'000, 0, 3'000, 3'000'000},  // capped at 3 s
      {800, 0, 0, 800},                  // under a millisecond: spin only
      {10'000, 2, 8, 10'000},            // 8 ms slept, 2 ms spun
      {10'999, 0, 10, 10'999},           // whole milliseconds only
      {1'500, 1, 0, 1'500},              // 0.5 ms left after the margin: spin only
      {0, 0, 0, 0},
      {-5, 0, 0, 0},
      {10'000, -5, 10, 10'000},  // a negative margin counts as none, never a longer sleep
      {800, std::numeric_limits<int32_t>::min(), 0, 800},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.request_us);
    SleepMarginGuard margin(row.margin_ms);
    ScriptedClock clock;
    clock.set_now(1'000);
    PreciseSleep(clock, row.request_us);
    EXPECT_EQ(clock.slept_ms(), row.slept_ms);
    // Each reading of the scripted clock costs a microsecond.
    EXPECT_GE(clock.now() - 1'000, row.elapsed_us);
    EXPECT_LE(clock.now() - 1'000, row.elapsed_us + 2);
  }
}

TEST(PreciseSleep, ClockGoingBackEndsTheSpin) {
  class BackwardsClock : public TimerClock {
   public:
    int64_t NowMicros() override { return reads_++ == 0 ? 5'000 : 4'000; }
    void SleepMillis(int64_t) override {}
    int reads_ = 0;
  } clock;
  PreciseSleep(clock, 900);
  EXPECT_EQ(clock.reads_, 2);
}

TEST(GameTimer, FrameWaitSleepsWhatIsLeftOfThePeriod) {
  struct Row {
    double rate;
    int64_t busy_us;
    double slept_us;
  };
  const Row rows[] = {
      {60, 0, 16'666},      // 1,000,000 / 60 in single precision, truncated
      {60, 5'000, 11'666},
      {59.94, 0, 16'949},   // the rate is truncated to 59 first
      {30, 40'000, 0},      // a late frame sleeps nothing and makes nothing up
      {0.5, 0, 0},          // below 1: no limit
      {0, 0, 0},
      {-10, 0, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0, 0},
      {1, 0, 1'000'000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rate);
    ScriptedClock clock;
    GameTimer timer(clock);
    timer.SetTargetFPS(row.rate);
    clock.Advance(row.busy_us);
    timer.WaitForFrame();
    // The reading that starts the wait moves the scripted clock on by one microsecond.
    EXPECT_NEAR(timer.last_sleep(), row.slept_us, 1.0);
    EXPECT_EQ(clock.slept_ms(), static_cast<int64_t>(timer.last_sleep()) / 1000);
  }
}

TEST(GameTimer, PeriodRunsFromTheEndOfThePreviousWait) {
  ScriptedClock clock;
  GameTimer timer(clock);
  timer.SetTargetFPS(60);
  timer.WaitForFrame();
  const int64_t first_end = clock.now();
  clock.Advance(10'000);
  timer.WaitForFrame();
  EXPECT_NEAR(timer.last_sleep(), 6'666, 2.0);
  EXPECT_GE(clock.now() - first_end, 16'666);
}

TEST(GameTimer, FramesLastSecondRollsOverOnceASecond) {
  ScriptedClock clock;
  GameTimer timer(clock);
  timer.SetTargetFPS(0);
  // Ten frames in the first second, at 100 ms each; the count appears when the clock crosses 1 s.
  clock.set_now(0);
  for (int frame = 0; frame < 10; ++frame) {
    clock.set_now(frame * 100'000);
    timer.WaitForFrame();
    EXPECT_EQ(timer.GetFramesLastSecond(), 0) << frame;
  }
  for (int frame = 0; frame < 4; ++frame) {
    clock.set_now(1'000'000 + frame * 250'000);
    timer.WaitForFrame();
    EXPECT_EQ(timer.GetFramesLastSecond(), 10) << frame;
  }
  clock.set_now(2'000'000);
  timer.WaitForFrame();
  EXPECT_EQ(timer.GetFramesLastSecond(), 4);
}

TEST(GameTimer, DeltaAndMeasuredRate) {
  ScriptedClock clock;
  clock.set_now(50'000);
  GameTimer timer(clock);
  EXPECT_EQ(timer.GetTargetFPS(), 60.0);
  timer.SetTargetFPS(0);
  EXPECT_EQ(timer.GetTargetFPS(), 30.0);  // no limit and nothing measured yet
  clock.set_now(70'000);
  timer.Tick();
  // Without a limit the first delta covers the time since the timer's clock started.
  EXPECT_EQ(timer.GetDelta(), 70'000);
  clock.set_now(90'000);
  timer.Tick();
  EXPECT_EQ(timer.GetDelta(), 20'000);
  EXPECT_DOUBLE_EQ(timer.GetTargetFPS(), 50.0);
  timer.SetTargetFPS(25);
  EXPECT_EQ(timer.GetDelta(), 0);
  clock.set_now(100'000);
  timer.Tick();
  EXPECT_LT(timer.GetDelta(), 10'000);  // measured from the SetTargetFPS reading
  EXPECT_EQ(timer.GetTargetFPS(), 25.0);
}

TEST(GameTimer, FrameClockStepsOnePeriodAndNeverSleeps) {
  struct Row {
    double rate;
    int64_t delta_us;
  };
  const Row rows[] = {
      {60, 16'666},
      {59.94, 16'949},  // truncated to 59, as the limiter paces it
      {30, 33'333},
      {0, 16'666},  // no limit: steps of 60 a second
      {std::numeric_limits<double>::quiet_NaN(), 16'666},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rate);
    ScriptedClock clock;
    GameTimer timer(clock);
    timer.SetFrameClock(true);
    timer.SetTargetFPS(row.rate);
    // Steps much shorter and much longer than the period all count one period, and none waits.
    for (const int64_t busy_us : {0, 1'000, 250'000, 3'000'000}) {
      timer.Tick();
      EXPECT_EQ(timer.GetDelta(), row.delta_us) << busy_us;
      clock.Advance(busy_us);
      timer.WaitForFrame();
      EXPECT_EQ(timer.last_sleep(), 0.0);
    }
    EXPECT_EQ(clock.slept_ms(), 0);
    EXPECT_EQ(timer.tick_count(), 4);
  }
  // Off again, the wall clock counts.
  ScriptedClock clock;
  GameTimer timer(clock);
  timer.SetFrameClock(true);
  timer.SetFrameClock(false);
  timer.Tick();
  clock.Advance(40'000);
  timer.Tick();
  EXPECT_EQ(timer.GetDelta(), 40'001);
}

TEST(GameTimer, FeedsTheProfilersRings) {
  ScriptedClock clock;
  GameTimer timer(clock);
  Profiler profiler;
  profiler.SetEnabled(true);
  timer.SetProfiler(&profiler);
  // Steps of 4 ms of work at 60 a second: the wait sleeps the rest of each 16.667 ms period.
  for (int step = 1; step <= 13; ++step) {
    timer.Tick();
    // The first ten ticks are start-up's; each later one reports the step before it.
    EXPECT_EQ(profiler.sample_ring().counter, std::max(0, step - 10)) << step;
    clock.Advance(4'000);
    timer.WaitForFrame();
  }
  const auto& samples = profiler.sample_ring();
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(samples.numbers[i], static_cast<float>(i + 1));
    EXPECT_NEAR(samples.values[0][i], 4.0, 0.05) << i;     // busy, without the sleep
    EXPECT_NEAR(samples.values[1][i], 16.667, 0.05) << i;  // the whole step
  }
  EXPECT_EQ(profiler.frame_ring().counter, 0);  // no second has ended

  // Each second that ends pushes the frames counted in it.
  timer.SetTargetFPS(0);
  clock.set_now(5'000'000);
  timer.WaitForFrame();
  for (int frame = 0; frame < 7; ++frame) {
    clock.set_now(6'000'000 + frame * 100'000);
    timer.WaitForFrame();
  }
  clock.set_now(7'000'000);
  timer.WaitForFrame();
  const auto& frames = profiler.frame_ring();
  ASSERT_EQ(frames.counter, 3);
  EXPECT_EQ(frames.values[0][1], 1.0f);  // the one frame of second 5
  EXPECT_EQ(frames.values[0][2], 7.0f);  // the seven of second 6

  // Without a profiler, or with recording off, nothing is pushed.
  Profiler off;
  timer.SetProfiler(&off);
  timer.Tick();
  clock.set_now(9'000'000);
  timer.WaitForFrame();
  EXPECT_EQ(off.sample_ring().counter, 0);
  EXPECT_EQ(off.frame_ring().counter, 0);
}

}  // namespace
}  // namespace zt
