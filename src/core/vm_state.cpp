// Installing the VM state.
#include "core/vm_state.h"

#include <functional>
#include <thread>

#include "core/core.h"

namespace zt {

// Hashes the calling thread's id into a key, and installs or destroys the runtime's VM state,
// clearing the slot before the delete so destructors find none installed.
uint64_t CurrentThreadKey() { return std::hash<std::thread::id>{}(std::this_thread::get_id()); }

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
