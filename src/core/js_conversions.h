// The ECMAScript type conversions over value words: ToPrimitive, ToBoolean, ToNumber, ToString and the
// integer forms, with the kinds ECMAScript lacks (pointer, unset, tagged native, resource reference)
// mapped as the runtime defines them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/property_shape.h"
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
// The text to number rules of ToNumber: decimal literals through strtod, 0x/0o/0b integers, Infinity
// with an optional sign, surrounding white space; anything else is NaN.
double StringToNumber(const char* text);
QXString* JS_ToString(ztval v);
// "NaN", "Infinity", "-Infinity", "0" for both zeros, else the shortest text that reads back as the same
// double: fixed notation for decimal exponents -4 to 15, else "1e+16" style.
std::string NumberToText(double d);
// NaN, zeros and infinities give 0; other values truncate toward zero, taken modulo 2^32 as a signed
// 32-bit integer.
int32_t ToNumberAsInt(ztval v);
int64_t JS_ToInteger(ztval v);
inline int64_t ToFiniteNumberOrZero(ztval v) { return JS_ToInteger(v); }
// A number kind (not an infinity) whose value survives the trip through a signed 64-bit integer.
bool JS_IsInteger(ztval v);
int64_t ClampToLength(int64_t n);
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

}  // namespace zt
