// The game timer, the frame limiter's sleep and the runtime's clocks.
#include "timing/game_timer.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "timing/profiler.h"
#include "shell/shell_world.h"

namespace zt {
namespace {

constexpr int64_t kMicrosPerSecond = 1'000'000;
constexpr int64_t kMaxFrameWaitMicros = 1'000'000;

TimingState& Timing() { return GetShellWorld().timing; }

// The limiter's period at a rate, whole microseconds: computed in single precision from the truncated rate,
// so 59.94 paces like 59. A rate below 1 (NaN too) has none: 0.
int64_t FramePeriodMicros(double rate) {
  if (!(rate >= 1.0)) return 0;
  const auto whole_rate = static_cast<int64_t>(std::min(rate, 1e9));
  return static_cast<int64_t>(1'000'000.0f / static_cast<float>(whole_rate));
}

constexpr double kFrameClockRateWithoutLimit = 60.0;
// The first ticks of a process measure start-up, not steps: the step-time plot begins after them.
constexpr int64_t kFirstProfiledTick = 11;

}  // namespace

void PreciseSleep(TimerClock& clock, int64_t us) {
  if (us <= 0) return;
  const int64_t target = std::min(us, kMaxPreciseSleepMicros);
  const int64_t start = clock.NowMicros();
  // A negative margin (from an archive's options or a script) counts as none: the coarse sleep never
  // passes the target.
  const int64_t coarse = target - int64_t{std::max(GetSleepMargin(), 0)} * 1000;
  if (coarse >= 1000) clock.SleepMillis(coarse / 1000);
  // The spin ends too when the clock reads earlier than the start, so a clock that went back cannot hold
  // the frame.
  for (;;) {
    const int64_t now = clock.NowMicros();
    if (now < start || now - start >= target) break;
  }
}

int32_t GetSleepMargin() { return Timing().sleep_margin_ms.load(std::memory_order_relaxed); }
void SetSleepMargin(int32_t ms) { Timing().sleep_margin_ms.store(ms, std::memory_order_relaxed); }

GameTimer::GameTimer(TimerClock& clock) : clock_(clock) {
  const int64_t now = clock_.NowMicros();
  frame_mark_ = now;
  second_mark_ = now;
}

void GameTimer::Tick() {
  const int64_t now = clock_.NowMicros();
  delta_ = now - last_tick_;
  last_tick_ = now;
  if (frame_clock_) {
    const int64_t period = FramePeriodMicros(target_rate_);
    delta_ = period > 0 ? period : FramePeriodMicros(kFrameClockRateWithoutLimit);
  }
  game_time_.store(game_time_.load(std::memory_order_relaxed) + delta_, std::memory_order_relaxed);
  ++tick_count_;
  if (profiler_ != nullptr && tick_count_ >= kFirstProfiledTick) {
    // The busy part of the previous step (its wait left out) and the whole of it, in milliseconds.
    profiler_->AddSample(static_cast<float>((static_cast<double>(delta_) - last_sleep_) / 1000.0),
                         static_cast<float>(static_cast<double>(delta_) / 1000.0));
  }
}

void GameTimer::WaitForFrame() {
  const int64_t now = clock_.NowMicros();
  wait_start_ = now;
  if (now < frame_mark_) frame_mark_ = now;  // the clock went back
  int64_t sleep = 0;
  // A rate below 1 truncates to 0: no limit. The period is computed in single precision from the
  // truncated rate, so 59.94 paces like 59.
  if (target_rate_ >= 1.0 && !frame_clock_) {  // false for NaN too
    const auto whole_rate = static_cast<int64_t>(std::min(target_rate_, 1e9));
    const float period = 1'000'000.0f / static_cast<float>(whole_rate);
    const float left = period - static_cast<float>(now - frame_mark_);
    sleep = std::min(static_cast<int64_t>(std::max(left, 0.0f)), kMaxFrameWaitMicros);
  }
  last_sleep_ = static_cast<double>(sleep);
  PreciseSleep(clock_, sleep);

  const int64_t after = clock_.NowMicros();
  frame_mark_ = after;
  if (after < second_mark_) second_mark_ = after;
  if (after / kMicrosPerSecond != second_mark_ / kMicrosPerSecond) {
    frames_last_second_ = frames_this_second_;
    frames_this_second_ = 0;
    second_mark_ = after;
    if (profiler_ != nullptr) profiler_->AddFrameTime(static_cast<float>(frames_last_second_));
  }
  ++frames_this_second_;
}

void GameTimer::SetTargetFPS(double rate) {
  target_rate_ = rate;
  const int64_t now = clock_.NowMicros();
  // Without a limit the next delta covers the time since the timer's clock started.
  last_tick_ = rate > 0 ? now : 0;
  delta_ = 0;
  frames_this_second_ = 0;
  frames_last_second_ = 0;
  frame_mark_ = now;
  second_mark_ = now;
}

void InitTiming() {
  TimingState& timing = Timing();
  timing.global_clock.Init();
  timing.started = true;
  timing.timer.reset();
  timing.timer_clock = std::make_unique<PlatformTimerClock>();
  timing.timer = std::make_unique<GameTimer>(*timing.timer_clock);
  // Tests that compare game time across machines step on frames.
  const char* frame_clock = std::getenv("ZT_FRAME_CLOCK");
  timing.timer->SetFrameClock(frame_clock != nullptr && std::string_view(frame_clock) == "1");
  timing.timer->SetProfiler(&GetShellWorld().profiler);
}

int64_t GetTimerMicroseconds() {
  const TimingState& timing = Timing();
  return timing.started ? timing.global_clock.NowMicros() : 0;
}

int64_t GetClockStartCount() { return Timing().global_clock.start_count(); }

GameTimer* GetGameTimer() { return Timing().timer.get(); }

}  // namespace zt
