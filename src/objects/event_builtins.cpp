// The object and event builtins: the event globals (event_action, event_number, event_object,
// event_type), the object_* queries and setters, and event_inherited, event_perform,
// event_perform_async, event_perform_object and event_user.
#include <limits>
#include <memory>
#include <optional>
#include <span>

#include "archive/resource.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "objects/error_texts.h"
#include "objects/events.h"
#include "objects/instance.h"
#include "objects/object_builtins.h"
#include "objects/object_resource.h"
#include "objects/targets.h"
#include "jobs/async_queue.h"
#include "sprites/sprites.h"
#include "stdlib/ds_structures.h"

namespace zt {
namespace {

// A ds_map argument.
struct DSMapArg {
  // Filled by the conversion below from a script value; event_perform_async hands the pointer on
  // to the queued event.
  CDS_Map* map;
};

}  // namespace

// The conversion is chosen by parameter type, so this specialisation has to be declared before the
// table at the end binds event_perform_async. It belongs to zt itself, which is why the unnamed
// namespace closes before it and opens again after it.
template <>
struct ArgTo<DSMapArg> {
  static DSMapArg Convert(ztval v) { return {ValueToDSMap(v)}; }
};

namespace {

// The value is passed on raw and may be null or undefined: event_perform tests for both before it
// asks for an object.
ztval CurrentOther() { return GetVMCallContext().current_other; }

// ---- Event globals

int32_t event_action() { return 0; }
int32_t event_number() { return GetEventGlobals().number; }
int32_t event_type() { return GetEventGlobals().type; }
ztval event_object() {
  const EventGlobals& globals = GetEventGlobals();
  // The index names an object only while the tag is the object type's; under another tag the
  // result is -1.
  if (globals.object_tag != CObjectZT::GetTypeTag()) return MakeInt32Value(-1);
  return GetObjectAssetValue(globals.object_index);
}

// ---- Objects

bool object_exists(ztval obj) {
  // A value that converts to no index gives false, and so does an index with no object in the
  // table.
  const std::optional<int32_t> index = ValueToAssetIndex(obj, kAssetObject, true);
  return index && ObjectTable::Find(*index) != nullptr;
}

QXString* object_get_name(ObjectArg obj) {
  const CObjectZT* object = obj.object();
  // A missing object gives a placeholder text, not an error. Both arms are built as std::string so
  // that the conditional has one type.
  return QXString::FromStdString(object ? std::string(object->name()) : std::string("<undefined>"));
}

ztval object_get_mask(ObjectArg obj) {
  CObjectZT* object = obj.object();
  return object ? SpriteIndexToRef(object->GetSpriteSettings()->mask_index) : MakeInt32Value(-1);
}

ztval object_get_sprite(ObjectArg obj) {
  CObjectZT* object = obj.object();
  return object ? SpriteIndexToRef(object->GetSpriteSettings()->sprite_index) : MakeInt32Value(-1);
}

// -100, not -1, for an object without a parent: -1 already means no object.
ztval object_get_parent(ObjectArg obj) {
  const CObjectZT* object = obj.object();
  if (!object) return MakeInt32Value(-1);
  const CObjectZT* parent = object->GetParent();
  return parent ? GetObjectAssetValue(parent->index()) : MakeInt32Value(-100);
}

bool object_get_persistent(ObjectArg obj) {
  const CObjectZT* object = obj.object();
  return object && object->IsPersistent();
}

bool object_get_solid(ObjectArg obj) {
  CObjectZT* object = obj.object();
  // This is the object's own setting, which CollisionInit reads for a new instance.
  // Collision_SetSolid changes a single instance and does not show here.
  return object && object->GetCollisionSettings()->IsSolid();
}

bool object_get_visible(ObjectArg obj) {
  const CObjectZT* object = obj.object();
  return object && object->IsVisible();
}

bool object_get_physics(ObjectArg obj) {
  CObjectZT* object = obj.object();
  return object && object->GetPhysicsSettings()->enabled != 0;
}

bool object_is_ancestor(ObjectArg obj, ObjectArg parent) {
  const CObjectZT* object = obj.object();
  // Unlike the getters above, which answer -1 or false, this one raises for a missing object. The
  // parent is not looked up here: only its index is passed on.
  if (!object) RaiseError(kAssetNotFound);
  return object->IsAncestor(parent.index);
}

// The setters change the object only: instances made before keep their own values.
void object_set_mask(ObjectArg obj, ztval spr) {
  // The sprite value is converted only once the object is found, so for a missing object the call
  // does nothing at all.
  if (CObjectZT* object = obj.object()) object->GetSpriteSettings()->mask_index = *ValueToAssetIndex(spr, kAssetSprite, false);
}

void object_set_sprite(ObjectArg obj, ztval spr) {
  if (CObjectZT* object = obj.object()) object->GetSpriteSettings()->sprite_index = *ValueToAssetIndex(spr, kAssetSprite, false);
}

void object_set_persistent(ObjectArg obj, bool pers) {
  if (CObjectZT* object = obj.object()) object->SetPersistent(pers);
}

void object_set_solid(ObjectArg obj, bool solid) {
  // Stored as exactly 1 or 0, since CollisionInit compares the setting with 1.
  if (CObjectZT* object = obj.object()) object->GetCollisionSettings()->SetSolid(solid ? 1 : 0);
}

void object_set_visible(ObjectArg obj, bool vis) {
  if (CObjectZT* object = obj.object()) object->SetVisible(vis);
}

// ---- Events

// The dispatch restarts at the parent of the object the running dispatch started on, not of the
// ancestor that supplied the running handler.
void event_inherited(Self self) {
  // Taken as a copy, so type and number stay those of the running event whatever a nested dispatch
  // writes to the globals.
  const EventGlobals globals = GetEventGlobals();
  if (globals.object_tag != CObjectZT::GetTypeTag()) return;
  CObjectZT* object = GetObjectTable().Find(globals.object_index);
  CObjectZT* parent = object ? object->GetParent() : nullptr;
  // An object without a parent has nothing to inherit, and the call ends quietly.
  if (!parent) return;
  // Self and other are handed on unchanged, so the parent's handler acts on the same pair as the
  // running one.
  parent->PerformEvent(globals.type, globals.number, MakeObjectValue(self.object), CurrentOther());
}

void event_perform(Self self, int32_t type, int32_t numb) {
  const ObjectOrInstanceRef ref = ValueToObjectOrInstanceRef(MakeObjectValue(self.object));
  // Only a self that refers to a findable instance gets the event; for anything else the call
  // returns without an error.
  CInstance* instance = ref.IsInstance() ? CInstance::Find(ref.value) : nullptr;
  if (!instance) return;
  const ztval other = CurrentOther();
  // Null and undefined both count as no other and become nullptr, so RequireObject is reached only
  // with a value that is neither.
  const bool none = other == kNullValue || other == kUndefinedValue;
  instance->PerformEvent(type, numb, none ? nullptr : RequireObject(other));
}

// Fires at the next poll of the async queue, as the other-event of that subtype with the map as async_load.
void event_perform_async(int32_t type, DSMapArg map) { AddAsyncHandler(std::make_unique<AsyncEvent>(type, map.map)); }

void event_perform_object(Self self, ztval obj, int32_t type, int32_t numb) {
  CObjectZT* object = ValueToObjectResource(obj);
  // A number that did not resolve as an object value is tried again as a plain table index. Other
  // kinds of value skip this and end in the error below.
  if (!object && (IsNumberValue(obj) || Is(obj, ValueKind::Int32) || Is(obj, ValueKind::Int64))) {
    object = GetObjectTable().Find(ValueToInt32(obj));
  }
  if (!object) RaiseError(kAssetNotFound);
  // The handler comes from the named object but runs on the caller, whatever object the caller
  // itself has. Self is not checked for being an instance, as event_perform does.
  object->PerformEvent(type, numb, MakeObjectValue(self.object), CurrentOther());
}

// A user event's number is 10 past its own: one that passes the int32 range names no event.
void event_user(Self self, int32_t numb) {
  // Widened before the addition so that the sum cannot overflow: 2147483647 gives 2147483657,
  // which the next line rejects, while 2147483637 is the largest number that passes.
  const int64_t number = int64_t{numb} + kEventUserBase;
  if (number > std::numeric_limits<int32_t>::max()) return;
  // Going through event_perform brings its rules along: self must be an instance, and other is the
  // current one.
  event_perform(self, kEventOther, static_cast<int32_t>(number));
}

// The strings after a function's name are its script arguments in order; Self is not among them,
// so event_perform lists two names for three parameters. The four event globals are bound with a
// getter alone.
constexpr Builtin kObjectEventBuiltins[] = {
    BindAccessor<event_action, nullptr, "event_action">(),
    BindAccessor<event_number, nullptr, "event_number">(),
    BindAccessor<event_object, nullptr, "event_object">(),
    BindAccessor<event_type, nullptr, "event_type">(),
    Bind<object_exists, "object_exists", "obj">(),
    Bind<object_get_name, "object_get_name", "obj">(),
    Bind<object_get_mask, "object_get_mask", "obj">(),
    Bind<object_get_parent, "object_get_parent", "obj">(),
    Bind<object_get_persistent, "object_get_persistent", "obj">(),
    Bind<object_get_solid, "object_get_solid", "obj">(),
    Bind<object_get_sprite, "object_get_sprite", "obj">(),
    Bind<object_get_visible, "object_get_visible", "obj">(),
    Bind<object_get_physics, "object_get_physics", "obj">(),
    Bind<object_is_ancestor, "object_is_ancestor", "obj", "parent">(),
    Bind<object_set_mask, "object_set_mask", "obj", "spr">(),
    Bind<object_set_persistent, "object_set_persistent", "obj", "pers">(),
    Bind<object_set_solid, "object_set_solid", "obj", "solid">(),
    Bind<object_set_sprite, "object_set_sprite", "obj", "spr">(),
    Bind<object_set_visible, "object_set_visible", "obj", "vis">(),
    Bind<event_inherited, "event_inherited">(),
    Bind<event_perform, "event_perform", "type", "numb">(),
    Bind<event_perform_async, "event_perform_async", "type", "map">(),
    Bind<event_perform_object, "event_perform_object", "obj", "type", "numb">(),
    Bind<event_user, "event_user", "numb">(),
};

}  // namespace

// A const at namespace scope is local to its source file by default; extern makes the family
// visible to the code that registers it.
extern const BuiltinFamily kEventFamily = {"Objects and events", FunctionLanguage::Script, nullptr,
                                           kObjectEventBuiltins};

}  // namespace zt
