// Number and Boolean: constructors, wrappers and prototypes.
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "core/boxes.h"
#include "core/conversions.h"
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
ztval NumberOf(std::optional<ztval> value) {
  if (!value) return MakeRealValue(0);
  const ztval primitive = JS_ToPrimitive(*value, kHintNumber);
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

ztval NumberPrototypeToString(This self, ArgOrUndefined radix_arg) {
  const ztval x =
      ThisNumberValue(self.value, "Cannot use Number.prototype.toString on an object which is not of type Number.");
  if (radix_arg == kUndefinedValue) return MakeStringValue(JS_ToString(x));
  const int64_t radix = JS_ToInteger(radix_arg);
  if (radix < 2 || radix > 36) ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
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
  return std::isfinite(d) && static_cast<double>(RealToInt64(d)) == d;
}

bool NumberIsFinite(ArgOrUndefined v) { return IsNumberKind(v) && std::isfinite(JS_ToNumber(v)); }
bool NumberIsInteger(ArgOrUndefined v) { return IsIntegerValue(v); }
bool NumberIsNaN(ArgOrUndefined v) { return IsNumberKind(v) && std::isnan(JS_ToNumber(v)); }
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

constexpr auto BooleanPrototype = RealmObject<&VMRealm::boolean_prototype>;
constexpr auto NumberPrototype = RealmObject<&VMRealm::number_prototype>;
constexpr auto NumberConstructor = GlobalNamed<"Number">;

void MakeBooleanPrototype() {
  GetVMRealm().boolean_prototype = NewPrototype();
  BooleanPrototype()->SetOwnValue(BooleanDataKey(), MakeBoolValue(false));
}

void MakeNumberPrototype() {
  GetVMRealm().number_prototype = NewPrototype();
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
  QXObjectBase* number = NumberConstructor();
  for (const auto& c : constants) number->DefineOwnValue(InternName(c.name), MakeRealValue(c.value), kAttrPrototype);
}

constexpr Builtin kBooleanBuiltins[] = {
    Bind<BooleanPrototypeToString, "toString">().On(BooleanPrototype).WithAttributes(kAttrMethod),
    Bind<BooleanPrototypeValueOf, "valueOf">().On(BooleanPrototype).WithAttributes(kAttrMethod),
    Bind<BooleanCall, "Boolean", "value">()
        .Constructs(JS_NewBooleanObject, BooleanPrototype)
        .WithFunctionName("")
        .WithAttributes(kAttrMethod),
};

constexpr Builtin kNumberBuiltins[] = {
    Bind<NumberPrototypeToString, "toString", "radix">().On(NumberPrototype).WithAttributes(kAttrMethod),
    Bind<NumberPrototypeToLocaleString, "toLocaleString">().On(NumberPrototype).WithAttributes(kAttrMethod),
    Bind<NumberPrototypeValueOf, "valueOf">().On(NumberPrototype).WithAttributes(kAttrMethod),
    Bind<NumberOf, "Number", "value">()
        .Constructs(JS_NewNumberObject, NumberPrototype)
        .WithLength(1)
        .WithFunctionName("")
        .WithAttributes(kAttrMethod),
    Bind<NumberIsFinite, "isFinite", "number">().On(NumberConstructor).WithAttributes(kAttrMethod),
    Bind<NumberIsInteger, "isInteger", "number">().On(NumberConstructor).WithAttributes(kAttrMethod),
    Bind<NumberIsNaN, "isNaN", "number">().On(NumberConstructor).WithAttributes(kAttrMethod),
    Bind<NumberIsSafeInteger, "isSafeInteger", "number">().On(NumberConstructor).WithAttributes(kAttrMethod),
    Bind<JS_ParseInt, "parseInt">().On(NumberConstructor).WithLength(2).WithAttributes(kAttrMethod),
    Bind<JS_ParseFloat, "parseFloat">().On(NumberConstructor).WithLength(1).WithAttributes(kAttrMethod),
};

}  // namespace

ztval JS_NewNumberObject(QXObjectBase*, QXObjectBase*, int32_t argc, const ztval* argv) {
  return MakeObjectValue(NewNumberWrapper(NumberOf(argc > 0 ? std::optional<ztval>(argv[0]) : std::nullopt)));
}

ztval JS_NewBooleanObject(QXObjectBase*, QXObjectBase*, int32_t argc, const ztval* argv) {
  return MakeObjectValue(NewBooleanWrapper(MakeBoolValue(JS_ToBoolean(GetArgOrUndefined(argc, argv, 0)))));
}

extern const BuiltinFamily kJSBooleanFamily = {"Boolean", FunctionLanguage::JavaScript, MakeBooleanPrototype,
                                               kBooleanBuiltins};
extern const BuiltinFamily kJSNumberFamily = {"Number", FunctionLanguage::JavaScript, MakeNumberPrototype,
                                              kNumberBuiltins, DefineNumberConstants};

}  // namespace zt
