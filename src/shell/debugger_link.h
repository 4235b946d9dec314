// The IDE debugger link and its attachment to the interpreter's debugger state at registration.
#pragma once

#include "script/script.h"

namespace zt {

// The IDE debugger link. Only its unconnected start state exists so far: it has no transport yet, so once
// installed it waits for nothing and answers nothing.
class CompatibilityDebugger : public DebuggerInterface {};

// When the interpreter has a debugger state (the program started with --debugger), hands it a new link,
// replacing any link it held; otherwise does nothing.
void AttachDebuggerLink();

}  // namespace zt
