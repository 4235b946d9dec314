// What the input system reads of the current room: its phase-0 hook, its object set and list update, the
// window-to-room mappings through its views, the ports of its views and the letterbox of the application
// surface.
#include <optional>
#include <vector>

#include "rooms/camera.h"
#include "rooms/room.h"
#include "rooms/room_runtime.h"
#include "rooms/rooms.h"

namespace zt {

// Answers the input system's questions about the current room. Each call fetches the current room,
// its runtime or the display geometry afresh, so nothing is kept across a room change. With no
// room running, the object set is empty, the list update does nothing and the view queries return
// false.
std::vector<int32_t> GetCurrentRoomObjectSet() {
  std::vector<int32_t> objects;
  if (CRoomRuntime* runtime = GetCurrentRoomRuntime()) {
    runtime->GetObjectSet().ForEach([&](int32_t object_index, int32_t) { objects.push_back(object_index); });
  }
  return objects;
}

void UpdateCurrentRoomActiveLists() {
  if (CRoomRuntime* runtime = GetCurrentRoomRuntime()) CRoomZT::UpdateActiveLists(runtime);
}

int32_t FindViewAtWindowPoint(int32_t x, int32_t y) { return FindViewAtWindowPoint(CurrentDisplayGeometry(), x, y); }

void WindowToRoomCoords(int32_t x, int32_t y, int32_t* room_x, int32_t* room_y) {
  const IntPoint p = WindowToRoomCoords(CurrentDisplayGeometry(), x, y);
  *room_x = p.x;
  *room_y = p.y;
}

bool WindowToViewRoomCoords(int32_t view, int32_t x, int32_t y, int32_t* room_x, int32_t* room_y) {
  const DisplayGeometry display = CurrentDisplayGeometry();
  const std::optional<IntPoint> through_view = WindowToViewRoomCoords(display, view, x, y);
  // A point the view can't map falls back to the plain window mapping, so both outputs are written
  // either way and the result tells which mapping was used.
  const IntPoint p = through_view.value_or(WindowToRoomCoords(display, x, y));
  *room_x = p.x;
  *room_y = p.y;
  return through_view.has_value();
}

bool CurrentRoomViewsEnabled() {
  const CRoomZT* room = GetCurrentRoom();
  return room != nullptr && room->enable_views;
}

bool GetCurrentRoomViewPort(int32_t view, float* x, float* y, float* width, float* height) {
  const CRoomZT* room = GetCurrentRoom();
  // The range is checked before the index is cast to size_t. On any false return the four outputs
  // are left untouched.
  if (room == nullptr || view < 0 || view >= kRoomViewCount) return false;
  const RuntimeViewSlot& slot = GetRuntimeViewTable().slots[static_cast<size_t>(view)];
  const RoomView& room_view = room->views[static_cast<size_t>(view)];
  // A view whose surface_id isn't -1 is turned down even when it is enabled and visible.
  if (!slot.enabled || !room_view.visible || room_view.surface_id != -1) return false;
  *x = slot.port_x;
  *y = slot.port_y;
  *width = slot.port_w;
  *height = slot.port_h;
  return true;
}

void GetDisplayLetterboxOffset(int32_t* x, int32_t* y) {
  const IntRect r = GetDisplayLetterboxRect(CurrentDisplayGeometry());
  *x = r.left;
  *y = r.top;
}

}  // namespace zt
