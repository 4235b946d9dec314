// The objects subsystem's state owner, start-up and shutdown, builtin registration and VM host hooks.
#include "objects/objects.h"

#include <string>

#include "core/core.h"
#include "core/conversions.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "core/type_tags.h"
#include "core/vm_state.h"
#include "archive/resource.h"
#include "objects/instance.h"
#include "objects/object_builtins.h"
#include "objects/object_resource.h"
#include "objects/object_world.h"
#include "objects/targets.h"
#include "script/registry.h"
#include "script/script.h"
#include "system_builtins/system_builtins.h"

namespace zt {
namespace {

// ---- With-iterator sources

bool WithObjectInstances(ztval target, std::vector<QXObjectBase*>& out) {
  // False tells the caller that the target is no object resource; an object without instances
  // still answers true and adds nothing.
  const CObjectZT* object = ValueToObjectResource(target);
  if (object == nullptr) return false;
  for (CInstance* instance : object->inclusive_instances()) {
    if (instance->IsLive() && instance->IsCreationStarted()) out.push_back(instance->GetScriptObject());
  }
  // An instance being activated rejoins its object's lists only when the room balances its lists,
  // so until then it is found here, by testing the pending changes against the object.
  for (CInstance* instance : ActivationChangeSet()) {
    if (instance->IsLive() && instance->IsInstanceOfObject(object)) out.push_back(instance->GetScriptObject());
  }
  return true;
}

// An instance id or `all`; only `all` visits anything (every live instance, object by object).
bool WithInstanceTargets(ztval target, std::vector<QXObjectBase*>& out) {
  const CoercedRef coerced = CoerceToObjectOrInstanceRef(target, true);
  if (!coerced.ok) return false;
  if (coerced.ref.kind != ObjectOrInstanceRef::kSpecial || coerced.ref.value != kAllId) return true;
  // Walks each object's own list, not the inclusive one used above, which would bring an instance
  // up again under its parent objects. Indices without an object are skipped.
  for (int32_t index = 0; index < ObjectTable::size(); ++index) {
    const CObjectZT* object = ObjectTable::Find(index);
    if (object == nullptr) continue;
    for (CInstance* instance : object->own_instances()) {
      if (instance->IsLive()) out.push_back(instance->GetScriptObject());
    }
  }
  return true;
}

// The instances the variable_instance_ builtins address: the target walked with self as self and other.
bool VariableTargetInstances(ztval target, ztval self, std::vector<QXObjectBase*>& out) {
  const CoercedRef coerced = CoerceToObjectOrInstanceRef(target, true);
  if (!coerced.ok) return false;
  TargetIterator it;
  it.Init(coerced.ref, self, self, false);
  for (CInstance* instance = it.Current(); instance; it.Next(), instance = it.Current()) {
    out.push_back(instance->GetScriptObject());
  }
  return true;
}

// ---- VM host hooks

QXObjectBase* IdToObject(int32_t id) {
  // Special ids are settled before either table is searched. Of these only global and other name a
  // single object; the rest, `all` among them, give null.
  if (const std::optional<int32_t> special = AsSpecialInstanceId(id)) {
    if (*special == kGlobalId) return GetGlobalObject();
    if (*special == kOtherId) return ValueAsObject(GetVMCallContext().current_other);
    return nullptr;
  }
  // Object indices win over instance ids: a number present in both tables gives the object's
  // handle.
  if (CObjectZT* object = GetObjectTable().Find(id)) return object->GetScriptHandle();
  if (CInstance* instance = CInstance::Find(id)) return instance->GetScriptObject();
  return nullptr;
}

// Numbers, instances and asset references (a sprite, a particle system asset…, or an object wrapping one)
// stand for an id; a reference of a type that is no resource type gives none.
std::optional<int32_t> ValueToId(ztval v, bool) {
  if (IsNumberValue(v) || Is(v, ValueKind::Int32) || Is(v, ValueKind::Int64)) return ConvertToInt32(v, true);
  // Only the index part of the payload is kept and the resource type is dropped, so a reference to
  // sprite 5 and one to object 5 both give 5.
  if (const std::optional<uint64_t> payload = WrappedResourcePayload(v); payload && IsResourcePayload(*payload)) {
    return static_cast<int32_t>(ResourcePayloadIndex(*payload));
  }
  if (CInstance* instance = ValueAsCInstance(v)) return instance->id;
  return std::nullopt;
}

// An object named obj_wall reads "ref object obj_wall"; other tagged natives show just their
// type's name, as "ref " and that name. Anything else gives no text.
std::optional<std::string> ValueToDisplayText(ztval v) {
  if (const CObjectZT* object = ValueToObjectResource(v)) return "ref object " + object->name();
  TracedGCBase* native = ValueAsTaggedNative(v);
  if (!native) {
    // The value may also be a script object wrapping the native, which is then its internal value.
    if (QXObjectBase* o = ValueAsObject(v)) native = ValueAsTaggedNative(o->internal_value());
  }
  if (native && TypeTagMatches(native->type_tag(), TaggedGC::GetTypeTag())) {
    return std::string("ref ") + GetTypeTagRecord(native->type_tag()).name;
  }
  return std::nullopt;
}

}  // namespace

ObjectWorld::~ObjectWorld() {
  // TakeAll empties the map before the first Release, so nothing a release does can change the map
  // during its walk.
  for (CInstance* instance : instance_id_map.TakeAll()) instance->Release();
  if (ResourceHandleTable* objects = FindResourceTable(CObjectZT::TableTag())) objects->DestroyAllAfterHeap();
  // Last, to catch instances released by the two steps above; the instance pool is a member and
  // still exists while this body runs.
  ProcessDeferredInstanceDeletes();
}

void MakeObjectWorld() { GetObjectWorld(); }

void InitObjectSystem() {
  GetObjectWorld();
  CObjectZT::GetTypeTag();  // registers the family
}

void ShutdownObjectSystem() {
  // Find, unlike GetObjectWorld, makes no state, so a shutdown without a start-up does nothing.
  ObjectWorld* world = GetRuntime().Find<ObjectWorld>();
  if (world == nullptr) return;
  CInstance::ClearIdMap();
  ObjectTable::DeleteAll();
  // The cast limits the reset to the ObjectState base: instance_pool and instance_columns keep
  // their contents for records still held. The prototype pointers become null until registration
  // fills them again.
  static_cast<ObjectState&>(*world) = ObjectState();
}

namespace {

void MakeObjectResourcePrototype() {
  GetObjectWorld().object_resource_prototype = DefineResourcePrototype("[[ObjectResource]]", "object");
}

// The binding finds its prototype by global name, so this string must match the one given to
// DefineResourcePrototype.
constexpr Builtin kObjectResourceBuiltins[] = {
    Bind<ResourceRefToString, "toString">().On(GlobalNamed<"[[ObjectResource]]">),
};

}  // namespace

extern const BuiltinFamily kObjectResourceFamily = {"[[ObjectResource]]", FunctionLanguage::Script,
                                                    MakeObjectResourcePrototype, kObjectResourceBuiltins};

void InstallObjectHostHooks() {
  SetVMHostHooks(VMHostHooks{IdToObject, ValueToId, ValueToDisplayText});
  // Both sources have the same signature, so swapping them would still compile; the object source
  // comes first.
  GetWithIteratorSources() = WithIteratorSources{WithObjectInstances, WithInstanceTargets};
  SetInstanceTargetSource(VariableTargetInstances);
}

}  // namespace zt
