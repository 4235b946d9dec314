// The overlap test of physics_test_overlap: one instance's shapes, placed anew, against another's as they are.
#include <box2d/box2d.h>

#include <cmath>

#include "physics/physics_object.h"
#include "physics/physics_state.h"
#include "physics/physics_world.h"

namespace zt {

bool RoomPhysicsWorld::TestOverlap(const CInstance* a, const CInstance* b, float x, float y, float angle) {
  const CPhysicsObject* pa = GetPhysicsObject(a);
  const CPhysicsObject* pb = GetPhysicsObject(b);
  if (pa == nullptr || pb == nullptr || pa->body() == nullptr || pb->body() == nullptr) return false;
  // A placement that is no finite transform overlaps nothing.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(angle)) return false;
  const b2Transform placed(b2Vec2(x, y), b2Rot(angle));
  const b2Transform& where_b = pb->body()->GetTransform();
  for (const b2Fixture* fa = pa->body()->GetFixtureList(); fa != nullptr; fa = fa->GetNext()) {
    // Only child 0 takes part, so a chain is tested with its first edge; a chain without one is skipped.
    if (fa->GetShape()->GetChildCount() < 1) continue;
    for (const b2Fixture* fb = pb->body()->GetFixtureList(); fb != nullptr; fb = fb->GetNext()) {
      if (fb->GetShape()->GetChildCount() < 1) continue;
      if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, placed, where_b)) return true;
    }
  }
  return false;
}

}  // namespace zt
