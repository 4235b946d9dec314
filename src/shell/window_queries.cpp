// The window, display and mouse-position queries behind the builtins.
#include "shell/window_queries.h"

#include "ecmascript/ecmascript.h"
#include "platform/platform_window.h"
#include "shell/runtime_framework.h"
#include "shell/shell_world.h"

namespace zt {
namespace {

// Answers where the pointer is in window, room, GUI or view-port coordinates, and what the window
// and its display are like. The mouse functions start from PointerOf and pass the point through a
// converter that another subsystem has put into the shared PointerServices table. The table's
// entries may be null, so each is tested before its call, and a missing converter or room leaves
// the window position as the answer. Device numbers are checked in the public functions, before
// the helpers see them.
bool ValidDevice(int32_t device) { return device >= 0 && device <= kMaxPointerDevice; }

// Does no range check of its own: callers pass 0 or a number that ValidDevice has accepted.
PointD PointerOf(int32_t device) {
  const auto position = GetPointerServices().pointer_position;
  return position ? position(device) : PointD{};
}

bool HasCurrentRoom() {
  const auto has_room = GetPointerServices().has_current_room;
  return has_room && has_room();
}

// The pointer is read before the room test because the unconverted position is also the fallback
// result.
PointD ThroughViews(int32_t device) {
  const PointD window = PointerOf(device);
  const auto convert = GetPointerServices().window_to_room;
  return HasCurrentRoom() && convert ? convert(window) : window;
}

PointD ToGUI(int32_t device) {
  const PointD window = PointerOf(device);
  const auto convert = GetPointerServices().window_to_gui;
  return HasCurrentRoom() && convert ? convert(window) : window;
}

}  // namespace

PointerServices& GetPointerServices() { return GetShellWorld().pointer_services; }

PointD GetWindowViewsMousePosition() { return ThroughViews(0); }

PointD GetDeviceViewsMousePosition(int32_t device) { return ValidDevice(device) ? ThroughViews(device) : PointD{}; }

PointD GetViewMousePosition(int32_t view) {
  const PointD window = PointerOf(0);
  const auto convert = GetPointerServices().window_to_view_room;
  return HasCurrentRoom() && convert ? convert(view, window) : window;
}

PointD GetMouseCameraPosition() { return ToGUI(0); }

PointD GetDeviceMouseGUIPosition(int32_t device) { return ValidDevice(device) ? ToGUI(device) : PointD{}; }

PointD GetDeviceMouseRoomPosition() { return GetMouseUILayerPosition(0); }

// Maps the pointer from the window to the application surface, then finds the view port that
// contains it and subtracts the port's corner. Each step that cannot be done returns the plain
// window position, so a caller cannot tell from the result which coordinates it got.
PointD GetMouseUILayerPosition(int32_t device) {
  if (!ValidDevice(device)) return {};
  const PointD window = PointerOf(device);
  const PointerServices& services = GetPointerServices();
  if (!HasCurrentRoom() || !services.views_enabled || !services.views_enabled()) return window;
  if (!services.display_letterbox_rect || !services.view_port) return window;

  const RectD letterbox = services.display_letterbox_rect();
  // Without a renderer entry the surface counts as unscaled.
  const PointD scale = services.surface_scale ? services.surface_scale() : PointD{1, 1};
  const platform::WindowSize window_size = GetWindowSizeAtStart();
  const platform::WindowSize game_size = GetRequestedGameSize();
  // The letterbox offset is taken off twice, for equal margins on both sides: a window 1000 wide
  // with an offset of 100 leaves 800.
  const double inner_width = window_size.width - 2 * letterbox.x;
  const double inner_height = window_size.height - 2 * letterbox.y;
  // No window (or a surface with no area) has no surface coordinates to give.
  if (inner_width <= 0 || inner_height <= 0 || scale.x == 0 || scale.y == 0) return window;
  // With that 800, a game width of 400 and scale 1, a pointer at x 500 gives 400 / 800 * (500 -
  // 100) = 200.
  const PointD surface{game_size.width / inner_width / scale.x * (window.x - letterbox.x),
                       game_size.height / inner_height / scale.y * (window.y - letterbox.y)};

  // Goes from the highest view down, so where ports overlap the higher number wins. The right and
  // bottom edges are exclusive, so a point on the border of two adjoining ports belongs to just
  // one.
  for (int32_t view = kViewCount - 1; view >= 0; --view) {
    RectD port;
    if (!services.view_port(view, &port)) continue;
    if (surface.x >= port.x && surface.x < port.x + port.width && surface.y >= port.y &&
        surface.y < port.y + port.height) {
      return PointD{surface.x - port.x, surface.y - port.y};
    }
  }
  return window;
}

bool IsWindowVisible() {
  if (IsRenderingDisabled()) return false;
  const platform::PlatformWindow* window = GetPlatformWindowOrNull();
  return window != nullptr && !window->IsHidden();
}

// The caption is read at each call, so a display name changed after ConnectAlertToMessageBox still
// takes effect.
void ShowMessageBox(const std::string& text) { platform::ShowMessageBox(GetFrameworkOptions().display_name, text); }

void ConnectAlertToMessageBox() { SetAlertMessageBox(&ShowMessageBox); }

PointD GetDisplaySize() {
  if (const platform::PlatformWindow* window = GetPlatformWindowOrNull()) {
    const platform::MonitorRects monitor = platform::GetWindowMonitorRects(*window);
    return PointD{static_cast<double>(monitor.width), static_cast<double>(monitor.height)};
  }
  const auto displays = platform::EnumerateDisplays();
  if (displays.empty()) return {};
  return PointD{static_cast<double>(displays.front().width), static_cast<double>(displays.front().height)};
}

}  // namespace zt
