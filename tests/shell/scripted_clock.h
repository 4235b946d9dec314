// A clock for the frame limiter whose time moves only when read or slept on.
#pragma once

#include <cstdint>

#include "timing/game_timer.h"

namespace zt::testing_support {

class ScriptedClock : public TimerClock {
 public:
  // Every reading moves the time on by one microsecond, so a spin always ends.
  int64_t NowMicros() override { return now_++; }
  void SleepMillis(int64_t ms) override {
    slept_ms_ += ms;
    now_ += ms * 1000;
  }

  void Advance(int64_t us) { now_ += us; }
  void set_now(int64_t us) { now_ = us; }
  int64_t now() const { return now_; }
  int64_t slept_ms() const { return slept_ms_; }
  void ClearSlept() { slept_ms_ = 0; }

 private:
  int64_t now_ = 0;
  int64_t slept_ms_ = 0;
};

}  // namespace zt::testing_support
