// The step clock: frame delta, the target rate, the frame limiter's precise sleep and frames per second.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace zt {

class Profiler;

// The clock the frame limiter reads and sleeps on. The process uses the platform clock; tests hand in a
// scripted one.
class TimerClock {
 public:
  virtual ~TimerClock() = default;
  virtual int64_t NowMicros() = 0;
  // The coarse part of a precise sleep: at least ms whole milliseconds.
  virtual void SleepMillis(int64_t ms) = 0;
};

class PlatformTimerClock final : public TimerClock {
 public:
  PlatformTimerClock() { clock_.Init(); }
  int64_t NowMicros() override { return clock_.NowMicros(); }
  void SleepMillis(int64_t ms) override { zt::SleepMillis(ms); }

 private:
  PlatformClock clock_;
};

// One request never sleeps longer than this.
inline constexpr int64_t kMaxPreciseSleepMicros = 3'000'000;

// Sleeps whole milliseconds of us less the sleep margin, then spins on the clock until us microseconds
// have passed (or the clock reads earlier than at the start). Capped at kMaxPreciseSleepMicros.
void PreciseSleep(TimerClock& clock, int64_t us);

// The part of each frame wait that is spun instead of slept, in milliseconds (the runtime's, 0 at start).
int32_t GetSleepMargin();
void SetSleepMargin(int32_t ms);

// Main thread only.
class GameTimer {
 public:
  // The clock must outlive the timer. The target rate starts at 60.
  explicit GameTimer(TimerClock& clock);

  // First thing in every step: the delta since the last tick.
  void Tick();
  // Sleeps what is left of the frame period since the last wait ended, and counts the frame.
  void WaitForFrame();

  int64_t GetDelta() const { return delta_; }
  // The sum of every delta so far, in microseconds: the game's time, on the frame clock its step count's.
  // Read from any thread.
  int64_t game_time() const { return game_time_.load(std::memory_order_relaxed); }
  // On the frame clock every delta is one frame period of the target rate (of 60 when there is no limit)
  // and the frame wait never sleeps: the game's time follows its step count, not the wall, and the steps
  // run as fast as the machine allows. Off by default; ZT_FRAME_CLOCK=1 turns it on for the runtime's timer.
  void SetFrameClock(bool on) { frame_clock_ = on; }
  bool frame_clock() const { return frame_clock_; }
  // The target rate when above 0; otherwise the measured rate 1,000,000 / delta; otherwise 30.
  // Inline: the sprite animation of every instance reads it once a step.
  double GetTargetFPS() const {
    if (target_rate_ > 0) return target_rate_;
    if (delta_ > 0) return 1'000'000.0 / static_cast<double>(delta_);
    return 30.0;
  }
  // A rate of 0 or less means no limit. Restarts the delta measurement and both frame counts.
  void SetTargetFPS(double rate);
  double target_rate() const { return target_rate_; }
  int32_t GetFramesLastSecond() const { return frames_last_second_; }
  // What the last frame wait asked to sleep, in microseconds.
  double last_sleep() const { return last_sleep_; }
  int64_t tick_count() const { return tick_count_; }
  // The profiler fed with each step's times (from the eleventh tick on) and each second's frame count;
  // none by default, the runtime's for the runtime's timer.
  void SetProfiler(Profiler* profiler) { profiler_ = profiler; }

 private:
  TimerClock& clock_;
  int64_t last_tick_ = 0;
  double target_rate_ = 60.0;
  int64_t delta_ = 0;
  int64_t wait_start_ = 0;
  int64_t frame_mark_ = 0;
  int64_t second_mark_ = 0;
  int32_t frames_this_second_ = 0;
  int32_t frames_last_second_ = 0;
  double last_sleep_ = 0;
  int64_t tick_count_ = 0;
  std::atomic<int64_t> game_time_{0};
  bool frame_clock_ = false;
  Profiler* profiler_ = nullptr;
};

// Starts the global clock, then creates the game timer on its own clock. Called by core start-up; a
// second call starts both afresh.
void InitTiming();
// Microseconds since InitTiming (0 before it).
int64_t GetTimerMicroseconds();
// The global clock's counter reading at start; seeds the script random generator.
int64_t GetClockStartCount();
// The runtime's game timer; null before InitTiming.
GameTimer* GetGameTimer();

}  // namespace zt
