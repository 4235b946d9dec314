// A room's instance definitions: per-definition fields and shared looks, copied on change.
#include "rooms/instance_definitions.h"

#include <algorithm>
#include <cstring>

#include "rooms/room.h"

namespace zt {
namespace {

// How many of the latest looks a new definition is compared with. Rooms place their instances object by
// object or mixed among a few objects; a look met again after more are added is stored again, which costs
// only the room's memory.
constexpr size_t kLooksCompared = 8;

}  // namespace

uint32_t InstanceDefinitions::Store::LookOf(const InstanceDefinition& d) {
  const Look look{d.object_index, d.creation_code, d.xscale,       d.yscale,          d.image_speed,
                  d.image_index,  d.colour,        d.angle,        d.pre_creation_code};
  static_assert(sizeof(Look) == 9 * 4, "looks compare as bytes: no padding");
  const size_t first = looks.size() > kLooksCompared ? looks.size() - kLooksCompared : 0;
  for (size_t i = looks.size(); i-- > first;) {
    if (std::memcmp(&looks[i], &look, sizeof(Look)) == 0) return static_cast<uint32_t>(i);
  }
  looks.push_back(look);
  return static_cast<uint32_t>(looks.size() - 1);
}

InstanceDefinitions::InstanceDefinitions() : shared_(std::make_shared<Store>()) {}

InstanceDefinitions::operator const std::vector<InstanceDefinition>&() const {
  Store& store = *shared_;
  if (!store.as_vector) store.as_vector = std::make_unique<std::vector<InstanceDefinition>>(begin(), end());
  return *store.as_vector;
}

InstanceDefinitions::Store& InstanceDefinitions::Own() {
  if (shared_.use_count() > 1) {
    auto own = std::make_shared<Store>();
    own->placed = shared_->placed;
    own->looks = shared_->looks;
    shared_ = std::move(own);
  }
  shared_->as_vector.reset();
  return *shared_;
}

void InstanceDefinitions::push_back(const InstanceDefinition& d) {
  Store& store = Own();
  const uint32_t look = store.LookOf(d);
  store.placed.push_back({d.name_key, d.x, d.y, d.id, look});
}

void InstanceDefinitions::reserve(size_t n) { Own().placed.reserve(n); }

void InstanceDefinitions::resize(size_t n) {
  if (n <= size()) {
    Own().placed.resize(n);
    return;
  }
  while (size() < n) push_back(InstanceDefinition{});
}

void InstanceDefinitions::clear() {
  if (shared_.use_count() > 1) {
    shared_ = std::make_shared<Store>();
  } else {
    shared_->placed.clear();
    shared_->looks.clear();
    shared_->as_vector.reset();
  }
}

DefinitionsWalk::DefinitionsWalk(const CRoomZT* room) : walked_(room->instance_definitions) {}

}  // namespace zt
