// Pools of shared 3D resources (meshes, materials, animation clips) and the counted handles that name their
// slots. A handle is one 32-bit value: the slot index in bits 0-23, the slot's generation in bits 24-31; a
// value whose low 24 bits are all ones is null. Every handle object owns one reference to a live slot;
// releasing queues the value, and the end of the frame applies the queue: a slot whose count reaches 0 has
// its record's resources freed, its generation moved on and its index put up for reuse.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zt {

// The three kinds of counted handle; a handle of one kind is never resolved in another kind's pool.
struct MeshTag {};
struct MaterialTag {};
struct AnimationTag {};

inline constexpr uint32_t kHandleIndexMask = 0xFFFFFF;
inline constexpr uint32_t kNullHandle = 0xFFFFFF;
inline constexpr bool IsNullHandle(uint32_t value) { return (value & kHandleIndexMask) == kHandleIndexMask; }
inline constexpr uint32_t HandleIndex(uint32_t value) { return value & kHandleIndexMask; }
inline constexpr uint8_t HandleGeneration(uint32_t value) { return static_cast<uint8_t>(value >> 24); }
inline constexpr uint32_t MakeHandleValue(uint32_t index, uint8_t generation) {
  return (uint32_t{generation} << 24) | (index & kHandleIndexMask);
}
static_assert(MakeHandleValue(0, 0) == 0 && !IsNullHandle(0), "slot 0 of generation 0 is a valid handle");
static_assert(IsNullHandle(MakeHandleValue(kHandleIndexMask, 7)), "any generation of index 0xFFFFFF is null");

// What the handles ask of their kind's pool (in the installed runtime): a reference added to a live slot,
// true when one was (false for a null, stale or dead value), and a release queued (nothing for a null value).
bool AddPoolReference(MeshTag, uint32_t value);
bool AddPoolReference(MaterialTag, uint32_t value);
bool AddPoolReference(AnimationTag, uint32_t value);
void ReleasePoolReference(MeshTag, uint32_t value);
void ReleasePoolReference(MaterialTag, uint32_t value);
void ReleasePoolReference(AnimationTag, uint32_t value);

// A handle remembers whether it owns a reference: only one that counted releases, so a value that named no
// live slot when it was taken never lowers the count of a resource that later comes to live in that slot.
template <class Tag>
class Handle {
 public:
  Handle() = default;
  // Counts a reference when the value names a live slot; a stale value is kept but owns nothing.
  explicit Handle(uint32_t value) : value_(value), counted_(AddPoolReference(Tag{}, value)) {}
  // Takes over the reference a pool's Acquire gave the value.
  static Handle Adopt(uint32_t value) {
    Handle h;
    h.value_ = value;
    h.counted_ = !IsNullHandle(value);
    return h;
  }
  Handle(const Handle& other) : value_(other.value_), counted_(AddPoolReference(Tag{}, other.value_)) {}
  Handle(Handle&& other) noexcept
      : value_(std::exchange(other.value_, kNullHandle)), counted_(std::exchange(other.counted_, false)) {}
  Handle& operator=(const Handle& other) {
    if (this != &other) {
      Drop();
      value_ = other.value_;
      counted_ = AddPoolReference(Tag{}, value_);
    }
    return *this;
  }
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Drop();
      value_ = std::exchange(other.value_, kNullHandle);
      counted_ = std::exchange(other.counted_, false);
    }
    return *this;
  }
  ~Handle() { Drop(); }

  uint32_t value() const { return value_; }
  uint32_t index() const { return HandleIndex(value_); }
  bool is_null() const { return IsNullHandle(value_); }
  // Whether this handle holds one of its slot's references.
  bool counted() const { return counted_; }
  friend bool operator==(const Handle& a, const Handle& b) { return a.value_ == b.value_; }

 private:
  void Drop() {
    if (counted_) ReleasePoolReference(Tag{}, value_);
    counted_ = false;
  }

  uint32_t value_ = kNullHandle;
  bool counted_ = false;
};

using MeshHandle = Handle<MeshTag>;
using MaterialHandle = Handle<MaterialTag>;
using AnimationHandle = Handle<AnimationTag>;

// One kind's slots. T is default-constructible into the state a new resource starts in, and frees what it
// owns in FreeResources (leaving a record that owns nothing). Records lie contiguous in slot order and may
// move when a slot is added: a reference to one does not survive Acquire.
template <class T>
class ResourcePool {
 public:
  // A slot for a new resource with count 1: the most recently freed one (back in its starting state),
  // else a new one at the end.
  uint32_t Acquire() {
    uint32_t index;
    if (free_.empty()) {
      index = static_cast<uint32_t>(records_.size());
      records_.emplace_back();
      counts_.push_back(0);
      generations_.push_back(0);
    } else {
      index = free_.back();
      free_.pop_back();
      records_[index] = T();
    }
    counts_[index] = 1;
    return MakeHandleValue(index, generations_[index]);
  }

  // Queues the value for the end-of-frame step; may be called from any thread. Ignored while shutting down.
  void Release(uint32_t value) {
    if (shutting_down_ & 1) return;
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(value);
  }

  // The slot's record when the value names a live slot of its generation, else null.
  T* Resolve(uint32_t value) { return Live(value) ? &records_[HandleIndex(value)] : nullptr; }
  // The record at the value's index, for holders of a counted handle (which keeps the slot live).
  T& RecordByIndex(uint32_t value) { return records_[HandleIndex(value)]; }

  // True when the value named a live slot, whose count then went up.
  bool AddReference(uint32_t value) {
    if (IsNullHandle(value) || !Live(value)) return false;
    ++counts_[HandleIndex(value)];
    return true;
  }

  // Applies the queued releases (and any their freeing queues): each lowers a live slot's count; at 0 the
  // record's resources are freed, the generation moves on (wrapping at 256) and the index goes on the free
  // list. A value that names no live slot of its generation (it owned no reference) changes nothing.
  void ProcessReleases() {
    if (shutting_down_ & 1) return;
    for (;;) {
      std::vector<uint32_t> taken;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        taken.swap(pending_);
      }
      if (taken.empty()) return;
      for (const uint32_t value : taken) {
        if (IsNullHandle(value) || !Live(value)) continue;
        const uint32_t index = HandleIndex(value);
        if (--counts_[index] != 0) continue;
        records_[index].FreeResources();
        ++generations_[index];
        free_.push_back(index);
        if (auto named = name_by_slot_.find(index); named != name_by_slot_.end()) {
          handle_by_name_.erase(named->second);
          name_by_slot_.erase(named);
        }
      }
    }
  }

  // From here on releases are ignored (the pool is going with its records).
  void BeginShutdown() { shutting_down_ |= 1; }

  // The importer's record of a resource's name.
  void RecordName(const std::string& name, uint32_t value) {
    handle_by_name_[name] = value;
    name_by_slot_[HandleIndex(value)] = name;
  }
  // The value last recorded under the name, or null.
  uint32_t FindName(const std::string& name) const {
    const auto found = handle_by_name_.find(name);
    return found == handle_by_name_.end() ? kNullHandle : found->second;
  }

  size_t slot_count() const { return records_.size(); }
  int32_t count(uint32_t index) const { return counts_[index]; }
  uint8_t generation(uint32_t index) const { return generations_[index]; }
  size_t free_count() const { return free_.size(); }
  size_t pending_count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.size();
  }

 private:
  bool Live(uint32_t value) const {
    const uint32_t index = HandleIndex(value);
    return index < records_.size() && generations_[index] == HandleGeneration(value) && counts_[index] != 0;
  }

  std::vector<T> records_;
  std::vector<int32_t> counts_;
  std::vector<uint8_t> generations_;
  std::vector<uint32_t> free_;  // a stack: the most recently freed slot is reused first
  std::mutex mutex_;            // guards pending_ only
  std::vector<uint32_t> pending_;
  std::unordered_map<std::string, uint32_t> handle_by_name_;
  std::unordered_map<uint32_t, std::string> name_by_slot_;
  uint8_t shutting_down_ = 0;
};

}  // namespace zt
