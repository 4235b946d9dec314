// What drawing asks of rooms: the current view's mapping for pixel reads, the displayed part of the window
// for screen captures, and the GUI matrix rebuilt when a GUI setting changes during the GUI pass.
#include "draw/draw.h"
#include "rooms/camera.h"
#include "rooms/room.h"
#include "rooms/rooms.h"

namespace zt {

void InstallRoomDrawServices() {
  DrawServices& services = GetDrawServices();
  services.room_to_window = [](int32_t* x, int32_t* y) {
    const CRoomZT* room = GetCurrentRoom();
    const IntPoint at = RoomToWindowCoords(room != nullptr ? room->view_current : 0, *x, *y);
    *x = at.x;
    *y = at.y;
  };
  services.display_rect = [](int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    const IntRect rect = GetDisplayLetterboxRect(CurrentDisplayGeometry());
    *left = rect.left;
    *top = rect.top;
    *right = rect.right;
    *bottom = rect.bottom;
  };
  services.refresh_gui_transform = RefreshGUITransform;
}

}  // namespace zt
