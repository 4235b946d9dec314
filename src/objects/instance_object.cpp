// The script object of an instance: ordinary, except that names the instance does not have read and
// write the global object's variables.
#include <algorithm>

#include "core/accessors.h"
#include "objects/instance.h"
#include "objects/object_world.h"
#include "script/registry.h"
#include "script/script.h"

namespace zt {
namespace {

// Instances are made with as many inline slots as their object's instances came to hold, up to this
// many (the keys a shape keeps in its tree); beyond it they grow out of line.
constexpr uint32_t kMaxInstanceInlineSlots = 32;
// ... and with this many while none of its instances has outgrown them: room start makes the script
// object of every placed instance before any create event has run, so the first instances cannot learn
// from one another, and slots kept in the object's own block are read without a further miss.
constexpr uint32_t kFirstInstanceInlineSlots = 4;

// An instance object that has just outgrown its inline slots (a store added a key beyond them) tells its
// object, so that later instances of the object are made with room for what this one holds.
void NoteOutgrownSlots(QXObjectBase* object, uint32_t count_before) {
  const uint32_t count = object->slot_count();
  if (count == count_before || count <= object->inline_capacity()) return;
  CInstance* instance = TaggedCast<CInstance>(object);
  CObjectZT* resource = instance ? instance->object() : nullptr;
  if (resource) resource->NoteInstanceSlots(std::min(count, kMaxInstanceInlineSlots));
}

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
  if (receiver == nullptr) return JS_OrdinarySet(object, value, key, receiver, cache);
  const uint32_t count_before = receiver->slot_count();
  const bool stored = JS_OrdinarySet(object, value, key, receiver, cache);
  NoteOutgrownSlots(receiver, count_before);
  return stored;
}

}  // namespace

const ObjectMethodTable kInstanceObjectMethods = {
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

// An instance object reaches a name on its prototype as the ordinary methods do (the global object is
// asked only for names the instance and its prototypes lack), so property instructions may cache the
// prototype's accessors for it.
void AllowInstanceAccessorCache() { AllowPrototypeAccessorCache(&kInstanceObjectMethods); }

QXObjectBase* CInstance::CreateScriptObject() {
  const uint32_t learnt = object_ ? object_->instance_slots() : 0;
  QXObjectBase* object = NewQXObjectBase(&kInstanceObjectMethods, std::max(learnt, kFirstInstanceInlineSlots));
  object->SetPrototype(GetObjectWorld().instance_prototype);
  return object;
}

}  // namespace zt
