// The debug subsystem's state in the runtime: the window-closed flag and the handler that sets it.
// Private to debugger/.
#pragma once

#include "core/runtime.h"
#include "shell/platform_events.h"

namespace zt {

struct DebugWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Debug;
  DebugWorld();

  // Set when the window was asked to close; the link's next idle step then resumes the game and stops
  // debugging instead of waiting for the IDE.
  bool window_closed = false;
  EventHandlerNode<WindowCloseEvent> close_handler;
};

inline DebugWorld& GetDebugWorld() { return GetWorld<DebugWorld>(); }

}  // namespace zt
