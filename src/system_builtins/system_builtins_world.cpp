// The system builtins' world: its own hook nodes, and the program's argument list.
#include "system_builtins/system_builtins_world.h"

#include <utility>

#include "core/core.h"
#include "system_builtins/os_builtins.h"

namespace zt {

// Constructing the world ties the timer-resolution functions to the start and shutdown hook lists
// and begins with a null dialog backend. The argument list is kept twice, as owned strings and as
// pointers into them. KeepCommandLineArguments rebuilds both, and the getters read the pointers.
SystemBuiltinsWorld::SystemBuiltinsWorld()
    : timer_start_hook(GetHookLists().start, 0, TimerResolutionStart),
      timer_shutdown_hook(GetHookLists().shutdown, 0, TimerResolutionShutdown),
      dialog_backend(platform::CreateNullDialogBackend()) {}

void MakeSystemBuiltinsWorld() { GetSystemBuiltinsWorld(); }

void KeepCommandLineArguments(std::vector<std::string> words) {
  KeptArguments& kept = GetSystemBuiltinsWorld().arguments;
  kept.words = std::move(words);
  // The old pointers refer to strings the move has just replaced, so they are taken afresh once
  // the words are in their final place.
  kept.pointers.clear();
  kept.pointers.reserve(kept.words.size());
  for (const std::string& word : kept.words) kept.pointers.push_back(word.c_str());
}

std::span<const char* const> GetCommandLineArguments() { return GetSystemBuiltinsWorld().arguments.pointers; }

int32_t GetCommandLineArgumentCount() {
  return static_cast<int32_t>(GetSystemBuiltinsWorld().arguments.pointers.size());
}

const char* GetCommandLineArgument(int32_t i) {
  const std::vector<const char*>& pointers = GetSystemBuiltinsWorld().arguments.pointers;
  ZT_ASSERT(i >= 0 && static_cast<size_t>(i) < pointers.size());
  return pointers[static_cast<size_t>(i)];
}

}  // namespace zt
