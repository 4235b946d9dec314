// The shell's world: its own hook and event nodes, and the order its state goes in.
#include "shell/shell_world.h"

#include <utility>

#include "core/core.h"
#include "system_builtins/os_builtins.h"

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
  // The worker stops first; the handlers still queued then go with the members.
  if (jobs) jobs->Stop();
}

void MakeShellWorld() { GetShellWorld(); }

void KeepCommandLineArguments(std::vector<std::string> words) {
  KeptArguments& kept = GetShellWorld().arguments;
  kept.words = std::move(words);
  kept.pointers.clear();
  kept.pointers.reserve(kept.words.size());
  for (const std::string& word : kept.words) kept.pointers.push_back(word.c_str());
}

std::span<const char* const> GetCommandLineArguments() { return GetShellWorld().arguments.pointers; }

int32_t GetCommandLineArgumentCount() { return static_cast<int32_t>(GetShellWorld().arguments.pointers.size()); }

const char* GetCommandLineArgument(int32_t i) {
  const std::vector<const char*>& pointers = GetShellWorld().arguments.pointers;
  ZT_ASSERT(i >= 0 && static_cast<size_t>(i) < pointers.size());
  return pointers[static_cast<size_t>(i)];
}

}  // namespace zt
