// Argument conversions: the lenient converters every builtin binding uses (a bool is a number, a string
// that holds a number is a number, an object stands for its id), the cross-kind three-way comparison,
// the value hash, and the host hooks through which the game layer maps ids to objects and back.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/ztval.h"

namespace zt {

class QXObjectBase;
class QXString;

// ---- Host hooks, installed in the VM state by the game layer before any script runs; a missing hook
// never answers.

struct VMHostHooks {
  // An instance id or object index to the script object that stands for it, or null.
  QXObjectBase* (*id_to_object)(int32_t id) = nullptr;
  // An object, instance or resource word to its id: an instance's id, a resource reference's index.
  std::optional<int32_t> (*value_to_id)(ztval v, bool quiet) = nullptr;
  // The display text of values the core cannot write itself.
  std::optional<std::string> (*value_to_text)(ztval v) = nullptr;
};

void SetVMHostHooks(const VMHostHooks& hooks);
const VMHostHooks& GetVMHostHooks();

// ---- Truncation without undefined behaviour. Out-of-range values give what the hardware's truncating
// conversion gives (the most negative integer), infinities saturate, NaN gives 0.

constexpr int64_t RealToInt64(double d) {
  if (d != d) return 0;
  if (d >= 9223372036854775808.0) return d == std::numeric_limits<double>::infinity() ? INT64_MAX : INT64_MIN;
  if (d < -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(d);
}

// Low 32 bits of the 64-bit truncation, so 3e9 gives -1294967296.
constexpr int32_t RealToInt32(double d) {
  if (d == std::numeric_limits<double>::infinity()) return INT32_MAX;
  if (d == -std::numeric_limits<double>::infinity()) return INT32_MIN;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(RealToInt64(d))));
}

// Negative values go through a signed 32-bit truncation (below -2^31 gives 0x80000000), so -1.0 gives
// 0xFFFFFFFF; others keep the low 32 bits of the 64-bit truncation.
constexpr uint32_t RealToUint32(double d) {
  if (d == std::numeric_limits<double>::infinity()) return UINT32_MAX;
  if (d != d || d == -std::numeric_limits<double>::infinity()) return 0;
  if (d < 0) return d <= -2147483649.0 ? 0x80000000u : static_cast<uint32_t>(static_cast<int32_t>(d));
  return static_cast<uint32_t>(static_cast<uint64_t>(RealToInt64(d)));
}

// ---- Converters. The quiet forms answer absent where the others raise.

std::optional<double> ConvertToRealSlow(ztval v, bool quiet);
std::optional<int32_t> ConvertToInt32Slow(ztval v, bool quiet);

// Fast path: inline reals and int32 are decided on the low byte, before any dispatch.
inline std::optional<double> ConvertToReal(ztval v, bool quiet) {
  if (IsInlineDouble(v)) [[likely]] return AsInlineDouble(v);
  if (Is(v, ValueKind::Int32)) return AsInt32(v);
  return ConvertToRealSlow(v, quiet);
}
inline double ValueToReal(ztval v) {
  if (IsInlineDouble(v)) [[likely]] return AsInlineDouble(v);
  if (Is(v, ValueKind::Int32)) return AsInt32(v);
  return *ConvertToRealSlow(v, false);
}

inline std::optional<int32_t> ConvertToInt32(ztval v, bool quiet) {
  if (Is(v, ValueKind::Int32)) [[likely]] return AsInt32(v);
  if (IsInlineDouble(v)) return RealToInt32(AsInlineDouble(v));
  return ConvertToInt32Slow(v, quiet);
}
inline int32_t ValueToInt32(ztval v) {
  if (Is(v, ValueKind::Int32)) [[likely]] return AsInt32(v);
  if (IsInlineDouble(v)) return RealToInt32(AsInlineDouble(v));
  return *ConvertToInt32Slow(v, false);
}

float ValueToFloat(ztval v);
uint32_t ValueToUint32(ztval v);
int64_t ValueToInt64(ztval v);
bool ValueToBool(ztval v);
// A string word's own string, else a new string of the value's display text.
QXString* ValueToString(ztval v);
// An object word's object, or the object an instance id or object index (a number, int32 or int64)
// stands for; anything else raises the TypeError "unable to access property of \"...\"".
QXObjectBase* ValueToInstanceObject(ztval v);
// The same object, or null where ValueToInstanceObject raises (and for an object word without an object).
QXObjectBase* FindInstanceObject(ztval v);
// An object that is or wraps a script array, or an array native.
bool IsArrayValue(ztval v);

// ---- Comparison and hashing

// Three-way comparison across kinds: 1 when a > b, -1 when a < b, 0 when equal, -2 when unordered. Reals
// within epsilon are equal. With strictness 0 strings that hold no number are unequal to numbers; with
// any other strictness they raise, and with strictness 1 arrays and resource references refuse to
// compare with unrelated kinds.
int32_t CompareValues(ztval a, ztval b, double epsilon, int32_t strictness);

// CRC-32 register of a string's text, a pointer's 8 bytes, or the 8 bytes of the value as a real, so the
// int32 5, the int64 5 and the real 5.0 hash alike. Undefined and unset give 0.
uint32_t HashValue(ztval v);

// ---- Errors

// Substitutes the text for the first "{}" of the template and raises the result as an Error.
[[noreturn]] void ThrowFormattedError(std::string_view format, std::string_view text);

}  // namespace zt
