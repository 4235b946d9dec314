// The window's world: its own event handlers.
#include "window/window_world.h"

#include "window/window.h"

namespace zt {

WindowWorld::WindowWorld()
    : quit_on_close(GetPlatformEvents().window_close, 0, [](WindowCloseEvent&) { RequestQuit(); }),
      ignore_resize(GetPlatformEvents().window_resize, 0, [](WindowResizeEvent&) {}) {}

void MakeWindowWorld() { GetWindowWorld(); }

}  // namespace zt
