// The script layer's part of the VM state: made by InitScriptVM, destroyed by ShutdownScriptVM, owned
// meanwhile by the runtime.
#pragma once

#include <cstdint>
#include <vector>

#include "core/vm_state.h"
#include "script/function_objects.h"
#include "script/interpreter.h"
#include "script/module_loader.h"

namespace zt {

class ScriptVMState : public VMState {
 public:
  // Declared before the interpreter, so destroyed after it: its frames and the debugger state's breakpoints
  // point into the loader's function records, and the state restores the patched code when it goes, which a
  // runtime torn down without the VM's shutdown (a failed start, an unhandled exception) does last.
  IRModuleLoader module_loader;
  Interpreter interpreter;
  JSFunctionKindIntrinsics function_kinds;
  // The benchmark harness's prototypes (the global object keeps them alive).
  QXObjectBase* benchmark_suite_prototype = nullptr;
  QXObjectBase* benchmark_state_prototype = nullptr;
  // Method tables whose objects let property instructions cache a prototype's accessor (slow_paths.h).
  std::vector<const ObjectMethodTable*> prototype_accessor_tables;
  // Built-in variables whose cached accessor entries skip the bound call (AllowDirectAccessors).
  std::vector<DirectAccessor> direct_accessors;
  // The option byte start-up was given (1 unless headless); kept, not read.
  uint8_t option = 0;
};

// The running VM's state; InitScriptVM must have run.
inline ScriptVMState& GetScriptVMState() { return static_cast<ScriptVMState&>(GetVMState()); }

}  // namespace zt
