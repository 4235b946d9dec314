// Number and Boolean: constructors, wrappers and prototypes.
#include <cmath>
#include <limits>
#include <string>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_errors.h"
#include "ecmascript/js_realm.h"

namespace zt {

namespace {

constexpr double kMaxSafeInteger = 9007199254740991.0;

KeyId NumberDataKey() { return InternName("[[NumberData]]"); }
KeyId BooleanDataKey() { return InternName("[[BooleanData]]"); }

bool IsNumberKind(ztval v) {
  const ValueKind k = Kind(v);
  return k == ValueKind::Number || k == ValueKind::Int32 || k == ValueKind::Int64;
}

// The sum of digit x 10^(9k) in wrapping 32-bit arithmetic, with the sign applied.
int32_t BigIntToInt32(const BigIntValue& b) {
  uint32_t sum = 0;
  for (auto it = b.digits.rbegin(); it != b.digits.rend(); ++it) sum = sum * 1000000000u + static_cast<uint32_t>(*it);
  return static_cast<int32_t>(b.non_negative ? sum : 0u - sum);
}

// Number(value): +0 without an argument; a BigInt gives its wrapped int32.
ztval NumberOf(int32_t argc, const ztval* argv) {
  if (argc < 1) return MakeRealValue(0);
  const ztval primitive = JS_ToPrimitive(argv[0], kHintNumber);
  if (Is(primitive, ValueKind::BigInt) && GetValuePointer(primitive)) {
    return MakeInt32Value(BigIntToInt32(GetBigIntPayload(primitive)));
  }
  return MakeRealValue(JS_ToNumber(primitive));
}

ztval ThisNumberValue(ztval v, const char* message) {
  if (QXObjectBase* object = ValueAsObject(v)) {
    if (object->HasProperty(NumberDataKey())) return object->Get(NumberDataKey());
  } else if (IsNumberKind(v)) {
    return v;
  }
  ThrowTypeError(message);
}

ztval NumberCall(ztval, ztval, int32_t argc, const ztval* argv) { return NumberOf(argc, argv); }

// Digits of |v| in the radix, fraction digits until the fraction runs out or the text reaches the
// 1,279 bytes it may hold.
std::string RadixText(double v, int radix) {
  constexpr size_t kMaxText = 1279;
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string text;
  if (v < 0) {
    text += '-';
    v = -v;
  }
  double h = 0;
  double g = std::modf(v, &h);
  std::string integer;
  if (h == 0) integer = "0";
  while (h > 0 && integer.size() < kMaxText) {
    integer += kDigits[static_cast<int>(std::fmod(h, radix))];
    h = std::floor(h / radix);
  }
  text.append(integer.rbegin(), integer.rend());
  if (g != 0) {
    text += '.';
    while (g > 0 && text.size() < kMaxText) {
      double digit = 0;
      g = std::modf(g * radix, &digit);
      text += kDigits[static_cast<int>(digit)];
    }
  }
  return text;
}

ztval NumberPrototypeToString(ztval self, ztval, int32_t argc, const ztval* argv) {
  const ztval x = ThisNumberValue(self, "Cannot use Number.prototype.toString on an object which is not of type Number.");
  const ztval radix_arg = ArgOrUndefined(argc, argv, 0);
  if (radix_arg == kUndefinedValue) return MakeStringValue(JS_ToString(x));
  const int64_t radix = JS_ToInteger(radix_arg);
  if (radix < 2 || radix > 36) ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
  if (radix == 10) return MakeStringValue(JS_ToString(x));
  const double v = JS_ToNumber(x);
  if (std::isnan(v)) return MakeStringValueFromCString("NaN");
  if (std::isinf(v)) return MakeStringValue(JS_ToString(x));
  return MakeStringValueFromStdString(RadixText(v, static_cast<int>(radix)));
}

ztval NumberPrototypeToLocaleString(ztval self, ztval, int32_t, const ztval*) {
  return MakeStringValue(JS_ToString(
      ThisNumberValue(self, "Cannot use Number.prototype.toLocaleString on an object which is not of type Number.")));
}

ztval NumberPrototypeValueOf(ztval self, ztval, int32_t, const ztval*) {
  return ThisNumberValue(self, "Cannot use Number.prototype.valueOf on an object which is not of type Number.");
}

bool IsIntegerValue(ztval v) {
  if (Is(v, ValueKind::Int32) || Is(v, ValueKind::Int64)) return true;
  if (!IsNumberValue(v)) return false;
  const double d = RealOf(v);
  return std::isfinite(d) && static_cast<double>(RealToInt64(d)) == d;
}

ztval NumberIsFinite(ztval, ztval, int32_t argc, const ztval* argv) {
  const ztval v = ArgOrUndefined(argc, argv, 0);
  return MakeBoolValue(IsNumberKind(v) && std::isfinite(JS_ToNumber(v)));
}

ztval NumberIsInteger(ztval, ztval, int32_t argc, const ztval* argv) {
  return MakeBoolValue(IsIntegerValue(ArgOrUndefined(argc, argv, 0)));
}

ztval NumberIsNaN(ztval, ztval, int32_t argc, const ztval* argv) {
  const ztval v = ArgOrUndefined(argc, argv, 0);
  return MakeBoolValue(IsNumberKind(v) && std::isnan(JS_ToNumber(v)));
}

ztval NumberIsSafeInteger(ztval, ztval, int32_t argc, const ztval* argv) {
  const ztval v = ArgOrUndefined(argc, argv, 0);
  return MakeBoolValue(IsIntegerValue(v) && std::fabs(JS_ToNumber(v)) <= kMaxSafeInteger);
}

ztval BooleanCall(ztval, ztval, int32_t argc, const ztval* argv) {
  return MakeBoolValue(JS_ToBoolean(ArgOrUndefined(argc, argv, 0)));
}

ztval BooleanPrototypeToString(ztval self, ztval, int32_t, const ztval*) {
  bool b = false;
  if (Is(self, ValueKind::Bool)) {
    b = AsBool(self);
  } else {
    const ztval data = RequireObject(self)->GetOwnValue(BooleanDataKey());
    b = data != kUnsetValue && JS_ToBoolean(data);
  }
  return MakeStringValueFromCString(b ? "true" : "false");
}

ztval BooleanPrototypeValueOf(ztval self, ztval, int32_t, const ztval*) {
  if (Is(self, ValueKind::Bool)) return self;
  if (QXObjectBase* object = ValueAsObject(self)) {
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

// A constructor of length 1 with an empty name, linked both ways to its prototype.
CScriptRef* NewConstructor(NativeRoutine call, ConstructRoutine construct, QXObjectBase* prototype) {
  CScriptRef* constructor = CreateNativeFunctionObject(call, 1, true, nullptr);
  constructor->set_construct_hook(construct);
  prototype->DefineOwnValue(InternName("constructor"), MakeObjectValue(constructor), kAttrMethod);
  return constructor;
}

}  // namespace

ztval JS_NewNumberObject(QXObjectBase*, QXObjectBase*, int32_t argc, const ztval* argv) {
  return MakeObjectValue(NewNumberWrapper(NumberOf(argc, argv)));
}

ztval JS_NewBooleanObject(QXObjectBase*, QXObjectBase*, int32_t argc, const ztval* argv) {
  return MakeObjectValue(NewBooleanWrapper(MakeBoolValue(JS_ToBoolean(ArgOrUndefined(argc, argv, 0)))));
}

void InitJSBoolean() {
  QXObjectBase* prototype = NewPrototype();
  GetVMRealm().boolean_prototype = prototype;
  prototype->SetOwnValue(BooleanDataKey(), MakeBoolValue(false));
  DefineESMethod(prototype, InternName("toString"), BooleanPrototypeToString, 0, "toString", kAttrMethod);
  DefineESMethod(prototype, InternName("valueOf"), BooleanPrototypeValueOf, 0, "valueOf", kAttrMethod);
  CScriptRef* boolean = NewConstructor(BooleanCall, JS_NewBooleanObject, prototype);
  boolean->DefineOwnValue(InternName("prototype"), MakeObjectValue(prototype), kAttrPrototype);
  GetVMRealm().global_object->DefineOwnValue(InternName("Boolean"), MakeObjectValue(boolean), kAttrMethod);
}

void InitJSNumber() {
  QXObjectBase* prototype = NewPrototype();
  GetVMRealm().number_prototype = prototype;
  DefineESMethod(prototype, InternName("toString"), NumberPrototypeToString, 1, "toString", kAttrMethod);
  DefineESMethod(prototype, InternName("toLocaleString"), NumberPrototypeToLocaleString, 0, "toLocaleString",
                 kAttrMethod);
  DefineESMethod(prototype, InternName("valueOf"), NumberPrototypeValueOf, 0, "valueOf", kAttrMethod);
  prototype->SetOwnValue(NumberDataKey(), MakeRealValue(0));

  CScriptRef* number = NewConstructor(NumberCall, JS_NewNumberObject, prototype);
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
  for (const auto& c : constants) number->DefineOwnValue(InternName(c.name), MakeRealValue(c.value), kAttrPrototype);
  const struct {
    const char* name;
    NativeRoutine entry;
  } statics[] = {
      {"isFinite", NumberIsFinite},
      {"isInteger", NumberIsInteger},
      {"isNaN", NumberIsNaN},
      {"isSafeInteger", NumberIsSafeInteger},
  };
  for (const auto& s : statics) DefineESMethod(number, InternName(s.name), s.entry, 1, s.name, kAttrMethod);
  number->DefineOwnValue(InternName("prototype"), MakeObjectValue(prototype), kAttrPrototype);
  GetVMRealm().global_object->DefineOwnValue(InternName("Number"), MakeObjectValue(number), kAttrMethod);
}

}  // namespace zt
