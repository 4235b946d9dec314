// Running out of memory. Inside a running script (the VM's thread, script frames live) a failed allocation
// becomes the catchable RangeError "Out of memory"; everywhere else the process ends with one fatal line on
// standard error and kOutOfMemoryExitCode. Failed operator new (std::vector and every other container
// included) and the growth of array stores take the first path where a script runs and throw
// std::bad_alloc elsewhere, which the program's outermost handlers turn into the fatal end. The memory
// manager's blocks hold the runtime's low-level structures (register stack, hash maps, collector tables,
// pixel buffers), none of which survives an exception halfway through an update: its failures are fatal
// at once.
#pragma once

#include <cstdint>
#include <string_view>

namespace zt {

inline constexpr int kOutOfMemoryExitCode = 12;  // ENOMEM's number
inline constexpr std::string_view kOutOfMemoryMessage = "Out of memory";

// Writes "Fatal error: out of memory ..." naming the size (when known) and the place, and ends the process
// with kOutOfMemoryExitCode without running exit handlers, which could need memory themselves.
[[noreturn]] void FatalOutOfMemory(uint64_t size, const char* where);

// The catchable script error when a script runs on this thread and no out-of-memory error is being built
// already; otherwise throws std::bad_alloc.
[[noreturn]] void HandleAllocationFailure();

// For the life of the VM: failed operator new calls go through HandleAllocationFailure, and a std::bad_alloc
// that nothing catches (on any thread, or out of a noexcept function) ends as FatalOutOfMemory instead of
// an abort. Removing puts the previous new and terminate handlers back.
void InstallAllocationFailureHandlers();
void RemoveAllocationFailureHandlers();

}  // namespace zt
