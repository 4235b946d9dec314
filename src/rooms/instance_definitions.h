// The instances an author placed in a room, as the room keeps them.
//
// A room can hold many thousands of placed instances, and most of them differ only in name, place and id.
// Each definition keeps its place (8 bytes); ids and name keys are kept per run of definitions whose ids and
// name keys each go up by one from the run's first (placed instances come with ascending ids and names that
// were interned one after the other), and the rest (object, creation scripts and image settings, the
// definition's look) once for the definitions that share it. Copies of a room's definitions share one store
// until one of them is changed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

namespace zt {

// One instance an author placed in the room.
struct InstanceDefinition {
  int32_t name_key = -1;
  int32_t x = 0, y = 0;
  int32_t object_index = -1;
  int32_t id = 0;
  int32_t creation_code = -1;
  float xscale = 1, yscale = 1;
  float image_speed = 1;
  int32_t image_index = 0;
  uint32_t colour = 0xFFFFFFFF;
  float angle = 0;
  int32_t pre_creation_code = -1;
};

// A room's instance definitions, in order. Reading gives whole definitions by value. A working copy, which
// seldom changes its room's definitions, shares the room's store and holds none of its own.
class InstanceDefinitions {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = InstanceDefinition;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = InstanceDefinition;

    Iterator(const InstanceDefinitions* owner, size_t at) : owner_(owner), at_(at) {}
    InstanceDefinition operator*() const { return (*owner_)[at_]; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }

   private:
    const InstanceDefinitions* owner_;
    size_t at_;
  };

  InstanceDefinitions();
  // A copy shares the store; a move is a copy, so no room is ever left without one.
  InstanceDefinitions(const InstanceDefinitions&) = default;
  InstanceDefinitions& operator=(const InstanceDefinitions&) = default;

  size_t size() const { return shared_->places.size(); }
  bool empty() const { return shared_->places.empty(); }
  InstanceDefinition operator[](size_t i) const {
    const Store& store = *shared_;
    const Store::Run& run = store.RunOf(i);
    const Store::Place& p = store.places[i];
    const Store::Look& l = store.looks[run.look];
    const uint32_t k = static_cast<uint32_t>(i - run.start);
    return {Store::Step(run.first_name_key, k), p.x, p.y, l.object_index, Store::Step(run.first_id, k),
            l.creation_code, l.xscale, l.yscale, l.image_speed, l.image_index, l.colour, l.angle,
            l.pre_creation_code};
  }
  // What a search by id reads, without assembling whole definitions.
  int32_t IdAt(size_t i) const {
    const Store::Run& run = shared_->RunOf(i);
    return Store::Step(run.first_id, static_cast<uint32_t>(i - run.start));
  }
  int32_t NameKeyAt(size_t i) const {
    const Store::Run& run = shared_->RunOf(i);
    return Store::Step(run.first_name_key, static_cast<uint32_t>(i - run.start));
  }
  // The first index whose id is not below `id`, for definitions whose ids ascend.
  size_t LowerBoundId(int32_t id) const;
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }
  // The definitions as one vector, made on first request and kept, for every copy sharing the store, until
  // the store changes (a change invalidates it, as it would a vector's elements).
  operator const std::vector<InstanceDefinition>&() const;  // NOLINT: reads see a vector

  void push_back(const InstanceDefinition& d);
  void reserve(size_t n);
  // Cuts the list to n definitions, or adds default ones up to n.
  void resize(size_t n);
  void clear();

 private:
  struct Store {
    // What one definition keeps of its own.
    struct Place {
      int32_t x, y;
    };
    // Definitions from `start` to the next run's start: the k-th of them has id first_id + k, name key
    // first_name_key + k, and the run's look.
    struct Run {
      uint32_t start;
      int32_t first_id, first_name_key;
      uint32_t look;  // index in looks
    };
    // What definitions share; compared bit for bit (a -0 scale is not a 0 one).
    struct Look {
      int32_t object_index, creation_code;
      float xscale, yscale, image_speed;
      int32_t image_index;
      uint32_t colour;
      float angle;
      int32_t pre_creation_code;
    };
    std::vector<Place> places;
    std::vector<Run> runs;  // by start; the first starts at 0
    std::vector<Look> looks;
    std::unique_ptr<std::vector<InstanceDefinition>> as_vector;

    // The value k steps after `first`, as the run stored it (no run ever passes the int32 range).
    static int32_t Step(int32_t first, uint32_t k) {
      return static_cast<int32_t>(static_cast<uint32_t>(first) + k);
    }
    // The run holding definition i (< the number of definitions).
    const Run& RunOf(size_t i) const {
      if (runs.size() == 1) return runs.front();
      const auto after = std::upper_bound(runs.begin(), runs.end(), i,
                                          [](size_t at, const Run& run) { return at < run.start; });
      return *(after - 1);
    }
    uint32_t LookOf(const InstanceDefinition& d);
  };

  Store& Own();
  std::shared_ptr<Store> shared_;
};

class CRoomZT;

// Reads a room's instance definitions as they were when the walk began: the walk shares them, so a
// change made meanwhile (by a script that creation runs) gives the room a store of its own.
class DefinitionsWalk {
 public:
  explicit DefinitionsWalk(const CRoomZT* room);

  size_t size() const { return walked_.size(); }
  InstanceDefinition operator[](size_t i) const { return walked_[i]; }

 private:
  const InstanceDefinitions walked_;
};

}  // namespace zt
