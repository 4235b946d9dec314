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
  const int64_t first = clock.NowMicros();
  EXPECT_GE(first, 0);
  const auto start = std::chrono::steady_clock::now();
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

}  // namespace
}  // namespace zt
