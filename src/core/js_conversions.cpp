// ECMAScript type conversions.
#include "core/js_conversions.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/error_texts.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "core/utf8.h"
#include "core/value_text.h"

namespace zt {

namespace {

// Converts value words between primitives, booleans, numbers, strings, integers, array indexes and
// BigInts, mainly by switching on the word's kind. Objects go through JS_ToPrimitive, which may
// call script methods, and the primitive that comes back is then converted in turn. Number text is
// read by StringToNumber and written by NumberToText, while BigInt text has its own parser that
// keeps every digit. Unreadable number text gives NaN and unreadable BigInt text an empty
// optional; other failures are raised as script errors. Some pointer kinds can arrive without a
// payload, which many conversions handle as a separate case.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Value words of pointer kinds may carry no pointer at all ("null" strings, empty boxes).
bool HasPayload(ztval v) { return GetValuePointer(v) != nullptr; }

// The digit value of a character in the radix, or -1.
int DigitValue(char c, int radix) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
  // 'f' has the value 15, which passes in radix 16 and becomes -1 in radix 10. The terminating
  // zero also gives -1, so digit loops stop at the end of the text by themselves.
  return d < radix ? d : -1;
}

}  // namespace

WellKnownSymbols& GetWellKnownSymbolKeys() { return GetVMState().well_known_symbols; }

bool IsPrimitiveValue(ztval v) {
  switch (Kind(v)) {
    case ValueKind::Number:
    case ValueKind::String:
    case ValueKind::Int32:
    case ValueKind::Undefined:
    case ValueKind::Int64:
    case ValueKind::Null:
    case ValueKind::Bool:
    case ValueKind::BigInt:
    case ValueKind::Symbol: return true;
    default: return false;
  }
}

// Takes a decoded code point, not a byte: values from 0xA0 up span several bytes in UTF-8, so
// callers step with Utf8NextCodepoint.
bool IsStrWhiteSpaceChar(uint32_t c) {
  return (c >= 9 && c <= 13) || c == 32 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

ztval JS_ToPrimitive(ztval v, uint8_t hint) {
  if (IsPrimitiveValue(v)) return v;
  QXObjectBase* object = ValueAsObject(v);
  if (!object) RaiseError(log::Format("unhandled type for JS_ToPrimitive ({})", static_cast<int>(Kind(v))));
  // An object's own conversion method under this symbol takes precedence; only undefined or null
  // there leads to valueOf and toString.
  const ztval exotic = object->Get(GetWellKnownSymbols().to_primitive);
  if (exotic == kUndefinedValue || exotic == kNullValue) {
    // JS_OrdinaryToPrimitive raises an error for the default hint, so it is mapped to the number
    // hint before the call.
    return JS_OrdinaryToPrimitive(object, hint == kHintDefault ? kHintNumber : hint);
  }
  if (!JS_IsCallable(exotic)) ThrowTypeError(kNotCallable);
  const char* hint_text = "default";
  if (hint == kHintString) hint_text = "string";
  if (hint == 1 || hint == 4 || hint == 7 || hint == 9) hint_text = "number";
  const ztval argument = MakeStringValueFromCString(hint_text);
  const ztval result = JS_Call(v, exotic, 1, &argument);
  // Together with the primitive check in JS_OrdinaryToPrimitive, this ensures that no Object word
  // is returned, so callers that convert the result again do not loop.
  if (Is(result, ValueKind::Object)) ThrowTypeError("ES2020 - 7.1.1 - 2.e.iii");
  return result;
}

ztval JS_OrdinaryToPrimitive(QXObjectBase* object, uint8_t hint) {
  const char* order[2];
  if (hint == 1 || hint == 4 || hint == 7) {
    order[0] = "valueOf", order[1] = "toString";
  } else if (hint == kHintString) {
    order[0] = "toString", order[1] = "valueOf";
  } else {
    RaiseError("unhandled type for JS_OrdinaryToPrimitive");
  }
  for (const char* name : order) {
    const auto key = FindName(name);  // a name never interned cannot be a property
    if (!key) continue;
    const ztval method = object->Get(*key);
    // A missing or non-callable method is skipped, not an error. An object result is skipped too:
    // with a number hint, a valueOf that returns the object itself leaves the answer to toString.
    if (!JS_IsCallable(method)) continue;
    const ztval result = JS_Call(MakeObjectValue(object), method, 0, nullptr);
    if (IsPrimitiveValue(result)) return result;
  }
  ThrowTypeError("ES2020 - 7.1.1.1 - 6");
}

bool JS_ToBoolean(ztval v) {
  switch (Kind(v)) {
    case ValueKind::Number: {
      const double d = RealOf(v);
      // Both zeros compare equal to 0, so -0 is false as well; NaN needs its own test because NaN
      // != 0 is true.
      return d != 0 && !std::isnan(d);
    }
    case ValueKind::Int32: return AsInt32(v) != 0;
    case ValueKind::Int64: return DecodeInt64(v) != 0;
    case ValueKind::Bool: return AsBool(v);
    case ValueKind::Undefined:
    case ValueKind::Null: return false;
    case ValueKind::String:
      // Only the size counts, so "0" and " " are true. A string without a payload leaves the
      // switch and raises the error at the end.
      if (QXString* s = ValueAsString(v)) return s->size() != 0;
      break;
    case ValueKind::Object: return true;
    case ValueKind::BigInt:
      if (HasPayload(v)) {
        const BigIntValue& b = GetBigIntPayload(v);
        for (int32_t digit : b.digits) {
          if (digit != 0) return true;
        }
        return false;
      }
      break;
    case ValueKind::Symbol:
      if (HasPayload(v)) return true;
      break;
    case ValueKind::Unset: ThrowReferenceError("Variable is undefined");
    default: break;
  }
  RaiseError(log::Format("unhandled type ({}) for JS_ToBoolean", static_cast<int>(Kind(v))));
}

double StringToNumber(const char* text) {
  const char* p = text;
  // Leading white space; nothing after it reads as +0.
  for (;;) {
    // Decoding advances a copy, and p follows only past white space, so p stops on the first
    // character of the number itself.
    const char* next = p;
    const uint32_t c = Utf8NextCodepoint(&next);
    if (c == 0) return 0;
    if (!IsStrWhiteSpaceChar(c)) break;
    p = next;
  }
  // Text that matches none of the forms below, such as "abc", keeps this NaN and leaves the cursor
  // at its start.
  double value = kNaN;
  const char* cursor = p;
  const char c = p[0];
  const char n = p[1];
  int radix = 0;
  if (c == '0' && (n == 'x' || n == 'X')) radix = 16;
  if (c == '0' && (n == 'o' || n == 'O')) radix = 8;
  if (c == '0' && (n == 'b' || n == 'B')) radix = 2;
  if (radix != 0) {
    cursor = p + 2;
    // A prefix needs at least one digit, so "0x" and "0b2" are NaN. In "0b12" the loop stops at
    // the 2, and the trailing check then rejects the text.
    if (DigitValue(*cursor, radix) < 0) return kNaN;
    uint64_t accumulated = 0;  // wraps as the signed 64-bit accumulation would
    for (int d; (d = DigitValue(*cursor, radix)) >= 0; ++cursor) accumulated = accumulated * radix + d;
    value = static_cast<double>(static_cast<int64_t>(accumulated));
  } else if (c == '+' || c == '-') {
    if (StartsWith(p + 1, "Infinity")) {
      value = c == '+' ? kInfinity : -kInfinity;
      // Nine characters are consumed: the sign and the eight letters of Infinity.
      cursor = p + 9;
    } else {
      char* end = nullptr;
      // When strtod reads nothing, as for "+" alone, it leaves end at p; the trailing check then
      // meets the sign and answers NaN.
      value = std::strtod(p, &end);
      cursor = end;
      // A sign before a lowercase hexadecimal literal.
      if (cursor - p > 2 && p[2] == 'x') return kNaN;
    }
  } else if (c == 'I' && StartsWith(p, "Infinity")) {
    // Only this exact spelling is matched. Words that strtod would accept, such as "inf" or "nan",
    // cannot reach the unsigned strtod branch, which demands a digit or a point first.
    value = kInfinity;
    cursor = p + 8;
  } else if (c == '.' || (c >= '0' && c <= '9')) {
    char* end = nullptr;
    value = std::strtod(p, &end);
    cursor = end;
  }
  // After the number only white space may follow: "12 " gives 12 and "12px" gives NaN.
  for (;;) {
    const char* next = cursor;
    const uint32_t cp = Utf8NextCodepoint(&next);
    if (cp == 0) return value;
    if (!IsStrWhiteSpaceChar(cp)) return kNaN;
    cursor = next;
  }
}

double JS_ToNumber(ztval v) {
  switch (Kind(v)) {
    case ValueKind::Number: return RealOf(v);
    case ValueKind::Int32: return AsInt32(v);
    case ValueKind::Int64: return static_cast<double>(DecodeInt64(v));
    case ValueKind::Bool: return AsBool(v) ? 1 : 0;
    case ValueKind::Null: return 0;
    case ValueKind::String: {
      QXString* s = ValueAsString(v);
      // A string without a payload is NaN, unlike the empty string, which StringToNumber reads as
      // 0.
      return s ? StringToNumber(s->c_str()) : kNaN;
    }
    case ValueKind::BigInt:
      if (!HasPayload(v)) return kNaN;
      ThrowTypeError("Cannot convert BigInt to number");
    case ValueKind::Symbol:
      if (!HasPayload(v)) return kNaN;
      ThrowTypeError("Cannot convert Symbol to number");
    case ValueKind::Unset: ThrowReferenceError("Cannot convert unset value to a number");
    case ValueKind::ResourceRef: return static_cast<double>(ResourcePayload(v));
    case ValueKind::Object:
    case ValueKind::TaggedNative: {
      // The host is asked first and may answer with an id for the value. Only without an answer
      // does the value go through JS_ToPrimitive, which can run script code.
      if (auto value_to_id = GetVMHostHooks().value_to_id) {
        if (const auto id = value_to_id(v, true)) return *id;
      }
      return JS_ToNumber(JS_ToPrimitive(v, kHintNumber));
    }
    default: return kNaN;  // undefined, pointer, kind 0
  }
}

ztval JS_ToNumeric(ztval v) {
  const ztval primitive = JS_ToPrimitive(v, kHintNumber);
  // BigInts must leave before JS_ToNumber, which throws for them. The operand is reduced to a
  // primitive once, so script methods run once.
  if (Is(primitive, ValueKind::BigInt)) return primitive;
  return MakeRealValue(JS_ToNumber(primitive));
}

std::string NumberToText(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  // Covers -0 too, which prints without a sign.
  if (d == 0) return "0";
  // The shortest digits that read back as d, from the scientific form "d.ddde±x".
  char sci[32];
  // The sign is dropped here and put back when out is built. The shortest form needs at most 17
  // digits, a point and an exponent such as e-308, so 32 characters hold it.
  const auto written = std::to_chars(sci, sci + sizeof sci, std::fabs(d), std::chars_format::scientific);
  const std::string_view form(sci, static_cast<size_t>(written.ptr - sci));
  const size_t e = form.find('e');
  std::string digits(form.substr(0, e));
  if (digits.size() > 1) digits.erase(1, 1);  // the point
  int exponent = 0;
  // std::from_chars accepts a minus but not a plus, so a plus is stepped over. For 125 the form is
  // "1.25e+02", giving digits "125" and exponent 2.
  std::from_chars(form.data() + e + (form[e + 1] == '+' ? 2 : 1), form.data() + form.size(), exponent);
  // n is the position of the decimal point relative to the first digit, k the digit count.
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;
  std::string out = d < 0 ? "-" : "";
  // Whole numbers are padded with zeros: 1500 has digits "15", k 2 and n 4, so two zeros follow.
  // With n at most 21, 1e21 (n 22) goes to the exponent form.
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out += digits.substr(0, static_cast<size_t>(n)) + "." + digits.substr(static_cast<size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-n), '0');
    out += digits;
  } else {
    out += digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    out += n - 1 < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(n - 1));
  }
  return out;
}

QXString* JS_ToString(ztval v) {
  switch (Kind(v)) {
    case ValueKind::String:
      if (QXString* s = ValueAsString(v)) return s;
      break;
    case ValueKind::Object:
      // The second call receives a primitive, since JS_ToPrimitive never returns an Object word,
      // so the recursion does not repeat.
      if (ValueAsObject(v)) return JS_ToString(JS_ToPrimitive(v, kHintString));
      break;
    case ValueKind::Number: return QXString::FromStdString(NumberToText(RealOf(v)));
    case ValueKind::Int32: return QXString::FromStdString(NumberToText(AsInt32(v)));
    case ValueKind::Int64: return QXString::FromStdString(NumberToText(static_cast<double>(DecodeInt64(v))));
    case ValueKind::Undefined: return QXString::FromCString("undefined");
    case ValueKind::Null: return QXString::FromCString("null");
    case ValueKind::Bool: return QXString::FromCString(AsBool(v) ? "true" : "false");
    case ValueKind::BigInt:
      if (HasPayload(v)) return QXString::FromStdString(BigIntToDecimalString(GetBigIntPayload(v)));
      break;
    case ValueKind::Symbol:
      if (HasPayload(v)) ThrowTypeError("Cannot coerce Symbol to String");
      break;
    default: break;
  }
  // Reached by kinds without a text form, such as unset words, and by pointer kinds with no
  // payload; they get this placeholder instead of an error.
  return QXString::FromCString("[[unknown]]");
}

int32_t ToNumberAsInt(ztval v) {
  const double d = JS_ToNumber(v);
  if (!std::isfinite(d)) return 0;
  if (std::fabs(d) < 9223372036854775808.0) [[likely]] return RealToInt32(d);
  // Beyond the 64-bit range the truncation cannot carry the low bits; fmod of an integral double is exact.
  double m = std::fmod(std::trunc(d), 4294967296.0);
  // fmod keeps the sign of d, and converting a negative double to uint32_t is undefined, so m is
  // first moved into 0 to 2^32. For d = -(2^63 + 2048), m is -2048, becomes 4294965248, and ends
  // as the int32 -2048.
  if (m < 0) m += 4294967296.0;
  return static_cast<int32_t>(static_cast<uint32_t>(m));
}

double JS_ToIntegerOrInfinity(ztval v) {
  const double d = JS_ToNumber(v);
  // Only NaN becomes 0. Infinities pass through, which lets JS_ToInteger clamp them and JS_ToIndex
  // reject them.
  if (std::isnan(d)) return 0;
  return std::trunc(d) + 0.0;  // + 0.0 turns -0 into +0
}

int64_t JS_ToInteger(ztval v) {
  const double d = JS_ToIntegerOrInfinity(v);
  // INT64_MAX has no exact double; 2^63 is the nearest one above it. The test must therefore
  // include equality, because casting 2^63 to int64_t is undefined.
  if (d >= 9223372036854775808.0) return INT64_MAX;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(d);
}

int64_t ToFiniteNumberOrZero(ztval v) {
  const double d = JS_ToNumber(v);
  // Infinities give 0 here, where JS_ToInteger would give the 64-bit limits.
  if (!std::isfinite(d)) return 0;
  return RealToInt64(d);
}

bool JS_IsInteger(ztval v) {
  switch (Kind(v)) {
    case ValueKind::Int32:
    case ValueKind::Int64: return true;
    case ValueKind::Number: {
      const double d = RealOf(v);
      // The bounds are uneven because -2^63 fits in int64_t and 2^63 does not. They also keep the
      // cast below defined.
      if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return false;
      return static_cast<double>(static_cast<int64_t>(d)) == d;
    }
    default: return false;
  }
}

int64_t ClampToLength(int64_t n) {
  // This is 2^53 - 1, the largest integer up to which doubles represent every integer exactly.
  constexpr int64_t kMaxLength = 9007199254740991;
  return n < 0 ? 0 : (n > kMaxLength ? kMaxLength : n);
}

int64_t JS_LengthOfArrayLike(QXObjectBase* object) {
  // A length of undefined or NaN becomes 0 through JS_ToInteger, and so does a negative one
  // through the clamp.
  return ClampToLength(JS_ToInteger(object->Get(GetStandardNames().length)));
}

bool IsNumberKindValue(ztval v) {
  const ValueKind k = Kind(v);
  return k == ValueKind::Number || k == ValueKind::Int32 || k == ValueKind::Int64;
}

bool JS_IsNaN(ztval v) { return std::isnan(JS_ToNumber(v)); }

ztval JS_ToIndex(ztval v) {
  if (v == kUndefinedValue) return MakeRealValue(0);
  // Decided on the double, so magnitudes beyond the 64-bit range cannot wrap into range.
  const double integer = JS_ToIntegerOrInfinity(v);
  // The test follows truncation, so -0.5 has already become 0 and passes while -1 throws.
  if (integer < 0) ThrowRangeError("ES2020 7.1.22.2.b");
  if (integer > 9007199254740991.0) ThrowRangeError("ES2020 7.1.22.2.d");
  return MakeRealValue(integer + 0.0);  // -0 becomes +0
}

uint8_t JS_ToUint8Clamp(ztval v) {
  const double d = JS_ToNumber(v);
  if (std::isnan(d) || d <= 0) return 0;
  if (d >= 255) return 255;
  const double f = std::floor(d);
  // From here d lies strictly between 0 and 255, so f is at most 254 and f + 1 still fits in a
  // byte.
  if (f + 0.5 < d) return static_cast<uint8_t>(f + 1);
  if (d < f + 0.5) return static_cast<uint8_t>(f);
  // An exact half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  const auto even = static_cast<uint8_t>(f);
  return even % 2 == 0 ? even : static_cast<uint8_t>(even + 1);
}

ztval JS_RequireObjectCoercible(ztval v) {
  if (v == kUndefinedValue || v == kNullValue || Is(v, ValueKind::Unset)) {
    ThrowTypeError("ES2020 7.2.1 - Could not convert to an Object");
  }
  return v;
}

// Looks at the kind alone and converts nothing, so an object answers 0 even if its conversion
// would throw. Bool, null and undefined answer 1 although JS_ToNumber accepts them.
int IsUncoercibleValue(ztval v) {
  switch (Kind(v)) {
    case ValueKind::Number:
    case ValueKind::String:
    case ValueKind::Object:
    case ValueKind::Int32:
    case ValueKind::Int64: return 0;
    default: return 1;
  }
}

ztval JS_CanonicalNumericIndexString(ztval string) {
  QXString* s = RequireString(string);
  const double n = JS_ToNumber(string);
  // The text is canonical only if it survives the round trip: "1" returns 1, while "01" and "1e3"
  // print as "1" and "1000" and give undefined.
  return NumberToText(n) == s->view() ? MakeRealValue(n) : kUndefinedValue;
}

namespace {

// The text after its leading white space.
const char* SkipStrWhiteSpace(const char* p) {
  for (;;) {
    const char* next = p;
    const uint32_t c = Utf8NextCodepoint(&next);
    if (c == 0 || !IsStrWhiteSpaceChar(c)) return p;
    p = next;
  }
}

}  // namespace

ztval JS_ParseInt(int32_t argc, const ztval* argv) {
  if (argc < 1) return MakeRealValue(kNaN);
  const QXString* s = JS_ToString(argv[0]);
  const char* p = SkipStrWhiteSpace(s->c_str());
  double sign = 1;
  // The sign is consumed before the radix prefix is looked for, so "-0x1F" reads as -31.
  if (*p == '+' || *p == '-') sign = *p++ == '-' ? -1 : 1;
  int radix = 10;
  bool default_radix = true;
  if (argc > 1) {
    const double r = JS_ToNumber(argv[1]);
    // A radix that is NaN, infinite or truncates to 0 counts as not given and leaves the default
    // of 10, with prefix detection still on.
    const double truncated = std::isfinite(r) ? std::trunc(r) : 0;
    if (truncated != 0) {
      if (truncated < 2 || truncated > 36) return MakeRealValue(kNaN);
      radix = static_cast<int>(truncated);
      default_radix = false;
    }
  }
  // The prefix counts only for a default or explicit radix of 16. With radix 10 given, "0x1F"
  // reads the 0, stops at the x and returns 0.
  if ((default_radix || radix == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    radix = 16;
  }
  if (DigitValue(*p, radix) < 0) return MakeRealValue(kNaN);
  double value = 0;
  // Reading stops at the first character that is not a digit, so "42px" gives 42. The sum is a
  // double, so long inputs lose precision instead of wrapping.
  for (int d; (d = DigitValue(*p, radix)) >= 0; ++p) value = value * radix + d;
  return MakeRealValue(sign * value);
}

ztval JS_ParseFloat(int32_t argc, const ztval* argv) {
  if (argc < 1) return MakeRealValue(kNaN);
  const QXString* s = JS_ToString(argv[0]);
  // strtod would read hexadecimal literals: the text is cut before its first x, in either case.
  std::string text(SkipStrWhiteSpace(s->c_str()));
  // Without an x, find_first_of returns npos and the minimum keeps the full size. "0x1F" is cut to
  // "0" and gives 0.
  text.resize(std::min(text.size(), text.find_first_of("xX")));
  // strtod leaves errno alone on success, so an older ERANGE would otherwise be taken for this
  // call's.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  const bool overflowed = errno == ERANGE && std::isinf(v);
  // No characters consumed means no number. strtod also accepts infinity in other letter cases, so
  // an infinite result from text starting with a lower-case i is refused.
  if (end == text.c_str() || overflowed || (!std::isfinite(v) && text[0] == 'i')) return MakeRealValue(kNaN);
  return MakeRealValue(v);
}

// ---- BigInt operands

QXBigIntBox* GetBigIntBox(ztval v) {
  // The box is sought in three places: the word itself, the object's internal value, then its own
  // [[BigIntData]] slot. A null result covers both other kinds and a BigInt word without a
  // payload.
  if (Is(v, ValueKind::BigInt)) return static_cast<QXBigIntBox*>(static_cast<TracedGCBase*>(GetValuePointer(v)));
  QXObjectBase* object = ValueAsObject(v);
  if (!object) return nullptr;
  if (Is(object->internal_value(), ValueKind::BigInt)) return GetBigIntBox(object->internal_value());
  const auto key = FindName("[[BigIntData]]");  // never interned: no object has the slot
  if (!key) return nullptr;
  const ztval data = object->GetOwnValue(*key);
  return Is(data, ValueKind::BigInt) ? GetBigIntBox(data) : nullptr;
}

BigIntValue GetBigIntValue(ztval v) {
  QXBigIntBox* box = GetBigIntBox(v);
  if (!box) ThrowTypeError("BigIntData not found");
  // Normalising works on a copy, so the boxed value, which other words may share, stays unchanged.
  BigIntValue copy = box->value;
  copy.Normalise(true, false);
  return copy;
}

std::optional<BigIntValue> JS_StringToBigInt(ztval string) {
  QXString* s = ValueAsString(string);
  // A missing payload reads as zero, like empty or blank text. The empty optional is kept for
  // malformed text.
  if (!s) return BigIntValue::FromInt64(0);
  const char* p = s->c_str();
  const char* const end = p + std::strlen(p);  // the text ends at its first zero byte
  auto skip_space = [](const char* at) {
    for (;;) {
      const char* next = at;
      const uint32_t c = Utf8NextCodepoint(&next);
      if (c == 0 || !IsStrWhiteSpaceChar(c)) return at;
      at = next;
    }
  };
  p = skip_space(p);
  if (p == end) return BigIntValue::FromInt64(0);
  BigIntValue value = BigIntValue::FromInt64(0);
  int radix = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) radix = 16;
  if (p[0] == '0' && (p[1] == 'o' || p[1] == 'O')) radix = 8;
  if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) radix = 2;
  if (radix != 0) {
    p += 2;
    if (DigitValue(*p, radix) < 0) return std::nullopt;
    for (int d; (d = DigitValue(*p, radix)) >= 0; ++p) {
      // Accumulates without the 64-bit wrap of StringToNumber: "0x1F" goes from 1 to 1 * 16 + 15 =
      // 31.
      value = BigIntValue::Add(value.MultiplySmall(radix), BigIntValue::FromInt64(d));
    }
  } else {
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // A sign needs a digit after it. Signed prefixes fail as well: "-0x1F" comes down this branch,
    // reads the 0 and stops at the x, short of the end.
    if (*p < '0' || *p > '9') return std::nullopt;
    const char* first = p;
    while (*p >= '0' && *p <= '9') ++p;
    // Nine decimal digits per base digit, from the least significant end.
    value.digits.clear();
    // Digits are stored least significant first in base 10^9: "12345678901" pushes 345678901 and
    // then 12. Nine decimal digits stay below 10^9, so each group fits in int32_t.
    for (const char* stop = p; stop > first;) {
      const char* start = stop - 9 > first ? stop - 9 : first;
      int32_t digit = 0;
      for (const char* c = start; c < stop; ++c) digit = digit * 10 + (*c - '0');
      value.digits.push_back(digit);
      stop = start;
    }
    value.non_negative = !negative;
    value.Normalise(true, false);
  }
  // Only white space may remain, so "12n" and "1.5" are refused.
  if (skip_space(p) != end) return std::nullopt;
  return value;
}

ztval StringToBigIntOrNaN(ztval string) {
  const std::optional<BigIntValue> value = JS_StringToBigInt(string);
  // Callers tell failure by the kind of the result: a BigInt on success, a NaN Number otherwise.
  return value ? MakeBigIntValue(*value) : MakeRealValue(kNaN);
}

ztval JS_ToBigInt(ztval v) {
  const ztval primitive = JS_ToPrimitive(v, kHintNumber);
  switch (Kind(primitive)) {
    case ValueKind::BigInt: return primitive;
    case ValueKind::Bool: return MakeBigIntValue(BigIntValue::FromInt32(AsBool(primitive) ? 1 : 0));
    case ValueKind::String: {
      const std::optional<BigIntValue> value = JS_StringToBigInt(primitive);
      if (!value) ThrowSyntaxError("Cannot convert String to BigInt");
      return MakeBigIntValue(*value);
    }
    case ValueKind::Number:
    case ValueKind::Int32:
    case ValueKind::Int64:
    case ValueKind::Undefined:
    // Number kinds are refused even when integral; JS_NumberToBigInt is the conversion that
    // accepts them.
    case ValueKind::Null: ThrowTypeError("Cannot convert Number to BigInt");
    case ValueKind::Object: ThrowTypeError("Cannot convert Object to BigInt");
    case ValueKind::Symbol: ThrowTypeError("Cannot convert Symbol to BigInt");
    default: ThrowTypeError("Cannot convert to BigInt");
  }
}

namespace {

// The exact value of a finite integral double: its 53-bit mantissa times a power of two.
BigIntValue BigIntFromIntegralDouble(double d) {
  int exponent = 0;
  const double fraction = std::frexp(d, &exponent);
  // frexp gives d as a fraction of magnitude 0.5 up to 1 times 2^exponent. An exponent of at most
  // 53 means d is below 2^53 in magnitude, so the cast is exact.
  if (exponent <= 53) return BigIntValue::FromInt64(static_cast<int64_t>(d));
  // Scaling the fraction by 2^53 makes it a whole number without rounding. For 2^60 the fraction
  // is 0.5 and the exponent 61, so the mantissa 2^52 is shifted left by 8.
  const auto mantissa = static_cast<int64_t>(std::ldexp(fraction, 53));
  return BigIntValue::ShiftLeft(BigIntValue::FromInt64(mantissa), exponent - 53);
}

}  // namespace

ztval JS_NumberToBigInt(ztval v) {
  if (Is(v, ValueKind::Int32)) return MakeBigIntValue(BigIntValue::FromInt64(AsInt32(v)));
  // Int64 is taken directly because going through a double would round values beyond 2^53.
  if (Is(v, ValueKind::Int64)) return MakeBigIntValue(BigIntValue::FromInt64(DecodeInt64(v)));
  // Kinds other than numbers become NaN and so end in the RangeError below, without any conversion
  // being tried.
  const double d = IsNumberKindValue(v) ? JS_ToNumber(v) : kNaN;
  if (!std::isfinite(d) || std::trunc(d) != d) ThrowRangeError("ES2020 20.2.1.1.1 - Input is not an integer value");
  return MakeBigIntValue(BigIntFromIntegralDouble(d));
}

namespace {

// ToBigInt of the value taken modulo 2^64: the remainder keeps the dividend's sign, in (-2^64, 2^64).
BigIntValue BigIntModulo64(ztval v) {
  const BigIntValue n = GetBigIntValue(JS_ToBigInt(v));
  return BigIntValue::Remainder(n, BigIntValue::ShiftLeft(BigIntValue::FromInt32(1), 64));
}

}  // namespace

ztval JS_ToBigInt64(ztval v) {
  BigIntValue r = BigIntModulo64(v);
  const BigIntValue half = BigIntValue::ShiftLeft(BigIntValue::FromInt32(1), 63);
  // Moves the upper half of the unsigned range to the negatives by taking off 2^64: 2^64 - 1
  // becomes -1 and 2^63 becomes -2^63.
  if (BigIntValue::GreaterOrEqual(r, half)) r = BigIntValue::Subtract(r, BigIntValue::ShiftLeft(half, 1));
  return MakeInt64Value(BigIntValue::ToInt64(r));
}

// The result is an Int64 word, the same kind JS_ToBigInt64 returns, so the word itself does not
// say whether it is to be read as unsigned.
ztval JS_ToBigUint64(ztval v) { return MakeInt64Value(BigIntValue::ToInt64(BigIntModulo64(v))); }

}  // namespace zt
