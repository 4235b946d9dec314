// The objects fixture with the motion family registered, three small paths in the path table and the real
// collision system over real sprites: movers are instances with an 8 × 8 box, walls instances whose box is
// a one-pixel sprite scaled to the wall.
#pragma once

#include <string>
#include <vector>

#include "object_test_support.h"
#include "objects/collision.h"
#include "objects/motion.h"
#include "objects/objects.h"
#include "objects/path_resource.h"
#include "sprites/sprites.h"

namespace zt::testing_support {

// A wall: a box that instances may not overlap (touching is allowed).
struct Wall {
  float left, top, right, bottom;
  CInstance* instance = nullptr;  // the instance that stands for it in hits
};

class MotionTest : public ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    RegisterBuiltinFamily(kMotionFamily);
    InstallCollisionComponentHooks();
    // Open straight paths at point speed 100, ids 0, 1 and 2.
    for (std::vector<PathPoint> points : {std::vector<PathPoint>{{0, 0, 100}, {100, 0, 100}, {100, 50, 100}},
                                          std::vector<PathPoint>{{0, 0, 100}, {100, 0, 100}},
                                          std::vector<PathPoint>{{5, 5, 100}}}) {
      NewCPathZT()->LoadFields(0, false, 4, std::move(points));
    }
    wall_object_ = Object("obj_wall");
    wall_object_->GetSpriteSettings()->sprite_index = BoxSprite(0, 0, 1, 1);
    mover_object_ = Object("obj_mover");
    mover_object_->GetSpriteSettings()->sprite_index = BoxSprite(0, 0, 8, 8);
    RunObjectPostLoadSteps();
    Collision_OnGameLoaded();
  }
  void TearDown() override {
    CSpriteZT::Table().DestroyAll();
    ObjectsTest::TearDown();
  }

  static MovementComponent& Motion(CInstance* i) { return *i->GetMovementComponent(); }
  CInstance* NewInstance(float x = 0, float y = 0, CObjectZT* object = nullptr) {
    CInstance* i = room_.Create(object ? object : mover_object_);
    i->SetImageXScale(1);  // as a room's instance definition gives it
    i->SetImageYScale(1);
    i->SetPosition(x, y);
    i->SavePreviousPosition();
    return i;
  }
  // An object whose end-of-path event counts into path_events_.
  CObjectZT* EndOfPathCounter() {
    if (counter_object_ == nullptr) {
      counter_object_ = Object("obj_path_counter");
      Handle(counter_object_, kEventOther, 8, Script([this](ztval) { ++path_events_; }));
      RunObjectPostLoadSteps();
    }
    return counter_object_;
  }
  // A wall; solid walls block place_free, every wall blocks place_empty and meets walls_target().
  Wall& AddWall(float left, float top, float right, float bottom, bool solid = true) {
    CInstance* wall = NewInstance(left, top, wall_object_);
    wall->SetImageXScale(right - left);
    wall->SetImageYScale(bottom - top);
    Collision_SetSolid(wall, solid);
    walls_.push_back({left, top, right, bottom, wall});
    return walls_.back();
  }
  // The target value that names every wall.
  ztval walls_target() const { return GetObjectAssetValue(wall_object_->index()); }
  // A rectangle-collision sprite in the sprite table whose box runs from (left, top) up to, not including,
  // (right, bottom) from its origin at the top-left corner.
  static int32_t BoxSprite(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    auto* s = static_cast<CSpriteZT*>(CSpriteZT::Create());
    s->width = right;
    s->height = bottom;
    s->frameCount = 1;
    s->frames.assign(1, nullptr);
    s->bBoxLeft = static_cast<float>(left);
    s->bBoxTop = static_cast<float>(top);
    s->bBoxRight = static_cast<float>(right - 1);
    s->bBoxBottom = static_cast<float>(bottom - 1);
    return s->index();
  }

  std::vector<Wall> walls_;
  int path_events_ = 0;

 private:
  CObjectZT* wall_object_ = nullptr;
  CObjectZT* mover_object_ = nullptr;
  CObjectZT* counter_object_ = nullptr;
};

}  // namespace zt::testing_support
