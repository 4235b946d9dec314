// The input family: the variables that expose the keyboard and pointer device 0, the keyboard, mouse,
// pointer-device, gamepad, clipboard, virtual-key and gesture-setting builtins, and input recording; thin
// views of the input state and the opened controllers. Out-of-range devices, keys and buttons read false,
// 0 or "", change nothing, or echo the value; only a bad virtual key handle raises an error.
#include <cmath>
#include <string_view>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/script_errors.h"
#include "input/gamepads.h"
#include "input/input.h"
#include "input/input_recorder.h"
#include "input/input_state.h"
#include "input/input_world.h"
#include "input/pointer_positions.h"
#include "objects/instance.h"
#include "script/binding.h"
#include "script/script.h"

namespace zt {
namespace {

// Serves script code by passing its calls and variable accesses to the shared InputState, the
// input world's backend and gesture settings, and the input recorder. The rows of kInputBuiltins
// tie script names and argument names to the functions, and kInputFamily hands that table and the
// enum groups to the script layer. State() returns the same state that the event handlers fill, so
// a setter here changes what later reads return. Pointer and pad functions first turn a device
// number into a record pointer, and a null pointer yields the default answer. The clipboard
// functions at the end serve C++ callers and check for a backend first.
InputState& State() { return InputState::Get(); }
// Device 0 stands for the mouse in the builtins that take no device number. Mouse events that name
// device 0 update the same record.
MouseDevice& Mouse() { return State().mice[0]; }

// Negative codes become large unsigned ones, which every key query answers false.
uint32_t KeyCode(int32_t key) { return static_cast<uint32_t>(key); }

// ---- Variables

int32_t keyboard_key() { return State().key; }
// Stores the number as given, with no range check. To act as if a key were pressed, scripts use
// keyboard_key_press instead.
void keyboard_key_set(int32_t v) { State().key = v; }
int32_t keyboard_lastkey() { return State().last_key; }
void keyboard_lastkey_set(int32_t v) { State().last_key = v; }

// One byte: the low 8 bits of the stored character, which holds a text's first byte sign-extended.
QXString* keyboard_lastchar() {
  // The mask undoes the sign extension: a stored -61 is 0xFFFFFFC3, and the low byte is 0xC3. For
  // a character of several UTF-8 bytes this is the first byte alone.
  const char byte = static_cast<char>(State().last_char & 0xFF);
  // Zero means that there is no character, so it reads as "" and not as a one-byte string holding
  // a NUL.
  return byte == 0 ? QXString::FromStringView(nullptr, 0) : QXString::FromStringView(&byte, 1);
}
void keyboard_lastchar_set(std::string_view v) {
  // The empty check must come first, since front() on an empty view is undefined. Going through
  // int8_t gives the same sign extension whether or not char is signed on the platform: "Hi"
  // stores 72, and a first byte of 0xC3 stores -61. An empty text stores 0, which reads back as
  // "".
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
  // A caller that is not an instance gives null here, and the room position through the window
  // views is used.
  const CInstance* instance = ValueAsCInstance(self.value);
  // The narrower test comes first, so that the next one has to deal only with the UI layers that
  // are not in screen space.
  if (instance != nullptr && instance->IsOnScreenSpaceUILayer()) return GetMouseCameraPosition();
  if (instance != nullptr && instance->IsOnUILayer()) return GetDeviceMouseRoomPosition();
  return GetWindowViewsMousePosition();
}
// The cast drops the fraction toward zero: 12.9 reads 12 and -0.5 reads 0. The position is worked
// out anew on each read and depends on the calling instance, so two instances can read different
// values in the same step.
double mouse_x(This self) { return static_cast<int32_t>(MousePositionFor(self).x); }
double mouse_y(This self) { return static_cast<int32_t>(MousePositionFor(self).y); }

// ---- Keyboard

void io_clear() { State().Clear(); }
// Also bound as keyboard_check_direct, so both names give the same answer. A key of -1 reaches the
// query as 4294967295.
bool keyboard_check(int32_t key) { return State().CheckKey(KeyCode(key)); }
bool keyboard_check_pressed(int32_t key) { return State().CheckKeyPressed(KeyCode(key)); }
bool keyboard_check_released(int32_t key) { return State().CheckKeyReleased(KeyCode(key)); }
// The number goes on signed, without KeyCode, so dealing with a key out of range is left to
// ClearKey.
void keyboard_clear(int32_t key) { State().ClearKey(key); }
bool keyboard_get_numlock() { return GetNumLockState(); }
void keyboard_set_numlock(bool enable) { SetNumLockState(enable); }
// Sends the key down and nothing more. The matching key up is a separate call to
// keyboard_key_release.
void keyboard_key_press(int32_t key) { SynthesiseKeyDown(key); }
void keyboard_key_release(int32_t key) { SynthesiseKeyUp(key); }
int32_t keyboard_get_map(int32_t key) { return State().GetKeyMap(key); }
// A target outside 0-255 maps the key to no key.
void keyboard_set_map(int32_t old_key, int32_t new_key) {
  // 0 is a valid target and is kept, while a target of 300 is stored as -1. The source key is
  // passed on unchecked, so its range is SetKeyMap's concern.
  State().SetKeyMap(old_key, new_key >= 0 && new_key < kKeyCount ? new_key : -1);
}
void keyboard_unset_map() { State().ResetKeyMap(); }

// ---- Mouse

bool mouse_check_button(int32_t button) { return Mouse().CheckButton(button); }
bool mouse_check_button_pressed(int32_t button) { return Mouse().CheckButtonPressed(button); }
bool mouse_check_button_released(int32_t button) { return Mouse().CheckButtonReleased(button); }
void mouse_clear(int32_t button) { Mouse().ClearButton(button); }
// Only the sign of the vertical wheel movement counts, not its size. At 0 both wheel queries are
// false, and they can't both be true for the same stored value.
bool mouse_wheel_up() { return Mouse().wheel_y > 0; }
bool mouse_wheel_down() { return Mouse().wheel_y < 0; }

// ---- Pointer devices 0-9; others read false or 0

MouseDevice* MouseOf(int32_t device) {
  // The range test has to come before the cast: -1 as a size_t would be a huge index. Callers must
  // test the result for null before using it.
  return device >= 0 && device < kMouseDeviceCount ? &State().mice[static_cast<size_t>(device)] : nullptr;
}

// One body serves the down, pressed and released queries, with the MouseDevice method chosen at
// compile time in the builtin table. A further query needs just a const method with this signature
// and a table row.
template <bool (MouseDevice::*Check)(int32_t) const>
bool DeviceCheck(int32_t device, int32_t button) {
  const MouseDevice* mouse = MouseOf(device);
  // The null test short-circuits, so a device number without a record answers false and the method
  // isn't called.
  return mouse != nullptr && (mouse->*Check)(button);
}

// Rounds toward zero, so -3.7 becomes -3, and the result stays a double, without the 32-bit
// conversion that mouse_x and mouse_y make.
double Whole(double v) { return std::trunc(v); }
// Takes no calling instance, so the UI layer of the caller plays no part, unlike in mouse_x. The
// device is checked before the position is asked for, so the position function gets only numbers
// that have a record.
double device_mouse_x(int32_t device) { return MouseOf(device) ? Whole(GetDeviceViewsMousePosition(device).x) : 0; }
double device_mouse_y(int32_t device) { return MouseOf(device) ? Whole(GetDeviceViewsMousePosition(device).y) : 0; }
// Returns the stored position with no view or GUI conversion and no rounding step.
double device_mouse_raw_x(int32_t device) { return MouseOf(device) ? MouseOf(device)->x : 0; }
double device_mouse_raw_y(int32_t device) { return MouseOf(device) ? MouseOf(device)->y : 0; }
// Same device check and rounding as device_mouse_x, but the result is in GUI coordinates and not
// in room coordinates.
double device_mouse_x_to_gui(int32_t device) {
  return MouseOf(device) ? Whole(GetDeviceMouseGUIPosition(device).x) : 0;
}
double device_mouse_y_to_gui(int32_t device) {
  return MouseOf(device) ? Whole(GetDeviceMouseGUIPosition(device).y) : 0;
}
// Assigns through the returned reference. It is one switch with no device number, not a setting
// per pointer device.
void device_mouse_dbclick_enable(bool enable) { DoubleClickAsRightButton() = enable; }

// ---- What this platform has not: on-screen keyboard, tilt, keypad

void DoNothing() {}
// Bound to the x, y and z tilt names, so scripts that read the tilt get 0 on all three axes.
double NoTilt() { return 0; }
bool device_is_keypad_open() { return false; }
// The four unnamed parameters match the four argument names in the builtin table, so a script can
// make the full call though the values are ignored.
void keyboard_virtual_show(int32_t, int32_t, int32_t, bool) {}

// ---- Virtual keys

int32_t virtual_key_add(int32_t x, int32_t y, int32_t width, int32_t height, int32_t key) {
  // The index is the handle that scripts keep and pass to the other virtual key builtins.
  const int32_t index = State().AddVirtualKey();
  VirtualKey& v = State().GetVirtualKey(index);
  v.left = x;
  v.top = y;
  v.width = width;
  v.height = height;
  // The far edges are stored next to the size: x 10 with width 50 gives right 60, and y 20 with
  // height 30 gives bottom 50. Code that moves or resizes a key must update both forms together.
  v.right = x + width;
  v.bottom = y + height;
  v.key = key;
  // A new key starts hidden, and the script has to call virtual_key_show before it counts as
  // visible.
  v.visible = 0;
  return index;
}

// The common gate for handles that come from scripts. Delete, show and hide go through it, so an
// inactive index raises the script error before GetVirtualKey is reached.
VirtualKey& ActiveVirtualKey(int32_t index) {
  if (!State().IsVirtualKeyActive(index)) RaiseError("Illegal virtual key handle");
  return State().GetVirtualKey(index);
}
void virtual_key_delete(int32_t index) {
  // Called just for its check, and the returned reference is dropped. Without it an inactive
  // handle would reach DeleteVirtualKey.
  ActiveVirtualKey(index);
  State().DeleteVirtualKey(index);
}
// Changes only the flag. The rectangle and key code stay, so a hidden key can be shown again
// without being added anew.
void virtual_key_show(int32_t index) { ActiveVirtualKey(index).visible = 1; }
void virtual_key_hide(int32_t index) { ActiveVirtualKey(index).visible = 0; }

// ---- Gamepads: state records 0-3, slots by index

GamepadState* PadOf(int32_t device) {
  // A pointer says that a state record exists for this number, not that a controller is connected.
  // As with MouseOf, the range is tested before the cast to an index.
  return device >= 0 && device < kGamepadCount ? &State().gamepads[static_cast<size_t>(device)] : nullptr;
}
// Thresholds are stored per code. These two codes are the ones that the button threshold builtins
// write.
constexpr int32_t kShoulderLB = 32775, kShoulderRB = 32776;
// The four axis codes that share the single deadzone a script sets.
constexpr int32_t kAxisLH = 32785, kAxisLV = 32786, kAxisRH = 32787, kAxisRV = 32788;

// Takes a const reference so that it also accepts a returned temporary, which lives until the
// calling expression ends.
QXString* Text(const std::string& text) { return QXString::FromStringView(text.data(), text.size()); }

bool gamepad_is_supported() { return true; }
// The number of state records, which is a constant. It doesn't change as controllers come and go,
// so scripts test each device with gamepad_is_connected.
double gamepad_get_device_count() { return kGamepadCount; }
// Asks the opened controllers, not the state records, so a device number can have a readable
// record and still be unconnected.
bool gamepad_is_connected(int32_t device) { return GetInputWorld().gamepads.Connected(device) != nullptr; }
QXString* gamepad_get_description(int32_t device) { return Text(GetGamepadDescription(device)); }
double gamepad_get_button_threshold(int32_t device) {
  const GamepadState* pad = PadOf(device);
  // One code can answer for both, because the setter gives the two shoulder codes the same value:
  // after setting 0.3, each holds 0.3 and this returns 0.3.
  return pad != nullptr ? pad->GetThreshold(kShoulderLB) : 0;
}
void gamepad_set_button_threshold(int32_t device, double threshold) {
  if (GamepadState* pad = PadOf(device)) {
    // Both codes must be written together, since the getter looks at the first one only.
    for (int32_t code : {kShoulderLB, kShoulderRB}) pad->SetThreshold(code, threshold);
  }
}
double gamepad_get_axis_deadzone(int32_t device) {
  const GamepadState* pad = PadOf(device);
  // Reads one axis on behalf of all four, which holds as long as the setter below writes them
  // together.
  return pad != nullptr ? pad->GetThreshold(kAxisRH) : 0;
}
void gamepad_set_axis_deadzone(int32_t device, double deadzone) {
  if (GamepadState* pad = PadOf(device)) {
    // If an axis were left out of this list, it would keep its former deadzone while the getter
    // reported the new one.
    for (int32_t code : {kAxisRH, kAxisRV, kAxisLH, kAxisLV}) pad->SetThreshold(code, deadzone);
  }
}

// The count depends on whether the device has a record, not on what the connected controller
// offers. The button and axis counts both use kGamepadCodeCount, as buttons and axes are read
// through the same codes.
template <int32_t kCount>
double PadCount(int32_t device) {
  return PadOf(device) != nullptr ? kCount : 0;
}

// The pad counterpart of DeviceCheck: the table picks the GamepadState method, and a pad without a
// record answers false.
template <bool (GamepadState::*Check)(int32_t) const>
bool PadCheck(int32_t device, int32_t code) {
  const GamepadState* pad = PadOf(device);
  return pad != nullptr && (pad->*Check)(code);
}
// Also bound as gamepad_axis_value, so the axis argument there is a pad code of the same kind as a
// button's.
double gamepad_button_value(int32_t device, int32_t code) {
  const GamepadState* pad = PadOf(device);
  return pad != nullptr ? pad->GetValue(code) : 0;
}
double gamepad_hat_value(int32_t device, int32_t hat) {
  const GamepadState* pad = PadOf(device);
  return pad != nullptr ? pad->GetHat(hat) : 0;
}

void gamepad_remove_mapping(int32_t index) { RestoreGamepadMapping(index); }
// The mapping and GUID builtins pass their index straight on without PadOf, because they concern
// controller slots and not state records.
void gamepad_test_mapping(int32_t index, std::string_view mapping) { TestGamepadMapping(index, mapping); }
QXString* gamepad_get_mapping(int32_t index) { return Text(GetGamepadMappingString(index)); }
QXString* gamepad_get_guid(int32_t index) { return Text(GetGamepadGUIDString(index)); }
// Both motor strengths are passed on as the script gave them, with no clamping here.
void gamepad_set_vibration(int32_t device, double left, double right) { SetGamepadVibration(device, left, right); }
// Bound under both spellings, color and colour. It stores the value in the pad's record and makes
// no call to the controller itself.
void gamepad_set_colour(int32_t device, Colour colour) {
  if (GamepadState* pad = PadOf(device)) pad->colour = colour.value;
}
// The value is converted only for a pad that has a record.
void gamepad_set_option(int32_t device, std::string_view name, ztval value) {
  if (GamepadState* pad = PadOf(device)) pad->SetOption(name, ValueToBool(value));
}
bool gamepad_get_option(int32_t device, std::string_view name) {
  const GamepadState* pad = PadOf(device);
  bool value = false;
  // The order matters: GetOption fills value before the last operand reads it. False can therefore
  // mean no record, an option that wasn't found, or an option that is off.
  return pad != nullptr && pad->GetOption(name, &value) && value;
}

// ---- Clipboard and the desktop pointer

platform::InputBackend& Backend() { return *GetInputWorld().backend; }
QXString* clipboard_get_text() { return Text(Backend().ClipboardText()); }
bool clipboard_has_text() { return Backend().HasClipboardText(); }
// The backend takes an owned string, while the script layer supplies a view, so the text is copied
// into one for the call.
void clipboard_set_text(std::string_view text) { Backend().SetClipboardText(std::string(text)); }
// Returns what device 0's record holds and doesn't ask the desktop at the time of the call.
int32_t display_mouse_get_x() { return Mouse().display_x; }
int32_t display_mouse_get_y() { return Mouse().display_y; }
// Moves the pointer through the backend and leaves the stored display_x and display_y alone, so a
// read straight after need not show the new place.
void display_mouse_set(int32_t x, int32_t y) { Backend().WarpMouseGlobal(x, y); }

// ---- Gesture settings: times in whole microseconds, distances and angles as f32

GestureSettings& Gestures() { return GetInputWorld().gestures.mutable_settings(); }
// Seconds from scripts become whole microseconds: 0.25 gives 250000, and 0.0000019 gives 1, as the
// rest is cut off toward zero.
int64_t Microseconds(double seconds) { return static_cast<int64_t>(std::trunc(seconds * 1000000.0)); }

// The field is a template argument of type int64_t, so binding one of the float distances or
// angles here by mistake doesn't compile.
template <int64_t GestureSettings::*Field>
void SetGestureTime(double time) {
  Gestures().*Field = Microseconds(time);
}
// The inverse of SetGestureTime: 250000 reads back as 0.25. Parts of a microsecond dropped by the
// setter don't come back.
template <int64_t GestureSettings::*Field>
double GetGestureTime() {
  return static_cast<double>(Gestures().*Field) / 1000000.0;
}
// Narrowing to float loses digits, so a script that sets 0.1 reads back about 0.1000000015.
// Scripts shouldn't compare the two for equality.
template <float GestureSettings::*Field>
void SetGestureValue(double value) {
  Gestures().*Field = static_cast<float>(value);
}
template <float GestureSettings::*Field>
double GetGestureValue() {
  return Gestures().*Field;
}
// Takes and returns a switch, not a number of taps. As with the other gesture builtins, the name
// without "get" is the setter.
void gesture_tap_count(bool enable) { Gestures().tap_count = enable; }
bool gesture_get_tap_count() { return Gestures().tap_count; }

// ---- Input recording

void debug_input_record(int32_t filter) { GetInputRecorder().StartRecording(static_cast<uint32_t>(filter)); }
// The recorder's result code is dropped, so a script can't tell from the call whether there was a
// recording to save.
void debug_input_save(std::string_view file_name) { GetInputRecorder().Save(file_name); }
// Loads the file and checks its header, but replays no event yet. Events follow from the
// recorder's step callback, and a refused file gives the script no result.
void debug_input_playback(std::string_view file_name) { GetInputRecorder().StartPlayback(file_name); }

// ---- Constants

constexpr EnumMember kVirtualKeyboardType[] = {{"kbv_type_default", 0}, {"kbv_type_ascii", 1},
    {"kbv_type_url", 2}, {"kbv_type_email", 3}, {"kbv_type_numbers", 4}, {"kbv_type_phone", 5},
    {"kbv_type_phone_name", 6}};
// These numbers fit the return_key_type argument of keyboard_virtual_show, which ignores it here.
// Defining them lets scripts that use the names run unchanged.
constexpr EnumMember kVirtualKeyboardReturnType[] = {{"kbv_returnkey_default", 0}, {"kbv_returnkey_go", 1},
    {"kbv_returnkey_google", 2}, {"kbv_returnkey_join", 3}, {"kbv_returnkey_next", 4}, {"kbv_returnkey_route", 5},
    {"kbv_returnkey_search", 6}, {"kbv_returnkey_send", 7}, {"kbv_returnkey_yahoo", 8}, {"kbv_returnkey_done", 9},
    {"kbv_returnkey_continue", 10}, {"kbv_returnkey_emergency", 11}};
constexpr EnumMember kVirtualKeyboardAutoCapitalizeType[] = {{"kbv_autocapitalize_none", 0},
    {"kbv_autocapitalize_words", 1}, {"kbv_autocapitalize_sentences", 2}, {"kbv_autocapitalize_characters", 3}};
// Added to the group the core constants made, which keeps its mb_* members.
constexpr EnumMember kMouseButtonExtras[] = {{"m_axisx", 40960}, {"m_axisx_gui", 40962}, {"m_axisy", 40961},
    {"m_axisy_gui", 40963}, {"m_scroll_down", 40965}, {"m_scroll_up", 40964}, {"mb_side1", 4}, {"mb_side2", 5}};
// Single bits that a script can add up: 1 + 4 = 5 names mouse and keyboard. The recorder's touch
// handlers write nothing, so bit 2 brings no touch records into a file.
constexpr EnumMember kDebugInputFilter[] = {{"debug_input_filter_mouse", 1}, {"debug_input_filter_touch", 2},
    {"debug_input_filter_keyboard", 4}};
// A new enum array takes effect only once it has a row here, since DefineInputGroups walks this
// table.
constexpr EnumGroup kInputGroups[] = {
    {"ZTVirtualKeyboardType", kVirtualKeyboardType, true},
    {"ZTVirtualKeyboardReturnType", kVirtualKeyboardReturnType, true},
    {"ZTVirtualKeyboardAutoCapitalizeType", kVirtualKeyboardAutoCapitalizeType, true},
    {"ZTMouseButton", kMouseButtonExtras, true},
    {"ZTDebugInputFilter", kDebugInputFilter, true},
};
// Handed to the script layer as a function pointer in kInputFamily, and not called from this file.
void DefineInputGroups() {
  for (const EnumGroup& group : kInputGroups) DefineEnumGroup(group);
}

using GS = GestureSettings;
using MD = MouseDevice;
using GP = GamepadState;

// A null setter, as for mouse_x and mouse_y, marks a variable that has no write function. Names
// after the script name label the arguments in the order of the C++ parameters, so reordering a
// function's parameters means reordering its row. Several rows may share one function, as the two
// colour spellings do.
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
    Bind<keyboard_virtual_show, "keyboard_virtual_show", "keyboard_type", "return_key_type",
         "autocapitalization_type", "predictive_text_enabled">(),
    Bind<DoNothing, "keyboard_virtual_hide">(),
    Bind<DoNothing, "keyboard_virtual_status">(),
    Bind<DoNothing, "keyboard_virtual_height">(),
    Bind<virtual_key_add, "virtual_key_add", "x", "y", "width", "height", "key">(),
    Bind<virtual_key_delete, "virtual_key_delete", "index">(),
    Bind<virtual_key_show, "virtual_key_show", "index">(),
    Bind<virtual_key_hide, "virtual_key_hide", "index">(),
    Bind<keyboard_get_map, "keyboard_get_map", "key">(),
    Bind<keyboard_set_map, "keyboard_set_map", "old_key", "new_key">(),
    Bind<keyboard_unset_map, "keyboard_unset_map">(),
    Bind<mouse_check_button, "mouse_check_button", "button">(),
    Bind<mouse_check_button_pressed, "mouse_check_button_pressed", "button">(),
    Bind<mouse_check_button_released, "mouse_check_button_released", "button">(),
    Bind<mouse_clear, "mouse_clear", "button">(),
    Bind<mouse_wheel_up, "mouse_wheel_up">(),
    Bind<mouse_wheel_down, "mouse_wheel_down">(),
    Bind<DeviceCheck<&MD::CheckButton>, "device_mouse_check_button", "device", "button">(),
    Bind<DeviceCheck<&MD::CheckButtonPressed>, "device_mouse_check_button_pressed", "device", "button">(),
    Bind<DeviceCheck<&MD::CheckButtonReleased>, "device_mouse_check_button_released", "device", "button">(),
    Bind<device_mouse_x, "device_mouse_x", "device">(),
    Bind<device_mouse_y, "device_mouse_y", "device">(),
    Bind<device_mouse_raw_x, "device_mouse_raw_x", "device">(),
    Bind<device_mouse_raw_y, "device_mouse_raw_y", "device">(),
    Bind<device_mouse_x_to_gui, "device_mouse_x_to_gui", "device">(),
    Bind<device_mouse_y_to_gui, "device_mouse_y_to_gui", "device">(),
    Bind<device_mouse_dbclick_enable, "device_mouse_dbclick_enable", "enable">(),
    Bind<NoTilt, "device_get_tilt_x">(),
    Bind<NoTilt, "device_get_tilt_y">(),
    Bind<NoTilt, "device_get_tilt_z">(),
    Bind<device_is_keypad_open, "device_is_keypad_open">(),
    Bind<gamepad_is_supported, "gamepad_is_supported">(),
    Bind<gamepad_get_device_count, "gamepad_get_device_count">(),
    Bind<gamepad_is_connected, "gamepad_is_connected", "device">(),
    Bind<gamepad_get_description, "gamepad_get_description", "device">(),
    Bind<gamepad_get_button_threshold, "gamepad_get_button_threshold", "device">(),
    Bind<gamepad_set_button_threshold, "gamepad_set_button_threshold", "device", "threshold">(),
    Bind<gamepad_get_axis_deadzone, "gamepad_get_axis_deadzone", "device">(),
    Bind<gamepad_set_axis_deadzone, "gamepad_set_axis_deadzone", "device", "deadzone">(),
    Bind<PadCount<kGamepadCodeCount>, "gamepad_button_count", "device">(),
    Bind<PadCheck<&GP::CheckButton>, "gamepad_button_check", "device", "button">(),
    Bind<PadCheck<&GP::CheckButtonPressed>, "gamepad_button_check_pressed", "device", "button">(),
    Bind<PadCheck<&GP::CheckButtonReleased>, "gamepad_button_check_released", "device", "button">(),
    Bind<gamepad_button_value, "gamepad_button_value", "device", "button">(),
    Bind<PadCount<kGamepadCodeCount>, "gamepad_axis_count", "device">(),
    Bind<gamepad_button_value, "gamepad_axis_value", "device", "axisIndex">(),
    Bind<PadCount<kGamepadHatCount>, "gamepad_hat_count", "device">(),
    Bind<gamepad_hat_value, "gamepad_hat_value", "device", "hatindex">(),
    Bind<gamepad_remove_mapping, "gamepad_remove_mapping", "index">(),
    Bind<gamepad_test_mapping, "gamepad_test_mapping", "index", "mapping_string">(),
    Bind<gamepad_get_mapping, "gamepad_get_mapping", "index">(),
    Bind<gamepad_get_guid, "gamepad_get_guid", "index">(),
    Bind<gamepad_set_vibration, "gamepad_set_vibration", "device", "left_motor", "right_motor">(),
    Bind<gamepad_set_colour, "gamepad_set_color", "device", "col">(),
    Bind<gamepad_set_colour, "gamepad_set_colour", "device", "col">(),
    Bind<gamepad_set_option, "gamepad_set_option", "device", "option_name", "value">(),
    Bind<gamepad_get_option, "gamepad_get_option", "device", "option_name">(),
    Bind<DoNothing, "gamepad_enumerate">(),
    Bind<clipboard_get_text, "clipboard_get_text">(),
    Bind<clipboard_has_text, "clipboard_has_text">(),
    Bind<clipboard_set_text, "clipboard_set_text", "text">(),
    Bind<display_mouse_get_x, "display_mouse_get_x">(),
    Bind<display_mouse_get_y, "display_mouse_get_y">(),
    Bind<display_mouse_set, "display_mouse_set", "x", "y">(),
    Bind<SetGestureTime<&GS::drag_time>, "gesture_drag_time", "time">(),
    Bind<SetGestureValue<&GS::drag_distance>, "gesture_drag_distance", "distance">(),
    Bind<SetGestureValue<&GS::flick_speed>, "gesture_flick_speed", "speed">(),
    Bind<SetGestureTime<&GS::double_tap_time>, "gesture_double_tap_time", "time">(),
    Bind<SetGestureValue<&GS::double_tap_distance>, "gesture_double_tap_distance", "distance">(),
    Bind<SetGestureValue<&GS::pinch_distance>, "gesture_pinch_distance", "distance">(),
    Bind<SetGestureValue<&GS::pinch_angle_towards>, "gesture_pinch_angle_towards", "angle">(),
    Bind<SetGestureValue<&GS::pinch_angle_away>, "gesture_pinch_angle_away", "angle">(),
    Bind<SetGestureTime<&GS::rotate_time>, "gesture_rotate_time", "time">(),
    Bind<SetGestureValue<&GS::rotate_angle>, "gesture_rotate_angle", "angle">(),
    Bind<gesture_tap_count, "gesture_tap_count", "enable">(),
    Bind<GetGestureTime<&GS::drag_time>, "gesture_get_drag_time">(),
    Bind<GetGestureValue<&GS::drag_distance>, "gesture_get_drag_distance">(),
    Bind<GetGestureValue<&GS::flick_speed>, "gesture_get_flick_speed">(),
    Bind<GetGestureTime<&GS::double_tap_time>, "gesture_get_double_tap_time">(),
    Bind<GetGestureValue<&GS::double_tap_distance>, "gesture_get_double_tap_distance">(),
    Bind<GetGestureValue<&GS::pinch_distance>, "gesture_get_pinch_distance">(),
    Bind<GetGestureValue<&GS::pinch_angle_towards>, "gesture_get_pinch_angle_towards">(),
    Bind<GetGestureValue<&GS::pinch_angle_away>, "gesture_get_pinch_angle_away">(),
    Bind<GetGestureTime<&GS::rotate_time>, "gesture_get_rotate_time">(),
    Bind<GetGestureValue<&GS::rotate_angle>, "gesture_get_rotate_angle">(),
    Bind<gesture_get_tap_count, "gesture_get_tap_count">(),
    Bind<debug_input_record, "debug_input_record", "filter">(),
    Bind<debug_input_save, "debug_input_save", "filename">(),
    Bind<debug_input_playback, "debug_input_playback", "filename">(),
};

}  // namespace

// The extern is needed because a const object at namespace scope is otherwise private to its file.
// The table it refers to can stay in the unnamed namespace, since it is reached through this
// object.
extern const BuiltinFamily kInputFamily = {"Input", FunctionLanguage::Script, DefineInputGroups, kInputBuiltins};

// Without a backend the answer is false, the same as for a clipboard with no text.
bool HasClipboardText() {
  const InputWorld& world = GetInputWorld();
  return world.backend != nullptr && world.backend->HasClipboardText();
}

// An empty result can mean no backend or no text. Callers that need to know about text ask
// HasClipboardText.
std::string GetClipboardText() {
  const InputWorld& world = GetInputWorld();
  return world.backend != nullptr ? world.backend->ClipboardText() : std::string();
}

void SetClipboardText(const std::string& text) {
  // Without a backend the text is dropped silently, and the caller gets no sign of it.
  if (InputWorld& world = GetInputWorld(); world.backend != nullptr) world.backend->SetClipboardText(text);
}

}  // namespace zt
