// Typed platform events and the handler list of each signal. Producers: the window dispatch below (once
// per frame) and the input layer's event pump. Consumers register a node on a list, exactly as on the
// ordered hook lists: the input layer with kFirstHookPriority so that it runs first, everyone else with 0.
#pragma once

#include <cstdint>
#include <string>

#include "hooks/hook_lists.h"

namespace zt {

namespace platform {
class PlatformWindow;
}

// Every event starts with the native event it was made from: the SDL event for input events, null for
// window events.
struct PlatformEvent {
  const void* native = nullptr;
};

// Window events.
struct WindowCloseEvent : PlatformEvent {};
struct WindowResizeEvent : PlatformEvent {
  int32_t width = 0;
  int32_t height = 0;
};
struct WindowPauseEvent : PlatformEvent {};
struct WindowResumeEvent : PlatformEvent {};
struct WindowRestoreEvent : PlatformEvent {};  // window event kind 7
struct WindowKind12Event : PlatformEvent {};

// Keyboard: a virtual-key code (a held key repeats its key-down), and a word every producer leaves 0.
struct KeyboardEvent : PlatformEvent {
  int32_t key = 0;
  int32_t reserved = 0;
};

// Pointer and touch, in window pixels unless named otherwise.
struct MouseMotionEvent : PlatformEvent {
  int32_t mouse = 0;
  int32_t x = 0, y = 0;
  int32_t screen_x = 0, screen_y = 0;
  int32_t relative_x = 0, relative_y = 0;
};
struct MouseButtonEvent : PlatformEvent {
  int32_t mouse = 0;
  int32_t button = 0;
  int32_t extra_clicks = 0;  // click count minus one
};
struct MouseWheelEvent : PlatformEvent {
  int32_t mouse = 0;
  float x = 0, y = 0;  // wheel steps
};
struct TouchEvent : PlatformEvent {
  int32_t touch = 0;
  int32_t x = 0, y = 0;
};
struct TouchMotionEvent : PlatformEvent {
  int32_t touch = 0;
  int32_t x = 0, y = 0;
  int32_t dx = 0, dy = 0;
};

// Text.
struct TextInputEvent : PlatformEvent {
  std::string text;  // UTF-8
};
struct TextEditEvent : PlatformEvent {
  std::string text;  // the composition
  int32_t start = 0;
  int32_t length = 0;
};

// Gamepads.
struct GamepadConnectEvent : PlatformEvent {
  int32_t pad = 0;
  int32_t buttons = 0, axes = 0, hats = 0;
  uint16_t vendor = 0, product = 0, version = 0;
};
struct GamepadDisconnectEvent : PlatformEvent {
  int32_t pad = 0;
};
struct GamepadAxisMotionEvent : PlatformEvent {
  int32_t pad = 0;
  int32_t axis = 0;
  double value = 0;  // -1 to 1
};
struct GamepadButtonEvent : PlatformEvent {
  int32_t pad = 0;
  int32_t button = 0;  // gamepad code
  int32_t value = 1;   // 1 on both lists
};

template <class Event>
using EventSignal = OrderedHookList<Event&>;
template <class Event>
using EventHandlerNode = typename EventSignal<Event>::Node;

// The runtime's signals, one per event kind.
struct PlatformEventSignals {
  EventSignal<WindowCloseEvent> window_close;
  EventSignal<WindowResizeEvent> window_resize;
  EventSignal<WindowPauseEvent> window_pause;
  EventSignal<WindowResumeEvent> window_resume;
  EventSignal<WindowRestoreEvent> window_restore;
  EventSignal<WindowKind12Event> window_kind12;
  EventSignal<KeyboardEvent> key_down;
  EventSignal<KeyboardEvent> key_up;
  EventSignal<MouseMotionEvent> mouse_motion;
  EventSignal<MouseButtonEvent> mouse_button_down;
  EventSignal<MouseButtonEvent> mouse_button_up;
  EventSignal<MouseWheelEvent> mouse_wheel;
  EventSignal<TouchEvent> touch_down;
  EventSignal<TouchEvent> touch_up;
  EventSignal<TouchMotionEvent> touch_motion;
  EventSignal<TextInputEvent> text_input;
  EventSignal<TextEditEvent> text_edit;
  EventSignal<GamepadConnectEvent> gamepad_connect;
  EventSignal<GamepadDisconnectEvent> gamepad_disconnect;
  EventSignal<GamepadAxisMotionEvent> gamepad_axis_motion;
  EventSignal<GamepadButtonEvent> gamepad_button_down;
  EventSignal<GamepadButtonEvent> gamepad_button_up;

  // Every SDL event, before any typed signal is raised for it.
  EventSignal<PlatformEvent> raw;
  // Run at the start and at the end of the input part of each frame.
  OrderedHookList<> input_frame_start;
  OrderedHookList<> input_frame_end;
};

PlatformEventSignals& GetPlatformEvents();

// Sends every window event queued for this frame to its signal. A quit request reads as a close and stays
// queued for the input pump. Repeated resizes in one frame make one resize call with the latest size,
// after the frame's other window events. Kinds 2, 3, 5, 6 (and 8, 9) are logged at level 5 as not
// implemented.
void DispatchWindowEvent(platform::PlatformWindow& window);

}  // namespace zt
