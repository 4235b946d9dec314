// The input state's writers and queries.
#include "input/input_state.h"

#include <algorithm>
#include <numeric>

#include "input/input_world.h"

namespace zt {
namespace {

// Flag-array queries: 0 asks whether none is set, `any` whether one is, an index in range reads its entry.
template <size_t N>
bool AnySet(const std::array<uint8_t, N>& flags) {
  return std::any_of(flags.begin(), flags.end(), [](uint8_t f) { return f != 0; });
}

// UTF-8 continuation bytes have the form 10xxxxxx, so the top two bits tell them from ASCII and
// lead bytes: 0xA9 masks to 0x80, 0xC3 to 0xC0.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The longest prefix of at most `limit` bytes that ends on a character boundary.
void CutAtCharacterBoundary(std::string& text, size_t limit) {
  if (text.size() <= limit) return;
  // text[limit] is the first byte to go; if it continues a character, the cut moves back to that
  // character's lead byte. With a limit of 1023 and a two-byte character at 1022 and 1023, the cut
  // falls at 1022 and the whole character is dropped.
  size_t end = limit;
  while (end > 0 && IsContinuationByte(text[end])) --end;
  text.resize(end);
}

// The sided codes of the three modifiers: generic, left, right.
struct ModifierCodes {
  int32_t generic, left, right;
};
// Virtual-key codes of Shift, Control and Alt, in that order.
constexpr ModifierCodes kModifiers[] = {{16, 160, 161}, {17, 162, 163}, {18, 164, 165}};

bool MouseQuery(const std::array<uint8_t, kMouseButtonCount>& flags, int32_t button) {
  if (button == 0) return !AnySet(flags);
  if (button == -1) return AnySet(flags);
  if (button < 1 || button > kMouseButtonCount) return false;
  return flags[static_cast<size_t>(button - 1)] != 0;
}

// Turns a gamepad code into an array index, or -1 outside the range: 32769 gives 0, 32798 gives
// 29.
int32_t GamepadIndex(int32_t code) {
  const int32_t index = code - kGamepadFirstCode;
  return index >= 0 && index < kGamepadCodeCount ? index : -1;
}

// Here "any" is code 1, not -1 as for the mouse; neither query code can clash with real codes,
// which start at 32769.
bool GamepadQuery(const std::array<uint8_t, kGamepadCodeCount>& flags, int32_t code) {
  if (code == 0) return !AnySet(flags);
  if (code == 1) return AnySet(flags);
  const int32_t index = GamepadIndex(code);
  return index >= 0 && flags[static_cast<size_t>(index)] != 0;
}

// The code is unsigned, so a negative number from a caller arrives as a huge one and fails the
// range test. Entries 0 and 1 can't be read singly, because those codes are taken as queries
// first.
bool KeyQuery(const std::array<uint8_t, kKeyCount>& flags, uint32_t code) {
  if (code == kVkNoKey) return !AnySet(flags);
  if (code == kVkAnyKey) return AnySet(flags);
  return code < kKeyCount && flags[code] != 0;
}

}  // namespace

// ---- Mouse devices

void MouseDevice::OnButtonDown(int32_t b) {
  if (b < 1 || b > kMouseButtonCount) return;
  // Releasing a button leaves `button` alone, so pressing 1, letting go and pressing 2 gives
  // last_button 1 and button 2.
  if (button != 0) last_button = button;
  button = b;
  held[static_cast<size_t>(b - 1)] = 1;
  pressed[static_cast<size_t>(b - 1)] = 1;
}

void MouseDevice::OnButtonUp(int32_t b) {
  if (b < 1 || b > kMouseButtonCount) return;
  held[static_cast<size_t>(b - 1)] = 0;
  released[static_cast<size_t>(b - 1)] = 1;
}

void MouseDevice::SetMotion(int32_t new_x, int32_t new_y, int32_t new_display_x, int32_t new_display_y,
                            int32_t new_delta_x, int32_t new_delta_y) {
  x = new_x;
  y = new_y;
  display_x = new_display_x;
  display_y = new_display_y;
  delta_x = new_delta_x;
  delta_y = new_delta_y;
}

void MouseDevice::SetWheel(double new_x, double new_y) {
  wheel_x = new_x;
  wheel_y = new_y;
}

bool MouseDevice::CheckButton(int32_t b) const { return MouseQuery(held, b); }
bool MouseDevice::CheckButtonPressed(int32_t b) const { return MouseQuery(pressed, b); }
bool MouseDevice::CheckButtonReleased(int32_t b) const { return MouseQuery(released, b); }

// Raises no released flag, so the button stops being held without a release showing in this frame.
void MouseDevice::ClearButton(int32_t b) {
  if (b >= 1 && b <= kMouseButtonCount) held[static_cast<size_t>(b - 1)] = 0;
}

// ---- Gamepads

void GamepadState::Apply(int32_t index, bool down) {
  // Gamepad values are levels, not transitions, so the old held flag is compared before it is
  // overwritten: repeating the same level raises no second pressed or released flag.
  const auto i = static_cast<size_t>(index);
  if (down) {
    if (held[i] == 0) pressed[i] = 1;
    held[i] = 1;
  } else {
    if (held[i] == 1) released[i] = 1;
    held[i] = 0;
  }
}

// The span above the threshold is taken in single precision, as the scaling has always been.
void GamepadState::SetButton(int32_t code, double v) {
  const int32_t index = GamepadIndex(code);
  if (index < 0) return;
  const auto i = static_cast<size_t>(index);
  const double t = threshold[i];
  // At a threshold of 1 the span would be 0, so the value is stored unscaled and the code never
  // counts as held.
  if (t >= 1) {
    value[i] = v;
    Apply(index, false);
  } else if (v > t) {
    // Rescales so that the value starts from 0 just above the threshold and still reaches 1: with
    // a threshold of 0.5, an input of 0.75 gives 0.25 / 0.5 = 0.5. An input equal to the threshold
    // counts as at rest.
    value[i] = (v - t) / static_cast<double>(static_cast<float>(1 - t));
    Apply(index, true);
  } else {
    value[i] = 0;
    Apply(index, false);
  }
}

void GamepadState::SetAxis(int32_t code, double v) {
  const int32_t index = GamepadIndex(code);
  if (index < 0) return;
  const auto i = static_cast<size_t>(index);
  const double t = threshold[i];
  if (t >= 1) {
    value[i] = v;
    Apply(index, false);
    return;
  }
  const double span = static_cast<float>(1 - t);
  if (v > t) {
    value[i] = (v - t) / span;
    Apply(index, true);
  } else if (v < -t) {
    // The negative side mirrors the positive one: with a dead zone of 0.2, -0.6 gives -0.4 / 0.8 =
    // -0.5. Both sides count as held, so a jump from one side straight to the other raises no
    // transition flag.
    value[i] = (v + t) / span;
    Apply(index, true);
  } else {
    value[i] = 0;
    Apply(index, false);
  }
}

bool GamepadState::CheckButton(int32_t code) const { return GamepadQuery(held, code); }
bool GamepadState::CheckButtonPressed(int32_t code) const { return GamepadQuery(pressed, code); }
bool GamepadState::CheckButtonReleased(int32_t code) const { return GamepadQuery(released, code); }

double GamepadState::GetValue(int32_t code) const {
  const int32_t index = GamepadIndex(code);
  return index < 0 ? 0 : value[static_cast<size_t>(index)];
}

double GamepadState::GetThreshold(int32_t code) const {
  const int32_t index = GamepadIndex(code);
  return index < 0 ? 0 : threshold[static_cast<size_t>(index)];
}

// Affects later SetButton and SetAxis calls only; the stored value and held flag stay until the
// next one.
void GamepadState::SetThreshold(int32_t code, double v) {
  const int32_t index = GamepadIndex(code);
  if (index >= 0) threshold[static_cast<size_t>(index)] = std::clamp(v, 0.0, 1.0);
}

int32_t GamepadState::GetHat(int32_t index) const {
  return index >= 0 && index < kGamepadHatCount ? hat[static_cast<size_t>(index)] : 0;
}

// A known name is overwritten in place, so each name has at most one entry.
void GamepadState::SetOption(std::string_view name, bool v) {
  for (Option& option : options) {
    if (option.name == name) {
      option.value = v ? 1 : 0;
      return;
    }
  }
  options.push_back(Option{std::string(name), static_cast<uint8_t>(v ? 1 : 0), 1});
}

bool GamepadState::GetOption(std::string_view name, bool* v) const {
  for (const Option& option : options) {
    if (option.name == name) {
      *v = option.value != 0;
      return true;
    }
  }
  // `*v` is left untouched here, so the caller must check the result before using it.
  return false;
}

// ---- The state

InputState::InputState() { ResetKeyMap(); }

InputState& InputState::Get() { return GetInputWorld().state; }

void InputState::Clear() {
  last_key = 0;
  key = 0;
  last_char = 0;
  key_held.fill(0);
  key_pressed.fill(0);
  key_released.fill(0);
  ResetKeyMap();
  for (MouseDevice& mouse : mice) {
    mouse.last_button = 0;
    mouse.button = 0;
    mouse.delta_x = mouse.delta_y = 0;
    mouse.wheel_x = mouse.wheel_y = 0;
    mouse.held.fill(0);
    mouse.pressed.fill(0);
    mouse.released.fill(0);
  }
  // This also drops each pad's thresholds and options, which scripts must then set again.
  for (GamepadState& pad : gamepads) ClearDevice(pad);
  for (TouchPoint& touch : touches) touch = TouchPoint{};
  BeginFrame();
}

void InputState::BeginFrame() {
  // A key that went down in an earlier frame becomes the last key now; a further key-down within
  // the frame moves it on in OnKeyDown.
  last_key = key;
  key_pressed.fill(0);
  key_released.fill(0);
  for (MouseDevice& mouse : mice) {
    mouse.delta_x = mouse.delta_y = 0;
    mouse.wheel_x = mouse.wheel_y = 0;
    mouse.pressed.fill(0);
    mouse.released.fill(0);
  }
  for (GamepadState& pad : gamepads) {
    pad.pressed.fill(0);
    pad.released.fill(0);
  }
  for (TouchPoint& touch : touches) {
    // A lifted touch keeps its slot until this point, so the frame that saw the lift can still
    // find it.
    if (touch.id != -1 && touch.ended != 0) touch.id = -1;
    touch.dx = touch.dy = 0;
  }
}

// The generic modifier codes reflect both sides: a generic code sets both sided ones, and a sided code sets
// the generic one from the pair.
void InputState::CoupleModifiers(int32_t code) {
  // Reads flags that the caller has just written, so it must run after them. Releasing 160 while
  // 161 is down leaves 16 held, because the generic flag is the OR of both sides.
  for (const ModifierCodes& m : kModifiers) {
    if (code == m.generic) {
      for (int32_t side : {m.left, m.right}) {
        key_held[side] = key_held[m.generic];
        key_pressed[side] = key_pressed[m.generic];
        key_released[side] = key_released[m.generic];
      }
      return;
    }
    if (code == m.left || code == m.right) {
      key_held[m.generic] = key_held[m.left] | key_held[m.right];
      key_pressed[m.generic] = key_pressed[m.left] | key_pressed[m.right];
      key_released[m.generic] = key_released[m.left] | key_released[m.right];
      return;
    }
  }
}

void InputState::OnKeyDown(uint32_t raw) {
  if (raw >= kKeyCount) return;
  const int32_t code = key_map[raw];
  // SetKeyMap stores negative targets as given, so the mapped code needs its own range check
  // before it can serve as an index.
  if (code < 0 || code >= kKeyCount) return;
  if (key != 0) last_key = key;
  key = code;
  key_held[code] = 1;
  key_pressed[code] = 1;
  CoupleModifiers(code);
}

void InputState::OnKeyUp(uint32_t raw) {
  if (raw >= kKeyCount) return;
  const int32_t code = key_map[raw];
  if (code < 0 || code >= kKeyCount) return;
  key_held[code] = 0;
  key_released[code] = 1;
  CoupleModifiers(code);
}

bool InputState::CheckKey(uint32_t code) const { return KeyQuery(key_held, code); }
bool InputState::CheckKeyPressed(uint32_t code) const { return KeyQuery(key_pressed, code); }
bool InputState::CheckKeyReleased(uint32_t code) const { return KeyQuery(key_released, code); }

// Like MouseDevice::ClearButton, this raises no released flag.
void InputState::ClearKey(int32_t code) {
  if (code >= 0 && code < kKeyCount) key_held[code] = 0;
}

int32_t InputState::GetKeyMap(int32_t raw) const {
  return raw >= 0 && raw < kKeyCount ? key_map[raw] : raw;
}

void InputState::SetKeyMap(int32_t raw, int32_t target) {
  if (raw >= 0 && raw < kKeyCount) key_map[raw] = target >= kKeyCount ? -1 : target;
}

void InputState::ResetKeyMap() { std::iota(key_map.begin(), key_map.end(), 0); }

void InputState::AppendKeyboardText(const char* text) {
  // Null text resets last_char but leaves the string as it is. The signed cast makes a non-ASCII
  // first byte negative: 0xC3 becomes -61.
  last_char = text == nullptr ? 0 : static_cast<int32_t>(static_cast<int8_t>(text[0]));
  if (text == nullptr) return;
  keyboard_string_ += text;
  // The end of the string is what gets cut, so once it is full new text is lost, not old. A string
  // that SetKeyboardString filled to 1024 bytes is trimmed to 1023 or fewer by the next append,
  // even an empty one.
  if (keyboard_string_.size() >= kKeyboardStringLimit) {
    CutAtCharacterBoundary(keyboard_string_, kKeyboardStringLimit - 1);
  }
}

void InputState::SetKeyboardString(std::string_view text) {
  keyboard_string_.assign(text);
  CutAtCharacterBoundary(keyboard_string_, kKeyboardStringLimit);
}

void InputState::KeyboardBackspace() {
  if (keyboard_string_.empty()) return;
  // Walks back from the last byte to the lead byte, so a two-byte character such as 0xC3 0xA9 goes
  // as a whole.
  size_t start = keyboard_string_.size() - 1;
  while (start > 0 && IsContinuationByte(keyboard_string_[start])) --start;
  // Bytes that follow no lead byte go one at a time.
  if (IsContinuationByte(keyboard_string_[start])) start = keyboard_string_.size() - 1;
  keyboard_string_.resize(start);
}

// Reuses the lowest free slot before growing the vector. Growing can move the elements, so a
// reference from GetVirtualKey must not be kept across this call.
int32_t InputState::AddVirtualKey() {
  size_t index = 0;
  while (index < virtual_keys_.size() && virtual_keys_[index].in_use != 0) ++index;
  if (index == virtual_keys_.size()) virtual_keys_.emplace_back();
  // Resets a reused slot, so the deleted key's rectangle and key code don't carry over.
  virtual_keys_[index] = VirtualKey{};
  virtual_keys_[index].in_use = 1;
  return static_cast<int32_t>(index);
}

void InputState::DeleteVirtualKey(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= virtual_keys_.size()) return;
  // The slot is only marked free, not erased, because erasing would shift the indices that callers
  // hold for later keys.
  virtual_keys_[static_cast<size_t>(index)].in_use = 0;
  // A key deleted under the pointer gets its key-up now. If that waited for the pointer-up, the
  // slot might have been reused and its key code changed, leaving the old key held.
  if (index == held_virtual_key) {
    OnKeyUp(static_cast<uint32_t>(virtual_keys_[static_cast<size_t>(index)].key));
    held_virtual_key = -1;
  }
}

bool InputState::IsVirtualKeyActive(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < virtual_keys_.size() &&
         virtual_keys_[static_cast<size_t>(index)].in_use != 0;
}

void InputState::VirtualKeyPointerDown(int32_t x, int32_t y) {
  // Only one virtual key is held at a time, so the previous one is released before the hit test,
  // even if the new position hits nothing.
  VirtualKeyPointerUp();
  for (size_t i = 0; i < virtual_keys_.size(); ++i) {
    const VirtualKey& v = virtual_keys_[i];
    // Right and bottom edges are exclusive: left 0 and right 32 cover x from 0 to 31, so keys that
    // share an edge don't both match. Where keys overlap, the lowest index wins.
    if (v.in_use != 0 && v.left <= x && x < v.right && v.top <= y && y < v.bottom) {
      OnKeyDown(static_cast<uint32_t>(v.key));
      held_virtual_key = static_cast<int32_t>(i);
      return;
    }
  }
}

void InputState::VirtualKeyPointerUp() {
  if (held_virtual_key == -1) return;
  OnKeyUp(static_cast<uint32_t>(virtual_keys_[static_cast<size_t>(held_virtual_key)].key));
  held_virtual_key = -1;
}

void InputState::ClearDevice(GamepadState& pad) {
  pad.held.fill(0);
  pad.pressed.fill(0);
  pad.released.fill(0);
  pad.value.fill(0);
  // With thresholds at 0, any value above 0 counts as down again.
  pad.threshold.fill(0);
  pad.hat.fill(0);
  pad.options.clear();
}

void InputState::OnTouchDown(int32_t id, int32_t x, int32_t y) {
  for (TouchPoint& touch : touches) {
    // Takes the first free slot; when all are in use the touch is dropped, and its later motion
    // finds no slot to update. A touch that ended this frame still occupies its slot.
    if (touch.id == -1) {
      touch = TouchPoint{id, 0, x, y, 0, 0};
      return;
    }
  }
}

void InputState::OnTouchUp(int32_t id) {
  for (TouchPoint& touch : touches) {
    if (touch.id == id) {
      touch.ended = 1;
      return;
    }
  }
}

void InputState::OnTouchMotion(int32_t id, int32_t x, int32_t y, int32_t dx, int32_t dy) {
  for (TouchPoint& touch : touches) {
    // Ended touches are skipped, so if an id is reused within the frame its motion goes to the new
    // touch and the lifted one keeps its last position.
    if (touch.id == id && touch.ended == 0) {
      touch.x = x;
      touch.y = y;
      touch.dx = dx;
      touch.dy = dy;
      return;
    }
  }
}

// Also finds a touch that ended this frame; `ended` in the copy tells the two cases apart.
// `*point` is written only on success.
bool InputState::FindTouch(int32_t id, TouchPoint* point) const {
  for (const TouchPoint& touch : touches) {
    if (touch.id == id) {
      *point = touch;
      return true;
    }
  }
  return false;
}

}  // namespace zt
