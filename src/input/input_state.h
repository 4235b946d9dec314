// The live state of every input device: keyboard with its key map and typed text, on-screen virtual keys,
// ten pointer devices, four gamepads and 32 touches. Event handlers write it as the frame's events are
// pumped; builtins and instance events read it. Held flags last while down; pressed and released flags last
// until the next BeginFrame, so they show exactly this frame's transitions. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

// Key codes are virtual-key codes 0-255; 0 (no key) and 1 (any key) are query codes.
inline constexpr int32_t kKeyCount = 256;
inline constexpr int32_t kVkNoKey = 0;
inline constexpr int32_t kVkAnyKey = 1;
inline constexpr int32_t kKeyBackspace = 8;
inline constexpr int32_t kKeyNumLock = 144;
// The keyboard string stays below this many bytes.
inline constexpr size_t kKeyboardStringLimit = 1024;

inline constexpr int32_t kMouseDeviceCount = 10;
inline constexpr int32_t kMouseButtonCount = 5;  // 1 left, 2 right, 3 middle, 4 and 5 side
inline constexpr int32_t kGamepadCount = 4;
inline constexpr int32_t kTouchCount = 32;

// Gamepad codes: 32769 (face 1) to 32798 (the last motion-sensor axis), stored by code - 32769.
inline constexpr int32_t kGamepadFirstCode = 32769;
inline constexpr int32_t kGamepadCodeCount = 30;
inline constexpr int32_t kGamepadHatCount = 8;

struct VirtualKey {
  uint8_t in_use = 0;
  uint8_t visible = 0;  // shown or hidden by scripts; hit tests ignore it
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // right = left + width, bottom = top + height
  int32_t width = 0, height = 0;
  int32_t key = 0;  // the raw key code it produces
};

class MouseDevice {
 public:
  // Buttons 1-5; other values are ignored.
  void OnButtonDown(int32_t button);
  void OnButtonUp(int32_t button);
  void SetMotion(int32_t x, int32_t y, int32_t display_x, int32_t display_y, int32_t delta_x, int32_t delta_y);
  void SetWheel(double wheel_x, double wheel_y);
  // 0 (none): no button set; -1 (any): some button set; 1-5 the button; anything else false.
  bool CheckButton(int32_t button) const;
  bool CheckButtonPressed(int32_t button) const;
  bool CheckButtonReleased(int32_t button) const;
  void ClearButton(int32_t button);  // the held flag only

  int32_t last_button = 0;
  int32_t button = 0;  // the button that last went down
  int32_t delta_x = 0, delta_y = 0;  // of the frame's last motion event
  int32_t x = 0, y = 0;  // window pixels
  int32_t display_x = 0, display_y = 0;  // desktop pixels
  double wheel_x = 0, wheel_y = 0;
  std::array<uint8_t, kMouseButtonCount> held{}, released{}, pressed{};
};

class GamepadState {
 public:
  struct Option {
    std::string name;
    uint8_t value = 0;
    uint8_t is_set = 0;
  };

  // A value through the code's threshold (buttons) or dead zone on both sides (axes); codes outside
  // 32769-32798 are ignored.
  void SetButton(int32_t code, double value);
  void SetAxis(int32_t code, double value);
  // 0: no code set; 1: some code set; 32769-32798 the code; anything else false.
  bool CheckButton(int32_t code) const;
  bool CheckButtonPressed(int32_t code) const;
  bool CheckButtonReleased(int32_t code) const;
  double GetValue(int32_t code) const;  // 0 outside the codes
  double GetThreshold(int32_t code) const;
  void SetThreshold(int32_t code, double value);  // clamped to 0..1
  int32_t GetHat(int32_t hat) const;  // 0 outside 0-7
  void SetOption(std::string_view name, bool value);
  bool GetOption(std::string_view name, bool* value) const;  // false when the option was never set

  int32_t colour = 0;  // kept by clears
  std::array<uint8_t, kGamepadCodeCount> held{}, released{}, pressed{};
  std::array<double, kGamepadCodeCount> value{};
  std::array<double, kGamepadCodeCount> threshold{};
  std::array<int32_t, kGamepadHatCount> hat{};
  std::vector<Option> options;

 private:
  void Apply(int32_t index, bool down);
};

struct TouchPoint {
  int32_t id = -1;  // -1: free
  uint8_t ended = 0;  // lifted this frame; freed by the next BeginFrame
  int32_t x = 0, y = 0;
  int32_t dx = 0, dy = 0;  // of the frame's last motion event
};

class InputState {
 public:
  InputState();

  // The installed runtime's state.
  static InputState& Get();

  // Everything back to its defaults but the pointer positions, the keyboard string and the virtual keys.
  void Clear();
  // Ends the previous frame's transitions; runs before each frame's events.
  void BeginFrame();

  // Raw key codes through the key map; codes above 255 and keys mapped to -1 change nothing.
  void OnKeyDown(uint32_t raw);
  void OnKeyUp(uint32_t raw);
  // Mapped codes; see kVkNoKey and kVkAnyKey.
  bool CheckKey(uint32_t code) const;
  bool CheckKeyPressed(uint32_t code) const;
  bool CheckKeyReleased(uint32_t code) const;
  void ClearKey(int32_t code);  // the held flag only
  int32_t GetKeyMap(int32_t raw) const;  // codes outside 0-255 unchanged
  void SetKeyMap(int32_t raw, int32_t target);  // a target of 256 or more maps to -1 (no key)
  void ResetKeyMap();

  // The keyboard string. Text is cut at a character boundary to stay below kKeyboardStringLimit; an
  // assignment may fill it to the limit itself.
  void AppendKeyboardText(const char* text);
  void SetKeyboardString(std::string_view text);
  void KeyboardBackspace();  // removes the last whole character
  const std::string& keyboard_string() const { return keyboard_string_; }

  // Virtual keys, addressed by index.
  int32_t AddVirtualKey();
  void DeleteVirtualKey(int32_t index);
  VirtualKey& GetVirtualKey(int32_t index) { return virtual_keys_[static_cast<size_t>(index)]; }
  bool IsVirtualKeyActive(int32_t index) const;
  void VirtualKeyPointerDown(int32_t x, int32_t y);
  void VirtualKeyPointerUp();

  void ClearDevice(GamepadState& pad);

  void OnTouchDown(int32_t id, int32_t x, int32_t y);
  void OnTouchUp(int32_t id);
  void OnTouchMotion(int32_t id, int32_t x, int32_t y, int32_t dx, int32_t dy);
  bool FindTouch(int32_t id, TouchPoint* point) const;

  int32_t last_key = 0;
  int32_t key = 0;  // the mapped code of the key that last went down
  int32_t last_char = 0;  // first byte of the last text input, sign-extended
  std::array<uint8_t, kKeyCount> key_held{}, key_released{}, key_pressed{};
  std::array<int32_t, kKeyCount> key_map{};
  int32_t held_virtual_key = -1;
  std::array<MouseDevice, kMouseDeviceCount> mice{};
  std::array<GamepadState, kGamepadCount> gamepads{};
  std::array<TouchPoint, kTouchCount> touches{};

 private:
  void CoupleModifiers(int32_t code);

  std::vector<VirtualKey> virtual_keys_;
  std::string keyboard_string_;
};

}  // namespace zt
