// Heap boxes for the numbers that do not fit inline in a value word.
#pragma once

#include "core/gc_heap.h"

namespace zt {

// A double whose exponent falls in the boxed range; travels in kind-15 words, its header says number.
class QXHeapDouble : public TaggedInherit<QXHeapDouble, TracedGCBase, 1> {
 public:
  static constexpr const char* kTypeName = "BoxedDouble";
  explicit QXHeapDouble(double v) : TaggedInherit(uint8_t{1}, uint8_t{kGCFlagLeaf}), value(v) {}
  const double value;
};

// A 64-bit integer outside ±(2^46 − 1).
class QXInt64 : public TaggedInherit<QXInt64, TracedGCBase, 7> {
 public:
  static constexpr const char* kTypeName = "BoxedInt64";
  explicit QXInt64(int64_t v) : TaggedInherit(uint8_t{7}, uint8_t{kGCFlagLeaf}), value(v) {}
  const int64_t value;
};

}  // namespace zt
