// The input subsystem's state in the runtime: the input state, the capture lists, the handlers it keeps on
// the shell's event lists, the pump's requests and what it last applied, and the opened controllers.
// Private to input/.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "input/gestures.h"
#include "input/input.h"
#include "input/input_recorder.h"
#include "input/input_state.h"
#include "platform/input_backend.h"
#include "hooks/hook_lists.h"
#include "hooks/platform_events.h"
#include "window/window_queries.h"

namespace zt {

// What the pump applies after each frame's events, and what it last applied.
struct PumpState {
  bool mouse_lock_request = false;
  bool applied_mouse_lock = false;
  int32_t cursor_request = 0;
  int32_t applied_cursor = 0;
  int32_t applied_system_cursor = 0;  // 0: none made
  void* current_cursor = nullptr;     // made and owned here
  bool double_click_as_right = false;
  // The pointer when the last pump began, and the window centre while locked.
  int32_t mouse_x = 0, mouse_y = 0;
  int32_t global_mouse_x = 0, global_mouse_y = 0;
  int32_t lock_centre_x = 0, lock_centre_y = 0;
};

// One opened controller; its index is the gamepad number scripts use. Slots are never removed: a
// removed controller's slot is marked free and its index reused first.
struct GamepadSlot {
  int32_t index = 0;
  bool connected = false;
  void* controller = nullptr;
  void* haptic = nullptr;  // only when the joystick rumbles
  int32_t instance_id = -1;
  std::array<uint8_t, 16> guid{};
  std::string mapping;  // as the controller had it when opened
};

struct GamepadSlots {
  // The most recently freed slot, else a new one; marked connected.
  GamepadSlot& Allocate();
  // The connected slot of that joystick instance, or null.
  GamepadSlot* FindByInstance(int32_t instance_id);
  void Free(GamepadSlot& slot);
  // The connected slot of that index, or null (negative indices included).
  GamepadSlot* Connected(int32_t index);
  // The index when its slot is connected, else -1.
  int32_t IndexIfConnected(int32_t index) { return Connected(index) != nullptr ? index : -1; }

  std::vector<GamepadSlot> slots;
  std::vector<int32_t> free_indices;
};

// The input state's handlers on the shell's lists, in the order they are made.
struct InputHandlers {
  HookNode frame_begin;
  EventHandlerNode<KeyboardEvent> key_down;
  EventHandlerNode<KeyboardEvent> key_up;
  EventHandlerNode<MouseMotionEvent> mouse_motion;
  EventHandlerNode<MouseButtonEvent> mouse_button_down;
  EventHandlerNode<MouseButtonEvent> mouse_button_up;
  EventHandlerNode<MouseWheelEvent> mouse_wheel;
  EventHandlerNode<TouchEvent> touch_down;
  EventHandlerNode<TouchEvent> touch_up;
  EventHandlerNode<TouchMotionEvent> touch_motion;
  EventHandlerNode<TextInputEvent> text_input;
  EventHandlerNode<GamepadConnectEvent> gamepad_connect;
  EventHandlerNode<GamepadDisconnectEvent> gamepad_disconnect;
  EventHandlerNode<GamepadAxisMotionEvent> gamepad_axis;
  EventHandlerNode<GamepadButtonEvent> gamepad_button_down;
  EventHandlerNode<GamepadButtonEvent> gamepad_button_up;
  // Connecting and removing a controller raise async system events for scripts.
  EventHandlerNode<GamepadConnectEvent> gamepad_connect_async;
  EventHandlerNode<GamepadDisconnectEvent> gamepad_disconnect_async;
};

struct InputWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Input;
  InputWorld();
  ~InputWorld() override;

  InputState state;
  std::array<std::vector<const InputCaptureNode*>, 3> capture_lists;
  std::unique_ptr<InputHandlers> handlers;  // made by StartInput
  InputRecorder recorder;
  std::unique_ptr<InputRecorderHandlers> recorder_handlers;  // made by StartInput, after the handlers
  PumpState pump;
  GamepadSlots gamepads;
  void (*audio_device_handler)(const AudioDeviceChange&) = nullptr;
  // The desktop's input side; tests put a counting one in its place.
  std::unique_ptr<platform::InputBackend> backend;
  GestureSystem gestures;
  // Whether instance mouse events and gestures run; tests answer in place of a window.
  bool (*window_visible)() = IsWindowVisible;
};

inline InputWorld& GetInputWorld() { return GetWorld<InputWorld>(); }

}  // namespace zt
