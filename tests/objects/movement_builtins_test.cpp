// The movement builtins against walls in the real collision system, and the motion variables of instances.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/script_errors.h"
#include "motion_test_support.h"
#include "objects/object_world.h"
#include "stdlib/stdlib.h"
#include "support/builtin_calls.h"

namespace zt::testing_support {
namespace {

// Calls the movement builtins by name, with an instance as self, and checks where it ends up, how
// its velocity changes or which error is raised. Walls are instances in the same room, so a test
// adds them before the call that should meet them, and later movers in that test meet them too.
// The motion variables are read and written through the instance's script object, the route a
// script takes, while the fixture's Motion looks at the component directly. The last test feeds
// NaN, infinities and huge numbers through both routes and asks only that every call returns.
ztval Real(double v) { return MakeRealValue(v); }

// Adds script-level access to the motion fixture; walls, movers and the room come from the base
// class.
class MovementBuiltinsTest : public MotionTest {
 protected:
  ztval Call(const char* name, CInstance* self, std::vector<ztval> args) {
    return CallBuiltin(self->GetScriptValue(), name, std::move(args));
  }
  // The message of the error a call raises; empty when it raises none.
  std::string Failure(const char* name, ztval self, std::vector<ztval> args) {
    // Takes a plain value as self, unlike Call, so that a test can pass something that is not an
    // instance.
    return testing::ThrownBy(self, name, std::move(args)).value_or("");
  }
  // Looks the variable up by its interned name, so the getter behind it runs with this instance as
  // its owner.
  static ztval Var(CInstance* i, const char* name) { return i->GetScriptObject()->Get(InternName(name)); }
  static void SetVar(CInstance* i, const char* name, ztval v) { i->GetScriptObject()->Set(InternName(name), v); }
};

TEST_F(MovementBuiltinsTest, ContactStepsAreTheRoundedMaxDistance) {
  struct Row {
    double maxdistance;
    float x_after;
  };
  // Open space to the right: the steps alone stop the walk.
  for (const Row& row : {Row{2.5, 2}, Row{3.5, 4}, Row{0, 1000}, Row{-1, 1000}, Row{0.4, 0},
                         Row{-std::numeric_limits<double>::infinity(), 1000}}) {
    SCOPED_TRACE(row.maxdistance);
    CInstance* i = NewInstance(0, 0);
    // Halves round to even: 2.5 gives 2 steps and 3.5 gives 4. Zero and negative distances mean
    // 1000 steps, but 0.4 is above zero and rounds to no step at all, so the sign is judged before
    // the rounding.
    Call("move_contact_solid", i, {Real(0), Real(row.maxdistance)});
    EXPECT_EQ(i->x(), row.x_after);
    EXPECT_EQ(i->y(), 0.0f);
  }
}

TEST_F(MovementBuiltinsTest, ContactStopsBeforeAWallAndOutsideLeavesIt) {
  AddWall(20, -100, 30, 100);
  CInstance* i = NewInstance(0, 0);
  // The mover's right side meets the wall when x + 8 = 20, so it stops at 12; touching does not
  // count as overlap.
  Call("move_contact_solid", i, {Real(0), Real(-1)});
  EXPECT_EQ(i->x(), 12.0f) << "the 8-wide box touches the wall";

  // At 15 the box covers 15 to 23 and overlaps the wall at 20 to 30. The contact move refuses to
  // start there, while the outside move walks right until the left side is clear, at 30.
  CInstance* stuck = NewInstance(15, 0);
  Call("move_contact_solid", stuck, {Real(0), Real(-1)});
  EXPECT_EQ(stuck->x(), 15.0f) << "not free where it starts: no move";
  Call("move_outside_solid", stuck, {Real(0), Real(-1)});
  EXPECT_EQ(stuck->x(), 30.0f);
  Call("move_outside_solid", stuck, {Real(0), Real(-1)});
  EXPECT_EQ(stuck->x(), 30.0f) << "free where it starts: no move";

  // A floor that is not solid. The mover at x = 50 stands clear of the first wall, so only this
  // one lies below it.
  AddWall(0, 40, 100, 50, false);
  CInstance* above = NewInstance(50, 0);
  Call("move_contact_solid", above, {Real(270), Real(-1)});
  EXPECT_EQ(above->y(), 1000.0f) << "a wall that is not solid does not stop the solid contact";
  Call("move_contact_all", NewInstance(50, 0), {Real(270), Real(-1)});
  // The mover was created inside the call above, so it is picked up as the newest entry of the
  // room's active list. It stops at 40 − 8 = 32.
  CInstance* all = room_.active.back();
  EXPECT_EQ(all->y(), 32.0f);
}

TEST_F(MovementBuiltinsTest, SimpleBounceNegatesTheBlockedAxis) {
  // A move of 4 would take the box from 0–8 to 4–12, into the wall at 10. The way down is free, so
  // only the horizontal speed changes sign.
  AddWall(10, -100, 20, 100);  // to the right only
  CInstance* i = NewInstance(0, 0);
  Motion(i).SetHSpeed(4);
  Motion(i).SetVSpeed(3);
  Call("move_bounce_solid", i, {MakeBoolValue(false)});
  EXPECT_EQ(Motion(i).GetHSpeed(), -4.0f);
  EXPECT_EQ(Motion(i).GetVSpeed(), 3.0f);

  // At y = 300 the mover is far below the wall's end at 100, and with nothing in the way the
  // velocity must stay untouched.
  CInstance* open = NewInstance(0, 300);
  Motion(open).SetHSpeed(4);
  Motion(open).SetVSpeed(3);
  Call("move_bounce_solid", open, {MakeBoolValue(false)});
  EXPECT_EQ(Motion(open).GetHSpeed(), 4.0f);
  EXPECT_EQ(Motion(open).GetVSpeed(), 3.0f);
}

TEST_F(MovementBuiltinsTest, AdvancedBounceOffATallWallTurnsRound) {
  // The wall reaches far past the mover above and below, so the mover meets only its flat face and
  // the bounce goes straight back, from 0 to 180.
  AddWall(8, -1000, 20, 1000);  // flush against the mover's right side
  CInstance* i = NewInstance(0, 0);
  Motion(i).SetDirection(0);
  Motion(i).SetSpeed(4);
  Call("move_bounce_solid", i, {MakeBoolValue(true)});
  EXPECT_EQ(Motion(i).GetDirection(), 180.0f);
}

TEST_F(MovementBuiltinsTest, MoveAndCollide) {
  Wall& wall = AddWall(10, -1000, 20, 1000);  // two units from the mover's right side
  CInstance* still = NewInstance(0, 0);
  // A move this small counts as none: the result is an empty array, not undefined, and x stays
  // exactly 0.
  const ztval none = Call("move_and_collide", still, {Real(0.000005), Real(0), walls_target()});
  EXPECT_EQ(ValueAsArray(none)->length(), 0u);
  EXPECT_EQ(still->x(), 0.0f);

  CInstance* i = NewInstance(0, 0);
  // Of the 4 units asked for, only the gap of 2 can be covered. The wall that stopped the move is
  // reported once, however many sub-steps ran into it.
  const ztval hits = Call("move_and_collide", i, {Real(4), Real(0), walls_target()});
  ASSERT_EQ(ValueAsArray(hits)->length(), 1u);
  EXPECT_EQ(ValueAsArray(hits)->storage.dense[0], wall.instance->GetScriptValue());
  EXPECT_EQ(i->x(), 2.0f);
  EXPECT_EQ(i->y(), 0.0f);

  CInstance* pinned = NewInstance(0, 0);
  // After the target come the iteration count, two offsets and the limits for x and y. The limits
  // are 0 and 2, so a move of 5 down ends at 2.
  Call("move_and_collide", pinned, {Real(0), Real(5), walls_target(), MakeInt32Value(4), Real(0), Real(0),
                                    Real(0), Real(2)});
  EXPECT_EQ(pinned->y(), 2.0f) << "max_y_move limits the move";
  // With zero iterations no part of the move is carried out, although the way is free for 2 units.
  const ztval zero = Call("move_and_collide", pinned, {Real(1), Real(0), walls_target(), MakeInt32Value(0)});
  EXPECT_EQ(ValueAsArray(zero)->length(), 0u);
  EXPECT_EQ(pinned->x(), 0.0f);

  // Passing undefined for the count is an error; leaving the argument out, as the first calls do,
  // is not.
  const std::string undefined_count =
      Failure("move_and_collide", pinned->GetScriptValue(), {Real(1), Real(0), walls_target(), kUndefinedValue});
  EXPECT_NE(undefined_count.find("I32 argument is undefined"), std::string::npos) << undefined_count;
  EXPECT_NE(GetThrownValueText().find("num_iterations"), std::string::npos) << GetThrownValueText();
}

TEST_F(MovementBuiltinsTest, SnapTowardsAndRandom) {
  CInstance* i = NewInstance(23.9f, 8);
  // 23.9 / 16 is about 1.49 and rounds to 1, so x snaps to 16.
  Call("move_snap", i, {Real(16), Real(16)});
  EXPECT_EQ(i->x(), 16.0f);
  EXPECT_EQ(i->y(), 0.0f) << "8 / 16 ties to even";

  CInstance* p = NewInstance(10, 10);
  Motion(p).SetDirection(45);
  Call("move_towards_point", p, {Real(10), Real(10), Real(2)});
  EXPECT_EQ(Motion(p).GetDirection(), 45.0f) << "towards its own position keeps the direction";
  EXPECT_EQ(Motion(p).GetSpeed(), 2.0f);
  // The target is straight below, so the direction is 270 and the whole speed becomes vertical
  // speed, positive because y grows downwards.
  Call("move_towards_point", p, {Real(10), Real(30), Real(3)});
  EXPECT_EQ(Motion(p).GetDirection(), 270.0f);
  EXPECT_EQ(Motion(p).GetVSpeed(), 3.0f);

  room_.width = 100;
  room_.height = 60;
  AddWall(0, 0, 50, 60);  // the left half is taken
  CInstance* r = NewInstance(70, 10);
  // The positions are random, so the checks state what must hold for each draw: outside the wall,
  // inside the room and on the 10 by 4 grid. Repeating the call makes a stray position likelier to
  // show.
  for (int k = 0; k < 20; ++k) {
    Call("move_random", r, {Real(10), Real(4)});
    EXPECT_GE(r->x(), 50.0f);
    EXPECT_LE(r->x(), 100.0f);
    EXPECT_EQ(std::fmod(r->x(), 10.0f), 0.0f);
    EXPECT_EQ(std::fmod(r->y(), 4.0f), 0.0f);
    EXPECT_LT(r->y(), 60.0f);
  }
}

TEST_F(MovementBuiltinsTest, RandomMarginsComeFromTheSpriteBox) {
  // A box that lies right of the origin: left > x gives a negative left margin, and the sum stays signed.
  const int32_t sprite = BoxSprite(20, 0, 30, 10);
  room_.width = 40;
  room_.height = 40;
  CInstance* r = NewInstance(5, 5);
  // Writing the field directly cannot mark the box, so the next line does; without it the margins
  // could come from the old sprite's box.
  r->GetSpriteComponent()->sprite_index = sprite;
  r->SetBBoxDirty(true);
  for (int k = 0; k < 50; ++k) {
    Call("move_random", r, {Real(0), Real(0)});
    // The box lies 20 to 30 right of the origin, so it fits a room of 40 for x from −20 up to 10.
    // Clamping the negative margin to 0 would shift this range. Vertically the box starts at the
    // origin and is 10 high, which gives 0 to 30.
    EXPECT_GE(r->x(), -20.0f);
    EXPECT_LT(r->x(), 10.0f);  // its box stays inside the room
    EXPECT_GE(r->y(), 0.0f);
    EXPECT_LT(r->y(), 30.0f);
  }
}

TEST_F(MovementBuiltinsTest, CallingInstanceErrors) {
  // A real object, but not an instance, so the calls get past any check for a missing self. The
  // wording of the error differs between the builtins, and each one is pinned.
  const ztval not_instance = MakeObjectValue(NewPlainObject());
  EXPECT_EQ(Failure("move_contact_solid", not_instance, {Real(0), Real(1)}), "type error");
  EXPECT_EQ(Failure("move_bounce_all", not_instance, {MakeBoolValue(true)}), "type error");
  EXPECT_EQ(Failure("move_towards_point", not_instance, {Real(0), Real(1), Real(1)}), "type error");
  EXPECT_EQ(Failure("move_snap", not_instance, {Real(0), Real(1)}), "current self is not an instance");
  EXPECT_EQ(Failure("move_and_collide", not_instance, {Real(0), Real(1), kUndefinedValue}),
            "Error:: move_and_collide::current self is not an instance");
  EXPECT_EQ(Failure("move_random", not_instance, {Real(0), Real(1)}), "type error");
  // The same call raised a type error above. Without a room it returns before it looks at self, so
  // the room is tested first.
  SetCurrentInstanceRoom(nullptr);
  EXPECT_EQ(Failure("move_random", not_instance, {Real(0), Real(1)}), "") << "no room: nothing happens";
}

TEST_F(MovementBuiltinsTest, MotionVariables) {
  CInstance* i = NewInstance(0, 0);
  // The direction is still the creation value of 1 degree: 5 × cos 1° is 4.9992, and 5 × sin 1° is
  // 0.0873, negative because it points up.
  SetVar(i, "speed", Real(5));
  EXPECT_NEAR(ValueToReal(Var(i, "hspeed")), 4.9992, 1e-4);
  EXPECT_NEAR(ValueToReal(Var(i, "vspeed")), -0.0873, 1e-4);
  SetVar(i, "direction", Real(-90));
  EXPECT_EQ(ValueToReal(Var(i, "direction")), 270.0);
  SetVar(i, "gravity_direction", Real(-90));
  EXPECT_EQ(ValueToReal(Var(i, "gravity_direction")), -90.0);
  SetVar(i, "friction", Real(0.25));
  EXPECT_EQ(ValueToReal(Var(i, "friction")), 0.25);
  SetVar(i, "gravity", Real(0.1));
  EXPECT_EQ(ValueToReal(Var(i, "gravity")), static_cast<double>(0.1f)) << "stored in single precision";

  // Read before any path was started: the variables give defaults, with index −1 for no path, and
  // do not fail.
  EXPECT_EQ(ValueToReal(Var(i, "path_position")), 0.0);
  EXPECT_EQ(Var(i, "path_endaction"), MakeInt32Value(0));
  EXPECT_EQ(Var(i, "path_index"), MakeInt32Value(-1));
  // Path variables can be stored without a path, and storing one must not start a path: the index
  // stays −1.
  SetVar(i, "path_speed", Real(3));
  EXPECT_EQ(ValueToReal(Var(i, "path_speed")), 3.0);
  EXPECT_EQ(Var(i, "path_index"), MakeInt32Value(-1));
  // Positions are held within 0 to 1: 1.5 is stored as 1, and the −0.25 below as 0.
  SetVar(i, "path_position", Real(1.5));
  EXPECT_EQ(ValueToReal(Var(i, "path_position")), 1.0);
  SetVar(i, "path_positionprevious", Real(-0.25));
  EXPECT_EQ(ValueToReal(Var(i, "path_positionprevious")), 0.0);
  SetVar(i, "path_scale", Real(1.5));
  EXPECT_EQ(ValueToReal(Var(i, "path_scale")), 1.5);
  SetVar(i, "path_endaction", MakeInt32Value(3));
  EXPECT_EQ(Var(i, "path_endaction"), MakeInt32Value(3));

  QXString* text = ValueAsString(JS_Call(i->GetScriptValue(), Var(i, "toString"), 0, nullptr));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "ref instance " + std::to_string(i->id));
}

TEST_F(MovementBuiltinsTest, VariableErrors) {
  // The prototype can look the variable up, but it has no motion of its own to read.
  QXObjectBase* prototype = GetObjectWorld().instance_prototype;
  try {
    prototype->Get(InternName("speed"));
    // Reached only if the read does not throw; without this line a missing error would pass
    // unnoticed.
    ADD_FAILURE() << "the prototype itself is no instance";
  } catch (const ZTScriptException&) {
    EXPECT_EQ(ThrownMessage(), "type error");
  }
  CInstance* i = NewInstance();
  try {
    SetVar(i, "gravity", MakeObjectValue(NewPlainObject()));
    ADD_FAILURE() << "a struct is no real";
  } catch (const ZTScriptException&) {
    // The error text names the setter, which tells a script author which variable refused the
    // value.
    EXPECT_NE(GetThrownValueText().find("SET_gravity"), std::string::npos) << GetThrownValueText();
  }
}

// Hostile numbers through every real argument and every real variable: the sanitizers watch for undefined
// casts, and every call must return.
TEST_F(MovementBuiltinsTest, NonFiniteArgumentsNeitherCrashNorHang) {
  AddWall(30, 30, 40, 40);
  room_.width = 64;
  room_.height = 64;
  // 1e300 is finite, so a check for NaN and infinity alone lets it through, yet it is far beyond
  // the range of a float or a 32-bit integer.
  const double hostile[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), 1e300, -1e300};
  struct Builtin {
    const char* name;
    int reals;
  };
  for (double bad : hostile) {
    for (const Builtin& b : {Builtin{"move_contact_solid", 2}, Builtin{"move_contact_all", 2},
                             Builtin{"move_outside_solid", 2}, Builtin{"move_outside_all", 2},
                             Builtin{"move_snap", 2}, Builtin{"move_towards_point", 3}, Builtin{"move_random", 2},
                             Builtin{"move_and_collide", 2}}) {
      // One argument at a time is bad and the others are 1, so an early exit on one cannot hide
      // how the next is handled.
      for (int which = 0; which < b.reals; ++which) {
        SCOPED_TRACE(std::string(b.name) + " " + std::to_string(which) + " " + std::to_string(bad));
        // At (33, 33) the box overlaps the wall, so the branches for a blocked start run as well.
        CInstance* i = NewInstance(33, 33);
        std::vector<ztval> args(static_cast<size_t>(b.reals), Real(1));
        args[static_cast<size_t>(which)] = Real(bad);
        // This builtin takes its target third, after the two distances.
        if (std::string(b.name) == "move_and_collide") args.push_back(walls_target());
        Call(b.name, i, args);
        // The bounce and the step run on whatever velocity the call left behind, and the bounce is
        // tried in both its modes as the argument index changes.
        Call("move_bounce_solid", i, {MakeBoolValue(which == 0)});
        Motion(i).Step();
      }
    }
    CInstance* i = NewInstance(10, 10);
    for (const char* name : {"gravity", "gravity_direction", "speed", "direction", "friction", "hspeed", "vspeed",
                             "path_position", "path_positionprevious", "path_speed", "path_scale",
                             "path_orientation"}) {
      SCOPED_TRACE(name);
      SetVar(i, name, Real(bad));
      Var(i, name);
      Motion(i).StartPath(0, 10, 1, 0, true, 0);
      // Starting the path overwrites path values such as speed and position, so the bad value is
      // written again for the step to meet it. The first write covers the case with no path.
      SetVar(i, name, Real(bad));
      Motion(i).Step();
      Call("move_bounce_all", i, {MakeBoolValue(true)});
      Call("move_and_collide", i, {Real(1), Real(1), walls_target()});
    }
    // Extents for the move_and_collide optionals and the path operations.
    CInstance* j = NewInstance(10, 10);
    Call("move_and_collide", j, {Real(1), Real(1), walls_target(), MakeInt32Value(4), Real(bad), Real(bad),
                                 Real(bad), Real(bad)});
    // Speed, scale and orientation are bad together, with the end action that shifts the origin
    // each lap, so a bad value can spread into the origin as well.
    Motion(j).StartPath(0, static_cast<float>(bad), static_cast<float>(bad), static_cast<float>(bad), false, 2);
    Motion(j).Step();
  }
}

}  // namespace
}  // namespace zt::testing_support
