// Joints: ids, values in script units, what the library does with the joints made, deletion with gear joints,
// bodies and worlds, and inputs the library would assert on.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "physics/joints.h"
#include "physics/physics_test_support.h"

namespace zt {
namespace {

using testing_support::PhysicsTest;

using testing_support::kInf;
using testing_support::kNaN;
using testing_support::kPi;

enum : int32_t {
  kAnchor1X = 0, kAnchor1Y, kAnchor2X, kAnchor2Y, kReactionForceX, kReactionForceY, kReactionTorque, kMotorSpeed,
  kAngle, kMotorTorque, kMaxMotorTorque, kTranslation, kSpeed, kMotorForce, kMaxMotorForce, kLength1, kLength2,
  kDampingRatio, kFrequency, kLowerAngleLimit, kUpperAngleLimit, kAngleLimits, kMaxLength, kMaxTorque, kMaxForce,
};

class JointsTest : public PhysicsTest {
 protected:
  // An instance with a box of the half sizes (pixels) centred on its position; density 0 makes it static.
  CInstance* Boxed(float x, float y, float half, float density) {
    CInstance* i = room_.Create(Object("obj_" + std::to_string(++objects_)));
    i->SetX(x);
    i->SetY(y);
    CPhysicsFixture box;
    box.SetBoxShape(half * world_->scale(), half * world_->scale());
    box.density = density;
    BindFixture(world_.get(), box, i, 0, 0, false);
    return i;
  }
  static CPhysicsObject& P(const CInstance* i) { return *GetPhysicsObject(i); }
  static JointBodies Both(const CInstance* a, const CInstance* b) { return {P(a), P(b)}; }
  // Metres from pixels at the test world's 0.1.
  static float M(float pixels) { return pixels * 0.1f; }
  void Steps(int n) {
    for (int k = 0; k < n; ++k) world_->Step(60, true);
  }
  int32_t Revolute(CInstance* a, CInstance* b, float x, float y, float lower = 0, float upper = 0) {
    return CreateRevoluteJoint(*world_, Both(a, b), M(x), M(y), lower, upper, false, 0, 0, false, false);
  }
  int32_t Distance(CInstance* a, CInstance* b) {
    const float ax = a->x(), ay = a->y(), bx = b->x(), by = b->y();
    return CreateDistanceJoint(*world_, Both(a, b), M(ax), M(ay), M(bx), M(by), false);
  }
  static float Get(int32_t id, int32_t value) { return FindPhysicsJoint(id)->GetValue(value); }
  static void Set(int32_t id, int32_t value, float v) { FindPhysicsJoint(id)->SetValue(value, v); }
  int objects_ = 0;
};

// Ids count from 1 and are never given again; a deleted id is gone from both lookups, and deleting it again
// answers false.
TEST_F(JointsTest, IdsCountUpAndAreNeverReused) {
  NewWorld();
  CInstance* a = Boxed(100, 100, 8, 0);
  CInstance* b = Boxed(200, 100, 8, 1);
  const int32_t first = Revolute(a, b, 100, 100);
  ASSERT_EQ(first, 1);
  b2Joint* library = FindPhysicsJoint(first)->joint();
  EXPECT_EQ(FindPhysicsJointByLibraryJoint(library), FindPhysicsJoint(first));
  EXPECT_TRUE(DeletePhysicsJoint(first));
  EXPECT_EQ(FindPhysicsJoint(first), nullptr);
  EXPECT_FALSE(DeletePhysicsJoint(first));
  EXPECT_EQ(world_->world().GetJointCount(), 0);
  EXPECT_EQ(Revolute(a, b, 100, 100), 2);
  EXPECT_EQ(Distance(a, b), 3);
}

// Anchors and lengths read in pixels, limits in degrees, angles in radians; values of other kinds and ids past
// 24 read 0, and writes to them change nothing.
TEST_F(JointsTest, ValuesReadInScriptUnits) {
  NewWorld(0.1f, 60, 0.0f);
  CInstance* pivot = Boxed(320, 240, 8, 0);
  CInstance* arm = Boxed(400, 240, 8, 1);
  const int32_t hinge = Revolute(pivot, arm, 320, 240, -30, 60);
  EXPECT_NEAR(Get(hinge, kAnchor1X), 320.0f, 1e-3f);
  EXPECT_NEAR(Get(hinge, kAnchor1Y), 240.0f, 1e-3f);
  EXPECT_NEAR(Get(hinge, kAnchor2X), 320.0f, 1e-3f);
  EXPECT_NEAR(Get(hinge, kLowerAngleLimit), -30.0f, 1e-4f);
  EXPECT_NEAR(Get(hinge, kUpperAngleLimit), 60.0f, 1e-4f);
  Set(hinge, kLowerAngleLimit, 45);
  EXPECT_NEAR(Get(hinge, kLowerAngleLimit), 45.0f, 1e-4f);
  EXPECT_NEAR(static_cast<b2RevoluteJoint*>(FindPhysicsJoint(hinge)->joint())->GetLowerLimit(), kPi / 4, 1e-6f);
  // A limits switch reads exactly 0 or 1 and switches on above one half.
  const struct { float written, read; } switches[] = {{0.5f, 0}, {0.51f, 1}, {1, 1}, {0, 0}, {-3, 0}};
  for (const auto& row : switches) {
    SCOPED_TRACE(row.written);
    Set(hinge, kAngleLimits, row.written);
    EXPECT_EQ(Get(hinge, kAngleLimits), row.read);
  }
  EXPECT_EQ(Get(hinge, kMotorForce), 0.0f);
  EXPECT_EQ(Get(hinge, 25), 0.0f);
  EXPECT_EQ(Get(hinge, -1), 0.0f);
  Set(hinge, kMaxMotorTorque, 7);
  EXPECT_EQ(Get(hinge, kMaxMotorTorque), 7.0f);
  Set(hinge, kMotorSpeed, 3);
  EXPECT_EQ(Get(hinge, kMotorSpeed), 3.0f);

  // A weld made with 90 degrees holds body B a quarter turn clockwise on screen: -pi/2 in the library.
  CInstance* plate = Boxed(500, 240, 8, 1);
  const int32_t weld = CreateWeldJoint(*world_, Both(arm, plate), M(450), M(240), 90, 2, 0.5f, false);
  EXPECT_NEAR(Get(weld, kAngle), -kPi / 2, 1e-6f);
  EXPECT_EQ(Get(weld, kFrequency), 2.0f);
  EXPECT_EQ(Get(weld, kDampingRatio), 0.5f);
  // A motor speed written to a weld neither reads back nor wakes its bodies.
  Body(arm)->SetAwake(false);
  Body(plate)->SetAwake(false);
  Set(weld, kMotorSpeed, 5);
  EXPECT_EQ(Get(weld, kMotorSpeed), 0.0f);
  EXPECT_FALSE(Body(plate)->IsAwake());
  FindPhysicsJoint(weld)->EnableMotor(true);
  EXPECT_FALSE(Body(plate)->IsAwake());
}

// A distance joint made 100 pixels long reads 100; 2 written is 2 metres, held by the library against gravity.
TEST_F(JointsTest, ADistanceJointIsARodWhoseLengthIsWrittenInMetres) {
  NewWorld(0.1f, 60, 10.0f);
  CInstance* top = Boxed(100, 100, 4, 0);
  CInstance* bob = Boxed(100, 200, 4, 1);
  const int32_t rod = Distance(top, bob);
  EXPECT_NEAR(Get(rod, kLength1), 100.0f, 1e-3f);
  Set(rod, kLength1, 2);
  EXPECT_NEAR(Get(rod, kLength1), 20.0f, 1e-4f);
  Steps(120);
  EXPECT_NEAR(b2Distance(Body(top)->GetPosition(), Body(bob)->GetPosition()), 2.0f, 0.01f);
  // A frequency turns the rod into a spring that stretches under the bob's weight; 0 makes it a rod again.
  // Spring writes wake nothing: the bob, asleep at rest by now, is woken here.
  EXPECT_FALSE(Body(bob)->IsAwake());
  Set(rod, kFrequency, 1);
  Set(rod, kDampingRatio, 0.5f);
  EXPECT_FALSE(Body(bob)->IsAwake());
  EXPECT_EQ(Get(rod, kFrequency), 1.0f);
  EXPECT_EQ(Get(rod, kDampingRatio), 0.5f);
  Body(bob)->SetAwake(true);
  Steps(240);
  // At rest k x = m g with k = m (2 pi f)^2: x = g / (2 pi)^2 = 0.2533 m.
  EXPECT_NEAR(b2Distance(Body(top)->GetPosition(), Body(bob)->GetPosition()), 2.0f + 10.0f / (4 * kPi * kPi), 0.02f);
  Set(rod, kFrequency, 0);
  Body(bob)->SetAwake(true);
  Steps(120);
  EXPECT_NEAR(b2Distance(Body(top)->GetPosition(), Body(bob)->GetPosition()), 2.0f, 0.01f);
}

// A rope lets the bob come closer but no farther than its length; its length reads in pixels and is written in
// metres.
TEST_F(JointsTest, ARopeHoldsOnlyAtItsLength) {
  NewWorld(0.1f, 60, 10.0f);
  CInstance* top = Boxed(100, 100, 4, 0);
  CInstance* bob = Boxed(130, 100, 4, 1);
  const int32_t rope = CreateRopeJoint(*world_, Both(top, bob), M(100), M(100), M(130), M(100), M(50), false);
  EXPECT_NEAR(Get(rope, kMaxLength), 50.0f, 1e-4f);
  EXPECT_EQ(Get(rope, kLength1), 0.0f);
  Steps(3);
  EXPECT_NEAR(b2Distance(Body(top)->GetPosition(), Body(bob)->GetPosition()), 3.0f, 0.01f);  // slack: falls
  Steps(240);
  EXPECT_NEAR(b2Distance(Body(top)->GetPosition(), Body(bob)->GetPosition()), 5.0f, 0.02f);
  Set(rope, kMaxLength, 4);
  EXPECT_NEAR(Get(rope, kMaxLength), 40.0f, 1e-4f);
  Steps(240);
  EXPECT_NEAR(b2Distance(Body(top)->GetPosition(), Body(bob)->GetPosition()), 4.0f, 0.02f);
}

// A pendulum at rest: the joint holds the bob's weight. Forces are the last library step's impulses over its
// time step, so the reading is m g whatever the number and length of the library steps a frame.
TEST_F(JointsTest, AHangingBobsReactionForceIsItsWeight) {
  for (const int32_t speed : {60, 120, 90, 30}) {
    SCOPED_TRACE(speed);
    NewWorld(0.1f, speed, 10.0f);
    CInstance* pivot = Boxed(100, 100, 4, 0);
    CInstance* bob = Boxed(100, 150, 5, 2);
    const int32_t hinge = Revolute(pivot, bob, 100, 100);
    Steps(120);
    const float weight = Body(bob)->GetMass() * 10.0f;
    EXPECT_NEAR(Get(hinge, kReactionForceY), -weight, weight * 0.01f);
    EXPECT_NEAR(Get(hinge, kReactionForceX), 0.0f, weight * 0.01f);
    EXPECT_NEAR(Get(hinge, kAngle), 0.0f, 1e-3f);
  }
}

// Translation and speed of a prismatic joint read in pixels and unscaled; its motor force is the motor's
// impulse times the update speed; the pulley's two rest lengths read in pixels.
TEST_F(JointsTest, PrismaticAndPulleyValues) {
  NewWorld(0.1f, 60, 0.0f);
  CInstance* rail = Boxed(100, 100, 4, 0);
  CInstance* car = Boxed(100, 100, 4, 1);
  const int32_t slide = CreatePrismaticJoint(*world_, Both(rail, car), M(100), M(100), 1, 0, 0, 0, false, 10, 2,
                                             true, false);
  Steps(60);
  // The motor drives the car at 2 m/s within a force of 10 N: it is at speed and pushes no more.
  EXPECT_NEAR(Get(slide, kSpeed), 2.0f, 1e-3f);
  EXPECT_NEAR(Get(slide, kTranslation), Body(car)->GetPosition().x / 0.1f - 100.0f, 1e-2f);
  EXPECT_GT(Get(slide, kTranslation), 15.0f);
  EXPECT_EQ(Get(slide, kMaxMotorForce), 10.0f);
  EXPECT_NEAR(Get(slide, kMotorForce), 0.0f, 1e-3f);
  FindPhysicsJoint(slide)->EnableMotor(false);
  Set(slide, kMotorSpeed, -1);
  EXPECT_EQ(Get(slide, kMotorSpeed), -1.0f);

  CInstance* left = Boxed(100, 300, 4, 1);
  CInstance* right = Boxed(200, 250, 4, 1);
  const int32_t pulley = CreatePulleyJoint(*world_, Both(left, right), M(100), M(200), M(200), M(200), 0, 0, 0, 0,
                                           1, false);
  EXPECT_NEAR(Get(pulley, kLength1), 100.0f, 1e-3f);
  EXPECT_NEAR(Get(pulley, kLength2), 50.0f, 1e-3f);
  EXPECT_EQ(Get(pulley, kMaxLength), 0.0f);
}

// Gear joints: only over revolute and prismatic joints; a joint that a gear uses takes the gear with it when it
// goes, by deletion or with its body, and the library never sees a gear over a joint that is gone.
TEST_F(JointsTest, GearJointsGoBeforeTheirJoints) {
  NewWorld(0.1f, 60, 0.0f);
  CInstance* ground = Boxed(0, 0, 4, 0);
  CInstance* wheel_a = Boxed(100, 100, 8, 1);
  CInstance* wheel_b = Boxed(200, 100, 8, 1);
  const int32_t hinge_a = Revolute(ground, wheel_a, 100, 100);
  const int32_t hinge_b = Revolute(ground, wheel_b, 200, 100);
  const int32_t rod = Distance(wheel_a, wheel_b);
  EXPECT_EQ(CreateGearJoint(*world_, Both(wheel_a, wheel_b), *FindPhysicsJoint(hinge_a), *FindPhysicsJoint(rod), 1),
            -1);
  // A joint whose second body is static (or kinematic) cannot drive a gear, in either place.
  const int32_t reversed = Revolute(wheel_b, ground, 200, 100);
  EXPECT_EQ(CreateGearJoint(*world_, Both(wheel_a, wheel_b), *FindPhysicsJoint(hinge_a),
                            *FindPhysicsJoint(reversed), 1),
            -1);
  EXPECT_EQ(CreateGearJoint(*world_, Both(wheel_b, wheel_a), *FindPhysicsJoint(reversed),
                            *FindPhysicsJoint(hinge_a), 1),
            -1);
  Body(wheel_b)->SetType(b2_kinematicBody);
  EXPECT_EQ(CreateGearJoint(*world_, Both(wheel_a, wheel_b), *FindPhysicsJoint(hinge_a), *FindPhysicsJoint(hinge_b), 1),
            -1);
  Body(wheel_b)->SetType(b2_dynamicBody);
  EXPECT_TRUE(DeletePhysicsJoint(reversed));
  EXPECT_EQ(world_->world().GetJointCount(), 3);
  const int32_t gear = CreateGearJoint(*world_, Both(wheel_a, wheel_b), *FindPhysicsJoint(hinge_a),
                                       *FindPhysicsJoint(hinge_b), 2);
  ASSERT_GT(gear, 0);
  // Geared: turning one wheel turns the other at the ratio, the other way.
  Body(wheel_a)->SetAngularVelocity(1);
  Steps(1);
  EXPECT_GT(Body(wheel_a)->GetAngularVelocity(), 0.5f);
  EXPECT_NEAR(Body(wheel_b)->GetAngularVelocity(), -Body(wheel_a)->GetAngularVelocity() / 2, 1e-3f);
  EXPECT_TRUE(DeletePhysicsJoint(hinge_a));
  EXPECT_EQ(FindPhysicsJoint(gear), nullptr);
  EXPECT_EQ(world_->world().GetJointCount(), 2);
  EXPECT_TRUE(FindPhysicsJoint(hinge_b)->gear_users.empty());

  // A new gear over the second hinge and a third: the body of the second goes, with both its joints and the gear.
  CInstance* wheel_c = Boxed(300, 100, 8, 1);
  const int32_t hinge_c = Revolute(ground, wheel_c, 300, 100);
  const int32_t gear2 = CreateGearJoint(*world_, Both(wheel_b, wheel_c), *FindPhysicsJoint(hinge_b),
                                        *FindPhysicsJoint(hinge_c), 1);
  ASSERT_GT(gear2, 0);
  DestroyPhysicsObjectOfInstance(wheel_b);
  EXPECT_EQ(FindPhysicsJoint(gear2), nullptr);
  EXPECT_EQ(FindPhysicsJoint(hinge_b), nullptr);
  EXPECT_EQ(FindPhysicsJoint(rod), nullptr);
  EXPECT_NE(FindPhysicsJoint(hinge_c), nullptr);
  EXPECT_TRUE(FindPhysicsJoint(hinge_c)->gear_users.empty());
  EXPECT_EQ(world_->world().GetJointCount(), 1);
  Steps(2);

  // The ground body goes last: the hinges on it go with it; the world then goes with the joints it still has.
  const int32_t hinge_d = Revolute(wheel_a, wheel_c, 250, 100);
  DestroyPhysicsObjectOfInstance(ground);
  EXPECT_EQ(FindPhysicsJoint(hinge_c), nullptr);
  EXPECT_NE(FindPhysicsJoint(hinge_d), nullptr);
  world_.reset();
  EXPECT_EQ(FindPhysicsJoint(hinge_d), nullptr);
  EXPECT_EQ(GetPhysicsState().joints.size(), 0u);
}

// Inputs the library would assert on or carry into every body: no joint is made (-1), or nothing is written.
TEST_F(JointsTest, InputsTheLibraryCannotTakeMakeNothing) {
  NewWorld(0.1f, 60, 10.0f);
  CInstance* a = Boxed(100, 100, 4, 0);
  CInstance* b = Boxed(200, 100, 4, 1);
  const struct {
    const char* what;
    int32_t id;
  } refused[] = {
      {"one body twice", CreateRevoluteJoint(*world_, Both(b, b), 1, 1, 0, 0, false, 0, 0, false, false)},
      {"NaN anchor", CreateDistanceJoint(*world_, Both(a, b), kNaN, 1, 2, 2, false)},
      {"infinite anchor", CreateWeldJoint(*world_, Both(a, b), kInf, 1, 0, 0, 0, false)},
      {"NaN limit", CreateRevoluteJoint(*world_, Both(a, b), 1, 1, kNaN, 0, true, 0, 0, false, false)},
      {"prismatic axis of length 0", CreatePrismaticJoint(*world_, Both(a, b), 1, 1, 0, 0, 0, 1, true, 0, 0,
                                                          false, false)},
      {"wheel axis of length 0", CreateWheelJoint(*world_, Both(a, b), 1, 1, 0, 0, false, 0, 0, 2, 0.7f, false)},
      {"pulley ratio 0", CreatePulleyJoint(*world_, Both(a, b), 1, 0, 2, 0, 0, 0, 0, 0, 0, false)},
      {"pulley ratio below 0", CreatePulleyJoint(*world_, Both(a, b), 1, 0, 2, 0, 0, 0, 0, 0, -1, false)},
      {"rope of NaN length", CreateRopeJoint(*world_, Both(a, b), 1, 1, 2, 2, kNaN, false)},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.id, -1);
  }
  EXPECT_EQ(world_->world().GetJointCount(), 0);
  {
    // A body of another world (as a persistent instance keeps its old room's): no joint either way round.
    RoomPhysicsWorld other(0.1f, 60);
    CInstance* stranger = room_.Create(Object("obj_stranger"));
    CPhysicsFixture box;
    box.SetBoxShape(0.4f, 0.4f);
    BindFixture(&other, box, stranger, 0, 0, false);
    EXPECT_EQ(CreateRevoluteJoint(*world_, Both(a, stranger), 1, 1, 0, 0, false, 0, 0, false, false), -1);
    EXPECT_EQ(CreateRevoluteJoint(other, Both(stranger, a), 1, 1, 0, 0, false, 0, 0, false, false), -1);
    EXPECT_EQ(other.world().GetJointCount(), 0);
  }

  // Prismatic limits the joint does not use, given upper end first, are kept ordered for the library (the
  // builtin refuses such limits in use).
  const int32_t slide = CreatePrismaticJoint(*world_, Both(a, b), 1, 1, 1, 0, 2, -3, false, 0, 0, false, false);
  ASSERT_GT(slide, 0);
  EXPECT_EQ(static_cast<b2PrismaticJoint*>(FindPhysicsJoint(slide)->joint())->GetLowerLimit(), -3.0f);
  EXPECT_EQ(static_cast<b2PrismaticJoint*>(FindPhysicsJoint(slide)->joint())->GetUpperLimit(), 2.0f);
  DeletePhysicsJoint(slide);

  // Limits stay ordered when one end is written past the other; writes that are no numbers change nothing;
  // friction limits below 0 are not taken.
  const int32_t hinge = Revolute(a, b, 150, 100, 0, 10);
  Set(hinge, kLowerAngleLimit, 45);
  EXPECT_NEAR(Get(hinge, kLowerAngleLimit), 45.0f, 1e-4f);
  EXPECT_NEAR(Get(hinge, kUpperAngleLimit), 45.0f, 1e-4f);
  Set(hinge, kUpperAngleLimit, -90);
  EXPECT_NEAR(Get(hinge, kLowerAngleLimit), -90.0f, 1e-4f);
  Set(hinge, kUpperAngleLimit, kNaN);
  EXPECT_NEAR(Get(hinge, kUpperAngleLimit), -90.0f, 1e-4f);
  const int32_t friction = CreateFrictionJoint(*world_, Both(a, b), M(150), M(100), 3, 4, false);
  Set(friction, kMaxForce, -1);
  Set(friction, kMaxTorque, kInf);
  EXPECT_EQ(Get(friction, kMaxForce), 3.0f);
  EXPECT_EQ(Get(friction, kMaxTorque), 4.0f);
  Set(friction, kMaxTorque, 0);
  EXPECT_EQ(Get(friction, kMaxTorque), 0.0f);
  Steps(10);
  EXPECT_TRUE(std::isfinite(Body(b)->GetPosition().y));
}

// Joints made and deleted inside collision events (after the library's steps, while the world's contacts are
// being dispatched), the ball's own body destroyed there too: the library never sees a joint or body it
// freed, and the steps after go on.
TEST_F(JointsTest, JointsComeAndGoInsideCollisionEvents) {
  NewWorld(0.1f, 60, 10.0f);
  CObjectZT* floor = PhysicsObject("obj_floor", 1, {{0, 0}, {200, 0}, {200, 16}, {0, 16}}, 0);
  CObjectZT* ball = Ball("obj_ball");
  CObjectZT* tail = Ball("obj_tail");
  int32_t hinge = -1;
  int events = 0;
  CInstance* f = nullptr;
  CInstance* t = nullptr;
  Handle(ball, kEventCollision, floor->index(), Script([&](ztval self) {
           CInstance* me = ValueAsCInstance(self);
           ++events;
           EXPECT_TRUE(DeletePhysicsJoint(hinge));
           EXPECT_FALSE(DeletePhysicsJoint(hinge));
           // A rod from the ball's centre to the floor under it, colliding: the ball stays on the floor.
           const b2Vec2 centre = Body(me)->GetPosition();
           const int32_t rod = CreateDistanceJoint(*world_, Both(me, f), centre.x, centre.y, centre.x, 20, true);
           EXPECT_GT(rod, 0);
           hinge = Revolute(me, t, 100, 150);
           EXPECT_GT(hinge, rod);
           if (events == 2) DestroyPhysicsObjectOfInstance(me);
         }));
  Handle(floor, kEventCollision, ball->index(), Script([](ztval) {}));
  Loaded();
  f = At(floor, 0, 200);
  CInstance* b = At(ball, 92, 150);
  t = At(tail, 92, 120);
  hinge = Revolute(b, t, 100, 150);
  for (int k = 0; k < 120; ++k) world_->Step(60, true);
  EXPECT_EQ(events, 2);
  EXPECT_EQ(GetPhysicsObject(b), nullptr);
  EXPECT_EQ(FindPhysicsJoint(hinge), nullptr);
  EXPECT_EQ(world_->world().GetJointCount(), 0);
  EXPECT_EQ(GetPhysicsState().joints.size(), 0u);
}

// A wheel's spring and motor values read back as made; the motor switch turns it.
TEST_F(JointsTest, AWheelKeepsItsSpringAndDrivesItsMotor) {
  NewWorld(0.1f, 60, 0.0f);
  CInstance* car = Boxed(100, 100, 8, 1);
  CInstance* wheel = Boxed(100, 130, 4, 1);
  const int32_t axle = CreateWheelJoint(*world_, Both(car, wheel), M(100), M(130), 0, 1, false, 50, 3, 4, 0.7f,
                                        false);
  EXPECT_EQ(Get(axle, kFrequency), 4.0f);
  EXPECT_NEAR(Get(axle, kDampingRatio), 0.7f, 1e-7f);
  EXPECT_EQ(Get(axle, kMaxMotorTorque), 50.0f);
  EXPECT_EQ(Get(axle, kMotorSpeed), 3.0f);
  auto* library = static_cast<b2WheelJoint*>(FindPhysicsJoint(axle)->joint());
  EXPECT_GT(library->GetStiffness(), 0.0f);
  Set(axle, kFrequency, 0);
  EXPECT_EQ(library->GetStiffness(), 0.0f);
  FindPhysicsJoint(axle)->EnableMotor(true);
  Steps(1);
  EXPECT_GT(std::fabs(Get(axle, kMotorTorque)), 1.0f);  // speeding the wheel up
  Steps(29);
  EXPECT_NEAR(Body(wheel)->GetAngularVelocity() - Body(car)->GetAngularVelocity(), 3.0f, 0.05f);
}

}  // namespace
}  // namespace zt
