// What the standard library and the sprite system ask of run-time instances: whether an object is one
// (instanceof), and the animation events a skeleton's posing runs on its owner.
#include "core/script_object.h"
#include "core/zt_instance.h"
#include "core/ztval.h"
#include "objects/instance.h"
#include "objects/objects.h"
#include "sprites/sprites.h"
#include "stdlib/stdlib.h"

namespace zt {

void InstallInstanceCalls() {
  SetInstanceTest([](QXObjectBase* object) { return ValueAsCInstance(MakeObjectValue(object)) != nullptr; });
  // Animation-update (other 58) and animation-event (other 59) handlers of the skeleton's owner, which is
  // always a run-time instance.
  SetSkeletonOwnerEventRunner([](ZTInstance* owner, SkeletonOwnerEvent event) {
    static_cast<CInstance*>(owner)->PerformEvent(7, event == SkeletonOwnerEvent::AnimationUpdate ? 58 : 59, nullptr);
  });
}

}  // namespace zt
