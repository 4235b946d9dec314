/*
 * Moves gain values in a straight line: Set either jumps or puts the ramp on the active list, and
 * AdvanceGainRamps computes each value from the clock until its end time.
 */
#include "audio_engine/gain_ramp.h"

#include <algorithm>

namespace zt {

void GainRamp::Init(float value) {
  current = start_value = target = value;
  delta = 0.0f;
  start_time = end_time = 0;
  inverse_duration = 0.0f;
}

void GainRamp::Set(float new_target, int64_t milliseconds, ActiveGainRamps& active, int64_t now) {
  // Unlinking first keeps a restarted ramp from being listed twice.
  active.remove(this);
  if (milliseconds < 1) {
    current = target = new_target;
    end_time = now;
    return;
  }
  start_value = current;
  target = new_target;
  delta = target - start_value;
  start_time = now;
  end_time = now + milliseconds * 1000000;
  inverse_duration = 1.0f / static_cast<float>(milliseconds * 1000000);
  active.push_front(this);
}

void AdvanceGainRamps(ActiveGainRamps& active, int64_t (*now)()) {
  active.remove_if([now](GainRamp* ramp) {
    const int64_t t = now();
    if (t < ramp->end_time) {
      // For a 200 ms ramp from 1.0 to 0.0, progress after 50 ms is 0.25 and the value 0.75.
      const float progress = std::clamp(static_cast<float>(t - ramp->start_time) * ramp->inverse_duration, 0.0f, 1.0f);
      ramp->current = progress * ramp->delta + ramp->start_value;
      return false;
    }
    // Ends on the exact target, free of rounding.
    ramp->current = ramp->target;
    return true;
  });
}

}  // namespace zt
