// Attaching the IDE debugger link during builtin registration, before the initial archives load.
#include "shell/debugger_link.h"

#include <memory>

#include "script/script.h"

namespace zt {

void AttachDebuggerLink() {
  SetDebuggerLink(std::make_unique<CompatibilityDebugger>());
}

}  // namespace zt
