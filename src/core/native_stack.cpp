// Measures the thread's stack from its bounds and sets the guard's limit.
#include "core/core.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>

#include "core/script_errors.h"

namespace zt::native_stack_detail {
namespace {

// What must stay free below the limit: the deepest native stretch between two checks (a builtin's own
// frames, an error object being made, the unwinder). The sanitizers' frames are several times larger.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uintptr_t kMargin = uintptr_t{2} << 20;
#else
constexpr uintptr_t kMargin = uintptr_t{512} << 10;
#endif
// An unlimited stack (ulimit -s unlimited) reports bounds as far as the next mapping; we use at most this.
// AddressSanitizer cannot unwind from deeper than 64 MiB without false reports.
constexpr uintptr_t kMaxUsableStack = uintptr_t{32} << 20;

// The limit for this thread from its bounds (0, no guard, should glibc not know them).
uintptr_t MeasureLimit() {
  pthread_attr_t attr;
  void* low = nullptr;
  size_t size = 0;
  const bool known = pthread_getattr_np(pthread_self(), &attr) == 0;
  if (known) {
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
  }
  if (!known || size == 0) return 0;
  const uintptr_t top = reinterpret_cast<uintptr_t>(low) + size;
  const uintptr_t usable = std::min<uintptr_t>(size, kMaxUsableStack);
  // A small stack keeps a quarter of itself as the margin.
  const uintptr_t margin = std::min(kMargin, usable / 4);
  return top - usable + margin;
}

}  // namespace

void CheckNativeStackSlow(uintptr_t frame) {
  if (limit == UINTPTR_MAX) {
    limit = MeasureLimit();
    if (frame >= limit) return;
  }
  RaiseStackOverflow();
}

}  // namespace zt::native_stack_detail

namespace zt {

size_t NativeStackLeft() {
  using native_stack_detail::limit;
  const auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (limit == UINTPTR_MAX) limit = native_stack_detail::MeasureLimit();
  if (limit == 0) return SIZE_MAX;
  return frame > limit ? frame - limit : 0;
}

}  // namespace zt
