// BigInt: the function that converts to a BigInt, asIntN and asUintN, and BigInt.prototype. The
// arithmetic of the values is the core's (BigIntValue).
#include <cstdint>
#include <string>
#include <vector>

#include "core/boxes.h"
#include "core/core.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/vm_state.h"
#include "ecmascript/js_errors.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {

namespace {

// The widest result asIntN and asUintN build; a wider one would be a value of 2^bits.
constexpr double kMaxResultBits = 1 << 20;

constexpr auto BigIntPrototype = RealmObject<&VMRealm::bigint_prototype>;
constexpr auto BigIntConstructor = GlobalNamed<"BigInt">;
KeyId ToStringTagSymbol() { return GetWellKnownSymbols().to_string_tag; }

void MakeBigIntPrototype() {
  QXObjectBase* prototype = JS_NewObject();
  MakePermanentObject(prototype);
  GetVMRealm().bigint_prototype = prototype;
}

// Divides the base-10^9 magnitude in place by a small divisor; the remainder.
uint32_t DivideSmall(std::vector<int32_t>& digits, uint32_t divisor) {
  uint64_t remainder = 0;
  for (size_t i = digits.size(); i-- > 0;) {
    const uint64_t current = remainder * 1000000000u + static_cast<uint64_t>(digits[i]);
    digits[i] = static_cast<int32_t>(current / divisor);
    remainder = current % divisor;
  }
  while (digits.size() > 1 && digits.back() == 0) digits.pop_back();
  return static_cast<uint32_t>(remainder);
}

// The digits of |x| in the radix, most significant first, "-" before a negative value. The magnitude is
// divided by the largest power of the radix within 10^9, giving that many digits per pass.
std::string RadixDigits(const BigIntValue& x, uint32_t radix) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  uint32_t chunk = radix;
  int per_chunk = 1;
  while (uint64_t{chunk} * radix <= 1000000000u) {
    chunk *= radix;
    ++per_chunk;
  }
  std::vector<int32_t> magnitude = x.digits;
  std::string reversed;
  do {
    uint32_t part = DivideSmall(magnitude, chunk);
    for (int i = 0; i < per_chunk; ++i) {
      reversed += kDigits[part % radix];
      part /= radix;
    }
  } while (magnitude.size() > 1 || magnitude[0] != 0);
  while (reversed.size() > 1 && reversed.back() == '0') reversed.pop_back();
  std::string text = x.non_negative ? "" : "-";
  text.append(reversed.rbegin(), reversed.rend());
  return text;
}

// BigInt(value): an integral number converts exactly; anything else goes through ToBigInt.
ztval BigIntCall(ArgOrUndefined value) {
  const ztval primitive = JS_ToPrimitive(value, kHintNumber);
  if (IsNumberKindValue(primitive)) return JS_NumberToBigInt(primitive);
  return JS_ToBigInt(value);
}

ztval BigIntConstruct(QXObjectBase*, QXObjectBase*, int32_t, const ztval*) {
  ThrowTypeError("cannot use BigInt as a constructor");
}

ztval BigIntPrototypeToString(This self, ArgOrUndefined radix_arg) {
  const BigIntValue x = GetBigIntValue(self.value);
  if (radix_arg == kUndefinedValue) return MakeStringValueFromStdString(BigIntToDecimalString(x));
  const int64_t radix = JS_ToInteger(radix_arg);
  if (radix < 2 || radix > 36) ThrowRangeError("radix argument must be in the range 2..36 inclusive");
  if (radix == 10) return MakeStringValueFromStdString(BigIntToDecimalString(x));
  return MakeStringValueFromStdString(RadixDigits(x, static_cast<uint32_t>(radix)));
}

ztval BigIntPrototypeToLocaleString(This self) {
  return MakeStringValueFromStdString(BigIntToDecimalString(GetBigIntValue(self.value)));
}

ztval BigIntPrototypeValueOf(This self) { return MakeBigIntValue(GetBigIntValue(self.value)); }

// x modulo 2^bits, then for the signed form shifted into [-2^(bits-1), 2^(bits-1)). A value already in
// range is answered without building 2^bits: |x| < 2^(30 x its digit count), as 10^9 < 2^30.
template <bool Signed>
ztval BigIntAsN(ArgOrUndefined bits_arg, ArgOrUndefined bigint) {
  const double bits = JS_ToNumber(JS_ToIndex(bits_arg));
  const ztval word = JS_ToBigInt(bigint);
  if (!Is(word, ValueKind::BigInt)) ThrowTypeError("type error");
  const BigIntValue x = GetBigIntValue(word);
  if (bits == 0) return MakeBigIntValue(BigIntValue::FromInt64(0));
  const double magnitude_bits = 30.0 * static_cast<double>(x.digits.size());
  if (Signed ? bits - 1 >= magnitude_bits : x.non_negative && bits >= magnitude_bits) return MakeBigIntValue(x);
  if (bits > kMaxResultBits) ThrowRangeError("Maximum BigInt size exceeded");
  const auto n = static_cast<int64_t>(bits);
  const BigIntValue one = BigIntValue::FromInt64(1);
  const BigIntValue modulus = BigIntValue::ShiftLeft(one, n);
  BigIntValue r = BigIntValue::Remainder(x, modulus);
  if (!r.non_negative) r = BigIntValue::Add(r, modulus);
  if (Signed && BigIntValue::GreaterOrEqual(r, BigIntValue::ShiftLeft(one, n - 1))) {
    r = BigIntValue::Subtract(r, modulus);
  }
  return MakeBigIntValue(r);
}

ztval BigIntTag() { return MakeStringValueFromCString("BigInt"); }

constexpr Builtin Method(Builtin row) { return row.On(BigIntPrototype).WithAttributes(kAttrMethod); }

constexpr Builtin kBigIntBuiltins[] = {
    Method(Bind<BigIntPrototypeToString, "toString", "radix">().WithLength(0)),
    Method(Bind<BigIntPrototypeToLocaleString, "toLocaleString">()),
    Method(Bind<BigIntPrototypeValueOf, "valueOf">()),
    BindConstant<BigIntTag, "[Symbol.toStringTag]">()
        .On(BigIntPrototype)
        .WithKey(ToStringTagSymbol)
        .WithAttributes(kAttrLengthOrName),
    Bind<BigIntCall, "BigInt", "value">().Constructs(BigIntConstruct, BigIntPrototype).WithAttributes(kAttrMethod),
    Bind<BigIntAsN<true>, "asIntN", "bits", "bigint">().On(BigIntConstructor).WithAttributes(kAttrMethod),
    Bind<BigIntAsN<false>, "asUintN", "bits", "bigint">().On(BigIntConstructor).WithAttributes(kAttrMethod),
};

}  // namespace

extern const BuiltinFamily kJSBigIntFamily = {"BigInt", FunctionLanguage::JavaScript, MakeBigIntPrototype,
                                              kBigIntBuiltins};

}  // namespace zt
