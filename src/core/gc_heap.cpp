// The heap: slots, roots, barrier, marking, one collection, disposal.
#include "core/gc_heap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "core/core_world.h"
#include "core/gc_hooks.h"
#include "core/runtime.h"
#include "core/vm_state.h"

namespace zt {
namespace {

// How many entries ahead the walks over scattered objects fetch the next object's header.
constexpr uint32_t kPrefetchDistance = 8;

// A slot's role bits (GCHeap::roles_).
constexpr uint16_t RememberedBit(int g) { return static_cast<uint16_t>(1u << g); }
constexpr uint16_t RootedBit(int g) { return static_cast<uint16_t>(1u << (8 + g)); }
constexpr uint16_t kRootedBits = 0x1F00;

// The roles that make a slot's object a root of a collection of generations 0..g: generation g's
// remembered set, and rooted objects of generations 0..g.
constexpr uint16_t RootRoles(int g) {
  return static_cast<uint16_t>(RememberedBit(g) | (((1u << (g + 1)) - 1) << 8));
}

}  // namespace

TracedGCBase::TracedGCBase(uint8_t kind, uint8_t flags) : kind_(kind), gc_flags_(flags) {
  GCHeap* heap = GCHeap::current();
  ZT_ASSERT(heap != nullptr);
  mark_stamp_ = heap->cycle_number();
  slot_ = heap->AllocateSlot(this);
}

GCHeap* GCHeap::Create(int mode) {
  Runtime& runtime = GetRuntime();
  ZT_ASSERT(runtime.heap == nullptr);
  runtime.heap = new GCHeap(mode);
  return runtime.heap;
}

void GCHeap::Destroy(bool final_collection) {
  Runtime& runtime = GetRuntime();
  GCHeap* const heap = runtime.heap;
  if (!heap) return;
  if (final_collection) heap->Shutdown();
  delete heap;
  runtime.heap = nullptr;
  // The pending thrown value's root went with the heap.
  if (runtime.vm_state) runtime.vm_state->errors.pending_value_rooted = false;
}

GCHeap::GCHeap(int mode) : objects_(128, nullptr), roles_(128, 0) {
  for (int g = 0; g < kGenerationCount; ++g) generations_[g].number = g;
  clock_.Init();
  enabled_ = mode != 2;
  full_collection_mode_ = mode != 0;
}

GCHeap::~GCHeap() = default;

void GCHeap::WidenRange(int generation, int32_t slot) {
  GCGeneration& gen = generations_[generation];
  gen.lowest_slot = std::min(gen.lowest_slot, slot);
  gen.highest_slot = std::max(gen.highest_slot, slot);
}

int32_t GCHeap::AllocateSlot(TracedGCBase* object) {
  int32_t slot = -1;
  // Last released, first reused; entries that were filled since are stale and dropped.
  while (!free_slots_.empty()) {
    const int32_t candidate = free_slots_.back();
    free_slots_.pop_back();
    if (static_cast<size_t>(candidate) < objects_.size() && !objects_[static_cast<size_t>(candidate)]) {
      slot = candidate;
      break;
    }
  }
  if (slot < 0) {
    slot = FindFreeSlot(sweep_low_, sweep_high_);
    next_fit_hint_ = slot + 1;
  }
  objects_[static_cast<size_t>(slot)] = object;
  ++live_count_;
  if (enabled_) WidenRange(0, slot);
  return slot;
}

int32_t GCHeap::FindFreeSlot(int32_t low, int32_t high) {
  int32_t capacity = static_cast<int32_t>(objects_.size());
  const int32_t high_c = std::min(high, capacity);
  const int32_t low_c = std::min(low, high_c);
  const int64_t needed = int64_t{live_count_} + (high_c - low_c) + 1;
  if (capacity < needed) {
    // Reserved first: growing by resize alone would allocate twice the old size, not the size asked for.
    objects_.reserve(static_cast<size_t>(needed + needed / 2));
    objects_.resize(static_cast<size_t>(needed + needed / 2), nullptr);
    roles_.reserve(objects_.size());
    roles_.resize(objects_.size(), 0);
    capacity = static_cast<int32_t>(objects_.size());
  }
  const int32_t hint = std::min(next_fit_hint_, capacity);
  next_fit_hint_ = hint;
  // From the hint, wrapping around, and never inside the range being swept.
  const int32_t ranges[4][2] = {{hint, low_c},
                                {std::max(high_c, hint), capacity},
                                {0, std::min(low_c, hint)},
                                {high_c, hint}};
  for (const auto& range : ranges) {
    for (int32_t s = range[0]; s < range[1]; ++s) {
      if (!objects_[static_cast<size_t>(s)]) return s;
    }
  }
  std::abort();  // unreachable: the table was grown above
}

// ---- Roots and barrier

void GCHeap::AddRoot(TracedGCBase* object) {
  constexpr uint16_t kOverflowed = TracedGCBase::kRootCountOverflowed;
  if (object->root_count_ == 0) {
    object->root_count_ = 1;
    object->gc_flags_ |= kGCFlagRooted;
    if (object->slot_ >= 0) {
      roles_[static_cast<size_t>(object->slot_)] |= RootedBit(object->generation_);
      ++generations_[object->generation_].rooted_count;
      ++roles_added_;
    }
  } else if (object->root_count_ < kOverflowed - 1) {
    ++object->root_count_;
  } else if (object->root_count_ == kOverflowed - 1) {
    object->root_count_ = kOverflowed;
    root_overflow_.Insert(object, int32_t{kOverflowed});
  } else {
    ++*root_overflow_.Get(object);
  }
}

void GCHeap::RemoveRoot(TracedGCBase* object) {
  if (shutting_down_ || object->root_count_ == 0) return;
  constexpr uint16_t kOverflowed = TracedGCBase::kRootCountOverflowed;
  if (object->root_count_ == kOverflowed) {
    int32_t* count = root_overflow_.Get(object);
    if (--*count < kOverflowed) {
      object->root_count_ = static_cast<uint16_t>(*count);
      root_overflow_.Remove(object);
    }
    return;
  }
  if (--object->root_count_ == 0) {
    object->gc_flags_ &= static_cast<uint8_t>(~kGCFlagRooted);
    if (object->slot_ >= 0) {
      roles_[static_cast<size_t>(object->slot_)] &= static_cast<uint16_t>(~kRootedBits);
      --generations_[object->generation_].rooted_count;
    }
  }
}

int32_t GCHeap::RootCount(TracedGCBase* object) const {
  if (object->root_count_ == TracedGCBase::kRootCountOverflowed) return *root_overflow_.Get(object);
  return object->root_count_;
}

bool GCHeap::IsRemembered(const TracedGCBase* object, int g) const {
  return object->slot_ >= 0 && (roles_[static_cast<size_t>(object->slot_)] & RememberedBit(g));
}

void GCHeap::Remember(TracedGCBase* object, int g) {
  if (object->slot_ < 0) return;
  uint16_t& roles = roles_[static_cast<size_t>(object->slot_)];
  if (roles & RememberedBit(g)) return;
  roles |= RememberedBit(g);
  GCGeneration& gen = generations_[g];
  ++gen.remembered_count;
  gen.remembered_low = std::min(gen.remembered_low, object->slot_);
  gen.remembered_high = std::max(gen.remembered_high, object->slot_);
  ++roles_added_;
}

void GCHeap::ClearRoles(int32_t slot) {
  uint16_t& roles = roles_[static_cast<size_t>(slot)];
  if (!roles) return;
  for (int g = 0; g < kGenerationCount; ++g) {
    if (roles & RememberedBit(g)) --generations_[g].remembered_count;
    if (roles & RootedBit(g)) --generations_[g].rooted_count;
  }
  roles = 0;
}

void GCHeap::RecordReference(TracedGCBase* owner, TracedGCBase* target) {
  if (!owner || !target) return;
  const int gt = target->generation_;
  const int go = owner->generation_;
  if (gt >= go) return;
  Remember(target, gt);
  for (int g = gt + 1; g < go; ++g) Remember(owner, g);
}

void GCHeap::MoveToGeneration(TracedGCBase* object, int generation, bool widen) {
  const int old = object->generation_;
  if (old == generation) return;
  if (object->slot_ >= 0 && (roles_[static_cast<size_t>(object->slot_)] & RootedBit(old))) {
    uint16_t& roles = roles_[static_cast<size_t>(object->slot_)];
    roles = static_cast<uint16_t>((roles & ~RootedBit(old)) | RootedBit(generation));
    --generations_[old].rooted_count;
    ++generations_[generation].rooted_count;
  }
  object->generation_ = static_cast<uint8_t>(generation);
  if (widen && object->slot_ >= 0) WidenRange(generation, object->slot_);
}

void GCHeap::MakePermanent(TracedGCBase* object) {
  MoveToGeneration(object, kPermanentGeneration);
  Remember(object, kPermanentGeneration);
}

// ---- Marking

// Marking stamps an object when it is pushed rather than when it is traced: the set marked, the count
// and the bitmap are the same, but no object enters the stack twice, and the stack, taken last in first
// out, holds only the edge of the walk instead of every object the cycle reaches.
void GCHeap::Mark(TracedGCBase* object) {
  object->mark_stamp_ = cycle_number_;
  ++marked_count_;
  if (object->slot_ >= 0 && static_cast<size_t>(object->slot_) < bitmap_capacity_) {
    mark_bitmap_[static_cast<size_t>(object->slot_) / 32] |= 1u << (object->slot_ % 32);
  }
  mark_stack_.push_back(object);
}

void GCHeap::MarkObject(TracedGCBase* object, bool force) {
  if (object->mark_stamp_ == cycle_number_) return;
  if (!force && object->generation_ > oldest_collected_) return;
  Mark(object);
}

void GCHeap::PushRoot(TracedGCBase* object) {
  if (object->mark_stamp_ != cycle_number_) Mark(object);
}

void GCHeap::TraceObject(TracedGCBase* object) {
  if (!(object->gc_flags_ & kGCFlagLeaf)) object->Trace(*this);
}

// ---- Collection

// An exception out of a Trace leaves the cycle in progress with the stack as it is, resumed by the next
// step. The object whose Trace threw is already marked; it is traced again on resumption, otherwise its
// children would go unmarked and be freed while it still refers to them.
void GCHeap::DrainMarkStack() {
  if (interrupted_) {
    TraceObject(interrupted_);
    interrupted_ = nullptr;
  }
  while (!mark_stack_.empty()) {
    TracedGCBase* object = mark_stack_.back();
    mark_stack_.pop_back();
    interrupted_ = object;
    TraceObject(object);
    interrupted_ = nullptr;
  }
}

// The roots of a fresh cycle, each forced: the objects of generation g's remembered set and the rooted
// objects of generations 0..g, taken in slot order over the slots where they can lie (the slot ranges of
// generations 0..g and of the remembered set). What each root reaches is traced before the next root is
// taken, so the stack never holds the roots all at once. If a Trace throws, the roots not taken yet are
// marked onto the stack before the exception leaves, so the resumed cycle still starts from every one.
void GCHeap::MarkRoots(int g) {
  const uint16_t wanted = RootRoles(g);
  const uint64_t wanted4 = uint64_t{wanted} * 0x0001000100010001u;
  int32_t low = 0, high = -1;
  auto take_range = [&] {
    low = generations_[g].remembered_low;
    high = generations_[g].remembered_high;
    for (int j = 0; j <= g; ++j) {
      low = std::min(low, generations_[j].lowest_slot);
      high = std::max(high, generations_[j].highest_slot);
    }
    low = std::max(low, 0);
  };
  take_range();
  int32_t slot = low;  // the next slot to look at
  auto walk = [&](bool drain) {
    while (slot <= high && static_cast<size_t>(slot) < roles_.size()) {
      const auto s = static_cast<size_t>(slot);
      // Four slots at a time where none holds a root.
      if (s % 4 == 0 && slot + 3 <= high && s + 4 <= roles_.size()) {
        uint64_t four;
        std::memcpy(&four, &roles_[s], sizeof four);
        if (!(four & wanted4)) {
          slot += 4;
          continue;
        }
      }
      ++slot;
      if (!(roles_[s] & wanted)) continue;
      TracedGCBase* root = objects_[s];
      if (root->mark_stamp_ == cycle_number_) continue;
      Mark(root);
      if (drain) {
        const uint32_t added = roles_added_;
        DrainMarkStack();
        // No Trace roots or records anything; should one ever, the walk starts over on the ranges as they
        // are now rather than miss an entry behind it (the roots marked already are passed over).
        if (roles_added_ != added) {
          take_range();
          slot = low;
        }
      }
    }
  };
  try {
    walk(true);
  } catch (...) {
    walk(false);
    throw;
  }
}

bool GCHeap::RescanEphemerons() {
  if (ephemerons_.empty()) return false;
  const int32_t before = marked_count_;
  std::vector<EphemeronTable*> tables;
  tables.swap(ephemerons_);
  for (EphemeronTable* table : tables) table->MarkLiveValues(*this);
  return marked_count_ != before;
}

// A large collection's stack is not kept for the next one.
void GCHeap::ReleaseMarkStack() {
  constexpr size_t kKeptEntries = 1024;
  if (mark_stack_.capacity() > kKeptEntries) {
    std::vector<TracedGCBase*>().swap(mark_stack_);
  } else {
    mark_stack_.clear();
  }
}

void GCHeap::Collect(int g, int32_t step_number) {
  if (enabled_) {
    const size_t capacity = objects_.size();
    const size_t words = (capacity + 31) / 32;
    if (!cycle_in_progress_) mark_bitmap_.assign(words, 0);
    mark_bitmap_.resize(words, 0);
    bitmap_capacity_ = capacity;
    const int32_t live_at_start = live_count_;
    const int64_t start = clock_.NowMicros();

    if (cycle_in_progress_) {
      g = cycle_generation_;
    } else {
      if (g > kPermanentGeneration || g < 0) return;
      ZT_ASSERT(script_frames_live_ == 0 || safe_point_collection_);
      cycle_generation_ = g;
      ++cycle_number_;
      generations_[g].last_collection_time = 0;
      int32_t low = INT32_MAX, high = -1;
      for (int j = 0; j <= g; ++j) {
        low = std::min(low, generations_[j].lowest_slot);
        high = std::max(high, generations_[j].highest_slot);
      }
      sweep_low_ = high < 0 ? 0 : low;
      sweep_high_ = high + 1;
      ReleaseMarkStack();
      ephemerons_.clear();
      interrupted_ = nullptr;
      cycle_in_progress_ = true;
      marked_count_ = 0;
      oldest_collected_ = g;

      MarkRoots(g);
      if (safe_point_collection_) PushSafePointRoots();
    }

    do {
      DrainMarkStack();
    } while (RescanEphemerons());
    ephemerons_.clear();
    ReleaseMarkStack();
    oldest_collected_ = 5;

    Sweep(g, sweep_low_, sweep_high_, live_at_start, capacity);
    if (CoreWorld* world = HasRuntime() ? GetRuntime().Find<CoreWorld>() : nullptr; world && world->sweep_done_hook) {
      world->sweep_done_hook();
    }
    RestoreOutOfMemoryReserve();  // the sweep may have freed room for it
    if (g >= 2) PromoteAndCompact(g);
    UpdateStatistics(g, step_number, clock_.NowMicros() - start);
    cycle_in_progress_ = false;
    sweep_low_ = sweep_high_ = 0;
    ResetSafePointLimit();
  }
  collection_finished_ = true;
}

// ---- Safe-point collections

void GCHeap::PushSafePointRoots() {
  // Every traced object of generation 0 is kept, unless it dies quietly: only those can die here.
  const GCGeneration& young = generations_[0];
  const int32_t high = std::min(young.highest_slot, static_cast<int32_t>(objects_.size()) - 1);
  for (int32_t s = std::max(young.lowest_slot, 0); s <= high; ++s) {
    TracedGCBase* object = objects_[static_cast<size_t>(s)];
    if (object && object->generation_ == 0 && !(object->gc_flags_ & (kGCFlagLeaf | kGCFlagDiesQuietly))) {
      PushRoot(object);
    }
  }
  if (safe_point_root_marker_) safe_point_root_marker_(*this);
}

// The next safe-point collection comes after as many new payload bytes as the live payload holds,
// and never before 64 bytes for each slot of generation 0 (which it walks) or the minimum.
void GCHeap::ResetSafePointLimit() {
  const GCGeneration& young = generations_[0];
  const int64_t young_slots = young.highest_slot < young.lowest_slot
                                  ? 0
                                  : int64_t{young.highest_slot} - young.lowest_slot + 1;
  safe_point_limit_ = std::max({kMinSafePointBytes, payload_bytes_, 64 * young_slots});
  payload_bytes_made_ = 0;
}

void GCHeap::CollectAtSafePoint() {
  if (!safe_points_allowed_ || script_frames_live_ != 1 || !enabled_ || !script_enabled_ || cycle_in_progress_ ||
      shutting_down_ || safe_point_collection_) {
    return;
  }
  // The schedule adapts to what the frames do: this collection leaves its figures untouched, also when
  // a Trace throws (the cycle is then dropped rather than resumed at the end of the frame).
  struct Restore {
    GCHeap& heap;
    GCGeneration& young;
    const int32_t frame_of_last_collection = young.frame_of_last_collection;
    const int32_t reference_marked = young.reference_marked;
    const int32_t reference_collected = young.reference_collected;
    const int32_t last_marked = young.last_marked;
    const int32_t last_collected = young.last_collected;
    const float dead_ratio = young.dead_ratio;
    const int64_t last_collection_time = young.last_collection_time;
    const bool collection_finished = heap.collection_finished_;
    ~Restore() {
      if (heap.cycle_in_progress_) heap.AbandonCycle();
      heap.safe_point_collection_ = false;
      young.frame_of_last_collection = frame_of_last_collection;
      young.reference_marked = reference_marked;
      young.reference_collected = reference_collected;
      young.last_marked = last_marked;
      young.last_collected = last_collected;
      young.dead_ratio = dead_ratio;
      young.last_collection_time = last_collection_time;
      heap.collection_finished_ = collection_finished;
    }
  } restore{*this, generations_[0]};
  safe_point_collection_ = true;
  ++safe_point_collections_;
  Collect(0, step_counter_);
}

SafePointScope::SafePointScope() : heap_(GCHeap::current()), previous_(heap_ && heap_->safe_points_allowed_) {
  if (heap_ && heap_->script_frames_live_ == 0) heap_->safe_points_allowed_ = true;
}

SafePointScope::~SafePointScope() {
  if (heap_ && GCHeap::current() == heap_) heap_->safe_points_allowed_ = previous_;
}

void GCHeap::Sweep(int g, int32_t low, int32_t high, int32_t live_at_start, size_t bitmap_capacity) {
  GCGeneration& gen = generations_[g];
  gen.last_collected = 0;
  high = std::min(high, static_cast<int32_t>(bitmap_capacity));
  int32_t passed = 0;
  for (int32_t word_start = low - low % 32; word_start < high; word_start += 32) {
    const uint32_t bits = mark_bitmap_[static_cast<size_t>(word_start) / 32];
    if (bits == 0xFFFFFFFFu) {
      passed += 32;
    } else {
      for (int32_t s = std::max(word_start, low); s < std::min(word_start + 32, high); ++s) {
        TracedGCBase* object = objects_[static_cast<size_t>(s)];
        const bool marked = bits & (1u << (s % 32));
        if (marked || object) ++passed;
        // An object born during this cycle (a finaliser allocating into a reused slot) carries the
        // current stamp and is alive even though its bit is clear.
        if (marked || !object || object->generation_ > g || object->mark_stamp_ == cycle_number_) continue;
        ClearRoles(s);
        objects_[static_cast<size_t>(s)] = nullptr;
        free_slots_.push_back(s);
        --live_count_;
        object->slot_ = -1;
        object->generation_ = 0;
        if (object->kind_ == static_cast<uint8_t>(ValueKind::Object)) {
          DisposeObject(object);
        } else {
          object->Free();
        }
        ++gen.last_collected;
      }
    }
    if (passed >= live_at_start) break;
  }
}

void GCHeap::PromoteAndCompact(int g) {
  int32_t lo = INT32_MAX, hi = -1;
  for (int j = 0; j <= g; ++j) {
    lo = std::min(lo, generations_[j].lowest_slot);
    hi = std::max(hi, generations_[j].highest_slot);
    generations_[j].lowest_slot = INT32_MAX;
    generations_[j].highest_slot = -1;
  }
  hi = std::min(hi, static_cast<int32_t>(objects_.size()) - 1);
  int32_t filled = lo - 1;  // the last slot filled so far
  for (int32_t s = lo; s <= hi; ++s) {
    if (s + static_cast<int32_t>(kPrefetchDistance) <= hi) {
      __builtin_prefetch(objects_[static_cast<size_t>(s) + kPrefetchDistance]);
    }
    TracedGCBase* object = objects_[static_cast<size_t>(s)];
    if (!object) continue;
    if (object->generation_ < g - 1) object->generation_ = static_cast<uint8_t>(object->generation_ + 1);
    int32_t target = s;
    for (int32_t t = filled + 1; t < s; ++t) {
      if (!objects_[static_cast<size_t>(t)]) {
        target = t;
        break;
      }
    }
    if (target != s) {
      objects_[static_cast<size_t>(target)] = object;
      objects_[static_cast<size_t>(s)] = nullptr;
      roles_[static_cast<size_t>(target)] = roles_[static_cast<size_t>(s)];
      roles_[static_cast<size_t>(s)] = 0;
      object->slot_ = target;
    }
    filled = target;
    WidenRange(object->generation_, target);
  }
  free_slots_.clear();
  PromoteRoles(g);
}

// Generations 0..g-2 moved up one: so does each of their remembered sets (generation g-2's joins g-1's,
// generation 0's is left empty) and the rooted bit of each of their objects. The counts and the remembered
// slot ranges are taken afresh over the whole table, as the sets now lie.
void GCHeap::PromoteRoles(int g) {
  const auto low_bits = static_cast<uint16_t>((1u << (g - 1)) - 1);
  const auto moving = static_cast<uint16_t>(low_bits | (low_bits << 8));
  int32_t remembered[kGenerationCount] = {}, rooted[kGenerationCount] = {};
  int32_t low[kGenerationCount], high[kGenerationCount];
  std::fill(std::begin(low), std::end(low), INT32_MAX);
  std::fill(std::begin(high), std::end(high), -1);
  const auto size = static_cast<int32_t>(roles_.size());
  for (int32_t s = 0; s < size; ++s) {
    uint16_t& roles = roles_[static_cast<size_t>(s)];
    if (!roles) continue;
    roles = static_cast<uint16_t>((roles & ~moving) | ((roles & moving) << 1));
    for (int j = 0; j < kGenerationCount; ++j) {
      if (roles & RememberedBit(j)) {
        ++remembered[j];
        low[j] = std::min(low[j], s);
        high[j] = s;
      }
      if (roles & RootedBit(j)) ++rooted[j];
    }
  }
  for (int j = 0; j < kGenerationCount; ++j) {
    GCGeneration& gen = generations_[j];
    gen.remembered_count = remembered[j];
    gen.rooted_count = rooted[j];
    gen.remembered_low = low[j];
    gen.remembered_high = high[j];
  }
}

void GCHeap::UpdateStatistics(int g, int32_t step_number, int64_t elapsed) {
  GCGeneration& gen = generations_[g];
  if (gen.frame_of_last_collection == -1) {
    gen.reference_marked = marked_count_;
    gen.reference_collected = gen.last_collected;
  } else if (step_number > gen.frame_of_last_collection + 1 && g <= 3) {
    for (int j = g + 1; j < kGenerationCount; ++j) {
      if (generations_[j].frame_of_last_collection > gen.frame_of_last_collection) {
        gen.reference_marked = marked_count_;
        gen.dead_ratio = marked_count_ == 0 ? 4096.0f
                                            : static_cast<float>(gen.last_collected) /
                                                  static_cast<float>(marked_count_);
      }
    }
  }
  gen.frame_of_last_collection = step_number;
  gen.last_marked = marked_count_;
  gen.last_collection_time += elapsed;
}

void GCHeap::DisposeObject(TracedGCBase* object) {
  object->FinalizeAndClear();
  delete object;
}

void GCHeap::AbandonCycle() {
  cycle_in_progress_ = false;
  interrupted_ = nullptr;
  ReleaseMarkStack();
  ephemerons_.clear();
  oldest_collected_ = 5;
  sweep_low_ = sweep_high_ = 0;
}

void GCHeap::Shutdown() {
  shutting_down_ = true;
  // Nothing is a root or remembered any more.
  for (size_t s = 0; s < roles_.size(); ++s) {
    if ((roles_[s] & kRootedBits) && objects_[s]) {
      objects_[s]->gc_flags_ &= static_cast<uint8_t>(~kGCFlagRooted);
      objects_[s]->root_count_ = 0;
    }
    roles_[s] = 0;
  }
  root_overflow_.Clear();
  for (GCGeneration& gen : generations_) {
    gen.remembered_count = gen.rooted_count = 0;
    gen.remembered_low = INT32_MAX;
    gen.remembered_high = -1;
  }
  // A final collection was asked for: even a heap whose collector was off frees its objects now, or
  // they would outlive the table that knows them.
  if (!enabled_) {
    // Objects born while the collector was off never entered a generation's slot range.
    enabled_ = true;
    WidenRange(0, 0);
    WidenRange(0, static_cast<int32_t>(objects_.size()) - 1);
  }
  AbandonCycle();
  CollectFull();
}

// ---- Free-standing forms and word operations

void SetSweepDoneHook(SweepDoneHook hook) { GetWorld<CoreWorld>().sweep_done_hook = hook; }
SweepDoneHook GetSweepDoneHook() { return GetWorld<CoreWorld>().sweep_done_hook; }

void AddGCRoot(TracedGCBase* object) {
  if (GCHeap* heap = GCHeap::current(); heap && object) heap->AddRoot(object);
}

void RemoveGCRoot(TracedGCBase* object) {
  if (GCHeap* heap = GCHeap::current(); heap && object) heap->RemoveRoot(object);
}

void GCWriteBarrier(TracedGCBase* owner, TracedGCBase* target) {
  if (GCHeap* heap = GCHeap::current()) heap->RecordReference(owner, target);
}

void AddValueRoot(ztval v) { AddGCRoot(ValueHeapObject(v)); }
void RemoveValueRoot(ztval v) { RemoveGCRoot(ValueHeapObject(v)); }

void ReleaseRootedPtr(TracedGCBase** slot) {
  if (*slot) RemoveGCRoot(*slot);
  *slot = nullptr;
}

}  // namespace zt
