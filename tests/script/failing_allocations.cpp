// The replaced global operator new and delete of the script tests: malloc and free, except for the one
// allocation a test asks to fail (failing_allocations.h).
#include "failing_allocations.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool t_fail_next = false;
thread_local bool t_failed = false;

}  // namespace

namespace zt::testing_support {

void FailNextAllocation() {
  t_fail_next = true;
  t_failed = false;
}

bool AllocationFailed() { return t_failed; }

}  // namespace zt::testing_support

void* operator new(std::size_t size) {
  if (t_fail_next) {
    t_fail_next = false;
    t_failed = true;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
  for (;;) {
    if (void* block = std::malloc(size != 0 ? size : 1)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
