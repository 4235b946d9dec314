// The type-tag registry.
#include "core/type_tags.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/core.h"

namespace zt {
namespace {

// Keeps class tags as a tree in one fixed array indexed by id, where a registered record points at
// its parent's slot. Registration picks an id, flags the parent and writes the record one level
// deeper, so a parent must be registered before its children. Ancestry tests then climb those
// pointers.
constexpr uint16_t kFirstDynamicId = 16;

struct TypeTagRegistry {
  TypeTagRecord records[kMaxTypeTags] = {};
  uint16_t next_id = kFirstDynamicId;
};

// Registrations happen on the start-up thread (static initialisation and first use of a getter).
TypeTagRegistry& Registry() {
  // Process-wide: a class's tag is registered once and stays valid in every runtime.
  static TypeTagRegistry registry;
  return registry;
}

}  // namespace

void AssertionFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "Assertion failed: %s at %s:%d\n", condition, file, line);
  std::abort();
}

uint16_t RegisterTypeTag(uint16_t parent, const char* name, uint16_t fixed_id) {
  TypeTagRegistry& registry = Registry();
  uint16_t id = fixed_id;
  if (id == 0) {
    if (registry.next_id >= kMaxTypeTags) {
      throw std::length_error("type tag registry is full: cannot register \"" + std::string(name ? name : "") +
                              "\" beyond " + std::to_string(kMaxTypeTags) + " tags");
    }
    id = registry.next_id++;
  }
  // A fixed id must be below 16, or the counter could later hand out the same id and overwrite its
  // record.
  ZT_ASSERT(id < kFirstDynamicId || fixed_id == 0);
  ZT_ASSERT(parent < kMaxTypeTags);
  TypeTagRecord& parent_record = registry.records[parent];
  parent_record.has_children = true;
  registry.records[id] = {&parent_record, static_cast<uint16_t>(parent_record.depth + 1), false, name};
  return id;
}

uint16_t RegisterRootTypeTag(const char* name) { return RegisterTypeTag(0, name, 0); }

const TypeTagRecord& GetTypeTagRecord(uint16_t id) {
  ZT_ASSERT(id < kMaxTypeTags);
  return Registry().records[id];
}

bool TypeTagIsA(const TypeTagRecord& derived, const TypeTagRecord& base) {
  if (!base.has_children) return false;
  const TypeTagRecord* current = &derived;
  // Depth bounds the climb: from depth 3 to a base at depth 1 takes at most two steps, and equal
  // depths take none, so a record never matches itself.
  while (current->depth > base.depth) {
    current = current->parent;
    if (current == &base) return true;
  }
  return false;
}

}  // namespace zt
