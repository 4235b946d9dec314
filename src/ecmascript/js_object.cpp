// The Object constructor and Object.prototype.
#include <string>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_errors.h"
#include "ecmascript/js_realm.h"

namespace zt {

namespace {

ztval ObjectCall(ztval, ztval, int32_t argc, const ztval* argv) {
  const ztval v = ArgOrUndefined(argc, argv, 0);
  if (v == kUndefinedValue || v == kNullValue) return MakeObjectValue(JS_NewObject());
  return MakeObjectValue(JS_ToObject(v));
}

ztval ObjectConstruct(QXObjectBase*, QXObjectBase*, int32_t argc, const ztval* argv) {
  return ObjectCall(kUndefinedValue, kUndefinedValue, argc, argv);
}

// "[object Tag]": the class name without brackets, unless Symbol.toStringTag gives a string.
ztval ObjectPrototypeToString(ztval self, ztval, int32_t, const ztval*) {
  QXObjectBase* object = ValueAsObject(self);
  std::string tag;
  for (const char* c = object->GetClassName(); *c; ++c) {
    if (*c != '[' && *c != ']') tag += *c;
  }
  if (QXString* own_tag = ValueAsString(object->Get(GetWellKnownSymbols().to_string_tag))) tag = own_tag->text();
  return MakeStringValueFromStdString("[object " + tag + "]");
}

ztval ObjectPrototypeToLocaleString(ztval self, ztval, int32_t, const ztval*) {
  const ztval to_string = ValueAsObject(self)->Get(InternName("toString"));
  if (!JS_IsCallable(to_string)) ThrowTypeError("");
  return JS_Call(self, to_string, 0, nullptr);
}

ztval ObjectPrototypeValueOf(ztval self, ztval, int32_t, const ztval*) { return self; }

ztval ObjectPrototypeHasOwnProperty(ztval self, ztval, int32_t argc, const ztval* argv) {
  const KeyId key = ValueToPropertyKey(ArgOrUndefined(argc, argv, 0));
  return MakeBoolValue(!ValueAsObject(self)->GetOwnProperty(key).absent);
}

ztval ObjectPrototypeIsPrototypeOf(ztval self, ztval, int32_t argc, const ztval* argv) {
  QXObjectBase* object = ValueAsObject(ArgOrUndefined(argc, argv, 0));
  if (!object) return MakeBoolValue(false);
  QXObjectBase* target = ValueAsObject(self);
  for (;;) {
    object = ValueAsObject(object->GetPrototypeOf());
    if (!object) return MakeBoolValue(false);
    if (object == target) return MakeBoolValue(true);
  }
}

ztval ObjectPrototypePropertyIsEnumerable(ztval self, ztval, int32_t argc, const ztval* argv) {
  const KeyId key = ValueToPropertyKey(ArgOrUndefined(argc, argv, 0));
  const PropertySlot slot = ValueAsObject(self)->GetOwnProperty(key);
  return MakeBoolValue(!slot.absent && (slot.attributes & kAttrEnumerable));
}

}  // namespace

void InitJSObject() {
  VMRealm& realm = GetVMRealm();
  QXObjectBase* prototype = NewQXObjectBase(&OrdinaryObjectMethods);
  ReplaceRootedObject(&realm.object_prototype, prototype);
  realm.global_object->SetOwnValue(InternName("[[Object]]"), MakeObjectValue(prototype));
  realm.global_object->SetPrototype(prototype);

  CScriptRef* object = CreateNativeFunctionObject(ObjectCall, 1, true, nullptr);
  object->set_construct_hook(ObjectConstruct);
  JSRealm& js = GetJSRealm();
  if (js.object_constructor) RemoveGCRoot(js.object_constructor);
  js.object_constructor = object;
  AddGCRoot(object);

  prototype->DefineOwnValue(InternName("constructor"), MakeObjectValue(object), kAttrMethod);
  const struct {
    const char* name;
    NativeRoutine entry;
    int32_t length;
  } members[] = {
      {"toString", ObjectPrototypeToString, 0},
      {"toLocaleString", ObjectPrototypeToLocaleString, 0},
      {"valueOf", ObjectPrototypeValueOf, 0},
      {"hasOwnProperty", ObjectPrototypeHasOwnProperty, 1},
      {"isPrototypeOf", ObjectPrototypeIsPrototypeOf, 1},
      {"propertyIsEnumerable", ObjectPrototypePropertyIsEnumerable, 1},
  };
  for (const auto& m : members) DefineESMethod(prototype, InternName(m.name), m.entry, m.length, m.name, kAttrMethod);

  object->DefineOwnValue(InternName("prototype"), MakeObjectValue(prototype), kAttrPrototype);
  realm.global_object->SetOwnValue(InternName("Object"), MakeObjectValue(object));
  object->SetPrototype(realm.function_prototype);
}

}  // namespace zt
