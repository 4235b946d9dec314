// Bodies of the game-clock builtins; the family that owns them binds and registers them.
#include "timing/timer_builtins.h"

#include "core/script_errors.h"
#include "timing/game_timer.h"

namespace zt {

double get_timer() { return static_cast<double>(GetTimerMicroseconds()); }

double delta_time() {
  const GameTimer* timer = GetGameTimer();
  return timer ? static_cast<double>(timer->GetDelta()) : 0.0;
}

void game_set_speed(double value, int32_t type) {
  // Raised before the timer is looked up, so a negative value is an error even without one;
  // nothing below rechecks the sign.
  if (value < 0) RaiseError("game_set_speed() - game time can't run backwards");
  GameTimer* timer = GetGameTimer();
  if (!timer) return;
  // Tested ahead of the type so that a zero period never reaches the division below.
  if (value == 0) {
    timer->SetTargetFPS(0);
  } else if (type == kGameSpeedFps) {
    timer->SetTargetFPS(value);
  } else if (type == kGameSpeedMicroseconds) {
    // Turns a frame length into a rate: 20000 microseconds give 50 frames per second.
    timer->SetTargetFPS(1'000'000.0 / value);
  }
}

double game_get_speed(int32_t type) {
  const GameTimer* timer = GetGameTimer();
  // The negated comparison makes a NaN rate answer 0 too.
  if (!timer || !(timer->target_rate() > 0)) return 0;
  return type == kGameSpeedFps ? timer->GetTargetFPS() : 1'000'000.0 / timer->GetTargetFPS();
}

}  // namespace zt
