// A monotonic clock that answers in microseconds since it was started.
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

 private:
  int64_t start_count_ = 0;
  int64_t frequency_ = 0;
};

}  // namespace zt
