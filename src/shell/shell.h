// The application shell's services that the other subsystems use: what they may include of it.
#pragma once

// Hook lists: the points where subsystems plug into start-up, the frame and shutdown.
#include "shell/hook_lists.h"

// The framework slot (start, loop and shutdown callbacks) and the platform settings handed to it.
#include "shell/framework.h"

// The game timer, the frame limiter's sleep, the sleep margin and the process clocks.
#include "shell/game_timer.h"

// Bodies of the game-clock builtins (get_timer, delta_time, game_set_speed, game_get_speed).
#include "shell/timer_builtins.h"

// Typed platform events, their handler lists and the per-frame window dispatch.
#include "shell/platform_events.h"

// The runtime framework: window, frame loop, and the services of the subsystems above that it calls.
#include "shell/runtime_framework.h"

// Window, display and mouse-position queries behind the builtins, with results when no window exists.
#include "shell/window_queries.h"
