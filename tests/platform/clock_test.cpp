#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zt {
namespace {

// Measured against the standard library's steady clock, with generous bounds: this checks units and
// monotonicity, not timing precision.
TEST(PlatformClock, CountsMicrosecondsMonotonically) {
  PlatformClock clock;
  clock.Init();
  EXPECT_GT(clock.frequency(), 0);
  // The steady clock's interval encloses the two readings, so a busy machine cannot widen one past the other.
  const auto start = std::chrono::steady_clock::now();
  const int64_t first = clock.NowMicros();
  EXPECT_GE(first, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int64_t second = clock.NowMicros();
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(second - first, 20'000);
  EXPECT_LE(second - first, elapsed + 1'000);
  int64_t last = second;
  for (int i = 0; i < 1000; ++i) {
    const int64_t now = clock.NowMicros();
    ASSERT_GE(now, last);
    last = now;
  }
}

// Expected values from python3's exact integer arithmetic (ticks * 1000000 // frequency).
TEST(PlatformClock, TicksBecomeMicrosecondsWithoutOverflow) {
  struct Row {
    int64_t ticks, frequency, micros;
  };
  const Row rows[] = {
      {25'920'000'012'345, 10'000'000, 2'592'000'001'234},                // 30 days of a 10 MHz counter
      {6'307'200'000'000'000'999, 1'000'000'000, 6'307'200'000'000'000},  // 200 years of nanoseconds
      {INT64_MAX, 1'000'000'000, 9'223'372'036'854'775},
      {INT64_MAX, 10'000'000, 922'337'203'685'477'580},
      {999, 1000, 999'000},
      {1, 3, 333'333},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ticks);
    EXPECT_EQ(TicksToMicros(row.ticks, row.frequency), row.micros);
  }
}

}  // namespace
}  // namespace zt
