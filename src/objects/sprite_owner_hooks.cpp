// What the standard library and the sprite system ask of run-time instances: whether an object is one
// (instanceof), and the calling instance's image index and skeleton for sprite_get_uvs and the skeleton
// builtins, with the skeleton owner's animation events.
#include <optional>
#include <vector>

#include "core/script_object.h"
#include "core/zt_instance.h"
#include "core/ztval.h"
#include "objects/instance.h"
#include "objects/instance_sprite.h"
#include "objects/objects.h"
#include "sprites/sprites.h"
#include "stdlib/stdlib.h"

namespace zt {
namespace {

CInstance* InstanceOf(QXObjectBase* object) {
  return object != nullptr ? ValueAsCInstance(MakeObjectValue(object)) : nullptr;
}

}  // namespace

void InstallSpriteOwnerHooks() {
  SetInstanceTest([](QXObjectBase* object) { return ValueAsCInstance(MakeObjectValue(object)) != nullptr; });
  // sprite_get_uvs with a negative frame reads the calling instance's image_index.
  SpriteOwnerHooks& owners = GetSpriteOwnerHooks();
  owners.image_index = [](QXObjectBase* object) -> std::optional<float> {
    CInstance* instance = ValueAsCInstance(MakeObjectValue(object));
    if (instance == nullptr) return std::nullopt;
    return instance->GetSpriteComponent()->PeekImageIndex();
  };
  // sprite_replace: the boxes of instances whose mask (or, without one, sprite) it changed: active,
  // deactivated and persistent alike.
  owners.mark_boxes_using = [](int32_t sprite_index) {
    const InstanceRoom* room = GetCurrentInstanceRoom();
    if (room == nullptr) return;
    for (const std::vector<CInstance*>* list :
         {&room->ActiveInstances(), &room->DeactivatedInstances(), &room->PersistentInstances()}) {
      for (CInstance* instance : *list) {
        if (instance->GetSpriteComponent()->GetCollisionSpriteIndex() == sprite_index) instance->SetBBoxDirty(true);
      }
    }
  };
  // The skeleton builtins reach the calling instance's skeleton instance and image_index.
  owners.skeleton_of = [](QXObjectBase* object, bool* is_instance) -> CSkeletonInstance* {
    CInstance* instance = ValueAsCInstance(MakeObjectValue(object));
    *is_instance = instance != nullptr;
    return instance ? instance->GetSpriteComponent()->GetSkeleton() : nullptr;
  };
  owners.set_image_index = [](QXObjectBase* object, float value) {
    if (CInstance* instance = ValueAsCInstance(MakeObjectValue(object))) instance->GetSpriteComponent()->SetImageIndex(value);
  };
  owners.pose_of = [](QXObjectBase* object, SkeletonOwnerPose* out) {
    CInstance* instance = InstanceOf(object);
    if (instance == nullptr) return false;
    InstanceSpriteState* sprite = instance->GetSpriteComponent();
    *out = {sprite->GetSprite(), sprite->GetSkeleton(), sprite->PeekImageIndex(), instance->x(), instance->y(),
            instance->image_xscale(), instance->image_yscale(), instance->image_angle()};
    return true;
  };
  // Animation-update (other 58) and animation-event (other 59) handlers of the skeleton's owner.
  owners.animation_update = [](ZTInstance* owner) { static_cast<CInstance*>(owner)->PerformEvent(7, 58, nullptr); };
  owners.animation_event = [](ZTInstance* owner) { static_cast<CInstance*>(owner)->PerformEvent(7, 59, nullptr); };
  owners.image_speed = [](ZTInstance* owner) -> double {
    // Skeleton instances are only ever owned by run-time instances.
    return owner ? static_cast<CInstance*>(owner)->GetSpriteComponent()->GetImageSpeed() : 0.0;
  };
}

}  // namespace zt
