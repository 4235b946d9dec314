// The garbage-collected heap: a non-moving, generational mark-and-sweep collector on the main thread.
//
// Generations 0-3 hold ordinary objects; generation 4 holds permanent ones (global object, prototypes),
// each also an entry of generation 4's remembered set, so even a collection of all five keeps them.
// Objects sit in a slot table; marking stamps the object with the cycle number and sets one bitmap bit per
// slot for the sweep. Roots are counted per object, in its header. A store of a younger object into an
// older one goes through the write barrier, which fills the remembered sets that young collections start
// from. Both are kept beside the slot table, two bytes a slot (which generation's set remembers the slot's
// object, and in which generation it is a root), so a collection finds its roots by walking the slots.
//
// Registers and C++ locals are not roots: a collection is safe between frames, when no script frame is
// live (asserted in checked builds). The one exception is the safe-point collection (CollectAtSafePoint),
// which frees only objects that die quietly (strings, boxes, the script language's arrays). Under a host
// call that holds none of those outside roots (a SafePointScope), with no native code between that call
// and the one interpreter loop running, every word the loop holds is in a place the interpreter's root
// marker knows, so such a collection may run between two instructions.
#pragma once

#include <cstdint>
#include <vector>

#include "core/hash_map.h"
#include "core/runtime.h"
#include "core/type_tags.h"
#include "core/ztval.h"
#include "platform/clock.h"

namespace zt {

class GCHeap;

enum GCFlags : uint8_t {
  kGCFlagRooted = 1,  // root count above zero
  kGCFlagLeaf = 2,    // never traced
  // Dies without side effects (no finaliser, no weak references, nothing but its own storage to free), so
  // a safe-point collection may free it. Leaves die quietly too.
  kGCFlagDiesQuietly = 4,
};

// The header of every collected object: [vptr | tag u16 | kind u8 | generation u8 | flags u8 | class byte u8 |
// root count u16 | stamp u32 | slot i32]. The constructor registers the object with the current heap.
class TracedGCBase : public TaggedBase {
 public:
  // The header's root count at which the count moves to the heap's overflow map.
  static constexpr uint16_t kRootCountOverflowed = 0xFFFF;

  explicit TracedGCBase(uint8_t kind, uint8_t flags = 0);
  ~TracedGCBase() override = default;
  TracedGCBase(const TracedGCBase&) = delete;
  TracedGCBase& operator=(const TracedGCBase&) = delete;

  // Marks every reference this object holds through GCHeap::MarkObject / MarkValue.
  virtual void Trace(GCHeap&) {}
  // Script objects run their finaliser, clear their weak references and properties here, just before
  // the heap deletes them.
  virtual void FinalizeAndClear() {}

  uint8_t kind() const { return kind_; }
  uint8_t generation() const { return generation_; }
  uint8_t gc_flags() const { return gc_flags_; }
  bool is_rooted() const { return gc_flags_ & kGCFlagRooted; }
  uint32_t mark_stamp() const { return mark_stamp_; }
  int32_t slot() const { return slot_; }

 protected:
  // A byte the object's own class may use for what it learns about itself (the heap never reads it); it
  // sits where the header would otherwise be padding.
  uint8_t class_byte() const { return class_byte_; }
  void set_class_byte(uint8_t value) const { class_byte_ = value; }

 private:
  friend class GCHeap;
  uint8_t kind_;
  uint8_t generation_ = 0;
  uint8_t gc_flags_;
  mutable uint8_t class_byte_ = 0;
  // Counts up to kRootCountOverflowed - 1; at kRootCountOverflowed the count is in the heap's overflow map.
  uint16_t root_count_ = 0;
  uint32_t mark_stamp_;
  int32_t slot_ = -1;
};

static_assert(sizeof(TracedGCBase) == 24, "the header is 24 bytes: the class byte fills padding");

template <>
inline constexpr bool kIsTagRoot<TracedGCBase> = true;

// A table whose entries keep their value alive only while their key lives (ephemerons). Its Trace marks
// what it always holds and, for each entry whose key WillSurvive, the value; when some keys are not known
// to survive yet, it asks with DeferEphemerons to be called again once the mark stack runs dry. The heap
// calls MarkLiveValues, which marks the values of the keys found alive since and defers again while keys
// remain unknown, until a round marks nothing new: the remaining values then die with their keys.
class EphemeronTable {
 public:
  virtual void MarkLiveValues(GCHeap& heap) = 0;

 protected:
  ~EphemeronTable() = default;
};

// Collected natives that travel in kind-13 words (arrays, accessors, exceptions, data structures...).
class TaggedGC : public TaggedInherit<TaggedGC, TracedGCBase> {
 public:
  static constexpr const char* kTypeName = "TaggedGC";
  explicit TaggedGC(uint8_t flags = 0) : TaggedInherit(uint8_t{13}, flags) {}
};

// A tagged native that holds no references and is never traced.
class GCLeaf : public TaggedInherit<GCLeaf, TaggedGC> {
 public:
  static constexpr const char* kTypeName = "GCLeaf";
  GCLeaf() : TaggedInherit(uint8_t{kGCFlagLeaf}) {}
};

struct GCGeneration {
  // Objects that a collection whose oldest generation is this one treats as roots (its remembered set:
  // a role bit per slot), and the slot range they lie in.
  int32_t remembered_count = 0;
  int32_t remembered_low = INT32_MAX;
  int32_t remembered_high = -1;
  // Rooted objects of this generation.
  int32_t rooted_count = 0;
  int32_t number = 0;
  int32_t lowest_slot = INT32_MAX;
  int32_t highest_slot = -1;
  int32_t frame_of_last_collection = -1;
  int32_t reference_marked = 0;
  int32_t reference_collected = 0;
  int32_t last_marked = 0;
  int32_t last_collected = 0;
  float dead_ratio = 4096.0f;
  int64_t last_collection_time = 0;
};

// What the gc builtins read back.
struct GCStats {
  int64_t objects_touched;
  int64_t objects_collected;
  int64_t traversal_time;
  int64_t collection_time;
  int32_t gc_frame;
  int32_t generation_collected;
  int32_t num_generations;
  int32_t num_objects_in_generation[5];
};

class GCHeap {
 public:
  static constexpr int kGenerationCount = 5;
  static constexpr int kPermanentGeneration = 4;

  // Collection modes: 0 generational, 1 full collection every step ("--nogen"), 2 collector off.
  static GCHeap* Create(int mode);
  // With `final_collection`, Shutdown runs first and frees everything; otherwise live objects are left
  // alone (the normal exit).
  static void Destroy(bool final_collection);
  // The installed runtime's heap; null when there is no runtime or no heap.
  static GCHeap* current() {
    Runtime* const runtime = runtime_detail::current;
    return runtime ? runtime->heap : nullptr;
  }

  // ---- Objects and slots
  int32_t AllocateSlot(TracedGCBase* object);
  int32_t FindFreeSlot(int32_t low, int32_t high);
  int32_t live_count() const { return live_count_; }
  TracedGCBase* ObjectAt(int32_t slot) const { return objects_[static_cast<size_t>(slot)]; }
  size_t table_capacity() const { return objects_.size(); }

  // ---- Roots and barrier
  void AddRoot(TracedGCBase* object);
  void RemoveRoot(TracedGCBase* object);
  int32_t RootCount(TracedGCBase* object) const;
  // Whether generation g's remembered set holds the object.
  bool IsRemembered(const TracedGCBase* object, int g) const;
  void RecordReference(TracedGCBase* owner, TracedGCBase* target);
  void MakePermanent(TracedGCBase* object);
  // Moves a rooted object's count along. `widen` stretches the new generation's slot range over the
  // object (compaction places objects itself and widens afterwards).
  void MoveToGeneration(TracedGCBase* object, int generation, bool widen = true);
  const GCGeneration& generation(int g) const { return generations_[g]; }

  // ---- Marking, called from Trace
  void MarkObject(TracedGCBase* object, bool force = false);
  void MarkValue(ztval v) {
    if (TracedGCBase* object = ValueHeapObject(v)) MarkObject(object, false);
  }
  void MarkValues(const ztval* values, size_t count) {
    for (size_t i = 0; i < count; ++i) MarkValue(values[i]);
  }
  // Whether the object outlives the cycle under way as far as marking has shown: marked already, or in a
  // generation the cycle does not collect.
  bool WillSurvive(const TracedGCBase* object) const {
    return object->mark_stamp_ == cycle_number_ || object->generation_ > cycle_generation_;
  }
  void DeferEphemerons(EphemeronTable* table) { ephemerons_.push_back(table); }

  // ---- Collection
  // One collection of generations 0..g (resumes an interrupted cycle instead, if one is in progress).
  void Collect(int g, int32_t step_number);
  void DisposeObject(TracedGCBase* object);
  void Shutdown();
  uint32_t cycle_number() const { return cycle_number_; }
  bool cycle_in_progress() const { return cycle_in_progress_; }
  // Objects marked and waiting to be traced, and the room the stack holds for them.
  size_t mark_stack_size() const { return mark_stack_.size(); }
  size_t mark_stack_capacity() const { return mark_stack_.capacity(); }

  // ---- Scheduling: one step per frame
  void SelectGeneration(int requested);
  void CollectFull();
  // Script controls.
  bool script_enabled() const { return script_enabled_; }
  void set_script_enabled(bool enabled) { script_enabled_ = enabled; }
  void RequestCollection() {
    request_ = true;
    next_generation_ = 3;
  }
  int64_t target_frame_time() const { return target_frame_time_; }
  void set_target_frame_time(int64_t micros) { target_frame_time_ = micros < 0 ? 0 : micros; }
  GCStats Stats() const;
  int32_t next_generation() const { return next_generation_; }
  int32_t last_generation() const { return last_generation_; }
  int32_t step_counter() const { return step_counter_; }
  bool enabled() const { return enabled_; }
  bool full_collection_mode() const { return full_collection_mode_; }

  // Interpreter frames bracket script execution so that a collection started mid-frame fails loudly.
  void EnterScriptFrames() { ++script_frames_live_; }
  void LeaveScriptFrames() { --script_frames_live_; }
  bool script_frames_live() const { return script_frames_live_ > 0; }

  // Called by RunFrameGC after every step: the interpreter releases surplus call-frame storage there.
  using FrameStorageReleaseHook = void (*)();
  FrameStorageReleaseHook frame_storage_release_hook() const { return frame_storage_release_hook_; }
  void set_frame_storage_release_hook(FrameStorageReleaseHook hook) { frame_storage_release_hook_ = hook; }

  // Finalisers of script objects run only while this is set.
  bool finalisers_enabled() const { return finalisers_enabled_; }

  // ---- Collections inside a long script call, driven by the bytes of payload made since the last one
  // Strings (object and text) and array element stores count their bytes as they grow and when they die.
  void CountPayloadBytes(int64_t delta) {
    payload_bytes_ += delta;
    if (delta > 0) payload_bytes_made_ += delta;
  }
  int64_t payload_bytes() const { return payload_bytes_; }
  // Fast path: the interpreter asks this between instructions.
  bool SafePointCollectionDue() const { return payload_bytes_made_ >= safe_point_limit_; }
  // Collects the objects of generation 0 that die quietly (strings, boxes, the script language's arrays)
  // and that nothing reaches, when a safe point is allowed (see the top of this file); otherwise does
  // nothing. Script objects and every other traced object of generation 0 are kept and traced as roots,
  // so no finaliser runs and no weak reference is cleared before the end of the frame; the schedule's
  // figures are left as they were.
  void CollectAtSafePoint();
  int32_t safe_point_collections() const { return safe_point_collections_; }
  // Marks the interpreter's words: registers, staged arguments, callees and saved context of live frames.
  using SafePointRootMarker = void (*)(GCHeap&);
  void set_safe_point_root_marker(SafePointRootMarker marker) { safe_point_root_marker_ = marker; }

 private:
  explicit GCHeap(int mode);
  ~GCHeap();

  void WidenRange(int generation, int32_t slot);
  // Stamps the object, counts it, sets its bitmap bit and pushes it for tracing: an object is pushed at
  // most once per cycle, so the stack holds only objects marked and not traced yet.
  void Mark(TracedGCBase* object);
  void PushRoot(TracedGCBase* object);
  void TraceObject(TracedGCBase* object);
  void DrainMarkStack();
  void MarkRoots(int g);
  void Remember(TracedGCBase* object, int g);
  // Forgets the roles of a slot whose object died.
  void ClearRoles(int32_t slot);
  // After promotion: the role bits of generations 0..g-2 move up one, then counts and ranges are taken.
  void PromoteRoles(int g);
  void ReleaseMarkStack();
  // Gives the deferred ephemeron tables another round; true when it marked anything.
  bool RescanEphemerons();
  void Sweep(int g, int32_t low, int32_t high, int32_t live_at_start, size_t bitmap_capacity);
  void PromoteAndCompact(int g);
  void UpdateStatistics(int g, int32_t step_number, int64_t elapsed);
  void AbandonCycle();
  void PushSafePointRoots();
  void ResetSafePointLimit();
  void ChooseNextGeneration(int g);
  void Escalate(int g);

  uint32_t cycle_number_ = 0;
  std::vector<TracedGCBase*> objects_;
  std::vector<int32_t> free_slots_;
  // Per slot: bit g (0-4) when generation g's remembered set holds the slot's object, bit 8 + g when the
  // object is rooted and in generation g. Sized with objects_.
  std::vector<uint16_t> roles_;
  // Counts of objects rooted kRootCountOverflowed times or more.
  CHashMap<TracedGCBase*, int32_t> root_overflow_{16};
  // Bumped whenever a root or remembered entry appears, so a root walk notices a Trace that made one.
  uint32_t roles_added_ = 0;
  int32_t next_fit_hint_ = 0;
  int32_t live_count_ = 0;
  GCGeneration generations_[kGenerationCount];
  std::vector<uint32_t> mark_bitmap_;
  // Objects marked and not traced yet, taken last in, first out.
  std::vector<TracedGCBase*> mark_stack_;
  std::vector<EphemeronTable*> ephemerons_;
  int oldest_collected_ = 5;
  size_t bitmap_capacity_ = 0;  // table capacity when the collection (or its resumption) began
  int32_t marked_count_ = 0;
  int cycle_generation_ = 0;
  bool cycle_in_progress_ = false;
  TracedGCBase* interrupted_ = nullptr;  // the object whose Trace threw, traced again on resumption
  int32_t sweep_low_ = 0;
  int32_t sweep_high_ = 0;
  PlatformClock clock_;
  bool enabled_ = true;
  bool finalisers_enabled_ = true;
  bool shutting_down_ = false;
  int script_frames_live_ = 0;
  FrameStorageReleaseHook frame_storage_release_hook_ = nullptr;

  // Safe-point collections
  friend class SafePointScope;
  static constexpr int64_t kMinSafePointBytes = int64_t{8} << 20;
  int64_t payload_bytes_ = 0;       // live strings and element stores
  int64_t payload_bytes_made_ = 0;  // since the last collection
  int64_t safe_point_limit_ = kMinSafePointBytes;
  bool safe_points_allowed_ = false;
  bool safe_point_collection_ = false;  // one is running
  int32_t safe_point_collections_ = 0;
  SafePointRootMarker safe_point_root_marker_ = nullptr;

  // Scheduling
  bool full_collection_mode_ = false;
  bool script_enabled_ = true;
  bool request_ = false;
  int32_t next_generation_ = 0;
  int32_t last_generation_ = 0;
  bool collection_finished_ = false;
  int32_t step_counter_ = 0;
  float growth_limit_ = 2.0f;
  int32_t touched_limit_ = 200;
  int64_t time_limit_ = 500;
  float dead_fraction_limit_ = 4.0f;
  float ratio_factor_ = 0.5f;
  float ratio_decay_ = 1.1f;
  float time_growth_limit_ = 2.0f;
  int64_t target_frame_time_ = 100;
  int32_t collection_time_ = 0;
};

// Free-standing forms over the current heap; all do nothing without one.
void AddGCRoot(TracedGCBase* object);
void RemoveGCRoot(TracedGCBase* object);
void GCWriteBarrier(TracedGCBase* owner, TracedGCBase* target);

// The end-of-frame step: a full collection in mode 1, else one scheduled step; then the heap's
// frame-storage release hook (the interpreter's) runs.
void RunFrameGC();

// Host code that calls a compiled script function, and holds across the call no string, box or script-
// language array outside roots, lets the collector run at the interpreter's safe points for the call's
// duration. Only the outermost script call can allow it; inside any other the scope does nothing.
class SafePointScope {
 public:
  SafePointScope();
  ~SafePointScope();
  SafePointScope(const SafePointScope&) = delete;
  SafePointScope& operator=(const SafePointScope&) = delete;

 private:
  GCHeap* heap_;
  bool previous_;
};

// The interpreter's safe point: a collection when one is due and allowed.
inline void CollectAtSafePointIfDue() {
  if (GCHeap* heap = GCHeap::current(); heap && heap->SafePointCollectionDue()) [[unlikely]] {
    heap->CollectAtSafePoint();
  }
}

// Unroots the object a native slot holds, if any, and clears the slot.
void ReleaseRootedPtr(TracedGCBase** slot);

// Keeps a word's heap object alive for the guard's lifetime.
class ScopedValueRoot {
 public:
  explicit ScopedValueRoot(ztval v) : value_(v) { AddValueRoot(v); }
  ~ScopedValueRoot() { RemoveValueRoot(value_); }
  ScopedValueRoot(const ScopedValueRoot&) = delete;
  ScopedValueRoot& operator=(const ScopedValueRoot&) = delete;
  ztval value() const { return value_; }

 private:
  ztval value_;
};

}  // namespace zt
