// The runtime's operating-system settings.
#include "shell/async_queue.h"
#include "shell/date_values.h"
#include "stdlib/ds_structures.h"
#include "shell/extensions.h"
#include "shell/external_libraries.h"
#include "shell/file_sources.h"
#include "shell/filesystem.h"
#include "shell/framework.h"
#include "shell/game_timer.h"
#include "shell/hook_lists.h"
#include "shell/job_manager.h"
#include "shell/platform_events.h"
#include "shell/runtime_framework.h"
#include "shell/shell.h"
#include "shell/time_sources.h"
#include "shell/timer_builtins.h"
#include "shell/window_queries.h"
#include "shell/shell_world.h"

namespace zt {

// Hands out the shell world's one settings object by reference, so a write through it is what the
// next reader sees. The reference is good only as long as that world, so fetch it anew instead of
// keeping it.
OsSettings& GetOsSettings() { return GetShellWorld().os_settings; }

}  // namespace zt
