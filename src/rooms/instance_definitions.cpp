// A room's instance definitions: places, runs of ids and name keys, shared looks, copied on change.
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
    own->places = shared_->places;
    own->runs = shared_->runs;
    own->looks = shared_->looks;
    shared_ = std::move(own);
  }
  shared_->as_vector.reset();
  return *shared_;
}

size_t InstanceDefinitions::LowerBoundId(int32_t id) const {
  const Store& store = *shared_;
  const std::vector<Store::Run>& runs = store.runs;
  // The first run whose last id is not below `id`: every run before it lies wholly below.
  const auto run = std::partition_point(runs.begin(), runs.end(), [&](const Store::Run& r) {
    const size_t end = &r == &runs.back() ? store.places.size() : (&r + 1)->start;
    return Store::Step(r.first_id, static_cast<uint32_t>(end - r.start - 1)) < id;
  });
  if (run == runs.end()) return size();
  if (id <= run->first_id) return run->start;
  return run->start + static_cast<size_t>(int64_t{id} - run->first_id);
}

void InstanceDefinitions::push_back(const InstanceDefinition& d) {
  Store& store = Own();
  const uint32_t look = store.LookOf(d);
  const size_t at = store.places.size();
  store.places.push_back({d.x, d.y});
  if (!store.runs.empty()) {
    const Store::Run& last = store.runs.back();
    const int64_t k = static_cast<int64_t>(at - last.start);
    if (last.look == look && last.first_id + k == d.id && last.first_name_key + k == d.name_key) return;
  }
  store.runs.push_back({static_cast<uint32_t>(at), d.id, d.name_key, look});
}

void InstanceDefinitions::reserve(size_t n) { Own().places.reserve(n); }

void InstanceDefinitions::resize(size_t n) {
  if (n <= size()) {
    Store& store = Own();
    store.places.resize(n);
    const auto cut = std::lower_bound(store.runs.begin(), store.runs.end(), n,
                                      [](const Store::Run& run, size_t at) { return run.start < at; });
    store.runs.erase(cut, store.runs.end());
    return;
  }
  while (size() < n) push_back(InstanceDefinition{});
}

void InstanceDefinitions::clear() {
  if (shared_.use_count() > 1) {
    shared_ = std::make_shared<Store>();
  } else {
    shared_->places.clear();
    shared_->runs.clear();
    shared_->looks.clear();
    shared_->as_vector.reset();
  }
}

DefinitionsWalk::DefinitionsWalk(const CRoomZT* room) : walked_(room->instance_definitions) {}

}  // namespace zt
