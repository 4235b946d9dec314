// The collision component every instance embeds: its bounding box, its solid flag, its place in its
// collision space's tree and its links in the dirty-box and candidate lists of the collision system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "objects/motion.h"

namespace zt {

class CInstance;
class CollisionComponent;

// A list of components in front-insertion order; a component is in each list at most once. The members
// sit in an array whose back is the front of the list, so a walk reads pointers in a row rather than one
// record after another; a member that leaves or moves to the front leaves a null behind. Before the array
// would grow, the nulls at its start (members moved to the front in the order they were pushed, as every
// moved box is each step) are cut off, the slot numbers of the others staying as they are; the array is
// compacted (its order kept, its members renumbered) when the nulls outnumber the members or when nulls
// elsewhere make an eighth of it.
struct CollisionList {
  std::vector<CollisionComponent*> entries;
  size_t members = 0;
  // The slot number of the array's first entry (slot numbers wrap round at 2^32).
  uint32_t base = 0;

  bool empty() const { return members == 0; }
};

// Where a component sits in a list: its slot number, its place in the list's array counted from the
// array's base. Each link of the component belongs to
// one list of the collision state (the dirty link to the dirty-box list, the candidate link to the
// candidate list), so the link names only the slot.
struct CollisionLink {
  static constexpr uint32_t kUnlinked = UINT32_MAX;
  uint32_t slot = kUnlinked;

  bool linked() const { return slot != kUnlinked; }
};

class CollisionComponent {
 public:
  CollisionComponent() = default;
  CollisionComponent(const CollisionComponent&) = delete;
  CollisionComponent& operator=(const CollisionComponent&) = delete;
  // Leaves both lists, so that no list ever reaches a freed instance.
  ~CollisionComponent();

  // The box, recomputed first when the owner's box is marked dirty (with tree upkeep).
  BBox GetBBox();
  // Recomputes the box and the precise byte from the collision sprite and the pose, clears the owner's
  // dirty mark and, when asked and the box came from a sprite, updates the owner's tree entry.
  void ComputeBBox(bool update_tree);
  // Brings the box up to date before a test.
  void Refresh(bool update_tree);

  // Whether this instance's shape meets the other's; with refresh both boxes are brought up to date.
  bool TestInstance(CInstance* other, bool refresh);
  bool TestPoint(float px, float py, bool precise);
  bool TestRectangle(float x1, float y1, float x2, float y2, bool precise);
  // The ellipse inscribed in the rectangle.
  bool TestEllipse(float x1, float y1, float x2, float y2, bool precise);
  bool TestLine(float x1, float y1, float x2, float y2, bool precise);

  // The instance that embeds the component (defined with CInstance).
  CInstance* owner() const;

  // What a moved instance's box upkeep reads first; the candidate link, used only by instances whose
  // objects can pair, last.
  CollisionLink dirty_link;
  int32_t pass_stamp = -1;
  BBox bbox;
  uint8_t solid = 0;
  uint8_t precise = 0;
  uint8_t in_tree = 0;
  CollisionLink candidate_link;
};

// List upkeep, always with the list the link belongs to: PushFront first unlinks the component from the
// list; PopFront unlinks and answers the front member, null when the list is empty.
void CollisionListPushFront(CollisionList& list, CollisionComponent* c, CollisionLink CollisionComponent::*link);
void CollisionListUnlink(CollisionList& list, CollisionComponent* c, CollisionLink CollisionComponent::*link);
CollisionComponent* CollisionListPopFront(CollisionList& list, CollisionLink CollisionComponent::*link);

}  // namespace zt
