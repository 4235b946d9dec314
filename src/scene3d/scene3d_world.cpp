// The world of the 3D scene subsystem and what the handles ask of its pools.
#include "scene3d/scene3d_world.h"

namespace zt {

// Gives handles their way into the mesh, material and animation pools of the current world; the
// tag argument picks the pool at compile time. The destructor's body runs before its members are
// destroyed, so the three pools are already shutting down when the first of them goes, and a
// record there may still give up a handle into another.
Scene3DWorld::~Scene3DWorld() {
  meshes.BeginShutdown();
  materials.BeginShutdown();
  animations.BeginShutdown();
}

Scene3DWorld& GetScene3DWorld() { return GetWorld<Scene3DWorld>(); }
void MakeScene3DWorld() { GetScene3DWorld(); }

ResourcePool<Mesh>& GetMeshPool() { return GetScene3DWorld().meshes; }
ResourcePool<Material>& GetMaterialPool() { return GetScene3DWorld().materials; }
ResourcePool<Animation>& GetAnimationPool() { return GetScene3DWorld().animations; }

// Meshes go first: a material release queued while they drain is still met in this call, by the
// material pool's turn after them.
void ProcessResourceReleases() {
  Scene3DWorld& world = GetScene3DWorld();
  world.meshes.ProcessReleases();
  world.materials.ProcessReleases();
  world.animations.ProcessReleases();
}

// A null value never reaches a pool.
bool AddPoolReference(MeshTag, uint32_t value) {
  return !IsNullHandle(value) && GetMeshPool().AddReference(value);
}
bool AddPoolReference(MaterialTag, uint32_t value) {
  return !IsNullHandle(value) && GetMaterialPool().AddReference(value);
}
bool AddPoolReference(AnimationTag, uint32_t value) {
  return !IsNullHandle(value) && GetAnimationPool().AddReference(value);
}
void ReleasePoolReference(MeshTag, uint32_t value) {
  if (!IsNullHandle(value)) GetMeshPool().Release(value);
}
void ReleasePoolReference(MaterialTag, uint32_t value) {
  if (!IsNullHandle(value)) GetMaterialPool().Release(value);
}
void ReleasePoolReference(AnimationTag, uint32_t value) {
  if (!IsNullHandle(value)) GetAnimationPool().Release(value);
}

}  // namespace zt
