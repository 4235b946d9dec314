// The event builtins (event_inherited, event_perform, event_perform_object, event_user) and the event
// constants.
#include <span>

#include "core/conversions.h"
#include "core/function.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "objects/events.h"
#include "objects/instance.h"
#include "objects/object_builtins.h"
#include "objects/object_resource.h"
#include "objects/targets.h"

namespace zt {
namespace {

ztval CurrentOther() { return GetVMCallContext().current_other; }

// The dispatch restarts at the parent of the object the running dispatch started on, not of the
// ancestor that supplied the running handler.
void event_inherited(Self self) {
  const EventGlobals globals = GetEventGlobals();
  if (globals.object_tag != CObjectZT::GetTypeTag()) return;
  CObjectZT* object = GetObjectTable().Find(globals.object_index);
  CObjectZT* parent = object ? object->GetParent() : nullptr;
  if (!parent) return;
  parent->PerformEvent(globals.type, globals.number, MakeObjectValue(self.object), CurrentOther());
}

void event_perform(Self self, int32_t type, int32_t numb) {
  const ObjectOrInstanceRef ref = ValueToObjectOrInstanceRef(MakeObjectValue(self.object));
  CInstance* instance = ref.IsInstance() ? CInstance::Find(ref.value) : nullptr;
  if (!instance) return;
  const ztval other = CurrentOther();
  const bool none = other == kNullValue || other == kUndefinedValue;
  instance->PerformEvent(type, numb, none ? nullptr : RequireObject(other));
}

void event_perform_object(Self self, ztval obj, int32_t type, int32_t numb) {
  CObjectZT* object = ValueToObjectResource(obj);
  if (!object && (IsNumberValue(obj) || Is(obj, ValueKind::Int32) || Is(obj, ValueKind::Int64))) {
    object = GetObjectTable().Find(ValueToInt32(obj));
  }
  if (!object) RaiseError("asset not found");
  object->PerformEvent(type, numb, MakeObjectValue(self.object), CurrentOther());
}

void event_user(Self self, int32_t numb) { event_perform(self, kEventOther, numb + kEventUserBase); }

constexpr Builtin kEventBuiltins[] = {
    Bind<event_inherited, "event_inherited">(),
    Bind<event_perform, "event_perform", "type", "numb">(),
    Bind<event_perform_object, "event_perform_object", "obj", "type", "numb">(),
    Bind<event_user, "event_user", "numb">(),
};

constexpr EventConstant kEventConstants[] = {
    // Types
    {"ev_create", 0}, {"ev_destroy", 1}, {"ev_alarm", 2}, {"ev_step", 3}, {"ev_collision", 4},
    {"ev_keyboard", 5}, {"ev_mouse", 6}, {"ev_other", 7}, {"ev_draw", 8}, {"ev_keypress", 9},
    {"ev_keyrelease", 10}, {"ev_trigger", 11}, {"ev_cleanup", 12}, {"ev_gesture", 13}, {"ev_pre_create", 14},
    // Step and draw subtypes
    {"ev_step_normal", 0}, {"ev_step_begin", 1}, {"ev_step_end", 2},
    {"ev_draw_normal", 0}, {"ev_gui", 64}, {"ev_draw_begin", 72}, {"ev_draw_end", 73}, {"ev_gui_begin", 74},
    {"ev_gui_end", 75}, {"ev_draw_pre", 76}, {"ev_draw_post", 77},
    // Mouse subtypes
    {"ev_left_button", 0}, {"ev_right_button", 1}, {"ev_middle_button", 2}, {"ev_no_button", 3},
    {"ev_left_press", 4}, {"ev_right_press", 5}, {"ev_middle_press", 6}, {"ev_left_release", 7},
    {"ev_right_release", 8}, {"ev_middle_release", 9}, {"ev_mouse_enter", 10}, {"ev_mouse_leave", 11},
    {"ev_global_press", 12}, {"ev_global_release", 13},
    {"ev_joystick1_left", 16}, {"ev_joystick1_right", 17}, {"ev_joystick1_up", 18}, {"ev_joystick1_down", 19},
    {"ev_joystick1_button1", 21}, {"ev_joystick1_button2", 22}, {"ev_joystick1_button3", 23},
    {"ev_joystick1_button4", 24}, {"ev_joystick1_button5", 25}, {"ev_joystick1_button6", 26},
    {"ev_joystick1_button7", 27}, {"ev_joystick1_button8", 28},
    {"ev_joystick2_left", 31}, {"ev_joystick2_right", 32}, {"ev_joystick2_up", 33}, {"ev_joystick2_down", 34},
    {"ev_joystick2_button1", 36}, {"ev_joystick2_button2", 37}, {"ev_joystick2_button3", 38},
    {"ev_joystick2_button4", 39}, {"ev_joystick2_button5", 40}, {"ev_joystick2_button6", 41},
    {"ev_joystick2_button7", 42}, {"ev_joystick2_button8", 43},
    {"ev_global_left_button", 50}, {"ev_global_right_button", 51}, {"ev_global_middle_button", 52},
    {"ev_global_left_press", 53}, {"ev_global_right_press", 54}, {"ev_global_middle_press", 55},
    {"ev_global_left_release", 56}, {"ev_global_right_release", 57}, {"ev_global_middle_release", 58},
    {"ev_mouse_wheel_up", 60}, {"ev_mouse_wheel_down", 61},
    // Other subtypes
    {"ev_outside", 0}, {"ev_boundary", 1}, {"ev_game_start", 2}, {"ev_game_end", 3}, {"ev_room_start", 4},
    {"ev_room_end", 5}, {"ev_no_more_lives", 6}, {"ev_animation_end", 7}, {"ev_end_of_path", 8},
    {"ev_no_more_health", 9},
    {"ev_user0", 10}, {"ev_user1", 11}, {"ev_user2", 12}, {"ev_user3", 13}, {"ev_user4", 14},
    {"ev_user5", 15}, {"ev_user6", 16}, {"ev_user7", 17}, {"ev_user8", 18}, {"ev_user9", 19},
    {"ev_user10", 20}, {"ev_user11", 21}, {"ev_user12", 22}, {"ev_user13", 23}, {"ev_user14", 24},
    {"ev_user15", 25}, {"ev_close_button", 30},
    {"ev_outside_view0", 40}, {"ev_outside_view1", 41}, {"ev_outside_view2", 42}, {"ev_outside_view3", 43},
    {"ev_outside_view4", 44}, {"ev_outside_view5", 45}, {"ev_outside_view6", 46}, {"ev_outside_view7", 47},
    {"ev_boundary_view0", 50}, {"ev_boundary_view1", 51}, {"ev_boundary_view2", 52}, {"ev_boundary_view3", 53},
    {"ev_boundary_view4", 54}, {"ev_boundary_view5", 55}, {"ev_boundary_view6", 56}, {"ev_boundary_view7", 57},
    {"ev_animation_update", 58}, {"ev_animation_event", 59},
    {"ev_async_web_image_load", 60}, {"ev_web_image_load", 60}, {"ev_web_sound_load", 61},
    {"ev_async_web", 62}, {"ev_web_async", 62}, {"ev_async_dialog", 63}, {"ev_dialog_async", 63},
    {"ev_async_web_iap", 66}, {"ev_web_iap", 66}, {"ev_async_web_cloud", 67}, {"ev_web_cloud", 67},
    {"ev_async_web_networking", 68}, {"ev_web_networking", 68}, {"ev_async_web_steam", 69},
    {"ev_web_steam", 69}, {"ev_async_social", 70}, {"ev_social", 70}, {"ev_async_push_notification", 71},
    {"ev_push_notification", 71}, {"ev_async_save_load", 72}, {"ev_async_audio_recording", 73},
    {"ev_audio_recording", 73}, {"ev_async_audio_playback", 74}, {"ev_audio_playback", 74},
    {"ev_async_system_event", 75}, {"ev_system_event", 75}, {"ev_broadcast_message", 76},
    {"ev_async_audio_playback_ended", 80},
    // Gesture subtypes
    {"ev_gesture_tap", 0}, {"ev_gesture_double_tap", 1}, {"ev_gesture_drag_start", 2},
    {"ev_gesture_dragging", 3}, {"ev_gesture_drag_end", 4}, {"ev_gesture_flick", 5},
    {"ev_gesture_pinch_start", 6}, {"ev_gesture_pinch_in", 7}, {"ev_gesture_pinch_out", 8},
    {"ev_gesture_pinch_end", 9}, {"ev_gesture_rotate_start", 10}, {"ev_gesture_rotating", 11},
    {"ev_gesture_rotate_end", 12},
    {"ev_global_gesture_tap", 64}, {"ev_global_gesture_double_tap", 65}, {"ev_global_gesture_drag_start", 66},
    {"ev_global_gesture_dragging", 67}, {"ev_global_gesture_drag_end", 68}, {"ev_global_gesture_flick", 69},
    {"ev_global_gesture_pinch_start", 70}, {"ev_global_gesture_pinch_in", 71},
    {"ev_global_gesture_pinch_out", 72}, {"ev_global_gesture_pinch_end", 73},
    {"ev_global_gesture_rotate_start", 74}, {"ev_global_gesture_rotating", 75},
    {"ev_global_gesture_rotate_end", 76},
};

}  // namespace

std::span<const Builtin> EventBuiltins() { return kEventBuiltins; }
std::span<const EventConstant> EventConstants() { return kEventConstants; }

}  // namespace zt
