// The ECMAScript type conversions over value words: ToPrimitive, ToBoolean, ToNumber, ToString and the
// integer forms, with the kinds ECMAScript lacks (pointer, unset, tagged native, resource reference)
// mapped as the runtime defines them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/forward.h"
#include "core/ztval.h"

namespace zt {

class QXObjectBase;
class QXString;
class QXBigIntBox;
struct BigIntValue;

// Keys of the thirteen well-known symbols, made by the ECMAScript library's Symbol set-up; 0 (a reserved
// id that names no property) before that. The VM state holds them beside the name table they index.
struct WellKnownSymbols {
  KeyId iterator = 0;
  KeyId async_iterator = 0;
  KeyId has_instance = 0;
  KeyId is_concat_spreadable = 0;
  KeyId match = 0;
  KeyId match_all = 0;
  KeyId replace = 0;
  KeyId search = 0;
  KeyId species = 0;
  KeyId split = 0;
  KeyId to_primitive = 0;
  KeyId to_string_tag = 0;
  KeyId unscopables = 0;
};
WellKnownSymbols& GetWellKnownSymbolKeys();
inline const WellKnownSymbols& GetWellKnownSymbols() { return GetWellKnownSymbolKeys(); }

// Hints reuse kind numbers.
inline constexpr uint8_t kHintNumber = 1;
inline constexpr uint8_t kHintString = 2;
inline constexpr uint8_t kHintDefault = 10;

// Number (inline or boxed), string, int32, undefined, int64, null, bool, BigInt and symbol.
bool IsPrimitiveValue(ztval v);
// 9-13, 32, 0xA0, 0x1680, 0x2000-0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF.
bool IsStrWhiteSpaceChar(uint32_t code_point);

ztval JS_ToPrimitive(ztval v, uint8_t hint);
ztval JS_OrdinaryToPrimitive(QXObjectBase* object, uint8_t hint);
bool JS_ToBoolean(ztval v);
double JS_ToNumber(ztval v);
// ToPrimitive with the number hint: a BigInt stays, anything else becomes the number word of ToNumber.
ztval JS_ToNumeric(ztval v);
// The text to number rules of ToNumber: decimal literals through strtod, 0x/0o/0b integers, Infinity
// with an optional sign, surrounding white space; anything else is NaN.
double StringToNumber(const char* text);
QXString* JS_ToString(ztval v);
// "NaN", "Infinity", "-Infinity", "0" for both zeros, else the shortest digits that read back as the same
// double, as Number.prototype.toString writes them: plain digits below 1e21, "0.000001" down to 1e-6,
// "1e+21" and "1e-7" style beyond.
std::string NumberToText(double d);
// NaN, zeros and infinities give 0; other values truncate toward zero, taken modulo 2^32 as a signed
// 32-bit integer.
int32_t ToNumberAsInt(ztval v);
// ToIntegerOrInfinity: NaN gives 0, infinities stay, everything else truncates toward zero.
double JS_ToIntegerOrInfinity(ztval v);
// ToIntegerOrInfinity held in 64 bits: infinities and values beyond the range give INT64_MIN or
// INT64_MAX, so clamping to a length or a relative index answers as the unbounded integer would.
int64_t JS_ToInteger(ztval v);
// NaN and infinities give 0, other values truncate (the integer step of ToUint32 and the shift counts).
int64_t ToFiniteNumberOrZero(ztval v);
// A number kind (not an infinity) whose value survives the trip through a signed 64-bit integer.
bool JS_IsInteger(ztval v);
int64_t ClampToLength(int64_t n);
// Number, int32 or int64 kinds.
bool IsNumberKindValue(ztval v);
bool JS_IsNaN(ztval v);
// Undefined 0; else the integer as JS_ToInteger gives it (NaN 0), as a number word; RangeError below 0
// or above 2^53-1 (infinities included).
ztval JS_ToIndex(ztval v);
// ToNumber clamped to 0 .. 255, halves to even.
uint8_t JS_ToUint8Clamp(ztval v);
// Undefined, null and unset throw TypeError; anything else is answered unchanged.
ztval JS_RequireObjectCoercible(ztval v);
// 1 for the kinds the String prototype methods refuse as their this: everything but number, string,
// object, int32 and int64.
int IsUncoercibleValue(ztval v);
// The number word of ToNumber when its text reads back as the same string, else undefined ("-0"
// included).
ztval JS_CanonicalNumericIndexString(ztval string);
// The bodies of the global parseInt and parseFloat, over every argument word.
ztval JS_ParseInt(int32_t argc, const ztval* argv);
ztval JS_ParseFloat(int32_t argc, const ztval* argv);
// ClampToLength of ToInteger of the object's "length".
int64_t JS_LengthOfArrayLike(QXObjectBase* object);


// ---- BigInt operands

// The box of a BigInt word, of an object whose internal value is one, or of an object whose own
// "[[BigIntData]]" holds one; null for anything else.
QXBigIntBox* GetBigIntBox(ztval v);
// A copy of the BigInt a GetBigIntBox operand holds; TypeError "BigIntData not found" otherwise.
BigIntValue GetBigIntValue(ztval v);
// StringToBigInt: white space around an optionally signed decimal integer or an unsigned 0x/0o/0b
// integer; the empty text is 0n. Absent when the text is no BigInt.
std::optional<BigIntValue> JS_StringToBigInt(ztval string);
// The BigInt of StringToBigInt, or the number word NaN when the text is no BigInt.
ztval StringToBigIntOrNaN(ztval string);
// ToBigInt: BigInts stay, booleans give 0n and 1n, strings are read by StringToBigInt (SyntaxError when
// they hold none); numbers, undefined, null, objects and symbols throw TypeError.
ztval JS_ToBigInt(ztval v);
// A number kind holding an integer, exactly, else RangeError.
ztval JS_NumberToBigInt(ztval v);
// ToBigInt taken modulo 2^64, as a signed (ToBigInt64) or unsigned (ToBigUint64, its bit pattern) int64
// word.
ztval JS_ToBigInt64(ztval v);
ztval JS_ToBigUint64(ztval v);

}  // namespace zt
