// JavaScript's operators over value words. Each binary operation first tells BigInt operands apart
// (both: exact BigInt arithmetic; exactly one: the mixing error), before converting anything, then
// converts the left operand before the right one.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/boxes.h"
#include "core/core.h"
#include "core/js_conversions.h"
#include "core/script_errors.h"
#include "script/operators.h"

namespace zt {
namespace {

// The canonical NaN word, for the results the operators define as NaN.
ztval NaNValue() { return MakeRealValue(std::bit_cast<double>(uint64_t{0x7FF8000000000000})); }

ztval NumberOrCanonicalNaN(double d) { return std::isnan(d) ? NaNValue() : MakeRealValue(d); }

[[noreturn]] void ThrowMixError() { ThrowTypeError("Cannot mix BigInt and other types, use explicit conversions"); }

// Shifting a BigInt left by more bits than this would build a number of millions of digits.
constexpr uint64_t kMaxBigIntShift = uint64_t{1} << 20;

enum class Operands { None, One, Both };

Operands BigIntOperands(ztval a, ztval b) {
  const int n = (GetBigIntBox(a) != nullptr) + (GetBigIntBox(b) != nullptr);
  return n == 0 ? Operands::None : n == 1 ? Operands::One : Operands::Both;
}

// The shared shape of the arithmetic operations: BigInts through `big`, numbers through `number`.
template <typename BigOp, typename NumberOp>
ztval Arithmetic(ztval a, ztval b, BigOp big, NumberOp number) {
  switch (BigIntOperands(a, b)) {
    case Operands::Both: return MakeBigIntValue(big(GetBigIntValue(a), GetBigIntValue(b)));
    case Operands::One: ThrowMixError();
    case Operands::None: break;
  }
  const double x = JS_ToNumber(a);
  const double y = JS_ToNumber(b);
  return MakeRealValue(number(x, y));
}

// AND, OR and XOR: 0, 1 and 2 as BigInt::Bitwise numbers them.
template <int kOp>
ztval Bitwise(ztval a, ztval b) {
  switch (BigIntOperands(a, b)) {
    case Operands::Both: {
      BigIntValue out;
      BigIntValue::Bitwise(kOp, GetBigIntValue(a), GetBigIntValue(b), out);
      return MakeBigIntValue(out);
    }
    case Operands::One: ThrowMixError();
    case Operands::None: break;
  }
  const int32_t x = ToNumberAsInt(a);
  const int32_t y = ToNumberAsInt(b);
  const int32_t r = kOp == 0 ? (x & y) : kOp == 1 ? (x | y) : (x ^ y);
  return MakeRealValue(r);
}

// The count of the number shifts: the integer part modulo 32.
uint32_t ShiftCount(ztval count) {
  return static_cast<uint32_t>(static_cast<uint64_t>(ToFiniteNumberOrZero(count)) & 31);
}

// v shifted left by n bits (right for negative n), rounding toward negative infinity.
ztval ShiftBigInt(const BigIntValue& v, const BigIntValue& n) {
  if (n.non_negative && !v.IsZero() && !BigIntValue::LessThan(n, BigIntValue::FromInt64(kMaxBigIntShift))) {
    ThrowRangeError("Maximum BigInt size exceeded");
  }
  return MakeBigIntValue(BigIntValue::ShiftByBigInt(v, n));
}

BigIntValue Negated(BigIntValue v) {
  if (!v.IsZero()) v.non_negative = !v.non_negative;
  return v;
}

bool IsTrue(ztval comparison) { return comparison == MakeBoolValue(true); }
bool IsFalse(ztval comparison) { return comparison == MakeBoolValue(false); }

}  // namespace

// A string on either side after ToPrimitive makes a concatenation, BigInts included ("x" + 5n is "x5");
// otherwise a BigInt meets only a BigInt.
ztval DoAddJS(ztval a, ztval b) {
  if (BigIntOperands(a, b) == Operands::Both) {
    return MakeBigIntValue(BigIntValue::Add(GetBigIntValue(a), GetBigIntValue(b)));
  }
  const ztval p = JS_ToPrimitive(a, kHintNumber);
  const ztval q = JS_ToPrimitive(b, kHintNumber);
  if (!Is(p, ValueKind::String) && !Is(q, ValueKind::String)) {
    switch (BigIntOperands(p, q)) {
      case Operands::Both: return MakeBigIntValue(BigIntValue::Add(GetBigIntValue(p), GetBigIntValue(q)));
      case Operands::One: ThrowMixError();
      case Operands::None: break;
    }
    const double x = JS_ToNumber(p);
    return MakeRealValue(x + JS_ToNumber(q));
  }
  const QXString* left = JS_ToString(p);
  const QXString* right = JS_ToString(q);
  CheckStringGrowth(left->size(), right->size());
  // Written in place: a doubling string never exists twice at its new length.
  return MakeStringValue(QXString::Build(left->size() + right->size(), [&](char* out) {
    std::memcpy(out, left->c_str(), left->size());  // every byte, zero bytes included
    std::memcpy(out + left->size(), right->c_str(), right->size());
  }));
}

ztval DoSubJS(ztval a, ztval b) {
  return Arithmetic(a, b, BigIntValue::Subtract, [](double x, double y) { return x - y; });
}

ztval DoMulJS(ztval a, ztval b) {
  return Arithmetic(a, b, BigIntValue::Multiply, [](double x, double y) { return x * y; });
}

ztval DoDivJS(ztval a, ztval b) {
  return Arithmetic(a, b, BigIntValue::Divide, [](double x, double y) { return x / y; });
}

ztval DoModJS(ztval a, ztval b) {
  switch (BigIntOperands(a, b)) {
    case Operands::Both: return MakeBigIntValue(BigIntValue::Remainder(GetBigIntValue(a), GetBigIntValue(b)));
    case Operands::One: ThrowMixError();
    case Operands::None: break;
  }
  const double x = JS_ToNumber(a);
  const double y = JS_ToNumber(b);
  if (std::isnan(x) || std::isnan(y) || std::isinf(x) || y == 0) return NaNValue();
  if (std::isinf(y) || x == 0) return MakeRealValue(x);
  return MakeRealValue(std::fmod(x, y));
}

ztval DoAndJS(ztval a, ztval b) { return Bitwise<0>(a, b); }
ztval DoOrJS(ztval a, ztval b) { return Bitwise<1>(a, b); }
ztval DoXorJS(ztval a, ztval b) { return Bitwise<2>(a, b); }

ztval DoShlJS(ztval a, ztval count) {
  switch (BigIntOperands(a, count)) {
    case Operands::Both: return ShiftBigInt(GetBigIntValue(a), GetBigIntValue(count));
    case Operands::One: ThrowMixError();
    case Operands::None: break;
  }
  const int32_t x = ToNumberAsInt(a);
  return MakeRealValue(static_cast<int32_t>(static_cast<uint32_t>(x) << ShiftCount(count)));
}

ztval DoShrJS(ztval a, ztval count) {
  switch (BigIntOperands(a, count)) {
    case Operands::Both: return ShiftBigInt(GetBigIntValue(a), Negated(GetBigIntValue(count)));
    case Operands::One: ThrowMixError();
    case Operands::None: break;
  }
  const int32_t x = ToNumberAsInt(a);
  return MakeRealValue(x >> ShiftCount(count));
}

ztval DoUShrJS(ztval a, ztval count) {
  if (BigIntOperands(a, count) != Operands::None) {
    ThrowTypeError("BigInts have no unsigned right shift, use >> instead");
  }
  const auto x = static_cast<uint32_t>(ToNumberAsInt(a));
  return MakeRealValue(x >> ShiftCount(count));
}

ztval DoNegJS(ztval a) {
  if (GetBigIntBox(a)) return MakeBigIntValue(Negated(GetBigIntValue(a)));
  return NumberOrCanonicalNaN(-JS_ToNumber(a));
}

ztval DoPlusJS(ztval a) {
  if (GetBigIntBox(a)) ThrowMixError();
  return NumberOrCanonicalNaN(JS_ToNumber(a));
}

ztval DoLNotJS(ztval a) { return MakeBoolValue(!JS_ToBoolean(a)); }

ztval DoBNotJS(ztval a) {
  if (GetBigIntBox(a)) {
    return MakeBigIntValue(BigIntValue::Subtract(Negated(GetBigIntValue(a)), BigIntValue::FromInt64(1)));
  }
  return MakeRealValue(~ToNumberAsInt(a));
}

// Fast path: two inline doubles compare directly (NaN answers false); everything else takes the
// abstract relational comparison.
int DoLessJS(ztval a, ztval b) {
  if (IsInlineDouble(a) && IsInlineDouble(b)) return AsInlineDouble(a) < AsInlineDouble(b);
  return IsTrue(JS_AbstractRelationalComparison(a, b, true));
}

int DoGreaterJS(ztval a, ztval b) {
  if (IsInlineDouble(a) && IsInlineDouble(b)) return AsInlineDouble(a) > AsInlineDouble(b);
  return IsTrue(JS_AbstractRelationalComparison(b, a, false));
}

int DoLessEqualJS(ztval a, ztval b) {
  if (IsInlineDouble(a) && IsInlineDouble(b)) return AsInlineDouble(a) <= AsInlineDouble(b);
  return IsFalse(JS_AbstractRelationalComparison(b, a, false));
}

int DoGreaterEqualJS(ztval a, ztval b) {
  if (IsInlineDouble(a) && IsInlineDouble(b)) return AsInlineDouble(a) >= AsInlineDouble(b);
  return IsFalse(JS_AbstractRelationalComparison(a, b, true));
}

int DoEqualJS(ztval a, ztval b) { return JS_AbstractEqualityComparison(a, b); }
int DoNotEqualJS(ztval a, ztval b) { return !JS_AbstractEqualityComparison(a, b); }
int DoStrictEqualJS(ztval a, ztval b) { return JS_StrictEqualityComparison(a, b); }
int DoStrictNotEqualJS(ztval a, ztval b) { return !JS_StrictEqualityComparison(a, b); }
int DoTruthJS(ztval a) { return JS_ToBoolean(a); }

}  // namespace zt
