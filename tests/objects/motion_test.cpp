// The movement component: velocity coupling against numpy float32, friction and gravity steps, path
// following over small paths, and the rotated-rectangle tests against Shapely.
#include <bit>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "motion_test_support.h"

namespace zt::testing_support {
namespace {

// Single-precision sine and cosine may differ in the last place between libraries.
void ExpectFloatNear(float got, double expected) {
  // The expected value is narrowed first, so the tolerance is measured between two floats and not
  // against a double that no float can equal.
  const auto e = static_cast<float>(expected);
  // The tolerance is the gap from the value's magnitude to the next larger float: about 1.2e-7 for
  // an expected 1.0, but only the smallest denormal for an expected 0. A zero in the case file
  // therefore demands a practically exact zero.
  const float ulp = std::nextafter(std::fabs(e), INFINITY) - std::fabs(e);
  EXPECT_LE(std::fabs(got - e), ulp) << got << " vs " << expected;
}

// Reads the case file anew on each call, splits its lines at whitespace and keeps those whose
// first word is the given kind. That word is dropped, so row[0] is the first data column; blank
// lines and other kinds are skipped.
std::vector<std::vector<std::string>> CaseRows(const std::string& kind) {
  std::ifstream in(ZT_MOTION_CASES);
  // An EXPECT, since the fatal ASSERT macros only compile in functions that return void. If the
  // file cannot be opened, the code runs on to an empty result.
  EXPECT_TRUE(in) << ZT_MOTION_CASES;
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> row;
    for (std::string w; words >> w;) row.push_back(w);
    if (!row.empty() && row[0] == kind) rows.push_back(std::vector<std::string>(row.begin() + 1, row.end()));
  }
  // Without this check a misspelt kind would make the callers' loops run zero times and their
  // tests pass with nothing compared.
  EXPECT_FALSE(rows.empty()) << kind;
  return rows;
}

TEST_F(MotionTest, NewInstanceHasTheCreationValues) {
  const MovementComponent& m = Motion(NewInstance());
  EXPECT_EQ(m.GetDirection(), 1.0f);
  EXPECT_EQ(m.GetSpeed(), 0.0f);
  EXPECT_EQ(m.GetGravity(), 0.0f);
  EXPECT_EQ(m.GetGravityDirection(), 270.0f);
  EXPECT_EQ(m.GetFriction(), 0.0f);
}

// The movement and collision blocks reach their instance through their place in its record: a block moves
// and marks only its own instance, and the movement block none before the components are initialised.
TEST_F(MotionTest, ComponentsActOnTheirOwnInstanceOnceInitialised) {
  // A bystander with a clean box: any change to it below would mean that a block reached the wrong
  // instance.
  CInstance* other = NewInstance(50, 60);
  other->SetBBoxDirty(false);
  // Made straight from the object and not through NewInstance, which leaves the moment of
  // InitComponents to this test.
  CInstance* fresh = Object("obj_unlinked")->CreateInstance();
  fresh->SetPosition(10, 20);
  Motion(fresh).SetHSpeed(3);
  Motion(fresh).SetVSpeed(-2);
  Motion(fresh).Step();
  EXPECT_EQ(fresh->x(), 10.0f) << "no owner before initialisation";
  EXPECT_EQ(fresh->y(), 20.0f);

  // The velocity set before initialisation is kept, so the next step moves from (10, 20) by (3,
  // −2) to (13, 18).
  fresh->InitComponents();
  // Cleared after initialisation, so the mark checked below can only come from Step.
  fresh->SetBBoxDirty(false);
  Motion(fresh).Step();
  EXPECT_EQ(fresh->x(), 13.0f);
  EXPECT_EQ(fresh->y(), 18.0f);
  EXPECT_TRUE(fresh->bbox_dirty());
  EXPECT_EQ(other->x(), 50.0f);
  EXPECT_EQ(other->y(), 60.0f);
  EXPECT_FALSE(other->bbox_dirty());
  EXPECT_EQ(fresh->GetCollisionComponent()->owner(), fresh);
  EXPECT_EQ(other->GetCollisionComponent()->owner(), other);
  fresh->DetachFromObject();
}

// The columns are direction, speed, then the expected horizontal and vertical speed. Inputs are
// parsed as floats because the component takes floats; the expected values stay doubles until
// ExpectFloatNear narrows them.
TEST_F(MotionTest, SpeedAlongADirectionMatchesNumpy) {
  for (const auto& row : CaseRows("hv")) {
    SCOPED_TRACE(row[0] + " " + row[1]);
    MovementComponent& m = Motion(NewInstance());
    m.SetDirection(std::stof(row[0]));
    m.SetSpeed(std::stof(row[1]));
    ExpectFloatNear(m.GetHSpeed(), std::stod(row[2]));
    ExpectFloatNear(m.GetVSpeed(), std::stod(row[3]));
    EXPECT_EQ(m.GetSpeed(), std::stof(row[1])) << "speed is stored as given, negative included";
  }
}

// The reverse of the coupling above: the columns are horizontal speed, vertical speed, then the
// expected direction and speed. Both results are read only after the second setter, when the pair
// is complete.
TEST_F(MotionTest, VelocityGivesDirectionAndSpeedAsNumpy) {
  for (const auto& row : CaseRows("polar")) {
    SCOPED_TRACE(row[0] + " " + row[1]);
    MovementComponent& m = Motion(NewInstance());
    m.SetHSpeed(std::stof(row[0]));
    m.SetVSpeed(std::stof(row[1]));
    ExpectFloatNear(m.GetDirection(), std::stod(row[2]));
    ExpectFloatNear(m.GetSpeed(), std::stod(row[3]));
  }
}

TEST_F(MotionTest, CouplingEdges) {
  MovementComponent& m = Motion(NewInstance());
  // A direction is wrapped into 0 up to 360 when set, so −90 becomes 270 and 720 becomes 0. The
  // gravity direction below is stored as given.
  m.SetDirection(-90);
  EXPECT_EQ(m.GetDirection(), 270.0f);
  m.SetDirection(720);
  EXPECT_EQ(m.GetDirection(), 0.0f);
  m.SetGravityDirection(-90);
  EXPECT_EQ(m.GetGravityDirection(), -90.0f);

  // In floating point the cosine of 90 degrees is not quite 0, so without snapping three times
  // that residue would show up as sideways drift. The vertical speed is negative because y grows
  // downwards while 90 degrees points up.
  m.SetDirection(90);
  m.SetSpeed(3);
  EXPECT_EQ(m.GetHSpeed(), 0.0f) << "the cosine residue snaps away";
  EXPECT_EQ(m.GetVSpeed(), -3.0f);

  m.SetHSpeed(0);
  m.SetVSpeed(4);
  EXPECT_EQ(m.GetDirection(), 270.0f);
  EXPECT_EQ(m.GetSpeed(), 4.0f);
  // A zero vector has no angle; computing one anyway would turn the instance to 0 whenever it
  // stopped.
  m.SetVSpeed(0);
  EXPECT_EQ(m.GetDirection(), 270.0f) << "no velocity keeps the direction";
  EXPECT_EQ(m.GetSpeed(), 0.0f);

  m.SetDirection(0);
  m.SetSpeed(-2);
  EXPECT_EQ(m.GetHSpeed(), -2.0f) << "a negative speed points against the direction";
  // Setting either component recomputes speed and direction from the vector, even if the
  // component's value does not change. From (−2, 0) this gives speed 2 towards 180, so the
  // negative speed does not survive.
  m.SetVSpeed(0);
  EXPECT_EQ(m.GetSpeed(), 2.0f);
  EXPECT_EQ(m.GetDirection(), 180.0f);
}

TEST_F(MotionTest, FrictionStopsAtZeroAndNeverReverses) {
  struct Row {
    float speed, friction, after;
  };
  // Friction works on the magnitude: 0.5 less 1 would pass zero and is held at 0, and −0.5
  // likewise. A friction of −1 speeds 2 up to 3, and −3 with 0.25 moves towards zero to −2.75.
  for (const Row& row : {Row{0.5f, 1, 0}, Row{-0.5f, 1, 0}, Row{2, -1, 3}, Row{3, 0.25f, 2.75f}, Row{-3, 0.25f, -2.75f}}) {
    SCOPED_TRACE(std::to_string(row.speed) + " " + std::to_string(row.friction));
    CInstance* i = NewInstance();
    Motion(i).SetSpeed(row.speed);
    Motion(i).SetFriction(row.friction);
    Motion(i).Step();
    EXPECT_EQ(Motion(i).GetSpeed(), row.after);
  }
  // At rest nothing is stored or recomputed, so the box is not marked.
  CInstance* resting = NewInstance();
  Motion(resting).SetFriction(1);
  // Cleared after the set-up, so that a mark seen afterwards must come from the step.
  resting->SetBBoxDirty(false);
  Motion(resting).Step();
  EXPECT_FALSE(resting->bbox_dirty());
  EXPECT_EQ(Motion(resting).GetSpeed(), 0.0f);
}

TEST_F(MotionTest, GravityAcceleratesAndMovesInTheSameStep) {
  CInstance* i = NewInstance(10, 20);
  // The gravity direction is still the default 270, straight down. Gravity joins the velocity
  // before the position moves, so y is already 20.5 after one step; moving first would leave it at
  // 20.
  Motion(i).SetGravity(0.5f);
  Motion(i).Step();
  EXPECT_EQ(Motion(i).GetVSpeed(), 0.5f);
  EXPECT_EQ(Motion(i).GetDirection(), 270.0f);
  EXPECT_EQ(Motion(i).GetSpeed(), 0.5f);
  EXPECT_EQ(i->y(), 20.5f);
  EXPECT_EQ(i->x(), 10.0f);
}

TEST_F(MotionTest, StepRunsInThePhaseOneComponentUpdate) {
  CInstance* i = NewInstance(0, 0);
  Motion(i).SetHSpeed(3);
  // Phases 0 and 2 must leave the instance alone; if they stepped it too, it would move more than
  // once in a frame.
  i->UpdateComponents(0);
  i->UpdateComponents(2);
  EXPECT_EQ(i->x(), 0.0f);
  i->UpdateComponents(1);
  EXPECT_EQ(i->x(), 3.0f);
}

TEST_F(MotionTest, CopyTakesMotionButNotThePath) {
  CInstance* source = NewInstance();
  Motion(source).SetGravity(0.25f);
  Motion(source).SetFriction(0.5f);
  Motion(source).SetSpeed(4);
  // The arguments are path, speed, scale, orientation, relative and end action.
  Motion(source).StartPath(0, 10, 1, 0, true, 0);
  // Makes sure that the source really follows a path; otherwise the null path state of the copy
  // would prove nothing.
  ASSERT_EQ(Motion(source).path_state()->path_index, 0);
  CInstance* copy = NewInstance();
  copy->CopyFrom(*source);
  EXPECT_EQ(Motion(copy).GetGravity(), 0.25f);
  EXPECT_EQ(Motion(copy).GetFriction(), 0.5f);
  // Compared with the source and not with a number, because at the creation direction of 1 degree
  // a speed of 4 gives no round horizontal speed.
  EXPECT_EQ(Motion(copy).GetHSpeed(), Motion(source).GetHSpeed());
  EXPECT_EQ(Motion(copy).path_state(), nullptr);
}

// Gravity, its direction, friction and the path state are kept apart and made on first use: whichever
// is stored first, every other still reads its default, and each keeps the exact value given (-0 and NaN
// included, which an equality test against the default would lose or mistake).
TEST_F(MotionTest, GravityFrictionAndPathReadTheirOwnValuesWhicheverIsStoredFirst) {
  using Setter = void (MovementComponent::*)(float);
  using Getter = float (MovementComponent::*)() const;
  // One stored value with its setter, its getter and the default it reads before anything is set.
  struct Field {
    const char* name;
    Setter set;
    Getter get;
    float initial;
  };
  const Field fields[] = {
      {"gravity", &MovementComponent::SetGravity, &MovementComponent::GetGravity, 0.0f},
      {"gravity_direction", &MovementComponent::SetGravityDirection, &MovementComponent::GetGravityDirection, 270.0f},
      {"friction", &MovementComponent::SetFriction, &MovementComponent::GetFriction, 0.0f},
  };
  // The list holds each field's own default as well: 0 for gravity and friction, 270 for the
  // gravity direction. Storing a default must read back the same as never storing it.
  const float values[] = {-0.0f, std::nanf(""), 270.0f, 0.0f, 0.75f};
  for (const Field& stored : fields) {
    for (const float v : values) {
      SCOPED_TRACE(std::string(stored.name) + " := " + std::to_string(v) + (std::signbit(v) ? " (negative)" : ""));
      // A fresh instance for each pair, so the field under test is the first one stored.
      MovementComponent& m = Motion(NewInstance());
      (m.*stored.set)(v);
      for (const Field& read : fields) {
        // The field just written is recognised by its address in the table; the other two must
        // still read their defaults.
        const float expected = &read == &stored ? v : read.initial;
        // Compared as bits, because with == a lost sign on −0 would pass and a correctly kept NaN
        // would fail.
        EXPECT_EQ(std::bit_cast<uint32_t>((m.*read.get)()), std::bit_cast<uint32_t>(expected)) << read.name;
      }
      EXPECT_EQ(m.path_state(), nullptr);
    }
  }
  // A path first: the other three read their defaults, and storing them leaves the path as it was.
  CInstance* i = NewInstance();
  Motion(i).StartPath(0, 10, 1, 0, true, 0);
  // The pointer is kept across the setters below: storing gravity or friction must neither replace
  // the path state nor move it.
  const PathFollowState* path = Motion(i).path_state();
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(Motion(i).GetGravity(), 0.0f);
  EXPECT_EQ(Motion(i).GetGravityDirection(), 270.0f);
  EXPECT_EQ(Motion(i).GetFriction(), 0.0f);
  Motion(i).SetGravity(0.5f);
  Motion(i).SetFriction(0.25f);
  EXPECT_EQ(Motion(i).path_state(), path);
  EXPECT_EQ(path->path_index, 0);
  EXPECT_EQ(path->path_speed, 10.0f);
}

TEST_F(MotionTest, CopyFromAPlainInstanceClearsGravityAndFrictionAndKeepsTheTargetsPath) {
  CInstance* target = NewInstance();
  Motion(target).SetGravity(0.5f);
  Motion(target).SetGravityDirection(90);
  Motion(target).SetFriction(0.25f);
  Motion(target).StartPath(0, 10, 1, 0, true, 0);
  CInstance* source = NewInstance();
  Motion(source).SetHSpeed(2);
  // The source never stored gravity or friction, yet the copy must bring the target back to the
  // defaults. Copying only what the source had stored would leave 0.5, 90 and 0.25 in place.
  target->CopyFrom(*source);
  EXPECT_EQ(Motion(target).GetGravity(), 0.0f);
  EXPECT_EQ(Motion(target).GetGravityDirection(), 270.0f);
  EXPECT_EQ(Motion(target).GetFriction(), 0.0f);
  EXPECT_EQ(Motion(target).GetHSpeed(), 2.0f);
  ASSERT_NE(Motion(target).path_state(), nullptr) << "the path state stays with its instance";
  EXPECT_EQ(Motion(target).path_state()->path_index, 0);
  // A copy onto a plain instance from one with every extra set takes the three values.
  CInstance* plain = NewInstance();
  // Negative zero equals the default under ==, so a copy that skipped values equal to the default
  // would lose the sign.
  Motion(target).SetGravity(-0.0f);
  Motion(target).SetGravityDirection(45);
  plain->CopyFrom(*target);
  EXPECT_TRUE(std::signbit(Motion(plain).GetGravity()));
  EXPECT_EQ(Motion(plain).GetGravityDirection(), 45.0f);
  EXPECT_EQ(Motion(plain).path_state(), nullptr);
}

// ---- Paths over the path (0,0)–(100,0)–(100,50), length 150.

TEST_F(MotionTest, StartPathPlacesAndRefuses) {
  CInstance* i = NewInstance(5, 5);
  // An absolute start places the instance on the path at once: from (5, 5) to the last point,
  // (100, 50), because the speed is negative.
  Motion(i).StartPath(0, -10, 1, 0, false, 0);
  EXPECT_EQ(Motion(i).path_state()->path_position, 1.0f) << "a negative speed starts at the end";
  EXPECT_EQ(i->x(), 100.0f);
  EXPECT_EQ(i->y(), 50.0f);

  struct Row {
    int32_t index;
    float scale;
  };
  // The refusals in turn: a negative scale on a valid path, an id past the three in the table, a
  // negative id, and path 2, which has a single point. A refused start still leaves a path state
  // to read, with index −1.
  for (const Row& row : {Row{0, -1}, Row{7, 1}, Row{-3, 1}, Row{2, 1}}) {
    SCOPED_TRACE(row.index);
    CInstance* j = NewInstance(5, 5);
    Motion(j).StartPath(row.index, 10, row.scale, 0, false, 0);
    EXPECT_EQ(Motion(j).path_state()->path_index, -1);
  }
}

TEST_F(MotionTest, StopEndsOnTheLastPointWithOneEvent) {
  CInstance* i = NewInstance(300, 300, EndOfPathCounter());
  Motion(i).StartPath(0, 50, 1, 0, false, 0);
  // Three steps of 50 cover the length of 150; the rest show that a finished path neither moves
  // the instance nor fires its event again.
  for (int step = 0; step < 6; ++step) Motion(i).Step();
  EXPECT_EQ(path_events_, 1);
  EXPECT_EQ(Motion(i).path_state()->path_index, -1);
  EXPECT_EQ(i->x(), 100.0f);
  EXPECT_EQ(i->y(), 50.0f);
  EXPECT_EQ(Motion(i).GetSpeed(), 0.0f);
  EXPECT_EQ(Motion(i).GetDirection(), 270.0f) << "the direction of the last move along the path";

  CInstance* idle = NewInstance(300, 300, EndOfPathCounter());
  // The start still places the instance on the first point, so x is 0 and not 300. The event count
  // carries over from the first half, so it must stay at 1.
  Motion(idle).StartPath(0, 0, 1, 0, false, 0);
  for (int step = 0; step < 4; ++step) Motion(idle).Step();
  EXPECT_EQ(path_events_, 1) << "a path at speed 0 fires nothing";
  EXPECT_EQ(idle->x(), 0.0f);
}

TEST_F(MotionTest, RelativeOrientedAndScaledPlacement) {
  CInstance* i = NewInstance(10, 20);
  // One step advances by 50 / (150 × 2), a sixth of the path.
  Motion(i).StartPath(0, 50, 2, 90, true, 0);
  EXPECT_EQ(i->x(), 10.0f) << "a relative start does not move";
  Motion(i).Step();
  // At scale 2 a step covers half the path length: (25, 0) on the path, turned 90 degrees counter-clockwise
  // on screen and doubled.
  EXPECT_NEAR(i->x(), 10.0f, 1e-4);
  EXPECT_NEAR(i->y(), 20.0f - 50.0f, 1e-4);
}

TEST_F(MotionTest, ReverseRestartAndOtherEndActions) {
  CInstance* reverse = NewInstance();
  // Each step covers 75 / 150, half the path, so the second one reaches the end. End action 3
  // turns the speed round there, and the third step comes back to 0.5.
  Motion(reverse).StartPath(0, 75, 1, 0, false, 3);
  Motion(reverse).Step();
  Motion(reverse).Step();
  EXPECT_EQ(Motion(reverse).path_state()->path_position, 1.0f);
  EXPECT_EQ(Motion(reverse).path_state()->path_speed, -75.0f);
  Motion(reverse).Step();
  EXPECT_EQ(Motion(reverse).path_state()->path_position, 0.5f);

  CInstance* restart = NewInstance();
  // End action 1 goes back to the first point without losing a step: position and x are both 0
  // right after the step that reached the end.
  Motion(restart).StartPath(0, 75, 1, 0, false, 1);
  Motion(restart).Step();
  Motion(restart).Step();
  EXPECT_EQ(Motion(restart).path_state()->path_position, 0.0f);
  EXPECT_EQ(restart->x(), 0.0f) << "placed on the first point in the same step";

  CInstance* other = NewInstance();
  // A value of 9 ends the path as 0 does. The path ran backwards from 1 to 0, yet a stopped path
  // is left at position 1.
  Motion(other).StartPath(0, -75, 1, 0, false, 9);
  Motion(other).Step();
  Motion(other).Step();
  EXPECT_EQ(Motion(other).path_state()->path_position, 1.0f);
  EXPECT_EQ(Motion(other).path_state()->path_index, -1);
}

TEST_F(MotionTest, ContinueShiftsTheOriginEveryLap) {
  CInstance* i = NewInstance();
  Motion(i).StartPath(1, 50, 1, 0, false, 2);  // (0,0)–(100,0)
  // Two steps of 50 make a lap of this path, whose end lies 100 to the right of its start. The
  // origin moves by that offset each lap, so x goes on to 100, 200 and 300 instead of jumping
  // back.
  for (int lap = 1; lap <= 3; ++lap) {
    Motion(i).Step();
    Motion(i).Step();
    EXPECT_EQ(Motion(i).path_state()->path_origin_x, 100.0f * static_cast<float>(lap));
    EXPECT_EQ(i->x(), 100.0f * static_cast<float>(lap));
  }
  EXPECT_EQ(path_events_, 0);
}

TEST_F(MotionTest, InstanceMadeAfterTheCounterGetsNoEndEvent) {
  CInstance* i = NewInstance(0, 0, EndOfPathCounter());
  // A stamp above the current step counter suppresses the event only; the single step of 150 still
  // reaches the end and stops the path.
  i->set_creation_stamp(StepCounter() + 1);
  Motion(i).StartPath(0, 150, 1, 0, false, 0);
  Motion(i).Step();
  EXPECT_EQ(path_events_, 0);
  EXPECT_EQ(Motion(i).path_state()->path_index, -1) << "the path still stops";
}

TEST_F(MotionTest, ZeroScaleAndUnusablePathsHold) {
  CInstance* i = NewInstance();
  Motion(i).StartPath(0, 50, 1, 0, false, 0);
  // Written into the state of a path already under way. The advance depends on the scale, and at 0
  // the step must hold the position.
  Motion(i).EnsurePathState().path_scale = 0;
  Motion(i).Step();
  EXPECT_EQ(Motion(i).path_state()->path_position, 0.0f);
  EXPECT_EQ(i->x(), 0.0f);

  Motion(i).EnsurePathState().path_scale = 1;
  Motion(i).Step();
  EXPECT_EQ(Motion(i).path_state()->path_positionprevious, 0.0f) << "the position before this advance";
  EXPECT_NEAR(Motion(i).path_state()->path_position, 1.0f / 3.0f, 1e-6);
  // Afterwards path_index stays 0 and the position stays at a third: a path that cannot be found
  // pauses its follower and does not stop it.
  DeletePath(0);  // the path is deleted while followed
  Motion(i).Step();
  EXPECT_EQ(Motion(i).path_state()->path_index, 0);
  EXPECT_NEAR(Motion(i).path_state()->path_position, 1.0f / 3.0f, 1e-6);
}

// ---- Rotated rectangles

Quad Square(double x0, double y0, double size) {
  // The corners go round the square, starting at the smaller x and y, so neighbours in the array
  // share an edge.
  return Quad{{QuadPoint{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}}};
}

TEST(Quad, TouchingIsApart) {
  EXPECT_FALSE(Square(0, 0, 10).Overlaps(Square(10, 0, 10))) << "a shared edge";
  EXPECT_TRUE(Square(0, 0, 10).Overlaps(Square(9.5, 0, 10)));
  EXPECT_FALSE(Square(0, 0, 10).ContainsPoint({10, 5})) << "a point on an edge";
  EXPECT_TRUE(Square(0, 0, 10).ContainsPoint({9.9, 5}));
  EXPECT_FALSE(Square(0, 0, 10).OverlapsSegment({10, -5}, {10, 15}));
  EXPECT_TRUE(Square(0, 0, 10).OverlapsSegment({-5, -5}, {15, 15}));
  EXPECT_TRUE(Square(0, 0, 10).OverlapsSegment({5, 5}, {5, 5})) << "a segment of no length inside";
  // The arguments are the centre and the two half-axes. The ellipse reaches left to 15 − 5 = 10,
  // exactly the edge; with its centre at 14 it reaches 9 and overlaps.
  EXPECT_FALSE(Square(0, 0, 10).OverlapsEllipse({15, 5}, 5, 3)) << "the ellipse touches the right edge";
  EXPECT_TRUE(Square(0, 0, 10).OverlapsEllipse({14, 5}, 5, 3));
  // With half-height 3 the segment runs from y = −5 to 1 and enters the square. From a centre at
  // −4 it ends at −1, short of it.
  EXPECT_TRUE(Square(0, 0, 10).OverlapsEllipse({5, -2}, 0, 3)) << "zero width: the vertical segment";
  EXPECT_FALSE(Square(0, 0, 10).OverlapsEllipse({5, -4}, 0, 3));
}

TEST(Quad, RandomRotatedPairsAgreeWithShapely) {
  int checked = 0;
  for (const auto& row : CaseRows("quad")) {
    // Fatal, because the indexing below reads up to row[16]: eight coordinates for each quad, then
    // the verdict.
    ASSERT_EQ(row.size(), 17u);
    Quad a, b;
    for (int k = 0; k < 4; ++k) {
      a.corners[k] = {std::stod(row[2 * k]), std::stod(row[2 * k + 1])};
      b.corners[k] = {std::stod(row[8 + 2 * k]), std::stod(row[8 + 2 * k + 1])};
    }
    const bool expected = row[16] == "1";
    EXPECT_EQ(a.Overlaps(b), expected) << "pair " << checked;
    // The verdict must not depend on which quad is asked.
    EXPECT_EQ(b.Overlaps(a), expected) << "pair " << checked << " swapped";
    ++checked;
  }
  // Guards against a shortened case file, which would otherwise pass with fewer pairs.
  EXPECT_EQ(checked, 1000);
}

TEST_F(MotionTest, RotatedMaskQuadTurnsAboutTheOrigin) {
  CInstance* i = NewInstance(100, 50);
  i->SetImageXScale(2);
  i->SetImageYScale(1);
  i->SetImageAngle(90);
  // A 10×4 box with its origin at (0, 0): the x scale doubles it, and 90 degrees counter-clockwise on
  // screen sends +x to −y.
  const Quad q = GetRotatedMaskQuad(*i, MaskRect{0, 0, 9, 3, 0, 0});
  // Mask bounds are inclusive, so 0 to 9 is 10 wide, or 20 after scaling. Turned, the corners lie
  // at (0, 0), (0, −20), (4, −20) and (4, 0) from the instance, and each is then shifted by half a
  // unit up and left: the second is (100 − 0.5, 50 − 20 − 0.5).
  const QuadPoint expected[] = {{99.5, 49.5}, {99.5, 29.5}, {103.5, 29.5}, {103.5, 49.5}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(q.corners[k].x, expected[k].x, 1e-4) << k;
    EXPECT_NEAR(q.corners[k].y, expected[k].y, 1e-4) << k;
  }
}

}  // namespace
}  // namespace zt::testing_support
