// Atomics: the atomic element operations on integer typed arrays over a SharedArrayBuffer. Every script
// runs on the main thread and no buffer is shared with another agent, so each operation is a plain read
// and write in program order; waiting is impossible and nobody is ever woken.
#include <cstdint>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_binary_data.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {

namespace {

// Implements the script functions of the global Atomics object and registers them as a builtin
// family. An element operation first validates the typed array, then the index, then converts its
// operands, and only then touches the buffer. Those conversions can call back into script, so the
// buffer is checked once more right before the access, and nothing between a read and its write
// runs script. The six read-modify-write functions are instantiations of one template over a
// shared combining step. Wait and Notify validate their arguments but touch no element.
constexpr auto AtomicsObject = GlobalNamed<"Atomics">;

// The view of an integer typed array over a SharedArrayBuffer; `waitable` admits Int32 and BigInt64 only.
TypedArrayView* ValidateSharedIntegerTypedArray(QXObjectBase* typed_array, bool waitable) {
  JS_RequireInternalSlot(typed_array, InternName("[[TypedArrayName]]"));
  TypedArrayView* view = RequireTypedArray(MakeObjectValue(typed_array));
  // The kind decides which arrays pass. Without `waitable`, all integer kinds including both
  // BigInt kinds are accepted, while Uint8Clamped, Float32 and Float64 are refused.
  const uint32_t kind = view->type->kind;
  if (waitable) {
    if (kind != kInt32 && kind != kBigInt64) ThrowTypeError("ES2020 - 24.4.1.1 - 5.a");
  } else if (!IsAtomicsIntegerElementType(kind) && !IsBigIntElementType(kind)) {
    ThrowTypeError("ES2020 - 24.4.1.1 - 6.a");
  }
  if (!JS_IsSharedArrayBuffer(MakeObjectValue(view->buffer))) ThrowTypeError("ES2020 - 24.4.1.1 - 9");
  return view;
}

// The typedArray argument as an object; a failure is reported as the argument's.
QXObjectBase* TypedArrayArgument(ztval value) {
  // Only the object conversion sits inside the try, so errors thrown later by the array validation
  // keep their own type and message.
  try {
    return JS_ToObject(value);
  } catch (const ZTScriptException&) {
    RaiseArgumentError("Atomics", "typedArray");
  }
}

// Answers an element index, not a byte offset. Only the upper bound is tested here, so the lower
// one rests on JS_ToIndex. The comparison is made in 64 bits before narrowing: with length 4,
// index 3 passes and index 4 throws, and a huge index cannot wrap into range.
uint32_t ValidateAtomicAccess(TypedArrayView* view, ztval request_index) {
  const int64_t i = JS_ToInteger(JS_ToIndex(request_index));
  if (i >= view->length) ThrowRangeError("ES2020 - 24.4.1.2 - 5");
  return static_cast<uint32_t>(i);
}

// Brings an operand to a BigInt or an integral number without reducing it to the element's width:
// 300.7 for a Uint8Array becomes 300, not 44. The later buffer write does the wrapping. An object
// operand may run its valueOf here, so this has to precede RequireShared.
ztval ConvertValue(TypedArrayView* view, ztval value) {
  if (IsBigIntElementType(view->type->kind)) return JS_ToBigInt(value);
  return MakeRealValue(JS_ToIntegerOrInfinity(value));
}

// Repeats the buffer check after the operand conversions, since script run by them could have
// changed the state seen by ValidateSharedIntegerTypedArray. It also demands a live byte store,
// which the first validation does not test.
void RequireShared(TypedArrayView* view) {
  if (!JS_IsSharedArrayBuffer(MakeObjectValue(view->buffer)) || !view->Bytes()) {
    RaiseScriptError(ErrorKind::TypeError, kTypeError);
  }
}

// A further operation needs an enumerator here, a case in both switches of Combine and a row in
// kAtomicsBuiltins.
enum class Op { Add, And, Exchange, Or, Sub, Xor };

// The combined value: BigInts in BigInt arithmetic, numbers as integers that the element write wraps.
ztval Combine(Op op, ztval old, ztval v) {
  if (Is(old, ValueKind::BigInt) || Is(v, ValueKind::BigInt)) {
    const BigIntValue a = GetBigIntValue(old);
    const BigIntValue b = GetBigIntValue(v);
    BigIntValue r;
    switch (op) {
      case Op::Add: r = BigIntValue::Add(a, b); break;
      case Op::Sub: r = BigIntValue::Subtract(a, b); break;
      // The first argument of Bitwise selects the operation: 0 for and, 1 for or, 2 for xor.
      case Op::And: BigIntValue::Bitwise(0, a, b, r); break;
      case Op::Or: BigIntValue::Bitwise(1, a, b, r); break;
      case Op::Xor: BigIntValue::Bitwise(2, a, b, r); break;
      case Op::Exchange: return v;
    }
    return MakeBigIntValue(r);
  }
  const double a = JS_ToNumber(old);
  const double b = JS_ToNumber(v);
  // Thirty-two bits suffice for the bitwise cases, as no Number element kind is wider.
  const auto ia = static_cast<uint32_t>(ToNumberAsInt(old));
  const auto ib = static_cast<uint32_t>(ToNumberAsInt(v));
  switch (op) {
    // The sum may leave the element's range: 250 + 10 gives 260, which a Uint8 element stores as
    // 4.
    case Op::Add: return MakeRealValue(a + b);
    case Op::Sub: return MakeRealValue(a - b);
    // The signed cast can turn a Uint32 result negative, such as 0x80000000 into -2147483648; the
    // write wraps it back to the same 32 bits.
    case Op::And: return MakeRealValue(static_cast<int32_t>(ia & ib));
    case Op::Or: return MakeRealValue(static_cast<int32_t>(ia | ib));
    case Op::Xor: return MakeRealValue(static_cast<int32_t>(ia ^ ib));
    case Op::Exchange: return v;
  }
  return v;
}

// Answers the element as it was before the write. Both operands are already primitive when Combine
// runs, so no script can intervene between the read and the write.
template <Op O>
ztval ReadModifyWrite(ArgOrUndefined typed_array_value, ArgOrUndefined index, ArgOrUndefined value) {
  TypedArrayView* view = ValidateSharedIntegerTypedArray(TypedArrayArgument(typed_array_value), false);
  const uint32_t i = ValidateAtomicAccess(view, index);
  const ztval v = ConvertValue(view, value);
  // Keeps the converted operand alive across the allocations that reading and combining may make.
  const ScopedValueRoot keep_v(v);
  RequireShared(view);
  // The view's byte offset is included: index 3 of an Int32Array at offset 8 is byte 20.
  const uint32_t byte_index = view->ByteIndex(i);
  const ztval old = JS_GetValueFromBuffer(view->buffer, byte_index, *view->type);
  const ScopedValueRoot keep_old(old);
  JS_SetValueInBuffer(view->buffer, byte_index, *view->type, Combine(O, old, v));
  return old;
}

ztval Load(ArgOrUndefined typed_array_value, ArgOrUndefined index) {
  TypedArrayView* view = ValidateSharedIntegerTypedArray(TypedArrayArgument(typed_array_value), false);
  const uint32_t i = ValidateAtomicAccess(view, index);
  RequireShared(view);
  return JS_GetValueFromBuffer(view->buffer, view->ByteIndex(i), *view->type);
}

// Answers the converted operand rather than the element: storing 300 in a Uint8Array returns 300
// although the element then holds 44.
ztval Store(ArgOrUndefined typed_array_value, ArgOrUndefined index, ArgOrUndefined value) {
  TypedArrayView* view = ValidateSharedIntegerTypedArray(TypedArrayArgument(typed_array_value), false);
  const uint32_t i = ValidateAtomicAccess(view, index);
  const ztval v = ConvertValue(view, value);
  const ScopedValueRoot keep(v);
  RequireShared(view);
  JS_SetValueInBuffer(view->buffer, view->ByteIndex(i), *view->type, v);
  return v;
}

// Stores the replacement when the element equals the expected value (both converted as a write of the
// element would convert them); answers the element as it was.
ztval CompareExchange(ArgOrUndefined typed_array_value, ArgOrUndefined index, ArgOrUndefined expected,
                      ArgOrUndefined replacement) {
  TypedArrayView* view = ValidateSharedIntegerTypedArray(TypedArrayArgument(typed_array_value), false);
  const uint32_t i = ValidateAtomicAccess(view, index);
  const ztval e = ConvertValue(view, expected);
  const ScopedValueRoot keep_e(e);
  // Converted before the comparison, so the replacement's side effects and errors occur even when
  // nothing is stored.
  const ztval r = ConvertValue(view, replacement);
  const ScopedValueRoot keep_r(r);
  RequireShared(view);
  const uint32_t byte_index = view->ByteIndex(i);
  const ztval old = JS_GetValueFromBuffer(view->buffer, byte_index, *view->type);
  const ScopedValueRoot keep_old(old);
  // The expected value compares in the element's own form: 300 expected in a Uint8Array element is 44.
  QXObjectBase* scratch_buffer = JS_AllocateArrayBuffer(ArrayBufferConstructor(), 8);
  // Eight bytes hold one element of the widest kinds, the BigInt ones.
  const ScopedValueRoot keep_scratch(MakeObjectValue(scratch_buffer));
  // Writing and reading back with the same type and byte order leaves the wrapping as the only
  // change to the value.
  JS_SetValueInBuffer(scratch_buffer, 0, *view->type, e);
  const ztval expected_element = JS_GetValueFromBuffer(scratch_buffer, 0, *view->type);
  const bool equal = IsBigIntElementType(view->type->kind)
                         ? BigIntValue::Equals(GetBigIntValue(old), GetBigIntValue(expected_element))
                         : JS_ToNumber(old) == JS_ToNumber(expected_element);
  if (equal) JS_SetValueInBuffer(view->buffer, byte_index, *view->type, r);
  return old;
}

bool IsLockFree(ArgOrUndefined size) { return AgentIsLockFree(JS_ToInteger(size)); }

// The conversions are made for their errors and side effects, and their results are dropped. The
// timeout is converted first, so a failure there is raised before the array is looked at.
ztval Wait(ArgOrUndefined typed_array_value, ArgOrUndefined index, ArgOrUndefined value, ArgOrUndefined timeout) {
  JS_ToNumber(timeout);
  TypedArrayView* view = ValidateSharedIntegerTypedArray(TypedArrayArgument(typed_array_value), true);
  ValidateAtomicAccess(view, index);
  ConvertValue(view, value);
  if (!AgentCanSuspend()) ThrowTypeError("ES2020 - 24.4.11 - 9");
  return kUndefinedValue;
}

int32_t Notify(ArgOrUndefined typed_array_value, ArgOrUndefined index, ArgOrUndefined count) {
  // An omitted count skips the conversion; a given one is converted only so that its errors
  // surface, as the answer is 0 either way.
  if (count.value != kUndefinedValue) JS_ToInteger(count);
  TypedArrayView* view = ValidateSharedIntegerTypedArray(TypedArrayArgument(typed_array_value), true);
  ValidateAtomicAccess(view, index);
  return 0;
}

void MakeAtomicsObject() {
  // An existing Atomics object is kept, so running this again does not replace it or lose its
  // members.
  if (ValueAsObject(GetGlobalObject()->GetOwnValue(InternName("Atomics")))) return;
  QXObjectBase* atomics = JS_NewObject();
  MakePermanentObject(atomics);
  GetGlobalObject()->DefineOwnValue(InternName("Atomics"), MakeObjectValue(atomics), 102);
}

// A function rather than a constant, because the symbol is looked up at run time while the table
// is constexpr.
KeyId TagSymbol() { return GetWellKnownSymbols().to_string_tag; }
ztval AtomicsTag() { return MakeStringValueFromCString("Atomics"); }

constexpr uint8_t kAttrClassMember = 102;

// Builds one table row from the implementation, its script name and its argument names.
template <auto Body, FixedString Name, FixedString... Args>
constexpr Builtin Member() {
  return Bind<Body, Name, Args...>().On(AtomicsObject).WithAttributes(kAttrClassMember);
}

constexpr Builtin kAtomicsBuiltins[] = {
    BindConstant<AtomicsTag, "[Symbol.toStringTag]">().On(AtomicsObject).WithKey(TagSymbol).WithAttributes(34),
    Member<ReadModifyWrite<Op::Add>, "add", "typedArray", "index", "value">(),
    Member<ReadModifyWrite<Op::And>, "and", "typedArray", "index", "value">(),
    Member<CompareExchange, "compareExchange", "typedArray", "index", "expectedValue", "replacementValue">(),
    Member<ReadModifyWrite<Op::Exchange>, "exchange", "typedArray", "index", "value">(),
    Member<IsLockFree, "isLockFree", "size">(),
    Member<Load, "load", "typedArray", "index">(),
    Member<ReadModifyWrite<Op::Or>, "or", "typedArray", "index", "value">(),
    Member<Store, "store", "typedArray", "index", "value">(),
    Member<ReadModifyWrite<Op::Sub>, "sub", "typedArray", "index", "value">(),
    Member<Wait, "wait", "typedArray", "index", "value", "timeout">(),
    Member<Notify, "notify", "typedArray", "index", "count">(),
    Member<ReadModifyWrite<Op::Xor>, "xor", "typedArray", "index", "value">(),
};

}  // namespace

// The rows attach to the global Atomics object, so MakeAtomicsObject must have run before they are
// installed. The `extern` gives this const external linkage, which a namespace-scope const lacks
// by default.
extern const BuiltinFamily kJSAtomicsFamily = {"Atomics", FunctionLanguage::JavaScript, MakeAtomicsObject,
                                                kAtomicsBuiltins};

}  // namespace zt
