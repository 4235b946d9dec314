/*
 * Raises platform events by hand and checks what they do to the input state. Each test starts with
 * a runtime of its own, in which StartInput hooks the input state's handlers to the platform
 * signals; Raise then runs one signal, and the handlers update InputState before it returns. Extra
 * handler nodes added by a test show where the input state stands in the priority order, and
 * capture nodes show which events can be withheld from it. Pressed and released flags last until
 * input_frame_start runs, so a test can raise several events and inspect them together.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/gc_heap.h"
#include "core/runtime.h"
#include "input/input.h"
#include "input/input_world.h"
#include "input/pointer_positions.h"
#include "rooms/room_drawing.h"
#include "jobs/async_queue.h"
#include "hooks/platform_events.h"
#include "window/runtime_framework.h"

namespace zt {
namespace {

// A runtime of its own with the input state's handlers registered.
class InputHandlersTest : public ::testing::Test {
 protected:
  // Pads coming and going post async events, whose payload maps live on the heap.
  void SetUp() override {
    GCHeap::Create(0);
    StartInput();
  }
  void TearDown() override {
    // Takes any queued async events out with a callback that does nothing. This has to come before
    // the heap is destroyed, because their payload maps live there.
    PollAsyncHandlers([](int32_t) {});
    GCHeap::Destroy(true);
  }

  // Handlers take the event by non-const reference. Passing it by value here means they work on a
  // copy, and a test can raise the same event again unchanged.
  template <class Event>
  static void Raise(EventSignal<Event>& signal, Event event) {
    signal.Run(event);
  }
  static KeyboardEvent Key(int32_t key) {
    KeyboardEvent event;
    event.key = key;
    return event;
  }

  // Members are initialized in declaration order, so the runtime scope must stay above the two
  // references, which are then taken from this test's runtime.
  RuntimeScope runtime_;
  PlatformEventSignals& events_ = GetPlatformEvents();
  InputState& state_ = InputState::Get();
};

TEST_F(InputHandlersTest, EqualPrioritiesRunNewestFirst) {
  std::vector<std::string> seen;
  // Registered after the input state's handler at the same priority: runs before it.
  EventHandlerNode<KeyboardEvent> newest(events_.key_down, kFirstHookPriority, [&](KeyboardEvent& e) {
    seen.push_back(std::string("first: held ") + (InputState::Get().CheckKey(e.key) ? "yes" : "no"));
  });
  // Priority 0 comes after kFirstHookPriority, so the input state has already recorded the press
  // when this handler runs.
  EventHandlerNode<KeyboardEvent> later(events_.key_down, 0, [&](KeyboardEvent& e) {
    seen.push_back(std::string("later: held ") + (InputState::Get().CheckKey(e.key) ? "yes" : "no"));
  });
  Raise(events_.key_down, Key(65));
  EXPECT_EQ(seen, (std::vector<std::string>{"first: held no", "later: held yes"}));
}

// For this signal the input state runs at the far end of the order: even a handler at priority
// 1000 can still read the pad's buttons, and the record is cleared only afterwards.
TEST_F(InputHandlersTest, TheInputStateClearsADisconnectedPadLast) {
  GamepadButtonEvent button;
  button.pad = 1;
  button.button = 32769;
  Raise(events_.gamepad_button_down, button);
  bool held_when_told = false;
  EventHandlerNode<GamepadDisconnectEvent> late(events_.gamepad_disconnect, 1000, [&](GamepadDisconnectEvent& e) {
    held_when_told = InputState::Get().gamepads[static_cast<size_t>(e.pad)].CheckButton(32769);
  });
  GamepadDisconnectEvent disconnect;
  disconnect.pad = 1;
  Raise(events_.gamepad_disconnect, disconnect);
  EXPECT_TRUE(held_when_told);
  EXPECT_FALSE(state_.gamepads[1].CheckButton(32769));
}

TEST_F(InputHandlersTest, UnderKeyDownCaptureBackspaceNeitherEditsNorPressesButItsKeyUpApplies) {
  state_.SetKeyboardString("ab");
  {
    // The callback says whether input is captured at the moment. The node counts only while it
    // exists, so the inner block ends the capture before the second half of the test.
    InputCaptureNode capture(InputCapture::KeyDown, [] { return true; });
    EXPECT_TRUE(AnyInputCaptured(InputCapture::KeyDown));
    EXPECT_FALSE(AnyInputCaptured(InputCapture::MouseButtonDown));
    Raise(events_.key_down, Key(kKeyBackspace));
    EXPECT_EQ(state_.keyboard_string(), "ab");
    EXPECT_FALSE(state_.CheckKeyPressed(kKeyBackspace));
    Raise(events_.key_up, Key(kKeyBackspace));
    // Key-up is not covered by the key-down capture, so the release is recorded even though no
    // press was.
    EXPECT_TRUE(state_.CheckKeyReleased(kKeyBackspace));
  }
  EXPECT_FALSE(AnyInputCaptured(InputCapture::KeyDown));
  Raise(events_.key_down, Key(kKeyBackspace));
  EXPECT_EQ(state_.keyboard_string(), "a");
  EXPECT_TRUE(state_.CheckKeyPressed(kKeyBackspace));
}

TEST_F(InputHandlersTest, ButtonDownCaptureKeepsTheButtonUp) {
  // One node answers no and the other yes; a single yes is enough to withhold the press.
  InputCaptureNode no(InputCapture::MouseButtonDown, [] { return false; });
  InputCaptureNode yes(InputCapture::MouseButtonDown, [] { return true; });
  MouseButtonEvent down;
  down.button = 1;
  Raise(events_.mouse_button_down, down);
  EXPECT_FALSE(state_.mice[0].CheckButton(1));
}

TEST_F(InputHandlersTest, PointerEventsReachTheirDeviceAndVirtualKeys) {
  const int32_t index = state_.AddVirtualKey();
  VirtualKey& key = state_.GetVirtualKey(index);
  // A square reaching from 0 to 100 with key code 75 as the last field; device 3's position, (12,
  // 34), lies inside it.
  key = VirtualKey{1, 0, 0, 0, 100, 100, 100, 100, 75};
  MouseMotionEvent motion;
  motion.mouse = 3;
  motion.x = 12;
  motion.y = 34;
  // The screen position is kept apart from the window position: 112 goes to display_x while x
  // stays 12.
  motion.screen_x = 112;
  motion.relative_x = -2;
  Raise(events_.mouse_motion, motion);
  MouseButtonEvent button;
  button.mouse = 3;
  button.button = 5;
  Raise(events_.mouse_button_down, button);
  MouseWheelEvent wheel;
  wheel.mouse = 3;
  wheel.y = -1.5f;
  Raise(events_.mouse_wheel, wheel);
  const MouseDevice& mouse = state_.mice[3];
  EXPECT_EQ(mouse.x, 12);
  EXPECT_EQ(mouse.display_x, 112);
  EXPECT_EQ(mouse.delta_x, -2);
  EXPECT_TRUE(mouse.CheckButtonPressed(5));
  // -1.5 has an exact float form, so the equality holds whatever the width of the stored field.
  EXPECT_EQ(mouse.wheel_y, -1.5);
  EXPECT_TRUE(state_.CheckKeyPressed(75)) << "any button of any device presses a virtual key";
  Raise(events_.mouse_button_up, button);
  EXPECT_TRUE(state_.CheckKeyReleased(75));
  EXPECT_EQ(GetPointerPosition(3), (PointD{12, 34}));
  // Device 10 has no record, and its position reads as the origin.
  EXPECT_EQ(GetPointerPosition(10), (PointD{0, 0}));
}

// The rooms draw the cursor sprite where device 0's pointer went; other devices leave it.
TEST_F(InputHandlersTest, TheCursorSpriteFollowsDeviceZero) {
  MouseMotionEvent motion;
  motion.x = 7;
  motion.y = 9;
  Raise(events_.mouse_motion, motion);
  // The same event is raised again for device 3, now at (12, 9). Had it moved the cursor sprite,
  // the final check would find 12 instead of 7.
  motion.mouse = 3;
  motion.x = 12;
  Raise(events_.mouse_motion, motion);
  const RoomDrawState& drawing = GetRoomDrawState();
  EXPECT_EQ((std::pair{drawing.cursor_x, drawing.cursor_y}), (std::pair{7, 9}));
}

TEST_F(InputHandlersTest, TouchTextAndPadEventsReachTheState) {
  TouchEvent touch;
  touch.touch = 7;
  touch.x = 30;
  touch.y = 40;
  Raise(events_.touch_down, touch);
  TouchMotionEvent motion;
  motion.touch = 7;
  motion.x = 31;
  motion.dx = 1;
  Raise(events_.touch_motion, motion);
  // This event still carries x = 30 from the touch-down, yet the point keeps 31 from the motion:
  // lifting marks the touch as ended without moving it.
  Raise(events_.touch_up, touch);
  TouchPoint point;
  // A touch that has ended can still be found until the next frame starts.
  ASSERT_TRUE(state_.FindTouch(7, &point));
  EXPECT_EQ(point.x, 31);
  EXPECT_EQ(point.ended, 1);

  TextInputEvent text;
  text.text = "h\xC3\xA9";
  Raise(events_.text_input, text);
  EXPECT_EQ(state_.keyboard_string(), "h\xC3\xA9");

  GamepadAxisMotionEvent axis;
  axis.pad = 3;
  axis.axis = 32787;
  axis.value = -0.25;
  Raise(events_.gamepad_axis_motion, axis);
  EXPECT_EQ(state_.gamepads[3].GetValue(32787), -0.25);
  GamepadButtonEvent button;
  button.pad = 3;
  button.button = 32770;
  Raise(events_.gamepad_button_down, button);
  // Down and up within one frame set both the pressed and the released flag, while the button
  // itself no longer counts as held. A short tap is therefore not lost.
  Raise(events_.gamepad_button_up, button);
  EXPECT_TRUE(state_.gamepads[3].CheckButtonPressed(32770));
  EXPECT_TRUE(state_.gamepads[3].CheckButtonReleased(32770));
  EXPECT_FALSE(state_.gamepads[3].CheckButton(32770));

  // The start of a frame drops ended touches and clears the pressed flags.
  events_.input_frame_start.Run();
  EXPECT_FALSE(state_.FindTouch(7, &point));
  EXPECT_FALSE(state_.gamepads[3].CheckButtonPressed(32770));
}

// Devices and pads without a record, and keys mapped to nothing, change nothing (and read nothing outside
// the records, which the address sanitizer checks).
TEST_F(InputHandlersTest, EventsForDevicesWithoutARecordAreDropped) {
  std::vector<unsigned char> before(sizeof(InputState));
  // Copies the raw bytes of the whole state object, so a stray write to any field inside it shows
  // up. Contents that a member keeps in separate storage are not compared.
  const auto snapshot = [&] {
    std::vector<unsigned char> bytes(sizeof(InputState));
    std::memcpy(bytes.data(), static_cast<const void*>(&state_), sizeof(InputState));
    return bytes;
  };
  // Done before the snapshot, since the mapping itself changes the state. 256 is out of range, so
  // key 66 now stands for no key and its events below must leave no trace.
  state_.SetKeyMap(66, 256);
  before = snapshot();
  for (int32_t device : {10, -1, 1000000}) {
    MouseMotionEvent motion;
    motion.mouse = device;
    motion.x = 5;
    Raise(events_.mouse_motion, motion);
    MouseButtonEvent button;
    button.mouse = device;
    button.button = 1;
    Raise(events_.mouse_button_down, button);
    Raise(events_.mouse_button_up, button);
    MouseWheelEvent wheel;
    wheel.mouse = device;
    wheel.x = 1;
    Raise(events_.mouse_wheel, wheel);
  }
  for (int32_t pad : {4, -1, 70000}) {
    GamepadButtonEvent button;
    button.pad = pad;
    button.button = 32769;
    Raise(events_.gamepad_button_down, button);
    GamepadAxisMotionEvent axis;
    axis.pad = pad;
    axis.axis = 32785;
    axis.value = 1;
    Raise(events_.gamepad_axis_motion, axis);
    GamepadDisconnectEvent disconnect;
    disconnect.pad = pad;
    Raise(events_.gamepad_disconnect, disconnect);
  }
  Raise(events_.key_down, Key(66));
  Raise(events_.key_up, Key(66));
  Raise(events_.key_down, Key(-5));
  Raise(events_.key_down, Key(4096));
  // Plain equality inside EXPECT_TRUE keeps a failure from printing both byte arrays.
  EXPECT_TRUE(snapshot() == before);
}

// SetUp has already called StartInput once. If the second call added another set of handlers, a
// single backspace would be applied twice and "abc" would shrink to "a" instead of "ab".
TEST_F(InputHandlersTest, StartingTwiceRegistersOnce) {
  StartInput();
  Raise(events_.key_down, Key(kKeyBackspace));
  state_.SetKeyboardString("abc");
  Raise(events_.key_down, Key(kKeyBackspace));
  EXPECT_EQ(state_.keyboard_string(), "ab");
}

}  // namespace
}  // namespace zt
