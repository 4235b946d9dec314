// CHashMap: the open-addressing map with Robin Hood probing behind most runtime tables.
//
// One MemoryManager block holds three parallel arrays of `capacity` slots:
//   [ stored hash i32 × cap | key × cap | value × cap ]
// A value type without state (NoValue: the map is a set) has no array.
// A stored hash is 1..0x7FFFFFFF; 0 marks an empty slot. Probing reads only the hash array until a
// candidate is met, and stored hashes are never recomputed when slots move. Capacity is 0 or a power of
// two (128 at first, doubled when count exceeds 60%). Removal shifts the following run back one slot, so
// there are no tombstones. Iteration walks slots in order.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/hashing.h"
#include "core/core.h"

namespace zt {

// How a key kind is hashed and compared. Stored hashes are positive 31-bit numbers.
template <class K, class Enable = void>
struct CHashKey;

// The capacity a table laid out as CHashMap must have before one more insertion: 128 slots at first,
// doubled while the count exceeds 60 % of the capacity; the capacity it has otherwise.
inline uint32_t CHashCapacityForInsert(uint32_t count, uint32_t capacity) {
  if (capacity == 0) return 128;
  return count > static_cast<uint32_t>(static_cast<float>(capacity) * 0.6f) ? capacity * 2 : capacity;
}

namespace hash_map_detail {
constexpr int32_t Positive(uint32_t h) {
  h &= 0x7FFFFFFFu;
  return h == 0 ? 1 : static_cast<int32_t>(h);
}
}  // namespace hash_map_detail

// 32-bit integers: golden-ratio multiply plus one.
template <class K>
struct CHashKey<K, std::enable_if_t<(std::is_integral_v<K> || std::is_enum_v<K>) && sizeof(K) <= 4>> {
  static int32_t Hash(K key) {
    return hash_map_detail::Positive(static_cast<uint32_t>(key) * 0x9E3779B1u + 1u);
  }
  static bool Equal(K a, K b) { return a == b; }
};

// Pointers, and 64-bit integers by the same mix of their two halves.
template <class K>
struct CHashKey<K, std::enable_if_t<std::is_pointer_v<K> || (std::is_integral_v<K> && sizeof(K) == 8)>> {
  static int32_t Hash(K key) {
    uint64_t bits;
    if constexpr (std::is_pointer_v<K>) {
      bits = reinterpret_cast<uintptr_t>(key);
    } else {
      bits = static_cast<uint64_t>(key);
    }
    const uint32_t lo = static_cast<uint32_t>(bits);
    const uint32_t hi = static_cast<uint32_t>(bits >> 32);
    return hash_map_detail::Positive(lo * 0x9E3779B1u ^ hi * 0x3C6EF362u);
  }
  static bool Equal(K a, K b) { return a == b; }
};

// Owned text: MurmurHash3 with seed 1 over the bytes. Lookups take a string_view and allocate nothing.
template <>
struct CHashKey<std::string> {
  static int32_t Hash(std::string_view key) {
    return hash_map_detail::Positive(MurmurHash3_x86_32(key.data(), static_cast<int32_t>(key.size()), 1));
  }
  static bool Equal(const std::string& a, std::string_view b) { return std::string_view(a) == b; }
};

// Borrowed text: hashed as owned text is; the bytes must outlive the entry.
template <>
struct CHashKey<std::string_view> {
  static int32_t Hash(std::string_view key) { return CHashKey<std::string>::Hash(key); }
  static bool Equal(std::string_view a, std::string_view b) { return a == b; }
};

// The value of a map that is a set: it takes no room in the table.
struct NoValue {};

template <class K, class V>
class CHashMap {
  using Traits = CHashKey<K>;
  static constexpr bool kStoresValues = !std::is_empty_v<V>;
  static constexpr uint64_t kValueSize = kStoresValues ? sizeof(V) : 0;
  // What Find and Remove accept: the key itself, or a view for text keys.
  using LookupKey = std::conditional_t<std::is_same_v<K, std::string>, std::string_view, K>;

 public:
  struct FindResult {
    uint32_t slot;
    bool found;
  };

  CHashMap() = default;
  // A table made with `initial_capacity` slots (a power of two) at once; later growth doubles it.
  explicit CHashMap(uint32_t initial_capacity) { Resize(initial_capacity); }
  CHashMap(const CHashMap&) = delete;
  CHashMap& operator=(const CHashMap&) = delete;
  CHashMap(CHashMap&& other) noexcept { Steal(other); }
  CHashMap& operator=(CHashMap&& other) noexcept {
    if (this != &other) {
      Clear();
      Steal(other);
    }
    return *this;
  }
  ~CHashMap() { Clear(); }

  uint32_t capacity() const { return capacity_; }
  uint32_t count() const { return count_; }
  // Always 0; kept because occupancy figures subtract it from the count.
  uint32_t reserved_count() const { return reserved_; }

  // Inserts the pair, or replaces the value of a present key. A growth test comes first, so a
  // replacement can also grow the table.
  void Insert(K key, V value) {
    if (const uint32_t capacity = CHashCapacityForInsert(count_, capacity_); capacity != capacity_) {
      Resize(capacity);
    }
    const int32_t h = Traits::Hash(key);
    Place(std::move(key), std::move(value), h);
  }

  FindResult Find(const LookupKey& key) const {
    if (!block_) return {0, false};
    const int32_t h = Traits::Hash(key);
    const uint32_t mask = capacity_ - 1;
    uint32_t s = static_cast<uint32_t>(h) & mask;
    const int32_t* hashes = Hashes();
    if (hashes[s] <= 0) return {0, false};
    // Fast path: the stored hash is compared before the key, which only differs on a real candidate.
    for (uint32_t i = 0;; ++i) {
      if (hashes[s] == h && Traits::Equal(Keys()[s], key)) return {s, true};
      if (Distance(s) < i) return {0, false};
      s = (s + 1) & mask;
      if (hashes[s] <= 0) return {0, false};
    }
  }

  // The value of a present key, or null.
  V* Get(const LookupKey& key) {
    const FindResult r = Find(key);
    return r.found ? &Value(r.slot) : nullptr;
  }
  const V* Get(const LookupKey& key) const { return const_cast<CHashMap*>(this)->Get(key); }
  bool Contains(const LookupKey& key) const { return Find(key).found; }

  // Slot accessors for callers that hold a FindResult or walk slots.
  bool IsOccupied(uint32_t slot) const { return Hashes()[slot] > 0; }
  int32_t StoredHashAt(uint32_t slot) const { return Hashes()[slot]; }
  const K& KeyAt(uint32_t slot) const { return Keys()[slot]; }
  V& ValueAt(uint32_t slot) { return Value(slot); }
  const V& ValueAt(uint32_t slot) const { return Value(slot); }

  // Removes the pair if present; `release` sees the value first (owners of counted natives drop it there).
  template <class Release>
  bool Remove(const LookupKey& key, Release&& release) {
    const FindResult r = Find(key);
    if (!r.found) return false;
    release(Value(r.slot));
    RemoveSlot(r.slot);
    return true;
  }
  bool Remove(const LookupKey& key) {
    return Remove(key, [](V&) {});
  }

  // Visits (key, value) of every occupied slot in slot order. The map must not change during the walk.
  template <class Fn>
  void ForEach(Fn&& fn) {
    for (uint32_t s = 0; s < capacity_; ++s) {
      if (Hashes()[s] > 0) fn(std::as_const(Keys()[s]), Value(s));
    }
  }
  template <class Fn>
  void ForEach(Fn&& fn) const {
    for (uint32_t s = 0; s < capacity_; ++s) {
      if (Hashes()[s] > 0) fn(Keys()[s], std::as_const(Value(s)));
    }
  }

  // Re-places every pair in a table of `capacity` slots (a power of two that holds the pairs); used to
  // shrink sparse tables.
  void Rebuild(uint32_t capacity) { Resize(capacity); }

  // Destroys every pair and frees the block.
  void Clear() {
    if (!block_) return;
    for (uint32_t s = 0; s < capacity_; ++s) {
      if (Hashes()[s] > 0) DestroySlot(s);
    }
    MemoryManager::Free(block_);
    block_ = nullptr;
    capacity_ = count_ = reserved_ = 0;
    key_offset_ = value_offset_ = 0;
  }

 private:
  // Capacities are at least 16, so both array offsets are multiples of 64 bytes.
  static_assert(alignof(K) <= 64 && alignof(V) <= 64);

  int32_t* Hashes() const { return static_cast<int32_t*>(block_); }
  K* Keys() const { return reinterpret_cast<K*>(static_cast<char*>(block_) + key_offset_); }
  V& Value(uint32_t s) const {
    if constexpr (kStoresValues) {
      return reinterpret_cast<V*>(static_cast<char*>(block_) + value_offset_)[s];
    } else {
      return no_value_;
    }
  }

  // How far the resident of slot s sits from its home slot.
  uint32_t Distance(uint32_t s) const {
    const uint32_t mask = capacity_ - 1;
    return (s + capacity_ - (static_cast<uint32_t>(Hashes()[s]) & mask)) & mask;
  }

  void DestroySlot(uint32_t s) {
    Keys()[s].~K();
    if constexpr (kStoresValues) Value(s).~V();
  }

  // Moves slot `from` into the empty slot `to`.
  void MoveSlot(uint32_t from, uint32_t to) {
    new (&Keys()[to]) K(std::move(Keys()[from]));
    if constexpr (kStoresValues) new (&Value(to)) V(std::move(Value(from)));
    Hashes()[to] = Hashes()[from];
    DestroySlot(from);
  }

  void Place(K&& key, V&& value, int32_t h) {
    const uint32_t mask = capacity_ - 1;
    int32_t* hashes = Hashes();
    uint32_t s = static_cast<uint32_t>(h) & mask;
    uint32_t d = 0;
    for (;;) {
      if (hashes[s] == 0) {
        new (&Keys()[s]) K(std::move(key));
        if constexpr (kStoresValues) new (&Value(s)) V(std::move(value));
        hashes[s] = h;
        ++count_;
        return;
      }
      if (hashes[s] == h && Traits::Equal(Keys()[s], LookupKey(key))) {
        Value(s) = std::move(value);
        return;
      }
      const uint32_t r = Distance(s);
      if (r < d) {
        // Robin Hood: the resident is closer to home than we are, so it moves on instead.
        std::swap(key, Keys()[s]);
        if constexpr (kStoresValues) std::swap(value, Value(s));
        std::swap(h, hashes[s]);
        d = r;
      }
      s = (s + 1) & mask;
      ++d;
    }
  }

  void Resize(uint32_t new_capacity) {
    void* old_block = block_;
    const uint32_t old_capacity = capacity_;
    const uint32_t old_key_offset = key_offset_;
    const uint32_t old_value_offset = value_offset_;

    capacity_ = new_capacity;
    key_offset_ = 4 * capacity_;
    value_offset_ = key_offset_ + static_cast<uint32_t>(sizeof(K)) * capacity_;
    block_ = MemoryManager::Alloc(uint64_t{value_offset_} + kValueSize * capacity_, __FILE__, __LINE__, true);
    count_ = 0;
    reserved_ = 0;
    if (!old_block) return;

    auto* old_hashes = static_cast<int32_t*>(old_block);
    auto* old_keys = reinterpret_cast<K*>(static_cast<char*>(old_block) + old_key_offset);
    [[maybe_unused]] auto* old_values = reinterpret_cast<V*>(static_cast<char*>(old_block) + old_value_offset);
    for (uint32_t s = 0; s < old_capacity; ++s) {
      if (old_hashes[s] <= 0) continue;
      if constexpr (kStoresValues) {
        Place(std::move(old_keys[s]), std::move(old_values[s]), old_hashes[s]);
        old_values[s].~V();
      } else {
        Place(std::move(old_keys[s]), V{}, old_hashes[s]);
      }
      old_keys[s].~K();
    }
    MemoryManager::Free(old_block);
  }

  void RemoveSlot(uint32_t hole) {
    const uint32_t mask = capacity_ - 1;
    DestroySlot(hole);
    // Backward shift: pull each displaced follower one slot nearer its home.
    for (uint32_t next = (hole + 1) & mask; Hashes()[next] > 0 && Distance(next) != 0;
         next = (next + 1) & mask) {
      MoveSlot(next, hole);
      hole = next;
    }
    Hashes()[hole] = 0;
    --count_;
  }

  void Steal(CHashMap& other) {
    block_ = std::exchange(other.block_, nullptr);
    key_offset_ = std::exchange(other.key_offset_, 0);
    value_offset_ = std::exchange(other.value_offset_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    count_ = std::exchange(other.count_, 0);
    reserved_ = std::exchange(other.reserved_, 0);
  }

  void* block_ = nullptr;
  // What every slot of a set holds; nothing for a map.
  [[no_unique_address]] mutable std::conditional_t<kStoresValues, NoValue, V> no_value_{};
  uint32_t key_offset_ = 0;
  uint32_t value_offset_ = 0;
  uint32_t capacity_ = 0;
  uint32_t count_ = 0;
  uint32_t reserved_ = 0;
};

}  // namespace zt
