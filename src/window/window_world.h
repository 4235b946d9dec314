// The window's state in the runtime: whether the framework is registered, what its start decided and the
// game window, with the window's own event handlers.
#pragma once

#include <cstdint>
#include <memory>

#include "core/runtime.h"
#include "hooks/platform_events.h"
#include "platform/platform_window.h"
#include "window/runtime_framework.h"

namespace zt {

// Whether the framework is registered, what its start decided and its window.
struct FrameworkState {
  bool registered = false;
  bool quit = false;
  bool headless = false;
  bool no_rendering = false;
  bool preferred_backend = false;  // --prefer-render-backend was given
  bool no_audio = false;
  uint32_t anti_alias_levels = 0;
  FrameworkDeviceChoice device;
  platform::WindowSize window_size;
  platform::WindowSize requested_size;
  std::unique_ptr<platform::PlatformWindow> window;
};

struct WindowWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Window;
  WindowWorld();

  // A close ends the frame loop; resizes are the renderer's business.
  EventHandlerNode<WindowCloseEvent> quit_on_close;
  EventHandlerNode<WindowResizeEvent> ignore_resize;
  FrameworkOptions framework_options;
  FrameworkState framework;
};

inline WindowWorld& GetWindowWorld() { return GetWorld<WindowWorld>(); }

}  // namespace zt
