// Installing the VM state.
#include "core/vm_state.h"

#include "core/core.h"

namespace zt {

void InstallVMState(VMState* state) {
  ZT_ASSERT(vm_state_detail::current == nullptr);
  vm_state_detail::current = state;
}

void UninstallVMState(VMState* state) {
  ZT_ASSERT(vm_state_detail::current == state);
  vm_state_detail::current = nullptr;
}

}  // namespace zt
