// Debug drawings against a recorder of the colours, lines, triangles and ellipses they send: the flags of the
// world's drawing, the colours, and one body's fixtures and joints in pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "physics/debug_draw.h"
#include "physics/joints.h"
#include "physics/physics_test_support.h"

namespace zt {
namespace {

using testing_support::PhysicsTest;

using testing_support::kPi;

struct Drawn {
  char kind;  // c colour, l line, t triangle, e ellipse
  uint32_t colour = 0;
  std::vector<float> at;
  bool outline = false;
};

class Recorder final : public PhysicsDrawOutput {
 public:
  void SetColour(uint32_t colour) override { calls.push_back({'c', colour, {}, false}); }
  void Line(float x1, float y1, float x2, float y2) override { calls.push_back({'l', 0, {x1, y1, x2, y2}, false}); }
  void Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) override {
    calls.push_back({'t', 0, {x1, y1, x2, y2, x3, y3}, outline});
  }
  void Ellipse(float x1, float y1, float x2, float y2, bool outline) override {
    calls.push_back({'e', 0, {x1, y1, x2, y2}, outline});
  }
  // The kinds in order, one letter a call.
  std::string Trace() const {
    std::string out;
    for (const Drawn& d : calls) out += d.kind;
    return out;
  }
  std::vector<Drawn> calls;
};

class DebugDrawTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    SetPhysicsDrawOutput(&recorder_);
  }
  void TearDown() override {
    SetPhysicsDrawOutput(nullptr);
    PhysicsTest::TearDown();
  }
  CInstance* Bound(float x, float y, const CPhysicsFixture& fixture, float offset_x = 0, float offset_y = 0) {
    CInstance* i = room_.Create(Object("obj_" + std::to_string(++objects_)));
    i->SetX(x);
    i->SetY(y);
    BindFixture(world_.get(), fixture, i, offset_x, offset_y, false);
    return i;
  }
  CInstance* Box(float x, float y, float half, float density) {
    CPhysicsFixture box;
    box.SetBoxShape(half * world_->scale(), half * world_->scale());
    box.density = density;
    return Bound(x, y, box);
  }
  CInstance* Circle(float x, float y, float radius, float density, float offset_x = 0, float offset_y = 0) {
    CPhysicsFixture circle;
    circle.SetCircleShape(radius * world_->scale());
    circle.density = density;
    return Bound(x, y, circle, offset_x, offset_y);
  }
  std::string Drawing(int32_t flags) {
    recorder_.calls.clear();
    world_->DrawDebug(flags);
    return recorder_.Trace();
  }
  static void ExpectAt(const Drawn& d, std::vector<float> want) {
    ASSERT_EQ(d.at.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(d.at[i], want[i], 1e-3f) << "coordinate " << i;
  }
  Recorder recorder_;
  int objects_ = 0;
};

// The script's flags as the library's: shapes 1, joints 2, coms 16, aabb 4, pairs 8; obb and core shapes
// nothing; only the low 8 bits count.
TEST(DebugFlags, ScriptFlagsMapToTheLibrarysBits) {
  const struct { int32_t script; uint32_t library; } rows[] = {
      {1, 1}, {2, 2}, {4, 16}, {8, 4}, {16, 0}, {32, 0}, {64, 8}, {128, 0}, {127, 31}, {0x101, 1}, {-1, 31},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.script);
    EXPECT_EQ(LibraryDebugFlags(row.script), row.library);
  }
}

// Each component × 256, truncated and held to 255 (a whole 1.0 is full, not 0).
TEST(DebugColours, ComponentsScaleBy256AndStopAt255) {
  const struct { float r, g, b; uint32_t word; } rows[] = {
      {0.5f, 0.5f, 0.3f, 0x4C8080}, {1, 1, 1, 0xFFFFFF}, {0, 0, 0, 0}, {0.9f, 0.7f, 0.7f, 0xB3B3E6},
      {0.999f, 0.0039f, 0.996f, 0xFE00FF},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.r) + " " + std::to_string(row.g) + " " + std::to_string(row.b));
    EXPECT_EQ(DebugColour(b2Color(row.r, row.g, row.b)), row.word);
  }
}

// The library's drawing of a static box, an awake dynamic circle and a revolute joint between them, flag by flag.
TEST_F(DebugDrawTest, TheWorldDrawsWhatItsFlagsSelect) {
  NewWorld(0.1f, 60, 0.0f);
  CInstance* box = Box(100, 100, 8, 0);
  CInstance* ball = Circle(200, 100, 8, 1);
  CreateRevoluteJoint(*world_, {*GetPhysicsObject(box), *GetPhysicsObject(ball)}, 15, 10, 0, 0, false, 0, 0, false,
                      false);

  EXPECT_EQ(Drawing(16), "");
  EXPECT_EQ(Drawing(32), "");
  EXPECT_EQ(Drawing(0), "");
  // Shapes, newest body first: the circle filled in the awake dynamic pink, the box as two filled triangles in
  // the static green.
  ASSERT_EQ(Drawing(1), "cectt");
  EXPECT_EQ(recorder_.calls[0].colour, 0xB3B3E6u);
  ExpectAt(recorder_.calls[1], {192, 92, 208, 108});
  EXPECT_FALSE(recorder_.calls[1].outline);
  EXPECT_EQ(recorder_.calls[2].colour, 0x80E680u);
  ExpectAt(recorder_.calls[3], {92, 92, 108, 92, 108, 108});
  ExpectAt(recorder_.calls[4], {92, 92, 108, 108, 92, 108});
  EXPECT_FALSE(recorder_.calls[3].outline);
  // Centres of mass: per body a red line along the body's x axis and a blue one along its y axis, 0.4 m = 4 px;
  // the colour stays blue.
  ASSERT_EQ(Drawing(4), "clclclcl");
  EXPECT_EQ(recorder_.calls[0].colour, 0x0000FFu);
  EXPECT_EQ(recorder_.calls[2].colour, 0xFF0000u);
  ExpectAt(recorder_.calls[1], {200, 100, 204, 100});
  ExpectAt(recorder_.calls[3], {200, 100, 200, 104});
  ExpectAt(recorder_.calls[5], {100, 100, 104, 100});
  ExpectAt(recorder_.calls[7], {100, 100, 100, 104});
  EXPECT_EQ(recorder_.calls[6].colour, 0xFF0000u);
  // Bounding boxes: a closed outline of four lines a fixture.
  const std::string boxes = Drawing(8);
  EXPECT_EQ(boxes, "cllllcllll");
  EXPECT_EQ(recorder_.calls[0].colour, DebugColour(b2Color(0.9f, 0.3f, 0.9f)));
  // Joints: the library's lines and circle for the hinge, with no points (they draw nothing).
  const std::string joints = Drawing(2);
  EXPECT_NE(joints.find('l'), std::string::npos);
  EXPECT_NE(joints.find('e'), std::string::npos);
  EXPECT_EQ(joints.find('t'), std::string::npos);
  // All together, and the renderer's flags are cleared afterwards.
  EXPECT_EQ(Drawing(1 | 2 | 4 | 8 | 16 | 32 | 64).size(), 5 + joints.size() + boxes.size() + 8);
  EXPECT_EQ(Drawing(0), "");
}

// One body: polygon outlines turned with the body, circles around their own centres, all in the current draw
// colour (none set).
TEST_F(DebugDrawTest, ABodyDrawsItsFixtureOutlines) {
  NewWorld(0.1f, 60, 0.0f);
  CInstance* box = Box(100, 100, 8, 1);
  GetPhysicsObject(box)->body()->SetTransform(b2Vec2(10, 10), kPi / 2);
  recorder_.calls.clear();
  GetPhysicsObject(box)->DebugDraw(10);
  ASSERT_EQ(recorder_.Trace(), "llll");
  ExpectAt(recorder_.calls[0], {108, 92, 108, 108});
  ExpectAt(recorder_.calls[1], {108, 108, 92, 108});
  ExpectAt(recorder_.calls[2], {92, 108, 92, 92});
  ExpectAt(recorder_.calls[3], {92, 92, 108, 92});

  // A circle 10 pixels right of its body's origin, the body turned a quarter: below the origin on screen.
  CInstance* wheel = Circle(200, 100, 5, 1, 10, 0);
  GetPhysicsObject(wheel)->body()->SetTransform(b2Vec2(20, 10), kPi / 2);
  recorder_.calls.clear();
  GetPhysicsObject(wheel)->DebugDraw(10);
  ASSERT_EQ(recorder_.Trace(), "e");
  ExpectAt(recorder_.calls[0], {195, 105, 205, 115});
  EXPECT_TRUE(recorder_.calls[0].outline);
}

// One body's joints: a revolute joint a cross of ±2 pixels at its anchor, a distance joint a line between its
// anchors, a prismatic joint a line from its anchor to this body, a pulley this side's line and the line
// between the ground anchors, from either body; weld joints nothing.
TEST_F(DebugDrawTest, ABodyDrawsItsJointsByKind) {
  NewWorld(0.1f, 60, 0.0f);
  CPhysicsFixture edge;  // bodies with no fixture to draw
  edge.SetEdgeShape(0, 0, 0.1f, 0);
  CInstance* a = Bound(300, 200, edge);
  CInstance* b = Bound(340, 260, edge);
  CPhysicsObject& pa = *GetPhysicsObject(a);
  CPhysicsObject& pb = *GetPhysicsObject(b);
  const auto joints_of = [&](CPhysicsObject& p) {
    recorder_.calls.clear();
    p.DebugDraw(10);
    return recorder_.Trace();
  };

  const int32_t hinge = CreateRevoluteJoint(*world_, {pa, pb}, 32, 24, 0, 0, false, 0, 0, false, false);
  ASSERT_EQ(joints_of(pb), "ll");
  ExpectAt(recorder_.calls[0], {318, 238, 322, 242});
  ExpectAt(recorder_.calls[1], {318, 242, 322, 238});
  DeletePhysicsJoint(hinge);

  const int32_t rod = CreateDistanceJoint(*world_, {pa, pb}, 30, 20, 34, 26, false);
  ASSERT_EQ(joints_of(pa), "l");
  ExpectAt(recorder_.calls[0], {300, 200, 340, 260});
  DeletePhysicsJoint(rod);

  const int32_t slide = CreatePrismaticJoint(*world_, {pa, pb}, 31, 21, 1, 0, 0, 0, false, 0, 0, false, false);
  ASSERT_EQ(joints_of(pb), "l");
  ExpectAt(recorder_.calls[0], {310, 210, 340, 260});
  ASSERT_EQ(joints_of(pa), "l");
  ExpectAt(recorder_.calls[0], {310, 210, 300, 200});
  DeletePhysicsJoint(slide);

  CreatePulleyJoint(*world_, {pa, pb}, 30, 10, 34, 12, 0, 0, 0, 0, 1, false);
  ASSERT_EQ(joints_of(pa), "ll");
  ExpectAt(recorder_.calls[0], {300, 200, 300, 100});
  ExpectAt(recorder_.calls[1], {300, 100, 340, 120});
  ASSERT_EQ(joints_of(pb), "ll");
  ExpectAt(recorder_.calls[0], {340, 260, 340, 120});
  ExpectAt(recorder_.calls[1], {300, 100, 340, 120});

  CreateWeldJoint(*world_, {pa, pb}, 32, 24, 0, 0, 0, false);
  EXPECT_EQ(joints_of(pa), "ll");  // the pulley's two lines only
}

}  // namespace
}  // namespace zt
