// Bodies of the window, display and mouse-position builtins. Each has a defined result when no window
// exists (--norendering, or before the framework start): the window builtins never need one.
#pragma once

#include <cstdint>
#include <string>

namespace zt {

struct PointD {
  double x = 0;
  double y = 0;
  bool operator==(const PointD&) const = default;
};
struct RectD {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// What the input, rooms and renderer subsystems tell the mouse functions. With an entry left empty the
// functions act as if there were no current room (window coordinates), and the pointer rests at (0, 0).
struct PointerServices {
  // Input: the pointer of device 0-9 in window coordinates.
  PointD (*pointer_position)(int32_t device) = nullptr;
  // Rooms: whether a room is current and its views are enabled, and the conversions through its views.
  bool (*has_current_room)() = nullptr;
  bool (*views_enabled)() = nullptr;
  PointD (*window_to_room)(PointD window) = nullptr;
  PointD (*window_to_view_room)(int32_t view, PointD window) = nullptr;
  PointD (*window_to_gui)(PointD window) = nullptr;
  RectD (*display_letterbox_rect)() = nullptr;  // the application surface inside the window
  // The port of a view that is visible and draws to the application surface; false for any other view.
  bool (*view_port)(int32_t view, RectD* port) = nullptr;
  // Renderer: the application surface's horizontal and vertical scale.
  PointD (*surface_scale)() = nullptr;
};
PointerServices& GetPointerServices();

inline constexpr int32_t kMaxPointerDevice = 9;
inline constexpr int32_t kViewCount = 8;

// Mouse positions; a device outside 0-9 gives (0, 0).
PointD GetWindowViewsMousePosition();                  // room coordinates through the view under the pointer
PointD GetDeviceViewsMousePosition(int32_t device);
PointD GetViewMousePosition(int32_t view);             // through one view
PointD GetMouseCameraPosition();                       // GUI coordinates
PointD GetDeviceMouseGUIPosition(int32_t device);
PointD GetDeviceMouseRoomPosition();                   // GetMouseUILayerPosition(0)
PointD GetMouseUILayerPosition(int32_t device);        // surface coordinates relative to the view's port

// False with --norendering or without a window.
bool IsWindowVisible();
// The message box of show_message, captioned with the game's display name; on standard error without a
// display.
void ShowMessageBox(const std::string& text);
// The script alert shows its text in that message box.
void ConnectAlertToMessageBox();

// The width and height of the window's monitor; without a window, of the first display; else 0 x 0.
PointD GetDisplaySize();

}  // namespace zt
