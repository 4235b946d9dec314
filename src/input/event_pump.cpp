// The input back end's start and the per-frame pump: queued events become platform events on the shell's
// handler lists; then the mouse lock and the cursor requests are applied.
#include <cmath>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/script_errors.h"
#include "input/input.h"
#include "input/input_world.h"
#include "timing/profiler.h"
#include "window/runtime_framework.h"

namespace zt {
namespace {

using platform::InputEvent;
using platform::InputEventKind;
using platform::SystemCursor;

platform::InputBackend& Backend() { return *GetInputWorld().backend; }
PumpState& Pump() { return GetInputWorld().pump; }

// The platform numbers buttons 1 left, 2 middle, 3 right, 4 and 5 side; scripts have 2 right, 3 middle.
int32_t MouseButtonOf(int32_t platform_button) {
  // Entry 0 only pads the table so that the platform's number can be the index: 3 gives 2 and 2
  // gives 3, while 0 or 6 is out of range and gives 0.
  constexpr int32_t kButtons[] = {0, 1, 3, 2, 4, 5};
  return platform_button >= 1 && platform_button <= 5 ? kButtons[platform_button] : 0;
}

// Gamepad codes by the platform's controller axis and button numbers; 0 for none.
int32_t GamepadAxisCode(int32_t axis) {
  constexpr int32_t kAxes[] = {32785, 32786, 32787, 32788, 32775, 32776};
  return axis >= 0 && axis < static_cast<int32_t>(std::size(kAxes)) ? kAxes[axis] : 0;
}

// Entry 5 of the table is itself 0, so button 5 has no code, just like a number past the end.
int32_t GamepadButtonCode(int32_t button) {
  constexpr int32_t kButtonCodes[] = {32769, 32770, 32771, 32772, 32777, 0,     32778, 32779,
                                      32780, 32773, 32774, 32781, 32782, 32783, 32784};
  return button >= 0 && button < static_cast<int32_t>(std::size(kButtonCodes)) ? kButtonCodes[button] : 0;
}

struct CursorShape {
  int32_t request;
  SystemCursor cursor;
};
constexpr CursorShape kCursorShapes[] = {
    {-22, SystemCursor::SizeAll},   {-21, SystemCursor::Hand},     {-19, SystemCursor::WaitArrow},
    {-12, SystemCursor::Hand},      {-11, SystemCursor::Wait},     {-10, SystemCursor::SizeNS},
    {-9, SystemCursor::SizeWE},     {-8, SystemCursor::SizeNWSE},  {-7, SystemCursor::SizeNS},
    {-6, SystemCursor::SizeNESW},   {-4, SystemCursor::IBeam},     {-3, SystemCursor::Crosshair},
};
constexpr int32_t kCursorNone = -1;

template <class Event>
void Send(EventSignal<Event>& signal, const Event& event) {
  // The handlers run on a local copy, so a field they change stays changed for the handlers after
  // them but not for the caller.
  Event copy = event;
  signal.Run(copy);
}

template <class Event>
Event WithNative(const InputEvent& input) {
  // native comes from the queued input, which PumpSDLEvents releases right after translation, so a
  // handler must not keep the pointer beyond its call.
  Event event;
  event.native = input.native();
  return event;
}

// Used for queued motion events, for the locked pointer's report once a frame and for the one
// report on unlocking. The last two pass a null native, since no platform event stands behind
// them.
void SendMotion(const void* native, int32_t x, int32_t y, int32_t display_x, int32_t display_y, int32_t dx,
                int32_t dy) {
  MouseMotionEvent motion;
  motion.native = native;
  motion.x = x;
  motion.y = y;
  motion.screen_x = display_x;
  motion.screen_y = display_y;
  motion.relative_x = dx;
  motion.relative_y = dy;
  Send(GetPlatformEvents().mouse_motion, motion);
}

// Normalised touch coordinates over the window the event names, truncated toward zero.
template <class Event>
void PlaceTouch(const InputEvent& input, Event* touch) {
  platform::WindowSize size{1, 1};
  // If the size can't be read, both sides count as 1, whatever the call may have written. In a
  // window 1280 wide, 0.5 gives 640; with the fallback it gives 0.
  if (!Backend().WindowSizeOf(input.window_id, &size)) size = {1, 1};
  const auto scale = [](float v, int32_t side) { return static_cast<int32_t>(std::trunc(double{v} * side)); };
  touch->touch = static_cast<int32_t>(static_cast<uint32_t>(input.finger & 0xFFFFFFFF));
  touch->x = scale(input.fx, size.width);
  touch->y = scale(input.fy, size.height);
  // An event type without a dx member compiles without this block, which lets one template serve
  // both touch event types that Translate builds.
  if constexpr (requires { touch->dx; }) {
    touch->dx = scale(input.fdx, size.width);
    touch->dy = scale(input.fdy, size.height);
  }
}

void SendKey(const InputEvent& input, bool down, int32_t key) {
  // Key 0 stands for no key, so neither a press nor a release is sent for it.
  if (key == 0) return;
  KeyboardEvent event = WithNative<KeyboardEvent>(input);
  event.key = key;
  PlatformEventSignals& events = GetPlatformEvents();
  Send(down ? events.key_down : events.key_up, event);
}

// Keys of the game window only.
bool IsGameWindow(uint32_t window_id) {
  const platform::PlatformWindow* window = GetPlatformWindowOrNull();
  return window != nullptr && window_id != 0 && platform::WindowIdOf(*window) == window_id;
}

void SendMouseButton(const InputEvent& input, bool down) {
  MouseButtonEvent event = WithNative<MouseButtonEvent>(input);
  event.mouse = 0;
  event.button = MouseButtonOf(input.button);
  // The platform counts the first click as 1, the event counts only the extra ones. With
  // double_click_as_right set, 2 clicks give 1 extra and go out as button 2 with none; 3 clicks
  // give 2 extra and stay with the left button.
  event.extra_clicks = input.clicks - 1;
  // An even click count of the left button (a double click) counts as the right button.
  if (Pump().double_click_as_right && event.button == 1 && event.extra_clicks > 0 && event.extra_clicks % 2 == 1) {
    event.button = 2;
    event.extra_clicks = 0;
  }
  PlatformEventSignals& events = GetPlatformEvents();
  Send(down ? events.mouse_button_down : events.mouse_button_up, event);
}

void SendGamepadEvent(const InputEvent& input) {
  PlatformEventSignals& events = GetPlatformEvents();
  GamepadSlots& slots = GetInputWorld().gamepads;
  // Handled before the slot lookup because a new controller has no slot yet. Here input.which is
  // what OpenController takes, while for the other kinds it is matched against the instance id of
  // an open slot.
  if (input.kind == InputEventKind::ControllerAdded) {
    platform::ControllerInfo info;
    if (!Backend().OpenController(input.which, &info)) return;
    GamepadSlot& slot = slots.Allocate();
    // The slot is filled before the connect handlers run, so a handler that queries the new pad
    // index finds the controller there.
    slot.controller = info.controller;
    slot.haptic = info.haptic;
    slot.instance_id = info.instance_id;
    slot.guid = info.guid;
    slot.mapping = std::move(info.mapping);
    GamepadConnectEvent event = WithNative<GamepadConnectEvent>(input);
    event.pad = slot.index;
    event.buttons = info.buttons;
    event.axes = info.axes;
    event.hats = info.hats;
    Send(events.gamepad_connect, event);
    return;
  }
  GamepadSlot* slot = slots.FindByInstance(input.which);
  // Input from a controller without a slot, such as one that could not be opened, is dropped.
  if (slot == nullptr) return;
  switch (input.kind) {
    case InputEventKind::ControllerAxis: {
      GamepadAxisMotionEvent event = WithNative<GamepadAxisMotionEvent>(input);
      event.pad = slot->index;
      event.axis = GamepadAxisCode(input.button);
      // The raw range has one more step below zero than above, so each side has its own divisor:
      // -32768 gives exactly -1 and 32767 exactly 1.
      event.value = input.value < 0 ? input.value / 32768.0 : input.value / 32767.0;
      Send(events.gamepad_axis_motion, event);
      return;
    }
    case InputEventKind::ControllerButtonDown:
    case InputEventKind::ControllerButtonUp: {
      GamepadButtonEvent event = WithNative<GamepadButtonEvent>(input);
      event.pad = slot->index;
      event.button = GamepadButtonCode(input.button);
      event.value = 1;
      const bool down = input.kind == InputEventKind::ControllerButtonDown;
      Send(down ? events.gamepad_button_down : events.gamepad_button_up, event);
      return;
    }
    case InputEventKind::ControllerRemoved: {
      // The handlers run while the slot is still connected, so they can still query the pad; it is
      // closed and freed only afterwards.
      GamepadDisconnectEvent event = WithNative<GamepadDisconnectEvent>(input);
      event.pad = slot->index;
      Send(events.gamepad_disconnect, event);
      // A handler may have changed the slot list: find the slot again.
      if (GamepadSlot* removed = slots.FindByInstance(input.which)) {
        Backend().CloseHaptic(removed->haptic);
        Backend().CloseController(removed->controller);
        slots.Free(*removed);
      }
      return;
    }
    default:
      return;
  }
}

void Translate(const InputEvent& input) {
  PlatformEventSignals& events = GetPlatformEvents();
  const PumpState& pump = Pump();
  switch (input.kind) {
    case InputEventKind::KeyDown:
    case InputEventKind::KeyUp:
      if (IsGameWindow(input.window_id)) SendKey(input, input.kind == InputEventKind::KeyDown, input.key);
      return;
    case InputEventKind::SynthesisedKeyDown:
    case InputEventKind::SynthesisedKeyUp:
      // Synthesised keys skip the game window test, and only the low 8 bits of the code count:
      // 0x141 is sent as 0x41.
      SendKey(input, input.kind == InputEventKind::SynthesisedKeyDown, input.key & 0xFF);
      return;
    case InputEventKind::TextEditing: {
      TextEditEvent event = WithNative<TextEditEvent>(input);
      event.text = input.text != nullptr ? input.text : "";
      event.start = input.start;
      event.length = input.length;
      Send(events.text_edit, event);
      return;
    }
    case InputEventKind::TextInput: {
      TextInputEvent event = WithNative<TextInputEvent>(input);
      event.text = input.text != nullptr ? input.text : "";
      Send(events.text_input, event);
      return;
    }
    case InputEventKind::MouseMotion:
      // While the lock is requested, ReadPointer has already sent this frame's motion at the
      // window centre; queued motions on top of it would count the same movement again.
      if (pump.mouse_lock_request) return;
      SendMotion(input.native(), input.x, input.y, pump.global_mouse_x, pump.global_mouse_y, input.dx, input.dy);
      return;
    case InputEventKind::MouseButtonDown:
    case InputEventKind::MouseButtonUp:
      SendMouseButton(input, input.kind == InputEventKind::MouseButtonDown);
      return;
    case InputEventKind::MouseWheel: {
      MouseWheelEvent event = WithNative<MouseWheelEvent>(input);
      event.x = static_cast<float>(input.x);
      event.y = static_cast<float>(input.y);
      Send(events.mouse_wheel, event);
      return;
    }
    case InputEventKind::ControllerAxis:
    case InputEventKind::ControllerButtonDown:
    case InputEventKind::ControllerButtonUp:
    case InputEventKind::ControllerAdded:
    case InputEventKind::ControllerRemoved:
      SendGamepadEvent(input);
      return;
    case InputEventKind::FingerDown:
    case InputEventKind::FingerUp: {
      TouchEvent event = WithNative<TouchEvent>(input);
      PlaceTouch(input, &event);
      Send(input.kind == InputEventKind::FingerDown ? events.touch_down : events.touch_up, event);
      return;
    }
    case InputEventKind::FingerMotion: {
      TouchMotionEvent event = WithNative<TouchMotionEvent>(input);
      PlaceTouch(input, &event);
      Send(events.touch_motion, event);
      return;
    }
    case InputEventKind::AudioDeviceAdded:
    case InputEventKind::AudioDeviceRemoved:
      if (const auto handler = GetInputWorld().audio_device_handler) {
        handler(AudioDeviceChange{input.kind == InputEventKind::AudioDeviceAdded, input.capture, input.which});
      }
      return;
    case InputEventKind::Ignored:
    case InputEventKind::WindowOrQuit:
      return;
    case InputEventKind::Unknown:
      log::GetDefaultLogger()->Log(log::Level::Info, "Unhandled SDL event {0}\n", input.type);
      return;
  }
}

// The pointer while locked: one motion per frame at the window centre with the frame's relative motion.
void ReadPointer(PumpState& pump) {
  // Runs before the queue is polled, because the motion events translated later in the frame take
  // their screen position from the global values stored here.
  platform::InputBackend& backend = Backend();
  const platform::PointerPosition mouse = backend.MouseState();
  const platform::PointerPosition global = backend.GlobalMouseState();
  const platform::PointerPosition relative = backend.RelativeMouseState();
  pump.mouse_x = mouse.x;
  pump.mouse_y = mouse.y;
  pump.global_mouse_x = global.x;
  pump.global_mouse_y = global.y;
  if (!pump.mouse_lock_request) return;
  platform::WindowRect rect;
  if (const platform::PlatformWindow* window = GetPlatformWindowOrNull()) rect = window->GetRect();
  // For a window of 1280 by 720 at (100, 50) the centre is (640, 360), or (740, 410) on the
  // screen. It is kept in the pump because ApplyMouseLock measures from it on unlocking.
  pump.lock_centre_x = rect.width / 2;
  pump.lock_centre_y = rect.height / 2;
  SendMotion(nullptr, pump.lock_centre_x, pump.lock_centre_y, rect.x + pump.lock_centre_x,
             rect.y + pump.lock_centre_y, relative.x, relative.y);
}

void ApplyMouseLock(PumpState& pump) {
  // Comparing the request with the applied state limits the mode calls to real changes. As this
  // runs after translation, a lock requested by one of this frame's handlers takes effect at the
  // end of the same pump.
  if (pump.mouse_lock_request == pump.applied_mouse_lock) return;
  pump.applied_mouse_lock = pump.mouse_lock_request;
  platform::InputBackend& backend = Backend();
  if (pump.applied_mouse_lock) {
    backend.ForceRelativeModeWarp();
    backend.SetRelativeMouseMode(true);
    return;
  }
  backend.SetRelativeMouseMode(false);
  // The unlocking motion carries the jump from the centre, where the scripts last saw the pointer,
  // to its real place: from (640, 360) to (700, 400) is a relative motion of (60, 40).
  SendMotion(nullptr, pump.mouse_x, pump.mouse_y, pump.global_mouse_x, pump.global_mouse_y,
             pump.mouse_x - pump.lock_centre_x, pump.mouse_y - pump.lock_centre_y);
}

// A new cursor is made only when the shape changes; the arrow needs none.
void ApplyCursor(PumpState& pump) {
  if (pump.cursor_request == pump.applied_cursor) return;
  pump.applied_cursor = pump.cursor_request;
  platform::InputBackend& backend = Backend();
  // Hiding leaves the made cursor and its recorded id alone, so showing the same shape again needs
  // no new cursor.
  if (pump.applied_cursor == kCursorNone) {
    backend.ShowCursor(false);
    return;
  }
  backend.ShowCursor(true);
  const CursorShape* shape = nullptr;
  for (const CursorShape& entry : kCursorShapes) {
    if (entry.request == pump.applied_cursor) shape = &entry;
  }
  // A request that is not in the table gives 0, the arrow. Requests -21 and -12 share one shape,
  // so a change between them ends at the comparison below and makes nothing.
  const int32_t id = shape != nullptr ? static_cast<int32_t>(shape->cursor) : 0;
  if (id == pump.applied_system_cursor) return;
  pump.applied_system_cursor = id;
  void* cursor = id != 0 ? backend.CreateSystemCursor(shape->cursor) : nullptr;
  // current_cursor holds the handle of the cursor made here earlier, so that cursor is freed
  // before the new handle overwrites it.
  if (pump.current_cursor != nullptr) backend.FreeCursor(pump.current_cursor);
  pump.current_cursor = cursor;
  backend.SetCursor(cursor);
}

}  // namespace

GamepadSlot& GamepadSlots::Allocate() {
  GamepadSlot* slot;
  // The index freed last is used first: after 1 and then 0 were freed, the next controller gets 0.
  // The slot is then reset to its defaults, apart from the index, so nothing of the earlier
  // controller stays behind.
  if (!free_indices.empty()) {
    slot = &slots[static_cast<size_t>(free_indices.back())];
    free_indices.pop_back();
  } else {
    slot = &slots.emplace_back();
    slot->index = static_cast<int32_t>(slots.size() - 1);
  }
  const int32_t index = slot->index;
  *slot = GamepadSlot{};
  slot->index = index;
  slot->connected = true;
  return *slot;
}

GamepadSlot* GamepadSlots::FindByInstance(int32_t instance_id) {
  for (GamepadSlot& slot : slots) {
    // The connected test is needed because Free leaves the old instance id in the slot.
    if (slot.connected && slot.instance_id == instance_id) return &slot;
  }
  return nullptr;
}

// The handles must already be closed, since they are only dropped here. Freeing a slot twice would
// list its index twice and give it to two controllers.
void GamepadSlots::Free(GamepadSlot& slot) {
  slot.connected = false;
  slot.controller = nullptr;
  slot.haptic = nullptr;
  free_indices.push_back(slot.index);
}

GamepadSlot* GamepadSlots::Connected(int32_t index) {
  // The cast turns a negative index into a very large number, -1 into 4294967295, so one
  // comparison refuses both ends of the range.
  if (static_cast<uint32_t>(index) >= slots.size()) return nullptr;
  GamepadSlot& slot = slots[static_cast<size_t>(index)];
  return slot.connected ? &slot : nullptr;
}

namespace native {

void InitInputSubsystem() {
  const ProfilerScope scope("native::InitInputSubsystem()");
  platform::InputBackend& backend = Backend();
  // The hint is set before the controllers are initialised, as SDL reads it when its joystick part
  // starts.
  backend.SetHint("SDL_JOYSTICK_RAWINPUT", "0");
  if (!backend.InitEvents()) RaiseError(backend.LastError());
  if (!backend.InitControllers()) RaiseError(backend.LastError());
  // A failure of the haptics is only logged, as the rest of the input works without rumble; events
  // and controllers raise an error instead.
  if (!backend.InitHaptics()) {
    log::GetDefaultLogger()->Log(log::Level::Warning, "Unable to initialize haptic: {}\n", backend.LastError());
  }
}

}  // namespace native

void DispatchInputFrameBegin() { GetPlatformEvents().input_frame_start.Run(); }
void DispatchInputFrameEnd() { GetPlatformEvents().input_frame_end.Run(); }

void PumpSDLEvents(bool discard) {
  PumpState& pump = Pump();
  platform::InputBackend& backend = Backend();
  // When discarding, the pointer is not read either, so the stored positions stay as they were and
  // no locked motion is sent.
  if (!discard) ReadPointer(pump);
  // Window events and quit requests met here stay queued for the next frame's window step.
  std::vector<std::unique_ptr<InputEvent>> window_events;
  for (;;) {
    auto input = std::make_unique<InputEvent>();
    if (!backend.PollEvent(input.get())) break;
    if (input->kind == InputEventKind::WindowOrQuit) {
      // Pushing the event back at once would make the loop poll it again without end, so it waits
      // here until the queue is empty. The list keeps the order of arrival, and these events are
      // not released here.
      window_events.push_back(std::move(input));
      continue;
    }
    if (!discard) {
      PlatformEvent raw;
      raw.native = input->native();
      // Raw handlers see the event before its translated form, and both run before ReleaseEvent,
      // while the event's data is still valid.
      GetPlatformEvents().raw.Run(raw);
      Translate(*input);
    }
    backend.ReleaseEvent(*input);
  }
  for (const auto& input : window_events) backend.PushBack(*input);
  if (discard) {
    // Only the applied state is cleared, not the request, so the next pump that does not discard
    // switches the lock on again if it is still wanted.
    pump.applied_mouse_lock = false;
    backend.SetRelativeMouseMode(false);
    return;
  }
  ApplyMouseLock(pump);
  ApplyCursor(pump);
}

bool& MouseLockRequest() { return Pump().mouse_lock_request; }
int32_t& CursorRequest() { return Pump().cursor_request; }
bool& DoubleClickAsRightButton() { return Pump().double_click_as_right; }

bool GetNumLockState() { return Backend().NumLock(); }

void SetNumLockState(bool enable) {
  platform::InputBackend& backend = Backend();
  // Nothing is queued when the state already matches; a real change also queues a press and a
  // release of the key.
  if (backend.NumLock() == enable) return;
  backend.SetNumLock(enable);
  backend.PushSynthesisedKey(kKeyNumLock, true);
  backend.PushSynthesisedKey(kKeyNumLock, false);
}

void SynthesiseKeyDown(int32_t key) { Backend().PushSynthesisedKey(key & 0xFF, true); }
void SynthesiseKeyUp(int32_t key) { Backend().PushSynthesisedKey(key & 0xFF, false); }

}  // namespace zt
