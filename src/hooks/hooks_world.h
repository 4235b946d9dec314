// The hooks' state in the runtime: the hook lists and the platform events' handler lists. They are the
// lowest of the runtime's worlds, so they outlast every node of a higher world that links into them.
#pragma once

#include "core/runtime.h"
#include "hooks/hook_lists.h"
#include "hooks/platform_events.h"

namespace zt {

struct HooksWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Hooks;

  HookLists hooks;
  PlatformEventSignals events;
};

inline HooksWorld& GetHooksWorld() { return GetWorld<HooksWorld>(); }

}  // namespace zt
