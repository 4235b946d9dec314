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
#include "ecmascript/js_array.h"
#include "ecmascript/js_errors.h"
#include "ecmascript/js_iterators.h"
#include "ecmascript/js_operations.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {

namespace {

ztval ObjectCall(ArgOrUndefined value) {
  if (value == kUndefinedValue || value == kNullValue) return MakeObjectValue(JS_NewObject());
  return MakeObjectValue(JS_ToObject(value));
}

ztval ObjectConstruct(QXObjectBase*, QXObjectBase*, int32_t argc, const ztval* argv) {
  return ObjectCall({GetArgOrUndefined(argc, argv, 0)});
}

// "[object Tag]": the class name without brackets, unless Symbol.toStringTag gives a string.
ztval ObjectPrototypeToString(This self) {
  QXObjectBase* object = ValueAsObject(self.value);
  std::string tag;
  for (const char* c = object->GetClassName(); *c; ++c) {
    if (*c != '[' && *c != ']') tag += *c;
  }
  if (QXString* own_tag = ValueAsString(object->Get(GetWellKnownSymbols().to_string_tag))) tag = own_tag->text();
  return MakeStringValueFromStdString("[object " + tag + "]");
}

ztval ObjectPrototypeToLocaleString(This self) {
  const ztval to_string = ValueAsObject(self.value)->Get(InternName("toString"));
  if (!JS_IsCallable(to_string)) ThrowTypeError("");
  return JS_Call(self.value, to_string, 0, nullptr);
}

ztval ObjectPrototypeValueOf(This self) { return self.value; }

bool ObjectPrototypeHasOwnProperty(This self, ArgOrUndefined key) {
  return !ValueAsObject(self.value)->GetOwnProperty(ValueToPropertyKey(key)).absent;
}

bool ObjectPrototypeIsPrototypeOf(This self, ArgOrUndefined value) {
  QXObjectBase* object = ValueAsObject(value);
  if (!object) return false;
  QXObjectBase* target = ValueAsObject(self.value);
  for (;;) {
    object = ValueAsObject(object->GetPrototypeOf());
    if (!object) return false;
    if (object == target) return true;
  }
}

bool ObjectPrototypePropertyIsEnumerable(This self, ArgOrUndefined key) {
  const PropertySlot slot = ValueAsObject(self.value)->GetOwnProperty(ValueToPropertyKey(key));
  return !slot.absent && (slot.attributes & kAttrEnumerable);
}

constexpr auto ObjectPrototype = RealmObject<&VMRealm::object_prototype>;

// Object.prototype is also the global object's prototype and its "[[Object]]".
void MakeObjectPrototype() {
  VMRealm& realm = GetVMRealm();
  ReplaceRootedObject(&realm.object_prototype, NewQXObjectBase(&OrdinaryObjectMethods));
  realm.global_object->SetOwnValue(InternName("[[Object]]"), MakeObjectValue(realm.object_prototype));
  realm.global_object->SetPrototype(realm.object_prototype);
}

constexpr Builtin Method(Builtin row) { return row.On(ObjectPrototype).WithAttributes(kAttrMethod); }

constexpr Builtin kObjectBuiltins[] = {
    Bind<ObjectCall, "Object", "value">()
        .Constructs(ObjectConstruct, ObjectPrototype)
        .WithFunctionName("")
        .WithAttributes(kAttrPlainData),
    Method(Bind<ObjectPrototypeToString, "toString">()),
    Method(Bind<ObjectPrototypeToLocaleString, "toLocaleString">()),
    Method(Bind<ObjectPrototypeValueOf, "valueOf">()),
    Method(Bind<ObjectPrototypeHasOwnProperty, "hasOwnProperty", "V">()),
    Method(Bind<ObjectPrototypeIsPrototypeOf, "isPrototypeOf", "V">()),
    Method(Bind<ObjectPrototypePropertyIsEnumerable, "propertyIsEnumerable", "V">()),
};

}  // namespace

extern const BuiltinFamily kJSObjectFamily = {"Object", FunctionLanguage::JavaScript, MakeObjectPrototype,
                                              kObjectBuiltins};

}  // namespace zt
