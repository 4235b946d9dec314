// The shape tree, its key maps and dictionaries.
#include "core/property_shape.h"

#include <utility>

#include "core/core.h"
#include "core/core_world.h"

namespace zt {
namespace {

uint64_t PackEntry(int32_t slot, uint8_t attributes) {
  return static_cast<uint32_t>(slot) | uint64_t{attributes} << 32;
}
int32_t EntrySlot(uint64_t entry) { return static_cast<int32_t>(static_cast<uint32_t>(entry)); }
uint8_t EntryAttributes(uint64_t entry) { return static_cast<uint8_t>(entry >> 32); }

// Most shapes have one child and few keys: small tables to start with, doubled as they fill (the tables
// grow past 60 % occupancy). A 128-slot first table for every shape cost megabytes of zeroed pages at start-up.
constexpr uint32_t kFirstTransitionSlots = 4;

uint32_t KeyMapSlotsFor(int32_t key_count) {
  uint32_t slots = 8;
  while (static_cast<float>(key_count) > static_cast<float>(slots) * 0.6f) slots *= 2;
  return slots;
}

}  // namespace

PropertyShape::~PropertyShape() {
  delete key_map_;
  delete transitions_;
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
  if (!key_map_) BuildKeyMap();
  const auto r = key_map_->Find(key);
  return {r.found ? key_map_->ValueAt(r.slot) : uint64_t{0xFFFFFFFF}};
}

PropertyShape* PropertyShape::MakeChild(KeyId key, uint8_t attributes) {
  if (!key_map_) BuildKeyMap();
  auto* child = new PropertyShape(key, attributes, this, -1);
  child->key_map_ = std::exchange(key_map_, nullptr);
  child->key_map_->Insert(key, PackEntry(slot_ + 1, attributes));
  if (slot_ + 1 >= kMaxTreeKeys) {
    child->slot_ = kDictionarySlot;
    child->parent_ = nullptr;
    child->key_ = kNoKey;
    return child;
  }
  child->slot_ = slot_ + 1;
  if (!transitions_) transitions_ = new Transitions(kFirstTransitionSlots);
  transitions_->Insert({key, attributes}, child);
  return child;
}

PropertyShape* PropertyShape::AddKey(KeyId key, uint8_t attributes) {
  if (IsDictionary()) {
    key_map_->Insert(key, PackEntry(static_cast<int32_t>(key_map_->count()), attributes));
    key_list_.clear();
    return this;
  }
  if (transitions_) {
    if (PropertyShape** child = transitions_->Get({key, attributes})) return *child;
  }
  return MakeChild(key, attributes);
}

PropertyShape* PropertyShape::RemoveKey(KeyId key) {
  if (IsDictionary()) {
    int32_t removed = -1;
    key_map_->Remove(key, [&](uint64_t& entry) { removed = EntrySlot(entry); });
    if (removed >= 0) {
      key_map_->ForEach([&](KeyId, uint64_t& entry) {
        if (EntrySlot(entry) > removed) entry = PackEntry(EntrySlot(entry) - 1, EntryAttributes(entry));
      });
    }
    key_list_.clear();
    return this;
  }
  if (!parent_) return this;
  if (key_ == key) return parent_;
  return parent_->RemoveKey(key)->AddKey(key_, attributes_);
}

std::span<const KeyId> PropertyShape::GetKeys() {
  if (IsDictionary()) {
    if (key_list_.size() != key_map_->count()) {
      key_list_.assign(key_map_->count(), kNoKey);
      key_map_->ForEach(
          [&](KeyId k, uint64_t entry) { key_list_[static_cast<size_t>(EntrySlot(entry))] = k; });
    }
  } else if (key_list_.empty() && slot_ != -1) {
    key_list_.resize(static_cast<size_t>(slot_) + 1);
    for (PropertyShape* s = this; s && s->slot_ >= 0; s = s->parent_) {
      key_list_[static_cast<size_t>(s->slot_)] = s->key_;
    }
  }
  return key_list_;
}

size_t PropertyShape::KeyCount() {
  if (IsDictionary()) return key_map_->count();
  return static_cast<size_t>(slot_ + 1);
}

void PropertyShape::DestroyDictionary(PropertyShape* shape) {
  ZT_ASSERT(shape->IsDictionary());
  delete shape;
}

}  // namespace zt
