// The component records a scene graph keeps per node, one registry per kind. Each starts with its owner
// node and its enabled byte and ends with the serial its registry gave it. Inside a registry records are
// moved, never copied: a move takes over what the source owned (handles, arrays, a render target) and
// leaves the source owning nothing, so destroying it releases nothing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "maths3d/matrix_math.h"
#include "scene3d/resource_pool.h"
#include "scene3d/scene_graph.h"

namespace zt {

// Purges a camera's render target (colour texture and depth twin) through the runtime's renderer.
void PurgeCameraRenderTarget(int32_t texture_id);

struct LightComponent {
  static constexpr ComponentKind kKind = ComponentKind::Light;
  NodeHandle owner{0};
  uint8_t enabled = 1;
  int32_t type = 1;  // 0 directional, 1 point, 2 spot
  std::array<float, 3> color{1.0f, 1.0f, 1.0f};
  float intensity = 1.0f;
  float range = 0.0f;
  float innerConeAngle = 0.0f;
  float outerConeAngle = 0.7853981633974483f;
  uint64_t serial = 0;
};

struct EnvironmentVolumeComponent {
  static constexpr ComponentKind kKind = ComponentKind::EnvironmentVolume;
  NodeHandle owner{0};
  uint8_t enabled = 1;
  std::array<float, 3> size{2000.0f, 2000.0f, 2000.0f};
  uint32_t ambientColor = 0;  // packed r | g << 8 | b << 16, stored as given
  uint32_t fogColor = 0;
  float fogStart = 10.0f;
  float fogEnd = 100.0f;
  uint8_t fogEnabled = 0;
  uint64_t serial = 0;
};

// A render target's texture id (-1: none) owned by one camera record. Copying gives -1 (the copy's camera
// gets a target of its own); moving takes the id and leaves -1; destroying the owner, or moving another id
// over it, purges the texture.
struct OwnedRenderTarget {
  OwnedRenderTarget() = default;
  OwnedRenderTarget(const OwnedRenderTarget&) {}
  OwnedRenderTarget& operator=(const OwnedRenderTarget&) = delete;
  OwnedRenderTarget(OwnedRenderTarget&& other) noexcept : id(other.id) { other.id = -1; }
  OwnedRenderTarget& operator=(OwnedRenderTarget&& other) noexcept {
    if (this != &other) {
      Drop();
      id = other.id;
      other.id = -1;
    }
    return *this;
  }
  ~OwnedRenderTarget() { Drop(); }
  // Purges the texture, if any, and forgets it.
  void Drop();

  int32_t id = -1;
};

struct CameraComponent {
  static constexpr ComponentKind kKind = ComponentKind::Camera;
  NodeHandle owner{0};
  uint8_t enabled = 1;
  uint8_t projection = 0;  // 0 perspective, 1 orthographic
  float fovY = 1.0471975511965976f;
  float aspectRatio = 0.0f;  // 0 or less: the renderer takes the output's
  float near = 0.1f;
  float far = 1000.0f;
  float orthoWidth = 20.0f;
  float orthoHeight = 20.0f;
  uint8_t target = 0;          // 0 screen, 1 texture
  uint8_t renderSizeMode = 0;  // 0 auto (the viewport's size), 1 fixed
  int32_t renderWidth = 0;
  int32_t renderHeight = 0;
  OwnedRenderTarget renderTargetId;
  std::array<float, 4> screenRect{0.0f, 0.0f, 1.0f, 1.0f};  // x, y, width, height as fractions of the output
  uint32_t order = 0;
  float alpha = 1.0f;
  uint64_t serial = 0;
};

// Destroying one releases the material, then the mesh (members go in reverse order).
struct MeshComponent {
  static constexpr ComponentKind kKind = ComponentKind::Mesh;
  NodeHandle owner{0};
  uint8_t enabled = 1;
  MeshHandle mesh;
  MaterialHandle material;
  uint64_t serial = 0;
};

// Destroying one frees the three arrays, then releases the material and the mesh.
struct SkinnedMeshComponent {
  static constexpr ComponentKind kKind = ComponentKind::SkinnedMesh;
  NodeHandle owner{0};
  uint8_t enabled = 1;
  MeshHandle mesh;
  MaterialHandle material;
  std::vector<NodeHandle> joints;
  std::vector<Matrix4f> inverseBindMatrices;
  std::vector<Matrix4f> jointMatrices;  // written by the skinning step
  uint64_t serial = 0;
};

// Destroying one releases the clip list, frees the bindings, then releases the playing clip.
struct AnimationComponent {
  static constexpr ComponentKind kKind = ComponentKind::Animation;
  NodeHandle owner{0};
  uint8_t enabled = 1;
  AnimationHandle animation;
  std::vector<NodeHandle> channelBindings;  // a channel's target index selects an entry
  std::vector<AnimationHandle> animations;  // the clips `play` with an index chooses from
  float time = 0.0f;
  float duration = 0.0f;
  float speed = 1.0f;
  uint8_t loop = 1;
  uint8_t playing = 0;
  uint64_t serial = 0;
};

}  // namespace zt
