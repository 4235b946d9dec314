// The objects subsystem's state in the runtime: the instance id map, the step's bookkeeping, the event
// dispatch lists and the prototypes. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/hash_map.h"
#include "core/runtime.h"
#include "core/slab_pool.h"
#include "objects/collision_state.h"
#include "objects/tilemap_targets.h"
#include "objects/events.h"
#include "objects/instance.h"
#include "objects/motion_planning.h"
#include "objects/object_resource.h"
#include "objects/object_world_ids.h"

namespace zt {

class InstanceRoom;
class QXObjectBase;

// A cached answer of CollectActiveInstancesInSpace or CollectDeactivatedInstancesInSpace.
struct InstanceCollection {
  std::vector<CInstance*> instances;
  int32_t space = 0;
  bool stale = true;
};

// The instance that holds each id; each entry holds a reference. Lookups read the id table. The set of ids
// beside it takes the same insertions and removals, so its slot order is the order the map is walked in
// (room start places off-layer instances in that order).
struct InstanceIdMap {
  IdTable<CInstance*> instances;
  CompactIdSet order;

  // Every held instance in walk order; the map must not change during the walk.
  template <class Fn>
  void ForEach(Fn&& fn) {
    order.ForEach([&](int32_t id) { fn(*instances.Get(id)); });
  }
  // Empties the map and hands back what it held, in walk order, for the caller to release.
  std::vector<CInstance*> TakeAll() {
    std::vector<CInstance*> held;
    held.reserve(instances.count());
    ForEach([&](CInstance* instance) { held.push_back(instance); });
    instances.Clear();
    order.Clear();
    return held;
  }
};

// What ShutdownObjectSystem puts back as it was when the runtime started.
struct ObjectState {
  InstanceIdMap instance_id_map;
  std::vector<CInstance*> activation_change_set;  // insertion order, each instance once
  std::vector<CInstance*> depth_changed_list;
  int32_t pending_removal_count = 0;
  int64_t step_counter = 0;
  // Advanced where each room step begins: instances keep their previous positions against it (CInstance).
  uint32_t position_epoch = 1;
  // Bumped whenever an instance's deactivated or persistent flag may have changed: the room's list
  // balancing has nothing to do while it and the lists' sizes stay as they were.
  uint64_t list_flags_epoch = 0;
  // Bumped whenever an instance is given an object: the step-event walks' shortcut holds while it stays.
  uint64_t object_change_epoch = 0;
  InstanceCollection active_collection;
  InstanceCollection deactivated_collection;
  EventGlobals event_globals;
  EventDispatchList dispatch_lists[kEventTypeCount][kEventSubtypeCount];
  InstanceRoom* current_room = nullptr;
  ScriptTableLookup script_lookup = nullptr;
  std::vector<InstanceComponentHooks> component_hooks;
  TilemapTargetLookup tilemap_target_lookup = nullptr;
  CollisionState collision;
  PlanningState planning;
  // Permanent prototypes, made by RegisterObjectBuiltins.
  QXObjectBase* object_resource_prototype = nullptr;
  QXObjectBase* instance_prototype = nullptr;
};

struct ObjectWorld : World, ObjectState {
  static constexpr WorldSlot kSlot = WorldSlot::Objects;
  ObjectWorld() = default;
  // Releases the id map's references and destroys the objects without touching script objects (the heap
  // has gone), then frees the instances nobody holds any more.
  ~ObjectWorld() override;

  // Where instance records live, and the fields kept beside them. Not part of ObjectState: records
  // outlive a shutdown's reset.
  SlabPool instance_pool{sizeof(CInstance), 64, CInstance::kRecordPhase};
  InstanceColumns instance_columns;
};

inline ObjectWorld& GetObjectWorld() { return GetWorld<ObjectWorld>(); }

}  // namespace zt
