// The builtin registry and the core prototypes made at VM start.
#include "script/registry.h"

#include <cmath>
#include <cstdio>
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

namespace zt {

QXObjectBase* GetGlobalObject() { return GetVMRealm().global_object; }
QXObjectBase* GetObjectPrototype() { return GetVMRealm().struct_prototype; }
QXObjectBase* GetGlobalVarsObject() { return GetVMRealm().global_vars_object; }

CScriptRef* make_native_function(NativeRoutine entry, int32_t minimum_args, const char* name) {
  CScriptRef* f = NewCScriptRef(&OrdinaryObjectMethods, CodeKind::Native, reinterpret_cast<void*>(entry),
                                InvokeFunctionObject);
  f->SetName(QXString::FromCString(name));
  f->set_flags(kFunctionZTL);
  f->SetPrototype(GetVMRealm().ztl_function_prototype);
  f->DefineOwnValue(GetStandardNames().length, MakeInt32Value(minimum_args), kAttrLengthOrName);
  f->DefineOwnValue(InternName("name"), MakeStringValueFromCString(name ? name : ""), kAttrLengthOrName);
  return f;
}

CScriptRef* MakeNativeFunction(FunctionLanguage language, NativeRoutine entry, int32_t length, const char* name) {
  return language == FunctionLanguage::Script ? make_native_function(entry, length, name)
                                              : CreateNativeFunctionObject(entry, length, false, name);
}

void DefineBuiltin(const Builtin& row, FunctionLanguage language, QXObjectBase* target) {
  QXObjectBase* holder = target ? target : row.holder ? row.holder() : GetGlobalObject();
  const KeyId key = row.key ? row.key() : InternName(row.name);
  ztval value = kUndefinedValue;
  switch (row.kind) {
    case BuiltinKind::Function:
      value = MakeObjectValue(MakeNativeFunction(language, row.entry, row.length, row.FunctionName()));
      break;
    case BuiltinKind::Constructor: {
      CScriptRef* constructor = MakeNativeFunction(language, row.entry, row.length, row.FunctionName());
      constructor->set_construct_hook(row.construct);
      if (row.prototype) {
        QXObjectBase* prototype = row.prototype();
        prototype->DefineOwnValue(InternName("constructor"), MakeObjectValue(constructor), kAttrMethod);
        constructor->DefineOwnValue(InternName("prototype"), MakeObjectValue(prototype), kAttrPrototype);
      }
      value = MakeObjectValue(constructor);
      break;
    }
    case BuiltinKind::Accessor:
    case BuiltinKind::IndexedAccessor:
      value = make_accessor_property(row.entry, row.setter, row.FunctionName(),
                                     row.kind == BuiltinKind::IndexedAccessor, language);
      break;
    case BuiltinKind::Constant:
      value = row.entry(kUndefinedValue, kUndefinedValue, 0, nullptr);
      break;
  }
  holder->DefineOwnValue(key, value, row.attributes);
}

void RegisterBuiltinFamily(const BuiltinFamily& family) {
  if (family.set_up) family.set_up();
  for (const Builtin& row : family.builtins) DefineBuiltin(row, family.language);
  if (family.finish) family.finish();
}

void RegisterBuiltinFamilies(std::span<const BuiltinFamily> families) {
  for (const BuiltinFamily& family : families) RegisterBuiltinFamily(family);
}

ztval make_accessor_property(NativeRoutine getter, NativeRoutine setter, const char* name, bool indexed,
                             FunctionLanguage language) {
  char buffer[128];
  CScriptRef* get = nullptr;
  CScriptRef* set = nullptr;
  if (getter) {
    std::snprintf(buffer, sizeof buffer, "get %s", name);
    get = MakeNativeFunction(language, getter, 0, buffer);
  }
  if (setter) {
    std::snprintf(buffer, sizeof buffer, "set %s", name);
    set = MakeNativeFunction(language, setter, 1, buffer);
  }
  TracedGCBase* accessor = indexed ? static_cast<TracedGCBase*>(new QXIndexedAccessor(get, set))
                                   : static_cast<TracedGCBase*>(new QXAccessor(get, set));
  return MakeTaggedNativeValue(accessor);
}

namespace {

QXObjectBase* RequireGlobalObjectNamed(const char* name) {
  QXObjectBase* object = ValueAsObject(GetGlobalObject()->GetOwnValue(InternName(name)));
  if (!object) RaiseScriptError(ErrorKind::TypeError, kExpectedObject);
  return object;
}

}  // namespace

ztval CallClassAsFunction() { ThrowScriptValue(MakeStringValueFromCString("cannot call class as a function")); }

QXObjectBase* EnsurePrototypeObject(const char* name) {
  if (QXObjectBase* existing = ValueAsObject(GetGlobalObject()->GetOwnValue(InternName(name)))) return existing;
  return DefinePrototypeObject(name, 0, "Object");
}

QXObjectBase* DefinePrototypeObject(const char* name, uint8_t attributes, const char* parent_name) {
  if (parent_name && std::string_view(parent_name) == "Object") parent_name = nullptr;
  QXObjectBase* parent = parent_name ? RequireGlobalObjectNamed(parent_name) : GetObjectPrototype();
  QXObjectBase* object = NewQXObjectBase(&OrdinaryObjectMethods);
  object->SetPrototype(parent);
  GetGlobalObject()->DefineOwnValue(InternName(name), MakeObjectValue(object), attributes);
  return object;
}

// ---- Core prototypes and intrinsics

namespace {

ztval ObjectToString(This self) { return MakeStringValue(StructToText(ValueToInstanceObject(self.value))); }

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
  if (message.empty()) return MakeStringValueFromStdString(std::string(name));
  if (name.empty()) return MakeStringValueFromStdString(std::string(message));
  return MakeStringValueFromStdString(name + ": " + message);
}

// The current-other word is the caller's self for the construction, restored also when it throws.
class OtherScope {
 public:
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

void ZTLSetOther(ArgOrUndefined other) { GetVMCallContext().current_other = other; }

int32_t ZTLToInt32(ArgOrUndefined v) {
  if (IsNumberValue(v)) {
    const double d = RealOf(v);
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
    slot = make_error_object(ErrorKindName(static_cast<int32_t>(kind)), realm.struct_prototype, to_string);
    AddGCRoot(slot);
  }
}

constexpr Builtin kStructPrototypeBuiltins[] = {
    Bind<ObjectToString, "toString">().On(StructPrototype).WithAttributes(kAttrMethod),
};

constexpr Builtin kScriptFunctionPrototypeBuiltins[] = {
    Bind<FunctionToString, "toString">().On(ScriptFunctionPrototype).WithAttributes(kAttrMethod),
    Bind<FunctionPrototypeCall, "call">().On(ScriptFunctionPrototype).WithAttributes(kAttrMethod),
};

constexpr Builtin kIntrinsics[] = {
    Bind<ZTLNew, "@@ZTL_New@@">().WithAttributes(kAttrPlainData),
    Bind<ZTLNewObject, "@@ZTL_NewObject@@">().WithAttributes(kAttrPlainData),
    Bind<ZTLNewArray, "@@ZTL_NewArray@@">().WithAttributes(kAttrPlainData),
    Bind<ZTLSetOther, "@@ZTL_SetOther@@", "other">().WithAttributes(kAttrPlainData),
    Bind<ZTLToInt32, "@@ZTL_ToInt32@@", "v">().WithAttributes(kAttrPlainData),
};

constexpr BuiltinFamily kCoreFamilies[] = {
    {"Object", FunctionLanguage::Script, MakeStructPrototype, kStructPrototypeBuiltins, SealStructPrototype},
    {"Function", FunctionLanguage::Script, MakeScriptFunctionPrototype, kScriptFunctionPrototypeBuiltins,
     SealScriptFunctionPrototype},
    {"Error", FunctionLanguage::Script, MakeScriptErrorPrototypes, {}},
    {"Intrinsics", FunctionLanguage::Script, nullptr, kIntrinsics},
};

}  // namespace

constexpr Builtin kScriptErrorToString = Bind<ErrorToString, "toString">();

ztval FunctionPrototypeCall(This self, Rest args) {
  RequireFunction(self.value);
  // JS_Call refuses a class constructor, which has no call entry, like any other call of it.
  if (args.count == 0) return JS_Call(kUndefinedValue, self.value, 0, args.words);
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

int32_t CompareValuesAscending(ztval x, ztval y) {
  const int32_t r = CompareValues(x, y, GetRealEpsilon(), 0);
  return r > 0 ? 1 : (r == 0 ? 0 : -1);
}

int32_t CompareValuesDescending(ztval x, ztval y) {
  const int32_t r = CompareValues(x, y, GetRealEpsilon(), 0);
  return r < 0 ? 1 : (r == 0 ? 0 : -1);
}

ZTLArray* GetStructKeyNames(QXObjectBase* object) {
  ZTLArray* names = NewZTLArray(0);
  PropertyEnumerator walk(object, false, PropertyEnumerator::Filter::Strings, nullptr);
  while (const auto key = walk.Next()) names->Push(GetNameStringValue(*key));
  return names;
}

QXObjectBase* TryValueToInstanceObject(ztval v) {
  NativeCallFrame frame;
  EnterNativeCall(frame, false);
  try {
    QXObjectBase* object = ValueToInstanceObject(v);
    LeaveNativeCall(frame);
    return object;
  } catch (const ZTScriptException&) {
    LeaveNativeCall(frame);
    return nullptr;
  }
}

}  // namespace zt
