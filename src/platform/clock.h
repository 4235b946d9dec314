// A monotonic clock that answers in microseconds since it was started, and plain sleeps.
#pragma once

#include <cstdint>

namespace zt {

class PlatformClock {
 public:
  // Starts the clock now. Never fails.
  void Init();
  // Microseconds since Init. Never fails and never goes backwards.
  int64_t NowMicros() const;

  // Counter ticks per second; 0 when no high-resolution counter exists (the millisecond fallback).
  int64_t frequency() const { return frequency_; }
  // The counter reading at Init (in the fallback, coarse milliseconds × 1,000).
  int64_t start_count() const { return start_count_; }

  // Sleeps at least us microseconds (nothing for us <= 0), resuming after signals.
  static void SleepMicros(int64_t us);

 private:
  int64_t start_count_ = 0;
  int64_t frequency_ = 0;
};

// Counter ticks to microseconds, truncating, without overflow for any tick count and frequency
// up to 1 GHz: whole seconds and the remainder are converted apart.
int64_t TicksToMicros(int64_t ticks, int64_t frequency);

// Sleeps at least ms milliseconds.
void SleepMillis(int64_t ms);

}  // namespace zt
