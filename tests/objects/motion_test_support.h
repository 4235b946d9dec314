// The objects fixture with the motion family registered, three small paths in the path table and a fake
// collision world of walls, installed as the services motion reads.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "object_test_support.h"
#include "objects/motion.h"
#include "objects/path_resource.h"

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
    current_motion_ = this;
    // Open straight paths at point speed 100, ids 0, 1 and 2.
    for (std::vector<PathPoint> points : {std::vector<PathPoint>{{0, 0, 100}, {100, 0, 100}, {100, 50, 100}},
                                          std::vector<PathPoint>{{0, 0, 100}, {100, 0, 100}},
                                          std::vector<PathPoint>{{5, 5, 100}}}) {
      NewCPathZT()->LoadFields(0, false, 4, std::move(points));
    }
    MotionServices& services = GetMotionServices();
    services.find_path = [](int32_t index) -> const MotionPath* { return ResolvePath(index); };
    services.make_path_value = MakePathValue;
    services.place_free = [](CInstance* i, float x, float y) { return current_motion_->FreeAt(i, x, y, true); };
    services.place_empty = [](CInstance* i, float x, float y) { return current_motion_->FreeAt(i, x, y, false); };
    services.place_meeting_any = [](CInstance* i, float x, float y, ztval) -> std::optional<ztval> {
      if (const Wall* wall = current_motion_->WallAt(i, x, y, false)) return wall->instance->GetScriptValue();
      return std::nullopt;
    };
    wall_object_ = Object("obj_wall");
    mover_object_ = Object("obj_mover");
  }
  void TearDown() override {
    current_motion_ = nullptr;
    ObjectsTest::TearDown();
  }

  static MovementComponent& Motion(CInstance* i) { return *i->GetMovementComponent(); }
  CInstance* NewInstance(float x = 0, float y = 0, CObjectZT* object = nullptr) {
    CInstance* i = room_.Create(object ? object : mover_object_);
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
  // A wall; solid walls block place_free, every wall blocks place_empty and place_meeting_any.
  Wall& AddWall(float left, float top, float right, float bottom, bool solid = true) {
    walls_.push_back({left, top, right, bottom, room_.Create(wall_object_)});
    solid_.push_back(solid);
    return walls_.back();
  }

  std::vector<Wall> walls_;
  std::vector<bool> solid_;
  int path_events_ = 0;
  // The mover's box, relative to its position.
  float box_width_ = 8, box_height_ = 8;

 private:
  const Wall* WallAt(CInstance*, float x, float y, bool solid_only) const {
    for (size_t k = 0; k < walls_.size(); ++k) {
      const Wall& w = walls_[k];
      if (solid_only && !solid_[k]) continue;
      if (x < w.right && w.left < x + box_width_ && y < w.bottom && w.top < y + box_height_) return &w;
    }
    return nullptr;
  }
  bool FreeAt(CInstance* i, float x, float y, bool solid_only) const { return WallAt(i, x, y, solid_only) == nullptr; }

  static inline MotionTest* current_motion_ = nullptr;
  CObjectZT* wall_object_ = nullptr;
  CObjectZT* mover_object_ = nullptr;
  CObjectZT* counter_object_ = nullptr;
};

}  // namespace zt::testing_support
