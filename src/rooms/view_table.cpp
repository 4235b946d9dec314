// The run-time view table with its port scale, the letterbox of the application surface in the window, and
// the conversions between window and room positions through the current room's views.
#include <cmath>
#include <limits>

#include "gfx/gfx.h"
#include "gfx/surfaces.h"
#include "rooms/camera.h"
#include "rooms/room.h"
#include "rooms/room_world.h"
#include "rooms/rooms.h"
#include "window/runtime_framework.h"

namespace zt {
namespace {

// Slots below this index are filled from the room's views of the same index.
// RuntimeViewTable::kSlotCount is the separate bound of the table itself.
constexpr int32_t kRoomSlots = 8;

// Whole numbers towards zero, saturated at the int32 range (NaN gives 0).
int32_t TruncToInt(double v) {
  // NaN is the one value that differs from itself. It and the out-of-range values are handled
  // before the cast, which would be undefined for them.
  if (!(v == v)) return 0;
  v = std::trunc(v);
  if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < RuntimeViewTable::kSlotCount; }

// A window position in game-area pixels of the union of the ports; none when the window, its game area or
// the game has no size.
std::optional<IntPoint> ScaledPosition(const DisplayGeometry& display, int32_t wx, int32_t wy) {
  const IntRect letterbox = GetDisplayLetterboxRect(display);
  // The bars on both sides are equally wide, so twice the left edge is taken off; a window 1000
  // wide with left at 250 has 500 inner pixels.
  const double inner_w = static_cast<double>(display.window_width) - 2.0 * letterbox.left;
  const double inner_h = static_cast<double>(display.window_height) - 2.0 * letterbox.top;
  if (inner_w <= 0 || inner_h <= 0 || display.game_width <= 0 || display.game_height <= 0) return std::nullopt;
  const RuntimeViewTable& table = GetRuntimeViewTable();
  // Dividing by the port scale turns game pixels into port pixels. With a game width of 640, an
  // inner width of 640 and a scale of 0.5, an offset of 320 from the left bar becomes 640.
  return IntPoint{TruncToInt(display.game_width / inner_w / table.port_scale_x * (wx - letterbox.left)),
                  TruncToInt(display.game_height / inner_h / table.port_scale_y * (wy - letterbox.top))};
}

// Left and top edges belong to the port, right and bottom do not, so ports that touch never both
// claim a pixel. A port without width or height holds no point.
bool InPort(const RuntimeViewSlot& s, IntPoint p) {
  return s.port_x <= p.x && p.x < s.port_x + s.port_w && s.port_y <= p.y && p.y < s.port_y + s.port_h;
}

// An enabled slot whose room view is visible and draws to the application surface.
bool Qualifies(const CRoomZT* room, int32_t slot) {
  // The slot bound is tested first, because the room's views are indexed with it below.
  if (slot >= kRoomSlots || !GetRuntimeViewTable().slots[static_cast<size_t>(slot)].enabled) return false;
  // The enabled flag dates from the last Refill, while visibility and surface are read from the
  // room now; hiding a view therefore takes effect here at once.
  const RoomView& view = room->views[static_cast<size_t>(slot)];
  return view.visible && view.surface_id == -1;
}

bool AnyQualifies(const CRoomZT* room) {
  for (int32_t slot = 0; slot < kRoomSlots; ++slot) {
    if (Qualifies(room, slot)) return true;
  }
  return false;
}

}  // namespace

RuntimeViewTable& GetRuntimeViewTable() { return GetRoomWorld().view_table; }

// Rebuilds the room's slots from its visible views. The scale is reset before the early return, so
// a null room or one with views switched off leaves these slots disabled and the scale at 1.
void RuntimeViewTable::Refill(const CRoomZT* room, int32_t game_width, int32_t game_height) {
  for (int32_t i = 0; i < kRoomSlots; ++i) {
    RuntimeViewSlot& s = slots[static_cast<size_t>(i)];
    // The count is lowered per enabled slot, not set to zero, so it keeps whatever the slots
    // outside this loop contribute.
    if (s.enabled) --active_count;
    s.enabled = false;
  }
  port_scale_x = port_scale_y = 1;
  if (room == nullptr || !room->enable_views) return;
  // The bounds start inverted so that the first visible port replaces them. With no visible view,
  // right - left stays negative and the scale is not computed.
  float left = 999999, top = 999999, right = -999999, bottom = -999999;
  for (int32_t i = 0; i < kRoomSlots; ++i) {
    const RoomView& view = room->views[static_cast<size_t>(i)];
    if (!view.visible) continue;
    RuntimeViewSlot& s = slots[static_cast<size_t>(i)];
    s = RuntimeViewSlot{true,
                        view.view_x,
                        view.view_y,
                        view.view_w,
                        view.view_h,
                        static_cast<float>(view.port_x),
                        static_cast<float>(view.port_y),
                        static_cast<float>(view.port_w),
                        static_cast<float>(view.port_h),
                        view.angle,
                        view.surface_id,
                        view.camera_id};
    ++active_count;
    left = std::min(left, s.port_x);
    top = std::min(top, s.port_y);
    right = std::max(right, s.port_x + s.port_w);
    bottom = std::max(bottom, s.port_y + s.port_h);
  }
  // No enabled port, an empty union or no game size keeps the scale at 1 rather than dividing by it.
  if (right - left > 0 && game_width > 0) port_scale_x = static_cast<float>(game_width) / (right - left);
  // The scale is game size over union size: ports covering 0 to 1280 in a game 640 wide give 0.5.
  if (bottom - top > 0 && game_height > 0) port_scale_y = static_cast<float>(game_height) / (bottom - top);
}

DisplayGeometry CurrentDisplayGeometry() {
  DisplayGeometry display;
  GetBackBufferSize(&display.window_width, &display.window_height);
  display.game_width = GetProjectInfo().game_width;
  display.game_height = GetProjectInfo().game_height;
  // Without the application surface the room draws straight to the window, which it fills.
  display.letterboxed = GetFrameworkOptions().keep_aspect && ApplicationSurface_IsEnabled();
  return display;
}

IntRect GetDisplayLetterboxRect(const DisplayGeometry& display) {
  const int32_t ww = display.window_width;
  const int32_t wh = display.window_height;
  const bool sized = display.game_width > 0 && display.game_height > 0;
  // Without letterboxing or a game size the whole window counts as the display area.
  if (!display.letterboxed || !sized) return IntRect{0, 0, ww, wh};
  const double aspect = static_cast<double>(display.game_width) / display.game_height;
  // The window is taller than the game's shape, so the bars go above and below. A 1000x1000 window
  // with a 1600x800 game gives a height of 500 and a rectangle from y 250 to 750.
  if (wh > ww / aspect) {
    const double height = static_cast<double>(ww) * display.game_height / display.game_width;
    const int32_t top = TruncToInt((wh - height) / 2);
    return IntRect{0, top, ww, TruncToInt(top + height)};
  }
  // Here the bars go left and right, or vanish when the shapes match. A 1000x250 window with the
  // same game gives a width of 500, from x 250 to 750.
  const double width = wh * aspect;
  const int32_t left = TruncToInt((ww - width) / 2);
  return IntRect{left, 0, TruncToInt(left + width), wh};
}

// Does not ask whether the point lies in the port, so points outside it are extrapolated; callers
// test that with InPort.
std::optional<IntPoint> WindowToViewRoomCoords(const DisplayGeometry& display, int32_t slot, int32_t wx,
                                               int32_t wy) {
  if (!ValidSlot(slot)) return std::nullopt;
  const RuntimeViewSlot& s = GetRuntimeViewTable().slots[static_cast<size_t>(slot)];
  // The port size is a divisor below.
  if (!s.enabled || s.port_w == 0 || s.port_h == 0) return std::nullopt;
  const std::optional<IntPoint> scaled = ScaledPosition(display, wx, wy);
  if (!scaled) return std::nullopt;
  const double x = scaled->x - std::trunc(s.port_x);
  const double y = scaled->y - std::trunc(s.port_y);
  CCamera* camera = GetCameraManager().GetCamera(s.camera_id);
  // Without a camera the answer is the position relative to the port's corner.
  if (camera == nullptr) return IntPoint{TruncToInt(x), TruncToInt(y)};
  // The rebuild has to come before the inverse matrix is read.
  if (camera->IsDirty()) camera->BuildFromView();
  // Maps the port to the range -1 to 1: x 320 in a port 640 wide gives 0.
  const double nx = x / s.port_w * 2 - 1;
  const double ny = y / s.port_h * 2 - 1;
  const auto& i = camera->GetInverseViewProjection().m;
  // Depth is taken as 0, so its terms are absent. Adding 0.5 before truncation rounds non-negative
  // results to nearest: 10.6 becomes 11.
  return IntPoint{TruncToInt(i[0] * nx + i[4] * ny + i[12] + 0.5), TruncToInt(i[1] * nx + i[5] * ny + i[13] + 0.5)};
}

// Every case that cannot be converted returns the room position as given, so a caller cannot tell
// failure from the result.
IntPoint RoomToWindowCoords(int32_t slot, int32_t rx, int32_t ry) {
  const IntPoint unchanged{rx, ry};
  if (!ValidSlot(slot)) return unchanged;
  const RuntimeViewSlot& s = GetRuntimeViewTable().slots[static_cast<size_t>(slot)];
  if (!s.enabled || s.view_w == 0 || s.view_h == 0) return unchanged;
  const CCamera* camera = GetCameraManager().GetCamera(s.camera_id);
  if (camera == nullptr) return unchanged;
  const auto& p = camera->GetViewProjection().m;
  const double w = p[3] * rx + p[7] * ry + p[15];
  if (w == 0) return unchanged;
  // After the divide by w, -1 to 1 becomes 0 to 1 and then a place in the port: 0 in a port 640
  // wide at x 0 gives 320.
  return IntPoint{TruncToInt(((p[0] * rx + p[4] * ry + p[12]) / w * 0.5 + 0.5) * s.port_w + s.port_x),
                  TruncToInt(((p[1] * rx + p[5] * ry + p[13]) / w * 0.5 + 0.5) * s.port_h + s.port_y)};
}

IntPoint WindowToRoomCoords(const DisplayGeometry& display, int32_t wx, int32_t wy) {
  const CRoomZT* room = GetCurrentRoom();
  if (room != nullptr && AnyQualifies(room)) {
    const std::optional<IntPoint> scaled = ScaledPosition(display, wx, wy);
    std::optional<IntPoint> result;
    // Higher slots win where ports overlap. The result is overwritten on each pass, so when no
    // port holds the point, the lowest qualifying slot supplies it.
    for (int32_t slot = RuntimeViewTable::kSlotCount - 1; slot >= 0 && scaled; --slot) {
      if (!Qualifies(room, slot)) continue;
      result = WindowToViewRoomCoords(display, slot, wx, wy);
      if (InPort(GetRuntimeViewTable().slots[static_cast<size_t>(slot)], *scaled)) break;
    }
    return result.value_or(IntPoint{wx, wy});
  }
  const IntRect letterbox = GetDisplayLetterboxRect(display);
  const double inner_w = static_cast<double>(display.window_width) - 2.0 * letterbox.left;
  const double inner_h = static_cast<double>(display.window_height) - 2.0 * letterbox.top;
  if (inner_w <= 0 || inner_h <= 0) return IntPoint{wx, wy};
  // With no qualifying view the whole room is stretched over the inner area: a room 1920 wide over
  // 960 pixels gives a factor of 2. Without a room only the bar offset is removed.
  const double fx = room != nullptr ? room->width / inner_w : 1;
  const double fy = room != nullptr ? room->height / inner_h : 1;
  return IntPoint{TruncToInt((wx - letterbox.left) * fx), TruncToInt((wy - letterbox.top) * fy)};
}

int32_t FindViewAtWindowPoint(const DisplayGeometry& display, int32_t wx, int32_t wy) {
  const CRoomZT* room = GetCurrentRoom();
  if (room == nullptr || !AnyQualifies(room)) return -1;
  const std::optional<IntPoint> scaled = ScaledPosition(display, wx, wy);
  if (!scaled) return -1;
  // Searches from the highest slot down, the same precedence as WindowToRoomCoords, but a point
  // outside every port gives -1 here.
  for (int32_t slot = RuntimeViewTable::kSlotCount - 1; slot >= 0; --slot) {
    if (Qualifies(room, slot) && InPort(GetRuntimeViewTable().slots[static_cast<size_t>(slot)], *scaled)) {
      return slot;
    }
  }
  return -1;
}

}  // namespace zt
