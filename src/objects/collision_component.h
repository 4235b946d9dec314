// The collision component every instance embeds: its bounding box, its solid flag, its place in its
// collision space's tree and its links in the dirty-box and candidate lists of the collision system.
#pragma once

#include <cstdint>

#include "objects/motion.h"

namespace zt {

class CInstance;
class CollisionComponent;

// An intrusive list of components in front-insertion order; a component is in each list at most once.
struct CollisionList {
  CollisionComponent* head = nullptr;
};

struct CollisionLink {
  CollisionComponent* next = nullptr;
  CollisionComponent* prev = nullptr;
  CollisionList* list = nullptr;

  bool linked() const { return list != nullptr; }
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

  CInstance* owner = nullptr;
  CollisionLink candidate_link;
  CollisionLink dirty_link;
  BBox bbox;
  int32_t pass_stamp = -1;
  uint8_t solid = 0;
  uint8_t precise = 0;
  uint8_t in_tree = 0;
};

// List upkeep: PushFront first unlinks the component from the list it is in.
void CollisionListPushFront(CollisionList& list, CollisionComponent* c, CollisionLink CollisionComponent::*link);
void CollisionListUnlink(CollisionComponent* c, CollisionLink CollisionComponent::*link);

}  // namespace zt
