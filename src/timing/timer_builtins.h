// The game-clock builtins, named as scripts call them.
#pragma once

#include <cstdint>

namespace zt {

// The `type` argument of game_set_speed and game_get_speed.
inline constexpr int32_t kGameSpeedFps = 0;           // gamespeed_fps
inline constexpr int32_t kGameSpeedMicroseconds = 1;  // gamespeed_microseconds

double get_timer();   // microseconds since start-up
double delta_time();  // read-only variable: microseconds between the game timer's two latest ticks
// A negative value raises a script error and changes nothing; 0 removes the frame limit whatever the
// type; types other than fps and microseconds do nothing.
void game_set_speed(double value, int32_t type);
// 0 without a limit; the rate for fps, microseconds per frame for any other type.
double game_get_speed(int32_t type);

}  // namespace zt
