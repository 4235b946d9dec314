// This test program replaces the global operator new: a test can make the next allocation of its thread
// fail, as one fails when the address space is full, to reach the paths that follow a failed allocation.
#pragma once

namespace zt::testing_support {

// The next operator new on this thread fails: it calls the new-handler once (the VM's raises the catchable
// "Out of memory" while a script runs) and throws std::bad_alloc if that returns. Later ones succeed.
void FailNextAllocation();
// Whether the failure asked for has happened.
bool AllocationFailed();

}  // namespace zt::testing_support
