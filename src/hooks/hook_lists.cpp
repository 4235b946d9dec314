// The runtime's hook lists.
#include "hooks/hook_lists.h"

#include "hooks/hooks.h"
#include "hooks/hooks_world.h"

namespace zt {

void MakeHooksWorld() { GetHooksWorld(); }

HookLists& GetHookLists() { return GetHooksWorld().hooks; }

}  // namespace zt
