// The overlay's input: the runtime's platform events fed to Dear ImGui's IO. Key codes (Windows virtual
// keys) and gamepad buttons map to the overlay's key names; 1.86 takes the keys as KeysDown slots (with its
// navigation entries pointing at them) and the gamepad's buttons, sticks and triggers as NavInputs, written
// before each overlay frame. Private to debugger/.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zt {

// The overlay's key names, numbered as Dear ImGui's newer key enum numbers them.
enum class OverlayKey : int32_t {
  None = 0,
  Tab = 512, LeftArrow, RightArrow, UpArrow, DownArrow, PageUp, PageDown, Home, End, Insert, Delete, Backspace,
  Space, Enter, Escape, LeftCtrl, LeftShift, LeftAlt, LeftSuper, RightCtrl, RightShift, RightAlt, RightSuper,
  Menu, Key0, Key1, Key2, Key3, Key4, Key5, Key6, Key7, Key8, Key9,
  A = 546, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  F1 = 572, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Apostrophe = 596, Comma, Minus, Period, Slash, Semicolon, Equal, LeftBracket, Backslash, RightBracket,
  GraveAccent, CapsLock, ScrollLock, NumLock, PrintScreen, Pause,
  Keypad0 = 612, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
  KeypadDecimal, KeypadDivide, KeypadMultiply, KeypadSubtract, KeypadAdd, KeypadEnter, KeypadEqual,
  GamepadStart = 632, GamepadBack, GamepadFaceLeft, GamepadFaceRight, GamepadFaceUp, GamepadFaceDown,
  GamepadDpadLeft, GamepadDpadRight, GamepadDpadUp, GamepadDpadDown, GamepadL1, GamepadR1, GamepadL2, GamepadR2,
  GamepadL3, GamepadR3, GamepadLStickLeft, GamepadLStickRight, GamepadLStickUp, GamepadLStickDown,
  GamepadRStickLeft, GamepadRStickRight, GamepadRStickUp, GamepadRStickDown,
};
inline constexpr int32_t kFirstOverlayKey = 512;
inline constexpr int32_t kOverlayKeyCount = 656 - kFirstOverlayKey;
inline constexpr int32_t kFirstGamepadKey = static_cast<int32_t>(OverlayKey::GamepadStart);

OverlayKey KeyMap(int32_t virtual_key);
// The key of a gamepad button code (32769-32784), None for the triggers and anything else.
OverlayKey PadMap(int32_t button);

// What the glue keeps: its handler registrations and every overlay key's state as the events left it.
struct OverlayInput {
  OverlayInput();
  ~OverlayInput();
  OverlayInput(const OverlayInput&) = delete;
  OverlayInput& operator=(const OverlayInput&) = delete;

  // The 16 event registrations and the mouse-capture predicate; empty until registered.
  std::vector<std::shared_ptr<void>> handlers;
  std::array<bool, kOverlayKeyCount> down{};
  std::array<float, kOverlayKeyCount> value{};
  // 1.86 reads the mouse buttons and keys as states at each frame's start: a press and its release between two
  // frames would never be seen. A press not yet seen by a frame keeps its release for the frame after.
  std::array<bool, 3> button_unseen{}, button_release_pending{};
  std::array<bool, kOverlayKeyCount> key_unseen{}, key_release_pending{};
};

// Registers the 16 platform-event handlers at the first priority, and the predicate by which the step's
// mouse events skip the instances while Dear ImGui wants the mouse; once.
void RegisterImGUIEventHandlers();
// A key going down or up, or an analog key's value, into the key state and Dear ImGui's IO.
void SendOverlayKey(OverlayKey key, bool down, float value);
// Before each overlay frame: the releases kept for it, and the gamepad's navigation inputs.
void ApplyOverlayInput();
// A mouse button (Dear ImGui's numbering: 0 left, 1 right, 2 middle) going down or up.
void SendOverlayButton(int32_t button, bool down);

}  // namespace zt
