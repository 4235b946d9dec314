// The builtin registry and the core prototypes made at VM start.
#include "script/registry.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/accessors.h"
#include "core/arrays.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/value_text.h"
#include "core/vm_state.h"
#include "script/interpreter.h"
#include "script/operators.h"

namespace zt {

QXObjectBase* GetGlobalObject() { return GetVMRealm().global_object; }
QXObjectBase* GetObjectPrototype() { return GetVMRealm().struct_prototype; }
QXObjectBase* GetGlobalVarsObject() { return GetVMRealm().global_vars_object; }

CScriptRef* make_native_function(NativeRoutine entry, int32_t minimum_args, const char* name) {
  CScriptRef* f = NewCScriptRef(&OrdinaryObjectMethods, 0, reinterpret_cast<void*>(entry), InvokeFunctionObject);
  f->SetName(QXString::FromCString(name));
  f->set_flags(kFunctionZTL);
  f->SetPrototype(GetVMRealm().ztl_function_prototype);
  f->DefineOwnValue(GetStandardNames().length, MakeInt32Value(minimum_args), kAttrLengthOrName);
  f->DefineOwnValue(InternName("name"), MakeStringValueFromCString(name ? name : ""), kAttrLengthOrName);
  return f;
}

CScriptRef* DefineBuiltinMethod(QXObjectBase* target, KeyId key, NativeRoutine entry, int32_t minimum_args,
                                const char* name, uint8_t attributes) {
  if (!target) target = GetGlobalObject();
  CScriptRef* f = make_native_function(entry, minimum_args, name);
  target->DefineOwnValue(key, MakeObjectValue(f), attributes);
  return f;
}

void DefineBuiltins(std::span<const Builtin> builtins, QXObjectBase* target) {
  for (const Builtin& b : builtins) DefineBuiltinMethod(target, InternName(b.name), b.entry, b.minimum_args, b.name, 0);
}

ztval make_accessor_property(NativeRoutine getter, NativeRoutine setter, const char* name, bool indexed) {
  char buffer[128];
  CScriptRef* get = nullptr;
  CScriptRef* set = nullptr;
  if (getter) {
    std::snprintf(buffer, sizeof buffer, "get %s", name);
    get = make_native_function(getter, 0, buffer);
  }
  if (setter) {
    std::snprintf(buffer, sizeof buffer, "set %s", name);
    set = make_native_function(setter, 1, buffer);
  }
  TracedGCBase* accessor = indexed ? static_cast<TracedGCBase*>(new QXIndexedAccessor(get, set))
                                   : static_cast<TracedGCBase*>(new QXAccessor(get, set));
  return MakeTaggedNativeValue(accessor);
}

void DefineBuiltinAccessor(QXObjectBase* target, KeyId key, NativeRoutine getter, NativeRoutine setter,
                           const char* name, uint8_t attributes) {
  if (!target) target = GetGlobalObject();
  target->DefineOwnValue(key, make_accessor_property(getter, setter, name, false), attributes);
}

void DefineBuiltinIndexedAccessor(QXObjectBase* target, KeyId key, NativeRoutine getter, NativeRoutine setter,
                                  const char* name, uint8_t attributes) {
  if (!target) target = GetGlobalObject();
  target->DefineOwnValue(key, make_accessor_property(getter, setter, name, true), attributes);
}

namespace {

QXObjectBase* RequireGlobalObjectNamed(const char* name) {
  QXObjectBase* object = ValueAsObject(GetGlobalObject()->GetOwnValue(InternName(name)));
  if (!object) RaiseScriptError(ErrorKind::TypeError, "expected object");
  return object;
}

}  // namespace

ztval ClassCalledAsFunction(ztval, ztval, int32_t, const ztval*) {
  ThrowScriptValue(MakeStringValueFromCString("cannot call class as a function"));
}

CScriptRef* DefineBuiltinClass(const char* prototype_global, NativeRoutine call_entry, ConstructRoutine construct,
                               int32_t minimum_args, const char* class_name, uint8_t attributes) {
  QXObjectBase* prototype = RequireGlobalObjectNamed(prototype_global);
  CScriptRef* constructor = make_native_function(call_entry, minimum_args, class_name);
  constructor->set_construct_hook(construct);
  prototype->DefineOwnValue(InternName("constructor"), MakeObjectValue(constructor), kAttrMethod);
  constructor->DefineOwnValue(InternName("prototype"), MakeObjectValue(prototype), kAttrPrototype);
  GetGlobalObject()->DefineOwnValue(InternName(class_name), MakeObjectValue(constructor), attributes);
  return constructor;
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

ztval Arg(int32_t argc, const ztval* argv, int32_t i) { return i < argc ? argv[i] : kUndefinedValue; }

ztval ObjectToString(ztval self, ztval, int32_t, const ztval*) {
  return MakeStringValue(StructToText(ValueToInstanceObject(self)));
}

ztval FunctionToString(ztval self, ztval, int32_t, const ztval*) {
  QXObjectBase* f = ValueAsObject(self);
  const ztval name = f ? f->Get(InternName("name")) : kUndefinedValue;
  if (QXString* text = ValueAsString(name)) return MakeStringValueFromStdString("function " + text->text());
  return MakeStringValueFromCString("function <unnamed>");
}

ztval FunctionCall(ztval self, ztval, int32_t argc, const ztval* argv) {
  CScriptRef* f = RequireFunction(self, "expected function");
  // A class constructor has no call entry: calling it is refused like any other call of it.
  if (!f->entry()) RaiseScriptError(ErrorKind::TypeError, "Invalid call target");
  return f->entry()(Arg(argc, argv, 0), self, argc > 0 ? argc - 1 : 0, argc > 0 ? argv + 1 : argv);
}

std::string TextOrEmpty(QXObjectBase* o, const char* key) {
  QXString* s = o ? ValueAsString(o->Get(InternName(key))) : nullptr;
  return s ? s->text() : std::string();
}

ztval ErrorToString(ztval self, ztval, int32_t, const ztval*) {
  QXObjectBase* o = ValueAsObject(self);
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

ztval ZTLNew(ztval self, ztval, int32_t argc, const ztval* argv) {
  CScriptRef* f = ValueAsFunction(Arg(argc, argv, 0));
  if (!f || !f->construct_hook()) {
    RaiseTypeErrorObject(QXString::FromCString("Trying to construct something that does not have a constructor"));
  }
  OtherScope scope(self);
  return JS_Construct(ValueAsObject(argv[0]), nullptr, argc - 1, argv + 1);
}

ztval ZTLNewObject(ztval, ztval, int32_t argc, const ztval* argv) {
  QXObjectBase* object = NewQXObjectBase(&OrdinaryObjectMethods);
  object->SetPrototype(GetObjectPrototype());
  for (int32_t i = 0; i + 1 < argc; i += 2) {
    QXString* key = ValueAsString(argv[i]);
    if (!key) RaiseError("expected string");
    object->DefineOwnValue(InternName(key->view()), argv[i + 1], kAttrPlainData);
  }
  return MakeObjectValue(object);
}

ztval ZTLNewArray(ztval, ztval, int32_t argc, const ztval* argv) {
  if (argc < 0) RaiseError("Can't create array of negative size");
  ZTLArray* array = NewZTLArray(argc);
  for (int32_t i = argc - 1; i >= 0; --i) array->SetElement(static_cast<uint64_t>(i), argv[i]);
  return array->ToValue();
}

ztval ZTLSetOther(ztval, ztval, int32_t argc, const ztval* argv) {
  GetVMCallContext().current_other = Arg(argc, argv, 0);
  return kUndefinedValue;
}

ztval ZTLToInt32(ztval, ztval, int32_t argc, const ztval* argv) {
  const ztval v = Arg(argc, argv, 0);
  if (IsNumberValue(v)) {
    const double d = RealOf(v);
    return MakeInt32Value(std::isfinite(d) ? RealToInt32(d) : 0);
  }
  return MakeInt32Value(ValueToInt32(v));
}

QXObjectBase* NewRootedObject(QXObjectBase* prototype) {
  QXObjectBase* o = NewQXObjectBase(&OrdinaryObjectMethods);
  o->SetPrototype(prototype);
  AddGCRoot(o);
  return o;
}

}  // namespace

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

void init_core_prototypes() {
  VMRealm& realm = GetVMRealm();
  QXObjectBase* global = GetGlobalObject();
  realm.global_vars_object = NewRootedObject(realm.struct_prototype);
  global->SetOwnValue(InternName("pointer_null"), ztval{6});
  global->SetOwnValue(InternName("pointer_invalid"), ztval{0x10006});

  realm.struct_prototype = NewRootedObject(nullptr);
  DefineBuiltinMethod(realm.struct_prototype, InternName("toString"), ObjectToString, 0, "toString", kAttrMethod);
  realm.struct_prototype->PreventExtensions();

  realm.ztl_function_prototype = NewRootedObject(realm.struct_prototype);
  QXObjectBase* fp = realm.ztl_function_prototype;
  DefineBuiltinMethod(fp, InternName("toString"), FunctionToString, 0, "toString", kAttrMethod);
  DefineBuiltinMethod(fp, InternName("call"), FunctionCall, 0, "call", kAttrMethod);
  fp->PreventExtensions();

  CScriptRef* error_to_string = make_native_function(ErrorToString, 0, "toString");
  const struct {
    int kind;
    const char* name;
  } errors[] = {{0, "Error"}, {5, "TypeError"}, {3, "ReferenceError"}, {2, "RangeError"}};
  for (const auto& e : errors) {
    realm.error_prototypes[e.kind] = make_error_object(e.name, realm.struct_prototype, error_to_string);
    AddGCRoot(realm.error_prototypes[e.kind]);
  }

  const Builtin intrinsics[] = {{"@@ZTL_New@@", ZTLNew, 0},
                                {"@@ZTL_NewObject@@", ZTLNewObject, 0},
                                {"@@ZTL_NewArray@@", ZTLNewArray, 0},
                                {"@@ZTL_SetOther@@", ZTLSetOther, 1},
                                {"@@ZTL_ToInt32@@", ZTLToInt32, 1}};
  for (const Builtin& b : intrinsics) {
    global->SetOwnValue(InternName(b.name), MakeObjectValue(make_native_function(b.entry, b.minimum_args, b.name)));
  }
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
