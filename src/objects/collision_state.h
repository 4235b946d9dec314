// The collision system's state in the objects' world: the three trees, the candidate and dirty-box
// lists, the pair list of the pass and the set of object pairs with collision events.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "objects/collision_component.h"
#include "objects/rtree.h"

namespace zt {

class CInstance;

using CollisionTree = RTree<CInstance*, float, float, 6, 2>;

inline constexpr int32_t kCollisionSpaceCount = 3;
// Object collision flags.
inline constexpr uint32_t kObjectHasCollisionEvents = 0x08;
inline constexpr uint32_t kObjectTreeAllowed = 0x10;
inline constexpr uint32_t kObjectTrackedOnDemand = 0x20;
inline constexpr uint32_t kObjectTreeTracked = kObjectHasCollisionEvents | kObjectTrackedOnDemand;
// More removals than this in one step drop the trees and rebuild them afterwards.
inline constexpr int32_t kRemovalsBeforeRebuild = 250;

struct CollisionState {
  std::unique_ptr<CollisionTree> trees[kCollisionSpaceCount];
  bool track_all_objects = false;
  bool compatibility_mode = false;
  bool drop_flag = false;
  CollisionList candidates;
  CollisionList dirty;
  std::vector<std::pair<CInstance*, CInstance*>> pairs;
  int32_t pass_counter = 0;
  // (smaller object index, larger object index) of the objects with collision events between them.
  std::unordered_set<uint64_t> object_pairs;
  // By object index, built with the pairs: 1 when the object or an ancestor has a collision event or is
  // named by one. Only instances of such objects can be in a gathered pair, so only they need to be
  // collision candidates. Objects beyond its end count as 1.
  std::vector<uint8_t> object_may_pair;
};

}  // namespace zt
