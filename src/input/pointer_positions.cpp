// The pointer positions behind the mouse builtins and the instance mouse events: the input state's window
// position, mapped by the current room's views (rooms) and the GUI transform (the renderer).
#include "input/pointer_positions.h"

#include <array>

#include "gfx/surfaces.h"
#include "input/input_state.h"
#include "rooms/layer_manager.h"
#include "rooms/rooms.h"
#include "window/runtime_framework.h"

namespace zt {
namespace {

// The upper bound is inclusive, so the mouse array must hold at least kMaxPointerDevice + 1
// entries.
bool ValidDevice(int32_t device) { return device >= 0 && device <= kMaxPointerDevice; }

bool HasCurrentRoom() { return GetCurrentRoom() != nullptr; }

// Drops the fraction toward zero: 12.9 gives 12 and -0.5 gives 0.
int32_t Whole(double v) { return static_cast<int32_t>(v); }

// Callers check the device first. An invalid one would read as (0, 0) and be mapped to a room
// point instead of staying (0, 0).
PointD ThroughViews(int32_t device) {
  const PointD window = GetPointerPosition(device);
  if (!HasCurrentRoom()) return window;
  int32_t x = 0, y = 0;
  WindowToRoomCoords(Whole(window.x), Whole(window.y), &x, &y);
  return PointD{static_cast<double>(x), static_cast<double>(y)};
}

// Unlike the view conversions, this one keeps fractions of a pixel.
PointD ToGUI(int32_t device) {
  const PointD window = GetPointerPosition(device);
  if (!HasCurrentRoom()) return window;
  const std::array<float, 2> gui = WindowToGUI(static_cast<float>(window.x), static_cast<float>(window.y));
  return PointD{gui[0], gui[1]};
}

}  // namespace

PointD GetPointerPosition(int32_t device) {
  if (!ValidDevice(device)) return {};
  const MouseDevice& mouse = InputState::Get().mice[static_cast<size_t>(device)];
  return PointD{static_cast<double>(mouse.x), static_cast<double>(mouse.y)};
}

PointD GetWindowViewsMousePosition() { return ThroughViews(0); }

PointD GetDeviceViewsMousePosition(int32_t device) { return ValidDevice(device) ? ThroughViews(device) : PointD{}; }

PointD GetViewMousePosition(int32_t view) {
  const PointD window = GetPointerPosition(0);
  if (!HasCurrentRoom()) return window;
  int32_t x = 0, y = 0;
  // On failure x and y are not used; the untouched window position is returned instead.
  if (!WindowToViewRoomCoords(view, Whole(window.x), Whole(window.y), &x, &y)) return window;
  return PointD{static_cast<double>(x), static_cast<double>(y)};
}

PointD GetMouseCameraPosition() { return ToGUI(0); }

PointD GetDeviceMouseGUIPosition(int32_t device) { return ValidDevice(device) ? ToGUI(device) : PointD{}; }

PointD GetDeviceMouseRoomPosition() { return GetMouseUILayerPosition(0); }

PointD GetMouseUILayerPosition(int32_t device) {
  if (!ValidDevice(device)) return {};
  const PointD window = GetPointerPosition(device);
  if (!CurrentRoomViewsEnabled()) return window;

  int32_t letterbox_x = 0, letterbox_y = 0;
  GetDisplayLetterboxOffset(&letterbox_x, &letterbox_y);
  const platform::WindowSize window_size = GetWindowSizeAtStart();
  const platform::WindowSize game_size = GetRequestedGameSize();
  // The 2.0 makes the inner sizes doubles, so the scale below is not cut to a whole number.
  const double inner_width = window_size.width - 2.0 * letterbox_x;
  const double inner_height = window_size.height - 2.0 * letterbox_y;
  // No window (or a surface with no area) has no surface coordinates to give.
  if (inner_width <= 0 || inner_height <= 0) return window;
  // Takes off the bars, then scales. With a 1920x1200 window, 60 pixel bars above and below and a
  // 960x540 game, the point (960, 600) becomes (480, 270).
  const PointD surface{game_size.width / inner_width * (window.x - letterbox_x),
                       game_size.height / inner_height * (window.y - letterbox_y)};

  // Goes from the highest view down, so where ports overlap the higher one wins. Right and bottom
  // edges are exclusive: x = 480 belongs to a port starting at 480, not to one ending there.
  for (int32_t view = kRoomViewCount - 1; view >= 0; --view) {
    float x = 0, y = 0, width = 0, height = 0;
    if (!GetCurrentRoomViewPort(view, &x, &y, &width, &height)) continue;
    if (surface.x >= x && surface.x < x + width && surface.y >= y && surface.y < y + height) {
      // Measured from the port's corner, with no view position added: (500, 100) in a port at
      // (480, 0) gives (20, 100).
      return PointD{surface.x - x, surface.y - y};
    }
  }
  return window;
}

}  // namespace zt
