// The frame rate and window size as scripts read them (fps, fps_real, browser_width and browser_height),
// and the mouse capture scripts ask for (browser_input_capture).
#include "platform/platform_window.h"
#include "script/binding.h"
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

namespace zt {
namespace {

// The frames the game timer counted in the last whole second; fps and fps_real share it.
int32_t fps() {
  const GameTimer* timer = GetGameTimer();
  return timer ? timer->GetFramesLastSecond() : 0;
}
// The window size recorded when the window was made.
int32_t browser_width() { return GetWindowSizeAtStart().width; }
int32_t browser_height() { return GetWindowSizeAtStart().height; }

// Asks the desktop to capture the mouse or to release it; a refusal changes nothing.
void browser_input_capture(bool enable) { platform::CaptureMouse(enable); }

constexpr Builtin kRuntimeVariables[] = {
    BindAccessor<fps, nullptr, "fps">(),
    BindAccessor<fps, nullptr, "fps_real">(),
    BindAccessor<browser_width, nullptr, "browser_width">(),
    BindAccessor<browser_height, nullptr, "browser_height">(),
};

constexpr Builtin kBrowserInput[] = {
    Bind<browser_input_capture, "browser_input_capture", "enable">(),
};

}  // namespace

extern const BuiltinFamily kRuntimeVariablesFamily = {"Runtime variables", FunctionLanguage::Script, nullptr,
                                                      kRuntimeVariables};
extern const BuiltinFamily kBrowserInputFamily = {"Browser input", FunctionLanguage::Script, nullptr, kBrowserInput};

}  // namespace zt
