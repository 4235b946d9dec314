// The arithmetic and comparisons the interpreter does inline on numbers held in the word itself (int32s
// and inline doubles), as functions of the numbers. The loop's handlers and the numeric-loop runner both
// compute through these, so that a loop gives the same results whichever of the two runs it.
#pragma once

#include <cmath>
#include <cstdint>

#include "script/opcodes.h"

namespace zt {

// The script language's int32 sums and differences wrap.
constexpr int32_t WrappingAdd(int32_t x, int32_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y));
}
constexpr int32_t WrappingSub(int32_t x, int32_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(y));
}

// Two int32s compare exactly in both languages.
template <Op kOp>
[[gnu::always_inline]] constexpr bool CompareInt32s(int32_t x, int32_t y) {
  if constexpr (kOp == Op::LT) return x < y;
  if constexpr (kOp == Op::LE) return x <= y;
  if constexpr (kOp == Op::GT) return x > y;
  if constexpr (kOp == Op::GE) return x >= y;
  if constexpr (kOp == Op::EQ) return x == y;
  if constexpr (kOp == Op::NE) return x != y;
}

// Two reals: JavaScript exactly; the script language within the real-comparison epsilon `e`, where a NaN
// makes all but NE false.
template <bool kJS, Op kOp>
[[gnu::always_inline]] inline bool CompareReals(double x, double y, double e) {
  if constexpr (kJS) {
    if constexpr (kOp == Op::LT) return x < y;
    if constexpr (kOp == Op::LE) return x <= y;
    if constexpr (kOp == Op::GT) return x > y;
    if constexpr (kOp == Op::GE) return x >= y;
    if constexpr (kOp == Op::EQ) return x == y;
    if constexpr (kOp == Op::NE) return !(x == y);
  } else {
    if constexpr (kOp == Op::LT) return y > x + e;
    if constexpr (kOp == Op::LE) return y >= x - e;
    if constexpr (kOp == Op::GT) return x > y + e;
    if constexpr (kOp == Op::GE) return x >= y - e;
    if constexpr (kOp == Op::EQ) return x == y || std::fabs(x - y) <= e;
    if constexpr (kOp == Op::NE) return !(x == y || std::fabs(x - y) <= e);
  }
}

// An int32 beside a real, both as doubles: JavaScript compares them as two numbers (a loop counter become
// a double against a length, say); the script language as the three-way comparison of a real and an
// integer does: their difference is unordered when NaN, equal within the epsilon, else above when positive
// and below otherwise. LT and LE order the operands as written, GT and GE swapped.
template <bool kJS, Op kOp>
[[gnu::always_inline]] inline bool CompareMixed(double x, double y, double e) {
  if constexpr (kJS) {
    return CompareReals<true, kOp>(x, y, e);
  } else {
    auto order = [e](double d) { return std::isnan(d) ? -2 : std::fabs(d) <= e ? 0 : d > 0 ? 1 : -1; };
    if constexpr (kOp == Op::LT) return order(x - y) == -1;
    if constexpr (kOp == Op::LE) return order(x - y) == -1 || order(x - y) == 0;
    if constexpr (kOp == Op::GT) return order(y - x) == -1;
    if constexpr (kOp == Op::GE) return order(y - x) == -1 || order(y - x) == 0;
    if constexpr (kOp == Op::EQ) return order(x - y) == 0;
    if constexpr (kOp == Op::NE) return order(x - y) != 0;
  }
}

}  // namespace zt
