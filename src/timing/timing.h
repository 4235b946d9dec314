// The runtime's clocks and what counts time on them: the game timer, time sources, dates and the scope
// profiler. The services stand in the public headers beside this one; the date builtins' bodies are
// private to timing/.
//
//   game_timer.h            the game timer, the frame limiter's sleep, the sleep margin and the process clocks
//   timer_builtins.h        the game-clock builtins (get_timer, delta_time, game_get_speed, game_set_speed)
//   time_sources.h          time sources: the three roots, their advance and expiry passes, the operations
//   time_source_builtins.h  the bodies of the time-source, call-later and tempo builtins
//   date_values.h           date values and calendar arithmetic in local time or UTC
//   profiler.h              the scope profiler of the step and the debug overlay's plotting rings
#pragma once

namespace zt {

struct BuiltinFamily;

// Makes the timing's world in the installed runtime; the program makes the worlds in layer order.
void MakeTimingWorld();

// The date_* builtins and the read-only current_* variables.
extern const BuiltinFamily kDateFamily;

}  // namespace zt
