// Number and Boolean: constructors, wrappers and prototypes.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/core.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_array.h"
#include "ecmascript/js_errors.h"
#include "ecmascript/js_iterators.h"
#include "ecmascript/js_operations.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {

namespace {

// Implements the script-visible Number and Boolean built-ins: conversion when called, wrapper
// objects under new, the prototype methods and the constants on Number. The two binding tables
// near the end tie native functions to script names, and the family records hand those tables over
// together with the functions that build the prototypes. A Number.prototype method first unwraps
// its receiver through ThisNumberValue, then checks its argument, then builds text from digits.
// The prototypes live in the realm and carry primitive data of their own, so they must be stored
// there before anything is attached to them, and the constants need the global Number to exist.
constexpr double kMaxSafeInteger = 9007199254740991.0;
constexpr double kTwoTo53 = 9007199254740992.0;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The wrapped primitive is stored as a property under this interned name, so the code that seeds
// the prototype and the code that unwraps a receiver must both take the key from here.
KeyId NumberDataKey() { return InternName("[[NumberData]]"); }
KeyId BooleanDataKey() { return InternName("[[BooleanData]]"); }

// A script number may be held as a double or as either integer kind, so a test for Number alone
// would miss integers. No conversion happens: a string such as "5" is not a number here.
bool IsNumberKind(ztval v) {
  const ValueKind k = Kind(v);
  return k == ValueKind::Number || k == ValueKind::Int32 || k == ValueKind::Int64;
}

// Number(value): +0 without an argument; a BigInt gives the nearest double.
ztval NumberOf(std::optional<ztval> value) {
  // An absent argument is kept apart from an undefined one: Number() is +0, while
  // Number(undefined) goes on to JS_ToNumber and gives NaN.
  if (!value) return MakeRealValue(0);
  // Converting to a primitive first lets an object that yields a BigInt reach the branch below,
  // and means JS_ToNumber later gets a primitive, so the object's conversion methods are not run a
  // second time.
  const ztval primitive = JS_ToPrimitive(*value, kHintNumber);
  // Going through decimal text rounds once, whatever the size: 9007199254740993 lies halfway
  // between two doubles and becomes 9007199254740992. A BigInt value with a null pointer has no
  // payload to read and falls through to JS_ToNumber.
  if (Is(primitive, ValueKind::BigInt) && GetValuePointer(primitive)) {
    // strtod rounds the decimal text correctly, an exact half to even.
    return MakeRealValue(std::strtod(BigIntToDecimalString(GetBigIntPayload(primitive)).c_str(), nullptr));
  }
  return MakeRealValue(JS_ToNumber(primitive));
}

// Gives the primitive number behind a method's receiver, or throws a TypeError with the caller's
// message. Nothing is coerced: a string receiver throws, and so does an object without number
// data. Callers run this before looking at their argument, so a bad receiver is reported ahead of
// a bad digit count or radix.
ztval ThisNumberValue(ztval v, const char* message) {
  if (QXObjectBase* object = ValueAsObject(v)) {
    if (object->HasProperty(NumberDataKey())) return object->Get(NumberDataKey());
  } else if (IsNumberKind(v)) {
    return v;
  }
  ThrowTypeError(message);
}


// The digits of v in the radix: the integer part exactly while it stays below 2^53 (above that its
// low digits are not represented and read as zeros); fraction digits only while they still tell v
// from its neighbouring doubles, the last one rounded to even, so the text is the shortest that reads
// back as v.
std::string RadixText(double v, int radix) {
  // The table stops at 'z', so the radix must lie in 2 to 36. v must be finite as well: an
  // infinite integer part would never leave the zero-writing loop further down.
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  const bool negative = v < 0;
  if (negative) v = -v;
  double integer = std::floor(v);
  double fraction = v - integer;
  // delta is half the distance to the next double up, the point below which further digits no
  // longer matter. For the tiniest values that half rounds to zero, and the loop test fraction >=
  // delta would then hold for ever, hence the floor of denorm_min.
  double delta = std::max(0.5 * (std::nextafter(v, kInfinity) - v), std::numeric_limits<double>::denorm_min());
  std::string fraction_digits;
  if (fraction >= delta) {
    do {
      // Fraction and tolerance are scaled together, so they stay comparable at each place. For 0.5
      // in radix 2 the fraction becomes 1, the digit 1 is written, nothing remains and the text is
      // "0.1".
      fraction *= radix;
      delta *= radix;
      const int digit = static_cast<int>(fraction);
      fraction_digits += kDigits[digit];
      fraction -= digit;
      // Rounding up is allowed only when the next value up at this place is still within the
      // tolerance of v; otherwise another digit is produced. A tie looks at the parity of the
      // digit just written.
      if ((fraction > 0.5 || (fraction == 0.5 && (digit & 1))) && fraction + delta > 1) {
        // Round up, carrying through the digits already written and into the integer part.
        for (;;) {
          if (fraction_digits.empty()) {
            integer += 1;
            break;
          }
          const char c = fraction_digits.back();
          const int last = c > '9' ? c - 'a' + 10 : c - '0';
          // A digit that is already the highest of the radix is dropped, not turned into 0, so a
          // carry leaves no trailing zeros. If it eats every fraction digit, the integer part
          // takes it and no point is printed.
          fraction_digits.pop_back();
          if (last + 1 < radix) {
            fraction_digits += kDigits[last + 1];
            break;
          }
        }
        break;
      }
    } while (fraction >= delta);
  }
  std::string reversed;
  // Digits come out lowest first and are reversed at the end, so the zeros pushed here become the
  // low end of the number.
  while (integer / radix >= kTwoTo53) {
    integer /= radix;
    reversed += '0';
  }
  // The body runs at least once, so an integer part of zero still prints "0". For 255 in radix 16
  // the remainders are 15 and 15, giving "ff". Subtracting the remainder first keeps the division
  // exact.
  do {
    const double remainder = std::fmod(integer, radix);
    reversed += kDigits[static_cast<int>(remainder)];
    integer = (integer - remainder) / radix;
  } while (integer > 0);
  std::string text = negative ? "-" : "";
  text.append(reversed.rbegin(), reversed.rend());
  if (!fraction_digits.empty()) text += '.' + fraction_digits;
  return text;
}

// ---- Decimal forms

// The exact decimal digits of a finite non-zero |v| (first digit not 0, trailing zeros dropped) and the
// power of ten of the first digit. Every double's expansion ends within 767 significant digits.
struct DecimalDigits {
  // Digits are stored without a point: 1.5 is "15" with exponent 0, and 0.015 has the same digits
  // in shortest form with exponent -2.
  std::string digits;
  int exponent = 0;
};

DecimalDigits ExactDigits(double v) {
  // Rounding decisions need the exact expansion, because a shortened one can turn a value just
  // under a half into a half. 1.005 is really 1.00499..., so three significant digits give 1.00,
  // not 1.01.
  const std::string text = fmt::format("{:.780e}", std::fabs(v));
  const size_t e = text.find('e');
  DecimalDigits out;
  // Takes the digit before the point and those after it, skipping the point at index 1. The first
  // digit of a non-zero value is not 0, so dropping trailing zeros leaves at least one digit.
  out.digits = text.substr(0, 1) + text.substr(2, e - 2);
  out.digits.erase(out.digits.find_last_not_of('0') + 1);
  out.exponent = std::stoi(text.substr(e + 1));
  return out;
}

// The shortest digits that read back as |v|.
DecimalDigits ShortestDigits(double v) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(v), std::chars_format::scientific);
  const std::string text(buffer, result.ptr);
  const size_t e = text.find('e');
  DecimalDigits out;
  // A one-digit result such as "5e+00" has no point, so 'e' is at index 1. Without the test, e - 2
  // would wrap round and the exponent text would be taken as digits.
  out.digits = text.substr(0, 1) + (e > 2 ? text.substr(2, e - 2) : "");
  out.exponent = std::stoi(text.substr(e + 1));
  return out;
}

// Rounds to `count` significant digits, an exact half away from zero (the larger of two equally near
// results, as the number methods choose), padding with zeros.
DecimalDigits RoundDigits(DecimalDigits d, size_t count) {
  // The deciding digit has to be read before resize cuts it off. When there are no more than
  // `count` digits nothing is lost, and resize only pads with zeros.
  const bool up = d.digits.size() > count && d.digits[count] >= '5';
  d.digits.resize(count, '0');
  if (up) {
    size_t i = count;
    while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
    if (i == 0) {
      // All kept digits were 9 and are now 0. For "999" with exponent 0 and a count of 2, "00"
      // becomes "100", then "10" with exponent 1, so the length stays at `count`.
      d.digits.insert(d.digits.begin(), '1');
      d.digits.pop_back();
      ++d.exponent;
    } else {
      ++d.digits[i - 1];
    }
  }
  return d;
}

// "d.ddde+x": the exponent without leading zeros.
std::string ExponentialText(const std::string& sign, const DecimalDigits& d) {
  // Needs at least one digit. The point is written only when more follow, so "5" with exponent 0
  // gives "5e+0" and "15" with exponent -7 gives "1.5e-7".
  std::string text = sign + d.digits.substr(0, 1);
  if (d.digits.size() > 1) text += '.' + d.digits.substr(1);
  text += d.exponent < 0 ? "e-" : "e+";
  return text + std::to_string(std::abs(d.exponent));
}

ztval NonFiniteText(double v) {
  if (std::isnan(v)) return MakeStringValueFromCString("NaN");
  return MakeStringValueFromCString(v > 0 ? "Infinity" : "-Infinity");
}

// "%.*f" of |v| with every digit of its expansion, rounded here at `digits` places so that an exact half
// goes up; the sign is kept for a negative zero.
ztval NumberPrototypeToFixed(This self, ArgOrUndefined fraction_digits) {
  const ztval x =
      ThisNumberValue(self.value, "Cannot use Number.prototype.toFixed on an object which is not of type Number.");
  const int64_t f = JS_ToInteger(fraction_digits);
  // The range is checked before NaN is handled, so an out-of-range count throws even for NaN.
  // toExponential and toPrecision do it the other way round and return the text of a non-finite
  // value first.
  if (f < 0 || f > 100) ThrowRangeError("Number.prototype.toFixed fraction digits should be >= 0 and <= 100");
  const double v = JS_ToNumber(x);
  if (std::isnan(v)) return MakeStringValueFromCString("NaN");
  // Large values use the ordinary number text. Infinity leaves here too, so the buffer below only
  // has to hold finite values under 1e21.
  if (std::fabs(v) >= 1e21) return MakeStringValue(JS_ToString(MakeRealValue(v)));
  // Doubles below 1e21 have at most 21 integer digits and 1,074 fraction digits.
  char expansion[1200];
  // 1,100 places exceed the longest possible fraction, so nothing is rounded here. At most 21
  // digits, the point, 1,100 places and the terminator make 1,123 characters, which fits the
  // buffer.
  std::snprintf(expansion, sizeof expansion, "%.*f", 1100, std::fabs(v));
  std::string digits = expansion;
  const size_t point = digits.find('.');
  // Reads the first digit to be discarded, before the erase removes it. f is at most 100, so this
  // index is well inside the 1,100 places.
  const bool up = digits[point + 1 + static_cast<size_t>(f)] >= '5';
  digits.erase(point + 1 + static_cast<size_t>(f));
  if (f == 0) digits.erase(point);
  if (up) {
    size_t i = digits.size();
    // Carries leftwards, turning each 9 into 0 and stepping over the point. 2.5 with no places is
    // cut to "2" and becomes "3"; 9.5 is cut to "9", becomes "0", runs off the front and gets a
    // leading 1, giving "10".
    for (; i > 0; --i) {
      char& c = digits[i - 1];
      if (c == '.') continue;
      if (c != '9') break;
      c = '0';
    }
    if (i == 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i - 1];
    }
  }
  return MakeStringValueFromStdString((std::signbit(v) ? "-" : "") + digits);
}

ztval NumberPrototypeToExponential(This self, ArgOrUndefined fraction_digits) {
  const ztval x = ThisNumberValue(
      self.value, "Cannot use Number.prototype.toExponential on an object which is not of type Number.");
  const int64_t f = JS_ToInteger(fraction_digits);
  const double v = JS_ToNumber(x);
  if (!std::isfinite(v)) return NonFiniteText(v);
  if (f < 0 || f > 100) ThrowRangeError("Number.prototype.toExponential fraction digits should be >= 0 and <= 100");
  const std::string sign = v < 0 ? "-" : "";
  // The digit count takes in the one before the point, so two fraction digits mean three
  // significant ones.
  const size_t count = static_cast<size_t>(f) + 1;
  DecimalDigits d;
  // Zero has no first non-zero digit, which ExactDigits requires, so its digits are written
  // directly with exponent 0: two fraction digits give "0.00e+0", an undefined argument "0e+0".
  if (v == 0) {
    d.digits.assign(fraction_digits == kUndefinedValue ? 1 : count, '0');
  } else if (fraction_digits == kUndefinedValue) {
    d = ShortestDigits(v);
  } else {
    d = RoundDigits(ExactDigits(v), count);
  }
  return MakeStringValueFromStdString(ExponentialText(sign, d));
}

// p significant digits; exponential form when the rounded value's decimal exponent is below -4 or not
// below p, else fixed with every digit written.
ztval NumberPrototypeToPrecision(This self, ArgOrUndefined precision) {
  const ztval x = ThisNumberValue(
      self.value, "Cannot use Number.prototype.toPrecision on an object which is not of type Number.");
  if (precision == kUndefinedValue) return MakeStringValue(JS_ToString(x));
  const int64_t p = JS_ToInteger(precision);
  const double v = JS_ToNumber(x);
  if (!std::isfinite(v)) return NonFiniteText(v);
  if (p < 1 || p > 100) ThrowRangeError("Number.prototype.toPrecision fraction digits should be >= 1 and <= 100");
  const std::string sign = v < 0 ? "-" : "";
  const size_t count = static_cast<size_t>(p);
  DecimalDigits d;
  if (v == 0) {
    d.digits.assign(count, '0');
  } else {
    d = RoundDigits(ExactDigits(v), count);
  }
  // The exponent is read after rounding, which may have raised it. 999.6 at three digits becomes
  // "100" with exponent 3, so it prints as "1.00e+3"; 99.96 becomes "100" with exponent 2 and
  // prints as "100".
  if (d.exponent < -4 || d.exponent >= p) return MakeStringValueFromStdString(ExponentialText(sign, d));
  std::string text = sign;
  if (d.exponent < 0) {
    // An exponent of -1 puts the first digit right after the point, and each step lower adds one
    // zero: "12" with exponent -4 gives "0.00012".
    text += "0." + std::string(static_cast<size_t>(-d.exponent - 1), '0') + d.digits;
  } else {
    // The exponent is below p here, so there are enough digits for the integer part. 123.456 at
    // four digits is "1235" with exponent 2, which splits into "123" and ".5".
    const size_t integer_digits = static_cast<size_t>(d.exponent) + 1;
    text += d.digits.substr(0, integer_digits);
    if (count > integer_digits) text += '.' + d.digits.substr(integer_digits);
  }
  return MakeStringValueFromStdString(std::move(text));
}

ztval NumberPrototypeToString(This self, ArgOrUndefined radix_arg) {
  const ztval x =
      ThisNumberValue(self.value, "Cannot use Number.prototype.toString on an object which is not of type Number.");
  if (radix_arg == kUndefinedValue) return MakeStringValue(JS_ToString(x));
  const int64_t radix = JS_ToInteger(radix_arg);
  if (radix < 2 || radix > 36) ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
  // Radix 10 shares the default number text, so toString(10) and toString() agree. Only other
  // radixes reach RadixText, after NaN and the infinities have been taken out.
  if (radix == 10) return MakeStringValue(JS_ToString(x));
  const double v = JS_ToNumber(x);
  if (std::isnan(v)) return MakeStringValueFromCString("NaN");
  if (std::isinf(v)) return MakeStringValue(JS_ToString(x));
  return MakeStringValueFromStdString(RadixText(v, static_cast<int>(radix)));
}

QXString* NumberPrototypeToLocaleString(This self) {
  return JS_ToString(ThisNumberValue(
      self.value, "Cannot use Number.prototype.toLocaleString on an object which is not of type Number."));
}

ztval NumberPrototypeValueOf(This self) {
  return ThisNumberValue(self.value, "Cannot use Number.prototype.valueOf on an object which is not of type Number.");
}

bool IsIntegerValue(ztval v) {
  if (Is(v, ValueKind::Int32) || Is(v, ValueKind::Int64)) return true;
  if (!IsNumberValue(v)) return false;
  const double d = RealOf(v);
  // The finite test comes first so that NaN and infinities are not converted to an integer. A
  // value such as 2.5 fails the comparison because no int64 equals it.
  return std::isfinite(d) && static_cast<double>(RealToInt64(d)) == d;
}

bool NumberIsFinite(ArgOrUndefined v) { return IsNumberKind(v) && std::isfinite(JS_ToNumber(v)); }
bool NumberIsInteger(ArgOrUndefined v) { return IsIntegerValue(v); }
bool NumberIsNaN(ArgOrUndefined v) { return IsNumberKind(v) && std::isnan(JS_ToNumber(v)); }
// An Int64 just past the limit cannot slip through by rounding: 2^53 + 1 becomes 2^53 as a double,
// which is still above kMaxSafeInteger.
bool NumberIsSafeInteger(ArgOrUndefined v) { return IsIntegerValue(v) && std::fabs(JS_ToNumber(v)) <= kMaxSafeInteger; }

bool BooleanCall(ArgOrUndefined v) { return JS_ToBoolean(v); }

ztval BooleanPrototypeToString(This self) {
  bool b = false;
  if (Is(self.value, ValueKind::Bool)) {
    b = AsBool(self.value);
  } else {
    const ztval data = RequireObject(self.value)->GetOwnValue(BooleanDataKey());
    b = data != kUnsetValue && JS_ToBoolean(data);
  }
  return MakeStringValueFromCString(b ? "true" : "false");
}

// Accepts a primitive or an object holding boolean data itself. Only own data counts, so an object
// that merely inherits from Boolean.prototype throws.
ztval BooleanPrototypeValueOf(This self) {
  if (Is(self.value, ValueKind::Bool)) return self.value;
  if (QXObjectBase* object = ValueAsObject(self.value)) {
    const ztval data = object->GetOwnValue(BooleanDataKey());
    if (Is(data, ValueKind::Bool)) return data;
  }
  ThrowTypeError("Boolean.valueOf : object is not a Boolean");
}

// A permanent prototype inheriting from Object.prototype.
QXObjectBase* NewPrototype() {
  QXObjectBase* prototype = JS_NewObject();
  MakePermanentObject(prototype);
  return prototype;
}

// These are callables, not objects: the constexpr tables below can name them although the objects
// themselves exist only at run time.
constexpr auto BooleanPrototype = RealmObject<&VMRealm::boolean_prototype>;
constexpr auto NumberPrototype = RealmObject<&VMRealm::number_prototype>;
constexpr auto NumberConstructor = GlobalNamed<"Number">;

void MakeBooleanPrototype() {
  // The realm field has to be set first, since BooleanPrototype() on the next line reads it. The
  // stored false makes Boolean.prototype.valueOf() return false instead of throwing.
  GetVMRealm().boolean_prototype = NewPrototype();
  BooleanPrototype()->SetOwnValue(BooleanDataKey(), MakeBoolValue(false));
}

void MakeNumberPrototype() {
  GetVMRealm().number_prototype = NewPrototype();
  // With +0 as its own data, Number.prototype is a valid receiver for its methods, so
  // Number.prototype.toString() gives "0".
  NumberPrototype()->SetOwnValue(NumberDataKey(), MakeRealValue(0));
}

void DefineNumberConstants() {
  const struct {
    const char* name;
    double value;
  } constants[] = {
      {"MAX_VALUE", 1.7976931348623157e308},
      {"MIN_VALUE", 2.2250738585072014e-308},
      {"NaN", std::numeric_limits<double>::quiet_NaN()},
      {"NEGATIVE_INFINITY", -std::numeric_limits<double>::infinity()},
      {"POSITIVE_INFINITY", std::numeric_limits<double>::infinity()},
      {"EPSILON", 2.220446049250313e-16},
      {"MAX_SAFE_INTEGER", kMaxSafeInteger},
      {"MIN_SAFE_INTEGER", -kMaxSafeInteger},
  };
  // Looks up the global Number, so that constructor must already be installed when this runs.
  QXObjectBase* number = NumberConstructor();
  for (const auto& c : constants) number->DefineOwnValue(InternName(c.name), MakeRealValue(c.value), kAttrPrototype);
}

// The Boolean row carries two entry points: a plain call returns a primitive through BooleanCall,
// while new goes to JS_NewBooleanObject and returns a wrapper.
constexpr Builtin kBooleanBuiltins[] = {
    Bind<BooleanPrototypeToString, "toString">().On(BooleanPrototype).WithAttributes(kAttrMethod),
    Bind<BooleanPrototypeValueOf, "valueOf">().On(BooleanPrototype).WithAttributes(kAttrMethod),
    Bind<BooleanCall, "Boolean", "value">()
        .Constructs(JS_NewBooleanObject, BooleanPrototype)
        .WithFunctionName("")
        .WithAttributes(kAttrMethod),
};

// The rows from isFinite onwards attach to the global Number, and the row that creates it stands
// ahead of them. Number takes an optional parameter, and its script-visible length is set to 1
// explicitly.
constexpr Builtin kNumberBuiltins[] = {
    Bind<NumberPrototypeToString, "toString", "radix">().On(NumberPrototype).WithAttributes(kAttrMethod),
    Bind<NumberPrototypeToLocaleString, "toLocaleString">().On(NumberPrototype).WithAttributes(kAttrMethod),
    Bind<NumberPrototypeValueOf, "valueOf">().On(NumberPrototype).WithAttributes(kAttrMethod),
    Bind<NumberPrototypeToFixed, "toFixed", "fractionDigits">().On(NumberPrototype).WithAttributes(kAttrMethod),
    Bind<NumberPrototypeToExponential, "toExponential", "fractionDigits">()
        .On(NumberPrototype)
        .WithAttributes(kAttrMethod),
    Bind<NumberPrototypeToPrecision, "toPrecision", "precision">().On(NumberPrototype).WithAttributes(kAttrMethod),
    Bind<NumberOf, "Number", "value">()
        .Constructs(JS_NewNumberObject, NumberPrototype)
        .WithLength(1)
        .WithFunctionName("")
        .WithAttributes(kAttrMethod),
    Bind<NumberIsFinite, "isFinite", "number">().On(NumberConstructor).WithAttributes(kAttrMethod),
    Bind<NumberIsInteger, "isInteger", "number">().On(NumberConstructor).WithAttributes(kAttrMethod),
    Bind<NumberIsNaN, "isNaN", "number">().On(NumberConstructor).WithAttributes(kAttrMethod),
    Bind<NumberIsSafeInteger, "isSafeInteger", "number">().On(NumberConstructor).WithAttributes(kAttrMethod),
    Bind<JS_ParseInt, "parseInt", "string", "radix">().On(NumberConstructor).WithLength(2).WithAttributes(kAttrMethod),
    Bind<JS_ParseFloat, "parseFloat", "string">().On(NumberConstructor).WithLength(1).WithAttributes(kAttrMethod),
};

}  // namespace

// Tests argc instead of substituting undefined, so new Number() wraps +0 while new
// Number(undefined) wraps NaN, in line with the plain call.
ztval JS_NewNumberObject(QXObjectBase*, QXObjectBase*, int32_t argc, const ztval* argv) {
  return MakeObjectValue(NewNumberWrapper(NumberOf(argc > 0 ? std::optional<ztval>(argv[0]) : std::nullopt)));
}

// A missing argument counts as undefined and wraps false. The test is truthiness, so any non-empty
// string, "false" included, wraps true.
ztval JS_NewBooleanObject(QXObjectBase*, QXObjectBase*, int32_t argc, const ztval* argv) {
  return MakeObjectValue(NewBooleanWrapper(MakeBoolValue(JS_ToBoolean(GetArgOrUndefined(argc, argv, 0)))));
}

extern const BuiltinFamily kJSBooleanFamily = {"Boolean", FunctionLanguage::JavaScript, MakeBooleanPrototype,
                                               kBooleanBuiltins};
// Unlike the Boolean family, this one has an extra last step that puts the constants on the
// constructor.
extern const BuiltinFamily kJSNumberFamily = {"Number", FunctionLanguage::JavaScript, MakeNumberPrototype,
                                              kNumberBuiltins, DefineNumberConstants};

}  // namespace zt
