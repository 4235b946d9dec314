// The runtime's hook lists.
#include "hooks/hook_lists.h"

#include "shell/shell_world.h"

namespace zt {

HookLists& GetHookLists() { return GetShellWorld().hooks; }

}  // namespace zt
