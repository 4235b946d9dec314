// The runtime's operating-system settings.
#include "jobs/async_queue.h"
#include "timing/date_values.h"
#include "stdlib/ds_structures.h"
#include "extensions/extensions.h"
#include "extensions/external_libraries.h"
#include "sandbox/file_sources.h"
#include "sandbox/filesystem.h"
#include "window/framework.h"
#include "timing/game_timer.h"
#include "hooks/hook_lists.h"
#include "jobs/job_manager.h"
#include "hooks/platform_events.h"
#include "window/runtime_framework.h"
#include "shell/shell.h"
#include "timing/time_sources.h"
#include "timing/timer_builtins.h"
#include "window/window_queries.h"
#include "shell/shell_world.h"

namespace zt {

// Hands out the one OsSettings object that the shell world holds. It is returned by reference, so
// what one caller writes is what later callers read, and nothing is copied or kept here.
OsSettings& GetOsSettings() { return GetShellWorld().os_settings; }

}  // namespace zt
