// The pump over SDL's real queue (dummy video driver): events pushed with SDL_PushEvent, calls into SDL
// counted by the back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "input_test_support.h"
#include "hooks/platform_events.h"
#include "shell/shell_test_support.h"
#include "shell/sdl_test_support.h"

namespace zt {
namespace {

using testing::KeyEvent;
using testing::MouseButton;
using testing::Push;

// The fixture adds nothing of its own; the window, the runtime, the back end, state() and Frame()
// come from InputWindowTest. Pushed events only wait in SDL's queue until Frame() pumps them, so a
// check on state() belongs after a Frame().
class EventPumpTest : public testing::InputWindowTest {};

TEST_F(EventPumpTest, TheStartBringsUpEventsControllersAndHaptics) {
  // The old scope must be gone before the next one is built. A bare assignment would construct the
  // new RuntimeScope while the old one was still alive.
  runtime_.reset();
  runtime_ = std::make_unique<RuntimeScope>();
  StartInput();
  auto counting = std::make_unique<testing::CountingBackend>(platform::MakeSdlInputBackend());
  // The raw pointer stays usable after the move below, because the input world then owns the back
  // end and keeps it alive through the checks.
  testing::CountingBackend* backend = counting.get();
  GetInputWorld().backend = std::move(counting);
  native::InitInputSubsystem();
  EXPECT_EQ(backend->calls("SetHint"), 1);
  EXPECT_EQ(backend->calls("InitEvents"), 1);
  EXPECT_EQ(backend->calls("InitControllers"), 1);
  EXPECT_EQ(backend->calls("InitHaptics"), 1);
  // The counting back end wraps the real SDL one, so the counted calls also take effect in SDL.
  EXPECT_NE(SDL_WasInit(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0u);
}

TEST_F(EventPumpTest, KeysBecomeVirtualKeyCodes) {
  struct Row {
    const char* name;
    SDL_Scancode scancode;
    SDL_Keycode symbol;
    uint16_t mod;
    // Expected in state().key, and as the pressed and later the released key.
    int32_t code;  // pressed
    // A second code that must be down at the same time. Left control reports 162 with 17 held;
    // right shift goes the other way round, reporting 16 with 161 held.
    int32_t also_held;  // 0: none
  };
  // Letters follow the symbol, not the position: scancode Q with symbol a gives 65. Symbol 0xE9
  // has no ASCII letter, so the position W decides and gives 87. Keypad digits depend on the
  // modifier: keypad 1 is 97 with KMOD_NUM and 35 without it.
  const Row rows[] = {
      {"left control", SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_NONE, 162, 17},
      {"right control", SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_NONE, 163, 17},
      {"right shift", SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_NONE, 16, 161},
      {"left alt", SDL_SCANCODE_LALT, SDLK_LALT, KMOD_NONE, 164, 18},
      {"a", SDL_SCANCODE_A, SDLK_a, KMOD_NONE, 65, 0},
      {"q where the layout puts a", SDL_SCANCODE_Q, SDLK_a, KMOD_NONE, 65, 0},
      {"a layout letter outside ASCII keeps its position", SDL_SCANCODE_W, 0xE9, KMOD_NONE, 87, 0},
      {"7", SDL_SCANCODE_7, SDLK_7, KMOD_NONE, 55, 0},
      {"keypad 1 with Num Lock", SDL_SCANCODE_KP_1, SDLK_KP_1, KMOD_NUM, 97, 0},
      {"keypad 1 without Num Lock", SDL_SCANCODE_KP_1, SDLK_KP_1, KMOD_NONE, 35, 0},
      {"keypad point without Num Lock", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NONE, 46, 0},
      {"F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, 121, 0},
      {"F24", SDL_SCANCODE_F24, SDLK_F24, KMOD_NONE, 135, 0},
      {"up", SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, 38, 0},
      {"page down", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, KMOD_NONE, 34, 0},
      {"delete", SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE, 46, 0},
      {"backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, 8, 0},
      {"keypad enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, 13, 0},
      {"escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, 27, 0},
      {"Num Lock", SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, KMOD_NONE, 144, 0},
      {"semicolon", SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, KMOD_NONE, 186, 0},
      {"apostrophe", SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, KMOD_NONE, 222, 0},
      {"grave", SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, KMOD_NONE, 192, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Push(KeyEvent(true, window_id_, row.scancode, row.symbol, row.mod));
    Frame();
    EXPECT_EQ(state().key, row.code);
    EXPECT_TRUE(state().CheckKeyPressed(static_cast<uint32_t>(row.code)));
    if (row.also_held != 0) {
      EXPECT_TRUE(state().CheckKey(static_cast<uint32_t>(row.also_held)));
    }
    // The release carries the same modifier as the press; otherwise a keypad row could resolve to
    // a different code on the way up.
    Push(KeyEvent(false, window_id_, row.scancode, row.symbol, row.mod));
    Frame();
    EXPECT_TRUE(state().CheckKeyReleased(static_cast<uint32_t>(row.code)));
    EXPECT_TRUE(state().CheckKey(kVkNoKey));
  }
}

TEST_F(EventPumpTest, RepeatsPressAgainAndOtherWindowsAreIgnored) {
  SDL_Event repeat = KeyEvent(true, window_id_, SDL_SCANCODE_B, SDLK_b);
  Push(repeat);
  Frame();
  // No release comes between the two events, so B is still down when the repeat arrives and must
  // count as pressed once more.
  repeat.key.repeat = 1;
  Push(repeat);
  Frame();
  EXPECT_TRUE(state().CheckKeyPressed(66));

  // Recording starts before the pushes, so a log line written while the foreign keys are dropped
  // would be caught.
  testing::LogRecorder log;
  Push(KeyEvent(true, window_id_ + 1, SDL_SCANCODE_C, SDLK_c));
  Push(KeyEvent(true, 0, SDL_SCANCODE_D, SDLK_d));
  Frame();
  // B was never released, yet its press from the previous frame no longer counts. Neither the key
  // for another window nor the one for window 0 adds a press.
  EXPECT_FALSE(state().CheckKeyPressed(kVkAnyKey));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(EventPumpTest, ASynthesisedKeyArrivesAtTheNextPump) {
  SynthesiseKeyDown(75);
  // Synthesised keys take effect in the pump, not at the call, so the state is still unchanged
  // here.
  EXPECT_FALSE(state().CheckKey(75));
  Frame();
  EXPECT_TRUE(state().CheckKeyPressed(75));
  // 256 + 75 = 331 must release key 75: the part above the low byte is dropped.
  SynthesiseKeyUp(256 + 75);
  Frame();
  EXPECT_TRUE(state().CheckKeyReleased(75));
}

TEST_F(EventPumpTest, SettingNumLockFlipsTheStateAndSendsTheKey) {
  const bool before = GetNumLockState();
  SetNumLockState(!before);
  // The getter answers with the new state at once, before the pump has delivered the key.
  EXPECT_EQ(GetNumLockState(), !before);
  Frame();
  EXPECT_TRUE(state().CheckKeyPressed(kKeyNumLock));
  EXPECT_TRUE(state().CheckKeyReleased(kKeyNumLock));
  // Asking for the state already in force sends nothing, so the count stays at 2: the down and the
  // up of the first call.
  SetNumLockState(!before);
  EXPECT_EQ(backend_->calls("PushSynthesisedKey"), 2);
  SetNumLockState(before);
  EXPECT_EQ(GetNumLockState(), before);
}

TEST_F(EventPumpTest, MouseButtonsAndDoubleClicks) {
  struct Row {
    bool double_click_as_right;
    uint8_t sdl_button;
    uint8_t clicks;
    int32_t button;
  };
  // With the option on, an even click count turns the left button into the right one: 2 and 4
  // clicks give button 2, while 3 clicks give button 1. Right and middle are unaffected, and with
  // the option off a double left click stays button 1.
  const Row rows[] = {
      {false, SDL_BUTTON_LEFT, 1, 1},  {false, SDL_BUTTON_RIGHT, 1, 2}, {false, SDL_BUTTON_MIDDLE, 1, 3},
      {false, SDL_BUTTON_X1, 1, 4},    {false, SDL_BUTTON_X2, 1, 5},    {false, SDL_BUTTON_LEFT, 2, 1},
      {true, SDL_BUTTON_LEFT, 2, 2},   {true, SDL_BUTTON_LEFT, 3, 1},   {true, SDL_BUTTON_LEFT, 4, 2},
      {true, SDL_BUTTON_RIGHT, 2, 2},  {true, SDL_BUTTON_MIDDLE, 2, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.sdl_button) + " x" + std::to_string(row.clicks) +
                 (row.double_click_as_right ? " as right" : ""));
    DoubleClickAsRightButton() = row.double_click_as_right;
    std::vector<int32_t> clicks;
    EventHandlerNode<MouseButtonEvent> watch(GetPlatformEvents().mouse_button_up, 0,
                                             [&](MouseButtonEvent& e) { clicks.push_back(e.extra_clicks); });
    // Both halves of the click are queued before a single pump, so pressed and released must be
    // visible together in one frame.
    Push(MouseButton(true, row.sdl_button, row.clicks));
    Push(MouseButton(false, row.sdl_button, row.clicks));
    Frame();
    const MouseDevice& mouse = state().mice[0];
    EXPECT_TRUE(mouse.CheckButtonPressed(row.button));
    EXPECT_TRUE(mouse.CheckButtonReleased(row.button));
    EXPECT_EQ(mouse.button, row.button);
    ASSERT_EQ(clicks.size(), 1u);
    // The handler gets the clicks beyond the first, except that a left click turned into a right
    // one starts afresh. Three left clicks with the option on report 3 - 1 = 2; four become button
    // 2 and report 0.
    EXPECT_EQ(clicks[0], row.button == 2 && row.sdl_button == SDL_BUTTON_LEFT ? 0 : row.clicks - 1);
  }
}

TEST_F(EventPumpTest, MotionWheelAndTextReachTheState) {
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 100;
  motion.motion.y = 50;
  motion.motion.xrel = -3;
  motion.motion.yrel = 4;
  Push(motion);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.x = 2;
  wheel.wheel.y = -1;
  Push(wheel);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::strcpy(text.text.text, "h\xC3\xA9");
  Push(text);
  std::string edited;
  EventHandlerNode<TextEditEvent> watch(GetPlatformEvents().text_edit, 0,
                                        [&](TextEditEvent& e) { edited = e.text + " " + std::to_string(e.length); });
  SDL_Event edit{};
  edit.type = SDL_TEXTEDITING;
  std::strcpy(edit.edit.text, "ka");
  edit.edit.length = 2;
  Push(edit);
  Frame();
  const MouseDevice& mouse = state().mice[0];
  EXPECT_EQ(mouse.x, 100);
  EXPECT_EQ(mouse.y, 50);
  // The delta comes from the event's own xrel, not from the difference between positions.
  EXPECT_EQ(mouse.delta_x, -3);
  EXPECT_EQ(mouse.wheel_x, 2.0);
  EXPECT_EQ(mouse.wheel_y, -1.0);
  EXPECT_EQ(state().keyboard_string(), "h\xC3\xA9");
  EXPECT_EQ(edited, "ka 2");
}

TEST_F(EventPumpTest, TouchesAreScaledToTheirWindow) {
  SDL_Event down{};
  down.type = SDL_FINGERDOWN;
  // SDL finger ids have 64 bits. The state keeps the low 32, so this finger is looked up as 9
  // below.
  down.tfinger.fingerId = (int64_t{5} << 32) | 9;
  down.tfinger.windowID = window_id_;
  down.tfinger.x = 0.5f;
  down.tfinger.y = 0.999f;
  Push(down);
  SDL_Event motion = down;
  motion.type = SDL_FINGERMOTION;
  motion.tfinger.x = 0.25f;
  motion.tfinger.dx = -0.25f;
  motion.tfinger.dy = 0.01f;
  Push(motion);
  SDL_Event lost = down;
  lost.tfinger.fingerId = 10;
  lost.tfinger.windowID = window_id_ + 50;
  lost.tfinger.x = 0.75f;
  lost.tfinger.y = 1.0f;
  Push(lost);
  Frame();
  TouchPoint point;
  ASSERT_TRUE(state().FindTouch(9, &point));
  // SDL gives touches as fractions of the window, here 640 x 480, and the results are truncated: x
  // is 0.25 * 640 = 160, y is 0.999 * 480 = 479.52, so 479, and dy is 0.01 * 480 = 4.8, so 4.
  EXPECT_EQ(point.x, 160);
  EXPECT_EQ(point.y, 479);
  EXPECT_EQ(point.dx, -160);
  EXPECT_EQ(point.dy, 4);
  ASSERT_TRUE(state().FindTouch(10, &point)) << "a finger on a window that is gone";
  // With no window to take a size from, the fractions are truncated unscaled: 0.75 becomes 0 and
  // 1.0 stays 1.
  EXPECT_EQ(point.x, 0);
  EXPECT_EQ(point.y, 1);
}

// Controllers come from a fake behind the counting back end: the machine has none.
TEST_F(EventPumpTest, ControllersOpenIntoSlotsAndTheirEventsReachTheirPad) {
  backend_->fake_instance_id = 42;
  int32_t connected_pad = -1, connected_buttons = 0;
  EventHandlerNode<GamepadConnectEvent> watch(GetPlatformEvents().gamepad_connect, 0, [&](GamepadConnectEvent& e) {
    connected_pad = e.pad;
    connected_buttons = e.buttons;
  });
  SDL_Event added{};
  added.type = SDL_CONTROLLERDEVICEADDED;
  // For an added controller SDL passes the device index; the later events, removal included, carry
  // the instance id, here 42.
  added.cdevice.which = 0;
  Push(added);
  struct AxisRow {
    uint8_t axis;
    int16_t value;
    int32_t code;
    double expected;
  };
  // Both ends of the range must be exact. Dividing by 32767 alone would turn -32768 into about
  // -1.00003.
  const AxisRow axes[] = {
      {SDL_CONTROLLER_AXIS_LEFTX, -32768, 32785, -1.0},
      {SDL_CONTROLLER_AXIS_RIGHTY, 32767, 32788, 1.0},
      {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16384, 32775, 16384 / 32767.0},
  };
  // These events share a pump with the connection queued before them, so the slot must be open by
  // the time they are handled.
  for (const AxisRow& row : axes) {
    SDL_Event axis{};
    axis.type = SDL_CONTROLLERAXISMOTION;
    axis.caxis.which = 42;
    axis.caxis.axis = row.axis;
    axis.caxis.value = row.value;
    Push(axis);
  }
  SDL_Event button{};
  button.type = SDL_CONTROLLERBUTTONDOWN;
  button.cbutton.which = 42;
  button.cbutton.button = SDL_CONTROLLER_BUTTON_BACK;
  button.cbutton.state = SDL_PRESSED;
  Push(button);
  SDL_Event stranger = button;
  stranger.cbutton.which = 43;
  stranger.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  Push(stranger);
  Frame();
  EXPECT_EQ(connected_pad, 0);
  EXPECT_EQ(connected_buttons, 15);
  const GamepadState& pad = state().gamepads[0];
  for (const AxisRow& row : axes) EXPECT_DOUBLE_EQ(pad.GetValue(row.code), row.expected) << row.code;
  EXPECT_TRUE(pad.CheckButtonPressed(32777));
  EXPECT_FALSE(pad.CheckButton(32769)) << "a controller without a slot";

  SDL_Event removed{};
  removed.type = SDL_CONTROLLERDEVICEREMOVED;
  removed.cdevice.which = 42;
  Push(removed);
  Frame();
  // Removal clears the held button although no button-up event was sent.
  EXPECT_FALSE(pad.CheckButton(32777));
  EXPECT_EQ(backend_->calls("CloseController"), 1);
  Push(button);
  Push(added);
  Frame();
  EXPECT_FALSE(pad.CheckButtonPressed(32777)) << "the button came before the controller was back";
  EXPECT_EQ(connected_pad, 0) << "the freed slot is taken again";
}

TEST_F(EventPumpTest, WithDiscardNoHandlerRunsAndTheLockWaitsForTheNextNormalPump) {
  // The request stays true for the whole test; the pumps below decide when the lock is really
  // taken or dropped.
  MouseLockRequest() = true;
  Frame();
  EXPECT_EQ(backend_->calls("SetRelativeMouseMode on"), 1);
  EXPECT_EQ(backend_->calls("ForceRelativeModeWarp"), 1);

  int handled = 0;
  EventHandlerNode<PlatformEvent> raw(GetPlatformEvents().raw, 0, [&](PlatformEvent&) { ++handled; });
  EventHandlerNode<MouseButtonEvent> button(GetPlatformEvents().mouse_button_down, 0,
                                            [&](MouseButtonEvent&) { ++handled; });
  EventHandlerNode<MouseMotionEvent> motion(GetPlatformEvents().mouse_motion, 0,
                                            [&](MouseMotionEvent&) { ++handled; });
  Push(MouseButton(true, SDL_BUTTON_LEFT, 1));
  Push(KeyEvent(true, window_id_, SDL_SCANCODE_A, SDLK_a));
  SynthesiseKeyDown(70);
  // A discarding pump empties the queue, drops the synthesised key as well and releases the
  // pointer lock, without running a handler.
  Frame(true);
  EXPECT_EQ(handled, 0);
  EXPECT_FALSE(state().CheckKey(kVkAnyKey));
  EXPECT_EQ(backend_->calls("SetRelativeMouseMode off"), 1);
  EXPECT_EQ(testing::QueuedEvents(SDL_FIRSTEVENT, SDL_LASTEVENT), 0);

  Frame();
  EXPECT_EQ(backend_->calls("SetRelativeMouseMode on"), 2);
  EXPECT_EQ(handled, 1) << "the locked pointer's one motion of the frame";
}

TEST_F(EventPumpTest, TheLockedPointerReportsTheCentreAndItsReleaseTheRealPosition) {
  GetPlatformWindowOrNull()->SetPosition(30, 40);
  // The rectangle is read back rather than assumed to be at 30, 40, since the window system has
  // the last word on placement.
  const platform::WindowRect rect = GetPlatformWindowOrNull()->GetRect();
  MouseLockRequest() = true;
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 7;
  Push(motion);
  Frame();
  Frame();
  const MouseDevice& mouse = state().mice[0];
  EXPECT_EQ(mouse.x, 320);
  EXPECT_EQ(mouse.y, 240);
  EXPECT_EQ(mouse.display_x, rect.x + 320);
  MouseLockRequest() = false;
  Frame();
  EXPECT_EQ(backend_->calls("SetRelativeMouseMode off"), 1);
  // On release the delta runs from the reported centre, x = 320, to the real pointer position.
  EXPECT_EQ(mouse.delta_x, mouse.x - 320);
}

TEST_F(EventPumpTest, RequestsChangedAndChangedBackWithinAFrameCallNothing) {
  MouseLockRequest() = true;
  MouseLockRequest() = false;
  CursorRequest() = -7;
  CursorRequest() = 0;
  Frame();
  // Requests are compared with what is in force at the pump, so intermediate values cost no back
  // end calls.
  EXPECT_EQ(backend_->request_calls(), 0);
}

TEST_F(EventPumpTest, CursorsAreMadeOnlyWhenTheShapeChanges) {
  struct Row {
    int32_t request;
    std::vector<std::string> calls;
  };
  // The order of the rows matters, as each starts from the cursor the previous one left. That is
  // why -12 needs no new cursor after -21, and why -2 frees one without creating another.
  const Row rows[] = {
      {-7, {"ShowCursor", "CreateSystemCursor", "SetCursor"}},
      {-7, {}},
      {-10, {"ShowCursor"}},  // the same shape as -7
      {-1, {"HideCursor"}},
      {-21, {"ShowCursor", "CreateSystemCursor", "FreeCursor", "SetCursor"}},
      {-12, {"ShowCursor"}},
      {-2, {"ShowCursor", "FreeCursor", "SetCursor"}},
      {0, {"ShowCursor"}},
      {5, {"ShowCursor"}},
  };
  const std::vector<std::string> names = {"ShowCursor", "HideCursor", "CreateSystemCursor", "FreeCursor",
                                          "SetCursor"};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.request);
    backend_->ResetCounts();
    CursorRequest() = row.request;
    Frame();
    std::vector<std::string> calls;
    for (const std::string& name : names) {
      for (int i = 0; i < backend_->calls(name); ++i) calls.push_back(name);
    }
    std::vector<std::string> expected = row.calls;
    // Counts carry no order, so the expected calls are sorted the way the loop above collects
    // them. The test checks which calls were made and how often, not their sequence.
    std::sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
      return std::find(names.begin(), names.end(), a) < std::find(names.begin(), names.end(), b);
    });
    EXPECT_EQ(calls, expected);
  }
}

TEST_F(EventPumpTest, WindowEventsStayQueuedAndOnlyUnknownEventsAreNoted) {
  // Static, so that the handler lambda can reach it without a capture; it is reset below because
  // it outlives a single run of the test.
  static int audio_changes = 0;
  audio_changes = 0;
  SetAudioDeviceHandler([](const AudioDeviceChange& change) {
    if (change.added && change.capture && change.device == 2) ++audio_changes;
  });
  testing::LogRecorder log;
  SDL_Event e{};
  e.type = SDL_QUIT;
  Push(e);
  // SDL_Event is a union, so it is cleared between events to keep fields of the last one from
  // showing through as another type's data.
  e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  Push(e);
  for (uint32_t type : {uint32_t{SDL_KEYMAPCHANGED}, uint32_t{SDL_JOYHATMOTION}, uint32_t{SDL_JOYDEVICEADDED}}) {
    e = {};
    e.type = type;
    Push(e);
  }
  e = {};
  e.type = SDL_AUDIODEVICEADDED;
  e.adevice.which = 2;
  e.adevice.iscapture = 1;
  Push(e);
  e = {};
  e.type = SDL_USEREVENT + 3;
  Push(e);
  Frame();
  EXPECT_EQ(audio_changes, 1);
  // SDL_USEREVENT is 32768, and 32768 + 3 = 32771. The keymap and joystick events above are
  // dropped without a note.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"4: Unhandled SDL event 32771\n"}));
  EXPECT_EQ(testing::QueuedEvents(SDL_QUIT, SDL_QUIT), 1);
  EXPECT_EQ(testing::QueuedEvents(SDL_WINDOWEVENT, SDL_WINDOWEVENT), 1);
  // The quit and window events make up the whole remainder, so the pump has taken everything else
  // off the queue.
  EXPECT_EQ(testing::QueuedEvents(SDL_FIRSTEVENT, SDL_LASTEVENT), 2);
}

}  // namespace
}  // namespace zt
