// Fixture definitions and binding: ids, points and the convexity test, indexes per body, object data, the
// builtins' errors, and hostile shapes that must raise script errors before Box2D sees them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "physics/physics.h"
#include "physics/physics_test_support.h"
#include "script/registry.h"

namespace zt {
namespace {

using testing_support::PhysicsTest;

using testing_support::kNaN;
using testing_support::kInf;
constexpr const char* kNoValidShape = "The physics fixture has no valid shape";

TEST(PhysicsFixtureIds, TheFirstIdOfARunIsOne) {
  RuntimeScope runtime;
  EXPECT_EQ(NewPhysicsFixture()->id, 1);
  EXPECT_EQ(NewPhysicsFixture()->id, 2);
  EXPECT_TRUE(DeletePhysicsFixture(1));
  EXPECT_FALSE(DeletePhysicsFixture(1));
  EXPECT_EQ(NewPhysicsFixture()->id, 3);  // never given twice
}

// Points in room coordinates (y down) pass when the outline runs clockwise on screen and stays convex; the
// failing point stays in the list; a ninth polygon point and a point on a circle, box or edge are refused.
TEST_F(PhysicsTest, PolygonPointsMustStayConvexAndClockwise) {
  CPhysicsFixture f;
  f.id = 7;
  EXPECT_EQ(Raised([&] { f.AddPoint(0, 0); }), "physics_fixture_add_point called without shape having been set");
  f.SetPolygonShape();
  EXPECT_EQ(Raised([&] {
              f.AddPoint(0, 0);
              f.AddPoint(10, 0);
              f.AddPoint(10, 10);
            }),
            "");
  f.SetPolygonShape();
  EXPECT_EQ(Raised([&] {
              f.AddPoint(0, 0);
              f.AddPoint(10, 10);
              f.AddPoint(10, 0);
            }),
            "ERROR: The polygon shape for fixture 7 is concave or ordered anti-clockwise");
  EXPECT_EQ(f.points.size(), 3u);
  f.SetPolygonShape();
  for (int k = 0; k < 8; ++k) {
    const double a = 2 * 3.14159265358979 * k / 8;  // clockwise on screen (y down)
    ASSERT_TRUE(f.AddPoint(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))));
  }
  EXPECT_FALSE(f.AddPoint(0, 0));
  f.SetChainShape(false);
  for (int k = 0; k < 20; ++k) EXPECT_TRUE(f.AddPoint(static_cast<float>(k), 0));
  f.SetBoxShape(1, 1);
  EXPECT_FALSE(f.AddPoint(0, 0));
  f.SetCircleShape(1);
  EXPECT_FALSE(f.AddPoint(0, 0));
}

// Indexes count per body from 0 and are never reused; binding to a body that has fixtures keeps its type.
TEST_F(PhysicsTest, FixtureIndexesCountPerBody) {
  NewWorld();
  CObjectZT* crate = Object("obj_crate");
  Loaded();
  std::vector<CInstance*> crates = {room_.Create(crate), room_.Create(crate), room_.Create(crate)};
  CPhysicsFixture box;
  box.SetBoxShape(1, 1);
  box.density = 1;
  for (CInstance* c : crates) EXPECT_EQ(BindFixture(world_.get(), box, c, 0, 0, false), 0);
  CPhysicsFixture still;
  still.SetCircleShape(0.5f);
  EXPECT_EQ(BindFixture(world_.get(), still, crates[0], 16, 0, false), 1);
  EXPECT_EQ(Body(crates[0])->GetType(), b2_dynamicBody);
  EXPECT_TRUE(GetPhysicsObject(crates[1])->RemoveFixture(0));
  EXPECT_FALSE(GetPhysicsObject(crates[1])->RemoveFixture(0));
  EXPECT_EQ(BindFixture(world_.get(), still, crates[1], 0, 0, false), 1);
  // The body had no fixture left: it takes the new definition's type.
  EXPECT_EQ(Body(crates[1])->GetType(), b2_staticBody);
  EXPECT_EQ(GetPhysicsObject(crates[1])->GetFixtureFriction(0), 0.0f);
  EXPECT_FLOAT_EQ(GetPhysicsObject(crates[1])->GetFixtureFriction(1), 0.2f);
}

// A script's offset moves the shape on the body, turned with the instance: at image_angle 90 (a body angle of
// -pi/2) an offset of (16, 0) puts a circle at (0, -1.6) m from the body.
TEST_F(PhysicsTest, AnOffsetTurnsWithTheInstance) {
  NewWorld();
  CObjectZT* wheel = Object("obj_wheel");
  Loaded();
  CInstance* w = room_.Create(wheel);
  w->SetImageAngle(90);
  CPhysicsFixture circle;
  circle.SetCircleShape(0.5f);
  BindFixture(world_.get(), circle, w, 16, 0, false);
  const auto* shape = static_cast<const b2CircleShape*>(Body(w)->GetFixtureList()->GetShape());
  EXPECT_NEAR(shape->m_p.x, 0.0f, 1e-6f);
  EXPECT_NEAR(shape->m_p.y, -1.6f, 1e-6f);
}

// Object data: each instance's temporary definition takes an id; a mirrored polygon keeps its clockwise order;
// a circle's scale must be the same on both axes.
TEST_F(PhysicsTest, ObjectDataMakesBodiesFromTheSettings) {
  NewWorld();
  CObjectZT* ramp = PhysicsObject("obj_ramp", 2, {{0, 0}, {32, 16}, {0, 16}}, 1.0f);
  CObjectZT* ball = Ball("obj_ball");
  CObjectZT* empty = PhysicsObject("obj_empty", 2, {}, 1.0f);
  CObjectZT* unseen = PhysicsObject("obj_unseen", 0, {{0, 0}, {4, 4}}, 1.0f);
  unseen->GetSpriteSettings()->sprite_index = -1;
  Loaded();
  const int32_t before = NewPhysicsFixture()->id;
  CInstance* r = At(ramp, 50, 50);
  CInstance* mirrored = At(ramp, 150, 50, 0, -1, 1);
  EXPECT_EQ(NewPhysicsFixture()->id, before + 3);
  ASSERT_NE(Body(r), nullptr);
  ASSERT_NE(Body(mirrored), nullptr);
  const auto* shape = static_cast<const b2PolygonShape*>(Body(mirrored)->GetFixtureList()->GetShape());
  float min_x = 0;
  for (int k = 0; k < shape->m_count; ++k) min_x = std::min(min_x, shape->m_vertices[k].x);
  EXPECT_NEAR(min_x, -3.2f, 1e-6f);
  EXPECT_EQ(Body(At(empty, 0, 0)), nullptr);   // no points: nothing but a verbose line
  EXPECT_EQ(Body(At(unseen, 0, 0)), nullptr);  // no sprite: no body
  EXPECT_EQ(Raised([&] { At(ball, 0, 0, 0, 2, 1); }),
            "Image scale for physics object using circle collision should not vary across axes: obj_ball\n");
  ball->GetPhysicsSettings()->points.resize(1);
  EXPECT_EQ(Raised([&] { At(ball, 0, 0); }), "Corrupt shape data for obj_ball\n");
  CObjectZT* line = PhysicsObject("obj_line", 2, {{0, 0}, {10, 0}}, 1.0f);
  EXPECT_EQ(Raised([&] { At(line, 0, 0); }), "Too few vertices in polygon shape fixture for obj_line");
}

// Shapes Box2D would assert on, and values that are no numbers, raise a script error; the world stays usable.
TEST_F(PhysicsTest, HostileShapesRaiseScriptErrors) {
  NewWorld();
  CObjectZT* thing = Object("obj_thing");
  Loaded();
  CInstance* i = room_.Create(thing);
  auto points = [](FixtureShape kind, std::vector<std::pair<float, float>> ps, bool closed = false) {
    CPhysicsFixture f;
    f.shape = kind;
    f.closed_chain = closed;
    f.points = std::move(ps);
    return f;
  };
  auto circle = [](float r) {
    CPhysicsFixture f;
    f.SetCircleShape(r);
    return f;
  };
  auto box = [](float w, float h) {
    CPhysicsFixture f;
    f.SetBoxShape(w, h);
    f.density = 1;
    return f;
  };
  const struct {
    const char* name;
    CPhysicsFixture fixture;
  } rows[] = {
      {"no shape", CPhysicsFixture{}},
      {"NaN radius", circle(kNaN)},
      {"infinite radius", circle(kInf)},
      {"zero radius", circle(0)},
      {"negative radius", circle(-1)},
      {"zero box", box(0, 1)},
      {"negative box", box(-1, -1)},
      {"NaN box", box(kNaN, 1)},
      {"sliver box", box(1e-6f, 1e-6f)},
      {"collinear polygon", points(FixtureShape::Polygon, {{0, 0}, {1, 0}, {2, 0}})},
      {"repeated polygon point", points(FixtureShape::Polygon, {{0, 0}, {0, 0}, {0, 0}})},
      {"polygon of near points", points(FixtureShape::Polygon, {{0, 0}, {0.001f, 0}, {0.001f, 0.001f}})},
      {"NaN polygon point", points(FixtureShape::Polygon, {{0, 0}, {1, 0}, {kNaN, 1}})},
      {"infinite polygon point", points(FixtureShape::Polygon, {{0, 0}, {kInf, 0}, {1, 1}})},
      {"one-point chain", points(FixtureShape::Chain, {{0, 0}})},
      {"two-point loop", points(FixtureShape::Chain, {{0, 0}, {1, 0}}, true)},
      {"chain with a repeated point", points(FixtureShape::Chain, {{0, 0}, {1, 0}, {1, 0}, {2, 1}})},
      {"loop closing on its start", points(FixtureShape::Chain, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, true)},
      {"zero edge", points(FixtureShape::Edge, {{1, 1}, {1, 1}})},
      {"NaN edge", points(FixtureShape::Edge, {{kNaN, 1}, {1, 2}})},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Raised([&] { BindFixture(world_.get(), row.fixture, i, 0, 0, false); }), kNoValidShape);
    EXPECT_EQ(GetPhysicsObject(i), nullptr);
  }
  // A NaN offset, a NaN position or angle.
  const CPhysicsFixture fine = circle(1);
  EXPECT_EQ(Raised([&] { BindFixture(world_.get(), fine, i, kNaN, 0, false); }), kNoValidShape);
  i->SetX(kNaN);
  EXPECT_EQ(Raised([&] { BindFixture(world_.get(), fine, i, 0, 0, false); }), kNoValidShape);
  i->SetX(0);
  i->SetImageAngle(kInf);
  EXPECT_EQ(Raised([&] { BindFixture(world_.get(), fine, i, 0, 0, false); }), kNoValidShape);
  i->SetImageAngle(0);
  // NaN materials and negative damping reach the library as 0.
  CPhysicsFixture odd = circle(1);
  odd.density = 1;
  odd.friction = kNaN;
  odd.restitution = kInf;
  odd.linear_damping = -3;
  odd.angular_damping = kNaN;
  EXPECT_EQ(BindFixture(world_.get(), odd, i, 0, 0, false), 0);
  EXPECT_EQ(Body(i)->GetLinearDamping(), 0.0f);
  EXPECT_EQ(Body(i)->GetFixtureList()->GetFriction(), 0.0f);
  // Good shapes still bind, and the world steps.
  const CPhysicsFixture good[] = {box(1, 1), points(FixtureShape::Chain, {{0, 0}, {1, 0}, {2, 1}}),
                                  points(FixtureShape::Chain, {{0, 0}, {1, 0}, {1, 1}}, true),
                                  points(FixtureShape::Edge, {{0, 0}, {1, 0}}),
                                  points(FixtureShape::Polygon, {{0, 0}, {1, 0}, {1, 1}})};
  for (const CPhysicsFixture& f : good) EXPECT_EQ(Raised([&] { BindFixture(world_.get(), f, i, 0, 0, false); }), "");
  for (int n = 0; n < 10; ++n) world_->Step(60, true);
}

// Object data with hostile scales: zero or negative scales raise rather than reach the library.
TEST_F(PhysicsTest, HostileScalesOfObjectDataRaise) {
  NewWorld();
  CObjectZT* ball = Ball("obj_ball");
  CObjectZT* crate = PhysicsObject("obj_crate", 1, {{0, 0}, {16, 0}, {16, 16}, {0, 16}}, 1.0f);
  Loaded();
  const struct {
    const char* name;
    CObjectZT* object;
    float xscale, yscale;
  } rows[] = {
      {"circle at scale 0", ball, 0, 0},
      {"circle at scale -1", ball, -1, -1},
      {"circle at NaN scale", ball, kNaN, kNaN},
      {"box at scale 0", crate, 0, 0},
      {"box at NaN scale", crate, kNaN, 1},
      {"box squashed flat", crate, 1, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_NE(Raised([&] { At(row.object, 10, 10, 0, row.xscale, row.yscale); }), "");
  }
  EXPECT_EQ(world_->world().GetBodyCount(), 0);
}

// The builtins: errors of missing definitions and worlds, and the stored values.
class FixtureBuiltinsTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    SetUpPhysics();
    RegisterBuiltinFamily(kPhysicsFixtureBuiltinsFamily);
    RegisterBuiltinFamily(kPhysicsFixtureDeleteFamily);
  }
  static ztval N(double v) { return MakeRealValue(v); }
};

TEST_F(FixtureBuiltinsTest, BuiltinsCheckTheDefinitionThenTheWorld) {
  const int32_t id = ValueToInt32(testing::CallBuiltinOrFail("physics_fixture_create"));
  testing::CallBuiltinOrFail("physics_fixture_set_friction", {N(id), N(-0.5)});
  testing::CallBuiltinOrFail("physics_fixture_set_density", {N(id), N(-2)});
  testing::CallBuiltinOrFail("physics_fixture_set_collision_group", {N(id), N(0x1FFFF)});
  const CPhysicsFixture* f = FindPhysicsFixture(id);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->friction, 0.0f);
  EXPECT_EQ(f->density, -2.0f);
  EXPECT_EQ(f->group, -1);
  EXPECT_EQ(testing::ExpectThrow("physics_fixture_set_sensor", {N(id + 1000), MakeBoolValue(true)}),
            "The physics fixture does not exist");
  EXPECT_EQ(testing::ExpectThrow("physics_fixture_set_circle_shape", {N(id), N(8)}),
            "The current room does not have a physics world representation");
  EXPECT_EQ(testing::ExpectThrow("physics_fixture_bind", {N(id), N(-3)}),
            "Cannot bind a fixture if no physics world exists for the current room");
  testing::CallBuiltinOrFail("physics_fixture_set_polygon_shape", {N(id)});
  EXPECT_EQ(testing::ExpectThrow("physics_fixture_add_point", {N(id), N(1), N(1)}),
            "The current room does not have a physics world representation");
  testing::CallBuiltinOrFail("physics_fixture_delete", {N(id)});
  testing::CallBuiltinOrFail("physics_fixture_delete", {N(id)});  // ignored
  EXPECT_EQ(FindPhysicsFixture(id), nullptr);
}

// A copy takes its source's place after the room made it elsewhere: its body is made again where it now stands.
TEST_F(FixtureBuiltinsTest, ACopysBodyStandsWhereTheCopyStands) {
  NewWorld(0.1f, 60, 0.0f);
  CObjectZT* ball = Ball("obj_ball");
  Loaded();
  CInstance* source = At(ball, 100, 50);
  CInstance* copy = At(ball, 0, 0);
  copy->CopyFrom(*source);
  ASSERT_NE(Body(copy), nullptr);
  EXPECT_NEAR(Body(copy)->GetPosition().x, 10.8f, 1e-5f);
  EXPECT_NEAR(Body(copy)->GetPosition().y, 5.8f, 1e-5f);
  EXPECT_EQ(world_->world().GetBodyCount(), 2);
  world_->Step(60, true);
  EXPECT_NEAR(copy->x(), 100.0f, 1e-3f);
}

}  // namespace
}  // namespace zt
