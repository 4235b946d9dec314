// The keyboard and mouse builtins and variables through their registered bindings: out-of-range codes, the
// key map, the last character's byte, clears, and the pointer as instances on UI layers see it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/accessors.h"
#include "instance_input_support.h"
#include "shell/window_queries.h"

namespace zt {
namespace {

using testing_support::InstanceInputTest;

// Reaches builtins and variables by name, as registered, with the global object as self unless a
// test passes another, while State() sets up or inspects the input state behind them directly.
class KeyboardMouseBuiltinsTest : public InstanceInputTest {
 protected:
  void SetUp() override {
    InstanceInputTest::SetUp();
    // Call() and Variable() look names up, so the family must be registered before a test body
    // runs.
    RegisterBuiltinFamily(kInputFamily);
  }
  static ztval Call(const char* name, std::vector<ztval> args = {}) {
    return CallBuiltin(name, MakeObjectValue(GetGlobalObject()), std::move(args));
  }
  // Returns the accessor stored on the global object rather than its value, so that Read() can run
  // the getter for a different self.
  static QXAccessor* Variable(const char* name) {
    return ValueAsAccessor(GetGlobalObject()->GetOwnValue(InternName(name)));
  }
  static ztval Read(const char* name, QXObjectBase* self = GetGlobalObject()) {
    return CallAccessorGetter(self, Variable(name));
  }
  static void Write(const char* name, ztval value) { CallAccessorSetter(GetGlobalObject(), value, Variable(name)); }
  static ztval I(int32_t v) { return MakeInt32Value(v); }
  static InputState& State() { return InputState::Get(); }
};

TEST_F(KeyboardMouseBuiltinsTest, CodesOutOfRangeReadFalseOrEchoBack) {
  State().OnKeyDown(65);
  State().mice[0].OnButtonDown(1);
  struct Case {
    const char* builtin;
    int32_t argument;
    ztval expected;
  };
  // With key 65 and button 1 down, code 1 asks for any key and is true. A code of -1 is out of
  // range for keys and reads false, but for the mouse it means any button and reads true. Map
  // lookups outside the range return their argument.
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
    // Both sides are compared as numbers, so one check serves booleans and integers alike.
    EXPECT_EQ(ValueToReal(result), ValueToReal(c.expected));
  }
}

// A target outside the key range is stored as -1, whether it was 300 or -7. Pressing such a key
// then holds nothing, not even the any-key code 1. Unsetting the map makes 65 stand for itself
// again.
TEST_F(KeyboardMouseBuiltinsTest, AKeyMappedOutOfRangeHoldsNothing) {
  Call("keyboard_set_map", {I(65), I(300)});
  EXPECT_EQ(ValueToInt32(Call("keyboard_get_map", {I(65)})), -1);
  State().OnKeyDown(65);
  EXPECT_FALSE(ValueToBool(Call("keyboard_check", {I(1)})));
  Call("keyboard_set_map", {I(66), I(-7)});
  EXPECT_EQ(ValueToInt32(Call("keyboard_get_map", {I(66)})), -1);
  Call("keyboard_unset_map");
  EXPECT_EQ(ValueToInt32(Call("keyboard_get_map", {I(65)})), 65);
}

TEST_F(KeyboardMouseBuiltinsTest, TheLastCharacterKeepsOneSignExtendedByte) {
  Write("keyboard_lastchar", MakeStringValueFromCString("\xC3\xA9"));  // é
  // Only the first byte is kept: 0xC3 is 195, which as a signed byte is 195 - 256 = -61. Reading
  // the variable gives that single byte back, without the second half of the character.
  EXPECT_EQ(State().last_char, -61);
  EXPECT_EQ(ValueToString(Read("keyboard_lastchar"))->text(), std::string("\xC3"));
  Write("keyboard_lastchar", MakeStringValueFromCString(""));
  // An empty string stores 0, and 0 reads back as an empty string rather than as a zero byte.
  EXPECT_EQ(State().last_char, 0);
  EXPECT_EQ(ValueToString(Read("keyboard_lastchar"))->text(), "");
}

TEST_F(KeyboardMouseBuiltinsTest, ClearsLeaveWhatTheyShould) {
  State().OnKeyDown(70);
  // Clearing a key drops only its held state; the press from the same frame stays visible.
  Call("keyboard_clear", {I(70)});
  EXPECT_FALSE(ValueToBool(Call("keyboard_check", {I(70)})));
  EXPECT_TRUE(ValueToBool(Call("keyboard_check_pressed", {I(70)})));

  State().mice[0].OnButtonDown(2);
  // Neither 0 nor -1 clears a button here, although -1 means any button when checking.
  for (int32_t button : {0, -1}) Call("mouse_clear", {I(button)});
  EXPECT_TRUE(ValueToBool(Call("mouse_check_button", {I(2)})));

  GamepadState& pad = State().gamepads[1];
  pad.SetThreshold(32769, 0.5);
  pad.SetOption("rumble", true);
  State().mice[0].SetWheel(0, 3);
  // Checked first, so that the false reading after io_clear is known to come from the clear.
  EXPECT_TRUE(ValueToBool(Call("mouse_wheel_up")));
  Call("io_clear");
  // The clear reaches past keys and buttons: gamepad thresholds go back to 0 and options are
  // emptied.
  EXPECT_EQ(pad.GetThreshold(32769), 0);
  EXPECT_TRUE(pad.options.empty());
  EXPECT_FALSE(ValueToBool(Call("mouse_check_button", {I(-1)})));
  EXPECT_FALSE(ValueToBool(Call("mouse_wheel_up")));
}

TEST_F(KeyboardMouseBuiltinsTest, TheKeyboardStringIsCutAt1024Bytes) {
  // Text over the limit is shortened, not refused: of 2000 characters the first 1024 remain.
  Write("keyboard_string", MakeStringValueFromStdString(std::string(2000, 'k')));
  EXPECT_EQ(ValueToString(Read("keyboard_string"))->text(), std::string(1024, 'k'));
}

TEST_F(KeyboardMouseBuiltinsTest, ThePointerAsEachKindOfInstanceSeesIt) {
  // The room halves window positions; the GUI quarters them.
  PointerServices& services = GetPointerServices();
  services.has_current_room = [] { return true; };
  services.window_to_room = [](PointD p) { return PointD{p.x / 2, p.y / 2}; };
  services.window_to_gui = [](PointD p) { return PointD{p.x / 4, p.y / 4}; };
  // Only the window position is set, and the display position stays 0, so the expected values can
  // come only from (400, 200).
  State().mice[0].SetMotion(400, 200, 0, 0, 0, 0);
  CObjectZT* o = ObjectWithSprite("o", box_);
  Loaded();
  CInstance* plain = Place(o, 0, 0);
  CInstance* screen_ui = Place(o, 0, 0);
  // Both flags are set on this instance, so it sees GUI coordinates: 400 / 4 = 100 and 200 / 4 =
  // 50. The plain instance and the global object see room coordinates, 200 and 100.
  screen_ui->SetOnUILayer(true);
  screen_ui->SetOnScreenSpaceUILayer(true);
  EXPECT_EQ(ValueToReal(Read("mouse_x")), 200);
  EXPECT_EQ(ValueToReal(Read("mouse_y", plain->GetScriptObject())), 100);
  EXPECT_EQ(ValueToReal(Read("mouse_x", screen_ui->GetScriptObject())), 100);
  EXPECT_EQ(ValueToReal(Read("mouse_y", screen_ui->GetScriptObject())), 50);
  // Puts default services back, so the halving and quartering don't outlive this test.
  services = PointerServices{};
}

}  // namespace
}  // namespace zt
