// The surface module's state in the graphics world: the surface table, the current targets and the target
// stack, the application surface, and the hooks and emitters the program fills in.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/hash_map.h"
#include "gfx/surfaces.h"

namespace zt {

struct SurfaceState {
  CHashMap<int32_t, std::unique_ptr<Surface>> table;
  int32_t next_id = 0;  // ids of freed surfaces are not given again
  std::array<int32_t, 4> current_targets{-1, -1, -1, -1};
  int32_t current_depth_surface = -1;
  std::array<SurfaceStackEntry, kSurfaceStackSize> stack;  // matrices start as the identity
  int32_t stack_count = 0;

  int32_t application_id = kNoApplicationSurface;
  int32_t application_width = 640, application_height = 480;
  bool application_enabled = true;
  bool application_draw_enabled = true;
  int32_t application_saved_width = 640, application_saved_height = 480;
  bool application_resize_pending = false;
  int32_t application_requested_width = 0, application_requested_height = 0;
  bool application_being_created = false;
  GuiSettings gui;

  // The view area of the fallback camera, when no camera manager is hooked in.
  std::array<float, 5> fallback_view_area{0, 0, 0, 0, 0};
  SurfaceHooks hooks;
  SurfaceEmitters emitters;
};

SurfaceState& GetSurfaceState();
// The GIF writer's table over these surfaces and the buffer table.
void InstallSurfaceGifReadback();

}  // namespace zt
