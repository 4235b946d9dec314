// The ECMAScript comparisons. Strings compare as their UTF-8 texts up to the first zero byte, by code
// points; BigInts by sign and digits.
#include "core/core.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/js_conversions.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/utf8.h"

namespace zt {
namespace {

// Answers less-than, loose and strict equality, and a three-way sort order for pairs of value
// words. Both equalities settle the number kinds themselves and leave matching non-number kinds to
// one shared helper. Loose equality rewrites an operand and loops until a rule gives the answer.
// The relational comparison first reduces both operands to primitives, then takes a BigInt, string
// or number path. These conversions can run script methods on objects, so scripts can observe
// their order.
bool IsNumberKind(ValueKind k) { return k == ValueKind::Number || k == ValueKind::Int32 || k == ValueKind::Int64; }

double NumberKindToDouble(ztval v) {
  switch (Kind(v)) {
    case ValueKind::Int32: return AsInt32(v);
    case ValueKind::Int64: return static_cast<double>(DecodeInt64(v));
    // Everything that is not an integer kind is read as a real, so callers must check IsNumberKind
    // first.
    default: return RealOf(v);
  }
}

const char* TextOf(ztval v) {
  QXString* s = ValueAsString(v);
  // A String word without a payload reads as empty text and so equals "".
  return s ? s->c_str() : "";
}

bool SameBigInt(ztval x, ztval y) {
  return BigIntValue::Equals(GetBigIntValue(x), GetBigIntValue(y));
}

// The same-kind rules shared by both equalities (strings, objects, bools, BigInts, Symbols, undefined
// and null); the number kinds are each equality's own.
bool SameKindEqual(ztval x, ztval y) {
  switch (Kind(x)) {
    case ValueKind::String: return std::strcmp(TextOf(x), TextOf(y)) == 0;
    // Objects are equal only by identity: the two words must be the same, and contents are not
    // looked at.
    case ValueKind::Object: return x == y;
    case ValueKind::Undefined:
    case ValueKind::Null: return true;
    case ValueKind::Bool: return AsBool(x) == AsBool(y);
    case ValueKind::BigInt: return SameBigInt(x, y);
    case ValueKind::Symbol: return GetSymbolId(x) == GetSymbolId(y);
    default: return false;  // pointer, unset, tagged native, resource reference, the zero word
  }
}

ztval MakeBool(bool b) { return MakeBoolValue(b); }

// A BigInt against a Number through the Number's integer part; `bigint_left` says which side is the
// BigInt. Undefined for NaN.
ztval CompareBigIntWithNumber(const BigIntValue& big, double n, bool bigint_left) {
  if (std::isnan(n)) return kUndefinedValue;
  const int64_t i = RealToInt64(n);
  const BigIntValue integer = BigIntValue::FromInt64(i);
  if (BigIntValue::Equals(big, integer)) return MakeBool(false);
  // Infinity has no integer part to compare, so its sign decides: a BigInt on the left is below
  // +Infinity, and one on the right is above -Infinity.
  if (std::isinf(n)) return MakeBool((n > 0) == bigint_left);
  // Equal values have already returned, so GreaterOrEqual means strictly greater here. For 3 < 5n,
  // big is 5 and integer is 3, which gives true.
  return MakeBool(bigint_left ? BigIntValue::LessThan(big, integer) : BigIntValue::GreaterOrEqual(big, integer));
}

// Code point order of two texts neither of which is a prefix of the other.
bool StringLess(const char* a, const char* b) {
  const size_t la = std::strlen(a);
  const size_t lb = std::strlen(b);
  // The prefix cases must be settled before the loop: "abc" < "ab" is false here and "ab" < "abc"
  // is true on the next line. Past them the texts differ somewhere, so the loop is expected to
  // return at the first unequal code point.
  if (la >= lb && std::memcmp(a, b, lb) == 0) return false;  // b is a prefix of a, or equal
  if (la < lb && std::memcmp(a, b, la) == 0) return true;
  for (;;) {
    const uint32_t ca = Utf8NextCodepoint(&a);
    const uint32_t cb = Utf8NextCodepoint(&b);
    if (ca != cb) return ca < cb;
    if (ca == 0) break;
  }
  RaiseError("I don't think we should get here...");
}

}  // namespace

bool JS_StrictEqualityComparison(ztval x, ztval y) {
  const ValueKind kx = Kind(x);
  const ValueKind ky = Kind(y);
  // Different kinds are unequal, except that the three number kinds are storage forms of one
  // script type and may still match.
  if (kx != ky && !(IsNumberKind(kx) && IsNumberKind(ky))) return false;
  switch (kx) {
    case ValueKind::Number: return RealOf(x) == NumberKindToDouble(y);
    case ValueKind::Int32: {
      const double d = NumberKindToDouble(y);
      // The cast back to double rejects fractions: 2.5 truncates to 2, matches an Int32 of 2, but
      // 2.0 == 2.5 fails. The finite test comes first so that NaN and infinities never reach the
      // integer conversion.
      return std::isfinite(d) && RealToInt32(d) == AsInt32(x) && static_cast<double>(RealToInt32(d)) == d;
    }
    case ValueKind::Int64: {
      const double d = NumberKindToDouble(y);
      return std::isfinite(d) && RealToInt64(d) == DecodeInt64(x) && static_cast<double>(RealToInt64(d)) == d;
    }
    default: return SameKindEqual(x, y);
  }
}

bool JS_AbstractEqualityComparison(ztval x, ztval y) {
  // Each continue changes an operand and tries the rules again. For "1" == true, the Bool becomes
  // 1, then the string becomes 1, and the third pass compares two Numbers.
  for (;;) {
    const ValueKind kx = Kind(x);
    const ValueKind ky = Kind(y);
    if (kx == ky) {
      switch (kx) {
        case ValueKind::Number: return RealOf(x) == RealOf(y);
        case ValueKind::Int32: return AsInt32(x) == AsInt32(y);
        case ValueKind::Int64: return DecodeInt64(x) == DecodeInt64(y);
        default: return SameKindEqual(x, y);
      }
    }
    const bool x_nullish = kx == ValueKind::Undefined || kx == ValueKind::Null;
    const bool y_nullish = ky == ValueKind::Undefined || ky == ValueKind::Null;
    if (x_nullish && y_nullish) return true;
    if (IsNumberKind(kx) && IsNumberKind(ky)) return NumberKindToDouble(x) == NumberKindToDouble(y);
    if (IsNumberKind(kx) && ky == ValueKind::String) {
      y = MakeRealValue(JS_ToNumber(y));
      continue;
    }
    if (kx == ValueKind::String && IsNumberKind(ky)) {
      x = MakeRealValue(JS_ToNumber(x));
      continue;
    }
    if (kx == ValueKind::String && ky == ValueKind::BigInt) {
      // Swapping lets the BigInt-and-String rule below be written for one order only.
      std::swap(x, y);
      continue;
    }
    if (kx == ValueKind::BigInt && ky == ValueKind::String) {
      const std::optional<BigIntValue> parsed = JS_StringToBigInt(y);
      return parsed && BigIntValue::Equals(GetBigIntValue(x), *parsed);
    }
    if (kx == ValueKind::Bool) {
      x = MakeRealValue(JS_ToNumber(x));
      continue;
    }
    if (ky == ValueKind::Bool) {
      y = MakeRealValue(JS_ToNumber(y));
      continue;
    }
    // Undefined and null are left out on purpose: an object compared with them is not converted
    // and ends at the final false.
    const auto primitive_kind = [](ValueKind k) {
      return IsNumberKind(k) || k == ValueKind::String || k == ValueKind::BigInt || k == ValueKind::Symbol;
    };
    if (ky == ValueKind::Object && primitive_kind(kx)) {
      y = JS_ToPrimitive(y, kHintDefault);
      continue;
    }
    if (kx == ValueKind::Object && primitive_kind(ky)) {
      x = JS_ToPrimitive(x, kHintDefault);
      continue;
    }
    if (kx == ValueKind::BigInt && IsNumberKind(ky)) std::swap(x, y);
    if (IsNumberKind(Kind(x)) && Kind(y) == ValueKind::BigInt) {
      // JS_IsInteger rejects fractions, NaN and infinities, so JS_ToInteger below neither
      // truncates nor clamps what it is given.
      if (!JS_IsInteger(x)) return false;
      return BigIntValue::Equals(GetBigIntValue(y), BigIntValue::FromInt64(JS_ToInteger(x)));
    }
    return false;
  }
}

ztval JS_AbstractRelationalComparison(ztval x, ztval y, bool left_first) {
  ztval px, py;
  // Conversion may call valueOf or toString, so its order is visible to scripts. A caller can ask
  // a > b as b < a with left_first false and still have a converted first.
  if (left_first) {
    px = JS_ToPrimitive(x, kHintNumber);
    py = JS_ToPrimitive(y, kHintNumber);
  } else {
    py = JS_ToPrimitive(y, kHintNumber);
    px = JS_ToPrimitive(x, kHintNumber);
  }
  const bool big_x = GetBigIntBox(px) != nullptr;
  const bool big_y = GetBigIntBox(py) != nullptr;
  if (big_x && big_y) {
    const BigIntValue a = GetBigIntValue(px);
    const BigIntValue b = GetBigIntValue(py);
    return MakeBool(BigIntValue::LessThan(a, b));
  }
  if (big_x && Is(py, ValueKind::String)) {
    const std::optional<BigIntValue> b = JS_StringToBigInt(py);
    // Text that does not parse as a BigInt gives undefined rather than false, just as NaN does on
    // the number path.
    return b ? MakeBool(BigIntValue::LessThan(GetBigIntValue(px), *b)) : kUndefinedValue;
  }
  if (big_y && Is(px, ValueKind::String)) {
    const std::optional<BigIntValue> a = JS_StringToBigInt(px);
    return a ? MakeBool(BigIntValue::LessThan(*a, GetBigIntValue(py))) : kUndefinedValue;
  }
  if (big_x) return CompareBigIntWithNumber(GetBigIntValue(px), JS_ToNumber(py), true);
  if (big_y) return CompareBigIntWithNumber(GetBigIntValue(py), JS_ToNumber(px), false);
  if (Is(px, ValueKind::String) && Is(py, ValueKind::String)) return MakeBool(StringLess(TextOf(px), TextOf(py)));
  const double a = JS_ToNumber(px);
  const double b = JS_ToNumber(py);
  if (std::isnan(a) || std::isnan(b)) return kUndefinedValue;
  return MakeBool(a < b);
}

int JS_DefaultSortCompare(ztval x, ztval y) {
  // The result is a value word, so it is compared with the true word; undefined must not count as
  // less. With NaN on either side this test fails, the equality fails too, and the answer is 1.
  if (JS_AbstractRelationalComparison(x, y, true) == MakeBoolValue(true)) return -1;
  return JS_AbstractEqualityComparison(x, y) ? 0 : 1;
}

}  // namespace zt
