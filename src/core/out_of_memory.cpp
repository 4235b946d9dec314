// Allocation failure: the catchable script error, the fatal end, and the operator new handler.
#include "core/core.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <utility>

#include "core/core_world.h"
#include "core/error_texts.h"
#include "core/gc_heap.h"
#include "core/script_errors.h"
#include "core/vm_state.h"

namespace zt {
namespace {

// Set while the out-of-memory error is being made: a failure then is fatal instead of recursive.
thread_local bool t_raising = false;

constexpr size_t kOutOfMemoryReserve = size_t{1} << 20;

bool ScriptRunsOnThisThread() {
  if (!HasVMState() || GetVMState().thread_key != CurrentThreadKey()) return false;
  const GCHeap* heap = GCHeap::current();
  return heap && heap->script_frames_live();
}

void OnOperatorNewFailure() { HandleAllocationFailure(); }

[[noreturn]] void OnTerminate() {
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
      FatalOutOfMemory(0, kUncaughtBadAlloc.data());
    } catch (...) {
    }
  }
  // The handler ours replaced, if the runtime that installed it is still the installed one.
  const CoreWorld* world = HasRuntime() ? GetRuntime().Find<CoreWorld>() : nullptr;
  if (world && world->previous_terminate_handler) world->previous_terminate_handler();
  std::abort();
}

}  // namespace

void FatalOutOfMemory(uint64_t size, const char* where) {
  // Formatted on the stack and written in one call: nothing here may allocate.
  char line[256];
  const int n = size != 0 ? std::snprintf(line, sizeof line, "Fatal error: out of memory allocating %llu bytes (%s)\n",
                                          static_cast<unsigned long long>(size), where ? where : "?")
                          : std::snprintf(line, sizeof line, "Fatal error: out of memory (%s)\n", where ? where : "?");
  std::fflush(stdout);
  std::fflush(stderr);
  if (n > 0) (void)!::write(STDERR_FILENO, line, std::min(static_cast<size_t>(n), sizeof line - 1));
  std::_Exit(kOutOfMemoryExitCode);
}

void HandleAllocationFailure() {
  if (t_raising || !ScriptRunsOnThisThread()) throw std::bad_alloc();
  CoreWorld& world = GetCoreWorld();
  std::free(std::exchange(world.out_of_memory_reserve, nullptr));
  t_raising = true;
  struct Reset {
    ~Reset() { t_raising = false; }
  } reset;
  RaiseScriptError(ErrorKind::RangeError, kOutOfMemoryMessage);
}

void InstallAllocationFailureHandlers() {
  // A VM started while another runtime's VM runs finds our handlers in place and leaves them to that one.
  if (std::get_new_handler() == OnOperatorNewFailure) return;
  CoreWorld& world = GetCoreWorld();
  world.previous_new_handler = std::set_new_handler(OnOperatorNewFailure);
  world.previous_terminate_handler = std::set_terminate(OnTerminate);
  world.allocation_handlers_installed = true;
  RestoreOutOfMemoryReserve();
}

void RestoreOutOfMemoryReserve() {
  CoreWorld* world = HasRuntime() ? GetRuntime().Find<CoreWorld>() : nullptr;
  if (world == nullptr || !world->allocation_handlers_installed || world->out_of_memory_reserve != nullptr) return;
  world->out_of_memory_reserve = std::malloc(kOutOfMemoryReserve);
}

void RemoveAllocationFailureHandlers() {
  CoreWorld& world = GetCoreWorld();
  if (!world.allocation_handlers_installed) return;
  world.allocation_handlers_installed = false;
  std::free(std::exchange(world.out_of_memory_reserve, nullptr));
  if (std::get_new_handler() == OnOperatorNewFailure) std::set_new_handler(world.previous_new_handler);
  if (std::get_terminate() == OnTerminate) std::set_terminate(world.previous_terminate_handler);
}

}  // namespace zt
