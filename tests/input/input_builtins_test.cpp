// The input builtins and variables through their registered bindings: out-of-range codes, the key map, the
// last character's byte, clears, the pointer as instances on UI layers see it, pointer devices, gamepad
// records, virtual keys, gesture settings and the input constants.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/accessors.h"
#include "gfx/surfaces.h"
#include "instance_input_support.h"
#include "rooms/rooms_test_support.h"

namespace zt {
namespace {

using testing_support::InstanceInputTest;

// Fixture that reaches the input family only by registered name: functions go through CallBuiltin,
// and variables through the accessors stored on the global object. The tests pair these calls with
// direct access to InputState, so one side sets a value and the other checks it.
class InputBuiltinsTest : public InstanceInputTest {
 protected:
  // Call and Variable look names up, so the family has to be registered before a test body runs.
  void SetUp() override {
    InstanceInputTest::SetUp();
    RegisterBuiltinFamily(kInputFamily);
  }
  static ztval Call(const char* name, std::vector<ztval> args = {}) {
    return CallBuiltin(name, std::move(args));
  }
  // The global object's own value under a variable's name is the accessor itself, not the current
  // value. Read and Write then run its getter or setter.
  static QXAccessor* Variable(const char* name) {
    return ValueAsAccessor(GetGlobalObject()->GetOwnValue(InternName(name)));
  }
  // The getter receives `self`, which matters for variables such as mouse_x whose result depends
  // on the instance asking. Without an argument the global object asks.
  static ztval Read(const char* name, QXObjectBase* self = GetGlobalObject()) {
    return CallAccessorGetter(self, Variable(name));
  }
  static void Write(const char* name, ztval value) { CallAccessorSetter(GetGlobalObject(), value, Variable(name)); }
  static ztval I(int32_t v) { return MakeInt32Value(v); }
  static InputState& State() { return InputState::Get(); }
};

// Out-of-range codes give false or, for the key map, the argument itself. Two special codes are
// true through other input: keyboard_check(1) because key 65 is held, and mouse_check_button(-1)
// because button 1 is held.
TEST_F(InputBuiltinsTest, CodesOutOfRangeReadFalseOrEchoBack) {
  State().OnKeyDown(65);
  State().mice[0].OnButtonDown(1);
  struct Case {
    const char* builtin;
    int32_t argument;
    ztval expected;
  };
  const Case cases[] = {
      {"keyboard_check", 256, MakeBoolValue(false)},
      {"keyboard_check", -1, MakeBoolValue(false)},
      {"keyboard_check_pressed", -1, MakeBoolValue(false)},
      {"keyboard_check", 1, MakeBoolValue(true)},
      {"keyboard_check_direct", 65, MakeBoolValue(true)},
      {"keyboard_get_map", -5, I(-5)},
      {"keyboard_get_map", 300, I(300)},
      {"mouse_check_button", 6, MakeBoolValue(false)},
      {"mouse_check_button", -1, MakeBoolValue(true)},
      {"mouse_check_button_pressed", 1, MakeBoolValue(true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.builtin) + "(" + std::to_string(c.argument) + ")");
    const ztval result = Call(c.builtin, {I(c.argument)});
    // Comparing as reals lets one table hold both booleans and numbers; false compares as 0 and
    // true as 1. The kind of the result is therefore not checked.
    EXPECT_EQ(ValueToReal(result), ValueToReal(c.expected));
  }
}

// Both a target above the range (300) and one below it (-7) are stored as -1, so the map does not
// give back the number it was handed.
TEST_F(InputBuiltinsTest, AKeyMappedOutOfRangeHoldsNothing) {
  Call("keyboard_set_map", {I(65), I(300)});
  EXPECT_EQ(ValueToInt32(Call("keyboard_get_map", {I(65)})), -1);
  State().OnKeyDown(65);
  // Code 1 is true while some key is held, so false here shows that the press of 65 reached no key
  // at all.
  EXPECT_FALSE(ValueToBool(Call("keyboard_check", {I(1)})));
  Call("keyboard_set_map", {I(66), I(-7)});
  EXPECT_EQ(ValueToInt32(Call("keyboard_get_map", {I(66)})), -1);
  // Unsetting drops the stored mappings, and 65 maps to itself again.
  Call("keyboard_unset_map");
  EXPECT_EQ(ValueToInt32(Call("keyboard_get_map", {I(65)})), 65);
}

TEST_F(InputBuiltinsTest, TheLastCharacterKeepsOneSignExtendedByte) {
  Write("keyboard_lastchar", MakeStringValueFromCString("\xC3\xA9"));  // é
  EXPECT_EQ(State().last_char, -61);
  // The character is two bytes in UTF-8, and only the first is kept: 0xC3 is 195, which as a
  // signed byte is 195 - 256 = -61. Reading turns it back into that single byte, which is not a
  // complete UTF-8 character.
  EXPECT_EQ(ValueToString(Read("keyboard_lastchar"))->text(), std::string("\xC3"));
  Write("keyboard_lastchar", MakeStringValueFromCString(""));
  // An empty string stores 0, and 0 reads back as an empty string rather than as a string holding
  // a zero byte.
  EXPECT_EQ(State().last_char, 0);
  EXPECT_EQ(ValueToString(Read("keyboard_lastchar"))->text(), "");
}

TEST_F(InputBuiltinsTest, ClearsLeaveWhatTheyShould) {
  State().OnKeyDown(70);
  Call("keyboard_clear", {I(70)});
  EXPECT_FALSE(ValueToBool(Call("keyboard_check", {I(70)})));
  // keyboard_clear ends the hold but leaves the pressed flag, so the press can still be seen after
  // the clear.
  EXPECT_TRUE(ValueToBool(Call("keyboard_check_pressed", {I(70)})));

  State().mice[0].OnButtonDown(2);
  // Neither 0 nor -1 acts as "every button" here, although -1 does mean any button when checking.
  // Button 2 stays held.
  for (int32_t button : {0, -1}) Call("mouse_clear", {I(button)});
  EXPECT_TRUE(ValueToBool(Call("mouse_check_button", {I(2)})));

  GamepadState& pad = State().gamepads[1];
  pad.SetThreshold(32769, 0.5);
  pad.SetOption("rumble", true);
  State().mice[0].SetWheel(0, 3);
  // Checked before io_clear so that the false result afterwards can only come from the clear.
  EXPECT_TRUE(ValueToBool(Call("mouse_wheel_up")));
  // io_clear goes beyond held input: it also resets the pad's thresholds to 0 and empties its
  // options.
  Call("io_clear");
  EXPECT_EQ(pad.GetThreshold(32769), 0);
  EXPECT_TRUE(pad.options.empty());
  EXPECT_FALSE(ValueToBool(Call("mouse_check_button", {I(-1)})));
  EXPECT_FALSE(ValueToBool(Call("mouse_wheel_up")));
}

TEST_F(InputBuiltinsTest, TheKeyboardStringIsCutAt1024Bytes) {
  // Each 'k' is one byte, so the byte limit and the character count agree: 2000 go in and 1024
  // come back.
  Write("keyboard_string", MakeStringValueFromStdString(std::string(2000, 'k')));
  EXPECT_EQ(ValueToString(Read("keyboard_string"))->text(), std::string(1024, 'k'));
}

TEST_F(InputBuiltinsTest, ThePointerAsEachKindOfInstanceSeesIt) {
  // A 480 x 320 room without views over the 960 x 640 window halves window positions; a 240 x 160 GUI
  // quarters them.
  InitRoomSystem();
  testing_support::CurrentRoomOfSize(480, 320);
  GUITransform_Settings().width = 240;
  GUITransform_Settings().height = 160;
  // Window position (400, 200) becomes (400 * 480/960, 200 * 320/640) = (200, 100) in the room,
  // and (400 * 240/960, 200 * 160/640) = (100, 50) in the GUI.
  State().mice[0].SetMotion(400, 200, 0, 0, 0, 0);
  CObjectZT* o = ObjectWithSprite("o", box_);
  Loaded();
  CInstance* plain = Place(o, 0, 0);
  CInstance* screen_ui = Place(o, 0, 0);
  screen_ui->SetOnUILayer(true);
  screen_ui->SetOnScreenSpaceUILayer(true);
  // Read from the global object, the pointer is in room coordinates, the same as for an instance
  // that is on no UI layer.
  EXPECT_EQ(ValueToReal(Read("mouse_x")), 200);
  EXPECT_EQ(ValueToReal(Read("mouse_y", plain->GetScriptObject())), 100);
  EXPECT_EQ(ValueToReal(Read("mouse_x", screen_ui->GetScriptObject())), 100);
  EXPECT_EQ(ValueToReal(Read("mouse_y", screen_ui->GetScriptObject())), 50);
  // The settings are reached by reference and outlive the test body, so they are put back by hand.
  // The current room is cleared before the room system shuts down.
  GUITransform_Settings() = GuiSettings{};
  SetCurrentRoom(nullptr);
  ShutdownRoomSystem();
}

TEST_F(InputBuiltinsTest, GamepadRecordsClampAndForgetOnClear) {
  // 1.5 is clamped to 1 and stored under two codes, 32775 and 32776; the getter returns one number
  // for the pair.
  Call("gamepad_set_button_threshold", {I(0), MakeRealValue(1.5)});
  EXPECT_EQ(State().gamepads[0].GetThreshold(32775), 1);
  EXPECT_EQ(State().gamepads[0].GetThreshold(32776), 1);
  EXPECT_EQ(ValueToReal(Call("gamepad_get_button_threshold", {I(0)})), 1);
  Call("gamepad_set_axis_deadzone", {I(0), MakeRealValue(0.3)});
  // A negative deadzone is clamped to 0. It goes to pad 1, so the loop also shows that pad 0 keeps
  // its own 0.3.
  Call("gamepad_set_axis_deadzone", {I(1), MakeRealValue(-1)});
  for (int32_t code : {32785, 32786, 32787, 32788}) {
    EXPECT_EQ(State().gamepads[0].GetThreshold(code), 0.3);
    EXPECT_EQ(State().gamepads[1].GetThreshold(code), 0);
  }
  Call("gamepad_set_option", {I(0), MakeStringValueFromStdString("light"), MakeBoolValue(true)});
  Call("gamepad_set_option", {I(0), MakeStringValueFromStdString("light"), MakeBoolValue(false)});
  Call("gamepad_set_option", {I(0), MakeStringValueFromStdString("motion"), MakeBoolValue(true)});
  EXPECT_FALSE(ValueToBool(Call("gamepad_get_option", {I(0), MakeStringValueFromStdString("light")})));
  EXPECT_TRUE(ValueToBool(Call("gamepad_get_option", {I(0), MakeStringValueFromStdString("motion")})));
  // Setting an option to false keeps its entry, so "light" (false) and "motion" (true) make two.
  // An option that was never set or has been cleared also reads false.
  EXPECT_EQ(State().gamepads[0].options.size(), 2u);
  Call("io_clear");
  EXPECT_EQ(ValueToReal(Call("gamepad_get_button_threshold", {I(0)})), 0);
  EXPECT_FALSE(ValueToBool(Call("gamepad_get_option", {I(0), MakeStringValueFromStdString("motion")})));
}

// Mouse 9 and pad 3 are the last ones with a record and read back what was set. The loops then
// take the numbers just past each end: 10 and -1 for mice, 4 and -1 for pads.
TEST_F(InputBuiltinsTest, DevicesOutsideTheirRangeReadZeroWithoutError) {
  State().mice[9].SetMotion(30, 40, 0, 0, 0, 0);
  State().gamepads[3].SetButton(32769, 1);
  EXPECT_EQ(ValueToReal(Call("device_mouse_raw_x", {I(9)})), 30);
  EXPECT_EQ(ValueToReal(Call("device_mouse_x", {I(9)})), 30);
  EXPECT_TRUE(ValueToBool(Call("gamepad_button_check", {I(3), I(32769)})));
  EXPECT_EQ(ValueToReal(Call("gamepad_button_count", {I(3)})), 30);
  for (int32_t device : {10, -1}) {
    for (const char* name : {"device_mouse_x", "device_mouse_raw_x", "device_mouse_x_to_gui", "device_mouse_y"}) {
      EXPECT_EQ(ValueToReal(Call(name, {I(device)})), 0) << name << " " << device;
    }
    // Button -1 asks for any button, and still gives false when the device has no record.
    EXPECT_FALSE(ValueToBool(Call("device_mouse_check_button", {I(device), I(-1)})));
  }
  for (int32_t device : {4, -1}) {
    EXPECT_FALSE(ValueToBool(Call("gamepad_button_check", {I(device), I(1)})));
    for (const char* name : {"gamepad_button_count", "gamepad_axis_count", "gamepad_hat_count",
                             "gamepad_get_button_threshold"}) {
      EXPECT_EQ(ValueToReal(Call(name, {I(device)})), 0) << name << " " << device;
    }
    // A pad without a record converts nothing: an object as the value raises no error.
    Call("gamepad_set_option", {I(device), MakeStringValueFromStdString("x"), MakeObjectValue(GetGlobalObject())});
    EXPECT_EQ(ValueToString(Call("gamepad_get_guid", {I(device)}))->text(), "");
    EXPECT_FALSE(ValueToBool(Call("gamepad_is_connected", {I(device)})));
  }
  EXPECT_TRUE(Is(Call("keyboard_virtual_status"), ValueKind::Undefined));
  EXPECT_EQ(ValueToReal(Call("device_get_tilt_z")), 0);
}

TEST_F(InputBuiltinsTest, VirtualKeysReuseFreedSlotsAndRejectBadHandles) {
  const auto add = [](int32_t x) {
    // The arguments are x, y, width, height and the key code, so each key added is a 10 by 10
    // square that holds key 65.
    return ValueToInt32(Call("virtual_key_add", {I(x), I(0), I(10), I(10), I(65)}));
  };
  EXPECT_EQ(add(0), 0);
  EXPECT_EQ(add(20), 1);
  Call("virtual_key_delete", {I(0)});
  // Slot 0 was freed while slot 1 is still in use, and the next key takes the freed slot instead
  // of a new slot 2.
  EXPECT_EQ(add(40), 0);
  // The new key is hidden, yet a press inside it holds its key.
  const VirtualKey& key = State().GetVirtualKey(0);
  EXPECT_EQ(key.visible, 0);
  // The right edge is stored as x plus width: 40 + 10 = 50. The press at (45, 5) below falls
  // within 40 to 50 and 0 to 10.
  EXPECT_EQ(key.right, 50);
  State().VirtualKeyPointerDown(45, 5);
  EXPECT_TRUE(State().CheckKey(65));
  Call("virtual_key_show", {I(1)});
  EXPECT_EQ(State().GetVirtualKey(1).visible, 1);
  Call("virtual_key_delete", {I(1)});
  for (const char* name : {"virtual_key_show", "virtual_key_hide", "virtual_key_delete"}) {
    // Three kinds of bad handle: 1 was valid until its deletion just above, -1 is negative, and 7
    // was never handed out.
    for (int32_t index : {1, -1, 7}) {
      try {
        Call(name, {I(index)});
        ADD_FAILURE() << name << " " << index << " raised nothing";
      } catch (const ZTScriptException&) {
        EXPECT_NE(ThrownText().find("Illegal virtual key handle"), std::string::npos) << ThrownText();
      }
    }
  }
}

TEST_F(InputBuiltinsTest, GestureSettingsKeepTheirStoredForm) {
  struct Case {
    const char* setter;
    const char* getter;
    double value;
    double read_back;
  } cases[] = {
      {"gesture_drag_time", "gesture_get_drag_time", 0.0000015, 0.000001},
      {"gesture_double_tap_time", "gesture_get_double_tap_time", -0.25, -0.25},
      {"gesture_rotate_time", "gesture_get_rotate_time", 2.0000009, 2},
      {"gesture_drag_distance", "gesture_get_drag_distance", 0.1, 0.10000000149011612},
      {"gesture_flick_speed", "gesture_get_flick_speed", 3, 3},
      {"gesture_pinch_angle_away", "gesture_get_pinch_angle_away", -1e40, -INFINITY},
      {"gesture_rotate_angle", "gesture_get_rotate_angle", 0.1, 0.10000000149011612},
  };
  for (const Case& c : cases) {
    Call(c.setter, {MakeRealValue(c.value)});
    // The comparison is exact on purpose: a tolerance would hide the very loss of precision the
    // table spells out.
    EXPECT_EQ(ValueToReal(Call(c.getter)), c.read_back) << c.setter;
  }
  // The stored field itself, in microseconds, from the first row of the table.
  EXPECT_EQ(GetInputWorld().gestures.settings().drag_time, 1);
  Call("gesture_tap_count", {MakeBoolValue(false)});
  EXPECT_FALSE(ValueToBool(Call("gesture_get_tap_count")));
}

TEST_F(InputBuiltinsTest, ConstantsJoinTheirGroupsAndArityIsChecked) {
  // A constant can be read in two ways: directly from the global object, or as a member of its
  // group's object, which is itself a global value.
  const auto global = [](const char* name) { return ValueToInt64(GetGlobalObject()->GetOwnValue(InternName(name))); };
  const auto member = [](const char* group, const char* name) {
    QXObjectBase* object = ValueAsObject(GetGlobalObject()->GetOwnValue(InternName(group)));
    return ValueToInt64(object->GetOwnValue(InternName(name)));
  };
  EXPECT_EQ(global("mb_side1"), 4);
  EXPECT_EQ(member("ZTMouseButton", "mb_side2"), 5);
  EXPECT_EQ(member("ZTMouseButton", "m_scroll_up"), 40964);
  EXPECT_EQ(member("ZTDebugInputFilter", "debug_input_filter_keyboard"), 4);
  EXPECT_EQ(member("ZTVirtualKeyboardReturnType", "kbv_returnkey_emergency"), 11);
  EXPECT_EQ(global("kbv_autocapitalize_characters"), 3);
  // keyboard_virtual_show takes four arguments. Three raise a script exception, while the full
  // call below succeeds and returns undefined.
  try {
    Call("keyboard_virtual_show", {I(0), I(0), I(0)});
    ADD_FAILURE() << "three arguments accepted";
  } catch (const ZTScriptException&) {
  }
  EXPECT_TRUE(Is(Call("keyboard_virtual_show", {I(0), I(0), I(0), MakeBoolValue(true)}), ValueKind::Undefined));
}

}  // namespace
}  // namespace zt
