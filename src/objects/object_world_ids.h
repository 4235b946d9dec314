// IdTable: a map from the ids the runtime hands out by counters (instance ids, layer element ids) to
// pointers, for tables that are looked up by id and never walked.
//
// Ids are grouped in pages of 64 consecutive ids; a page is an array of 64 pointers (null: no entry),
// made when the first id of it arrives and freed when its last entry goes, and found through a small
// CHashMap keyed by page number. Ids handed out by a counter fill their pages, so an entry costs about
// 8 bytes instead of the 42 a CHashMap slot at its load limit costs. So that scattered ids cannot make a
// page per entry, a page is made only while there are at most count/16 + 1 pages; an id that finds no
// page then goes into a plain CHashMap beside them (`scattered_`), where it stays until removed. Every
// int32 id is accepted, negative ones too.
//
// CompactIdSet: for tables whose walk order is seen but whose lookups go through an IdTable, the ids in
// the slot order of the CHashMap set they would otherwise keep, at about half its size.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/core.h"
#include "core/hash_map.h"

namespace zt {

template <class T>
class IdTable {
  static_assert(std::is_pointer_v<T>, "an IdTable holds pointers; null marks an absent id");

 public:
  static constexpr int32_t kPageBits = 6;
  static constexpr int32_t kPageSize = 1 << kPageBits;

  IdTable() = default;
  IdTable(const IdTable&) = delete;
  IdTable& operator=(const IdTable&) = delete;
  IdTable(IdTable&& other) noexcept
      : pages_(std::move(other.pages_)), scattered_(std::move(other.scattered_)), count_(other.count_) {
    other.count_ = 0;
    other.last_page_ = nullptr;
  }
  IdTable& operator=(IdTable&& other) noexcept {
    if (this != &other) {
      Clear();
      pages_ = std::move(other.pages_);
      scattered_ = std::move(other.scattered_);
      count_ = other.count_;
      other.count_ = 0;
      other.last_page_ = nullptr;
    }
    return *this;
  }
  ~IdTable() { Clear(); }

  uint32_t count() const { return count_; }

  // The entry of a present id (a place that may be written with another non-null pointer), or null.
  T* Get(int32_t id) {
    if (count_ == 0) return nullptr;
    if (Page* page = FindPage(PageOf(id))) {
      T* slot = &page->slots[SlotOf(id)];
      if (*slot != nullptr) return slot;
    }
    return scattered_.count() != 0 ? scattered_.Get(id) : nullptr;
  }
  const T* Get(int32_t id) const { return const_cast<IdTable*>(this)->Get(id); }
  bool Contains(int32_t id) const { return Get(id) != nullptr; }

  // Sets the id's entry; a null value removes it.
  void Insert(int32_t id, T value) {
    if (value == nullptr) {
      Remove(id);
      return;
    }
    if (T* present = Get(id)) {
      *present = value;
      return;
    }
    Page* page = FindOrMakePage(PageOf(id));
    if (page == nullptr) {
      scattered_.Insert(id, value);
    } else {
      page->slots[SlotOf(id)] = value;
      page->used += 1;
    }
    count_ += 1;
  }

  // Removes the id's entry if present; `release` sees the value first.
  template <class Release>
  bool Remove(int32_t id, Release&& release) {
    if (count_ == 0) return false;
    const int32_t page_number = PageOf(id);
    if (Page* page = FindPage(page_number)) {
      T& slot = page->slots[SlotOf(id)];
      if (slot != nullptr) {
        release(slot);
        slot = nullptr;
        count_ -= 1;
        if (--page->used == 0) {
          pages_.Remove(page_number);
          if (last_page_ == page) last_page_ = nullptr;
          MemoryManager::Free(page);
        }
        return true;
      }
    }
    if (scattered_.count() != 0 && scattered_.Remove(id, release)) {
      count_ -= 1;
      return true;
    }
    return false;
  }
  bool Remove(int32_t id) {
    return Remove(id, [](T&) {});
  }

  // Frees every page and forgets every entry.
  void Clear() {
    pages_.ForEach([](int32_t, Page* page) { MemoryManager::Free(page); });
    pages_.Clear();
    scattered_.Clear();
    count_ = 0;
    last_page_ = nullptr;
  }

  // How many pages are made, and how many entries sit outside them (for tests and figures).
  uint32_t page_count() const { return pages_.count(); }
  uint32_t scattered_count() const { return scattered_.count(); }

 private:
  struct Page {
    T slots[kPageSize];
    uint32_t used;
  };

  // Arithmetic shift: negative ids have pages of their own below page 0.
  static int32_t PageOf(int32_t id) { return id >> kPageBits; }
  static uint32_t SlotOf(int32_t id) { return static_cast<uint32_t>(id) & (kPageSize - 1); }

  // The page of that number, or null; the last one found is remembered, as ids come in runs.
  Page* FindPage(int32_t page_number) const {
    if (last_page_ != nullptr && last_page_number_ == page_number) return last_page_;
    Page* const* found = pages_.Get(page_number);
    if (found == nullptr) return nullptr;
    last_page_ = *found;
    last_page_number_ = page_number;
    return last_page_;
  }

  Page* FindOrMakePage(int32_t page_number) {
    if (Page* found = FindPage(page_number)) return found;
    if (pages_.count() > count_ / 16) return nullptr;  // pages would outnumber what they hold
    auto* page = static_cast<Page*>(MemoryManager::Alloc(sizeof(Page), __FILE__, __LINE__, true));  // zeroed
    pages_.Insert(page_number, page);
    return page;
  }

  CHashMap<int32_t, Page*> pages_;
  CHashMap<int32_t, T> scattered_;
  uint32_t count_ = 0;
  mutable Page* last_page_ = nullptr;
  mutable int32_t last_page_number_ = 0;
};

// A set of int32 ids laid out slot for slot as CHashMap<int32_t, NoValue> lays out the same history of
// insertions and removals (same capacities, the same Robin Hood placement, backward-shift removal and
// growth), so that walking its slots gives the map's order exactly. It keeps only the keys and a bit per
// slot for occupancy, the hashes being recomputed from the keys: 4.1 bytes per slot instead of 8.
class CompactIdSet {
  using Key = CHashKey<int32_t>;

 public:
  CompactIdSet() = default;
  CompactIdSet(const CompactIdSet&) = delete;
  CompactIdSet& operator=(const CompactIdSet&) = delete;
  CompactIdSet(CompactIdSet&& other) noexcept { *this = std::move(other); }
  CompactIdSet& operator=(CompactIdSet&& other) noexcept {
    if (this != &other) {
      keys_ = std::exchange(other.keys_, {});
      used_ = std::exchange(other.used_, {});
      count_ = std::exchange(other.count_, 0);
    }
    return *this;
  }

  uint32_t count() const { return count_; }
  uint32_t capacity() const { return static_cast<uint32_t>(keys_.size()); }

  // Adds the id when absent, growing first as the map does.
  void Insert(int32_t id) {
    if (const uint32_t capacity = CHashCapacityForInsert(count_, this->capacity()); capacity != this->capacity()) {
      Resize(capacity);
    }
    Place(id);
  }

  bool Remove(int32_t id) {
    uint32_t s;
    if (!Find(id, &s)) return false;
    const uint32_t mask = capacity() - 1;
    // Backward shift: pull each displaced follower one slot nearer its home.
    for (uint32_t next = (s + 1) & mask; Used(next) && Distance(next) != 0; next = (next + 1) & mask) {
      keys_[s] = keys_[next];
      s = next;
    }
    SetUsed(s, false);
    count_ -= 1;
    return true;
  }

  // Visits every id in slot order. The set must not change during the walk.
  template <class Fn>
  void ForEach(Fn&& fn) const {
    for (uint32_t s = 0; s < capacity(); ++s) {
      if (Used(s)) fn(keys_[s]);
    }
  }

  void Clear() {
    keys_ = {};
    used_ = {};
    count_ = 0;
  }

 private:
  static uint32_t HashOf(int32_t id) { return static_cast<uint32_t>(Key::Hash(id)); }
  bool Used(uint32_t s) const { return (used_[s >> 6] >> (s & 63) & 1) != 0; }
  void SetUsed(uint32_t s, bool on) {
    const uint64_t bit = uint64_t{1} << (s & 63);
    used_[s >> 6] = on ? used_[s >> 6] | bit : used_[s >> 6] & ~bit;
  }
  uint32_t Distance(uint32_t s) const {
    const uint32_t mask = capacity() - 1;
    return (s + capacity() - (HashOf(keys_[s]) & mask)) & mask;
  }

  bool Find(int32_t id, uint32_t* slot) const {
    if (count_ == 0) return false;
    const uint32_t mask = capacity() - 1;
    uint32_t s = HashOf(id) & mask;
    for (uint32_t d = 0; Used(s); ++d, s = (s + 1) & mask) {
      if (keys_[s] == id) {
        *slot = s;
        return true;
      }
      if (Distance(s) < d) return false;
    }
    return false;
  }

  void Place(int32_t id) {
    const uint32_t mask = capacity() - 1;
    uint32_t s = HashOf(id) & mask;
    for (uint32_t d = 0;; s = (s + 1) & mask, ++d) {
      if (!Used(s)) {
        keys_[s] = id;
        SetUsed(s, true);
        count_ += 1;
        return;
      }
      if (keys_[s] == id) return;
      const uint32_t r = Distance(s);
      if (r < d) {
        // Robin Hood: the resident is nearer its home than the id being placed, so it moves on instead.
        std::swap(id, keys_[s]);
        d = r;
      }
    }
  }

  void Resize(uint32_t capacity) {
    std::vector<int32_t> old_keys(capacity);
    std::vector<uint64_t> old_used((capacity + 63) / 64);
    old_keys.swap(keys_);
    old_used.swap(used_);
    count_ = 0;
    // The old slots are placed again in slot order, as the map does.
    for (uint32_t s = 0; s < old_keys.size(); ++s) {
      if ((old_used[s >> 6] >> (s & 63) & 1) != 0) Place(old_keys[s]);
    }
  }

  std::vector<int32_t> keys_;
  std::vector<uint64_t> used_;
  uint32_t count_ = 0;
};

}  // namespace zt
