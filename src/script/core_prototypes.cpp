// The core prototypes and the script language's intrinsics, made at VM start before the realm.
#include "script/core_prototypes.h"

#include <cmath>
#include <string>

#include "core/accessors.h"
#include "core/arrays.h"
#include "core/core.h"
#include "core/error_texts.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/vm_state.h"
#include "script/binding.h"
#include "script/error_texts.h"
#include "script/interpreter.h"
#include "script/operators.h"
#include "script/registry.h"

namespace zt {

namespace {

// Fills the script side of the realm from the table kCoreFamilies, whose rows can name a maker, a
// list of builtins and a closing step. The makers store rooted objects in VMRealm, and the builtin
// rows reach the prototypes through small getter functions. Row order matters: the first maker
// sets struct_prototype, which the function and error makers read as the parent of what they make.
// The natives work on self and the argument words; ZTLNew and ZTLSetOther share the current-other
// word of the call context.
ztval ObjectToString(This self) { return MakeStringValue(StructToText(ValueToInstanceObject(self.value))); }

// No conversion is tried: a string "name" such as "spawn" gives "function spawn", while a number,
// a missing name or a self that is no object gives the unnamed text.
ztval FunctionToString(This self) {
  QXObjectBase* f = ValueAsObject(self.value);
  const ztval name = f ? f->Get(InternName("name")) : kUndefinedValue;
  if (QXString* text = ValueAsString(name)) return MakeStringValueFromStdString("function " + text->text());
  return MakeStringValueFromCString("function <unnamed>");
}

std::string TextOrEmpty(QXObjectBase* o, const char* key) {
  QXString* s = o ? ValueAsString(o->Get(InternName(key))) : nullptr;
  return s ? s->text() : std::string();
}

ztval ErrorToString(This self) {
  QXObjectBase* o = ValueAsObject(self.value);
  const std::string name = TextOrEmpty(o, "name");
  const std::string message = TextOrEmpty(o, "message");
  // The message is tested first, so when both are empty the result is the empty name. "RangeError"
  // and "too big" give "RangeError: too big"; either one alone stands without the colon.
  if (message.empty()) return MakeStringValueFromStdString(std::string(name));
  if (name.empty()) return MakeStringValueFromStdString(std::string(message));
  return MakeStringValueFromStdString(name + ": " + message);
}

// The current-other word is the caller's self for the construction, restored also when it throws.
class OtherScope {
 public:
  // The initializer reads the old word before the body overwrites it, so nested constructions
  // unwind one by one to the outer value.
  explicit OtherScope(ztval other) : saved_(GetVMCallContext().current_other) { GetVMCallContext().current_other = other; }
  ~OtherScope() { GetVMCallContext().current_other = saved_; }

 private:
  ztval saved_;
};

ztval ZTLNew(This self, Rest args) {
  CScriptRef* f = args.count > 0 ? ValueAsFunction(args[0]) : nullptr;
  if (!f || !f->construct_hook()) {
    RaiseTypeErrorObject(kConstructWithoutConstructor);
  }
  OtherScope scope(self.value);
  return JS_Construct(ValueAsObject(args[0]), nullptr, args.count - 1, args.words + 1);
}

ztval ZTLNewObject(Rest args) {
  QXObjectBase* object = NewQXObjectBase(&OrdinaryObjectMethods);
  object->SetPrototype(GetObjectPrototype());
  // Arguments alternate key and value. The bound i + 1 < count drops a key without a value: with
  // five arguments the pairs are 0-1 and 2-3, and argument 4 is ignored.
  for (int32_t i = 0; i + 1 < args.count; i += 2) {
    QXString* key = ValueAsString(args[i]);
    if (!key) RaiseError(kExpectedString);
    object->DefineOwnValue(InternName(key->view()), args[i + 1], kAttrPlainData);
  }
  return MakeObjectValue(object);
}

ztval ZTLNewArray(Rest args) {
  if (args.count < 0) RaiseError(kNegativeArraySize);
  ZTLArray* array = NewZTLArray(args.count);
  for (int32_t i = args.count - 1; i >= 0; --i) array->SetElement(static_cast<uint64_t>(i), args[i]);
  return array->ToValue();
}

// Inside a construction made by ZTLNew this lasts only until its OtherScope ends and puts the
// saved word back.
void ZTLSetOther(ArgOrUndefined other) { GetVMCallContext().current_other = other; }

int32_t ZTLToInt32(ArgOrUndefined v) {
  if (IsNumberValue(v)) {
    const double d = RealOf(v);
    // NaN and the infinities have no integer value and become 0 here, before RealToInt32 sees
    // them.
    return std::isfinite(d) ? RealToInt32(d) : 0;
  }
  return ValueToInt32(v);
}

QXObjectBase* NewRootedObject(QXObjectBase* prototype) {
  QXObjectBase* o = NewQXObjectBase(&OrdinaryObjectMethods);
  o->SetPrototype(prototype);
  AddGCRoot(o);
  return o;
}

// Read at the time of the call, so the constexpr tables below can name a prototype that does not
// exist yet.
QXObjectBase* StructPrototype() { return GetVMRealm().struct_prototype; }
QXObjectBase* ScriptFunctionPrototype() { return GetVMRealm().ztl_function_prototype; }

// The global-variables object takes its prototype before the struct prototype exists, so it has none.
void MakeStructPrototype() {
  VMRealm& realm = GetVMRealm();
  QXObjectBase* global = GetGlobalObject();
  realm.global_vars_object = NewRootedObject(realm.struct_prototype);
  global->SetOwnValue(InternName("pointer_null"), MakeRawPointerValue(nullptr));
  global->SetOwnValue(InternName("pointer_invalid"), MakeRawPointerValue(reinterpret_cast<const void*>(1)));
  realm.struct_prototype = NewRootedObject(nullptr);
}

void MakeScriptFunctionPrototype() {
  GetVMRealm().ztl_function_prototype = NewRootedObject(GetVMRealm().struct_prototype);
}

// No property can be added from here on, so the builtins must be in place before the seal runs.
void SealStructPrototype() { StructPrototype()->PreventExtensions(); }
void SealScriptFunctionPrototype() { ScriptFunctionPrototype()->PreventExtensions(); }

void MakeScriptErrorPrototypes() {
  VMRealm& realm = GetVMRealm();
  CScriptRef* to_string = MakeNativeFunction(FunctionLanguage::Script, kScriptErrorToString.entry,
                                             kScriptErrorToString.length, kScriptErrorToString.name);
  // The script language has these four error prototypes only.
  constexpr ErrorKind kKinds[] = {ErrorKind::Error, ErrorKind::TypeError, ErrorKind::ReferenceError,
                                  ErrorKind::RangeError};
  for (const ErrorKind kind : kKinds) {
    QXObjectBase*& slot = realm.error_prototypes[static_cast<int>(kind)];
    // Each prototype hangs directly from the struct prototype: TypeError does not inherit from
    // Error here. They share one toString function, but each gets its own stacktrace array.
    slot = make_error_object(ErrorKindName(static_cast<int32_t>(kind)), realm.struct_prototype, to_string);
    AddGCRoot(slot);
  }
}

constexpr Builtin kStructPrototypeBuiltins[] = {
    Bind<ObjectToString, "toString">().On(StructPrototype).WithAttributes(kAttrMethod),
};

constexpr Builtin kScriptFunctionPrototypeBuiltins[] = {
    Bind<FunctionToString, "toString">().On(ScriptFunctionPrototype).WithAttributes(kAttrMethod),
    Bind<FunctionPrototypeCall, "call", "...args">().On(ScriptFunctionPrototype).WithAttributes(kAttrMethod),
};

constexpr Builtin kIntrinsics[] = {
    Bind<ZTLNew, "@@ZTL_New@@", "...args">().WithAttributes(kAttrPlainData),
    Bind<ZTLNewObject, "@@ZTL_NewObject@@", "...pairs">().WithAttributes(kAttrPlainData),
    Bind<ZTLNewArray, "@@ZTL_NewArray@@", "...elements">().WithAttributes(kAttrPlainData),
    Bind<ZTLSetOther, "@@ZTL_SetOther@@", "other">().WithAttributes(kAttrPlainData),
    Bind<ZTLToInt32, "@@ZTL_ToInt32@@", "v">().WithAttributes(kAttrPlainData),
};

// The Error row has no seal, so its prototypes are left open to new properties; the Intrinsics row
// has no maker, as its builtins need no object made first.
constexpr BuiltinFamily kCoreFamilies[] = {
    {"Object", FunctionLanguage::Script, MakeStructPrototype, kStructPrototypeBuiltins, SealStructPrototype},
    {"Function", FunctionLanguage::Script, MakeScriptFunctionPrototype, kScriptFunctionPrototypeBuiltins,
     SealScriptFunctionPrototype},
    {"Error", FunctionLanguage::Script, MakeScriptErrorPrototypes, {}},
    {"Intrinsics", FunctionLanguage::Script, nullptr, kIntrinsics},
};

}  // namespace

// The header's extern declaration gives this external linkage; a constexpr variable alone would be
// local to the file.
constexpr Builtin kScriptErrorToString = Bind<ErrorToString, "toString">();

ztval FunctionPrototypeCall(This self, Rest args) {
  RequireFunction(self.value);
  // JS_Call refuses a class constructor, which has no call entry, like any other call of it.
  if (args.count == 0) return JS_Call(kUndefinedValue, self.value, 0, args.words);
  // The first argument becomes this and the rest move down: three arguments make a call with two,
  // starting at words + 1. The empty case is split off above because it has no args[0] to read.
  return JS_Call(args[0], self.value, args.count - 1, args.words + 1);
}

std::span<const BuiltinFamily> CoreBuiltinFamilies() { return kCoreFamilies; }

void init_core_prototypes() { RegisterBuiltinFamilies(kCoreFamilies); }

QXObjectBase* make_error_object(const char* name, QXObjectBase* prototype, CScriptRef* to_string, ztval stacktrace) {
  QXObjectBase* error = NewQXObjectBase(&OrdinaryObjectMethods);
  error->SetPrototype(prototype);
  const ztval empty = MakeStringValue(QXString::Empty());
  const struct {
    const char* key;
    ztval value;
  } fields[] = {
      {"name", MakeStringValueFromCString(name)},
      {"message", empty},
      {"toString", MakeObjectValue(to_string)},
      {"columnNumber", MakeInt32Value(-1)},
      {"lineNumber", MakeInt32Value(-1)},
      {"fileName", empty},
      {"stack", empty},
      {"longMessage", empty},
      {"script", empty},
      {"stacktrace", stacktrace == kUnsetValue ? NewZTLArray(0)->ToValue() : stacktrace},
      {"line", MakeInt32Value(0)},
      {"column", MakeInt32Value(0)},
  };
  for (const auto& f : fields) error->DefineOwnValue(InternName(f.key), f.value, kAttrMethod);
  return error;
}

}  // namespace zt
