// The platform clock over CLOCK_MONOTONIC (nanosecond counter), with a CLOCK_MONOTONIC_COARSE
// millisecond fallback when the fine clock is refused.
#include "platform/clock.h"

#include <cerrno>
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
  return TicksToMicros(now - start_count_, frequency_);
}

int64_t TicksToMicros(int64_t ticks, int64_t frequency) {
  // ticks × 1,000,000 would overflow 64 bits after about 2.5 hours of nanosecond ticks (10.7 days of a
  // 10 MHz counter); the remainder is below the frequency, so its product stays under 10^15.
  return ticks / frequency * 1'000'000 + ticks % frequency * 1'000'000 / frequency;
}

void PlatformClock::SleepMicros(int64_t us) {
  if (us <= 0) return;
  timespec request{static_cast<time_t>(us / 1'000'000), static_cast<long>(us % 1'000'000 * 1000)};
  // A relative sleep that a signal cut short resumes with what is left.
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &request, &request) == EINTR) {
  }
}

void SleepMillis(int64_t ms) { PlatformClock::SleepMicros(ms * 1000); }

}  // namespace zt
