// Gain ramps: a value that jumps to a target or moves to it in a straight line over a time. Moving ramps sit
// on the engine's active list, which the tick advances; both are used on the game thread only.
#pragma once

#include <cstdint>
#include <forward_list>

namespace zt {

struct GainRamp;
using ActiveGainRamps = std::forward_list<GainRamp*>;  // newest first

struct GainRamp {
  float current = 0.0f;
  float start_value = 0.0f;
  float target = 0.0f;
  float delta = 0.0f;
  int64_t start_time = 0;
  int64_t end_time = 0;
  float inverse_duration = 0.0f;

  void Init(float value);
  float Get() const { return current; }
  // Jumps to target for a time below 1 ms, else moves there over that many milliseconds from now.
  void Set(float new_target, int64_t milliseconds, ActiveGainRamps& active, int64_t now);
};

// Advances every moving ramp; now() is read once per ramp. A ramp that reached its end leaves the list.
void AdvanceGainRamps(ActiveGainRamps& active, int64_t (*now)());

}  // namespace zt
