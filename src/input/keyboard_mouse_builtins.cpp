// The keyboard and mouse builtins and the variables that expose the keyboard and pointer device 0: thin
// views of the input state. Out-of-range keys and buttons read false, change nothing, or echo the value.
#include <string_view>

#include "core/boxes.h"
#include "input/input.h"
#include "input/input_state.h"
#include "objects/instance.h"
#include "script/binding.h"
#include "shell/window_queries.h"

namespace zt {
namespace {

InputState& State() { return InputState::Get(); }
MouseDevice& Mouse() { return State().mice[0]; }

// Negative codes become large unsigned ones, which every key query answers false.
uint32_t KeyCode(int32_t key) { return static_cast<uint32_t>(key); }

// ---- Variables

int32_t keyboard_key() { return State().key; }
void keyboard_key_set(int32_t v) { State().key = v; }
int32_t keyboard_lastkey() { return State().last_key; }
void keyboard_lastkey_set(int32_t v) { State().last_key = v; }

// One byte: the low 8 bits of the stored character, which holds a text's first byte sign-extended.
QXString* keyboard_lastchar() {
  const char byte = static_cast<char>(State().last_char & 0xFF);
  return byte == 0 ? QXString::FromStringView(nullptr, 0) : QXString::FromStringView(&byte, 1);
}
void keyboard_lastchar_set(std::string_view v) {
  State().last_char = v.empty() ? 0 : static_cast<int32_t>(static_cast<int8_t>(v.front()));
}

QXString* keyboard_string() {
  const std::string& text = State().keyboard_string();
  return QXString::FromStringView(text.data(), text.size());
}
void keyboard_string_set(std::string_view v) { State().SetKeyboardString(v); }

int32_t mouse_button() { return Mouse().button; }
void mouse_button_set(int32_t v) { Mouse().button = v; }
int32_t mouse_lastbutton() { return Mouse().last_button; }
void mouse_lastbutton_set(int32_t v) { Mouse().last_button = v; }

// The pointer as the calling instance sees it: in GUI coordinates on a screen-space UI layer, through the view
// it falls in on another UI layer, else through the views into the room.
PointD MousePositionFor(This self) {
  const CInstance* instance = ValueAsCInstance(self.value);
  if (instance != nullptr && instance->IsOnScreenSpaceUILayer()) return GetMouseCameraPosition();
  if (instance != nullptr && instance->IsOnUILayer()) return GetDeviceMouseRoomPosition();
  return GetWindowViewsMousePosition();
}
double mouse_x(This self) { return static_cast<int32_t>(MousePositionFor(self).x); }
double mouse_y(This self) { return static_cast<int32_t>(MousePositionFor(self).y); }

// ---- Keyboard

void io_clear() { State().Clear(); }
bool keyboard_check(int32_t key) { return State().CheckKey(KeyCode(key)); }
bool keyboard_check_pressed(int32_t key) { return State().CheckKeyPressed(KeyCode(key)); }
bool keyboard_check_released(int32_t key) { return State().CheckKeyReleased(KeyCode(key)); }
void keyboard_clear(int32_t key) { State().ClearKey(key); }
bool keyboard_get_numlock() { return GetNumLockState(); }
void keyboard_set_numlock(bool enable) { SetNumLockState(enable); }
void keyboard_key_press(int32_t key) { SynthesiseKeyDown(key); }
void keyboard_key_release(int32_t key) { SynthesiseKeyUp(key); }
int32_t keyboard_get_map(int32_t key) { return State().GetKeyMap(key); }
// A target outside 0-255 maps the key to no key.
void keyboard_set_map(int32_t old_key, int32_t new_key) {
  State().SetKeyMap(old_key, new_key >= 0 && new_key < kKeyCount ? new_key : -1);
}
void keyboard_unset_map() { State().ResetKeyMap(); }

// ---- Mouse

bool mouse_check_button(int32_t button) { return Mouse().CheckButton(button); }
bool mouse_check_button_pressed(int32_t button) { return Mouse().CheckButtonPressed(button); }
bool mouse_check_button_released(int32_t button) { return Mouse().CheckButtonReleased(button); }
void mouse_clear(int32_t button) { Mouse().ClearButton(button); }
bool mouse_wheel_up() { return Mouse().wheel_y > 0; }
bool mouse_wheel_down() { return Mouse().wheel_y < 0; }

constexpr Builtin kInputBuiltins[] = {
    BindAccessor<keyboard_key, keyboard_key_set, "keyboard_key">(),
    BindAccessor<keyboard_lastkey, keyboard_lastkey_set, "keyboard_lastkey">(),
    BindAccessor<keyboard_lastchar, keyboard_lastchar_set, "keyboard_lastchar">(),
    BindAccessor<keyboard_string, keyboard_string_set, "keyboard_string">(),
    BindAccessor<mouse_button, mouse_button_set, "mouse_button">(),
    BindAccessor<mouse_lastbutton, mouse_lastbutton_set, "mouse_lastbutton">(),
    BindAccessor<mouse_x, nullptr, "mouse_x">(),
    BindAccessor<mouse_y, nullptr, "mouse_y">(),
    Bind<io_clear, "io_clear">(),
    Bind<keyboard_check, "keyboard_check", "key">(),
    Bind<keyboard_check, "keyboard_check_direct", "key">(),
    Bind<keyboard_check_pressed, "keyboard_check_pressed", "key">(),
    Bind<keyboard_check_released, "keyboard_check_released", "key">(),
    Bind<keyboard_clear, "keyboard_clear", "key">(),
    Bind<keyboard_get_numlock, "keyboard_get_numlock">(),
    Bind<keyboard_set_numlock, "keyboard_set_numlock", "enable">(),
    Bind<keyboard_key_press, "keyboard_key_press", "key">(),
    Bind<keyboard_key_release, "keyboard_key_release", "key">(),
    Bind<keyboard_get_map, "keyboard_get_map", "key">(),
    Bind<keyboard_set_map, "keyboard_set_map", "old_key", "new_key">(),
    Bind<keyboard_unset_map, "keyboard_unset_map">(),
    Bind<mouse_check_button, "mouse_check_button", "button">(),
    Bind<mouse_check_button_pressed, "mouse_check_button_pressed", "button">(),
    Bind<mouse_check_button_released, "mouse_check_button_released", "button">(),
    Bind<mouse_clear, "mouse_clear", "button">(),
    Bind<mouse_wheel_up, "mouse_wheel_up">(),
    Bind<mouse_wheel_down, "mouse_wheel_down">(),
};

}  // namespace

extern const BuiltinFamily kInputFamily = {"Keyboard and mouse", FunctionLanguage::Script, nullptr, kInputBuiltins};

}  // namespace zt
