// Function objects, calls and construction, cloning, wrapper objects.
#include "core/function.h"

#include <cmath>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"

namespace zt {

VMCallContext& GetVMCallContext() {
  static VMCallContext context;  // main thread only
  return context;
}

VMRealm& GetVMRealm() {
  static VMRealm realm;
  return realm;
}

CScriptRef::CScriptRef(const ObjectMethodTable* methods, int32_t code_kind, void* code, EntryRoutine entry)
    : TaggedInherit(methods), code_kind_(code_kind), code_(code), entry_(entry) {}

void CScriptRef::Trace(GCHeap& heap) {
  QXObjectBase::Trace(heap);
  heap.MarkValue(reserved_);
  heap.MarkValue(bound_self_);
  if (name_) heap.MarkObject(name_);
}

void CScriptRef::SetName(QXString* name) {
  GCWriteBarrier(this, name);
  name_ = name;
}

CScriptRef* CScriptRef::Clone() {
  auto* copy = new CScriptRef(GetMethods(), code_kind_, code_, entry_);
  copy->construct_hook_ = construct_hook_;
  copy->reserved_ = reserved_;
  copy->SetBoundSelf(bound_self_);
  copy->SetName(name_);
  copy->flags_ = flags_;
  copy->module_tag_ = module_tag_;
  copy->SetPrototype(GetPrototype());
  WriteBarrierValue(copy, reserved_);
  copy->CopyPropertiesFrom(this);
  return copy;
}

CScriptRef* CScriptRef::CloneWithSelf(ztval self) {
  CScriptRef* copy = Clone();
  copy->SetBoundSelf(self);
  return copy;
}

CScriptRef* NewCScriptRef(const ObjectMethodTable* methods, int32_t code_kind, void* code, EntryRoutine entry) {
  return new CScriptRef(methods, code_kind, code, entry);
}

CScriptRef* CreateNativeFunctionObject(NativeRoutine routine, int32_t length, bool constructible, const char* name) {
  CScriptRef* f = NewCScriptRef(&OrdinaryObjectMethods, 0, reinterpret_cast<void*>(routine), NativeFunctionTrampoline);
  f->SetPrototype(GetVMRealm().function_prototype);
  f->set_flags(kFunctionJS);
  f->SetName(QXString::FromCString(name));
  if (constructible) f->set_construct_hook(NewEmptyObjectNative);
  f->DefineOwnValue(InternName("length"), MakeInt32Value(length), kAttrLengthOrName);
  f->DefineOwnValue(InternName("name"), MakeStringValueFromCString(name ? name : ""), kAttrLengthOrName);
  return f;
}

CScriptRef* ValueAsFunction(ztval v) { return TaggedCast<CScriptRef>(ValueAsObject(v)); }

bool JS_IsConstructor(ztval v) {
  CScriptRef* f = ValueAsFunction(v);
  return f && f->construct_hook();
}

CScriptRef* RequireFunction(ztval v, const char* message) {
  CScriptRef* f = ValueAsFunction(v);
  if (!f) RaiseScriptError(ErrorKind::TypeError, message);
  return f;
}

ztval JS_Call(ztval self, ztval function, int32_t argc, const ztval* argv) {
  CScriptRef* f = RequireFunction(function, "Invalid call target");
  if (!f->entry()) RaiseScriptError(ErrorKind::TypeError, "Invalid call target");
  return f->entry()(self, function, argc, argv);
}

ztval JS_CallObject(QXObjectBase* self, QXObjectBase* function, int32_t argc, const ztval* argv) {
  return JS_Call(self ? MakeObjectValue(self) : kNullValue, function ? MakeObjectValue(function) : kNullValue,
                 argc, argv);
}

ztval JS_Construct(QXObjectBase* constructor, QXObjectBase* new_target, int32_t argc, const ztval* argv) {
  CScriptRef* f = TaggedCast<CScriptRef>(constructor);
  if (!f || !f->construct_hook()) RaiseScriptError(ErrorKind::TypeError, "type error");
  return f->construct_hook()(constructor, new_target ? new_target : constructor, argc, argv);
}

int32_t CallComparator(ztval self, ztval comparator, ztval a, ztval b) {
  const ztval args[2] = {a, b};
  const ztval r = JS_Call(self, comparator, 2, args);
  int32_t n = 0;
  switch (Kind(r)) {
    case ValueKind::Number: {
      const double d = RealOf(r);
      // NaN and values outside the 32-bit range give the most negative integer, as the hardware does.
      n = (std::isnan(d) || d <= -2147483649.0 || d >= 2147483648.0) ? INT32_MIN : static_cast<int32_t>(d);
      break;
    }
    case ValueKind::Int64: n = static_cast<int32_t>(static_cast<uint32_t>(DecodeInt64(r))); break;
    case ValueKind::Int32: n = AsInt32(r); break;
    default: break;
  }
  return (n > 0) - (n < 0);
}

namespace {

// Restores the current function on the way out, also when the call throws.
class CurrentFunctionScope {
 public:
  explicit CurrentFunctionScope(CScriptRef* f) : saved_(GetVMCallContext().current_function) {
    GetVMCallContext().current_function = f;
  }
  ~CurrentFunctionScope() { GetVMCallContext().current_function = saved_; }

 private:
  CScriptRef* saved_;
};

}  // namespace

ztval NativeFunctionTrampoline(ztval self, ztval function, int32_t argc, const ztval* argv) {
  CScriptRef* f = RequireFunction(function, "Invalid call target");
  ztval this_value = f->bound_self() != kUndefinedValue ? f->bound_self() : self;
  if (this_value == kUndefinedValue || this_value == kNullValue) {
    QXObjectBase* global = GetVMRealm().global_object;
    this_value = global ? MakeObjectValue(global) : kUndefinedValue;
  } else if (!Is(this_value, ValueKind::Object)) {
    this_value = MakeObjectValue(JS_ToObject(this_value));
  }
  CurrentFunctionScope scope(f);
  if (f->code_kind() != 0) {
    auto run = GetVMCallContext().run_compiled_code;
    if (!run) RaiseScriptError(ErrorKind::TypeError, "Invalid call target");
    return run(f->function_code(), this_value, function, argc, argv);
  }
  return f->native_routine()(this_value, function, argc, argv);
}

QXObjectBase* JS_NewObject() {
  QXObjectBase* o = NewQXObjectBase(&OrdinaryObjectMethods);
  o->SetPrototype(GetVMRealm().object_prototype);
  return o;
}

ztval NewEmptyObjectNative(QXObjectBase*, QXObjectBase*, int32_t, const ztval*) {
  return MakeObjectValue(JS_NewObject());
}

namespace {

QXObjectBase* NewWrapper(QXObjectBase* prototype, const char* slot, ztval value) {
  QXObjectBase* o = NewQXObjectBase(&OrdinaryObjectMethods);
  o->SetPrototype(prototype);
  o->DefineOwnValue(InternName(slot), value, kAttrInternalSlot);
  return o;
}

}  // namespace

QXObjectBase* JS_ToObject(ztval v) {
  const VMRealm& realm = GetVMRealm();
  switch (Kind(v)) {
    case ValueKind::Object: return ValueAsObject(v);
    case ValueKind::Number:
    case ValueKind::Int32:
    case ValueKind::Int64: return NewWrapper(realm.number_prototype, "[[NumberData]]", v);
    case ValueKind::String: return NewWrapper(realm.string_prototype, "[[StringData]]", v);
    case ValueKind::Bool: return NewWrapper(realm.boolean_prototype, "[[BooleanData]]", v);
    case ValueKind::BigInt: return NewWrapper(realm.bigint_prototype, "[[BigIntData]]", v);
    case ValueKind::Symbol: return NewWrapper(realm.symbol_prototype, "[[SymbolData]]", v);
    case ValueKind::Undefined:
    case ValueKind::Null: RaiseScriptError(ErrorKind::TypeError, "cannot coerce undefined or null value into object");
    default: break;
  }
  RaiseError(log::Format("unhandled type ({}) for JS_ToObject", static_cast<int>(Kind(v))));
}

}  // namespace zt
