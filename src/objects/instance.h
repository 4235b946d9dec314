// Run-time instances: one live copy of an object, its flags and alarms, the id map that counts a
// reference on each, destruction, deferred activation and deactivation, and the script object through
// which scripts read and write its variables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/slab_pool.h"
#include "core/zt_instance.h"
#include "core/ztval.h"
#include "objects/collision_component.h"
#include "objects/instance_sprite.h"
#include "objects/motion.h"

namespace zt {

class CInstance;
class CObjectZT;
class QXObjectBase;
struct ObjectOrInstanceRef;

// Flag bits.
enum InstanceFlags : uint32_t {
  kInstanceMarkedForRemoval = 0x1,
  kInstanceDeactivated = 0x2,
  kInstanceCreationStarted = 0x4,
  kInstanceVisible = 0x10,
  kInstancePersistent = 0x40,
  kInstanceDestroyed = 0x80,  // destroy events done
  kInstanceOnLayer = 0x400,
  kInstanceOutsideLatch = 0x2000,
  kInstanceSequenceDriven = 0x10000,
  kInstanceInSequence = 0x20000,
  kInstanceInDeactivatedList = 0x80000,
  kInstanceOnUILayer = 0x2000000,
  kInstanceOnScreenSpaceUILayer = 0x4000000,
};
inline constexpr uint32_t kInstanceNotLive = kInstanceMarkedForRemoval | kInstanceDeactivated;
inline constexpr int32_t kAlarmCount = 12;

// Fields of the instance records kept beside them, each an array indexed by the record's slot number in
// the instance pool: the alarm pass then counts down in one dense array rather than writing a line of
// every record back to memory, and the record keeps to three lines. An alarm's column is made when some
// instance first sets that alarm running; until then every instance's counter of it reads -1.
struct InstanceColumns {
  std::array<std::vector<int32_t>, kAlarmCount> alarms;
  std::vector<float> xstart, ystart;

  // Every column made holds an entry for each slot number below `limit`.
  void Fit(size_t limit);
  // A new record's entries: no alarm running, started at 0, 0.
  void Reset(uint32_t n);
  // Entry `from`'s values into entry `to`, in every column made.
  void Copy(uint32_t to, uint32_t from);
  // Room for `limit` entries in every column, made or made later, without moving.
  void Reserve(size_t limit);
  // Alarm `index`'s column, made (every counter -1) if it was not.
  std::vector<int32_t>& MadeAlarm(uint32_t index);
};
// Room in the world's columns for `count` more records, so that making them moves no column.
void ReserveInstanceColumns(size_t count);

// Where the pointer was for the mouse events: state 1 inside or 2 outside (2 for a new instance, so one made
// under the pointer gets its enter event), and which of those bits the last step changed. One byte.
struct MouseHoverState {
  uint8_t state : 4 = 2;
  uint8_t change : 4 = 0;
};

// What the systems that embed state in instances do at the instance's fixed points. Each system appends
// its hooks once at registration; they run in registration order.
struct InstanceComponentHooks {
  void (*init)(CInstance* instance) = nullptr;
  void (*update)(CInstance* instance, int32_t phase) = nullptr;
  // Bit n set: `update` has work in component phase n (the default claims every phase). The room step
  // walks no instance in a phase that no hook claims.
  uint8_t update_phases = 0xFF;

  bool UpdatesIn(int32_t phase) const {
    return update != nullptr && phase >= 0 && phase < 8 && (update_phases >> phase & 1) != 0;
  }
  void (*copy)(CInstance* target, const CInstance* source) = nullptr;
  void (*bbox_dirty)(CInstance* instance) = nullptr;
  void (*teardown)(CInstance* instance) = nullptr;
};
void AddInstanceComponentHooks(const InstanceComponentHooks& hooks);
// The updates of the hooks that have work in the phase (0..2), in registration order: what
// CInstance::UpdateComponents runs, gathered once for a walk over many instances (none: no walk needed).
using ComponentUpdate = void (*)(CInstance* instance, int32_t phase);
std::vector<ComponentUpdate> ComponentUpdatesInPhase(int32_t phase);

class CInstance final : public TaggedInherit<CInstance, ZTInstance> {
 public:
  static constexpr const char* kTypeName = "Instance";

  CInstance();

  // Records come from the object world's slab pool, whose slot numbers index the world's InstanceColumns
  // (hence final: a derived record of another size would come from the global heap and have no number);
  // a record freed after the world has gone still returns to its own pool.
  // The pool puts each record this many bytes past a 64-byte boundary, so that each pass of the room
  // step that reads every instance reads one cache line of it (see the fields).
  static constexpr size_t kRecordPhase = 40;
  static void* operator new(size_t size);
  static void operator delete(void* record, size_t size);

  // ---- Position and shape; the setters mark the collision box once components are initialised.
  float x() const { return x_; }
  float y() const { return y_; }
  // Where x() and y() read, for property instructions that read them in place.
  const float* x_address() const { return &x_; }
  const float* y_address() const { return &y_; }
  // The line of the record that each walk of the room step over every instance reads (see the fields),
  // for walks that fetch it ahead of reading it: the flags, the position and the object (the step events,
  // the collision flush); the sprite's animation fields and the motion (the components' walk); the
  // creation stamp (the alarm pass, beside the alarms' column).
  const void* position_line() const { return &x_; }
  const void* components_line() const { return &sprite_; }
  const void* stamp_line() const { return &stamp_word_; }
  void SetX(float x);
  void SetY(float y);
  void SetPosition(float x, float y);
  float image_xscale() const { return image_xscale_; }
  float image_yscale() const { return image_yscale_; }
  float image_angle() const { return image_angle_; }
  void SetImageXScale(float v);
  void SetImageYScale(float v);
  void SetImageAngle(float v);
  void SetBBoxDirty(bool dirty);
  bool bbox_dirty() const { return (component_state_ & kBBoxDirty) != 0; }
  bool components_initialised() const { return (component_state_ & kComponentsInitialised) != 0; }
  // For the collision hook: the box is the point the instance stands on and nothing waits for it, so
  // moves only mark it, for whoever reads it next to compute; a change of shape tells the hooks again.
  void MarkBoxAsPosition() { component_state_ |= kPositionBox; }

  // ---- Previous position: where the instance stood when the current room step began, for the instances
  // of the room's active and persistent lists, else where it stood when it left them. It is kept lazily:
  // each room step begins by advancing the position epoch (AdvancePositionEpoch), and an instance keeps its
  // position of that moment only when something first changes it during the step (a position setter, a
  // write of the previous position); until then the previous position is the position. An instance off
  // those lists (deactivated, in a suspended room, freed) has its previous position frozen instead.
  float xprevious() const { return PreviousKept() ? xprevious_ : x_; }
  float yprevious() const { return PreviousKept() ? yprevious_ : y_; }
  void SetXPrevious(float v) {
    KeepPrevious();
    xprevious_ = v;
  }
  void SetYPrevious(float v) {
    KeepPrevious();
    yprevious_ = v;
  }
  // The previous position becomes the position, as a step's beginning makes it.
  void SavePreviousPosition() {
    KeepPrevious();
    xprevious_ = x_;
    yprevious_ = y_;
  }
  // The instance leaves the lists whose previous positions the room step keeps: what it has now stays.
  void FreezePrevious() {
    xprevious_ = xprevious();
    yprevious_ = yprevious();
    derived_word_ = kPreviousFrozen;
  }
  // It joins them again: what it has holds until the next step begins.
  void ThawPrevious() {
    if (derived_word_ == kPreviousFrozen) derived_word_ = PositionEpoch();
  }

  // ---- Flags
  uint32_t flags() const { return flags_; }
  void SetFlags(uint32_t flags) { WriteFlags(flags); }
  bool IsLive() const { return (flags_ & kInstanceNotLive) == 0; }
  bool IsVisible() const { return flags_ & kInstanceVisible; }
  void SetVisible(bool on) { SetFlag(kInstanceVisible, on); }
  bool IsPersistent() const { return flags_ & kInstancePersistent; }
  void SetPersistent(bool on);
  bool IsCreationStarted() const { return flags_ & kInstanceCreationStarted; }
  void SetCreationStarted(bool on) { SetFlag(kInstanceCreationStarted, on); }
  bool IsOnUILayer() const { return flags_ & kInstanceOnUILayer; }
  void SetOnUILayer(bool on) { SetFlag(kInstanceOnUILayer, on); }
  bool IsOnScreenSpaceUILayer() const { return flags_ & kInstanceOnScreenSpaceUILayer; }
  void SetOnScreenSpaceUILayer(bool on) { SetFlag(kInstanceOnScreenSpaceUILayer, on); }

  // ---- Components
  // The embedded components whose Init has linked them to the instance; an unlinked one acts as a
  // component without an owner.
  // kSpriteExtrasMade: the sprite block's extras exist.
  enum ComponentLink : uint8_t { kMotionLinked = 0x4, kSpriteLinked = 0x8, kSpriteExtrasMade = 0x10 };
  void LinkComponent(ComponentLink link) { component_state_ |= link; }
  bool IsComponentLinked(ComponentLink link) const { return (component_state_ & link) != 0; }
  void InitComponents();
  void UpdateComponents(int32_t phase);
  void CopyFrom(const CInstance& source);
  InstanceSpriteState* GetSpriteComponent() { return &sprite_; }
  MovementComponent* GetMovementComponent() { return &movement_; }
  const MovementComponent* GetMovementComponent() const { return &movement_; }
  CollisionComponent* GetCollisionComponent() { return &collision_; }
  // A room definition's image settings: the colour's low 24 bits blend, its top byte is the alpha.
  void ApplyDefinitionImage(float image_speed, int32_t image_index, uint32_t colour) {
    sprite_.ApplyRoomPlacement(image_speed, image_index, colour);
  }
  // The record's number in the instance pool, which indexes the world's InstanceColumns.
  uint32_t slot_number() const { return SlabPool::SlotNumber(this); }
  // Alarm `index`'s counter: -1 when it does not run, and past the last alarm.
  int32_t alarm(uint32_t index) const;
  // A negative value stops the alarm; past the last alarm, nothing happens.
  void set_alarm(uint32_t index, int32_t value);
  float xstart() const;
  float ystart() const;
  void set_xstart(float value);
  void set_ystart(float value);

  // ---- Creation stamp: the step counter when the instance was made. Passes that give events to the
  // instances that were live and made by a stamp of theirs ask both in one comparison, on another line
  // than the one with the flags.
  int64_t creation_stamp() const { return static_cast<int64_t>(stamp_word_ & ~kNotLiveStampBit); }
  void set_creation_stamp(int64_t stamp) {
    stamp_word_ = (stamp_word_ & kNotLiveStampBit) | (static_cast<uint64_t>(stamp) & ~kNotLiveStampBit);
  }
  // Neither marked for removal nor deactivated, and made no later than `stamp` (not negative).
  bool IsLiveAndMadeBy(int64_t stamp) const { return stamp_word_ <= static_cast<uint64_t>(stamp); }

  // ---- Object relation
  CObjectZT* object() const { return object_; }
  void SetObject(CObjectZT* object);
  int32_t GetObjectIndex() const;
  // The object or one of its ancestors matches.
  bool IsInstanceOf(int32_t object_index) const;
  bool IsInstanceOfObject(const CObjectZT* object) const;
  void DetachFromObject();
  void DetachFromObjectLists();
  void AttachToObjectLists();

  // ---- Id map: each entry holds a reference.
  static CInstance* Find(int32_t id);
  static void AddToIdMap(CInstance* instance);
  static void RemoveFromIdMap(CInstance* instance);
  // Releases every entry and empties the map.
  static void ClearIdMap();
  // Every instance of the id map, in the map's slot order. The callback must not change the map.
  static void ForEachInIdMap(const std::function<void(CInstance*)>& fn);

  // ---- Events
  bool PerformEvent(int32_t type, int32_t subtype, QXObjectBase* other);
  bool HasEvent(int32_t type, int32_t subtype) const;
  bool PerformEventForObjectChain(int32_t type, CObjectZT* other_object, QXObjectBase* other);
  bool HasEventForObjectChain(int32_t type, CObjectZT* other_object) const;

  // ---- Destruction and activation
  // Destroy and cleanup events once, then marked for removal.
  void Destroy();
  void Activate();
  void Deactivate();
  // Leaves the pending change set (and the room's lists with it) and the depth-changed list.
  void DropPendingChanges();
  void RemoveFromStepLists();
  // The collision space of the instance's layer in the current room, 0 without one.
  int32_t GetCollisionSpace() const;
  bool IsInCollisionSpace(int32_t space) const;

  // ---- Script object
  ztval GetScriptValue() { return MakeObjectValue(GetScriptObject()); }

 protected:
  QXObjectBase* CreateScriptObject() override;

 private:
  friend class CObjectZT;  // clears object_ when the object is deleted
  friend void DetachInstances(std::span<CInstance* const> instances);
  friend class InstanceTally;
  friend void AdvancePositionEpoch();
  void SetFlag(uint32_t bit, bool on) { WriteFlags(on ? (flags_ | bit) : (flags_ & ~bit)); }
  // Every change of the flags comes here: the stamp word mirrors whether the instance is live, and the
  // deactivated list's bit freezes or thaws the previous position.
  void WriteFlags(uint32_t flags) {
    if (((flags ^ flags_) & kInstanceInDeactivatedList) != 0) {
      if ((flags & kInstanceInDeactivatedList) != 0) {
        FreezePrevious();
      } else {
        ThawPrevious();
      }
    }
    flags_ = flags;
    stamp_word_ = (stamp_word_ & ~kNotLiveStampBit) | ((flags & kInstanceNotLive) != 0 ? kNotLiveStampBit : 0);
  }
  void MarkBBox(bool moved = false);
  // derived_word_ holds the position epoch at which the previous position was kept, or kPreviousFrozen.
  static constexpr uint32_t kPreviousFrozen = 0;
  static uint32_t PositionEpoch();
  bool PreviousKept() const { return derived_word_ == kPreviousFrozen || derived_word_ == PositionEpoch(); }
  void KeepPrevious() {
    const uint32_t stamp = derived_word_;
    if (stamp == kPreviousFrozen) return;
    const uint32_t epoch = PositionEpoch();
    if (stamp == epoch) return;
    xprevious_ = x_;
    yprevious_ = y_;
    derived_word_ = epoch;
  }
  // Bits of component_state_ beside the component links.
  static constexpr uint8_t kComponentsInitialised = 0x1;
  static constexpr uint8_t kBBoxDirty = 0x2;
  static constexpr uint8_t kPositionBox = 0x20;  // see MarkBoxAsPosition

  // The embedding instance of each component, from the component's place in the record.
  friend class MovementComponent;
  friend class InstanceSpriteState;
  friend class CollisionComponent;
  static CInstance* EmbeddingOf(const MovementComponent* component);
  static CInstance* EmbeddingOf(const InstanceSpriteState* component);
  static CInstance* EmbeddingOf(const CollisionComponent* component);

  // The fields are ordered by the passes of the room step, each of which reads every instance: at 100,000
  // instances each pass reads its lines from memory, so fields that one pass reads together share a line,
  // and kRecordPhase places the lines. From the header's derived word and script object pointer: the
  // flags, the position and the object (the step-event walks, the position setters), the component state
  // and the previous position (kept with the position): one line. The collision component (its dirty
  // link is set with the position; the collision pass reads its box with the flags and the position)
  // straddles into the next line, which holds the sprite's animation fields and the motion's speeds
  // (the components' walk); then the creation stamp, which the alarm pass reads beside the alarms' column,
  // and what no step reads. The sprite's rarely used extras are held here, at the end, rather than in its
  // block, so the record has no padding: 192 bytes, three lines (the alarms and the start position are
  // kept beside the records, in the world's InstanceColumns).
  uint32_t flags_ = kInstanceVisible;
  float x_ = 0;
  CObjectZT* object_ = nullptr;
  float y_ = 0;
  uint8_t component_state_ = 0;  // kComponentsInitialised, kBBoxDirty and the ComponentLink bits

 public:
  MouseHoverState mouse_hover;

 private:
  uint16_t tally_count_ = 0;  // the count of the sealed InstanceTally that holds the instance

 private:
  float xprevious_ = 0, yprevious_ = 0;
  CollisionComponent collision_;
  InstanceSpriteState sprite_;

 public:
  float depth = 0;

 private:
  MovementComponent movement_;

  // The creation stamp, with kNotLiveStampBit set while the flags say the instance is not live.
  static constexpr uint64_t kNotLiveStampBit = uint64_t{1} << 63;
  uint64_t stamp_word_ = 0;
  float image_xscale_ = 0, image_yscale_ = 0, image_angle_ = 0;

 public:
  int32_t layer_id = -1;

 private:
  std::unique_ptr<SpriteExtras> sprite_extras_;  // the sprite block's, made on first use
};

// The components are members at fixed offsets of the record, whose inheritance is single and
// non-virtual: the compilers this builds with lay it out so that offsetof is exact.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
inline CInstance* CInstance::EmbeddingOf(const MovementComponent* component) {
  return reinterpret_cast<CInstance*>(reinterpret_cast<uintptr_t>(component) - offsetof(CInstance, movement_));
}
inline CInstance* CInstance::EmbeddingOf(const InstanceSpriteState* component) {
  return reinterpret_cast<CInstance*>(reinterpret_cast<uintptr_t>(component) - offsetof(CInstance, sprite_));
}
inline CInstance* CInstance::EmbeddingOf(const CollisionComponent* component) {
  return reinterpret_cast<CInstance*>(reinterpret_cast<uintptr_t>(component) - offsetof(CInstance, collision_));
}
#pragma GCC diagnostic pop

inline CInstance* MovementComponent::owner() const {
  CInstance* instance = CInstance::EmbeddingOf(this);
  return instance->IsComponentLinked(CInstance::kMotionLinked) ? instance : nullptr;
}
inline CInstance* InstanceSpriteState::owner() const {
  CInstance* instance = CInstance::EmbeddingOf(this);
  return instance->IsComponentLinked(CInstance::kSpriteLinked) ? instance : nullptr;
}
inline CInstance* CollisionComponent::owner() const { return CInstance::EmbeddingOf(this); }
inline std::unique_ptr<SpriteExtras>& InstanceSpriteState::extras_of_instance() const {
  return CInstance::EmbeddingOf(this)->sprite_extras_;
}
inline bool InstanceSpriteState::has_extras() const {
  return CInstance::EmbeddingOf(this)->IsComponentLinked(CInstance::kSpriteExtrasMade);
}

// A new instance with the construction defaults; its creation stamp is the current step counter.
CInstance* NewCInstanceImpl();

// Where a room step begins: the previous position of every instance in the room's active and persistent
// lists becomes its position (see CInstance::xprevious).
void AdvancePositionEpoch();

// The methods of instances' own script objects; only CInstance::CreateScriptObject makes objects with them.
extern const ObjectMethodTable kInstanceObjectMethods;

// The instance whose own script object this is, else null: that object's internal word points at the
// instance's tag field, so no walk up the tag tree is needed. An object with the instance objects' methods
// was made for an instance, so the field is not read: it lies on a line of the record that the property
// instructions need nothing else from. Inline for the property instructions.
inline CInstance* OwnInstanceOf(const QXObjectBase* object) {
  if (object == nullptr || !Is(object->internal_value(), ValueKind::Pointer)) return nullptr;
  const auto* field = static_cast<const uint16_t*>(GetValuePointer(object->internal_value()));
  if (field == nullptr) return nullptr;
  if (object->GetMethods() != &kInstanceObjectMethods && *field != CInstance::GetTypeTag()) return nullptr;
  auto* instance = static_cast<CInstance*>(TaggedBase::FromTypeTagField(field));
  ZT_ASSERT(TaggedCast<CInstance>(const_cast<QXObjectBase*>(object)) == instance);
  return instance;
}

// The instance that the word is or stands for, or null.
CInstance* ValueAsCInstance(ztval v);
// Lets property instructions cache the accessors of instance objects' prototype (registration time).
void AllowInstanceAccessorCache();

// Marks for removal the live instances a target denotes: with events through CInstance::Destroy,
// without them after the cleanup event only.
void DestroyTargetInstances(ztval self, ztval other, const ObjectOrInstanceRef& target, bool run_events);

// ---- Walks over every instance of a long list

// A walk that reads one line of each record asks for it this many entries ahead: the hardware prefetchers
// do not follow a list of pointers, and at 100,000 instances every record of a pass comes from memory.
inline constexpr size_t kFetchAhead = 16;
// Shorter lists' records stay in the caches from one pass to the next: their walks fetch nothing ahead.
inline constexpr size_t kFetchAheadFrom = 4096;

// Whether a walk over the list fetches ahead: a shorter list's records stay in the caches between passes.
inline bool FetchesAhead(const std::vector<CInstance*>& list) { return list.size() >= kFetchAheadFrom; }
// Asks for the line Line of the record kFetchAhead entries after list[i].
template <const void* (CInstance::*Line)() const>
inline void FetchAhead(const std::vector<CInstance*>& list, size_t i) {
  if (i + kFetchAhead < list.size()) __builtin_prefetch((list[i + kFetchAhead]->*Line)());
}

// ---- Step bookkeeping

// The creation stamp of new instances; every phase of the room step advances it.
int64_t& StepCounter();
// Instances marked for removal since the room last collected them.
int32_t& PendingRemovalCount();
// Instances whose activation was asked to change during the step, in insertion order, each once.
const std::vector<CInstance*>& ActivationChangeSet();
// Changes whenever an instance's deactivated or persistent flag may have changed.
uint64_t InstanceListFlagsEpoch();
// Changes whenever an instance is given an object; a walk may hold the reference and read it as it goes.
const uint64_t& InstanceObjectChangeEpoch();
// Instances whose depth changed during the step; the depth variable appends to it.
std::vector<CInstance*>& DepthChangedList();
// Balances the current room's lists when activation changed, then empties the set.
void ProcessActivationChanges();
void ProcessDepthChanges();

// The live instances of the current room in a collision space (3: every space), plus those deactivated
// and re-activated within the step. Cached per space until an activation change or a removal marks the
// collection stale; with a callback each instance is also passed to it and nothing is cached.
const std::vector<CInstance*>& CollectActiveInstancesInSpace(int32_t space, void (*callback)(CInstance*));
const std::vector<CInstance*>& CollectDeactivatedInstancesInSpace(int32_t space, void (*callback)(CInstance*));
// Every path by which an instance leaves the room's lists calls this (room changes included).
void MarkInstanceCollectionsStale();
int32_t GetCollisionSpaceOrDefault(const CInstance* instance);
// The same for a native that may be an instance; anything else is in space 0.
int32_t GetCollisionSpaceOfValue(const TaggedBase* native);

// Counts per instance for the passes that erase many instances from long lists in one walk. Sealing
// writes each instance's count into the instance itself, so each Take is one read of the instance being
// looked at; at most one tally of an instance may be sealed at a time, and Unseal (or the destructor)
// clears the counts again.
class InstanceTally {
 public:
  InstanceTally() = default;
  InstanceTally(InstanceTally&& other) noexcept : entries_(std::move(other.entries_)), sealed_(other.sealed_) {
    other.sealed_ = false;
  }
  InstanceTally& operator=(InstanceTally&&) = delete;
  ~InstanceTally() { Unseal(); }

  void Add(CInstance* instance) { entries_.push_back(instance); }
  // Gives each instance its count: the number of times it was added with `sum_repeats`, else one (a set).
  // Call after the last Add, before the first Take.
  void Seal(bool sum_repeats);
  // Spends one count of the instance; true when it had one left.
  static bool Take(CInstance* instance);
  // Clears the counts the tally gave.
  void Unseal();
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<CInstance*> entries_;
  bool sealed_ = false;
};

// The instances that leave one list, each owing as many of its first occurrences there as it was added.
// While they are added in the order of the list's first entries (instances freed in the order they were
// made, as at a room's end) they are only counted, and the list then loses that many leading entries; the
// first one out of that order turns them into a tally, and the list is filtered in one pass.
class InstanceListLeavers {
 public:
  explicit InstanceListLeavers(const std::vector<CInstance*>& list) : list_(&list) {}

  void Add(CInstance* instance) {
    if (in_order_) {
      const std::vector<CInstance*>& list = *list_;
      if (leading_ < list.size() && list[leading_] == instance) {
        ++leading_;
        return;
      }
      in_order_ = false;
      for (size_t i = 0; i < leading_; ++i) tally_.Add(list[i]);
    }
    tally_.Add(instance);
  }

  // Erases what is owed from the list the leavers were made for (unchanged since), the others keeping
  // their order, and calls `erased` with each erased entry in list order; `erased` must not change the list.
  template <class Fn>
  void EraseFrom(std::vector<CInstance*>& list, Fn&& erased) {
    if (in_order_) {
      for (size_t i = 0; i < leading_; ++i) erased(list[i]);
      list.erase(list.begin(), list.begin() + static_cast<ptrdiff_t>(leading_));
      return;
    }
    if (tally_.empty()) return;
    tally_.Seal(true);
    size_t kept = 0;
    std::vector<CInstance*> gone;
    for (CInstance* instance : list) {
      if (InstanceTally::Take(instance)) {
        gone.push_back(instance);
        continue;
      }
      list[kept++] = instance;
    }
    list.resize(kept);
    tally_.Unseal();
    for (CInstance* instance : gone) erased(instance);
  }

 private:
  const std::vector<CInstance*>* list_;
  size_t leading_ = 0;
  bool in_order_ = true;
  InstanceTally tally_;
};

// CInstance::DetachFromObject then CInstance::RemoveFromStepLists for each instance in turn, except that
// the object lists are left in one pass per list (each instance loses its first entry in the lists of its
// object and ancestors, the others keep their order): freeing N instances costs O(N), not O(N^2).
void DetachInstances(std::span<CInstance* const> instances);

// The object side of freeing an instance at the end of a step: its object lists, pending changes and id
// map entry, and the cached collections. The room erases it from its own lists.
void ReleaseInstanceFromObjects(CInstance* instance);

}  // namespace zt
