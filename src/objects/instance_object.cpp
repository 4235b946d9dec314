// The script object of an instance: ordinary, except that names the instance does not have read and
// write the global object's variables.
#include "core/accessors.h"
#include "objects/instance.h"
#include "objects/object_world.h"
#include "script/registry.h"
#include "script/script.h"

namespace zt {
namespace {

ztval InstanceObject_Get(QXObjectBase* object, KeyId key, QXObjectBase* receiver, PropertyLookupCache* cache) {
  const ztval v = JS_OrdinaryGet(object, key, receiver, cache);
  if (v != kUndefinedValue || JS_OrdinaryHasProperty(object, key)) return v;
  QXObjectBase* global = GetGlobalObject();
  return global ? JS_OrdinaryGet(global, key, receiver, nullptr) : v;
}

bool InstanceObject_Set(QXObjectBase* object, ztval value, KeyId key, QXObjectBase* receiver,
                        PropertyLookupCache* cache) {
  QXObjectBase* global = GetGlobalObject();
  if (global && !JS_OrdinaryHasProperty(object, key) && JS_OrdinaryHasProperty(global, key)) {
    // The global is its own receiver: the ordinary [[Set]] stores a data property on the receiver, so
    // the instance as receiver would take a variable of its own instead of writing the global.
    return JS_OrdinarySet(global, value, key, global, nullptr);
  }
  return JS_OrdinarySet(object, value, key, receiver, cache);
}

constexpr ObjectMethodTable kNativeInstanceMethods = {
    InstanceObject_Get,
    InstanceObject_Set,
    JS_OrdinaryGetOwnProperty,
    JS_OrdinaryDelete,
    JS_OrdinaryDefineOwnProperty,
    JS_OrdinarySetPrototypeOf,
    JS_OrdinaryGetPrototypeOf,
    JS_OrdinaryOwnPropertyKeys,
    JS_OrdinaryHasProperty,
    JS_OrdinaryIsExtensible,
    JS_OrdinaryPreventExtensions,
};

}  // namespace

// An instance object reaches a name on its prototype as the ordinary methods do (the global object is
// asked only for names the instance and its prototypes lack), so property instructions may cache the
// prototype's accessors for it.
void AllowInstanceAccessorCache() { AllowPrototypeAccessorCache(&kNativeInstanceMethods); }

QXObjectBase* CInstance::CreateScriptObject() {
  QXObjectBase* object = NewQXObjectBase(&kNativeInstanceMethods);
  object->SetPrototype(GetObjectWorld().instance_prototype);
  return object;
}

}  // namespace zt
