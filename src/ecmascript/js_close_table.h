// CloseTable: the insertion-ordered hash table behind every Map and Set. Entries sit in one array in the
// order they were added, and hash chains are threaded through them, so a walk in insertion order is an
// index loop while lookups stay constant time on average.
//
// A deleted entry keeps its slot and its place in its chain; only its key becomes the unset word, which no
// script value equals. Tombstones are reclaimed by Rehash, which runs when the array is full (growing the
// buckets when at least three quarters are live, else compacting at the same size) or when a table of 8 or
// more buckets falls below a quarter live (halving them). Iterators keep an entry index and read `used` and
// the entry array afresh on every step, so they survive any mutation: appended entries are visited,
// deleted ones skipped, a compaction may make them miss entries they had not reached, never repeat one.
#pragma once

#include <cstdint>

#include "core/gc_heap.h"
#include "core/ztval.h"

namespace zt {

class CloseTable : public TaggedInherit<CloseTable, TaggedGC> {
 public:
  static constexpr const char* kTypeName = "TaggedGC";

  struct Entry {
    ztval key = kUndefinedValue;
    ztval value = kUndefinedValue;
    Entry* next = nullptr;
  };

  CloseTable();
  ~CloseTable() override;

  bool Has(ztval key) const { return Find(key) != nullptr; }
  // The value of the key's entry, else undefined.
  ztval Get(ztval key) const;
  // Replaces the value of an equal key in place, else appends an entry.
  void Set(ztval key, ztval value);
  bool Delete(ztval key);
  void Clear();
  void Rehash(uint32_t new_mask);

  // Keys are equal by SameValueZero, except that numbers compare by value whatever their encoding (int32,
  // int64 or double), as scripts see them; equal keys hash alike.
  static uint32_t HashKey(ztval key);
  static bool KeysEqual(ztval a, ztval b);
  static bool IsDeleted(const Entry& e) { return e.key == kUnsetValue; }
  // The number of entries a table of `buckets` buckets holds.
  static uint64_t CapacityFor(uint64_t buckets);

  uint64_t size() const { return live_; }
  uint64_t used() const { return used_; }
  uint64_t capacity() const { return capacity_; }
  uint32_t bucket_count() const { return bucket_mask_ + 1; }
  const Entry& entry(uint64_t index) const { return entries_[index]; }

  void Trace(GCHeap& heap) override {
    for (uint64_t i = 0; i < used_; ++i) {
      if (IsDeleted(entries_[i])) continue;
      heap.MarkValue(entries_[i].key);
      heap.MarkValue(entries_[i].value);
    }
  }

 private:
  Entry* Find(ztval key) const;
  void Allocate(uint32_t mask);

  Entry* entries_ = nullptr;
  Entry** buckets_ = nullptr;
  uint32_t bucket_mask_ = 0;
  uint64_t capacity_ = 0;
  uint64_t used_ = 0;
  uint64_t live_ = 0;
};

}  // namespace zt
