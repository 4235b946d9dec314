// The window family's pointer rows: the pointer of device 0 in window coordinates, through one view and
// through the views, and moving it. Registered among the window rows, between draw's two tables.
#include <cstdint>
#include <iterator>

#include "input/input.h"
#include "input/pointer_positions.h"
#include "platform/platform_window.h"
#include "script/binding.h"
#include "window/runtime_framework.h"

namespace zt {
namespace {

double window_mouse_get_x() { return GetPointerPosition(0).x; }
double window_mouse_get_y() { return GetPointerPosition(0).y; }

// Moves the pointer only while the window has focus.
void window_mouse_set(int32_t x, int32_t y) {
  if (platform::PlatformWindow* window = GetPlatformWindowOrNull()) window->WarpMouse(x, y);
}

// The id is truncated; a view that cannot convert (32 or more, unused, no port) gives the window position.
int32_t ViewId(double id) {
  if (!(id > -2147483648.0 && id < 2147483648.0)) return -1;
  return static_cast<int32_t>(id);
}

double window_view_mouse_get_x(double id) { return GetViewMousePosition(ViewId(id)).x; }
double window_view_mouse_get_y(double id) { return GetViewMousePosition(ViewId(id)).y; }
void window_view_mouse_set(double, int32_t, int32_t) {}

double window_views_mouse_get_x() { return GetWindowViewsMousePosition().x; }
double window_views_mouse_get_y() { return GetWindowViewsMousePosition().y; }
void window_views_mouse_set(int32_t, int32_t) {}

constexpr Builtin kWindowPointerBuiltins[] = {
    Bind<window_mouse_get_x, "window_mouse_get_x">(),
    Bind<window_mouse_get_y, "window_mouse_get_y">(),
    Bind<window_mouse_set, "window_mouse_set", "x", "y">(),
    Bind<window_view_mouse_get_x, "window_view_mouse_get_x", "id">(),
    Bind<window_view_mouse_get_y, "window_view_mouse_get_y", "id">(),
    Bind<window_view_mouse_set, "window_view_mouse_set", "id", "x", "y">(),
    Bind<window_views_mouse_get_x, "window_views_mouse_get_x">(),
    Bind<window_views_mouse_get_y, "window_views_mouse_get_y">(),
    Bind<window_views_mouse_set, "window_views_mouse_set", "x", "y">(),
};
static_assert(std::size(kWindowPointerBuiltins) == 9);

}  // namespace

extern const BuiltinFamily kWindowPointerFamily = {"WindowPointer", FunctionLanguage::Script, nullptr,
                                                   kWindowPointerBuiltins};

}  // namespace zt
