// The native stack guard: natives that re-enter the interpreter (calls through natives, conversions that
// call script, accessors) stop with a script error while the thread's stack still has room to unwind.
#pragma once

#include <cstdint>

namespace zt {

namespace native_stack_detail {
// The lowest frame address from which this thread may still re-enter; the maximum until measured.
inline thread_local uintptr_t limit = UINTPTR_MAX;
[[gnu::noinline]] void CheckNativeStackSlow(uintptr_t frame);
}  // namespace native_stack_detail

// Raises "Maximum call stack size exceeded" (RangeError) once the stack has grown past its bounds less
// the margin. Fast path: one compare of the frame address.
[[gnu::always_inline]] inline void CheckNativeStack() {
  const auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (frame < native_stack_detail::limit) [[unlikely]] native_stack_detail::CheckNativeStackSlow(frame);
}

}  // namespace zt
