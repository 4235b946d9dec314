// What the input system reads of the current room: its phase-0 hook, its object set and list update, the
// window-to-room mappings through its views, and the room side of the pointer services.
#include <optional>
#include <vector>

#include "gfx/surfaces.h"
#include "rooms/camera.h"
#include "rooms/room.h"
#include "rooms/room_runtime.h"
#include "rooms/rooms.h"
#include "shell/window_queries.h"

namespace zt {
namespace {

PointD ToPoint(IntPoint p) { return PointD{static_cast<double>(p.x), static_cast<double>(p.y)}; }

int32_t Whole(double v) { return static_cast<int32_t>(v); }

bool ViewPort(int32_t view, RectD* port) {
  const CRoomZT* room = GetCurrentRoom();
  if (room == nullptr || view < 0 || view >= kViewCount) return false;
  const RuntimeViewSlot& slot = GetRuntimeViewTable().slots[static_cast<size_t>(view)];
  const RoomView& room_view = room->views[static_cast<size_t>(view)];
  if (!slot.enabled || !room_view.visible || room_view.surface_id != -1) return false;
  *port = RectD{slot.port_x, slot.port_y, slot.port_w, slot.port_h};
  return true;
}

RectD LetterboxRect() {
  const IntRect r = GetDisplayLetterboxRect(CurrentDisplayGeometry());
  return RectD{static_cast<double>(r.left), static_cast<double>(r.top), static_cast<double>(r.right - r.left),
               static_cast<double>(r.bottom - r.top)};
}

}  // namespace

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

void WindowToViewRoomCoords(int32_t view, int32_t x, int32_t y, int32_t* room_x, int32_t* room_y) {
  const DisplayGeometry display = CurrentDisplayGeometry();
  const IntPoint p = WindowToViewRoomCoords(display, view, x, y).value_or(WindowToRoomCoords(display, x, y));
  *room_x = p.x;
  *room_y = p.y;
}

void InstallRoomPointerServices() {
  PointerServices& services = GetPointerServices();
  services.has_current_room = [] { return GetCurrentRoom() != nullptr; };
  services.views_enabled = [] {
    const CRoomZT* room = GetCurrentRoom();
    return room != nullptr && room->enable_views;
  };
  services.window_to_room = [](PointD window) {
    return ToPoint(WindowToRoomCoords(CurrentDisplayGeometry(), Whole(window.x), Whole(window.y)));
  };
  services.window_to_view_room = [](int32_t view, PointD window) {
    const std::optional<IntPoint> p =
        WindowToViewRoomCoords(CurrentDisplayGeometry(), view, Whole(window.x), Whole(window.y));
    return p ? ToPoint(*p) : window;
  };
  services.view_port = ViewPort;
  services.display_letterbox_rect = LetterboxRect;
  services.window_to_gui = [](PointD window) {
    const std::array<float, 2> gui = WindowToGUI(static_cast<float>(window.x), static_cast<float>(window.y));
    return PointD{gui[0], gui[1]};
  };
}

}  // namespace zt
