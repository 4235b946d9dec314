// The native-call frame, the two errors of builtin bindings, the converters and row holders defined out of
// line.
#include "script/binding.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/arrays.h"
#include "core/error_texts.h"
#include "core/function.h"
#include "core/vm_state.h"
#include "script/vm.h"

namespace zt {

// Supports calls from script into native builtins: state saved around the call, error texts for
// bad arguments, and converters from script values to C++ parameters. EnterNativeCall and
// LeaveNativeCall work as a pair on one frame, and nested calls must leave in the reverse order of
// entering. The converters either return a usable value or raise.
void EnterNativeCall(NativeCallFrame& frame, bool capture) {
  VMErrorState& errors = GetVMErrorState();
  frame.saved_other = GetVMCallContext().current_other;
  frame.saved_depth = errors.native_call_depth++;
  frame.saved_capture = errors.stack_capture;
  errors.stack_capture = capture;
}

void LeaveNativeCall(const NativeCallFrame& frame) {
  VMErrorState& errors = GetVMErrorState();
  GetVMCallContext().current_other = frame.saved_other;
  // Writes the saved depth back instead of decrementing: entered at depth 2, the call runs at 3
  // and ends at 2, even if a nested call did not restore its own.
  errors.native_call_depth = frame.saved_depth;
  errors.stack_capture = frame.saved_capture;
}

void RaiseArityError(const char* builtin, int32_t given, int32_t minimum) {
  // A minimum of 2 with 1 given reads "at least 2 arguments required in call to 'name', got 1".
  // The thrown value is a plain string.
  std::string text = "at least " + std::to_string(minimum) + " argument" + (minimum == 1 ? "" : "s") +
                     " required in call to '" + builtin + "', got " + std::to_string(given);
  ThrowScriptValue(MakeStringValueFromStdString(std::move(text)));
}

void RaiseArgumentError(const char* builtin, const char* argument) {
  // The text of the error already thrown becomes the tail of the new message, so it is read before
  // the new throw replaces it.
  std::string text = std::string("argument '") + argument + "' was invalid in call to '" + builtin +
                     "': " + GetThrownValueText();
  ThrowScriptValue(MakeStringValueFromStdString(std::move(text)));
}

QXArray* ArgTo<QXArray*>::Convert(ztval v) {
  QXArray* array = ValueAsArray(v);
  if (!array) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return array;
}

CScriptRef* ArgTo<CScriptRef*>::Convert(ztval v) { return RequireFunction(v); }

Colour ArgTo<Colour>::Convert(ztval v) { return Colour{ValueToColour(v)}; }

SaturatedInt32 ArgTo<SaturatedInt32>::Convert(ztval v) {
  constexpr double kLow = INT32_MIN, kHigh = INT32_MAX;
  if (IsNumberValue(v)) {
    const double d = RealOf(v);
    // NaN is tested first because clamp would pass it through, and casting it to an integer is
    // undefined. Clamping before the cast keeps the value in range: 3e9 gives 2147483647, 2.9
    // gives 2.
    return {d != d ? 0 : static_cast<int32_t>(std::clamp(d, kLow, kHigh))};
  }
  if (Is(v, ValueKind::Int64)) {
    // Clamped while still 64 bits wide, so 5000000000 saturates instead of losing its upper bits.
    return {static_cast<int32_t>(std::clamp<int64_t>(DecodeInt64(v), INT32_MIN, INT32_MAX))};
  }
  return {ValueToInt32(v)};
}

QXObjectBase* RealmMember(QXObjectBase* VMRealm::*member) { return GetVMRealm().*member; }

QXObjectBase* GlobalObjectNamed(const char* name) {
  // Looks at the global object's own properties, not along its prototype chain.
  return ValueAsObject(GetVMRealm().global_object->GetOwnValue(InternName(name)));
}

}  // namespace zt
