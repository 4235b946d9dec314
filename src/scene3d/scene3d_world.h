// What the 3D scene subsystem keeps, owned by the runtime: so a second runtime in one process starts with
// empty pools.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/runtime.h"
#include "scene3d/scene3d.h"
#include "scene3d/scene_graph.h"

namespace zt {

struct Scene3DWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Scene3D;

  // Releases queued from now on are ignored; the records (and what they own) go with the pools.
  ~Scene3DWorld() override;

  ResourcePool<Mesh> meshes;
  ResourcePool<Material> materials;
  ResourcePool<Animation> animations;
  // The classes' prototypes, set by their registration (the globals keep them alive).
  QXObjectBase* material_prototype = nullptr;
  QXObjectBase* mesh_prototype = nullptr;
  QXObjectBase* animation_prototype = nullptr;
  QXObjectBase* scene_node_prototype = nullptr;
  QXObjectBase* scene_prototype = nullptr;
  QXObjectBase* renderer_prototype = nullptr;
  // The six component classes' prototypes, by kind.
  std::array<QXObjectBase*, static_cast<size_t>(ComponentKind::Count)> component_prototypes{};
  // What purges a camera's render target: Render_PurgeTexture unless set (tests watch the calls).
  void (*purge_render_target)(int32_t texture_id) = nullptr;
};

Scene3DWorld& GetScene3DWorld();

}  // namespace zt
