// A running VM with the objects subsystem and a room's physics world in the test's hands: objects with
// physics settings and sprites, instances placed as a room places them, and the errors the physics code raises.
#pragma once

#include <box2d/box2d.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/script_errors.h"
#include "objects/collision.h"
#include "objects/object_test_support.h"
#include "physics/fixtures.h"
#include "physics/physics_object.h"
#include "physics/physics_state.h"
#include "physics/physics_world.h"
#include "sprites/sprites.h"

namespace zt::testing_support {

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();
inline constexpr float kPi = 3.14159265358979f;

class PhysicsTest : public ObjectsTest {
 protected:
  void TearDown() override {
    world_.reset();
    CSpriteZT::Table().DestroyAll();
    ObjectsTest::TearDown();
  }
  RoomPhysicsWorld& NewWorld(float scale = 0.1f, int32_t update_speed = 60, float gravity_y = 10.0f) {
    world_ = std::make_unique<RoomPhysicsWorld>(scale, update_speed);
    world_->SetGravity(0.0f, gravity_y);
    return *world_;
  }
  // An object that uses physics, with a sprite (an object without one gets no body).
  CObjectZT* PhysicsObject(const std::string& name, int32_t shape, std::vector<std::pair<float, float>> points,
                           float density, int32_t parent = -1) {
    CObjectZT* o = Object(name, parent);
    auto* sprite = static_cast<CSpriteZT*>(CSpriteZT::Create());
    sprite->width = sprite->height = 16;
    sprite->frameCount = 1;
    sprite->frames.assign(1, nullptr);
    o->GetSpriteSettings()->sprite_index = sprite->index();
    ObjectPhysicsSettings& p = *o->GetPhysicsSettings();
    p.enabled = 1;
    p.awake = 1;
    p.shape_kind = shape;
    p.density = density;
    p.friction = 0.2f;
    p.points = std::move(points);
    p.point_count = static_cast<int32_t>(p.points.size());
    return o;
  }
  CObjectZT* Ball(const std::string& name, float density = 1.0f) {
    return PhysicsObject(name, 0, {{8, 8}, {8, 8}}, density);
  }
  // The events are in place: the hierarchy and the collision pairs are built as after loading.
  static void Loaded() {
    ASSERT_EQ(LinkObjectHierarchy(), std::nullopt);
    CollisionPairs_Build();
  }
  // An instance placed as a room places one, then given its body from its object's settings.
  CInstance* At(CObjectZT* o, float x, float y, float angle = 0, float xscale = 1, float yscale = 1) {
    CInstance* i = room_.Create(o);
    i->SetX(x);
    i->SetY(y);
    i->SetImageAngle(angle);
    i->SetImageXScale(xscale);
    i->SetImageYScale(yscale);
    CreatePhysicsObjectFromObjectData(i, world_.get());
    return i;
  }
  static b2Body* Body(const CInstance* i) {
    CPhysicsObject* p = GetPhysicsObject(i);
    return p != nullptr ? p->body() : nullptr;
  }
  // What the action raised ("" when it returned).
  static std::string Raised(const std::function<void()>& action) {
    try {
      action();
    } catch (const ZTScriptException&) {
      return testing::ThrownMessage();
    }
    return "";
  }

  std::unique_ptr<RoomPhysicsWorld> world_;
};

}  // namespace zt::testing_support
