/*
 * Drives the input state directly, with events passed in as plain calls instead of coming from a
 * window or an event pump. Calls such as OnKeyDown and OnTouchUp change what is held and mark what
 * happened in the current frame; the Check and Find calls read it back. BeginFrame closes a frame:
 * it drops the pressed and released marks, moves the frame's key to last_key and removes lifted
 * touches. Every test builds its own objects, so none depends on another or on their order.
 */
#include "input/input_state.h"

#include <gtest/gtest.h>

#include <string>

namespace zt {
namespace {

TEST(InputStateKeys, PressAndReleaseInOneFrameLeaveBothFlagsButNotHeld) {
  InputState state;
  state.OnKeyDown(65);
  state.OnKeyUp(65);
  EXPECT_TRUE(state.CheckKeyPressed(65));
  EXPECT_TRUE(state.CheckKeyReleased(65));
  EXPECT_FALSE(state.CheckKey(65));
  // The no-key code asks whether nothing is held, so it is true again once the key is up, even
  // within the same frame.
  EXPECT_TRUE(state.CheckKey(kVkNoKey));
  EXPECT_EQ(state.key, 65);
  state.BeginFrame();
  EXPECT_FALSE(state.CheckKeyPressed(65));
  EXPECT_FALSE(state.CheckKeyReleased(kVkAnyKey));
  EXPECT_EQ(state.last_key, 65);
}

TEST(InputStateKeys, AKeyHeldAcrossFramesIsPressedInTheFirstOnly) {
  InputState state;
  state.OnKeyDown(70);
  state.BeginFrame();
  state.OnKeyDown(71);
  EXPECT_TRUE(state.CheckKey(70));
  EXPECT_FALSE(state.CheckKeyPressed(70));
  EXPECT_TRUE(state.CheckKeyPressed(71));
  EXPECT_EQ(state.last_key, 70);
  EXPECT_EQ(state.key, 71);
}

// Generic modifier codes set both sided codes; a sided code sets the generic one from the pair.
TEST(InputStateKeys, ModifiersCoupleTheGenericAndSidedCodes) {
  // 16, 17 and 18 are the generic shift, control and alt codes; 160 to 165 are their left and
  // right pairs.
  InputState state;
  state.OnKeyDown(16);
  EXPECT_TRUE(state.CheckKey(160));
  EXPECT_TRUE(state.CheckKey(161));
  EXPECT_TRUE(state.CheckKeyPressed(161));
  state.OnKeyUp(16);
  EXPECT_FALSE(state.CheckKey(160));
  EXPECT_TRUE(state.CheckKeyReleased(161));

  // Clears the release marks of the first half, so the release of 16 seen below can only come from
  // letting go of 160.
  state.BeginFrame();
  state.OnKeyDown(160);
  state.OnKeyDown(161);
  state.OnKeyUp(160);
  EXPECT_TRUE(state.CheckKey(16)) << "the right shift still holds shift";
  // Letting go of one side marks the generic code as released although the other side still holds
  // it: held and released are both true here.
  EXPECT_TRUE(state.CheckKeyReleased(16));
  state.OnKeyUp(161);
  EXPECT_FALSE(state.CheckKey(16));

  state.OnKeyDown(163);
  EXPECT_TRUE(state.CheckKey(17));
  EXPECT_FALSE(state.CheckKey(162));
  state.OnKeyDown(164);
  EXPECT_TRUE(state.CheckKey(18));
}

TEST(InputStateKeys, TheKeyMapRedirectsAndMinusOneDropsTheKey) {
  InputState state;
  state.SetKeyMap(65, 66);
  state.OnKeyDown(65);
  EXPECT_TRUE(state.CheckKey(66));
  EXPECT_FALSE(state.CheckKey(65));
  EXPECT_EQ(state.key, 66);
  EXPECT_TRUE(state.CheckKey(kVkAnyKey));

  state.SetKeyMap(67, 300);
  // A target outside the table is stored as -1, and key 67 then changes nothing: no current key,
  // no release mark. A source outside the table, such as 300, reads back as itself.
  EXPECT_EQ(state.GetKeyMap(67), -1);
  EXPECT_EQ(state.GetKeyMap(300), 300);
  state.OnKeyDown(67);
  state.OnKeyUp(67);
  EXPECT_EQ(state.key, 66);
  EXPECT_FALSE(state.CheckKeyReleased(kVkAnyKey));
  state.OnKeyDown(256);
  EXPECT_FALSE(state.CheckKey(256));
  state.ResetKeyMap();
  EXPECT_EQ(state.GetKeyMap(65), 65);
}

TEST(InputStateKeyboardString, IsCutAtCharacterBoundaries) {
  const std::string e_acute = "\xC3\xA9";
  struct Row {
    const char* name;
    std::string before;
    std::string typed;   // appended, when not empty
    std::string assigned;  // set, when not empty
    bool backspace;
    size_t expected_size;
    std::string expected_tail;
  };
  // Typing and assigning have different limits. Typed text stays below 1024 bytes: 1021 + 4 is too
  // long, so one two-byte character is dropped and 1023 remain. An assignment may fill all 1024,
  // but 1023 + 2 would split the last character, so it falls back to 1023.
  const Row rows[] = {
      {"typing past the limit keeps whole characters below it", std::string(1021, 'a'), e_acute + e_acute, "",
       false, 1023, "a" + e_acute},
      {"typing to exactly the limit cuts the last character", std::string(1020, 'a'), "bcde", "", false, 1023,
       "bcd"},
      {"backspace removes a whole character", "h" + e_acute, "", "", true, 1, "h"},
      {"backspace removes one byte of plain text", "ab", "", "", true, 1, "a"},
      {"backspace on nothing does nothing", "", "", "", true, 0, ""},
      {"an assignment keeps 1024 bytes", "", "", std::string(2000, 'x'), false, 1024, "x"},
      {"an assignment cuts before a split character", "", "", std::string(1023, 'x') + e_acute, false, 1023, "x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    InputState state;
    state.SetKeyboardString(row.before);
    if (!row.typed.empty()) state.AppendKeyboardText(row.typed.c_str());
    if (!row.assigned.empty()) state.SetKeyboardString(row.assigned);
    if (row.backspace) state.KeyboardBackspace();
    const std::string& text = state.keyboard_string();
    EXPECT_EQ(text.size(), row.expected_size);
    EXPECT_TRUE(text.ends_with(row.expected_tail)) << text.substr(text.size() > 8 ? text.size() - 8 : 0);
  }
}

TEST(InputStateKeyboardString, TheLastCharacterIsTheFirstByteSignExtended) {
  InputState state;
  state.AppendKeyboardText("\xC3\xA9");
  // 0xC3 is 195, and as a signed byte 195 - 256 = -61.
  EXPECT_EQ(state.last_char, -61);
  state.AppendKeyboardText("z");
  EXPECT_EQ(state.last_char, 'z');
  // A null text appends nothing but still resets last_char to 0.
  state.AppendKeyboardText(nullptr);
  EXPECT_EQ(state.last_char, 0);
  EXPECT_EQ(state.keyboard_string(), "\xC3\xA9z");
}

TEST(InputStateMouse, ButtonsAndTheirQueries) {
  MouseDevice mouse;
  mouse.OnButtonDown(3);
  mouse.OnButtonDown(1);
  // Button 6 is outside the range and changes neither button nor last_button, which keep the two
  // presses before it.
  mouse.OnButtonDown(6);
  EXPECT_EQ(mouse.button, 1);
  EXPECT_EQ(mouse.last_button, 3);
  EXPECT_TRUE(mouse.CheckButton(-1));
  EXPECT_FALSE(mouse.CheckButton(0));
  EXPECT_FALSE(mouse.CheckButton(6));
  mouse.OnButtonUp(1);
  EXPECT_TRUE(mouse.CheckButtonReleased(1));
  EXPECT_EQ(mouse.button, 1);
  mouse.ClearButton(3);
  // Code 0 asks whether no button is held and -1 whether any is. With 1 released and 3 cleared,
  // nothing is left.
  EXPECT_TRUE(mouse.CheckButton(0));
}

TEST(InputStateGamepad, ThresholdsAndDeadZonesScaleTheValue) {
  struct Row {
    bool axis;
    double threshold;
    double value;
    double expected;
    bool held;
  };
  // A value past the threshold is rescaled to the range that remains: (0.75 - 0.5) / (1 - 0.5) =
  // 0.5, and for the axis (0.6 - 0.2) / 0.8 = 0.5 with its sign kept. A value equal to the
  // threshold gives 0 and is not held. A threshold of 1 leaves no range to divide by, so the value
  // passes unscaled and not held.
  const Row rows[] = {
      {false, 0.5, 0.75, 0.5, true},  {false, 0.5, 0.5, 0.0, false}, {false, 1.0, 0.3, 0.3, false},
      {false, 0.0, 1.0, 1.0, true},   {true, 0.2, -0.6, -0.5, true}, {true, 0.2, 0.6, 0.5, true},
      {true, 0.2, -0.2, 0.0, false},  {true, 1.0, -0.9, -0.9, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.axis ? "axis " : "button ") + std::to_string(row.threshold) + " " +
                 std::to_string(row.value));
    GamepadState pad;
    const int32_t code = row.axis ? 32786 : 32775;
    pad.SetThreshold(code, row.threshold);
    if (row.axis) {
      pad.SetAxis(code, row.value);
    } else {
      pad.SetButton(code, row.value);
    }
    EXPECT_FLOAT_EQ(pad.GetValue(code), row.expected);
    EXPECT_EQ(pad.CheckButton(code), row.held);
    EXPECT_EQ(pad.CheckButtonPressed(code), row.held);
  }
}

TEST(InputStateGamepad, CodesOutsideTheRecordAreIgnored) {
  GamepadState pad;
  pad.SetButton(32799, 1.0);
  pad.SetButton(32768, 1.0);
  pad.SetThreshold(32799, 0.5);
  // Code 0 is true only while nothing is held, so both writes before it were ignored. 32798 below
  // is accepted, and code 1 then finds a held button.
  EXPECT_TRUE(pad.CheckButton(0));
  EXPECT_EQ(pad.GetValue(32799), 0.0);
  EXPECT_EQ(pad.GetThreshold(32799), 0.0);
  pad.SetThreshold(32769, 7);
  EXPECT_EQ(pad.GetThreshold(32769), 1.0);
  pad.SetButton(32798, 1.0);
  EXPECT_TRUE(pad.CheckButton(1));
  EXPECT_EQ(pad.GetHat(8), 0);
}

TEST(InputStateGamepad, ClearZeroesThresholdsAndOptionsAndKeepsTheColour) {
  InputState state;
  GamepadState& pad = state.gamepads[2];
  pad.colour = 0xFF00FF;
  pad.SetThreshold(32787, 0.25);
  pad.SetOption("rumble", true);
  pad.SetButton(32769, 1.0);
  bool value = false;
  ASSERT_TRUE(pad.GetOption("rumble", &value));
  EXPECT_TRUE(value);
  // Option names must match in full; a prefix of a stored name finds nothing.
  EXPECT_FALSE(pad.GetOption("rumbl", &value));
  state.mice[0].SetMotion(5, 6, 7, 8, 9, 10);
  state.Clear();
  EXPECT_EQ(pad.GetThreshold(32787), 0.0);
  EXPECT_FALSE(pad.GetOption("rumble", &value));
  EXPECT_FALSE(pad.CheckButton(32769));
  EXPECT_EQ(pad.colour, 0xFF00FF);
  // Clear zeroes the mouse's movement but leaves its position.
  EXPECT_EQ(state.mice[0].x, 5);
  EXPECT_EQ(state.mice[0].delta_x, 0);
}

TEST(InputStateTouches, AThirtyThirdTouchIsIgnoredAndALiftedTouchLastsItsFrame) {
  InputState state;
  // Takes every slot with ids 100 to 131, so 999 finds none free. Id 131 has y = 2 * 131 = 262.
  for (int32_t id = 100; id < 100 + kTouchCount; ++id) state.OnTouchDown(id, id, 2 * id);
  state.OnTouchDown(999, 1, 1);
  TouchPoint point;
  EXPECT_FALSE(state.FindTouch(999, &point));
  ASSERT_TRUE(state.FindTouch(131, &point));
  EXPECT_EQ(point.y, 262);

  state.OnTouchMotion(105, 50, 60, 3, 4);
  state.OnTouchUp(105);
  // The touch has already ended, so this motion must not overwrite the position and movement
  // checked below.
  state.OnTouchMotion(105, 0, 0, 0, 0);
  ASSERT_TRUE(state.FindTouch(105, &point));
  EXPECT_EQ(point.ended, 1);
  EXPECT_EQ(point.x, 50);
  EXPECT_EQ(point.dx, 3);
  state.BeginFrame();
  EXPECT_FALSE(state.FindTouch(105, &point));
  state.OnTouchDown(999, 1, 1);
  EXPECT_TRUE(state.FindTouch(999, &point));
}

TEST(InputStateVirtualKeys, APointerInsideAKeyPressesItWhateverItsVisibility) {
  InputState state;
  const int32_t first = state.AddVirtualKey();
  VirtualKey& key = state.GetVirtualKey(first);
  key.left = 10;
  key.top = 20;
  key.width = 30;
  key.height = 40;
  key.right = 40;
  key.bottom = 60;
  key.key = 90;
  // The right and bottom edges are outside the key: x = 39 is in, x = 40 is out. A pointer going
  // down outside also releases the key held before.
  state.VirtualKeyPointerDown(39, 59);
  EXPECT_TRUE(state.CheckKeyPressed(90));
  EXPECT_EQ(state.held_virtual_key, first);
  state.VirtualKeyPointerDown(40, 59);
  EXPECT_TRUE(state.CheckKeyReleased(90));
  EXPECT_EQ(state.held_virtual_key, -1);

  state.VirtualKeyPointerDown(10, 20);
  state.DeleteVirtualKey(first);
  // Deleting a held virtual key lets go of its key code too, and its index is given out again by
  // the next add.
  EXPECT_FALSE(state.CheckKey(90));
  EXPECT_FALSE(state.IsVirtualKeyActive(first));
  EXPECT_EQ(state.AddVirtualKey(), first);
  EXPECT_FALSE(state.IsVirtualKeyActive(-1));
  EXPECT_FALSE(state.IsVirtualKeyActive(1));
}

}  // namespace
}  // namespace zt
