// Slow paths of the script language's property, array, argument, closure and call instructions.
#include "script/slow_paths.h"

#include <cmath>

#include "core/accessors.h"
#include "core/arrays.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "script/interpreter.h"

namespace zt {
namespace {

QXIndexedAccessor* ValueAsIndexedAccessor(ztval v) {
  if (TracedGCBase* native = ValueAsTaggedNative(v)) {
    return native->type_tag() == QXIndexedAccessor::GetTypeTag() ? static_cast<QXIndexedAccessor*>(native) : nullptr;
  }
  return TaggedCast<QXIndexedAccessor, NativeStep::ExactTag>(ValueAsObject(v));
}

// A real index truncated toward zero as unsigned: NaN and infinities give 0, negatives wrap past any length.
uint64_t RealIndex(double d) {
  if (std::isnan(d) || std::isinf(d)) return 0;
  const double t = std::trunc(d);
  if (t >= 0) return t < 18446744073709551616.0 ? static_cast<uint64_t>(t) : 0;
  return t > -9223372036854775808.0 ? static_cast<uint64_t>(static_cast<int64_t>(t)) : uint64_t{1} << 63;
}

int64_t CheckedIndex(ztval index) {
  if (Is(index, ValueKind::Pointer)) RaiseError("illegal pointer use as array index");
  const int64_t i = ValueToInt64(index);
  if (i < 0) RaiseError("array index out of range");
  return i;
}

[[noreturn]] void RaiseReferenceError(std::string text) { RaiseScriptError(ErrorKind::ReferenceError, text); }

}  // namespace

ZTLArray* ValueAsZTLArray(ztval v) {
  if (TracedGCBase* native = ValueAsTaggedNative(v)) {
    return native->type_tag() == ZTLArray::GetTypeTag() ? static_cast<ZTLArray*>(native) : nullptr;
  }
  return TaggedCast<ZTLArray, NativeStep::ExactTag>(ValueAsObject(v));
}

ztval GetIndexedZTL(ztval owner, ztval container, ztval index) {
  ZTLArray* array = ValueAsZTLArray(container);
  if (array && IsNumberValue(index)) return array->GetElement(RealIndex(RealOf(index)));
  const int64_t i = CheckedIndex(index);
  if (array) return array->GetElement(static_cast<uint64_t>(i));
  if (QXIndexedAccessor* accessor = ValueAsIndexedAccessor(container)) {
    return CallIndexedGetter(ValueToInstanceObject(owner), i, accessor);
  }
  RaiseScriptError(ErrorKind::TypeError, "unable to dereference array");
}

void SetIndexedZTL(ztval value, ztval owner, ztval container, ztval index) {
  ZTLArray* array = ValueAsZTLArray(container);
  if (array && IsNumberValue(index)) {
    array->SetElementGrow(RealIndex(RealOf(index)), value);
    return;
  }
  const int64_t i = CheckedIndex(index);
  if (array) {
    array->SetElementGrow(static_cast<uint64_t>(i), value);
    return;
  }
  if (QXIndexedAccessor* accessor = ValueAsIndexedAccessor(container)) {
    CallIndexedSetter(ValueToInstanceObject(owner), i, value, accessor);
    return;
  }
  RaiseScriptError(ErrorKind::TypeError, "unable to dereference array");
}

ztval GetArrayProperty(ztval object, KeyId name) {
  QXObjectBase* receiver = ValueToInstanceObject(object);
  const ztval v = receiver->Get(name);
  if (ValueAsZTLArray(v) || ValueAsIndexedAccessor(v)) return v;
  const ztval fresh = NewZTLArray(0)->ToValue();
  receiver->Set(name, fresh);
  return fresh;
}

ztval GetArrayElement(ztval owner, ztval container, ztval index) {
  const int64_t i = CheckedIndex(index);
  if (ZTLArray* array = ValueAsZTLArray(container)) {
    const ztval e = array->TryGetElement(static_cast<uint64_t>(i)).value_or(kUndefinedValue);
    if (ValueAsZTLArray(e)) return e;
    const ztval fresh = NewZTLArray(0)->ToValue();
    array->SetElementGrow(static_cast<uint64_t>(i), fresh);
    return fresh;
  }
  if (QXIndexedAccessor* accessor = ValueAsIndexedAccessor(container)) {
    QXObjectBase* self = ValueToInstanceObject(owner);
    const ztval e = CallIndexedGetter(self, i, accessor);
    if (ValueAsZTLArray(e)) return e;
    const ztval fresh = NewZTLArray(0)->ToValue();
    CallIndexedSetter(self, i, fresh, accessor);
    return fresh;
  }
  RaiseScriptError(ErrorKind::TypeError, "unable to dereference array");
}

ztval RequireArrayValue(ztval v) { return ValueAsZTLArray(v) ? v : NewZTLArray(0)->ToValue(); }

ztval GetPropertyZTL(ztval object, KeyId name, PropertyCache* cache) {
  PropertyLookupCache lookup{static_cast<int32_t>(cache->slot), cache->shape};
  const ztval v = ValueToInstanceObject(object)->Get(name, &lookup);
  cache->slot = static_cast<uint32_t>(lookup.slot);
  cache->shape = lookup.shape;
  return v;
}

ztval GetVariableZTL(ztval object, KeyId name, PropertyCache* cache) {
  QXObjectBase* receiver = ValueToInstanceObject(object);
  PropertyLookupCache lookup{static_cast<int32_t>(cache->slot), cache->shape};
  const ztval v = receiver->Get(name, &lookup);
  cache->slot = static_cast<uint32_t>(lookup.slot);
  cache->shape = lookup.shape;
  if (v == kUndefinedValue && !receiver->HasProperty(name)) {
    RaiseReferenceError(log::Format("{} is not defined", GetNameText(name)));
  }
  return v;
}

void SetPropertyZTL(ztval value, ztval object, KeyId name, PropertyCache* cache) {
  PropertyLookupCache lookup{static_cast<int32_t>(cache->slot), cache->shape};
  ValueToInstanceObject(object)->Set(name, value, &lookup);
  cache->slot = static_cast<uint32_t>(lookup.slot);
  cache->shape = lookup.shape;
}

void SetVariableZTL(ztval value, ztval object, KeyId name, PropertyCache* cache) {
  QXObjectBase* receiver = ValueToInstanceObject(object);
  if (!receiver->HasProperty(name)) {
    RaiseReferenceError(log::Format("can't access lexical declaration '{}' before initialization", GetNameText(name)));
  }
  PropertyLookupCache lookup{static_cast<int32_t>(cache->slot), cache->shape};
  receiver->Set(name, value, &lookup);
  cache->slot = static_cast<uint32_t>(lookup.slot);
  cache->shape = lookup.shape;
}

ztval CallValue(ztval self, ztval callee, int32_t argc, const ztval* argv) {
  CScriptRef* f = ValueAsFunction(callee);
  if (!f || !f->entry()) RaiseScriptError(ErrorKind::TypeError, "Invalid call target");
  return f->entry()(self, callee, argc, argv);
}

ztval GetArgumentZTL(const ztval* args, int32_t count, ztval index) {
  const int32_t i = ValueToInt32(index);
  return i >= 0 && i < count ? args[i] : kUndefinedValue;
}

void SetArgumentZTL(ztval* args, int32_t count, ztval index, ztval value) {
  const int32_t i = ValueToInt32(index);
  if (i < 0 || i >= count) RaiseError("can't assign to argument out of range");
  args[i] = value;
}

ztval NewClosure(ztval function, ztval environment) {
  CScriptRef* clone = RequireFunction(function)->Clone();
  clone->DefineOwnValue(GetStandardNames().closure, environment, 0);
  return MakeObjectValue(clone);
}

ztval GetClosureEnvironment(ztval callee) {
  QXObjectBase* object = ValueAsObject(callee);
  if (!object) RaiseError("expected object");
  return object->GetOwnValue(GetStandardNames().closure);
}

void TryEnterSave(TrySlot& slot) {
  slot.saved_other = GetVMCallContext().current_other;
  slot.saved_function = GetVMCallContext().current_function;
  slot.saved_native_depth = GetVMErrorState().native_call_depth++;
}

void TryRestore(const TrySlot& slot) {
  GetVMCallContext().current_other = slot.saved_other;
  GetVMCallContext().current_function = slot.saved_function;
  GetVMErrorState().native_call_depth = slot.saved_native_depth;
}

}  // namespace zt
