// A room's physics world: sub-steps, units, removal of destroyed instances' bodies, collision categories,
// and contacts fired as collision events.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "objects/motion.h"
#include "objects/path_resource.h"
#include "physics/physics_test_support.h"

namespace zt {
namespace {

using testing_support::PhysicsTest;

using testing_support::kPi;

// The library steps of one room step: ceil(update speed / frame rate) steps of 1/update speed, the last taking
// the remainder, so that a frame simulates 1/frame rate seconds.
TEST_F(PhysicsTest, SubStepsFollowTheUpdateSpeed) {
  const struct {
    int32_t frame_rate, update_speed;
    std::vector<float> steps;
  } rows[] = {
      {60, 1, {1.0f / 60}},          {60, 60, {1.0f / 60}},         {60, 90, {1.0f / 90, 0.5f / 90}},
      {60, 30, {1.0f / 60}},         {60, 120, {1.0f / 120, 1.0f / 120}},
      {0, 60, {}},                   {-5, 60, {}},                  {60, 0, {}},
      {60, -1, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.frame_rate) + " fps, update speed " + std::to_string(row.update_speed));
    RoomPhysicsWorld& world = NewWorld(0.1f, row.update_speed);
    world.Step(row.frame_rate, true);
    ASSERT_EQ(world.last_step_times().size(), row.steps.size());
    for (size_t i = 0; i < row.steps.size(); ++i) EXPECT_FLOAT_EQ(world.last_step_times()[i], row.steps[i]);
  }
}

// A circle object (centre (8, 8), radius 8) at (100, 100) with 0.1 m a pixel: its body sits at the circle's
// centre in metres, and each 1/60 s step adds g/60 to the speed before the speed moves the body (semi-implicit
// Euler), so after n steps y = 100 + g n (n + 1) / 720 pixels. The room's gravity keeps its fraction.
TEST_F(PhysicsTest, ACircleObjectFallsInPixelsAsItsBodyFallsInMetres) {
  for (const float g : {10.0f, 9.8f}) {
    SCOPED_TRACE(g);
    NewWorld(0.1f, 60, g);
    CObjectZT* ball = Ball("obj_ball_" + std::to_string(static_cast<int>(g * 10)));
    Loaded();
    CInstance* i = At(ball, 100, 100);
    ASSERT_NE(Body(i), nullptr);
    EXPECT_NEAR(Body(i)->GetPosition().x, 10.8f, 1e-5f);
    EXPECT_NEAR(Body(i)->GetPosition().y, 10.8f, 1e-5f);
    EXPECT_NEAR(Body(i)->GetFixtureList()->GetShape()->m_radius, 0.8f, 1e-6f);
    for (int n = 1; n <= 60; ++n) {
      world_->Step(60, true);
      ASSERT_NEAR(i->y(), 100.0 + g * n * (n + 1) / 720.0, 1e-3) << "step " << n;
      ASSERT_NEAR(i->x(), 100.0, 1e-4);
    }
    EXPECT_NEAR(i->y(), g == 10.0f ? 150.8333 : 149.8167, 1e-3);
  }
}

// image_angle is degrees counter-clockwise on screen; a body angle is radians with y down: 90 is -pi/2.
TEST_F(PhysicsTest, ImageAnglesAndBodyAnglesAreNegatedUnitsOfEachOther) {
  NewWorld(0.1f, 60, 0.0f);
  CObjectZT* box = PhysicsObject("obj_box", 1, {{-8, -8}, {8, -8}, {8, 8}, {-8, 8}}, 1.0f);
  Loaded();
  CInstance* i = At(box, 50, 50, 90);
  EXPECT_NEAR(Body(i)->GetAngle(), -kPi / 2, 1e-6f);
  Body(i)->SetTransform(Body(i)->GetPosition(), kPi);
  world_->Step(60, true);
  EXPECT_NEAR(i->image_angle(), -180.0f, 1e-3f);
  EXPECT_NEAR(i->x(), 50.0f, 1e-4f);
}

// A destroyed instance keeps its body through a paused step; the next step that runs removes it before the
// library moves anything.
TEST_F(PhysicsTest, ADestroyedInstancesBodyGoesAtTheNextUnpausedStep) {
  NewWorld();
  CObjectZT* ball = Ball("obj_ball");
  Loaded();
  CInstance* i = At(ball, 100, 100);
  i->Destroy();
  world_->paused = true;
  world_->Step(60, true);
  EXPECT_NE(Body(i), nullptr);
  EXPECT_EQ(world_->world().GetBodyCount(), 1);
  EXPECT_FLOAT_EQ(i->y(), 100.0f);  // a paused world writes nothing back
  world_->paused = false;
  world_->Step(60, true);
  EXPECT_EQ(GetPhysicsObject(i), nullptr);
  EXPECT_EQ(world_->world().GetBodyCount(), 0);
}

// The path moves run before the pause is looked at: a paused world still carries a kinematic path follower's
// body along with it and fires its end-of-path event; a frame rate of 0 moves nothing at all.
TEST_F(PhysicsTest, APausedWorldStillCarriesPathFollowers) {
  RegisterBuiltinFamily(kMotionFamily);  // instances follow paths through their linked movement component
  NewWorld();
  CPathZT* path = NewCPathZT();
  path->LoadFields(0, false, 4, {{0, 0, 100}, {100, 0, 100}});
  CObjectZT* lift = PhysicsObject("obj_lift", 1, {{0, 0}, {16, 0}, {16, 8}, {0, 8}}, 0);
  lift->GetPhysicsSettings()->kinematic = 1;
  int ends = 0;
  Handle(lift, kEventOther, 8, Script([&](ztval) { ++ends; }));
  Loaded();
  CInstance* i = At(lift, 0, 0);
  ASSERT_EQ(Body(i)->GetType(), b2_kinematicBody);
  i->GetMovementComponent()->StartPath(path->index(), 40, 1, 0, false, 0);
  world_->paused = true;
  world_->Step(0, true);
  EXPECT_EQ(i->x(), 0.0f);
  world_->Step(60, true);
  EXPECT_NEAR(i->x(), 40.0f, 1e-3f);
  EXPECT_NEAR(Body(i)->GetPosition().x, 4.0f, 1e-4f);
  world_->Step(60, true);
  world_->Step(60, true);
  EXPECT_EQ(ends, 1);
  EXPECT_NEAR(Body(i)->GetPosition().x, i->x() * 0.1f, 1e-4f);
  EXPECT_TRUE(Body(i)->IsAwake());
}

// ---- Collision categories

// Only objects with collision events between them collide: an object without any has category and mask 0; a
// pair's two slots name each other in their masks; a child with as many pairs as its parent shares its slot.
TEST_F(PhysicsTest, CategoriesComeFromTheCollisionEvents) {
  NewWorld();
  CObjectZT* wall = PhysicsObject("obj_wall", 1, {{0, 0}, {64, 0}, {64, 8}, {0, 8}}, 0);
  CObjectZT* brick = PhysicsObject("obj_brick", 1, {{0, 0}, {64, 0}, {64, 8}, {0, 8}}, 0);
  brick->SetParentIndex(wall->index());
  CObjectZT* ball = Ball("obj_ball");
  CObjectZT* ghost = Ball("obj_ghost");
  Handle(ball, kEventCollision, wall->index(), Script([](ztval) {}));
  Loaded();
  CInstance* w = At(wall, 0, 200);
  CInstance* b = At(ball, 0, 100);
  CInstance* k = At(brick, 100, 200);
  CInstance* g = At(ghost, 80, 100);
  const b2Filter wf = Body(w)->GetFixtureList()->GetFilterData();
  const b2Filter bf = Body(b)->GetFixtureList()->GetFilterData();
  const b2Filter kf = Body(k)->GetFixtureList()->GetFilterData();
  const b2Filter gf = Body(g)->GetFixtureList()->GetFilterData();
  EXPECT_EQ(wf.categoryBits, 1u);
  EXPECT_EQ(bf.categoryBits, 2u);
  EXPECT_EQ(wf.maskBits, 2u);  // refreshed when the ball's body was made
  EXPECT_EQ(bf.maskBits, 1u);
  // The brick (a wall) is in as many pairs as the wall: it shares the wall's slot.
  EXPECT_EQ(kf.categoryBits, wf.categoryBits);
  EXPECT_EQ(kf.maskBits, wf.maskBits);
  EXPECT_EQ(world_->FindCategory(brick->index()), -1);
  EXPECT_EQ(gf.categoryBits, 0u);
  EXPECT_EQ(gf.maskBits, 0u);
  EXPECT_EQ(world_->GetObjectCategory(ghost->index()), -1);
}

// 32 slots: the 17th object's category bits lie past the 16 that filters hold (it collides with nothing), and
// the 33rd object gets none.
TEST_F(PhysicsTest, TheThirtyThirdObjectFindsNoCategory) {
  NewWorld();
  CObjectZT* wall = Object("obj_wall");
  std::vector<CObjectZT*> movers;
  for (int k = 0; k < 33; ++k) {
    movers.push_back(Object("obj_mover_" + std::to_string(k)));
    Handle(movers.back(), kEventCollision, wall->index(), Script([](ztval) {}));
  }
  Loaded();
  for (int k = 0; k < 32; ++k) ASSERT_EQ(world_->GetObjectCategory(movers[static_cast<size_t>(k)]->index()), k);
  EXPECT_EQ(world_->FilterOf(16, 0).categoryBits, 0u);
  EXPECT_EQ(world_->FilterOf(15, 0).categoryBits, 1u << 15);
  EXPECT_EQ(Raised([&] { world_->GetObjectCategory(movers[32]->index()); }),
            "Unable to assign a collision category for object obj_mover_32.\nConsider using parenting to reduce "
            "collision overheads where possible.");
  // The wall, a partner of every mover, finds no free slot either.
  EXPECT_NE(Raised([&] { world_->GetObjectCategory(wall->index()); }), "");
}

// ---- Contacts

class ContactsTest : public PhysicsTest {
 protected:
  // A ball resting on a floor, each with a collision event with the other that counts and records the
  // collision points the world answers inside it.
  void RestingPair(int32_t update_speed) {
    NewWorld(0.1f, update_speed);
    floor_ = PhysicsObject("obj_floor", 1, {{0, 0}, {200, 0}, {200, 16}, {0, 16}}, 0);
    ball_ = Ball("obj_ball");
    Handle(ball_, kEventCollision, floor_->index(), Script([this](ztval self) {
             ++ball_events_;
             points_.push_back(world_->GetCollisionPointCount(ValueAsCInstance(self)));
             if (on_ball_event_) on_ball_event_(ValueAsCInstance(self));
           }));
    Handle(floor_, kEventCollision, ball_->index(), Script([this](ztval self) {
             ++floor_events_;
             if (on_floor_event_) on_floor_event_(ValueAsCInstance(self));
           }));
    Loaded();
    f_ = At(floor_, 0, 200);
    b_ = At(ball_, 92, 184);  // the circle's bottom on the floor's top
  }

  CObjectZT *floor_ = nullptr, *ball_ = nullptr;
  CInstance *f_ = nullptr, *b_ = nullptr;
  int ball_events_ = 0, floor_events_ = 0;
  std::vector<int32_t> points_;
  std::function<void(CInstance*)> on_ball_event_, on_floor_event_;
};

// A resting pair gets one event each per step, also when a step runs two library steps: the record then
// holds two manifolds, and the collision points double.
TEST_F(ContactsTest, ARestingPairGetsOneEventEachPerStep) {
  for (const int32_t speed : {60, 120}) {
    SCOPED_TRACE(speed);
    ball_events_ = floor_events_ = 0;
    points_.clear();
    RestingPair(speed);
    for (int n = 0; n < 5; ++n) world_->Step(60, true);
    EXPECT_EQ(ball_events_, 5);
    EXPECT_EQ(floor_events_, 5);
    ASSERT_FALSE(points_.empty());
    EXPECT_EQ(points_.back(), speed / 60);
    EXPECT_EQ(world_->contacts().count(), 0);
    // Outside the events the collision data answers nothing.
    EXPECT_EQ(world_->GetCollisionPointCount(b_), 0);
  }
}

// The removal marks are read before either event: the ball's event destroying the floor leaves the floor's
// event to run.
TEST_F(ContactsTest, AnInstanceDestroyedByTheFirstEventStillGetsItsOwn) {
  RestingPair(60);
  on_ball_event_ = [this](CInstance*) { f_->Destroy(); };
  on_floor_event_ = [this](CInstance*) { b_->Destroy(); };
  world_->Step(60, true);
  EXPECT_EQ(ball_events_, 1);
  EXPECT_EQ(floor_events_, 1);
  world_->Step(60, true);
  EXPECT_EQ(ball_events_, 1);
  EXPECT_EQ(world_->world().GetBodyCount(), 0);
}

// A fixture removed inside its own collision event leaves the record being dispatched too: the collision data
// then answers nothing, and the other instance's event reads no removed fixture.
TEST_F(ContactsTest, AFixtureRemovedInItsOwnEventLeavesTheCollisionData) {
  RestingPair(60);
  std::vector<int32_t> after;
  float x = -1, y = -1;
  bool found = false, removed = false;
  // Whichever event of the pair runs first removes the ball's fixture; both then read the collision data.
  auto event = [&](CInstance* self) {
    if (!removed) {
      ASSERT_EQ(world_->GetCollisionPointCount(self), 1);
      ASSERT_TRUE(GetPhysicsObject(b_)->RemoveFixture(0));
      removed = true;
    }
    after.push_back(world_->GetCollisionPointCount(self));
    found = found || world_->GetCollisionPoint(self, 0, &x, &y) || world_->GetCollisionNormal(self, 0, &x, &y);
  };
  on_ball_event_ = event;
  on_floor_event_ = event;
  world_->Step(60, true);
  EXPECT_EQ(after, (std::vector<int32_t>{0, 0}));
  EXPECT_FALSE(found);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(GetPhysicsObject(b_)->GetFixtureFriction(0), 0.0f);
}

// The events run after the library steps, with the world unlocked: a fixture bound in one joins the body.
TEST_F(ContactsTest, AFixtureBoundInACollisionEventJoinsTheBody) {
  RestingPair(60);
  CPhysicsFixture extra;
  extra.SetCircleShape(0.2f);
  std::vector<int32_t> indexes;
  on_ball_event_ = [&](CInstance* self) { indexes.push_back(BindFixture(world_.get(), extra, self, 4, 0, false)); };
  world_->Step(60, true);
  world_->Step(60, true);
  EXPECT_EQ(indexes, (std::vector<int32_t>{1, 2}));
  int fixtures = 0;
  for (const b2Fixture* f = Body(b_)->GetFixtureList(); f != nullptr; f = f->GetNext()) ++fixtures;
  EXPECT_EQ(fixtures, 3);
}

// The collision points are the world manifold's, in pixels; the normal stays a unit vector.
TEST_F(ContactsTest, CollisionPointsAreInPixels) {
  RestingPair(60);
  float px = 0, py = 0, nx = 0, ny = 0;
  bool past_end = true;
  on_ball_event_ = [&](CInstance* self) {
    EXPECT_TRUE(world_->GetCollisionPoint(self, 0, &px, &py));
    EXPECT_TRUE(world_->GetCollisionNormal(self, 0, &nx, &ny));
    past_end = world_->GetCollisionPoint(self, 1, &px, &py);
  };
  world_->Step(60, true);
  EXPECT_NEAR(px, 100.0f, 0.5f);
  EXPECT_NEAR(py, 200.0f, 0.5f);
  EXPECT_NEAR(std::hypot(nx, ny), 1.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(ny), 1.0f, 1e-5f);
  EXPECT_FALSE(past_end);
}

// A sensor reports the overlap once, in the step it begins.
TEST_F(PhysicsTest, ASensorReportsTheOverlapWhenItBegins) {
  NewWorld();
  CObjectZT* zone = PhysicsObject("obj_zone", 1, {{0, 0}, {200, 0}, {200, 100}, {0, 100}}, 0);
  zone->GetPhysicsSettings()->sensor = 1;
  CObjectZT* ball = Ball("obj_ball");
  int events = 0;
  Handle(ball, kEventCollision, zone->index(), Script([&](ztval) { ++events; }));
  Loaded();
  At(zone, 0, 100);
  CInstance* b = At(ball, 92, 80);  // falls into the zone within a few steps, and stays in it
  std::vector<int> steps_with_events;
  for (int n = 1; n <= 30; ++n) {
    const int before = events;
    world_->Step(60, true);
    if (events != before) steps_with_events.push_back(n);
  }
  EXPECT_EQ(steps_with_events.size(), 1u);
  EXPECT_GT(b->y(), 90.0f);
}

// The stack of one step: a pair's reports join its record, up to eight manifolds; a ninth is dropped with a
// warning. Records come off the stack last first.
TEST_F(PhysicsTest, ThePairsRecordHoldsEightManifoldsAndRecordsPopLastFirst) {
  b2World world(b2Vec2(0, 10));
  b2BodyDef ground_def;
  b2Body* ground = world.CreateBody(&ground_def);
  b2PolygonShape floor;
  floor.SetAsBox(10, 1);
  ground->CreateFixture(&floor, 0);
  b2CircleShape circle;
  circle.m_radius = 0.5f;
  for (const float x : {-2.0f, 2.0f}) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(x, -1.5f);
    world.CreateBody(&def)->CreateFixture(&circle, 1);
  }
  world.Step(1.0f / 60, 10, 10);
  std::vector<b2Contact*> touching;
  for (b2Contact* c = world.GetContactList(); c != nullptr; c = c->GetNext()) {
    if (c->IsTouching()) touching.push_back(c);
  }
  ASSERT_EQ(touching.size(), 2u);
  PhysicsContactStack stack;
  for (int k = 0; k < 9; ++k) stack.Push(touching[0]);
  stack.Push(touching[1]);
  ASSERT_EQ(stack.count(), 2);
  EXPECT_EQ(stack.record(0).manifold_count, 8);
  const PhysicsContactRecord* last = stack.Pop();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->fixture_a, touching[1]->GetFixtureA());
  EXPECT_EQ(last->manifold_count, 1);
  EXPECT_EQ(stack.Pop()->fixture_a, touching[0]->GetFixtureA());
  EXPECT_EQ(stack.Pop(), nullptr);
}

}  // namespace
}  // namespace zt
