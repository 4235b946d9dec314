// The Math namespace: its constants and functions. Math.random draws from the runtime's shared generator,
// so seeding that generator through the script-language random builtins fixes its sequence too.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/boxes.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"
#include "script/registry.h"
#include "stdlib/stdlib.h"

namespace zt {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Methods and the namespace itself: writable and configurable, not enumerable.
constexpr uint8_t kAttrNamespaceMember = 0x66;
constexpr uint8_t kAttrTag = 0x22;

QXObjectBase* MathObject() { return ValueAsObject(GetGlobalObject()->GetOwnValue(InternName("Math"))); }
KeyId ToStringTagSymbol() { return GetWellKnownSymbols().to_string_tag; }

void MakeMathObject() {
  if (MathObject()) return;
  GetGlobalObject()->DefineOwnValue(InternName("Math"), MakeObjectValue(JS_NewObject()), kAttrNamespaceMember);
}

// The one-argument functions: undefined gives NaN without a conversion.
template <double (*F)(double)>
double Unary(ArgOrUndefined x) {
  return x == kUndefinedValue ? kNaN : F(JS_ToNumber(x));
}

bool IsOddInteger(double y) { return std::isfinite(y) && std::fmod(std::fabs(y), 2.0) == 1.0; }

double Round(double x) {
  if (std::isnan(x) || x == 0 || std::isinf(x)) return x;
  if (x > 0 && x < 0.5) return 0.0;
  if (x < 0 && x >= -0.5) return -0.0;
  const double f = x - std::trunc(x);
  return f == 0.5 || f == -0.5 ? std::ceil(x) : std::round(x);
}

// The nearest single and back. From the midpoint between the largest single and 2^128 on, the nearest is
// an infinity (converting such a double to float directly is undefined).
double Fround(double x) {
  constexpr double kSingleOverflow = 3.4028235677973366e38;
  if (std::isnan(x) || x == 0 || std::isinf(x)) return x;
  if (std::fabs(x) >= kSingleOverflow) return std::copysign(kInfinity, x);
  return static_cast<double>(static_cast<float>(x));
}

double Sign(double x) {
  if (std::isnan(x) || x == 0) return x;
  return x > 0 ? 1.0 : -1.0;
}

double Sqrt(double x) { return x < 0 ? kNaN : std::sqrt(x); }

// The C library's cube root may miss an exact cube by an ulp (27 gives 3.0000000000000004).
double Cbrt(double x) {
  const double r = std::cbrt(x);
  const double n = std::nearbyint(r);
  return n * n * n == x ? n : r;
}

// ToUint32's count of leading zero bits: the integer modulo 2^32.
int32_t clz32(ArgOrUndefined x) {
  if (x == kUndefinedValue) return 32;
  return std::countl_zero(static_cast<uint32_t>(ToNumberAsInt(x)));
}

double atan2(ArgOrUndefined y, ArgOrUndefined x) {
  if (y == kUndefinedValue || x == kUndefinedValue) return kNaN;
  const double dy = JS_ToNumber(y);
  return std::atan2(dy, JS_ToNumber(x));
}

double imul(ArgOrUndefined a, ArgOrUndefined b) {
  if (a == kUndefinedValue || b == kUndefinedValue) return kNaN;
  const auto ua = static_cast<uint32_t>(ToNumberAsInt(a));
  const auto ub = static_cast<uint32_t>(ToNumberAsInt(b));
  return static_cast<int32_t>(ua * ub);
}

// The C library's pow agrees with Number::exponentiate except where the exponent is NaN (pow(1, NaN) is 1
// there) and for a base of magnitude 1 with an infinite exponent (1 there, NaN here).
double pow(ArgOrUndefined base, ArgOrUndefined exponent) {
  if (base == kUndefinedValue || exponent == kUndefinedValue) return kNaN;
  const double y = JS_ToNumber(exponent);
  const double x = JS_ToNumber(base);
  if (std::isnan(y)) return kNaN;
  if (y == 0) return 1;
  if (std::isnan(x)) return kNaN;
  if (std::isinf(y) && std::fabs(x) == 1) return kNaN;
  if (x == 0 && std::signbit(x)) {
    if (y > 0) return IsOddInteger(y) ? -0.0 : 0.0;
    return IsOddInteger(y) ? -kInfinity : kInfinity;
  }
  return std::pow(x, y);
}

// max and min: every argument converted in order; a NaN sticks; +0 beats -0 for max, -0 beats +0 for min.
template <bool Max>
double Extreme(Rest args) {
  double result = Max ? -kInfinity : kInfinity;
  bool nan = false;
  for (int32_t i = 0; i < args.count; ++i) {
    const double v = JS_ToNumber(args[i]);
    if (nan) continue;
    if (std::isnan(v)) {
      nan = true;
      result = kNaN;
    } else if (Max ? v > result : v < result) {
      result = v;
    } else if (v == 0 && result == 0 && std::signbit(v) != std::signbit(result)) {
      result = Max ? 0.0 : -0.0;
    }
  }
  return result;
}

// No scaling: a sum of squares that overflows is +Infinity.
double hypot(Rest args) {
  double sum = 0;
  for (int32_t i = 0; i < args.count; ++i) {
    const double v = JS_ToNumber(args[i]);
    if (std::isinf(v)) return kInfinity;
    if (std::isnan(v)) {
      // An infinity later on still wins over the NaN.
      for (int32_t j = i; j < args.count; ++j) {
        if (std::isinf(JS_ToNumber(args[j]))) return kInfinity;
      }
      return kNaN;
    }
    sum += v * v;
  }
  return std::sqrt(sum);
}

double random() { return GetSharedRandom().NextScaled(32767) / 32767; }

// The Math constants. A constant's row names it by address: clang before 18 takes no double template
// arguments, and the fuzz build is made with clang.
constexpr double kE = 2.718281828459045;
constexpr double kLn10 = 2.302585092994046;
constexpr double kLn2 = 0.6931471805599453;
constexpr double kLog2E = 1.4426950408889634;
constexpr double kLog10E = 0.4342944819032518;
constexpr double kPi = 3.141592653589793;
constexpr double kSqrt1_2 = 0.7071067811865476;
constexpr double kSqrt2 = 1.4142135623730951;

template <const double* Value>
ztval Constant() {
  return MakeRealValue(*Value);
}
ztval MathTag() { return MakeStringValueFromCString("Math"); }

constexpr Builtin Member(Builtin row) { return row.On(MathObject).WithAttributes(kAttrNamespaceMember); }
constexpr Builtin Fixed(Builtin row) { return row.On(MathObject).WithAttributes(0); }

constexpr Builtin kMathBuiltins[] = {
    Fixed(BindConstant<Constant<&kE>, "E">()),
    Fixed(BindConstant<Constant<&kLn10>, "LN10">()),
    Fixed(BindConstant<Constant<&kLn2>, "LN2">()),
    Fixed(BindConstant<Constant<&kLog2E>, "LOG2E">()),
    Fixed(BindConstant<Constant<&kLog10E>, "LOG10E">()),
    Fixed(BindConstant<Constant<&kPi>, "PI">()),
    Fixed(BindConstant<Constant<&kSqrt1_2>, "SQRT1_2">()),
    Fixed(BindConstant<Constant<&kSqrt2>, "SQRT2">()),
    BindConstant<MathTag, "[Symbol.toStringTag]">().On(MathObject).WithKey(ToStringTagSymbol).WithAttributes(kAttrTag),
    Member(Bind<Unary<[](double x) { return std::fabs(x); }>, "abs", "x">()),
    Member(Bind<Unary<[](double x) { return std::acos(x); }>, "acos", "x">()),
    Member(Bind<Unary<[](double x) { return std::acosh(x); }>, "acosh", "x">()),
    Member(Bind<Unary<[](double x) { return std::asin(x); }>, "asin", "x">()),
    Member(Bind<Unary<[](double x) { return std::asinh(x); }>, "asinh", "x">()),
    Member(Bind<Unary<[](double x) { return std::atan(x); }>, "atan", "x">()),
    Member(Bind<Unary<[](double x) { return std::atanh(x); }>, "atanh", "x">()),
    Member(Bind<atan2, "atan2", "y", "x">()),
    Member(Bind<Unary<[](double x) { return std::ceil(x); }>, "ceil", "x">()),
    Member(Bind<Unary<[](double x) { return std::cos(x); }>, "cos", "x">()),
    Member(Bind<Unary<[](double x) { return std::cosh(x); }>, "cosh", "x">()),
    Member(Bind<Unary<[](double x) { return std::exp(x); }>, "exp", "x">()),
    Member(Bind<Unary<[](double x) { return std::expm1(x); }>, "expm1", "x">()),
    Member(Bind<Unary<[](double x) { return std::floor(x); }>, "floor", "x">()),
    Member(Bind<Unary<[](double x) { return std::log(x); }>, "log", "x">()),
    Member(Bind<Unary<[](double x) { return std::log10(x); }>, "log10", "x">()),
    Member(Bind<Unary<[](double x) { return std::log2(x); }>, "log2", "x">()),
    Member(Bind<Unary<[](double x) { return std::log1p(x); }>, "log1p", "x">()),
    Member(Bind<Extreme<true>, "max", "...values">().WithLength(0)),
    Member(Bind<Extreme<false>, "min", "...values">().WithLength(0)),
    Member(Bind<pow, "pow", "x", "y">()),
    Member(Bind<random, "random">()),
    Member(Bind<Unary<Round>, "round", "x">()),
    Member(Bind<Unary<Fround>, "fround", "x">()),
    Member(Bind<Unary<[](double x) { return std::sin(x); }>, "sin", "x">()),
    Member(Bind<Unary<[](double x) { return std::sinh(x); }>, "sinh", "x">()),
    Member(Bind<Unary<Sqrt>, "sqrt", "x">()),
    Member(Bind<Unary<Cbrt>, "cbrt", "x">()),
    Member(Bind<Unary<[](double x) { return std::tan(x); }>, "tan", "x">()),
    Member(Bind<Unary<[](double x) { return std::tanh(x); }>, "tanh", "x">()),
    Member(Bind<clz32, "clz32", "x">()),
    Member(Bind<hypot, "hypot", "...args">().WithLength(0)),
    Member(Bind<imul, "imul", "a", "b">()),
    Member(Bind<Unary<Sign>, "sign", "x">()),
    Member(Bind<Unary<[](double x) { return std::trunc(x); }>, "trunc", "x">()),
};

}  // namespace

extern const BuiltinFamily kJSMathFamily = {"Math", FunctionLanguage::JavaScript, MakeMathObject, kMathBuiltins};

}  // namespace zt
