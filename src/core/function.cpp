// Function objects, calls and construction, cloning, wrapper objects.
#include "core/function.h"

#include <cmath>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/core.h"
#include "core/error_texts.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"

namespace zt {

namespace {

// Restores the current function on the way out, also when the call throws.
class CurrentFunctionScope {
 public:
  // The member initialiser reads the old function before the body overwrites it, so nested scopes
  // unwind to the right caller in turn.
  explicit CurrentFunctionScope(CScriptRef* f) : saved_(GetVMCallContext().current_function) {
    GetVMCallContext().current_function = f;
  }
  ~CurrentFunctionScope() { GetVMCallContext().current_function = saved_; }

 private:
  CScriptRef* saved_;
};

}  // namespace

// The base receives the address and capacity of slot storage that lies inside this object.
CScriptRef::CScriptRef(const ObjectMethodTable* methods, CodeKind code_kind, void* code, EntryRoutine entry)
    : TaggedInherit(methods, inline_slots_, kInlineSlots), code_kind_(code_kind), code_(code), entry_(entry) {}

// Marks what a function holds beyond its own properties. The code pointer is raw and is not
// marked; a new field that refers to a heap object needs its own mark here.
void CScriptRef::Trace(GCHeap& heap) {
  QXObjectBase::Trace(heap);
  heap.MarkValue(reserved_);
  heap.MarkValue(bound_self_);
  if (name_) heap.MarkObject(name_);
}

// The barrier runs before the store, so the collector is told of the new reference before the
// function holds it.
void CScriptRef::SetName(QXString* name) {
  GCWriteBarrier(this, name);
  name_ = name;
}

// The copy shares the code, entry and construct hook but has its own property storage, filled last
// from this object. The bound self and name go through their setters, whereas the reserved word is
// assigned directly and so needs the explicit barrier below.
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

// Binding happens on a copy, so the original keeps its own bound self. An undefined self leaves
// the copy unbound, because ResolveJSThis reads undefined as no binding.
CScriptRef* CScriptRef::CloneWithSelf(ztval self) {
  CScriptRef* copy = Clone();
  copy->SetBoundSelf(self);
  return copy;
}

CScriptRef* NewCScriptRef(const ObjectMethodTable* methods, CodeKind code_kind, void* code, EntryRoutine entry) {
  return new CScriptRef(methods, code_kind, code, entry);
}

// The routine is stored as the code, while calls enter through NativeFunctionTrampoline, which
// resolves the this value first. The constructible flag installs a hook that answers a new empty
// object without running the routine; a null name becomes the empty string.
CScriptRef* CreateNativeFunctionObject(NativeRoutine routine, int32_t length, bool constructible, const char* name) {
  CScriptRef* f = NewCScriptRef(&OrdinaryObjectMethods, CodeKind::Native, reinterpret_cast<void*>(routine), NativeFunctionTrampoline);
  f->SetPrototype(GetVMRealm().function_prototype);
  f->set_flags(kFunctionJS);
  // One string serves as the function's name and its "name" property, as for script-language natives.
  QXString* const text = QXString::FromCString(name ? name : "");
  f->SetName(text);
  if (constructible) f->set_construct_hook(NewEmptyObjectNative);
  f->DefineOwnValue(InternName("length"), MakeInt32Value(length), kAttrLengthOrName);
  f->DefineOwnValue(InternName("name"), MakeStringValue(text), kAttrLengthOrName);
  return f;
}

// Bare function objects are recognised without the tagged cast; other objects take the slower
// route. The result is null when the value is no function, so callers test it or use
// RequireFunction.
CScriptRef* ValueAsFunction(ztval v) {
  QXObjectBase* object = ValueAsObject(v);
  if (object != nullptr && IsBareFunctionObject(object, CScriptRef::GetTypeTag())) [[likely]] {
    return static_cast<CScriptRef*>(object);
  }
  return TaggedCast<CScriptRef>(object);
}

bool JS_IsConstructor(ztval v) {
  CScriptRef* f = ValueAsFunction(v);
  return f && f->construct_hook();
}

CScriptRef* RequireFunction(ztval v, const char* message) {
  CScriptRef* f = ValueAsFunction(v);
  if (!f) RaiseScriptError(ErrorKind::TypeError, message);
  return f;
}

// Tests only the kind of the word and raises through RaiseError, where RequireFunction raises a
// TypeError.
QXObjectBase* RequireObject(ztval v, const char* message) {
  if (!Is(v, ValueKind::Object)) RaiseError(message);
  return ValueAsObject(v);
}

// The stack check comes first because natives and scripts can call each other through here to any
// depth. Self is passed on as given; turning it into a this value is left to the entry routine.
ztval JS_Call(ztval self, ztval function, int32_t argc, const ztval* argv) {
  CheckNativeStack();
  CScriptRef* f = RequireFunction(function, kInvalidCallTarget.data());
  if (!f->entry()) RaiseScriptError(ErrorKind::TypeError, kInvalidCallTarget);
  return f->entry()(self, function, argc, argv);
}

// Null pointers become the null value, so a null function ends in JS_Call's TypeError.
ztval JS_CallObject(QXObjectBase* self, QXObjectBase* function, int32_t argc, const ztval* argv) {
  return JS_Call(self ? MakeObjectValue(self) : kNullValue, function ? MakeObjectValue(function) : kNullValue,
                 argc, argv);
}

ztval JS_Construct(QXObjectBase* constructor, QXObjectBase* new_target, int32_t argc, const ztval* argv) {
  CScriptRef* f = TaggedCast<CScriptRef>(constructor);
  if (!f || !f->construct_hook()) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return f->construct_hook()(constructor, new_target ? new_target : constructor, argc, argv);
}

// A construct hook has no self parameter, so self travels in the call context. The old value is
// saved before the overwrite and put back even when the constructor throws.
ztval ConstructWithSelf(ztval self, CScriptRef* function, int32_t argc, const ztval* argv) {
  struct Restore {
    ztval saved = GetVMCallContext().current_other;
    ~Restore() { GetVMCallContext().current_other = saved; }
  } restore;
  GetVMCallContext().current_other = self;
  return JS_Construct(function, nullptr, argc, argv);
}

// Reduces the comparator's answer to -1, 0 or 1. Reals are truncated first, so 0.5 counts as
// equal; results that are not numbers, such as undefined or a bool, also count as equal.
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
    // Keeps the low 32 bits, so 4294967301 becomes 5.
    case ValueKind::Int64: n = static_cast<int32_t>(static_cast<uint32_t>(DecodeInt64(r))); break;
    case ValueKind::Int32: n = AsInt32(r); break;
    default: break;
  }
  // For 7 this is 1 - 0 = 1, for -3 it is 0 - 1 = -1.
  return (n > 0) - (n < 0);
}

// A bound self wins over the caller's unless it is undefined; a bound null also wins and then
// becomes the global object. Other primitives are boxed, so 5 arrives as a Number wrapper.
ztval ResolveJSThis(const CScriptRef* f, ztval self) {
  const ztval this_value = f->bound_self() != kUndefinedValue ? f->bound_self() : self;
  if (this_value == kUndefinedValue || this_value == kNullValue) {
    QXObjectBase* global = GetVMRealm().global_object;
    return global ? MakeObjectValue(global) : kUndefinedValue;
  }
  if (Is(this_value, ValueKind::Object)) return this_value;
  // Natives flagged this way receive the raw string and are spared a wrapper per call.
  if ((f->flags() & kFunctionStringThis) && f->code_kind() == CodeKind::Native && Is(this_value, ValueKind::String)) {
    return this_value;
  }
  return MakeObjectValue(JS_ToObject(this_value));
}

// The this value is resolved before the scope opens, so an error raised while boxing it still
// finds the caller as the current function.
ztval NativeFunctionTrampoline(ztval self, ztval function, int32_t argc, const ztval* argv) {
  CScriptRef* f = RequireFunction(function, kInvalidCallTarget.data());
  const ztval this_value = ResolveJSThis(f, self);
  CurrentFunctionScope scope(f);
  return f->native_routine()(this_value, function, argc, argv);
}

bool JS_OrdinaryHasInstance(ztval constructor, ztval value) {
  if (!JS_IsCallable(constructor)) return false;
  // A primitive value answers false before the constructor's "prototype" is read, so it cannot set
  // off the TypeError below.
  QXObjectBase* object = ValueAsObject(value);
  if (!object) return false;
  QXObjectBase* prototype = ValueAsObject(ValueAsObject(constructor)->Get(InternName("prototype")));
  if (!prototype) RaiseScriptError(ErrorKind::TypeError, "ES20202 7.3.21 - 5 - Prototype is not an object");
  for (;;) {
    // The walk steps up before it compares, so an object is not an instance through being the
    // prototype itself.
    object = ValueAsObject(object->GetPrototypeOf());
    if (!object) return false;
    if (object == prototype) return true;
  }
}

ztval JS_FunctionConstruct(QXObjectBase* constructor, QXObjectBase* new_target, int32_t argc, const ztval* argv) {
  QXObjectBase* prototype = ValueAsObject(constructor->Get(InternName("prototype")));
  QXObjectBase* object = NewQXObjectBase(&OrdinaryObjectMethods);
  object->SetPrototype(prototype ? prototype : GetVMRealm().object_prototype);
  const ztval object_value = MakeObjectValue(object);
  // Only this native holds the new object while the constructor's code runs, so it is rooted
  // against a collection.
  ScopedValueRoot keep(object_value);
  CScriptRef* f = TaggedCast<CScriptRef>(constructor);
  // A different hook builds its own result, and the object made above is dropped. Excluding this
  // very function prevents endless recursion when it is the installed hook.
  if (f && f->construct_hook() && f->construct_hook() != JS_FunctionConstruct) {
    CurrentFunctionScope scope(f);
    return UnsetToUndefined(f->construct_hook()(constructor, new_target ? new_target : constructor, argc, argv));
  }
  const ztval result = JS_Call(object_value, MakeObjectValue(constructor), argc, argv);
  // An object returned by the constructor replaces the new one; a primitive result is ignored.
  return Is(result, ValueKind::Object) ? result : object_value;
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

// The primitive is kept under a bracketed key, and the given prototype replaces the one
// JS_NewObject set.
QXObjectBase* NewWrapper(QXObjectBase* prototype, const char* slot, ztval value) {
  QXObjectBase* o = JS_NewObject();
  o->SetPrototype(prototype);
  o->SetOwnValue(InternName(slot), value);
  return o;
}

}  // namespace

QXObjectBase* NewNumberWrapper(ztval number) {
  return NewWrapper(GetVMRealm().number_prototype, "[[NumberData]]", number);
}

QXObjectBase* NewBooleanWrapper(ztval boolean) {
  return NewWrapper(GetVMRealm().boolean_prototype, "[[BooleanData]]", boolean);
}

QXObjectBase* NewStringWrapper(ztval string) {
  QXObjectBase* o = JS_NewObject();
  o->SetPrototype(GetVMRealm().string_prototype);
  o->DefineOwnValue(InternName("[[StringData]]"), string, 0);
  // Runs last, so the hook finds the prototype and string data in place; without a hook the
  // wrapper stays as built.
  if (auto complete = GetVMRealm().complete_string_wrapper) complete(o);
  return o;
}

QXObjectBase* JS_NewBigIntObject(ztval bigint) {
  return NewWrapper(GetVMRealm().bigint_prototype, "[[BigIntData]]", bigint);
}

QXObjectBase* JS_NewSymbolObject(ztval symbol) {
  return NewWrapper(GetVMRealm().symbol_prototype, "[[SymbolData]]", symbol);
}

// An object comes back as itself, so identity survives. The three numeric kinds share one wrapper
// type, which keeps the original word unconverted. Both raising paths never return, so callers
// need no null test for them.
QXObjectBase* JS_ToObject(ztval v) {
  switch (Kind(v)) {
    case ValueKind::Object: return ValueAsObject(v);
    case ValueKind::Number:
    case ValueKind::Int32:
    case ValueKind::Int64: return NewNumberWrapper(v);
    case ValueKind::String: return NewStringWrapper(v);
    case ValueKind::Bool: return NewBooleanWrapper(v);
    case ValueKind::BigInt: return JS_NewBigIntObject(v);
    case ValueKind::Symbol: return JS_NewSymbolObject(v);
    case ValueKind::Undefined:
    case ValueKind::Null: RaiseScriptError(ErrorKind::TypeError, "cannot coerce undefined or null value into object");
    default: break;
  }
  RaiseError(log::Format("unhandled type ({}) for JS_ToObject", static_cast<int>(Kind(v))));
}

}  // namespace zt
