// The view variables and builtins through their registered bindings: the slot rule, the value rule
// (halves to even, flags above 0.5, non-finite values ignored), and the answers without a current room.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/accessors.h"
#include "rooms_test_support.h"

namespace zt {
namespace {

using testing_support::RoomsTest;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Tests drive the bindings on one side and check the fields of the current room on the other.
// Variables go through accessors stored on the global object, builtins through a call by name, so
// a value written by one route can be read back by the other.
class ViewBuiltinsTest : public RoomsTest {
 protected:
  void SetUp() override {
    RoomsTest::SetUp();
    // Registration comes before the test bodies because Indexed and Plain look the variables up by
    // name on the global object.
    RegisterBuiltinFamily(kViewFamily);
  }
  // Returns the room that has become current, so that a test edits the object the bindings work
  // on. A test that skips this call runs without a room.
  CRoomZT* Enter() {
    EnterRoom(NewRoom(), false);
    return GetCurrentRoom();
  }
  static ztval Call(const char* name, std::vector<ztval> args) {
    return CallBuiltin(name, args);
  }
  // GetOwnValue fetches the accessor object itself rather than the result of its getter, which
  // lets Read and Write call it with an explicit index.
  static QXIndexedAccessor* Indexed(const char* name) {
    return ValueAsIndexedAccessor(GetGlobalObject()->GetOwnValue(InternName(name)));
  }
  static ztval Read(const char* name, int64_t index) {
    return CallIndexedGetter(GetGlobalObject(), index, Indexed(name));
  }
  static void Write(const char* name, int64_t index, ztval value) {
    CallIndexedSetter(GetGlobalObject(), index, value, Indexed(name));
  }
  static QXAccessor* Plain(const char* name) {
    return ValueAsAccessor(GetGlobalObject()->GetOwnValue(InternName(name)));
  }
  static ztval ReadPlain(const char* name) { return CallAccessorGetter(GetGlobalObject(), Plain(name)); }
  static ztval R(double v) { return MakeRealValue(v); }
  static ztval I(int32_t v) { return MakeInt32Value(v); }
};

TEST_F(ViewBuiltinsTest, IndicesOutsideZeroToSevenAddressViewZero) {
  CRoomZT* room = Enter();
  // The written value varies with the index, so a leftover from the previous pass can't satisfy
  // the check: 9 gives 14, -1 gives 4 (the remainder keeps its sign), 8 gives 13 and 1000000 gives
  // 5.
  for (const int64_t index : {9, -1, 8, 1000000}) {
    SCOPED_TRACE(index);
    Write("view_xport", index, R(static_cast<double>(index % 100 + 5)));
    EXPECT_EQ(room->views[0].port_x, index % 100 + 5);
    EXPECT_EQ(ValueToReal(Read("view_xport", index)), index % 100 + 5);
  }
  // Indices -3 and 12 both land in view 0, so the 77 stored through one is read through the other.
  Call("view_set_hport", {I(-3), R(77)});
  EXPECT_EQ(room->views[0].port_h, 77);
  EXPECT_EQ(Call("view_get_hport", {I(12)}), I(77));
  // Index 7 is the last one with its own view; view 0 keeping port_y 0 shows that the fallback
  // didn't apply.
  Call("view_set_yport", {I(7), R(33)});
  EXPECT_EQ(room->views[7].port_y, 33);
  EXPECT_EQ(room->views[0].port_y, 0);
}

TEST_F(ViewBuiltinsTest, SettersRoundHalvesToEvenAndFlagsNeedMoreThanAHalf) {
  CRoomZT* room = Enter();
  // The flag compares the signed value with 0.5 and isn't derived from the rounded number: -0.6
  // rounds to -1 yet gives false. Wrapping drops multiples of 2^32, so 1e10 - 2 * 4294967296 =
  // 1410065408, and -4294967297 becomes -1.
  struct Case {
    double value;
    bool flag;
    int32_t whole;
  } cases[] = {
      {0.5, false, 0}, {0.6, true, 1}, {1.5, true, 2}, {-0.6, false, -1},
      {10.5, true, 10}, {11.5, true, 12}, {-2.5, false, -2},
      {1e10, true, 1410065408},     // wrapped to 32 bits
      {-4294967297.0, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Write("view_visible", 1, R(c.value));
    EXPECT_EQ(room->views[1].visible, c.flag);
    EXPECT_EQ(Read("view_visible", 1), MakeBoolValue(c.flag));
    Write("view_wport", 2, R(c.value));
    EXPECT_EQ(room->views[2].port_w, c.whole);
    // This setter receives an integer that is already rounded; the rounding of surface ids is
    // exercised by the variable write to view 6 below.
    Call("view_set_surface_id", {I(4), I(c.whole)});
    EXPECT_EQ(room->views[4].surface_id, c.whole);
    Write("view_camera", 5, R(c.value));
    EXPECT_EQ(room->views[5].camera_id, c.whole);
    EXPECT_EQ(Call("view_get_camera", {I(5)}), I(c.whole));
    EXPECT_EQ(Read("view_camera", 5), I(c.whole));
    Write("view_surface_id", 6, R(c.value));
    EXPECT_EQ(Read("view_surface_id", 6), I(c.whole));
    EXPECT_EQ(Call("view_get_surface_id", {I(6)}), I(c.whole));
  }
  // The plain flag goes by the same rule.
  QXAccessor* enabled = Plain("view_enabled");
  // The order matters: 0.4 follows 1.5, so the last pass shows a set flag being cleared.
  for (const auto& [value, expected] : {std::pair{0.5, false}, std::pair{1.5, true}, std::pair{0.4, false}}) {
    const ztval v = R(value);
    CallAccessorSetter(GetGlobalObject(), v, enabled);
    EXPECT_EQ(room->enable_views, expected) << value;
    EXPECT_EQ(ReadPlain("view_enabled"), MakeBoolValue(expected));
  }
  // view_set_visible takes a bool.
  Call("view_set_visible", {I(3), MakeBoolValue(true)});
  EXPECT_EQ(Call("view_get_visible", {I(3)}), MakeBoolValue(true));
  Call("view_set_visible", {I(3), R(0)});
  EXPECT_EQ(Call("view_get_visible", {I(3)}), MakeBoolValue(false));
}

TEST_F(ViewBuiltinsTest, NonFiniteValuesLeaveTheFields) {
  CRoomZT* room = Enter();
  // Both flags start true because a bare comparison of NaN or negative infinity with 0.5 is false
  // and would clear them.
  room->enable_views = true;
  RoomView& view = room->views[0];
  view.visible = true;
  // The numbers are distinct and nonzero, so a field reset to zero or overwritten by its neighbour
  // would show.
  view.port_x = 1;
  view.port_y = 2;
  view.port_w = 3;
  view.port_h = 4;
  view.surface_id = 5;
  view.camera_id = 6;
  // A copy, since view refers to the live slot and would change along with it.
  const RoomView before = room->views[0];
  for (const double v : {std::nan(""), kInf, -kInf}) {
    SCOPED_TRACE(v);
    for (const char* name : {"view_visible", "view_xport", "view_yport", "view_wport", "view_hport",
                             "view_camera", "view_surface_id"}) {
      Write(name, 0, R(v));
    }
    for (const char* name : {"view_set_xport", "view_set_yport", "view_set_wport", "view_set_hport"}) {
      Call(name, {I(0), R(v)});
    }
    CallAccessorSetter(GetGlobalObject(), R(v), Plain("view_enabled"));
  }
  const RoomView& after = room->views[0];
  EXPECT_TRUE(after.visible);
  EXPECT_EQ(after.port_x, before.port_x);
  EXPECT_EQ(after.port_y, before.port_y);
  EXPECT_EQ(after.port_w, before.port_w);
  EXPECT_EQ(after.port_h, before.port_h);
  EXPECT_EQ(after.surface_id, before.surface_id);
  EXPECT_EQ(after.camera_id, before.camera_id);
  EXPECT_TRUE(room->enable_views);
}

TEST_F(ViewBuiltinsTest, GettersAnswerThePortsAndTheCurrentView) {
  CRoomZT* room = Enter();
  RoomView& view = room->views[2];
  view.port_x = -7;
  view.port_y = 8;
  view.port_w = 320;
  view.port_h = 240;
  room->view_current = 2;
  EXPECT_EQ(Read("view_xport", 2), R(-7));  // the variables answer reals
  EXPECT_EQ(Read("view_hport", 2), R(240));
  EXPECT_EQ(Call("view_get_xport", {I(2)}), I(-7));  // the builtins int32s
  EXPECT_EQ(Call("view_get_yport", {I(2)}), I(8));
  EXPECT_EQ(Call("view_get_wport", {I(2)}), I(320));
  EXPECT_EQ(Call("view_get_hport", {I(2)}), I(240));
  EXPECT_EQ(ReadPlain("view_current"), I(2));
  // Visibility, surface and camera weren't set here, so these are the values a new room's view
  // starts with.
  EXPECT_EQ(Read("view_visible", 2), MakeBoolValue(false));
  EXPECT_EQ(Read("view_surface_id", 2), I(-1));
  EXPECT_EQ(Read("view_camera", 2), I(-1));
}

TEST_F(ViewBuiltinsTest, WithoutARoomGettersAnswerTheirFallbacksAndSettersDoNothing) {
  // Stops the test if a room is current, as the fallbacks below would then not be reached.
  ASSERT_EQ(GetCurrentRoom(), nullptr);
  struct Case {
    const char* builtin;
    ztval expected;
  } builtins[] = {
      {"view_get_visible", MakeBoolValue(false)}, {"view_get_xport", I(-1)}, {"view_get_yport", I(-1)},
      {"view_get_wport", I(-1)}, {"view_get_hport", I(-1)}, {"view_get_camera", I(0)},
      {"view_get_surface_id", I(-1)},
  };
  for (const Case& c : builtins) EXPECT_EQ(Call(c.builtin, {I(0)}), c.expected) << c.builtin;
  // The fallbacks differ by route: visibility is -1 as a variable but false from the builtin, and
  // ports are real -1 here but int32 -1 there. The camera is 0 in both.
  struct Variable {
    const char* name;
    ztval expected;
  } variables[] = {{"view_visible", I(-1)}, {"view_xport", R(-1)}, {"view_wport", R(-1)},
                   {"view_camera", I(0)}, {"view_surface_id", I(-1)}};
  for (const Variable& v : variables) {
    // Writing 1 first shows that the value isn't kept anywhere when there is no room.
    Write(v.name, 0, R(1));
    EXPECT_EQ(Read(v.name, 0), v.expected) << v.name;
  }
  EXPECT_EQ(ReadPlain("view_current"), I(-1));
  EXPECT_EQ(ReadPlain("view_enabled"), I(-1));
  for (const char* setter : {"view_set_camera", "view_set_visible", "view_set_xport", "view_set_surface_id"}) {
    EXPECT_EQ(Call(setter, {I(1), I(1)}), kUndefinedValue) << setter;
  }
}

TEST_F(ViewBuiltinsTest, ConversionFailuresNameTheArgument) {
  // A room is entered so that the failures come from the arguments and not from the path without a
  // room.
  Enter();
  EXPECT_THROW(Call("view_set_wport", {I(0), MakeStringValue(QXString::FromCString("wide"))}), ZTScriptException);
  // rfind with position 0 returns 0 just when the message starts with this text, so the wording
  // after it is left open.
  EXPECT_EQ(ThrownMessage().rfind("argument 'wport' was invalid in call to 'view_set_wport'", 0), 0u)
      << ThrownMessage();
  EXPECT_THROW(Call("view_get_camera", {}), ZTScriptException);
  EXPECT_EQ(ThrownMessage(), "at least 1 argument required in call to 'view_get_camera', got 0");
}

}  // namespace
}  // namespace zt
