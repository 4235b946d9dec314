// The shell's world: its own hook and event nodes, and the order its state goes in.
#include "shell/shell_world.h"

#include "shell/os_builtins.h"

namespace zt {

ShellWorld::ShellWorld()
    : timer_start_hook(hooks.start, 0, TimerResolutionStart),
      timer_shutdown_hook(hooks.shutdown, 0, TimerResolutionShutdown),
      create_time_sources_hook(hooks.start, 0, CreateTimeSourceRoots),
      destroy_time_sources_hook(hooks.shutdown, 0, DestroyTimeSourceRoots),
      quit_on_close(events.window_close, 0, [](WindowCloseEvent&) { RequestQuit(); }),
      ignore_resize(events.window_resize, 0, [](WindowResizeEvent&) {}),
      dialog_backend(platform::CreateNullDialogBackend()) {}

ShellWorld::~ShellWorld() {
  // The runtime's slot no longer holds this world, so nothing below may reach it through GetShellWorld.
  // The worker stops first; the handlers still queued then go without calling into the subsystems above,
  // whose worlds are gone already.
  if (jobs) jobs->Stop();
  async.services = {};
}

void MakeShellWorld() { GetShellWorld(); }

}  // namespace zt
