// The system builtins' state in the runtime: the core builtins' with-iterator stack and weak-reference
// prototype, the operating-system builtins' values and settings, the dialogs and the program's arguments.
// Private to system_builtins/; other subsystems reach parts of it through the accessors of the public
// headers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "hooks/hook_lists.h"
#include "platform/dialogs.h"
#include "system_builtins/core_builtins.h"
#include "system_builtins/system_builtins.h"

namespace zt {

// What the core builtins keep: the with-iterator stack, the weak reference prototype (which the global
// object keeps alive) and the with-iterator sources the game-object layer fills.
struct CoreState {
  std::vector<WithIteratorRecord> with_stack;
  QXObjectBase* weak_ref_prototype = nullptr;
  WithIteratorSources with_sources;
};

// What the operating-system builtins keep.
struct OsState {
  std::optional<double> system_version;  // read once
  int32_t timer_period = -1;
  int32_t saved_sleep_margin = -1;
  bool paused = false;
};

// The program's argument list. Growable on purpose: any number of arguments of any length.
struct KeptArguments {
  std::vector<std::string> words;
  std::vector<const char*> pointers;
};

// Members are destroyed in the reverse of this order: the open-dialog list outlasts the dialogs.
struct SystemBuiltinsWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::SystemBuiltins;
  SystemBuiltinsWorld();

  // The timer period lives from start-up to shutdown.
  HookNode timer_start_hook;
  HookNode timer_shutdown_hook;

  platform::OpenDialogList open_dialogs;
  std::unique_ptr<platform::DialogBackend> dialog_backend;

  CoreState core;
  OsState os;
  OsSettings os_settings;
  KeptArguments arguments;
};

inline SystemBuiltinsWorld& GetSystemBuiltinsWorld() { return GetWorld<SystemBuiltinsWorld>(); }

}  // namespace zt
