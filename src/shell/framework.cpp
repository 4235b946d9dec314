// Registration of the framework.
#include "shell/framework.h"

#include "core/log.h"
#include "shell/shell_world.h"

namespace zt {

FrameworkCallbacks& GetFrameworkCallbacks() { return GetShellWorld().framework_callbacks; }

void RegisterFramework(decltype(FrameworkCallbacks::start) start, decltype(FrameworkCallbacks::loop) loop,
                       decltype(FrameworkCallbacks::shutdown) shutdown) {
  FrameworkCallbacks& slot = GetFrameworkCallbacks();
  // One callback set is enough to count as taken. Registering three nulls leaves the slot free.
  if (slot.start != nullptr || slot.loop != nullptr || slot.shutdown != nullptr) {
    log::GetDefaultLogger()->Log(
        log::Level::Error,
        "Warning: A framework has already been registered. Only 1 framework can be registered with core\n");
    return;
  }
  // The slot is replaced as a whole, so a callback passed as null stays null and its readers must
  // expect that.
  slot = FrameworkCallbacks{start, loop, shutdown};
}

}  // namespace zt
