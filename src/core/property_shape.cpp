// The shape tree, its key maps and dictionaries.
#include "core/property_shape.h"

#include <algorithm>
#include <utility>

#include "core/core.h"
#include "core/core_world.h"

namespace zt {
namespace {

uint64_t PackEntry(int32_t slot, uint8_t attributes) {
  return static_cast<uint32_t>(slot) | uint64_t{attributes} << 32;
}

// Most shapes have one child and few keys: small tables to start with, doubled as they fill (the tables
// grow past 60 % occupancy). A 128-slot first table for every shape cost megabytes of zeroed pages at start-up.
constexpr uint32_t kFirstTransitionSlots = 4;

uint32_t KeyMapSlotsFor(int32_t key_count) {
  uint32_t slots = 8;
  while (static_cast<float>(key_count) > static_cast<float>(slots) * 0.6f) slots *= 2;
  return slots;
}

}  // namespace

// A dictionary's keys: the shape's key list holds them by slot, `attributes` their bytes by slot, and `index`
// finds a key's slot. The index is open addressing over a power-of-two number of 8-byte entries, each a key
// and its slot plus one (0 marks an empty entry); a key's home entry is its hash (as key maps hash key ids)
// masked. Robin Hood probing and backward-shift removal. The index doubles past half full while it is small
// (a prototype's accessors, read on every access, find their key at the first entry or the next), and past
// 80 % once it has 16,384 entries or more (the global object holding a variable for each of a room's many
// placed instances: Robin Hood keeps probes short at that load). Nothing walks the index in its order: keys
// are listed by slot.
struct PropertyShape::Dictionary {
  static constexpr uint32_t kFirstEntries = 64;
  static constexpr uint64_t kLargeEntries = 16384;

  // Whether `keys` keys need more than `entries` entries.
  static bool Crowded(uint64_t keys, uint64_t entries) {
    return entries < kLargeEntries ? keys * 2 > entries : keys * 5 > entries * 4;
  }

  struct Entry {
    KeyId key;
    uint32_t slot_plus_one;  // 0: empty
  };

  std::vector<uint8_t> attributes;
  std::vector<Entry> index;

  static uint32_t Hash(KeyId key) { return static_cast<uint32_t>(CHashKey<KeyId>::Hash(key)); }
  uint32_t Mask() const { return static_cast<uint32_t>(index.size()) - 1; }
  // How far the key of an entry sitting at position at is from its home.
  uint32_t Distance(uint32_t at, KeyId key) const { return (at - Hash(key)) & Mask(); }

  // The key's position in the index, or -1.
  int64_t Locate(KeyId key) const {
    const uint32_t mask = Mask();
    uint32_t at = Hash(key) & mask;
    for (uint32_t d = 0;; ++d, at = (at + 1) & mask) {
      const Entry e = index[at];
      if (e.slot_plus_one == 0) return -1;
      if (e.key == key) return at;
      if (Distance(at, e.key) < d) return -1;
    }
  }

  // Enters a key the key list holds at `slot`.
  void Enter(KeyId key, uint32_t slot) {
    const uint32_t mask = Mask();
    Entry carried{key, slot + 1};
    uint32_t at = Hash(key) & mask;
    for (uint32_t d = 0;; ++d, at = (at + 1) & mask) {
      Entry& resident = index[at];
      if (resident.slot_plus_one == 0) {
        resident = carried;
        return;
      }
      const uint32_t r = Distance(at, resident.key);
      if (r < d) {
        // The resident is nearer its home than the carried entry: it moves on instead.
        std::swap(resident, carried);
        d = r;
      }
    }
  }

  // Sizes the index for the keys (keeping its size when it holds them) and enters every key.
  void Rebuild(std::span<const KeyId> keys) {
    uint32_t entries = std::max<uint32_t>(kFirstEntries, static_cast<uint32_t>(index.size()));
    while (Crowded(keys.size(), entries)) entries *= 2;
    index.assign(entries, Entry{0, 0});
    for (uint32_t slot = 0; slot < keys.size(); ++slot) Enter(keys[slot], slot);
  }

  // Takes out the entry at position `at`: pulls each displaced follower one entry nearer its home, then
  // lowers the slot of every key behind the leaving one.
  void Remove(uint32_t at) {
    const uint32_t mask = Mask();
    const uint32_t leaving = index[at].slot_plus_one;
    for (uint32_t next = (at + 1) & mask;
         index[next].slot_plus_one != 0 && Distance(next, index[next].key) != 0; next = (next + 1) & mask) {
      index[at] = index[next];
      at = next;
    }
    index[at] = Entry{0, 0};
    for (Entry& e : index) {
      if (e.slot_plus_one > leaving) --e.slot_plus_one;
    }
  }
};

PropertyShape::~PropertyShape() {
  delete key_map_;
  delete transitions_;
  delete dictionary_;
}

PropertyShape* PropertyShape::Empty() { return GetWorld<CoreWorld>().empty_shape; }

PropertyShape* PropertyShape::MakeTreeRoot() { return new PropertyShape(kNoKey, 0, nullptr, -1); }

void PropertyShape::DestroyTree(PropertyShape* root) {
  // A tree is at most kMaxTreeKeys deep; dictionaries are not in it (their objects own them).
  if (root->transitions_) {
    root->transitions_->ForEach([](const ShapeTransitionKey&, PropertyShape*& child) { DestroyTree(child); });
  }
  delete root;
}

void PropertyShape::BuildKeyMap() {
  key_map_ = new KeyMap(KeyMapSlotsFor(slot_ + 1));
  for (PropertyShape* s = this; s && s->slot_ >= 0; s = s->parent_) {
    key_map_->Insert(s->key_, PackEntry(s->slot_, s->attributes_));
  }
}

PropertyShape::Lookup PropertyShape::Find(KeyId key) {
  if (!key_map_) {
    if (dictionary_) {
      const int64_t at = dictionary_->Locate(key);
      if (at < 0) return {uint64_t{0xFFFFFFFF}};
      const uint32_t slot = dictionary_->index[static_cast<size_t>(at)].slot_plus_one - 1;
      return {PackEntry(static_cast<int32_t>(slot), dictionary_->attributes[slot])};
    }
    BuildKeyMap();
  }
  const auto r = key_map_->Find(key);
  return {r.found ? key_map_->ValueAt(r.slot) : uint64_t{0xFFFFFFFF}};
}

// The dictionary of this tree shape's keys (all kMaxTreeKeys of them) plus one more: it belongs to the
// object that grew past the tree, and the tree keeps no link to it.
PropertyShape* PropertyShape::MakeDictionary(KeyId key, uint8_t attributes) {
  auto* dictionary = new PropertyShape(kNoKey, 0, nullptr, kDictionarySlot);
  dictionary->dictionary_ = new Dictionary();
  const std::span<const KeyId> keys = GetKeys();
  dictionary->key_list_.reserve(keys.size() + 1);
  dictionary->key_list_.assign(keys.begin(), keys.end());
  dictionary->key_list_.push_back(key);
  dictionary->dictionary_->attributes.resize(keys.size() + 1);
  for (PropertyShape* s = this; s && s->slot_ >= 0; s = s->parent_) {
    dictionary->dictionary_->attributes[static_cast<size_t>(s->slot_)] = s->attributes_;
  }
  dictionary->dictionary_->attributes.back() = attributes;
  dictionary->dictionary_->Rebuild(dictionary->key_list_);
  return dictionary;
}

PropertyShape* PropertyShape::MakeChild(KeyId key, uint8_t attributes) {
  if (slot_ + 1 >= kMaxTreeKeys) return MakeDictionary(key, attributes);
  if (!key_map_) BuildKeyMap();
  auto* child = new PropertyShape(key, attributes, this, -1);
  child->key_map_ = std::exchange(key_map_, nullptr);
  child->key_map_->Insert(key, PackEntry(slot_ + 1, attributes));
  child->slot_ = slot_ + 1;
  if (!transitions_) transitions_ = new Transitions(kFirstTransitionSlots);
  transitions_->Insert({key, attributes}, child);
  return child;
}

PropertyShape* PropertyShape::AddKey(KeyId key, uint8_t attributes) {
  if (IsDictionary()) {
    ZT_ASSERT(!Find(key).found());
    key_list_.push_back(key);
    dictionary_->attributes.push_back(attributes);
    if (Dictionary::Crowded(key_list_.size(), dictionary_->index.size())) {
      dictionary_->Rebuild(key_list_);
    } else {
      dictionary_->Enter(key, static_cast<uint32_t>(key_list_.size() - 1));
    }
    return this;
  }
  if (transitions_) {
    if (PropertyShape** child = transitions_->Get({key, attributes})) return *child;
  }
  return MakeChild(key, attributes);
}

PropertyShape* PropertyShape::RemoveKey(KeyId key) {
  if (IsDictionary()) {
    const int64_t at = dictionary_->Locate(key);
    if (at >= 0) {
      const uint32_t slot = dictionary_->index[static_cast<size_t>(at)].slot_plus_one - 1;
      dictionary_->Remove(static_cast<uint32_t>(at));
      key_list_.erase(key_list_.begin() + slot);
      dictionary_->attributes.erase(dictionary_->attributes.begin() + slot);
      ++removal_count_;
    }
    return this;
  }
  if (!parent_) return this;
  if (key_ == key) return parent_;
  return parent_->RemoveKey(key)->AddKey(key_, attributes_);
}

std::span<const KeyId> PropertyShape::GetKeys() {
  if (IsDictionary()) return key_list_;
  if (key_list_.empty() && slot_ != -1) {
    key_list_.resize(static_cast<size_t>(slot_) + 1);
    for (PropertyShape* s = this; s && s->slot_ >= 0; s = s->parent_) {
      key_list_[static_cast<size_t>(s->slot_)] = s->key_;
    }
  }
  return key_list_;
}

size_t PropertyShape::KeyCount() {
  if (IsDictionary()) return key_list_.size();
  return static_cast<size_t>(slot_ + 1);
}

void PropertyShape::DestroyDictionary(PropertyShape* shape) {
  ZT_ASSERT(shape->IsDictionary());
  delete shape;
}

}  // namespace zt
