// The ds_map of script values, as far as asynchronous event payloads use it: made with a bucket hint,
// filled by key, and handed to scripts as a kind-13 word.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/gc_heap.h"

namespace zt {

class CDS_Map : public TaggedInherit<CDS_Map, TaggedGC> {
 public:
  static constexpr const char* kTypeName = "CDS_Map";

  explicit CDS_Map(int32_t bucket_count) : bucket_count_(bucket_count) {}

  // Inserts only when the key is absent; true when it inserted. The nesting mark records that the value
  // is itself a data structure the map owns.
  bool Add(ztval key, ztval value, bool nested = false);
  // Replace the value of the key, or add it.
  CDS_Map* SetReal(std::string_view key, double value);
  CDS_Map* SetString(std::string_view key, std::string_view value);

  std::optional<ztval> Find(ztval key) const;
  std::optional<ztval> Find(std::string_view key) const;
  size_t size() const { return entries_.size(); }
  int32_t bucket_count() const { return bucket_count_; }

  void Trace(GCHeap& heap) override {
    for (const Entry& entry : entries_) {
      heap.MarkValue(entry.key);
      heap.MarkValue(entry.value);
    }
  }

 private:
  struct Entry {
    ztval key;
    ztval value;
    bool nested;
  };
  void Set(ztval key, ztval value);
  Entry* FindEntry(ztval key);

  int32_t bucket_count_;
  std::vector<Entry> entries_;
};

// A new empty map with the least power of two of at least the hint buckets, within 2..65536 (256 for a
// hint of 0 or less).
CDS_Map* NewDSMapSized(int32_t bucket_hint);

}  // namespace zt
