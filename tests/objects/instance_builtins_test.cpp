// The object, event, instance-variable, instance and calling-instance game builtins, called through the
// global object as scripts call them, over the real collision system and a fake room.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/log_recorder.h"
#include "collision_test_support.h"
#include "core/accessors.h"
#include "core/arrays.h"
#include "core/script_object.h"
#include "objects/object_builtins.h"
#include "objects/object_world.h"
#include "support/builtin_calls.h"

namespace zt::testing_support {
namespace {

// Calls the builtins by name, with an instance or a plain object as self, and checks their
// results, their errors and what they change in instances and room. The tests create their
// objects, call Loaded and only then make instances, because the event lists and collision pairs
// are built from the finished set of objects. Expected values are built with the helpers below and
// compared as script values, so the kind of a result matters as well as its number. Destroying and
// deactivating take effect in steps, and NextStep stands for the moment the room's lists catch up.
ztval Real(double v) { return MakeRealValue(v); }
ztval Int(int32_t v) { return MakeInt32Value(v); }
ztval Bool(bool v) { return MakeBoolValue(v); }
ztval Text(const char* s) { return MakeStringValue(QXString::FromStdString(s)); }

class InstanceBuiltinsTest : public CollisionTest {
 protected:
  // The base set-up has already registered the motion family and installed the collision hooks;
  // these two families are added on top.
  void SetUp() override {
    CollisionTest::SetUp();
    RegisterBuiltinFamily(kInstanceFamily);
    RegisterBuiltinFamily(kGameInstanceFamily);
  }
  // A call that must not raise: an error fails the test with its text.
  static ztval Run(const char* name, ztval self, std::vector<ztval> args = {}) {
    try {
      return CallBuiltin(self, name, std::move(args));
    } catch (const ZTScriptException&) {
      // A non-fatal failure: the caller gets undefined and the rest of the test still runs.
      ADD_FAILURE() << name << ": " << ThrownText();
      return kUndefinedValue;
    }
  }
  ztval Call(const char* name, CInstance* self, std::vector<ztval> args = {}) {
    return Run(name, self->GetScriptValue(), std::move(args));
  }
  // The message of the error a call raises; empty when it raises none.
  std::string Failure(const char* name, ztval self, std::vector<ztval> args) {
    return testing::ThrownBy(self, name, std::move(args)).value_or("");
  }
  static ztval Var(CInstance* i, const char* name) { return i->GetScriptObject()->Get(InternName(name)); }
  // Writes through the script object and not the C++ setters, so the variable's accessor and its
  // argument conversion are part of what is tested.
  static void SetVar(CInstance* i, const char* name, ztval v) { i->GetScriptObject()->Set(InternName(name), v); }
  static ztval Ref(const CObjectZT* o) { return GetObjectAssetValue(o->index()); }
  // The room's list update and collection at the start of the next step.
  static ztval NotAnInstance() { return MakeObjectValue(NewQXObjectBase(&OrdinaryObjectMethods)); }
  // Until this runs, a destroyed instance still counts in instance_count. Don't use pointers to
  // destroyed instances after it.
  void NextStep() {
    room_.UpdateAndCollect();
    room_.FreeCollected();
  }
};

TEST_F(InstanceBuiltinsTest, ObjectQueriesAndSetters) {
  CObjectZT* parent = Object("o_parent");
  CObjectZT* child = Object("o_child", parent->index());
  Loaded();
  EXPECT_EQ(Run("object_get_parent", NotAnInstance(), {Ref(child)}), Ref(parent));
  // Two different answers for "no parent": -100 for an existing object without one, -1 when the
  // argument itself is -1.
  EXPECT_EQ(Run("object_get_parent", NotAnInstance(), {Ref(parent)}), Int(-100));
  EXPECT_EQ(Run("object_get_parent", NotAnInstance(), {Int(-1)}), Int(-1));
  EXPECT_EQ(ValueToString(Run("object_get_name", NotAnInstance(), {Int(-1)}))->text(), "<undefined>");
  EXPECT_EQ(Run("object_is_ancestor", NotAnInstance(), {Ref(child), Ref(parent)}), Bool(true));
  EXPECT_EQ(Run("object_is_ancestor", NotAnInstance(), {Ref(parent), Ref(child)}), Bool(false));
  EXPECT_NE(Failure("object_is_ancestor", NotAnInstance(), {Int(-1), Ref(parent)}).find("asset not found"),
            std::string::npos);

  // The numeric-id notice once per call, never for -1 or a rejected value.
  testing::LogRecorder log;
  EXPECT_EQ(Run("object_exists", NotAnInstance(), {Text("x")}), Bool(false));
  EXPECT_EQ(Run("object_exists", NotAnInstance(), {Int(-1)}), Bool(false));
  // The fraction is dropped, so 1.7 means object 1, which is o_child.
  EXPECT_EQ(Run("object_exists", NotAnInstance(), {Real(1.7)}), Bool(true));
  EXPECT_EQ(Run("object_exists", NotAnInstance(), {Int(1)}), Bool(true));
  EXPECT_EQ(Run("object_exists", NotAnInstance(), {Int(7)}), Bool(false));
  EXPECT_EQ(Run("object_exists", NotAnInstance(), {Real(std::nan(""))}), Bool(false));
  size_t notices = 0;
  for (const std::string& line : log.lines()) {
    notices += line == "1: Deprecated: using a numeric id as a resource ref will no longer be possible in future "
                       "updates\n";
  }
  // The three notices come from 1.7, 1 and 7. Index 7 counts although no such object exists, since
  // the notice is about using a number; "x", -1 and NaN give none.
  EXPECT_EQ(notices, 3u);

  for (ztval bad : {Int(-2), Text("a"), Real(-1e300)}) {
    const std::string failure = Failure("object_get_visible", NotAnInstance(), {bad});
    EXPECT_NE(failure.find("'obj'"), std::string::npos) << failure;
    EXPECT_NE(failure.find("value was not an asset ref"), std::string::npos) << failure;
  }

  // The setters change the object; instances made before keep their own flags.
  CInstance* made = room_.Create(parent);
  // Made before the setters run, so it shows whether an instance keeps the flags it got at
  // creation or follows its object.
  ASSERT_FALSE(made->IsVisible());
  Run("object_set_visible", NotAnInstance(), {Ref(parent), Bool(true)});
  Run("object_set_persistent", NotAnInstance(), {Ref(parent), Bool(true)});
  EXPECT_EQ(Run("object_get_visible", NotAnInstance(), {Ref(parent)}), Bool(true));
  EXPECT_EQ(Run("object_get_persistent", NotAnInstance(), {Ref(parent)}), Bool(true));
  EXPECT_FALSE(made->IsVisible());
  EXPECT_FALSE(made->IsPersistent());
  // A sprite that does not exist reads back as -1.
  Run("object_set_sprite", NotAnInstance(), {Ref(parent), Int(-1)});
  EXPECT_EQ(Run("object_get_sprite", NotAnInstance(), {Ref(parent)}), Int(-1));
}

TEST_F(InstanceBuiltinsTest, InstanceVariables) {
  CObjectZT* o = Object("o");
  Loaded();
  // No event is running here, which reads as -1.
  EXPECT_EQ(GetGlobalObject()->Get(InternName("event_object")), Int(-1));
  CInstance* i = At(o, 10, 20);
  EXPECT_EQ(Var(i, "id"), i->GetScriptValue());
  EXPECT_EQ(Var(i, "object_index"), Ref(o));

  // Emptied so that only the depth writes below are counted.
  DepthChangedList().clear();
  SetVar(i, "depth", Real(5));
  SetVar(i, "depth", Real(5));
  SetVar(i, "depth", Real(-7));
  // The first 5 and the -7 are changes and list the instance; the repeated 5 is not. The instance
  // is listed once per change, so it appears twice.
  EXPECT_EQ(DepthChangedList(), (std::vector<CInstance*>{i, i}));
  SetVar(i, "depth", Real(std::nan("")));
  SetVar(i, "depth", Real(std::nan("")));
  // NaN is not equal to itself, so the second NaN write counts as a change as well: 2 + 2 = 4
  // entries.
  EXPECT_EQ(DepthChangedList().size(), 4u);
  SetVar(i, "depth", Real(1e300));
  // 1e300 fits a double but not a 32-bit float, so it reads back as infinity.
  EXPECT_EQ(ValueToReal(Var(i, "depth")), std::numeric_limits<double>::infinity());

  SetVar(i, "layer", Int(999));
  // No layer has id 999, so the variable reads -1 while the field keeps the number that was
  // written.
  EXPECT_EQ(Var(i, "layer"), Int(-1));
  EXPECT_EQ(i->layer_id, 999);

  SetVar(i, "image_xscale", Real(2));
  SetVar(i, "image_angle", Real(45));
  EXPECT_EQ(i->image_xscale(), 2.0f);
  EXPECT_EQ(i->image_angle(), 45.0f);
  EXPECT_EQ(Var(i, "in_sequence"), Bool(false));
  EXPECT_EQ(Var(i, "on_ui_layer"), Bool(false));

  // A receiver that is not an instance: the TypeError of every variable.
  QXObjectBase* plain = NewQXObjectBase(&OrdinaryObjectMethods);
  // Gives an ordinary object the instance accessors, so the lookup succeeds and the error comes
  // from the accessor's check of its receiver.
  plain->SetPrototype(InstancePrototype());
  for (const char* name : {"x", "depth", "layer", "id"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(plain->Get(InternName(name)), ZTScriptException);
    EXPECT_EQ(ThrownMessage(), "type error");
  }
  // A setter's failed conversion names the setter and its value.
  try {
    SetVar(i, "x", Text("abc"));
    ADD_FAILURE() << "no error";
  } catch (const ZTScriptException&) {
    const std::string text = ThrownText();
    EXPECT_NE(text.find("SET_x"), std::string::npos) << text;
    EXPECT_NE(text.find("'v'"), std::string::npos) << text;
  }
}

TEST_F(InstanceBuiltinsTest, CountingFindingAndDestroying) {
  int cleanups = 0, destroys = 0;
  CObjectZT* o = Object("o");
  CObjectZT* other = Object("other");
  Handle(o, kEventCleanup, 0, Script([&](ztval) { ++cleanups; }));
  Handle(o, kEventDestroy, 0, Script([&](ztval) { ++destroys; }));
  Loaded();
  CInstance* a = At(o, 10, 0);
  CInstance* b = At(o, 0, 10);  // as far from the origin as a
  CInstance* c = At(o, 0, 30);
  CInstance* far = At(other, 100, 100);

  // a and b are both 10 away from the origin; the tie goes to a, the one made first.
  EXPECT_EQ(Run("instance_nearest", NotAnInstance(), {Real(0), Real(0), Ref(o)}), a->GetScriptValue());
  EXPECT_EQ(Run("instance_furthest", NotAnInstance(), {Real(0), Real(0), Ref(o)}), c->GetScriptValue());
  // kAllId takes in instances of every object, so the one of "other" at (100, 100) wins.
  EXPECT_EQ(Run("instance_nearest", NotAnInstance(), {Real(99), Real(99), Int(kAllId)}), far->GetScriptValue());
  // A reference to an instance is no valid target here, even though a exists; the answer is -4,
  // the same as for no match.
  EXPECT_EQ(Run("instance_nearest", NotAnInstance(), {Real(0), Real(0), a->GetScriptValue()}), Int(-4));
  // Counts o's instances in creation order: a is 0, b is 1, c is 2. Both 3 and -1 fall outside
  // that range and give -4.
  EXPECT_EQ(Call("instance_find", a, {Ref(o), Int(2)}), c->GetScriptValue());
  EXPECT_EQ(Call("instance_find", a, {Ref(o), Int(3)}), Int(-4));
  EXPECT_EQ(Call("instance_find", a, {Ref(o), Int(-1)}), Int(-4));
  EXPECT_EQ(Call("instance_exists", a, {Ref(other)}), Bool(true));
  EXPECT_EQ(Call("instance_exists", a, {Text("nothing")}), Bool(false));

  const ztval all = Int(kAllId);
  EXPECT_EQ(Call("instance_number", a, {all}), Int(4));
  // Without arguments the caller itself is destroyed, and its Destroy and Cleanup events run
  // within the call.
  Call("instance_destroy", b);
  EXPECT_EQ(destroys, 1);
  EXPECT_EQ(cleanups, 1);
  // A destroyed instance drops out of instance_number and instance_find at once, so c moves up to
  // position 1, but instance_count stays at 4 until the room's next update.
  EXPECT_EQ(Call("instance_number", a, {all}), Int(3));
  EXPECT_EQ(Call("instance_number", a, {Ref(o)}), Int(2));
  EXPECT_EQ(GetGlobalObject()->Get(InternName("instance_count")), Int(4));
  EXPECT_EQ(Call("instance_find", a, {Ref(o), Int(1)}), c->GetScriptValue());

  // The false leaves out the Destroy event; Cleanup still runs, so only the second counter rises.
  Call("instance_destroy", a, {c->GetScriptValue(), Bool(false)});
  EXPECT_EQ(destroys, 1);
  EXPECT_EQ(cleanups, 2);
  NextStep();
  // b and c are gone from the room's list now, leaving a at 0 and far at 1.
  EXPECT_EQ(GetGlobalObject()->Get(InternName("instance_count")), Int(2));
  EXPECT_EQ(Call("instance_id_get", a, {Int(1)}), far->GetScriptValue());
  EXPECT_EQ(Call("instance_number", a, {Int(kNooneId)}), Int(0));
  // kSelfId needs an instance as self; kNooneId above simply counts 0.
  EXPECT_EQ(Failure("instance_number", NotAnInstance(), {Int(kSelfId)}), "type error");
}

TEST_F(InstanceBuiltinsTest, ActivationByAllAndByRegion) {
  CObjectZT* o = ObjectWithSprite("o", Sprite(10, 10));
  Loaded();
  CInstance* caller = At(o, 0, 0);
  CInstance* touching = At(o, 100, 50);  // box 100..110: touches the square's right edge
  CInstance* outside = At(o, 101, 50);
  CInstance* inside = At(o, 50, 50);

  // The region is left, top, width and height. With false, the instances outside it are
  // deactivated. A box that only touches the edge counts as within, so 100 stays live and 101 does
  // not; the last argument spares the caller.
  Call("instance_deactivate_region", caller, {Real(0), Real(0), Real(100), Real(100), Bool(false), Bool(true)});
  EXPECT_TRUE(caller->IsLive());
  EXPECT_TRUE(touching->IsLive());
  EXPECT_TRUE(inside->IsLive());
  EXPECT_FALSE(outside->IsLive());
  EXPECT_EQ(Call("instance_number", caller, {Ref(o)}), Int(3));

  Call("instance_deactivate_all", caller, {Bool(true)});
  EXPECT_TRUE(caller->IsLive());
  EXPECT_FALSE(inside->IsLive());
  // Lets the room's lists take in the deactivations before instances are activated again.
  NextStep();
  // This region spans 45 to 55 on both axes: the box 50..60 overlaps it, the one starting at 100
  // does not.
  Call("instance_activate_region", caller, {Real(45), Real(45), Real(10), Real(10), Bool(true)});
  EXPECT_TRUE(inside->IsLive());
  EXPECT_FALSE(touching->IsLive());
  Call("instance_activate_object", caller, {Ref(o)});
  EXPECT_TRUE(touching->IsLive());
  EXPECT_TRUE(outside->IsLive());
  Call("instance_deactivate_all", caller, {Bool(false)});
  EXPECT_FALSE(caller->IsLive());
  // The caller is itself inactive at this point and still has to be able to wake everything,
  // itself included.
  Call("instance_activate_all", caller);
  EXPECT_TRUE(caller->IsLive());
}

TEST_F(InstanceBuiltinsTest, PlaceTakesTheFirstElementWithAHit) {
  CObjectZT* o1 = ObjectWithSprite("o1", Sprite(16, 16));
  CObjectZT* o2 = ObjectWithSprite("o2", Sprite(16, 16));
  Loaded();
  CInstance* caller = At(o1, 500, 500);
  CInstance* hit1 = At(o1, 100, 100);
  CInstance* hit2 = At(o2, 106, 106);
  QXArray* both = NewZTLArray(0);
  // o2 goes in first on purpose: the order of the elements, not distance, decides the result of
  // instance_place.
  both->Push(Ref(o2));
  both->Push(Ref(o1));
  const ztval targets = both->ToValue();
  // Moved to (102, 102), the caller's box overlaps both hit1 and hit2. hit1 is nearer, but o2 is
  // the first element with a hit, so hit2 is returned.
  EXPECT_EQ(Call("instance_place", caller, {Real(102), Real(102), targets}), hit2->GetScriptValue());
  const ztval miss = Call("instance_place", caller, {Real(0), Real(0), targets});
  EXPECT_TRUE(IsNumberValue(miss));
  // A miss is a plain number, -4, and not an instance reference.
  EXPECT_EQ(ValueToReal(miss), -4.0);
  QXArray* out = NewZTLArray(0);
  // The array form collects hits from all elements, and the final true sorts them by distance, so
  // hit1 comes first although its object is listed second.
  EXPECT_EQ(Call("instance_place_array", caller, {Real(102), Real(102), targets, out->ToValue(), Bool(true)}),
            Int(2));
  ASSERT_EQ(out->length(), 2u);
  EXPECT_EQ(out->TryGetElement(0), hit1->GetScriptValue());  // nearer (102, 102)
  // A point test needs no box of the caller's, so any self will do; instance_place tests the
  // caller's own box and raises an error without an instance.
  EXPECT_EQ(Run("instance_position", NotAnInstance(), {Real(110), Real(110), Ref(o2)}),
            hit2->GetScriptValue());
  EXPECT_EQ(Failure("instance_place", NotAnInstance(), {Real(0), Real(0), Ref(o1)}),
            "current self is not an instance");
}

TEST_F(InstanceBuiltinsTest, MoveWrapInA640By480Room) {
  CObjectZT* o = Object("o");
  Loaded();
  struct Row {
    bool h, v;
    double margin, x, y, want_x, want_y;
  };
  // Wrapping starts strictly beyond the edge plus margin: 641 becomes 1, but 640 stays. With
  // margin 16 the shift is 640 + 2 * 16 = 672, so -17 becomes 655 and 657 becomes -15. An axis
  // whose flag is false is left alone, and a NaN margin moves nothing.
  const Row rows[] = {
      {true, false, 0, -1, 10, 639, 10},   {true, false, 0, 641, 10, 1, 10},
      {true, false, 0, 640, 10, 640, 10},  {true, true, 0, -1, -1, 639, 479},
      {true, false, 16, -17, 0, 655, 0},   {true, false, 16, 657, 0, -15, 0},
      {false, true, 0, -1, 481, -1, 1},    {true, true, std::nan(""), -50, -50, -50, -50},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.x);
    CInstance* i = At(o, static_cast<float>(row.x), static_cast<float>(row.y));
    Call("move_wrap", i, {Bool(row.h), Bool(row.v), Real(row.margin)});
    EXPECT_EQ(i->x(), static_cast<float>(row.want_x));
    EXPECT_EQ(i->y(), static_cast<float>(row.want_y));
  }
}

TEST_F(InstanceBuiltinsTest, MotionSetAndAddActOnTheCaller) {
  CObjectZT* o = Object("o");
  Loaded();
  CInstance* i = At(o, 0, 0);
  Call("motion_set", i, {Real(90), Real(3)});
  EXPECT_EQ(i->GetMovementComponent()->GetHSpeed(), 0.0f);
  // Direction 90 points up, and y grows downwards, so the vertical speed is negative.
  EXPECT_EQ(i->GetMovementComponent()->GetVSpeed(), -3.0f);
  Call("motion_add", i, {Real(0), Real(4)});
  EXPECT_EQ(i->GetMovementComponent()->GetHSpeed(), 4.0f);
  // Adding 4 to the right to the 3 upwards gives a speed of sqrt(16 + 9) = 5.
  EXPECT_EQ(i->GetMovementComponent()->GetSpeed(), 5.0f);
  Run("motion_set", NotAnInstance(), {Real(0), Real(1)});  // nothing to move
}

TEST_F(InstanceBuiltinsTest, DistancesMeasureBoxGaps) {
  CObjectZT* o = ObjectWithSprite("o", Sprite(16, 16));
  CObjectZT* target = ObjectWithSprite("target", Sprite(16, 16));
  CObjectZT* none = Object("none");
  Loaded();
  CInstance* self = At(o, 0, 0);  // box 0..16 on both axes
  // The gaps to the box are 19 - 16 = 3 and 20 - 16 = 4, so the distance is 5. A point on the
  // edge, as in the next check, is at distance 0.
  EXPECT_EQ(ValueToReal(Call("distance_to_point", self, {Real(19), Real(20)})), 5.0);
  EXPECT_EQ(ValueToReal(Call("distance_to_point", self, {Real(8), Real(16)})), 0.0);
  // Without an instance there is no box, and the distance is taken from the origin.
  EXPECT_EQ(ValueToReal(Run("distance_to_point", NotAnInstance(), {Real(3), Real(4)})), 5.0);

  // 1000000 is the answer when there is nothing to measure to.
  EXPECT_EQ(ValueToReal(Call("distance_to_object", self, {Ref(none)})), 1000000.0);
  EXPECT_EQ(ValueToReal(Call("distance_to_object", self, {Ref(o)})), 1000000.0);  // never itself
  // The boxes overlap in y and the gap in x is 18.5 - 16 = 2.5, yet 2 is expected: the fraction
  // does not reach the result.
  CInstance* t = At(target, 18.5f, 4);
  EXPECT_EQ(ValueToReal(Call("distance_to_object", self, {Ref(target)})), 2.0);
  t->SetPosition(19, 20);
  EXPECT_EQ(ValueToReal(Call("distance_to_object", self, {Ref(target)})), 5.0);
  // Gaps of 50000 on both axes: the squares' sum leaves the 32-bit range; sqrtf(5e9) in float32.
  t->SetPosition(50016, 50016);
  EXPECT_EQ(ValueToReal(Call("distance_to_object", self, {Ref(target)})), 70710.6796875);
  EXPECT_EQ(ValueToReal(Run("distance_to_object", NotAnInstance(), {Ref(target)})), 1000000.0);
}

// NaN, the infinities and 1e300 in every real argument: defined answers, no sanitizer report.
TEST_F(InstanceBuiltinsTest, HostileRealsGiveDefinedResults) {
  CObjectZT* o = ObjectWithSprite("o", Sprite(16, 16));
  Loaded();
  CInstance* self = At(o, 5, 5);
  // A second instance of o gives the queries a target other than the caller.
  At(o, 40, 40);
  const double inf = std::numeric_limits<double>::infinity();
  for (double v : {std::nan(""), inf, -inf, 1e300, -1e300}) {
    SCOPED_TRACE(v);
    const ztval r = Real(v);
    for (const char* name : {"x", "y", "xprevious", "ystart", "image_xscale", "image_angle", "depth"}) {
      SetVar(self, name, r);
    }
    // The results are not compared; Call and Run fail the test if a call raises an error, which is
    // the check for these values.
    Call("move_wrap", self, {Bool(true), Bool(true), r});
    Call("motion_set", self, {r, r});
    Call("motion_add", self, {r, r});
    Call("distance_to_point", self, {r, r});
    Call("distance_to_object", self, {Ref(o)});
    Run("instance_nearest", NotAnInstance(), {r, r, Ref(o)});
    Run("instance_furthest", NotAnInstance(), {r, r, Int(kAllId)});
    Call("instance_place", self, {r, r, Ref(o)});
    Run("instance_position", NotAnInstance(), {r, r, Ref(o)});
    Call("instance_deactivate_region", self, {r, r, r, r, Bool(false), Bool(true)});
    Call("instance_activate_region", self, {r, r, r, r, Bool(true)});
    Run("object_exists", NotAnInstance(), {r});
    NextStep();
    // Puts the caller back to finite values, so each hostile value is tried from the same state
    // and not on top of the last one's NaN or infinity.
    SetVar(self, "x", Real(5));
    SetVar(self, "y", Real(5));
    SetVar(self, "image_xscale", Real(1));
    SetVar(self, "image_angle", Real(0));
    SetVar(self, "depth", Real(0));
  }
  // The region call was told to spare the caller, so it must still be live whatever the region's
  // values were.
  EXPECT_TRUE(self->IsLive());
}

}  // namespace
}  // namespace zt::testing_support
