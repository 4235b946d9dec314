// Attaching the IDE debugger link during builtin registration, before the initial archives load.
#include "shell/debugger_link.h"

#include <memory>

#include "script/interpreter.h"

namespace zt {

void AttachDebuggerLink() {
  InterpreterDebugState* state = GetInterpreter().debug_state.get();
  if (!state) return;
  state->SetInterface(std::make_unique<CompatibilityDebugger>());
}

}  // namespace zt
