// The application shell's services that the other subsystems use: what they may include of it.
#pragma once

#include <span>

// Hook lists: the points where subsystems plug into start-up, the frame and shutdown.
#include "shell/hook_lists.h"

// The framework slot (start, loop and shutdown callbacks) and the platform settings handed to it.
#include "shell/framework.h"

// The build configuration name and the file sandbox switches that archives set.
#include "shell/os_settings.h"

// The game timer, the frame limiter's sleep, the sleep margin and the process clocks.
#include "shell/game_timer.h"

// Bodies of the game-clock builtins (get_timer, delta_time, game_set_speed, game_get_speed).
#include "shell/timer_builtins.h"

// The async handler queue, AsyncEvent, the fired subtypes and the async_load variable.
#include "shell/async_queue.h"

// The ds_map payloads of async events.
#include "shell/ds_map.h"

// The job manager: the worker thread, inline jobs within a budget, groups and dependencies.
#include "shell/job_manager.h"

// Typed platform events, their handler lists and the per-frame window dispatch.
#include "shell/platform_events.h"

// The runtime framework: window, frame loop, and the services of the subsystems above that it calls.
#include "shell/runtime_framework.h"

// Window, display and mouse-position queries behind the builtins, with results when no window exists.
#include "shell/window_queries.h"

// The logged file-system calls, and the machine's identifier.
#include "shell/filesystem.h"

// File sources: the save area (0) and the bundle (1), their sandbox resolver, allow-lists and reads.
#include "shell/file_sources.h"

// The working directory, the bundle folder and the save area.
#include "shell/file_folders.h"

// What the game-object layer answers for with-iterators.
#include "shell/with_iterator_sources.h"

// Time sources: the three roots, their advance and expiry passes in the step, and the manager operations.
#include "shell/time_sources.h"
// Date values: days since 1899-12-30, their calendar fields in local time or UTC, and date arithmetic.
#include "shell/date_values.h"

// Extension records read from archives, their option values, and the extension_* builtins.
#include "shell/extensions.h"

// Native libraries loaded by base name and the functions found in them.
#include "shell/external_libraries.h"

namespace zt {
// The core builtin family: enumerations, system variables, debug output, dialogs, weak references, the
// internal functions compiled code calls and the operating-system builtins.
void RegisterCoreBuiltins();
// The date_* builtins and the read-only current_* variables.
void RegisterDateBuiltins();
// Hands the interpreter's debugger state (present with --debugger) a new IDE debugger link.
void AttachDebuggerLink();
// The file dialog builtins, and the dialog backend chosen when the framework starts.
void RegisterDialogBuiltins();
// external_define, external_call and external_free.
void RegisterExternalBuiltins();
// The read-only variables fps, fps_real, browser_width and browser_height, and browser_input_capture,
// which the VM-facing family registers in its own order.
struct Builtin;
std::span<const Builtin> RuntimeVariableBuiltins();
}  // namespace zt
