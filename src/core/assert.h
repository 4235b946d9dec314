// Invariant checks. ZT_ASSERT is on in every build except Release; a failure names the condition and
// the place and aborts.
#pragma once

namespace zt {
[[noreturn]] void AssertionFailed(const char* condition, const char* file, int line);
}

#if defined(ZT_ENABLE_ASSERTS)
#define ZT_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : ::zt::AssertionFailed(#condition, __FILE__, __LINE__))
#else
#define ZT_ASSERT(condition) static_cast<void>(0)
#endif
