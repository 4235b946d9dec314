// Object resources: the templates instances are made from, with their parent, their event handler
// records, their per-system settings and the instance lists each object keeps; the object table that
// owns them; and the script handle through which scripts use an object as a value.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_set>
#include <vector>

#include "archive/resource.h"
#include "core/ztval.h"

namespace zt {

class CInstance;
class CScriptRef;
class InstanceListLeavers;
class QXObjectBase;
class WADFile;

// One handler: which script answers (type, subtype). other_object is the other object's index for
// collision records (type 4), else -1.
struct ObjectEventRecord {
  int32_t script_index;
  int32_t type;
  int32_t subtype;
  int32_t other_object;
};
static_assert(sizeof(ObjectEventRecord) == 16);

struct ObjectCollisionSettings {
  uint32_t flags = 0;  // bits the collision system sets and tests (0x08, 0x20: tracked)
  uint8_t solid = 0;
  void SetSolid(uint8_t value) { solid = value; }
  bool IsSolid() const { return solid != 0; }
};

struct ObjectSpriteSettings {
  int32_t sprite_index = -1;
  int32_t mask_index = -1;
};

struct ObjectPhysicsSettings {
  std::vector<std::pair<float, float>> points;  // the shape's (x, y) points
  uint8_t enabled = 0;
  uint8_t sensor = 0;
  uint8_t awake = 0;
  uint8_t kinematic = 0;
  int32_t shape_kind = 0;
  int32_t collision_group = 0;
  float density = 0;
  float restitution = 0;
  float linear_damping = 0;
  float angular_damping = 0;
  float friction = 0;
  int32_t point_count = 0;
};

// The keys of the keyboard (5), key-release (10) and key-press (9) events the object or an ancestor
// handles, each once; `other` is filled by no system yet.
struct ObjectInputEventLists {
  std::vector<int32_t> keyboard;
  std::vector<int32_t> key_release;
  std::vector<int32_t> key_press;
  std::vector<int32_t> other;
  uint8_t has_mouse_events = 0;
};

// The family "ZTObject" under "ZTResource"; its handle table is the object table.
class CObjectZT : public ZTResourceImpl<CObjectZT> {
 public:
  static constexpr const char* kTypeName = "ZTObject";
  static constexpr int32_t kAssetType = kAssetObject;

  CObjectZT() = default;
  // Clears the object pointer of every instance still in its lists.
  ~CObjectZT() override;

  // The record loader of "OBJT".
  static bool LoadFromChunk(WADFile& wad, int32_t record_offset, ZTResource* resource);
  // The script handle: reads from the first instance, writes to every live one.
  QXObjectBase* MakeScriptWrapper() override;

  int32_t parent_index() const { return parent_; }
  void SetParentIndex(int32_t parent) { parent_ = parent; }

  // ---- Parents and children
  CObjectZT* GetParent() const;
  // True when some proper ancestor has this index; -1 is true for an object whose chain ends without one.
  bool IsAncestor(int32_t index) const;
  const std::set<int32_t>& children() const { return children_; }

  // ---- Event records
  std::vector<ObjectEventRecord>& own_events() { return own_events_; }
  const std::vector<ObjectEventRecord>& own_events() const { return own_events_; }
  const std::vector<ObjectEventRecord>& inclusive_events() const { return inclusive_events_; }
  // Appends copies of the records of (type, subtype), -1 matching anything, from the own or inclusive list.
  void CollectEvents(int32_t type, int32_t subtype, std::vector<ObjectEventRecord>& out, bool inclusive) const;
  void CollectEventsOfType(int32_t type, std::vector<ObjectEventRecord>& out, bool inclusive) const {
    CollectEvents(type, -1, out, inclusive);
  }
  // Each (type, subtype) once, from the nearest object of the chain that handles it.
  void BuildInclusiveEventList();
  void BuildInputEventLists();
  const ObjectInputEventLists& input_event_lists() const { return input_; }
  // True when the object (or, with inherit, an ancestor) has a record of (type, subtype).
  bool HasEvent(int32_t type, int32_t subtype, bool inherit) const;
  // Runs the handler of (type, subtype) found up the parent chain with this self and other; true when
  // one ran. The event globals name this object, not the ancestor that supplied the handler.
  bool PerformEvent(int32_t type, int32_t subtype, ztval self, ztval other);
  // PerformEvent in two halves, for a pass that runs one event for many instances: the compiled handler
  // PerformEvent would run (null when it would run none), found once, then run for each instance.
  CScriptRef* FindEventHandler(int32_t type, int32_t subtype);
  void RunEventHandler(CScriptRef* handler, int32_t type, int32_t subtype, ztval self, ztval other);

  // ---- Instances
  void AddInstance(CInstance* instance);
  // Erases the first occurrence from the own and inclusive lists, keeping the others' order; callers
  // call it on the object and on each ancestor.
  void RemoveInstance(CInstance* instance);
  // The same for many instances, in one pass over each list at most: the leavers of the own list and those
  // of the inclusive list (used only when it is kept apart), each made for that list unchanged since.
  void RemoveInstances(InstanceListLeavers& own, InstanceListLeavers& inclusive);
  // Makes room for `own` more instances in the own list and `inclusive` more in a separate inclusive list.
  void ReserveInstances(size_t own, size_t inclusive);
  const std::vector<CInstance*>& own_instances() const { return own_instances_; }
  // While no instance of a descendant has joined it, the inclusive list is the own list itself: the
  // object keeps one list, not two equal ones.
  const std::vector<CInstance*>& inclusive_instances() const {
    return inclusive_is_own_ ? own_instances_ : inclusive_instances_;
  }
  int32_t GetOwnInstanceCount() const { return static_cast<int32_t>(own_instances_.size()); }
  int32_t GetInclusiveInstanceCount() const { return static_cast<int32_t>(inclusive_instances().size()); }
  // Gives the inclusive list storage of its own (a copy of the own list): done for every object that
  // has children when the hierarchy is linked, so that it never happens while a walk holds the list.
  void SeparateInclusiveInstances();
  CInstance* FirstInstance();
  // A new instance bound to this object, with its persistent and visible flags.
  CInstance* CreateInstance();

  // ---- Settings
  bool IsPersistent() const { return persistent_ != 0; }
  void SetPersistent(bool value) { persistent_ = value; }
  bool IsVisible() const { return visible_ != 0; }
  void SetVisible(bool value) { visible_ = value; }
  ObjectCollisionSettings* GetCollisionSettings() { return &collision_; }
  ObjectSpriteSettings* GetSpriteSettings() { return &sprite_; }
  ObjectPhysicsSettings* GetPhysicsSettings() { return &physics_; }
  // Objects keep no alarm data; the slot only exists.
  const void* GetAlarmSlot() const { return &alarm_slot_; }
  // Sets 0x20 on this object and its descendants, depth first, stopping at objects that hold 0x08 or 0x20.
  void MarkTrackedRecursive();
  // The per-phase hook of the object systems; nothing to do in phases 0-2 but its profiler scope.
  void UpdateComponents(int32_t phase);

  // Made on first use, rooted while the object lives.
  QXObjectBase* GetScriptHandle() { return GetScriptWrapper(); }

  // How many variables its instances came to hold: their script objects are made with that many
  // inline slots.
  uint32_t instance_slots() const { return instance_slots_; }
  void NoteInstanceSlots(uint32_t count) { instance_slots_ = std::max(instance_slots_, count); }

 private:
  friend class CInstance;
  friend std::optional<std::string> LinkObjectHierarchy();

  int32_t parent_ = -1;
  std::vector<ObjectEventRecord> own_events_;
  std::vector<ObjectEventRecord> inclusive_events_;
  std::set<int32_t> children_;
  uint8_t persistent_ = 0;
  uint8_t visible_ = 0;
  std::vector<CInstance*> own_instances_;
  std::vector<CInstance*> inclusive_instances_;  // empty while inclusive_is_own_
  bool inclusive_is_own_ = true;
  ObjectCollisionSettings collision_;
  ObjectSpriteSettings sprite_;
  uint64_t alarm_slot_ = 0;
  ObjectPhysicsSettings physics_;
  ObjectInputEventLists input_;
  uint32_t instance_slots_ = 0;
};

// Every object, by index: a view of the family's handle table. Slots are never reused; a lookup checks
// the index and treats an empty slot as no object.
struct ObjectTable {
  static CObjectZT* Find(int32_t index) {
    return index < 0 ? nullptr : static_cast<CObjectZT*>(CObjectZT::Table().Get(static_cast<uint32_t>(index)));
  }
  static int32_t size() { return static_cast<int32_t>(CObjectZT::Table().size()); }
  // The OBJT factory: a new default object whose index is the table's size.
  static CObjectZT* AppendNew() { return static_cast<CObjectZT*>(CObjectZT::Create()); }
  // Shutdown: deletes every object and empties the table.
  static void DeleteAll() { CObjectZT::Table().DestroyAll(); }
};
inline ObjectTable GetObjectTable() { return {}; }

// The object and its ancestors, nearest first. The walk stops at an index that names no object and
// after as many steps as there are objects, so that data not yet checked for cycles cannot loop it.
// An object without parent (the common case) costs no table lookup.
template <class Fn>
void ForEachInParentChain(CObjectZT* start, Fn&& fn) {
  if (start == nullptr || fn(start) || start->parent_index() < 0) return;  // true stops the walk
  int32_t steps = ObjectTable::size();
  for (CObjectZT* o = ObjectTable::Find(start->parent_index()); o && steps-- > 0;
       o = ObjectTable::Find(o->parent_index())) {
    if (fn(o)) return;
  }
}

// The object's handle as a value word; the int32 -1 for an index that names no object.
ztval GetObjectAssetValue(int32_t index);
// The object a value references (a resource reference of the object tag, directly or inside object
// values), or null.
inline CObjectZT* ValueToObjectResource(ztval v) { return ValueToResourceOf<CObjectZT>(v); }

inline int32_t ValueToObjectIndex(ztval v) { return *ValueToAssetIndex(v, kAssetObject, false); }

// ---- Post-load steps, run once after the initial archives have loaded, in this order.

// Fills the children sets and the inclusive event lists. A parent cycle is refused before anything is
// linked: the answer then names the objects on the cycle.
std::optional<std::string> LinkObjectHierarchy();
void BuildObjectInputEventLists();
// All three steps; a refused hierarchy logs its error at level 2 and ends the process with exit code 1.
void RunObjectPostLoadSteps();

}  // namespace zt
