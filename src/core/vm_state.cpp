// Installing the VM state.
#include "core/vm_state.h"

#include "core/core.h"

namespace zt {

void InstallVMState(VMState* state) {
  Runtime& runtime = GetRuntime();
  ZT_ASSERT(runtime.vm_state == nullptr);
  runtime.vm_state = state;
}

void UninstallVMState(VMState* state) {
  Runtime& runtime = GetRuntime();
  ZT_ASSERT(runtime.vm_state == state);
  runtime.vm_state = nullptr;
  delete state;
}

}  // namespace zt
