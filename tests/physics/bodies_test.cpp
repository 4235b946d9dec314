// The body functions of physics objects: forces and impulses, velocities, materials and mass, ray casts and the
// overlap test, values that are no numbers, and the phy_ setters' own binding errors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "physics/physics.h"
#include "physics/physics_arguments.h"
#include "physics/physics_test_support.h"
#include "script/binding.h"
#include "script/registry.h"
#include "support/builtin_calls.h"

namespace zt {
namespace {

using testing_support::PhysicsTest;

using testing_support::kNaN;
using testing_support::kInf;
using testing_support::kPi;

class BodiesTest : public PhysicsTest {
 protected:
  // An instance of a fresh object with a box of the half sizes (pixels) bound at the offset.
  CInstance* Boxed(const std::string& name, float x, float y, float half_w, float half_h, float density,
                   bool kinematic = false, float offset_x = 0, float offset_y = 0) {
    CInstance* i = room_.Create(Object(name));
    i->SetX(x);
    i->SetY(y);
    CPhysicsFixture box;
    box.SetBoxShape(half_w * world_->scale(), half_h * world_->scale());
    box.density = density;
    box.kinematic = kinematic;
    BindFixture(world_.get(), box, i, offset_x, offset_y, false);
    return i;
  }
  static CPhysicsObject& P(const CInstance* i) { return *GetPhysicsObject(i); }
};

// Only dynamic bodies take forces, impulses and torques. A force applied before a frame of three library steps
// (update speed 180 at 60 frames a second) acts in the first only: the velocity gains F/m over 1/180 s.
TEST_F(BodiesTest, ForcesMoveOnlyDynamicBodiesAndLastOneLibraryStep) {
  NewWorld(0.1f, 180, 0.0f);
  Loaded();
  CInstance* dynamic = Boxed("obj_dynamic", 100, 100, 8, 8, 1.0f);
  CInstance* still = Boxed("obj_static", 200, 100, 8, 8, 0.0f);
  CInstance* driven = Boxed("obj_kinematic", 300, 100, 8, 8, 0.0f, true);
  ASSERT_EQ(Body(dynamic)->GetType(), b2_dynamicBody);
  ASSERT_EQ(Body(still)->GetType(), b2_staticBody);
  ASSERT_EQ(Body(driven)->GetType(), b2_kinematicBody);
  const float mass = Body(dynamic)->GetMass();
  ASSERT_NEAR(mass, 2.56f, 1e-5f);  // 1.6 m squared at density 1

  const struct {
    const char* name;
    void (*push)(CPhysicsObject&);
  } pushes[] = {
      {"force", [](CPhysicsObject& o) { o.ApplyForce(o.body()->GetPosition().x, o.body()->GetPosition().y, 18, 0); }},
      {"impulse", [](CPhysicsObject& o) { o.ApplyImpulse(0, 0, 1, 0); }},
      {"local force", [](CPhysicsObject& o) { o.ApplyLocalForce(0, 0, 18, 0); }},
      {"local impulse", [](CPhysicsObject& o) { o.ApplyLocalImpulse(0, 0.5f, 1, 0); }},
      {"torque", [](CPhysicsObject& o) { o.ApplyTorque(5); }},
      {"angular impulse", [](CPhysicsObject& o) { o.ApplyAngularImpulse(1); }},
  };
  for (const auto& push : pushes) {
    SCOPED_TRACE(push.name);
    for (CInstance* i : {still, driven}) {
      push.push(P(i));
      world_->Step(60, true);
      EXPECT_EQ(Body(i)->GetLinearVelocity().x, 0.0f);
      EXPECT_EQ(Body(i)->GetAngularVelocity(), 0.0f);
    }
  }
  ASSERT_EQ(world_->last_step_times().size(), 3u);
  Body(dynamic)->SetLinearVelocity(b2Vec2(0, 0));
  P(dynamic).ApplyForce(Body(dynamic)->GetWorldCenter().x, Body(dynamic)->GetWorldCenter().y, 18, 0);
  world_->Step(60, true);
  EXPECT_NEAR(Body(dynamic)->GetLinearVelocity().x, 18.0f / mass / 180.0f, 1e-6f);
  EXPECT_NEAR(Body(dynamic)->GetAngularVelocity(), 0.0f, 1e-6f);
  // A force in the body's frame turns with it: at a quarter turn, local +x is world +y.
  Body(dynamic)->SetTransform(Body(dynamic)->GetPosition(), kPi / 2);
  Body(dynamic)->SetLinearVelocity(b2Vec2(0, 0));
  P(dynamic).ApplyLocalImpulse(0, 0, 1, 0);
  EXPECT_NEAR(Body(dynamic)->GetLinearVelocity().x, 0.0f, 1e-6f);
  EXPECT_NEAR(Body(dynamic)->GetLinearVelocity().y, 1.0f / mass, 1e-6f);
}

// A velocity set on a static body makes it kinematic and moves it; a zero velocity leaves it static.
TEST_F(BodiesTest, AVelocityTurnsAStaticBodyKinematic) {
  NewWorld(0.1f, 60, 0.0f);
  Loaded();
  CInstance* post = Boxed("obj_post", 100, 100, 8, 8, 0.0f);
  P(post).SetLinearVelocity(0, 0);
  EXPECT_EQ(Body(post)->GetType(), b2_staticBody);
  P(post).SetAngularVelocity(90);
  EXPECT_EQ(Body(post)->GetAngularVelocity(), 0.0f);
  P(post).SetLinearVelocity(6, 0);
  EXPECT_EQ(Body(post)->GetType(), b2_kinematicBody);
  world_->Step(60, true);
  EXPECT_NEAR(post->x(), 101.0f, 1e-3f);
  P(post).SetAngularVelocity(90);
  EXPECT_NEAR(Body(post)->GetAngularVelocity(), kPi / 2, 1e-6f);
}

// A density change recomputes the mass at once; a negative density is taken as 0 (Box2D then leaves the body
// without mass); the materials of an index without a fixture read 0 and take nothing.
TEST_F(BodiesTest, MaterialsAndMass) {
  NewWorld(0.1f, 60, 0.0f);
  Loaded();
  CInstance* crate = Boxed("obj_crate", 100, 100, 8, 8, 1.0f);
  P(crate).SetFixtureDensity(0, 2.0f);
  EXPECT_NEAR(Body(crate)->GetMass(), 5.12f, 1e-5f);
  P(crate).SetFixtureDensity(0, -3.0f);
  EXPECT_EQ(Body(crate)->GetFixtureList()->GetDensity(), 0.0f);
  EXPECT_EQ(Body(crate)->GetMass(), 0.0f);
  P(crate).SetFixtureFriction(3, 0.7f);
  P(crate).SetFixtureRestitution(0, 0.25f);
  EXPECT_EQ(P(crate).GetFixtureFriction(3), 0.0f);
  EXPECT_EQ(P(crate).GetFixtureRestitution(0), 0.25f);
  // Mass 2 at (1, 0) m with 5 about the origin: 3 about the centre, and the origin's 5 read back.
  P(crate).SetMassData(2, 1, 0, 5);
  EXPECT_EQ(Body(crate)->GetMass(), 2.0f);
  EXPECT_NEAR(Body(crate)->GetInertia(), 5.0f, 1e-5f);
  EXPECT_NEAR(Body(crate)->GetWorldCenter().x, 11.0f, 1e-5f);
  // An inertia that leaves nothing about the centre: the body takes the mass and does not turn.
  P(crate).SetMassData(2, 3, 0, 5);
  EXPECT_EQ(Body(crate)->GetMass(), 2.0f);
  P(crate).ApplyAngularImpulse(1);
  EXPECT_EQ(Body(crate)->GetAngularVelocity(), 0.0f);
}

// Values that are no numbers change nothing, and the world steps on.
TEST_F(BodiesTest, ValuesThatAreNoNumbersLeaveTheBody) {
  NewWorld(0.1f, 60, 0.0f);
  Loaded();
  CInstance* crate = Boxed("obj_crate", 100, 100, 8, 8, 1.0f);
  CPhysicsObject& o = P(crate);
  o.SetPosition(kNaN, 1);
  o.SetPosition(1, kInf);
  o.SetRotation(kNaN);
  o.SetRotation(kInf);
  o.SetLinearVelocity(kNaN, 0);
  o.SetAngularVelocity(-kInf);
  o.ApplyForce(0, 0, kInf, 0);
  o.ApplyImpulse(kNaN, 0, 1, 1);
  o.ApplyLocalForce(0, 0, 0, kNaN);
  o.ApplyLocalImpulse(kInf, 0, 1, 0);
  o.ApplyTorque(kNaN);
  o.ApplyAngularImpulse(kInf);
  o.SetMassData(kNaN, 0, 0, 1);
  o.SetMassData(1, 0, kInf, 1);
  o.SetFixtureDensity(0, kNaN);
  o.SetFixtureFriction(0, kNaN);
  o.SetFixtureRestitution(0, kInf);
  world_->Step(60, true);
  EXPECT_FLOAT_EQ(Body(crate)->GetPosition().x, 10.0f);
  EXPECT_FLOAT_EQ(Body(crate)->GetPosition().y, 10.0f);
  EXPECT_EQ(Body(crate)->GetAngle(), 0.0f);
  EXPECT_EQ(Body(crate)->GetLinearVelocity().x, 0.0f);
  EXPECT_NEAR(Body(crate)->GetMass(), 2.56f, 1e-5f);
  EXPECT_FLOAT_EQ(o.GetFixtureFriction(0), 0.2f);
  EXPECT_EQ(o.GetFixtureRestitution(0), 0.0f);
  EXPECT_FLOAT_EQ(crate->x(), 100.0f);
}

// The nearest hit over every child of every fixture, in pixels; a ray that stops short, has no length or is no
// segment of numbers hits nothing.
TEST_F(BodiesTest, RayCastsFindTheNearestChild) {
  NewWorld(0.1f, 60, 0.0f);
  Loaded();
  CInstance* pair = Boxed("obj_pair", 100, 100, 8, 8, 0.0f);
  CPhysicsFixture far;
  far.SetBoxShape(0.8f, 0.8f);
  BindFixture(world_.get(), far, pair, 40, 0, false);  // a second box spanning 132..148
  double nx = 0, ny = 0, f = 0;
  ASSERT_TRUE(P(pair).RayCast(200, 100, 0, 100, 1, 0.1, &nx, &ny, &f));
  EXPECT_NEAR(f, 52.0 / 200.0, 1e-6);  // the box at 148 before the one at 108
  EXPECT_EQ(nx, 1.0);
  EXPECT_EQ(ny, 0.0);
  ASSERT_TRUE(P(pair).RayCast(0, 100, 200, 100, 1, 0.1, &nx, &ny, &f));
  EXPECT_NEAR(f, 92.0 / 200.0, 1e-6);
  EXPECT_EQ(nx, -1.0);
  EXPECT_FALSE(P(pair).RayCast(0, 100, 200, 100, 0.4, 0.1, &nx, &ny, &f));
  EXPECT_FALSE(P(pair).RayCast(100, 100, 100, 100, 1, 0.1, &nx, &ny, &f));
  EXPECT_FALSE(P(pair).RayCast(kNaN, 100, 200, 100, 1, 0.1, &nx, &ny, &f));
  EXPECT_FALSE(P(pair).RayCast(0, 100, 200, 100, kNaN, 0.1, &nx, &ny, &f));
  EXPECT_FALSE(P(pair).RayCast(0, 100, 1e300, 100, 1, 0.1, &nx, &ny, &f));

  // A chain's second edge answers too: the chain (0,0)-(10,0)-(10,10) px crossed at y = 5 px from the right (a
  // chain's edges are one-sided).
  CInstance* hook = room_.Create(Object("obj_hook"));
  CPhysicsFixture chain;
  chain.SetChainShape(false);
  for (auto [x, y] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}) chain.AddPoint(x, y);
  BindFixture(world_.get(), chain, hook, 0, 0, false);
  ASSERT_TRUE(P(hook).RayCast(20, 5, 0, 5, 1, 0.1, &nx, &ny, &f));
  EXPECT_NEAR(f, 0.5, 1e-6);
}

// Self's shapes are placed at (x, y) turned by the angle, the other's stay where they are. A box 15 px right of
// its body's origin turned by +pi/2 stands 15 px below it (y down), where the other box is.
TEST_F(BodiesTest, OverlapsPlaceSelfAndTurnItCounterClockwiseInRadians) {
  NewWorld(0.1f, 60, 0.0f);
  Loaded();
  CInstance* arm = Boxed("obj_arm", 0, 0, 5, 2, 1.0f, false, 15, 0);
  CInstance* target = Boxed("obj_target", 100, 115, 3, 3, 0.0f);
  EXPECT_TRUE(RoomPhysicsWorld::TestOverlap(arm, target, 10, 10, kPi / 2));
  EXPECT_FALSE(RoomPhysicsWorld::TestOverlap(arm, target, 10, 10, -kPi / 2));
  EXPECT_FALSE(RoomPhysicsWorld::TestOverlap(arm, target, 10, 10, 0));
  EXPECT_TRUE(RoomPhysicsWorld::TestOverlap(arm, target, 8.5f, 11.5f, 0));
  EXPECT_FALSE(RoomPhysicsWorld::TestOverlap(arm, target, kNaN, 10, kPi / 2));
  EXPECT_FALSE(RoomPhysicsWorld::TestOverlap(arm, target, 10, 10, kInf));
  CInstance* bare = room_.Create(Object("obj_bare"));
  EXPECT_FALSE(RoomPhysicsWorld::TestOverlap(arm, bare, 10, 10, kPi / 2));
  EXPECT_FALSE(RoomPhysicsWorld::TestOverlap(bare, target, 10, 11.5f, 0));
}

// The bindings' own errors: a read-write variable's setter checks its count under its own name, a read-only
// one takes a write from an instance and does nothing with it, and the contact variables refuse a negative
// index with their own names (a script's igetz hands it to them).
TEST_F(PhysicsTest, VariableBindingsRaiseUnderTheirNames) {
  RegisterBuiltinFamily(kPhysicsVariablesFamily);
  const std::span<const Builtin> rows = kPhysicsVariablesFamily.builtins;
  ASSERT_EQ(rows.size(), 28u);
  EXPECT_STREQ(rows[0].name, "phy_rotation");
  EXPECT_EQ(Raised([&] { rows[0].setter(kUndefinedValue, kUndefinedValue, 0, nullptr); }),
            "at least 1 argument required in call to 'SET_phy_rotation', got 0");

  CInstance* probe = room_.Create(Object("obj_probe"));
  const ztval self = probe->GetScriptValue();
  const ztval minus_one = MakeInt32Value(-1), zero = MakeInt32Value(0);
  for (const Builtin& row : rows.subspan(13, 11)) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(row.setter, nullptr);
    EXPECT_EQ(Raised([&] { row.setter(self, kUndefinedValue, 1, &zero); }), "");
    EXPECT_EQ(Raised([&] { row.setter(kUndefinedValue, kUndefinedValue, 1, &zero); }), "type error");
    EXPECT_TRUE(probe->GetScriptObject()->GetOwnProperty(InternName(row.name)).absent);
  }
  const struct {
    const char* name;
    const Builtin& row;
  } contacts[] = {{"phy_collision_x", rows[24]}, {"phy_collision_y", rows[25]}, {"phy_col_normal_x", rows[26]},
                  {"phy_col_normal_y", rows[27]}};
  for (const auto& c : contacts) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.row.name, c.name);
    EXPECT_EQ(Raised([&] { c.row.entry(self, kUndefinedValue, 1, &minus_one); }),
              std::string("Invalid index passed to ") + c.name + " -1");
    EXPECT_TRUE(Is(c.row.entry(self, kUndefinedValue, 1, &zero), ValueKind::Undefined));
    EXPECT_EQ(Raised([&] { c.row.entry(kUndefinedValue, kUndefinedValue, 1, &zero); }), "type error");
  }
}

// A body whose instance's room has no world (the test's world is no room's): the torque reaches it, builtins
// that need the world raise its error, and a caller that is no instance raises the TypeError first.
TEST_F(BodiesTest, TorqueNeedsNoWorldWhereImpulsesDo) {
  NewWorld(0.1f, 60, 0.0f);
  Loaded();
  RegisterBuiltinFamily(kPhysicsBodyBuiltinsFamily);
  CInstance* wheel = Boxed("obj_wheel", 0, 0, 8, 8, 1.0f);
  const ztval self = wheel->GetScriptValue();
  const ztval one = MakeRealValue(1);
  EXPECT_EQ(testing::ThrownBy(self, "physics_apply_torque", {one}), std::nullopt);
  world_->Step(60, true);
  EXPECT_GT(Body(wheel)->GetAngularVelocity(), 0.0f);
  const std::string no_world = "The current room does not have a physics world representation";
  EXPECT_EQ(testing::ThrownBy(self, "physics_apply_angular_impulse", {one}), no_world);
  EXPECT_EQ(testing::ThrownBy(self, "physics_apply_force", {one, one, one, one}), no_world);
  EXPECT_EQ(testing::ThrownWithKindBy("physics_apply_torque", {one}), "TypeError: type error");
  const ztval bare = room_.Create(Object("obj_bare"))->GetScriptValue();
  EXPECT_EQ(testing::ThrownBy(bare, "physics_apply_angular_impulse", {one}),
            "The instance does not have an associated physics representation");
  EXPECT_EQ(testing::ThrownBy(bare, "physics_get_friction", {one}),
            "The instance does not have an associated physics representation");
}

// No room is current: the world builtins raise that no room is there, the pause raises its own text, and the
// variables that scale by the world read undefined and write nothing; the others still reach the body.
TEST_F(BodiesTest, WithoutARoom) {
  NewWorld(0.1f, 60, 0.0f);
  Loaded();
  RegisterBuiltinFamily(kPhysicsWorldBuiltinsFamily);
  RegisterBuiltinFamily(kPhysicsBodyBuiltinsFamily);
  RegisterBuiltinFamily(kPhysicsVariablesFamily);
  const std::string no_room = "No room is available to create a physics world for";
  EXPECT_EQ(testing::ExpectThrow("physics_world_create", {MakeRealValue(0.1)}), no_room);
  EXPECT_EQ(testing::ExpectThrow("physics_world_gravity", {MakeRealValue(0), MakeRealValue(0)}), no_room);
  EXPECT_EQ(testing::ExpectThrow("physics_world_update_iterations", {MakeRealValue(5)}), no_room);
  EXPECT_EQ(testing::ExpectThrow("physics_pause_enable", {MakeBoolValue(true)}),
            "physics_pause_enable() The current room does not have a physics world representation");

  CInstance* crate = Boxed("obj_crate", 30, 40, 8, 8, 1.0f);
  const ztval self = crate->GetScriptValue();
  const std::span<const Builtin> rows = kPhysicsVariablesFamily.builtins;
  const ztval fifty = MakeRealValue(50), ninety = MakeRealValue(90);
  EXPECT_STREQ(rows[1].name, "phy_position_x");
  EXPECT_EQ(Raised([&] { rows[1].setter(self, kUndefinedValue, 1, &fifty); }), "");
  EXPECT_FLOAT_EQ(Body(crate)->GetPosition().x, 3.0f);
  EXPECT_TRUE(Is(rows[1].entry(self, kUndefinedValue, 0, nullptr), ValueKind::Undefined));
  EXPECT_STREQ(rows[0].name, "phy_rotation");
  rows[0].setter(self, kUndefinedValue, 1, &ninety);
  EXPECT_NEAR(Body(crate)->GetAngle(), kPi / 2, 1e-6f);
  EXPECT_NEAR(RealOf(rows[0].entry(self, kUndefinedValue, 0, nullptr)), 90.0, 1e-4);
  EXPECT_STREQ(rows[13].name, "phy_mass");
  EXPECT_NEAR(RealOf(rows[13].entry(self, kUndefinedValue, 0, nullptr)), 2.56, 1e-5);
}

// The instance a joint builtin's argument names: self, other, an instance id, or an object's first instance.
TEST_F(BodiesTest, JointArgumentsResolveToInstances) {
  NewWorld();
  Loaded();
  CObjectZT* crate = Object("obj_crate");
  CObjectZT* empty = Object("obj_empty");
  CInstance* first = room_.Create(crate);
  CInstance* second = room_.Create(crate);
  CInstance* boxed = Boxed("obj_boxed", 0, 0, 8, 8, 1.0f);
  const Self caller{ValueAsObject(second->GetScriptValue())};
  EXPECT_EQ(ResolvePhysicsObjectSlot(ObjectOrInstanceRef::FromObject(crate), caller).instance, first);
  EXPECT_EQ(ResolvePhysicsObjectSlot(ObjectOrInstanceRef::FromInstance(second), caller).instance, second);
  EXPECT_EQ(ResolvePhysicsObjectSlot({ObjectOrInstanceRef::kSpecial, kSelfId}, caller).instance, second);
  EXPECT_EQ(ResolvePhysicsObjectSlot(ObjectOrInstanceRef::FromInstance(boxed), caller).object(), &P(boxed));
  EXPECT_EQ(ResolvePhysicsObjectSlot(ObjectOrInstanceRef::FromObject(crate), caller).object(), nullptr);
  const int32_t gone = boxed->id + 1000;
  EXPECT_EQ(Raised([&] { ResolvePhysicsObjectSlot({ObjectOrInstanceRef::kInstance, gone}, caller); }),
            "Unable to find instance: " + std::to_string(gone));
  EXPECT_EQ(Raised([&] { ResolvePhysicsObjectSlot(ObjectOrInstanceRef::FromObject(empty), caller); }),
            "Unable to find instance: " + std::to_string(empty->index()));
  EXPECT_EQ(Raised([&] { ResolvePhysicsObjectSlot({ObjectOrInstanceRef::kSpecial, kSelfId}, Self{nullptr}); }),
            "type error");
  EXPECT_EQ(Raised([&] { ResolvePhysicsObjectSlot({ObjectOrInstanceRef::kSpecial, kOtherId}, caller); }),
            "type error");
}

}  // namespace
}  // namespace zt
