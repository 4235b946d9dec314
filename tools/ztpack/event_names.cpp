// The event name table: one row per script constant of the event numbering, aliases included.
#include "ztpack/event_names.h"

#include <deque>
#include <string>
#include <vector>

namespace zt {

namespace {

// Resolves an event constant's name to its type and subtype numbers. The fixed rows are copied
// into one table, followed by names generated from the numbered families and the gesture list, and
// FindEventName searches that table from front to back. The table is built on the first lookup and
// then stays unchanged for the rest of the program. Several names may share one pair, such as
// ev_async_web and ev_web_async with (7, 62), so a pair does not lead back to a single name.
constexpr EventName kFixedNames[] = {
    {"ev_create", 0, kEventTypeOnly},
    {"ev_destroy", 1, kEventTypeOnly},
    {"ev_alarm", 2, kEventTypeOnly},
    {"ev_step", 3, kEventTypeOnly},
    {"ev_collision", 4, kEventTypeOnly},
    {"ev_keyboard", 5, kEventTypeOnly},
    {"ev_mouse", 6, kEventTypeOnly},
    {"ev_other", 7, kEventTypeOnly},
    {"ev_draw", 8, kEventTypeOnly},
    {"ev_keypress", 9, kEventTypeOnly},
    {"ev_keyrelease", 10, kEventTypeOnly},
    {"ev_trigger", 11, kEventTypeOnly},
    {"ev_cleanup", 12, kEventTypeOnly},
    {"ev_gesture", 13, kEventTypeOnly},
    {"ev_pre_create", 14, kEventTypeOnly},

    {"ev_step_normal", 3, 0},
    {"ev_step_begin", 3, 1},
    {"ev_step_end", 3, 2},

    {"ev_left_button", 6, 0},
    {"ev_right_button", 6, 1},
    {"ev_middle_button", 6, 2},
    {"ev_no_button", 6, 3},
    {"ev_left_press", 6, 4},
    {"ev_right_press", 6, 5},
    {"ev_middle_press", 6, 6},
    {"ev_left_release", 6, 7},
    {"ev_right_release", 6, 8},
    {"ev_middle_release", 6, 9},
    {"ev_mouse_enter", 6, 10},
    {"ev_mouse_leave", 6, 11},
    {"ev_global_press", 6, 12},
    {"ev_global_release", 6, 13},
    {"ev_joystick1_left", 6, 16},
    {"ev_joystick1_right", 6, 17},
    {"ev_joystick1_up", 6, 18},
    {"ev_joystick1_down", 6, 19},
    {"ev_joystick2_left", 6, 31},
    {"ev_joystick2_right", 6, 32},
    {"ev_joystick2_up", 6, 33},
    {"ev_joystick2_down", 6, 34},
    {"ev_global_left_button", 6, 50},
    {"ev_global_right_button", 6, 51},
    {"ev_global_middle_button", 6, 52},
    {"ev_global_left_press", 6, 53},
    {"ev_global_right_press", 6, 54},
    {"ev_global_middle_press", 6, 55},
    {"ev_global_left_release", 6, 56},
    {"ev_global_right_release", 6, 57},
    {"ev_global_middle_release", 6, 58},
    {"ev_mouse_wheel_up", 6, 60},
    {"ev_mouse_wheel_down", 6, 61},

    {"ev_outside", 7, 0},
    {"ev_boundary", 7, 1},
    {"ev_game_start", 7, 2},
    {"ev_game_end", 7, 3},
    {"ev_room_start", 7, 4},
    {"ev_room_end", 7, 5},
    {"ev_no_more_lives", 7, 6},
    {"ev_animation_end", 7, 7},
    {"ev_end_of_path", 7, 8},
    {"ev_no_more_health", 7, 9},
    {"ev_close_button", 7, 30},
    {"ev_animation_update", 7, 58},
    {"ev_animation_event", 7, 59},
    {"ev_async_web_image_load", 7, 60},
    {"ev_web_image_load", 7, 60},
    {"ev_web_sound_load", 7, 61},
    {"ev_async_web", 7, 62},
    {"ev_web_async", 7, 62},
    {"ev_async_dialog", 7, 63},
    {"ev_dialog_async", 7, 63},
    {"ev_async_web_iap", 7, 66},
    {"ev_web_iap", 7, 66},
    {"ev_async_web_cloud", 7, 67},
    {"ev_web_cloud", 7, 67},
    {"ev_async_web_networking", 7, 68},
    {"ev_web_networking", 7, 68},
    {"ev_async_web_steam", 7, 69},
    {"ev_web_steam", 7, 69},
    {"ev_async_social", 7, 70},
    {"ev_social", 7, 70},
    {"ev_async_push_notification", 7, 71},
    {"ev_push_notification", 7, 71},
    {"ev_async_save_load", 7, 72},
    {"ev_async_audio_recording", 7, 73},
    {"ev_audio_recording", 7, 73},
    {"ev_async_audio_playback", 7, 74},
    {"ev_audio_playback", 7, 74},
    {"ev_async_system_event", 7, 75},
    {"ev_system_event", 7, 75},
    {"ev_broadcast_message", 7, 76},
    {"ev_async_audio_playback_ended", 7, 80},

    {"ev_draw_normal", 8, 0},
    {"ev_gui", 8, 64},
    {"ev_draw_begin", 8, 72},
    {"ev_draw_end", 8, 73},
    {"ev_gui_begin", 8, 74},
    {"ev_gui_end", 8, 75},
    {"ev_draw_pre", 8, 76},
    {"ev_draw_post", 8, 77},
};

// Numbered families: prefix + k for k in [0, count), subtype first + k; the joystick buttons count from 1.
struct NumberedFamily {
  std::string_view prefix;
  int32_t type;
  int32_t first_subtype;
  int32_t first_number;
  int32_t count;
};

// The ranges fit into gaps between the fixed rows: ev_user covers 10 to 25, the outside views 40
// to 47 and the boundary views 50 to 57. A ninth boundary view would land on 58, which is
// ev_animation_update.
constexpr NumberedFamily kNumberedFamilies[] = {
    {"ev_joystick1_button", 6, 21, 1, 8},
    {"ev_joystick2_button", 6, 36, 1, 8},
    {"ev_user", 7, 10, 0, 16},
    {"ev_outside_view", 7, 40, 0, 8},
    {"ev_boundary_view", 7, 50, 0, 8},
};

// A gesture's position is its subtype, so the order is part of the numbering: drag_start at index
// 2 gives 2, and 66 for its global form. Inserting an entry in the middle would renumber those
// after it.
constexpr std::string_view kGestures[] = {"tap",        "double_tap",   "drag_start", "dragging",     "drag_end",
                                          "flick",      "pinch_start",  "pinch_in",   "pinch_out",    "pinch_end",
                                          "rotate_start", "rotating",   "rotate_end"};
// Must equal the type in the ev_gesture row above.
constexpr int32_t kGestureType = 13;
// Global forms are the local subtype plus 64, so the 13 gestures take 64 to 76, clear of the local
// 0 to 12.
constexpr int32_t kGlobalGestureFirst = 64;

// The full table: the fixed rows, then the numbered families and the gestures spelled out.
struct NameTable {
  // A short string can hold its characters inside the string object itself, so a container that
  // moved its elements would leave the views in `rows` dangling.
  std::deque<std::string> texts;  // owns the generated names; a deque keeps them in place as it grows
  std::vector<EventName> rows;

  NameTable() {
    for (const EventName& row : kFixedNames) rows.push_back(row);
    auto add = [this](std::string text, int32_t type, int32_t subtype) {
      // The text is stored before the row is made, because the row's view has to point at the
      // stored string and not at the parameter, which ends with this call.
      texts.push_back(std::move(text));
      rows.push_back({texts.back(), type, subtype});
    };
    for (const NumberedFamily& f : kNumberedFamilies) {
      for (int32_t k = 0; k < f.count; ++k) {
        // The printed number and the subtype start at different values: k = 0 in the second
        // joystick family gives ev_joystick2_button1 with subtype 36.
        add(std::string(f.prefix) + std::to_string(f.first_number + k), f.type, f.first_subtype + k);
      }
    }
    for (int32_t k = 0; k < static_cast<int32_t>(std::size(kGestures)); ++k) {
      add("ev_gesture_" + std::string(kGestures[k]), kGestureType, k);
      add("ev_global_gesture_" + std::string(kGestures[k]), kGestureType, kGlobalGestureFirst + k);
    }
  }
};

}  // namespace

// The match is exact and case-sensitive: "ev_user3" gives (7, 13), while "ev_user16" gives null. A
// type name such as "ev_step" comes back with kEventTypeOnly, which a caller must tell apart from
// a real subtype. The pointer stays valid until the program's static objects are destroyed.
const EventName* FindEventName(std::string_view name) {
  static const NameTable table;
  for (const EventName& row : table.rows) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

}  // namespace zt
