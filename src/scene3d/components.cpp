// The render target a camera record owns, erased from the texture table (colour texture and depth twin) and
// purged from the device.
#include "scene3d/components.h"

#include <utility>

#include "gfx/render_targets.h"
#include "gfx/texture_table.h"
#include "scene3d/scene3d_world.h"

namespace zt {

void PurgeCameraRenderTarget(int32_t texture_id) {
  // A graph whose last holder dies after the runtime's 3D state has no renderer left to ask.
  if (!HasRuntime()) return;
  Scene3DWorld* world = GetRuntime().Find<Scene3DWorld>();
  if (world == nullptr) return;
  if (world->purge_render_target != nullptr) {
    world->purge_render_target(texture_id);
  } else {
    TextureTable_Erase(texture_id);
    TextureTable_Erase(texture_id | kDepthTwinBit);
  }
}

void OwnedRenderTarget::Drop() {
  if (id < 0) return;
  PurgeCameraRenderTarget(std::exchange(id, -1));
}

}  // namespace zt
