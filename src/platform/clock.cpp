// The platform clock over CLOCK_MONOTONIC (nanosecond counter), with a CLOCK_MONOTONIC_COARSE
// millisecond fallback when the fine clock is refused.
#include "platform/clock.h"

#include <ctime>

namespace zt {
namespace {

constexpr int64_t kNanosPerSecond = 1'000'000'000;

bool ReadCounter(int64_t* ticks) {
  timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
  *ticks = int64_t{ts.tv_sec} * kNanosPerSecond + ts.tv_nsec;
  return true;
}

int64_t TickCountMillis() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1'000'000;
}

}  // namespace

void PlatformClock::Init() {
  int64_t now;
  if (ReadCounter(&now)) {
    frequency_ = kNanosPerSecond;
    start_count_ = now;
  } else {
    frequency_ = 0;
    start_count_ = TickCountMillis() * 1000;
  }
}

int64_t PlatformClock::NowMicros() const {
  int64_t now;
  if (frequency_ == 0 || !ReadCounter(&now)) return TickCountMillis() * 1000 - start_count_;
  // Whole seconds and the remainder apart: elapsed × 1,000,000 would overflow 64 bits after a few hours
  // of nanosecond ticks.
  const int64_t elapsed = now - start_count_;
  return elapsed / frequency_ * 1'000'000 + elapsed % frequency_ * 1'000'000 / frequency_;
}

}  // namespace zt
