// The pointer of each device in window, room, view, GUI and UI-layer coordinates: the input state's window
// positions mapped through the current room's views and the GUI transform. Private to input/.
#pragma once

#include <cstdint>

#include "window/window_queries.h"

namespace zt {

inline constexpr int32_t kMaxPointerDevice = 9;

// The pointer of device 0-9 in window pixels; (0, 0) for any other device. Every position below starts
// from it, and gives (0, 0) for a device outside 0-9.
PointD GetPointerPosition(int32_t device);

// Room coordinates through the view under the pointer; window coordinates without a current room.
PointD GetWindowViewsMousePosition();
PointD GetDeviceViewsMousePosition(int32_t device);
// Through one view; window coordinates without a current room or when the view cannot convert.
PointD GetViewMousePosition(int32_t view);
// GUI coordinates; window coordinates without a current room.
PointD GetMouseCameraPosition();
PointD GetDeviceMouseGUIPosition(int32_t device);
// Application-surface coordinates relative to the port of the highest view that holds them; window
// coordinates without a current room, with its views off or when no view holds them.
PointD GetDeviceMouseRoomPosition();  // GetMouseUILayerPosition(0)
PointD GetMouseUILayerPosition(int32_t device);

}  // namespace zt
