// Property shapes: which own keys an object has, each key's slot index and attribute byte.
//
// Shapes form a tree rooted at the shared empty shape; each tree shape is its parent plus one key, in
// the next slot, reached through the parent's transition table, so objects built alike share shapes and
// a (shape, slot) pair can be cached. Tree shapes are immutable and live as long as the runtime, whose
// core world owns the tree. The 33rd key moves an object to a dictionary shape of its own, changed in
// place and destroyed with the object's properties. A dictionary keeps its keys in slot order with an index
// of 4-byte entries beside them, so a large object (the global object holding every placed instance's
// name) costs about a dozen bytes a key.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/forward.h"
#include "core/hash_map.h"

namespace zt {

// A transition's key: the added key id and its attribute byte.
struct ShapeTransitionKey {
  KeyId key;
  uint8_t attributes;
  friend bool operator==(ShapeTransitionKey a, ShapeTransitionKey b) {
    return a.key == b.key && a.attributes == b.attributes;
  }
};

template <>
struct CHashKey<ShapeTransitionKey> {
  static int32_t Hash(ShapeTransitionKey k) {
    const uint32_t a = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(k.attributes)));
    return hash_map_detail::Positive((a * 0x3C6EF362u + 2u) ^ (k.key * 0x9E3779B1u + 1u));
  }
  static bool Equal(ShapeTransitionKey a, ShapeTransitionKey b) { return a == b; }
};

class PropertyShape {
 public:
  // Tree shapes hold at most this many keys; the next key makes a dictionary.
  static constexpr int32_t kMaxTreeKeys = 32;

  // A key map entry as it is stored (slot in bits 0-31, attribute byte in bits 32-39), so that a lookup
  // returns in one register.
  struct Lookup {
    uint64_t entry;
    bool found() const { return slot() >= 0; }
    int32_t slot() const { return static_cast<int32_t>(static_cast<uint32_t>(entry)); }  // -1 when not found
    uint8_t attributes() const { return static_cast<uint8_t>(entry >> 32); }
  };

  // The shared empty shape every new or cleared object starts with: the root of the installed runtime's tree.
  static PropertyShape* Empty();
  // A new tree's root, and the end of a tree: the root and every shape reached through its transitions.
  static PropertyShape* MakeTreeRoot();
  static void DestroyTree(PropertyShape* root);

  Lookup Find(KeyId key);
  bool HasKey(KeyId key) { return Find(key).found(); }
  PropertyShape* AddKey(KeyId key, uint8_t attributes);
  // The key must be present.
  PropertyShape* RemoveKey(KeyId key);
  // Key ids in slot order.
  std::span<const KeyId> GetKeys();
  size_t KeyCount();

  bool IsCacheable() const { return slot_ != kDictionarySlot; }
  bool IsDictionary() const { return slot_ == kDictionarySlot; }
  // How many keys a dictionary has lost. A dictionary changes in place, and only a removal moves keys to
  // other slots (the later ones down by one): a slot found in it holds the same key while the count stays
  // what it was. Tree shapes never change and count 0.
  uint32_t removal_count() const { return removal_count_; }
  PropertyShape* parent() const { return parent_; }
  int32_t slot() const { return slot_; }

  // Dictionary shapes belong to one object, which destroys them; tree shapes go with their tree.
  static void DestroyDictionary(PropertyShape* shape);

 private:
  static constexpr int32_t kDictionarySlot = -2;
  // Key map entry: slot index in the low 32 bits, attribute byte in bits 32-39.
  using KeyMap = CHashMap<KeyId, uint64_t>;
  using Transitions = CHashMap<ShapeTransitionKey, PropertyShape*>;
  struct Dictionary;

  PropertyShape(KeyId key, uint8_t attributes, PropertyShape* parent, int32_t slot)
      : key_(key), attributes_(attributes), parent_(parent), slot_(slot) {}
  ~PropertyShape();
  PropertyShape(const PropertyShape&) = delete;
  PropertyShape& operator=(const PropertyShape&) = delete;

  void BuildKeyMap();
  PropertyShape* MakeChild(KeyId key, uint8_t attributes);
  PropertyShape* MakeDictionary(KeyId key, uint8_t attributes);

  KeyId key_;
  uint8_t attributes_;
  PropertyShape* parent_;
  int32_t slot_;
  uint32_t removal_count_ = 0;
  // Owned (plain pointers keep this header free of <memory>). The key map belongs to one tree shape at a
  // time: a new child takes its parent's map. A dictionary has no key map but its own index and
  // attribute bytes, and its key list is always whole.
  KeyMap* key_map_ = nullptr;
  std::vector<KeyId> key_list_;
  Transitions* transitions_ = nullptr;
  Dictionary* dictionary_ = nullptr;
};

}  // namespace zt
