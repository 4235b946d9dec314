// Run-time instances: construction, components, the id map, destruction, activation and the step lists.
#include "objects/instance.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "objects/object_world.h"
#include "objects/objects.h"
#include "objects/targets.h"

namespace zt {
namespace {

// Closes the gaps and keeps the order of the rest; a list without the instance stays as it is.
void EraseAll(std::vector<CInstance*>& list, CInstance* instance) {
  list.erase(std::remove(list.begin(), list.end(), instance), list.end());
}

// The change set is a plain vector, so the test is a linear scan, and entries stay in the order
// they were put in.
bool InChangeSet(CInstance* instance) {
  const std::vector<CInstance*>& set = GetObjectWorld().activation_change_set;
  return std::find(set.begin(), set.end(), instance) != set.end();
}

// Keeps the set free of duplicates however often an instance is switched on and off before the
// next ProcessActivationChanges.
void InsertIntoChangeSet(CInstance* instance) {
  if (!InChangeSet(instance)) GetObjectWorld().activation_change_set.push_back(instance);
}

// The count rises on each call, even if the flag is already set, so callers have to keep out
// instances they have marked before.
void MarkRemoved(CInstance* instance) {
  instance->SetFlags(instance->flags() | kInstanceMarkedForRemoval);
  ++GetObjectWorld().pending_removal_count;
}

// Removes the instance from its object's lists and every ancestor's.
void LeaveObjectLists(CInstance* instance, CObjectZT* object) {
  // Returning false carries the walk on to the root of the chain; true would end it at that
  // object.
  ForEachInParentChain(object, [&](CObjectZT* o) {
    o->RemoveInstance(instance);
    return false;
  });
}

}  // namespace

// Hooks run in the order they are added here, for init, update, copy, teardown and box notices
// alike.
void AddInstanceComponentHooks(const InstanceComponentHooks& hooks) { GetObjectWorld().component_hooks.push_back(hooks); }

// Makes the same choice of hooks as UpdateComponents, in the same order, but hands the update
// functions out instead of calling them.
std::vector<ComponentUpdate> ComponentUpdatesInPhase(int32_t phase) {
  std::vector<ComponentUpdate> updates;
  for (const InstanceComponentHooks& hooks : GetObjectWorld().component_hooks) {
    if (hooks.UpdatesIn(phase)) updates.push_back(hooks.update);
  }
  return updates;
}

// The line of a record, placed by the pool, that holds the byte at an offset.
static constexpr size_t RecordLine(size_t offset) { return (CInstance::kRecordPhase + offset) / 64; }

// The record must already lie in its pool slot, because slot_number() picks its entries in the
// columns. Fit goes before Reset, which writes at that index without checking the size.
CInstance::CInstance() {
  ObjectWorld& world = GetObjectWorld();
  stamp_word_ = static_cast<uint64_t>(world.step_counter);
  world.instance_columns.Fit(world.instance_pool.slot_number_limit());
  world.instance_columns.Reset(slot_number());
  // The three passes over every instance read one line each (see the fields): the step events (and the
  // position setters with the previous position they keep), the components' walk (the sprite's state,
  // then the motion's speeds and extras, its first 16 bytes), the alarm pass.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  static_assert(RecordLine(offsetof(CInstance, derived_word_)) == RecordLine(offsetof(CInstance, yprevious_) + 3));
  static_assert(RecordLine(offsetof(CInstance, sprite_)) == RecordLine(offsetof(CInstance, movement_) + 15));
  static_assert(RecordLine(offsetof(CInstance, stamp_word_)) == RecordLine(offsetof(CInstance, stamp_word_) + 7));
  static_assert(sizeof(CInstance) <= 192, "the pool's slots are three lines");
#pragma GCC diagnostic pop
}

// Every record comes from the pool, which gives it the slot number under which the columns keep
// its alarms and start position.
void* CInstance::operator new(size_t size) {
  return AllocateFromPool<CInstance>(GetObjectWorld().instance_pool, size);
}

void CInstance::operator delete(void* record, size_t size) { FreeToPool<CInstance>(record, size); }

CInstance* NewCInstanceImpl() { return new CInstance; }

// ---- Fields kept beside the record

void InstanceColumns::Fit(size_t limit) {
  // All columns in use are as long as xstart, so this one test speaks for them all. Fit makes
  // columns longer but never shorter.
  if (xstart.size() >= limit) return;
  xstart.resize(limit, 0);
  ystart.resize(limit, 0);
  for (std::vector<int32_t>& counters : alarms) {
    // An alarm column that no instance has used stays empty, and alarm() reads it as -1 for every
    // slot. New slots in a used column start at -1, not set.
    if (!counters.empty()) counters.resize(limit, -1);
  }
}

// A slot may have belonged to an earlier instance, whose counters and start position must not show
// through in the new one.
void InstanceColumns::Reset(uint32_t n) {
  for (std::vector<int32_t>& counters : alarms) {
    if (!counters.empty()) counters[n] = -1;
  }
  xstart[n] = ystart[n] = 0;
}

// An empty alarm column needs no copy, as both slots read -1 from it.
void InstanceColumns::Copy(uint32_t to, uint32_t from) {
  for (std::vector<int32_t>& counters : alarms) {
    if (!counters.empty()) counters[to] = counters[from];
  }
  xstart[to] = xstart[from];
  ystart[to] = ystart[from];
}

// Raises capacity only. The sizes stay, so Fit still sees which slots have yet to be filled in.
void InstanceColumns::Reserve(size_t limit) {
  xstart.reserve(limit);
  ystart.reserve(limit);
  for (std::vector<int32_t>& counters : alarms) {
    if (!counters.empty()) counters.reserve(limit);
  }
}

// Creates the column on its first real use, with -1 for every slot that exists so far. The index
// is not checked here; set_alarm has done it.
std::vector<int32_t>& InstanceColumns::MadeAlarm(uint32_t index) {
  std::vector<int32_t>& counters = alarms[index];
  if (counters.empty()) {
    // Takes over the capacity of xstart, so a column made after a Reserve has the same room to
    // grow as the others.
    counters.reserve(xstart.capacity());
    counters.assign(xstart.size(), -1);
  }
  return counters;
}

void ReserveInstanceColumns(size_t count) {
  ObjectWorld& world = GetObjectWorld();
  const SlabPool& pool = world.instance_pool;
  // Room for the slots so far, the announced instances and one spare block: a limit of 100, a
  // count of 50 and blocks of 32 slots reserve 182 entries.
  world.instance_columns.Reserve(pool.slot_number_limit() + count + pool.slots_per_block());
}

int32_t CInstance::alarm(uint32_t index) const {
  // An index out of range reads as an alarm that is not set. A negative index converted to
  // unsigned becomes very large and fails the same test.
  if (index >= static_cast<uint32_t>(kAlarmCount)) return -1;
  const std::vector<int32_t>& counters = GetObjectWorld().instance_columns.alarms[index];
  return counters.empty() ? -1 : counters[slot_number()];
}

void CInstance::set_alarm(uint32_t index, int32_t value) {
  if (index >= static_cast<uint32_t>(kAlarmCount)) return;
  InstanceColumns& columns = GetObjectWorld().instance_columns;
  // Clearing an alarm in a column that does not exist would only store the -1 that reads already
  // give, so no column is made for it.
  if (value < 0 && columns.alarms[index].empty()) return;
  // Negative values are all stored as -1: setting an alarm to -7 reads back as -1, while 0 is kept
  // as 0.
  columns.MadeAlarm(index)[slot_number()] = value < 0 ? -1 : value;
}

// The constructor has fitted the columns to this slot, so these four accessors index without a
// check.
float CInstance::xstart() const { return GetObjectWorld().instance_columns.xstart[slot_number()]; }
float CInstance::ystart() const { return GetObjectWorld().instance_columns.ystart[slot_number()]; }
void CInstance::set_xstart(float value) { GetObjectWorld().instance_columns.xstart[slot_number()] = value; }
void CInstance::set_ystart(float value) { GetObjectWorld().instance_columns.ystart[slot_number()] = value; }

// ---- Previous position

uint32_t CInstance::PositionEpoch() { return GetObjectWorld().position_epoch; }

// Raising the epoch puts the stamps of all earlier steps out of date at once, without visiting the
// instances. Only when the 32-bit number is used up does the pass below have to go through the id
// map.
void AdvancePositionEpoch() {
  ObjectWorld& world = GetObjectWorld();
  if (world.position_epoch != UINT32_MAX) {
    ++world.position_epoch;
    return;
  }
  // The epoch starts again: a stamp it will reach again must not make a previous position look kept, so
  // each is made what this step's beginning makes it, which no stamp can then contradict until the
  // instance moves (and stamps itself with the epoch of that step).
  world.instance_id_map.ForEach([](CInstance* instance) {
    // A frozen previous position is left alone: its mark is not an epoch stamp, so the restart
    // cannot make it ambiguous.
    if (instance->derived_word_ == CInstance::kPreviousFrozen) return;
    instance->xprevious_ = instance->x_;
    instance->yprevious_ = instance->y_;
    instance->derived_word_ = UINT32_MAX;
  });
  world.position_epoch = 1;
}

CInstance* ValueAsCInstance(ztval v) {
  // The instance found through the object comes first, then the object itself if its type tag
  // fits. The result can be null, and callers such as the game builtins test for it.
  QXObjectBase* object = ValueAsObject(v);
  if (CInstance* instance = OwnInstanceOf(object)) return instance;
  return TaggedCast<CInstance>(object);
}

// ---- Position and shape

void CInstance::MarkBBox(bool moved) {
  // Works on a copy of the state bits taken at entry. Before InitComponents has set its bit
  // nothing is marked and no hook is called; InitComponents marks the box itself at its end.
  const uint8_t state = component_state_;
  if ((state & kComponentsInitialised) == 0) return;
  // A position box belongs to an instance without a collision sprite. A move only sets the dirty
  // bit and skips the hook loop, which keeps moving such instances cheap.
  if (moved && (state & kPositionBox) != 0) {
    ZT_ASSERT(sprite_.GetCollisionSpriteIndex() < 0);
    component_state_ = state | kBBoxDirty;
    return;
  }
  // Marked already, and the hooks were told then. A position box marked by moves was never told of.
  if ((state & (kBBoxDirty | kPositionBox)) == kBBoxDirty) return;
  // Dropping kPositionBox while setting kBBoxDirty makes later marks stop at the test above. Take
  // a position box that moves twice and is then scaled twice: the moves set only the dirty bit,
  // the first scaling tells the hooks, and the second returns early.
  component_state_ = static_cast<uint8_t>((state | kBBoxDirty) & ~kPositionBox);
  for (const InstanceComponentHooks& hooks : GetObjectWorld().component_hooks) {
    if (hooks.bbox_dirty) hooks.bbox_dirty(this);
  }
}

void CInstance::SetX(float x) {
  // KeepPrevious goes first in the position setters, while x_ and y_ still hold the place the
  // instance is leaving.
  KeepPrevious();
  x_ = x;
  MarkBBox(true);
}
void CInstance::SetY(float y) {
  KeepPrevious();
  y_ = y;
  MarkBBox(true);
}
void CInstance::SetPosition(float x, float y) {
  KeepPrevious();
  x_ = x;
  y_ = y;
  MarkBBox(true);
}
void CInstance::SetImageXScale(float v) {
  // Scale and angle change the shape of the box and not just its place, so they mark it without
  // the moved argument, and the hooks hear of it even for a position box.
  image_xscale_ = v;
  MarkBBox();
}
void CInstance::SetImageYScale(float v) {
  image_yscale_ = v;
  MarkBBox();
}
void CInstance::SetImageAngle(float v) {
  image_angle_ = v;
  MarkBBox();
}

void CInstance::SetBBoxDirty(bool dirty) {
  if (dirty) {
    MarkBBox();
  } else if ((component_state_ & kComponentsInitialised) != 0) {
    // Clears the dirty bit alone; kPositionBox keeps its state, so the next move can still take
    // the short way through MarkBBox.
    component_state_ &= static_cast<uint8_t>(~kBBoxDirty);
  }
}

// ---- Components

void CInstance::InitComponents() {
  for (const InstanceComponentHooks& hooks : GetObjectWorld().component_hooks) {
    if (hooks.init) hooks.init(this);
  }
  // Set only after the init hooks, so setters they call do not mark the box yet. The mark that
  // follows then tells the hooks once, when all components are there.
  component_state_ |= kComponentsInitialised;
  SetBBoxDirty(true);
}

void CInstance::UpdateComponents(int32_t phase) {
  for (const InstanceComponentHooks& hooks : GetObjectWorld().component_hooks) {
    if (hooks.UpdatesIn(phase)) hooks.update(this, phase);
  }
}

void CInstance::CopyFrom(const CInstance& source) {
  SetX(source.x_);
  SetY(source.y_);
  // Alarms and start position lie in the columns, not in the record, and are copied from slot to
  // slot.
  GetObjectWorld().instance_columns.Copy(slot_number(), source.slot_number());
  // Must follow SetX and SetY, which keep the target's own old place as its previous position;
  // done earlier, the copied values could be overwritten.
  SetXPrevious(source.xprevious());
  SetYPrevious(source.yprevious());
  SetImageXScale(source.image_xscale_);
  SetImageYScale(source.image_yscale_);
  SetImageAngle(source.image_angle_);
  layer_id = source.layer_id;
  depth = source.depth;
  // Just these two flags come from the source; the rest describe the target's own state and lists.
  // A deactivated, visible target and a source that is only persistent give a target that is
  // deactivated and persistent.
  constexpr uint32_t kCopied = kInstancePersistent | kInstanceVisible;
  // The exclusive or leaves the persistent bit set only where the two differ, so the epoch moves
  // only on a real change, as in SetPersistent.
  if (((flags_ ^ source.flags_) & kInstancePersistent) != 0) ++GetObjectWorld().list_flags_epoch;
  WriteFlags((flags_ & ~kCopied) | (source.flags_ & kCopied));
  for (const InstanceComponentHooks& hooks : GetObjectWorld().component_hooks) {
    if (hooks.copy) hooks.copy(this, &source);
  }
  // Comes after the copy hooks, so the mark outlasts whatever they do to the box state.
  if (source.bbox_dirty()) SetBBoxDirty(true);
}

// ---- Object relation

void CInstance::SetObject(CObjectZT* object) {
  // Joins the new object's lists but does not leave the old one's. A caller that changes the
  // object has to leave those first, while object_ still names it. The epoch also rises when the
  // object is null or the same as before.
  ++GetObjectWorld().object_change_epoch;
  object_ = object;
  if (object) object->AddInstance(this);
}

int32_t CInstance::GetObjectIndex() const { return object_ ? object_->index() : -1; }

// An object counts as its own kind: with object 5 whose parent is 2, both 5 and 2 give true.
// Without an object the answer is false.
bool CInstance::IsInstanceOf(int32_t object_index) const {
  return object_ && (object_->index() == object_index || object_->IsAncestor(object_index));
}

bool CInstance::IsInstanceOfObject(const CObjectZT* object) const { return object && IsInstanceOf(object->index()); }

void CInstance::DetachFromObject() {
  // Teardown hooks run while the instance still has its object and its places in the lists.
  // object_ is cleared last because the walk up the chain starts from it.
  for (const InstanceComponentHooks& hooks : GetObjectWorld().component_hooks) {
    if (hooks.teardown) hooks.teardown(this);
  }
  LeaveObjectLists(this, object_);
  object_ = nullptr;
}

// The counts live in the instances, so no map is needed, but two sealed tallies must not share an
// instance. All counts are zeroed first, as an entry can occur more than once. The entries a, a, b
// give a 2 and b 1 with sum_repeats, and 1 each without it.
void InstanceTally::Seal(bool sum_repeats) {
  for (CInstance* instance : entries_) instance->tally_count_ = 0;
  for (CInstance* instance : entries_) {
    uint16_t& count = instance->tally_count_;
    if (!sum_repeats) {
      // Stops at the largest 16-bit value instead of wrapping to 0, which Take would read as not
      // in the tally.
      count = 1;
    } else if (count < UINT16_MAX) {
      count += 1;
    }
  }
  sealed_ = true;
}

void InstanceTally::Unseal() {
  if (!sealed_) return;
  // Take looks only at the instance, so counts left behind would answer for a later tally to which
  // the instance does not belong.
  for (CInstance* instance : entries_) instance->tally_count_ = 0;
  sealed_ = false;
}

// Uses up one count per call: an instance counted twice is taken twice, and the third call returns
// false.
bool InstanceTally::Take(CInstance* instance) {
  if (instance->tally_count_ == 0) return false;
  instance->tally_count_ -= 1;
  return true;
}

namespace {

// The instances that leave one object's lists: its own instances leave the own list, and every one the
// inclusive list when the object keeps it apart.
struct ObjectLeavers {
  explicit ObjectLeavers(CObjectZT* o) : object(o), own(o->own_instances()), inclusive(o->inclusive_instances()) {}

  // `is_own`: the instance is the object's own, not a descendant's.
  void Add(CInstance* instance, bool is_own) {
    if (is_own) own.Add(instance);
    // Comparing addresses shows whether one list serves both purposes. If so, the own leavers
    // already name the instance, and a second entry would be one too many.
    if (&object->inclusive_instances() != &object->own_instances()) inclusive.Add(instance);
  }
  void Leave() { object->RemoveInstances(own, inclusive); }

  CObjectZT* object;
  InstanceListLeavers own;
  InstanceListLeavers inclusive;
};

}  // namespace

// The batch form of DetachFromObject: it first notes who leaves which lists, then lets each object
// drop all its leavers in one call. Unlike the single form it also drops pending activation and
// depth changes.
void DetachInstances(std::span<CInstance* const> instances) {
  // Which instances leave each object's lists; an instance already without object owes nothing (as a
  // second DetachFromObject finds nothing to remove). Nothing below changes an object's lists before they
  // are left at the end.
  std::vector<ObjectLeavers> leaving;
  // Maps to an index in the vector above, not to a pointer, because adding an object can move the
  // elements.
  std::unordered_map<CObjectZT*, size_t> position;
  // The leavers of the last object's chain: instances of one object usually come one after another.
  CObjectZT* chain_of = nullptr;
  std::vector<size_t> chain;
  for (CInstance* instance : instances) {
    for (const InstanceComponentHooks& hooks : GetObjectWorld().component_hooks) {
      if (hooks.teardown) hooks.teardown(instance);
    }
    // With a null chain_of and an empty chain at the start, instances without an object pass
    // straight through and are added nowhere.
    if (instance->object_ != chain_of) {
      chain_of = instance->object_;
      chain.clear();
      ForEachInParentChain(chain_of, [&](CObjectZT* o) {
        auto [at, added] = position.try_emplace(o, leaving.size());
        if (added) leaving.emplace_back(o);
        chain.push_back(at->second);
        return false;
      });
    }
    // The chain begins with the instance's own object, so only k == 0 is an own leaver. If B has
    // parent A, two instances of B share the chain B, A: both leave B's own list and A's inclusive
    // one.
    for (size_t k = 0; k < chain.size(); ++k) leaving[chain[k]].Add(instance, k == 0);
    instance->object_ = nullptr;
    instance->DropPendingChanges();
  }
  for (ObjectLeavers& leavers : leaving) leavers.Leave();
}

// Keeps object_, so that AttachToObjectLists can put the instance back later. No teardown hooks
// run.
void CInstance::DetachFromObjectLists() { LeaveObjectLists(this, object_); }

void CInstance::AttachToObjectLists() {
  if (object_) object_->AddInstance(this);
}

// ---- Id map

CInstance* CInstance::Find(int32_t id) {
  // Negative ids are never looked up. The returned pointer is borrowed: no reference is added for
  // the caller.
  if (id < 0) return nullptr;
  CInstance** found = GetObjectWorld().instance_id_map.instances.Get(id);
  return found ? *found : nullptr;
}

void CInstance::AddToIdMap(CInstance* instance) {
  // The map holds one reference for each entry. It is taken before an earlier holder is released,
  // so adding the same instance again cannot drop its last reference in between.
  instance->AddRef();
  InstanceIdMap& map = GetObjectWorld().instance_id_map;
  if (CInstance** earlier = map.instances.Get(instance->id)) {
    CInstance* old = *earlier;
    *earlier = instance;
    // The id is already in the order list, so the newcomer inherits the place of the old instance
    // and only the pointer changes.
    old->Release();
    return;
  }
  map.instances.Insert(instance->id, instance);
  map.order.Insert(instance->id);
}

void CInstance::RemoveFromIdMap(CInstance* instance) {
  InstanceIdMap& map = GetObjectWorld().instance_id_map;
  CInstance** entry = map.instances.Get(instance->id);
  // Only the entry that holds this instance: a later instance may have taken the id.
  if (!entry || *entry != instance) return;
  map.order.Remove(instance->id);
  // The map's reference may be the last one, so the instance is not touched after this.
  map.instances.Remove(instance->id, [](CInstance*& held) { held->Release(); });
}

void CInstance::ForEachInIdMap(const std::function<void(CInstance*)>& fn) {
  GetObjectWorld().instance_id_map.ForEach([&](CInstance* instance) { fn(instance); });
}

void CInstance::ClearIdMap() {
  // Gives back the reference that AddToIdMap took for each entry.
  for (CInstance* instance : GetObjectWorld().instance_id_map.TakeAll()) instance->Release();
}

// ---- Destruction

void CInstance::Destroy() {
  if (flags_ & kInstanceDestroyed) return;
  // Set before the handlers run, so a destroy handler that destroys its own instance again returns
  // at once instead of recursing.
  WriteFlags(flags_ | kInstanceDestroyed);
  if (object_) {
    const ztval self = GetScriptValue();
    object_->PerformEvent(kEventDestroy, 0, self, self);
    // The destroy handler may have detached the object at shutdown; look again.
    if (object_) object_->PerformEvent(kEventCleanup, 0, self, self);
  }
  // The record is not freed here. It is flagged and counted for a later removal, after both events
  // have run.
  MarkRemoved(this);
  MarkInstanceCollectionsStale();
}

void DestroyTargetInstances(ztval self, ztval other, const ObjectOrInstanceRef& target, bool run_events) {
  TargetIterator it;
  it.Init(target, self, other, false);
  for (CInstance* instance; (instance = it.Current()) != nullptr; it.Next()) {
    // A handler run for an earlier target may have ended this one already; it must not be counted
    // for removal twice.
    if (!instance->IsLive()) continue;
    if (run_events) {
      instance->Destroy();
      continue;
    }
    // Leaving out the events means the destroy event only: the cleanup event still runs.
    if (CObjectZT* object = instance->object()) {
      const ztval word = instance->GetScriptValue();
      object->PerformEvent(kEventCleanup, 0, word, word);
    }
    MarkRemoved(instance);
    MarkInstanceCollectionsStale();
  }
}

// ---- Activation

void CInstance::SetPersistent(bool on) {
  if (on != IsPersistent()) ++GetObjectWorld().list_flags_epoch;
  SetFlag(kInstancePersistent, on);
}

void CInstance::Deactivate() {
  ++GetObjectWorld().list_flags_epoch;
  const uint32_t before = flags_;
  // An instance already in the deactivated list owes no move. Activating again does not take an
  // entry out, so the set can hold an instance whose flag is back where it began.
  if (!(flags_ & kInstanceInDeactivatedList)) InsertIntoChangeSet(this);
  WriteFlags(flags_ | kInstanceDeactivated);
  if (flags_ != before) MarkInstanceCollectionsStale();
}

void CInstance::Activate() {
  ++GetObjectWorld().list_flags_epoch;
  const uint32_t before = flags_;
  if (flags_ & kInstanceInDeactivatedList) InsertIntoChangeSet(this);
  WriteFlags(flags_ & ~kInstanceDeactivated);
  // The epoch rises on every call, but the collections go stale only if the flag really changed.
  if (flags_ != before) MarkInstanceCollectionsStale();
}

// Both lists hold plain pointers, so an instance must leave them before it goes. The room's lists
// are touched only if an activation change was pending.
void CInstance::DropPendingChanges() {
  std::vector<CInstance*>& set = GetObjectWorld().activation_change_set;
  if (!set.empty() && InChangeSet(this)) {
    EraseAll(set, this);
    if (InstanceRoom* room = GetCurrentInstanceRoom()) room->RemoveFromLists(this);
  }
  EraseAll(GetObjectWorld().depth_changed_list, this);
}

// Runs no teardown hooks, unlike DetachFromObject. After that call object_ is already null and
// only the pending changes are left to drop.
void CInstance::RemoveFromStepLists() {
  DropPendingChanges();
  LeaveObjectLists(this, object_);
  object_ = nullptr;
}

int32_t CInstance::GetCollisionSpace() const {
  const InstanceRoom* room = GetCurrentInstanceRoom();
  // Without a room, or with a layer that names no space, the instance is in space 0.
  const std::optional<int32_t> space = room ? room->LayerCollisionSpace(layer_id) : std::nullopt;
  return space.value_or(0);
}

// Asking for 3 matches every instance and skips the layer lookup; other numbers must be equal.
bool CInstance::IsInCollisionSpace(int32_t space) const { return space == 3 || GetCollisionSpace() == space; }

int32_t GetCollisionSpaceOrDefault(const CInstance* instance) { return instance ? instance->GetCollisionSpace() : 0; }

int32_t GetCollisionSpaceOfValue(const TaggedBase* native) {
  // The tag is checked before the cast, as the value may be another native type. Null and other
  // types give space 0.
  const bool instance = native && TypeTagMatches(native->type_tag(), CInstance::GetTypeTag());
  return GetCollisionSpaceOrDefault(instance ? static_cast<const CInstance*>(native) : nullptr);
}

// ---- Step bookkeeping

int64_t& StepCounter() { return GetObjectWorld().step_counter; }
int32_t& PendingRemovalCount() { return GetObjectWorld().pending_removal_count; }
const std::vector<CInstance*>& ActivationChangeSet() { return GetObjectWorld().activation_change_set; }
uint64_t InstanceListFlagsEpoch() { return GetObjectWorld().list_flags_epoch; }
const uint64_t& InstanceObjectChangeEpoch() { return GetObjectWorld().object_change_epoch; }
std::vector<CInstance*>& DepthChangedList() { return GetObjectWorld().depth_changed_list; }

const std::vector<CInstance*>& InstanceRoom::PersistentInstances() const {
  // Static, because the function returns a reference that has to outlive the call.
  static const std::vector<CInstance*> kNone;
  return kNone;
}
std::optional<int32_t> InstanceRoom::FindLayerByName(std::string_view) const { return std::nullopt; }
void InstanceRoom::MoveInstanceToLayer(CInstance* instance, int32_t layer_id) {
  instance->SetFlags(instance->flags() & ~kInstanceOnLayer);
  instance->layer_id = layer_id;
}
CInstance* InstanceRoom::CreateInstanceForScript(int32_t, float, float, const InstancePlacement&, QXObjectBase*) {
  return nullptr;
}
CInstance* InstanceRoom::CopyInstanceForScript(CInstance*, bool) { return nullptr; }
std::vector<CInstance*> InstanceRoom::InstancesOnLayer(int32_t) const { return {}; }
std::optional<InstanceRoom::ViewRegion> InstanceRoom::EnabledViewRegion(int32_t) { return std::nullopt; }

InstanceRoom* GetCurrentInstanceRoom() { return GetObjectWorld().current_room; }
void SetCurrentInstanceRoom(InstanceRoom* room) {
  GetObjectWorld().current_room = room;
  // Both collections are drawn from the current room's lists, so a change of room makes them out
  // of date.
  MarkInstanceCollectionsStale();
}

void ProcessActivationChanges() {
  if (GetObjectWorld().activation_change_set.empty()) return;
  if (InstanceRoom* room = GetCurrentInstanceRoom()) room->BalanceLists();
  // Cleared only after the room has balanced its lists, and also when there is no room, so old
  // entries do not wait for the next one.
  GetObjectWorld().activation_change_set.clear();
  MarkInstanceCollectionsStale();
}

void ProcessDepthChanges() {
  std::vector<CInstance*>& list = GetObjectWorld().depth_changed_list;
  if (list.empty()) return;
  InstanceRoom* room = GetCurrentInstanceRoom();
  // By index: placing an instance may run code that appends to the list.
  for (size_t i = 0; i < list.size(); ++i) {
    if (room) room->UpdateInstanceDepth(list[i]);
  }
  // The loop reads the size on each turn, so entries added on the way are handled before this.
  // Without a room they are dropped.
  list.clear();
}

void MarkInstanceCollectionsStale() {
  GetObjectWorld().active_collection.stale = true;
  GetObjectWorld().deactivated_collection.stale = true;
}

namespace {

// With a callback and without keep the instance is passed on but not stored, so the list returned
// to that caller stays empty.
void Offer(InstanceCollection& collection, CInstance* instance, void (*callback)(CInstance*), bool keep) {
  if (callback) callback(instance);
  if (!callback || keep) collection.instances.push_back(instance);
}

// Comparing the whole mask demands the deactivated bit alone: an instance with a further
// kInstanceNotLive bit does not count.
bool Deactivated(const CInstance* instance) { return (instance->flags() & kInstanceNotLive) == kInstanceDeactivated; }

}  // namespace

const std::vector<CInstance*>& CollectActiveInstancesInSpace(int32_t space, void (*callback)(CInstance*)) {
  InstanceCollection& c = GetObjectWorld().active_collection;
  // A call with a callback cannot use the kept answer, since the callback has to run for each
  // instance. The returned reference is to the shared collection, so the next call for another
  // space replaces its contents.
  if (!callback && !c.stale && c.space == space) return c.instances;
  c.instances.clear();
  c.stale = false;
  c.space = space;
  const InstanceRoom* room = GetCurrentInstanceRoom();
  if (!room) return c.instances;
  // Callbacks may change activation: walk by index over the lengths at entry.
  const std::vector<CInstance*>& active = room->ActiveInstances();
  // The second bound covers a list that a callback has made shorter; instances appended during the
  // walk are left out.
  for (size_t i = 0, end = active.size(); i < end && i < active.size(); ++i) {
    if (active[i]->IsLive() && active[i]->IsInCollisionSpace(space)) Offer(c, active[i], callback, false);
  }
  // An instance deactivated since the last balance fails IsLive in the loop above but is in the
  // change set, so it still counts as active until ProcessActivationChanges runs.
  const std::vector<CInstance*>& changed = GetObjectWorld().activation_change_set;
  for (size_t i = 0, end = changed.size(); i < end && i < changed.size(); ++i) {
    if (Deactivated(changed[i]) && changed[i]->IsInCollisionSpace(space)) Offer(c, changed[i], callback, false);
  }
  if (callback) c.stale = true;  // what a callback did may have changed the answer
  return c.instances;
}

const std::vector<CInstance*>& CollectDeactivatedInstancesInSpace(int32_t space, void (*callback)(CInstance*)) {
  InstanceCollection& c = GetObjectWorld().deactivated_collection;
  if (!callback && !c.stale && c.space == space) return c.instances;
  c.instances.clear();
  c.stale = false;
  c.space = space;
  const InstanceRoom* room = GetCurrentInstanceRoom();
  if (!room) return c.instances;
  // Freshly deactivated instances stay in the room's active list until it is balanced. With an
  // empty change set there are none, and this walk is spared.
  if (!GetObjectWorld().activation_change_set.empty()) {
    const std::vector<CInstance*>& active = room->ActiveInstances();
    for (size_t i = 0, end = active.size(); i < end && i < active.size(); ++i) {
      if (Deactivated(active[i]) && active[i]->IsInCollisionSpace(space)) Offer(c, active[i], callback, true);
    }
  }
  const std::vector<CInstance*>& deactivated = room->DeactivatedInstances();
  for (size_t i = 0, end = deactivated.size(); i < end && i < deactivated.size(); ++i) {
    if (Deactivated(deactivated[i]) && deactivated[i]->IsInCollisionSpace(space)) {
      Offer(c, deactivated[i], callback, true);
    }
  }
  if (callback) c.stale = true;
  return c.instances;
}

// RemoveFromIdMap is the last call that gets the instance, because it may release the last
// reference. The hooks and list removals before it still need the record.
void ReleaseInstanceFromObjects(CInstance* instance) {
  instance->DetachFromObject();
  instance->RemoveFromStepLists();
  CInstance::RemoveFromIdMap(instance);
  MarkInstanceCollectionsStale();
}

}  // namespace zt
