// The instance input events of one step: keyboard events for every key, the gesture step, and the mouse
// events of device 0 with hit tests against the instances under the pointer. Only objects with handlers of
// the kind are visited, so the cost follows the interested objects, not the room's instances.
#include <algorithm>
#include <array>
#include <vector>

#include "input/input.h"
#include "input/input_world.h"
#include "input/instance_queries.h"
#include "input/pointer_positions.h"
#include "objects/events.h"
#include "objects/instance.h"
#include "objects/object_resource.h"
#include "rooms/rooms.h"
#include "script/script.h"

namespace zt {
namespace {

// The left-button names are the first of three: the dispatcher adds the button index 0 to 2, so
// button 1 pressed performs 4 + 1 = 5 and, globally, 53 + 1 = 54. The two values after each of
// them must stay free for that.
enum MouseSubtype : int32_t {
  kLeftButton = 0,
  kNoButton = 3,
  kLeftPress = 4,
  kLeftRelease = 7,
  kMouseEnter = 10,
  kMouseLeave = 11,
  kGlobalPress = 12,
  kGlobalRelease = 13,
  kGlobalLeftButton = 50,
  kGlobalLeftPress = 53,
  kGlobalLeftRelease = 56,
  kWheelUp = 60,
  kWheelDown = 61,
};
constexpr int32_t kFirstDispatchedKey = 8;  // 1-7 include the mouse buttons' virtual keys
// Separate bits, so that the exclusive or of the old and new hover states shows which of them
// changed.
constexpr uint8_t kInside = 1;
constexpr uint8_t kOutside = 2;

bool Lists(const std::vector<int32_t>& keys, int32_t code) {
  return std::find(keys.begin(), keys.end(), code) != keys.end();
}

// On a copy of the object's instances: a handler may make or change instances of it.
void PerformOnObject(const CObjectZT& object, int32_t type, int32_t subtype) {
  const std::vector<CInstance*> instances = object.own_instances();
  for (CInstance* instance : instances) instance->PerformEvent(type, subtype, nullptr);
}

// The lists were filled before any mouse handler ran, so a handler that moves an instance does not
// change which of this step's mouse events it gets.
void Perform(const std::vector<CInstance*>& instances, int32_t type, int32_t subtype) {
  for (CInstance* instance : instances) instance->PerformEvent(type, subtype, nullptr);
}

void DispatchKeyboardEvents(const std::vector<int32_t>& objects) {
  const InputState& state = InputState::Get();
  int32_t any_held = 0, any_pressed = 0, any_released = 0;
  for (int32_t code = kFirstDispatchedKey; code < kKeyCount; ++code) {
    const auto key = static_cast<uint32_t>(code);
    // The three answers are taken once for each key, but from the live state. A handler that
    // clears the input still lets this key finish for every object, while higher codes then read
    // as cleared.
    const bool held = state.CheckKey(key), pressed = state.CheckKeyPressed(key);
    const bool released = state.CheckKeyReleased(key);
    if (!held && !pressed && !released) continue;
    for (int32_t index : objects) {
      const CObjectZT* object = ObjectTable::Find(index);
      if (object == nullptr) continue;
      const ObjectInputEventLists& lists = object->input_event_lists();
      if (held) {
        // Set before the handler lookup: it records that a key was held, not that an object
        // listens for that key.
        any_held = 1;
        if (Lists(lists.keyboard, code)) PerformOnObject(*object, kEventKeyboard, code);
      }
      if (pressed) {
        any_pressed = 1;
        if (Lists(lists.key_press, code)) PerformOnObject(*object, kEventKeyPress, code);
      }
      if (released) {
        any_released = 1;
        if (Lists(lists.key_release, code)) PerformOnObject(*object, kEventKeyRelease, code);
      }
    }
  }
  // Subtype 0 is vk_nokey and 1 vk_anykey: a vk_nokey key-press handler runs in every step no key went down.
  for (int32_t index : objects) {
    const CObjectZT* object = ObjectTable::Find(index);
    if (object == nullptr) continue;
    const ObjectInputEventLists& lists = object->input_event_lists();
    // The flag doubles as the subtype. With one key held since an earlier step the flags are 1, 0
    // and 0, so the objects listing them get keyboard 1, key press 0 and key release 0, once
    // however many keys are down.
    if (Lists(lists.keyboard, any_held)) PerformOnObject(*object, kEventKeyboard, any_held);
    if (Lists(lists.key_press, any_pressed)) PerformOnObject(*object, kEventKeyPress, any_pressed);
    if (Lists(lists.key_release, any_released)) PerformOnObject(*object, kEventKeyRelease, any_released);
  }
}

// The instances each mouse event goes to, gathered in one pass with one hit test per instance.
struct MouseLists {
  // Indexed by button. The plain lists need a hit; the global ones take every instance that passes
  // the event check, wherever the pointer is.
  std::array<std::vector<CInstance*>, 3> press, global_press, button, global_button, release, global_release;
  std::vector<CInstance*> no_button, enter, leave, wheel;
};

// Works in two passes: the first tests each instance and fills the lists, the second runs the
// handlers. It also stores the new hover state, so a second call with the pointer unmoved finds
// nobody entering or leaving.
void DispatchMouseEvents(const std::vector<int32_t>& objects) {
  const MouseDevice& mouse = InputState::Get().mice[0];
  std::array<bool, 3> pressed{}, released{}, down{};
  for (size_t b = 0; b < 3; ++b) {
    pressed[b] = mouse.pressed[b] != 0;
    released[b] = mouse.released[b] != 0;
    // A press counts as down even when the button is no longer held, so a click that starts and
    // ends between two steps still gets its button event.
    down[b] = mouse.held[b] != 0 || pressed[b];
  }
  // A release does not count as down: in the step a lone button goes up, both its release events
  // and the no-button event run.
  const bool no_button = !down[0] && !down[1] && !down[2];
  const PointD room = GetWindowViewsMousePosition();
  const PointD ui = GetDeviceMouseRoomPosition();
  const PointD gui = GetMouseCameraPosition();
  // Taken after the keyboard and gesture handlers have run, so live instances they made can still
  // take part.
  const int64_t serial = TakeCreationSerial();

  MouseLists lists;
  for (int32_t index : objects) {
    const CObjectZT* object = ObjectTable::Find(index);
    // Instances of a skipped object keep their old hover state.
    if (object == nullptr || object->input_event_lists().has_mouse_events == 0) continue;
    for (CInstance* instance : object->own_instances()) {
      if (!TakesEvents(instance, serial)) continue;
      // The screen-space test must come first: an instance that answers yes to both tests uses GUI
      // coordinates.
      const PointD at = instance->IsOnScreenSpaceUILayer() ? gui : instance->IsOnUILayer() ? ui : room;
      const bool hit = InstanceContainsPoint(instance, static_cast<float>(at.x), static_cast<float>(at.y), true);
      for (size_t b = 0; b < 3; ++b) {
        if (pressed[b]) {
          if (hit) lists.press[b].push_back(instance);
          lists.global_press[b].push_back(instance);
        }
        if (down[b]) {
          if (hit) lists.button[b].push_back(instance);
          lists.global_button[b].push_back(instance);
        }
        if (released[b]) {
          if (hit) lists.release[b].push_back(instance);
          lists.global_release[b].push_back(instance);
        }
      }
      if (no_button && hit) lists.no_button.push_back(instance);
      MouseHoverState& hover = instance->mouse_hover;
      const uint8_t now = hit ? kInside : kOutside;
      // Going from outside to inside gives 2 ^ 1 = 3, and the current state then picks enter over
      // leave; staying inside gives 1 ^ 1 = 0 and neither. A state of 0 differs from both, so
      // either result counts as a change.
      hover.change = static_cast<uint8_t>(hover.state ^ now);
      hover.state = now;
      if (now == kInside && (hover.change & kInside) != 0) lists.enter.push_back(instance);
      if (now == kOutside && (hover.change & kOutside) != 0) lists.leave.push_back(instance);
      // The wheel needs no hit.
      if (mouse.wheel_y != 0) lists.wheel.push_back(instance);
    }
  }

  // Each button runs its own press, then the global press, then its own global press. Two buttons
  // pressed in one step therefore perform the global press twice on each instance.
  for (int32_t b = 0; b < 3; ++b) {
    if (!pressed[static_cast<size_t>(b)]) continue;
    Perform(lists.press[static_cast<size_t>(b)], kEventMouse, kLeftPress + b);
    Perform(lists.global_press[static_cast<size_t>(b)], kEventMouse, kGlobalPress);
    Perform(lists.global_press[static_cast<size_t>(b)], kEventMouse, kGlobalLeftPress + b);
  }
  for (int32_t b = 0; b < 3; ++b) {
    if (down[static_cast<size_t>(b)]) Perform(lists.button[static_cast<size_t>(b)], kEventMouse, kLeftButton + b);
  }
  // Runs between the plain and the global button events, though never in the same step as either,
  // since it needs all three buttons up.
  if (no_button) Perform(lists.no_button, kEventMouse, kNoButton);
  for (int32_t b = 0; b < 3; ++b) {
    if (down[static_cast<size_t>(b)]) {
      Perform(lists.global_button[static_cast<size_t>(b)], kEventMouse, kGlobalLeftButton + b);
    }
  }
  for (int32_t b = 0; b < 3; ++b) {
    if (!released[static_cast<size_t>(b)]) continue;
    Perform(lists.release[static_cast<size_t>(b)], kEventMouse, kLeftRelease + b);
    Perform(lists.global_release[static_cast<size_t>(b)], kEventMouse, kGlobalRelease);
    Perform(lists.global_release[static_cast<size_t>(b)], kEventMouse, kGlobalLeftRelease + b);
  }
  // Hover changes come after the buttons: an instance clicked in the step the pointer reaches it
  // gets its press before its enter.
  Perform(lists.enter, kEventMouse, kMouseEnter);
  Perform(lists.leave, kEventMouse, kMouseLeave);
  // The wheel is read again: a handler may have changed it.
  if (mouse.wheel_y > 0) Perform(lists.wheel, kEventMouse, kWheelUp);
  // The list was filled by the earlier reading, so if the wheel was 0 then, a handler that sets it
  // now reaches nobody.
  if (mouse.wheel_y < 0) Perform(lists.wheel, kEventMouse, kWheelDown);
}

bool RoomChangePending() { return GetPendingRoomChange().IsPending(); }

// The current room as the room system gives it.
class CurrentInputRoom final : public InputEventRoom {
 public:
  std::vector<int32_t> ObjectSet() override { return GetCurrentRoomObjectSet(); }
  void UpdateActiveLists() override { UpdateCurrentRoomActiveLists(); }
};

}  // namespace

void DispatchInstanceInputEvents(InputEventRoom& room) {
  InputWorld& world = GetInputWorld();
  DispatchKeyboardEvents(room.ObjectSet());
  room.UpdateActiveLists();
  // A room change asked for by a keyboard handler ends the input here, before gestures and mouse
  // events can run in the room being left.
  if (RoomChangePending()) return;
  // Keyboard events have already run by now, so they do not depend on the window being visible.
  if (world.window_visible()) {
    world.gestures.ProcessGestures();
    // Read again: the keyboard and gesture handlers may have made instances of objects new to the room.
    if (!AnyInputCaptured(InputCapture::InstanceMouseEvents)) DispatchMouseEvents(room.ObjectSet());
    room.UpdateActiveLists();
  }
  if (!RoomChangePending()) room.UpdateActiveLists();
}

// The room is passed as an interface, so the same dispatch can run on a room other than the
// current one.
void DispatchCurrentRoomInputEvents() {
  CurrentInputRoom room;
  DispatchInstanceInputEvents(room);
}

}  // namespace zt
