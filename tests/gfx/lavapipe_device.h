// Shared by the pixel tests: the render device opened on lavapipe without a window.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "gfx/render_device.h"

namespace zt::test {

// Opens the device through the WebGPU library the test target names (ZT_WEBGPU_LIBRARY_FILE), headless, with
// a width x height back buffer; with first_frame, ends the opening frame and begins the next, so that drawing
// can start at once.
inline void OpenLavapipeDevice(int32_t width, int32_t height, bool first_frame = true) {
  setenv("ZT_WEBGPU_LIBRARY", ZT_WEBGPU_LIBRARY_FILE, 1);
  GetRenderDevice().headless = true;
  CreateRenderDevice(6, 0);
  CreateRenderSurface(nullptr, {}, width, height, width, height);
  if (!first_frame) return;
  Render_EndFrame();
  Render_BeginNextFrame(false);
}

}  // namespace zt::test
