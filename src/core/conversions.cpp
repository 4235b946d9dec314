// The slow halves of the argument converters, the cross-kind comparison and the value hash.
#include "core/conversions.h"

#include <cmath>
#include <cstring>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/error_texts.h"
#include "core/hashing.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "core/text_parsers.h"
#include "core/value_text.h"

namespace zt {
namespace {

// A missing hook and a hook that gives no id look the same to callers, which then go on to their
// own error or fallback. `quiet` is handed on to the hook unchanged.
std::optional<int32_t> HostId(ztval v, bool quiet) {
  const auto hook = GetVMState().hooks.value_to_id;
  return hook ? hook(v, quiet) : std::nullopt;
}

// Only the first "{}" is replaced and the inserted text is not scanned again: "a {} b {}" with "x"
// gives "a x b {}". A format without the mark comes back as it is and the text is dropped.
std::string SubstituteFirst(std::string_view format, std::string_view text) {
  std::string out(format);
  const size_t at = out.find("{}");
  if (at != std::string::npos) out.replace(at, 2, text);
  return out;
}

// The text of a string word, or null for a word that carries no string.
const char* StringText(ztval v) {
  // The pointer leads into the string's own block, so it is good only while that string lives.
  // Readers of it as a C string stop at the first zero byte, even when size() is larger.
  const QXString* s = ValueAsString(v);
  return s ? s->c_str() : nullptr;
}

// The error of every string that does not parse as the kind a conversion or comparison wants.
[[noreturn]] void RaiseUnconvertibleString(std::string_view text, std::string_view target) {
  RaiseError(log::Format("unable to convert string \"{}\" to {}", text, target));
}

// Last resort of ConvertToInt32Slow and ValueToInt64, for kinds that set no message of their own,
// such as BigInt.
[[noreturn]] void RaiseNotAnInteger(ztval v) {
  ThrowFormattedError("unable to convert argument of type '{}' to integer", ValueKindName(v));
}

// Keeps the value modulo 2^32: -1 gives 4294967295 and 4294967301 gives 5.
uint32_t Low32(int64_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(v)); }

}  // namespace

// Replaces the whole set at once, so a hook left empty in the argument is empty afterwards. The
// hooks are looked up again at each use, so the change counts from the next conversion.
void SetVMHostHooks(const VMHostHooks& hooks) { GetVMState().hooks = hooks; }
const VMHostHooks& GetVMHostHooks() { return GetVMState().hooks; }

void ThrowFormattedError(std::string_view format, std::string_view text) { RaiseError(SubstituteFirst(format, text)); }

// With `quiet` false this gives a number or raises, never nullopt; ValueToFloat and ValueToUint32
// dereference the result unchecked on the strength of that. With `quiet` true a failed conversion
// comes back as nullopt, with no word of the reason.
std::optional<double> ConvertToRealSlow(ztval v, bool quiet) {
  const char* message = nullptr;
  switch (Kind(v)) {
    case ValueKind::Number: return RealOf(v);
    case ValueKind::Int32: return AsInt32(v);
    // Beyond 2^53 a double cannot hold every integer, so the value may be rounded:
    // 9007199254740993 becomes 9007199254740992.
    case ValueKind::Int64: return static_cast<double>(DecodeInt64(v));
    case ValueKind::Bool: return AsBool(v) ? 1.0 : 0.0;
    case ValueKind::ResourceRef: return ResourcePayloadIndex(ResourcePayload(v));
    case ValueKind::String:
      if (const char* text = StringText(v)) {
        if (const auto d = TryParseReal(text)) return d;
        if (quiet) return std::nullopt;
        RaiseUnconvertibleString(text, "number");
      }
      break;
    case ValueKind::Object:
    case ValueKind::TaggedNative:
      // The test is on the optional, not on the number, so an id of 0 is a good answer.
      if (const auto id = HostId(v, quiet)) return *id;
      message = "REAL argument is object";
      break;
    case ValueKind::Undefined: message = "REAL argument is undefined"; break;
    case ValueKind::Pointer: message = "REAL argument is pointer"; break;
    case ValueKind::Null: message = "REAL argument is null"; break;
    case ValueKind::Unset: message = "REAL argument is unset"; break;
    default: break;
  }
  if (quiet) return std::nullopt;
  if (message) RaiseError(message);
  ThrowFormattedError("Unknown kind '{}'", ValueKindName(v));
}

std::optional<int32_t> ConvertToInt32Slow(ztval v, bool quiet) {
  const char* message = nullptr;
  switch (Kind(v)) {
    case ValueKind::Number: return RealToInt32(RealOf(v));
    case ValueKind::Int32: return AsInt32(v);
    // Wraps rather than clamps: 2147483648 becomes -2147483648.
    case ValueKind::Int64: return static_cast<int32_t>(Low32(DecodeInt64(v)));
    case ValueKind::Bool: return AsBool(v) ? 1 : 0;
    case ValueKind::ResourceRef: return static_cast<int32_t>(ResourcePayloadIndex(ResourcePayload(v)));
    case ValueKind::Pointer:
      // Only the low 32 bits of the address are kept, so on a 64-bit platform different pointers
      // can give the same number. ConvertToRealSlow refuses pointers altogether.
      return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetValuePointer(v))));
    case ValueKind::String:
      if (const char* text = StringText(v)) {
        if (const auto i = TryParseInt32(text)) return i;
        if (quiet) return std::nullopt;
        RaiseUnconvertibleString(text, "integer");
      }
      break;
    case ValueKind::Object:
      if (const auto id = HostId(v, quiet)) return *id;
      message = "I32 argument is object";
      break;
    case ValueKind::TaggedNative:
      // A tagged native without a host id shares the message of symbols, hence the fall through;
      // symbols themselves are never offered to the host here.
      if (const auto id = HostId(v, quiet)) return *id;
      [[fallthrough]];
    case ValueKind::Symbol: message = "I32 argument is boxed"; break;
    case ValueKind::Undefined: message = "I32 argument is undefined"; break;
    case ValueKind::Null: message = "I32 argument is null"; break;
    case ValueKind::Unset: message = "I32 argument is unset"; break;
    default: break;
  }
  if (quiet) return std::nullopt;
  if (message) RaiseError(message);
  RaiseNotAnInteger(v);
}

float ValueToFloat(ztval v) {
  switch (Kind(v)) {
    case ValueKind::Number: return static_cast<float>(RealOf(v));
    case ValueKind::Int32: return static_cast<float>(AsInt32(v));
    // Goes straight to float, so it is rounded once; a detour through double could round twice.
    case ValueKind::Int64: return static_cast<float>(DecodeInt64(v));
    case ValueKind::Bool: return AsBool(v) ? 1.0f : 0.0f;
    // Objects alone are put to the host here. A tagged native ends in the type error below, unlike
    // in the other numeric conversions.
    case ValueKind::Object: return static_cast<float>(*ConvertToRealSlow(v, false));
    case ValueKind::String:
      if (const char* text = StringText(v)) {
        if (const auto f = TryParseFloat(text)) return *f;
        RaiseUnconvertibleString(text, "number");
      }
      break;
    default: break;
  }
  RaiseErrorFormat("incorrect type (%s) expecting a Number (QXGF)", ValueKindName(v));
}

uint32_t ValueToUint32(ztval v) {
  switch (Kind(v)) {
    case ValueKind::Number: return RealToUint32(RealOf(v));
    case ValueKind::Int32: return static_cast<uint32_t>(AsInt32(v));
    case ValueKind::Int64: return Low32(DecodeInt64(v));
    case ValueKind::Bool: return AsBool(v) ? 1 : 0;
    case ValueKind::ResourceRef: return ResourcePayloadIndex(ResourcePayload(v));
    case ValueKind::String: {
      const char* text = StringText(v);
      // The text must begin with a decimal digit, so "-5", "+5", ".5" and "" (whose first byte is
      // the terminating zero) get the type error below. Text such as "5x" passes this gate, and
      // whether it converts is then up to the real parser.
      if (!text || text[0] < '0' || text[0] > '9') break;
      return Low32(RealToInt64(*ConvertToRealSlow(v, false)));
    }
    case ValueKind::Object:
    // A double holds every int32 id exactly, so nothing is lost on the way. A negative id wraps:
    // -1 gives 4294967295.
    case ValueKind::TaggedNative: return Low32(RealToInt64(*ConvertToRealSlow(v, false)));
    default: break;
  }
  RaiseErrorFormat("incorrect type (%s) expecting a Number (QXGU32)", ValueKindName(v));
}

int64_t ValueToInt64(ztval v) {
  const char* message = nullptr;
  switch (Kind(v)) {
    case ValueKind::Number: return RealToInt64(RealOf(v));
    case ValueKind::Int32: return AsInt32(v);
    case ValueKind::Int64: return DecodeInt64(v);
    case ValueKind::Bool: return AsBool(v) ? 1 : 0;
    case ValueKind::ResourceRef: return ResourcePayloadIndex(ResourcePayload(v));
    // Keeps the whole address, where ConvertToInt32Slow cuts it to 32 bits.
    case ValueKind::Pointer: return static_cast<int64_t>(reinterpret_cast<uintptr_t>(GetValuePointer(v)));
    case ValueKind::String:
      if (const char* text = StringText(v)) {
        if (const auto i = TryParseInt64(text)) return *i;
        RaiseUnconvertibleString(text, "integer");
      }
      break;
    case ValueKind::Object:
    case ValueKind::TaggedNative:
      if (const auto id = HostId(v, false)) return *id;
      message = "I64 argument is object";
      break;
    case ValueKind::Undefined: message = "I64 argument is undefined"; break;
    case ValueKind::Null: message = "I64 argument is null"; break;
    case ValueKind::Unset: message = "I64 argument is unset"; break;
    default: break;
  }
  if (message) RaiseError(message);
  RaiseNotAnInteger(v);
}

bool ValueToBool(ztval v) {
  switch (Kind(v)) {
    // The threshold is 0.5, not zero: 0.5 is false and 0.51 is true. Negative numbers and NaN are
    // false as well, since the comparison fails.
    case ValueKind::Number: return RealOf(v) > 0.5;
    case ValueKind::Int32: return AsInt32(v) > 0;
    case ValueKind::Int64: return DecodeInt64(v) > 0;
    case ValueKind::Bool: return AsBool(v);
    case ValueKind::Object:
    // The host is not asked, so an object is true even if its id is 0.
    case ValueKind::ResourceRef: return true;
    case ValueKind::Undefined:
    case ValueKind::Null: return false;
    // RaiseError does not return, which keeps a pointer from running on into the string case.
    case ValueKind::Pointer: RaiseError("bool argument is ptr");
    case ValueKind::String:
      if (const char* text = StringText(v)) {
        if (const auto b = TryParseBool(text)) return *b;
        RaiseUnconvertibleString(text, "bool");
      }
      break;
    case ValueKind::TaggedNative:
      if (IsArrayValue(v)) RaiseError("bool argument is array");
      break;
    default: break;
  }
  RaiseErrorFormat("incorrect type (%s) expecting a boolean", ValueKindName(v));
}

// A string comes back as the same object, not a copy. Other kinds are written out as display text
// into a new string, or into the shared empty one when that text is empty.
QXString* ValueToString(ztval v) {
  if (QXString* s = ValueAsString(v)) [[likely]] return s;
  std::string text;
  AppendDisplayText(text, v);
  return QXString::FromStdString(std::move(text));
}

// Unlike FindInstanceObject, which answers null, this raises a type error naming the value when no
// object is found.
QXObjectBase* ValueToInstanceObject(ztval v) {
  if (Is(v, ValueKind::Object)) return ValueAsObject(v);
  if (QXObjectBase* object = FindInstanceObject(v)) return object;
  std::string text;
  AppendDisplayText(text, v);
  RaiseTypeErrorObject(SubstituteFirst(kNoObjectToAccess, text));
}

QXObjectBase* FindInstanceObject(ztval v) {
  if (Is(v, ValueKind::Object)) return ValueAsObject(v);
  std::optional<int32_t> id;
  switch (Kind(v)) {
    case ValueKind::Number: {
      // Truncation as the hardware does it: out of range and NaN give the most negative integer.
      const double d = RealOf(v);
      // The bounds lie one beyond the int32 range and are exclusive because the fraction is
      // dropped: 2147483647.9 still gives 2147483647. Testing first matters, as casting an
      // out-of-range double is undefined in C++.
      id = d > -2147483649.0 && d < 2147483648.0 ? static_cast<int32_t>(d) : INT32_MIN;
      break;
    }
    case ValueKind::Int32: id = AsInt32(v); break;
    // Wraps where a Number of the same size would not: the int64 4294967303 looks up id 7, the
    // double 4294967303.0 looks up INT32_MIN.
    case ValueKind::Int64: id = static_cast<int32_t>(Low32(DecodeInt64(v))); break;
    default: break;
  }
  // Other kinds, strings and bools among them, leave `id` empty and never reach the hook. Id 0
  // does reach it.
  if (const auto hook = GetVMState().hooks.id_to_object; id && hook) return hook(*id);
  return nullptr;
}

bool IsArrayValue(ztval v) { return ValueAsArray(v) != nullptr; }

// ---- CompareValues

namespace {

bool IsIntegerKind(ValueKind k) { return k == ValueKind::Int32 || k == ValueKind::Int64 || k == ValueKind::Bool; }
bool IsNumericKind(ValueKind k) { return k == ValueKind::Number || IsIntegerKind(k); }

// Anything that is not an int32 or int64 is read as a bool, so callers must first make sure of an
// integer kind.
int64_t IntegerOf(ztval v) {
  switch (Kind(v)) {
    case ValueKind::Int32: return AsInt32(v);
    case ValueKind::Int64: return DecodeInt64(v);
    default: return AsBool(v) ? 1 : 0;
  }
}
double RealFrom(ztval v) { return Kind(v) == ValueKind::Number ? RealOf(v) : static_cast<double>(IntegerOf(v)); }

int32_t CompareReals(double a, double b, double epsilon) {
  const double d = a - b;
  // The difference is NaN either when an operand is NaN, which gives -2 for unordered, or when
  // both are the same infinity, which counts as equal.
  if (std::isnan(d)) return std::isinf(a) && a == b ? 0 : -2;
  // The bound is inclusive, and equality within it does not carry over: with epsilon 0.5, 0 equals
  // 0.5 and 0.5 equals 1, yet 0 is less than 1.
  if (std::fabs(d) <= epsilon) return 0;
  return d > 0 ? 1 : -1;
}

// Compares rather than subtracts, because a difference such as INT64_MIN - 1 would overflow.
int32_t CompareIntegers(int64_t a, int64_t b) { return (a > b) - (a < b); }

// A string against a number, int32, int64 or bool, the string read as the other side's kind. `swapped`
// says the string is the right-hand side.
int32_t CompareStringWith(ztval string, ztval other, bool swapped, double epsilon, int32_t strictness) {
  const char* text = StringText(string);
  if (!text) text = "";
  const ValueKind k = Kind(other);
  const char* target = nullptr;
  if (k == ValueKind::Number) {
    if (const auto d = TryParseReal(text)) {
      // The operands go back to their original order so that the sign describes left against
      // right: 3 against "5" compares 3 with 5 and gives -1.
      return swapped ? CompareReals(RealOf(other), *d, epsilon) : CompareReals(*d, RealOf(other), epsilon);
    }
    target = "float";
  } else {
    std::optional<int64_t> parsed;
    if (k == ValueKind::Int32) {
      if (const auto i = TryParseInt32(text)) parsed = *i;
      target = "int32";
    } else if (k == ValueKind::Int64) {
      parsed = TryParseInt64(text);
      target = "int64";
    } else {
      if (const auto b = TryParseBool(text)) parsed = *b ? 1 : 0;
      target = "bool";
    }
    if (parsed) return swapped ? CompareIntegers(IntegerOf(other), *parsed) : CompareIntegers(*parsed, IntegerOf(other));
  }
  // The 1 here means "not equal" and not "greater": it is the same whichever side the string is
  // on. Any other strictness raises.
  if (strictness == 0) return 1;
  RaiseUnconvertibleString(text, target);
}

// An id from the host against a number, int32, bool or int64 on the other side.
std::optional<int32_t> CompareId(int32_t id, ztval other, bool swapped, double epsilon) {
  const ValueKind k = Kind(other);
  // Int64 is compared as an integer because a double could round it. The remaining numeric kinds
  // fit a double exactly and are compared with epsilon.
  if (k == ValueKind::Int64) {
    return swapped ? CompareIntegers(DecodeInt64(other), id) : CompareIntegers(id, DecodeInt64(other));
  }
  // No answer, rather than a result, lets CompareValues go on to its later rules.
  if (!IsNumericKind(k)) return std::nullopt;
  return swapped ? CompareReals(RealFrom(other), id, epsilon) : CompareReals(id, RealFrom(other), epsilon);
}

// Inverted with respect to addresses: the lower address compares greater.
int32_t ComparePointers(ztval a, ztval b) {
  const auto pa = reinterpret_cast<uintptr_t>(GetValuePointer(a));
  const auto pb = reinterpret_cast<uintptr_t>(GetValuePointer(b));
  return pa == pb ? 0 : (pa < pb ? 1 : -1);
}

}  // namespace

// Gives -1, 0 or 1 for a against b, and -2 when they have no order. The rules run from the most
// specific to the fallback and their order matters: numbers, strings against numbers, equal kinds,
// undefined, host ids, then the errors and the fixed answers.
int32_t CompareValues(ztval a, ztval b, double epsilon, int32_t strictness) {
  const ValueKind ka = Kind(a), kb = Kind(b);
  if ((ka == ValueKind::Number && IsNumericKind(kb)) || (kb == ValueKind::Number && IsNumericKind(ka))) {
    return CompareReals(RealFrom(a), RealFrom(b), epsilon);
  }
  // Pairs of integers and bools are compared exactly; epsilon counts only once a Number or a host
  // id is involved.
  if (IsIntegerKind(ka) && IsIntegerKind(kb)) return CompareIntegers(IntegerOf(a), IntegerOf(b));
  if (ka == ValueKind::String && IsNumericKind(kb)) return CompareStringWith(a, b, false, epsilon, strictness);
  if (kb == ValueKind::String && IsNumericKind(ka)) return CompareStringWith(b, a, true, epsilon, strictness);
  if (ka == kb) {
    switch (ka) {
      case ValueKind::String: {
        const char* ta = StringText(a);
        const char* tb = StringText(b);
        // The comparison ends at the first zero byte, so "a" and "a" followed by a zero byte and
        // more text are equal. strcmp promises only a sign, which the next line turns into -1, 0
        // or 1.
        const int c = std::strcmp(ta ? ta : "", tb ? tb : "");
        return (c > 0) - (c < 0);
      }
      case ValueKind::Object:
      case ValueKind::Pointer:
      case ValueKind::TaggedNative: return ComparePointers(a, b);
      case ValueKind::Undefined:
      case ValueKind::Null: return 0;
      case ValueKind::ResourceRef: {
        const uint64_t pa = ResourcePayload(a), pb = ResourcePayload(b);
        return (pa > pb) - (pa < pb);
      }
      default: break;
    }
  }
  // Has to follow the equal-kind rules, where two undefined values give 0, and keeps undefined
  // from being put to the host.
  if (ka == ValueKind::Undefined || kb == ValueKind::Undefined) return -2;
  // The right side is asked only when the left gives no id. An id decides the result only against
  // a numeric kind; otherwise the rules below apply.
  if (const auto id = HostId(a, true)) {
    if (const auto c = CompareId(*id, b, false, epsilon)) return *c;
  } else if (const auto id_b = HostId(b, true)) {
    if (const auto c = CompareId(*id_b, a, true, epsilon)) return *c;
  }
  // Two unset values also end here, since the switch above has no case for them; unset against
  // undefined has already given -2.
  if (ka == ValueKind::Unset || kb == ValueKind::Unset) RaiseError("Cannot compare unset variables");
  if (strictness == 1) {
    if (IsArrayValue(a) || IsArrayValue(b)) RaiseError("illegal array use");
    if (ka == ValueKind::ResourceRef || kb == ValueKind::ResourceRef) RaiseError("illegal tagged id use");
  }
  // Unrelated kinds are never equal, but the answer is no ordering: null against an object gives 1
  // from either side when strictness is 0.
  return ka == ValueKind::Number ? -1 : 1;
}

// ---- HashValue

namespace {

// Taking the bytes by shifts makes the hash independent of the machine's byte order.
uint32_t HashWordBytes(uint64_t bits) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));  // little-endian
  return Crc32(bytes, 8);
}

}  // namespace

uint32_t HashValue(ztval v) {
  switch (Kind(v)) {
    case ValueKind::String: {
      const char* text = StringText(v);
      // Strings that CompareValues finds equal must hash alike, so the text is read here as a C
      // string too, up to its first zero byte.
      return Crc32String(text ? text : "");
    }
    case ValueKind::Object:
    case ValueKind::Pointer:
    // Hashes identity, not content: two objects with the same contents hash by their separate
    // addresses.
    case ValueKind::TaggedNative: return HashWordBytes(reinterpret_cast<uintptr_t>(GetValuePointer(v)));
    case ValueKind::Undefined:
    case ValueKind::Unset: return 0;
    // Numeric kinds are hashed through their double, so int32 1, int64 1, true and 1.0 share a
    // hash, just as CompareValues calls them equal. Numbers that are equal only within an epsilon
    // have different bits and get no such promise.
    default: return HashWordBytes(std::bit_cast<uint64_t>(ValueToReal(v)));
  }
}

}  // namespace zt
