// The 3D renderer: draws a scene graph once per enabled camera, each camera into a render target of its own,
// with the scene's lights and environment volumes applied, and composites screen cameras into the output
// that was current. Everything goes through the 2D render state, which a Render call leaves as it found it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gfx/render_state.h"
#include "gfx/shader_program.h"
#include "maths3d/matrix_math.h"
#include "scene3d/components.h"
#include "scene3d/scene_graph.h"

namespace zt {

class Buffer_Vertex;
class Material;
class VertexBuffer;

// A plane a·x + b·y + c·z + d = 0 whose positive side faces into the frustum.
using FrustumPlane = std::array<float, 4>;
// Left, right, bottom, top, near, far.
using FrustumPlanes = std::array<FrustumPlane, 6>;

// The 64-bit key of a camera: its owner node's generation above its index.
uint64_t CameraKey(NodeHandle owner);

// The camera's projection for an aspect ratio: right-handed, clip depth 0 at the near plane and 1 at the far
// one; near, far, the field of view and the ortho sizes are clamped to usable values first.
Matrix4f CameraProjection(const CameraComponent& camera, float aspect);
// The aspect ratio a camera draws with: its own when positive; else the output's (w / h) for a texture
// camera, or its clamped screen rectangle's share of the viewport for a screen camera.
float CameraAspect(const CameraComponent& camera, int32_t w, int32_t h, const ViewportRect& viewport);
// The six planes of a view-projection matrix (column vectors), each normalised when its normal is usable.
FrustumPlanes ExtractFrustumPlanes(const Matrix4f& view_projection);

// Saves what a 3D pass changes of the 2D render state and puts it back when it goes out of scope: the shader,
// the lighting switch, the fog fields, the three matrices, the GPU state and sampler stacks, and optionally
// the viewport.
class RenderStateSnapshot {
 public:
  explicit RenderStateSnapshot(bool with_viewport);
  ~RenderStateSnapshot();
  RenderStateSnapshot(const RenderStateSnapshot&) = delete;
  RenderStateSnapshot& operator=(const RenderStateSnapshot&) = delete;

 private:
  ShaderProgram* shader_;
  bool lighting_;
  uint32_t fog_colour_;
  float fog_start_, fog_end_;
  bool fog_enable_;
  Matrix44 world_, view_, projection_;
  bool with_viewport_;
  ViewportRect viewport_{};
};

// The global lighting values as the 2D layer holds them (floats, so restoring loses nothing), put back
// when it goes out of scope.
class LightStateSnapshot {
 public:
  LightStateSnapshot();
  ~LightStateSnapshot();
  LightStateSnapshot(const LightStateSnapshot&) = delete;
  LightStateSnapshot& operator=(const LightStateSnapshot&) = delete;

 private:
  LightingValues saved_;
};

class SceneRenderer {
 public:
  struct InstanceStream {
    std::unique_ptr<VertexBuffer> buffer;
    int32_t capacity = 0;  // records
    int32_t used = 0;      // records written in the current frame
  };
  struct AtlasEntry {
    int32_t row = -1;
    int32_t matrix_count = 0;
  };
  struct CameraEntry {
    uint32_t order = 0;
    NodeHandle owner;
    CameraComponent* camera = nullptr;  // into the registry's dense array: valid for one Render call
  };
  // What a camera's current render target was made for; any change gives it a new one.
  struct TargetKey {
    uint8_t target = 0;
    uint8_t size_mode = 0;  // 1 fixed, else the camera's renderSizeMode
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const TargetKey&, const TargetKey&) = default;
  };
  struct DrawItem {
    uint64_t sort_key = 0;
    NodeHandle node;
    uint32_t mesh = kNullHandle;      // plain handle values: the items hold no references
    uint32_t material = kNullHandle;
    const float* joint_data = nullptr;
    int32_t joint_float_count = 0;    // whole matrices only
    Matrix4f world{};
    Buffer_Vertex* vertex_data = nullptr;
    const VertexFormat* vertex_format = nullptr;
    int32_t primitive_type = 4;
  };
  // An environment volume's world box for one Render call.
  struct VolumeEntry {
    EnvironmentVolumeComponent* volume = nullptr;
    Vector3f min{}, max{};
    float box_volume = 0.0f;
  };
  // One camera's ambient and fog: the values a transition started from, the blended ones of its last
  // pass, the volume it is heading for and how far it got (0..1).
  struct EnvironmentValues {
    std::array<float, 3> ambient{};
    std::array<float, 3> fog_colour{};
    float fog_start = 0.0f;
    float fog_end = 0.0f;
    uint8_t fog_enabled = 0;
  };
  struct EnvironmentState {
    EnvironmentValues from;
    EnvironmentValues current;
    NodeHandle target_volume;
    float progress = 1.0f;
  };
  // What the renderer keeps of one graph's cameras, by camera key. Keys repeat from graph to graph (a
  // camera on the first node of each), so every graph the renderer draws has its own, and one graph's call
  // leaves the others' cameras be; the entry goes once its graph is gone.
  struct GraphCameras {
    std::weak_ptr<const void> graph;  // the graph's life token
    std::unordered_map<uint64_t, TargetKey> cameraTargets;
    std::unordered_map<uint64_t, EnvironmentState> environmentStates;
  };
  // The fog one camera pass draws with (colour packed r | g << 8 | b << 16).
  struct PassFog {
    uint32_t colour = 0;
    float start = 0.0f;
    float end = 0.0f;
    bool enabled = false;
  };
  // Called where a pass draws its lists, after they are built and the pass's state is set. The mesh
  // drawing hangs here; tests watch the lists and the state and raise errors from it.
  using PassObserver = void (*)(SceneRenderer& renderer, CameraComponent& camera);

  SceneRenderer();
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Draws the graph through every enabled camera; dt (seconds) advances only the environment blends.
  void Render(SceneGraph& graph, float dt);
  bool AllocateCameraTarget(GraphCameras& graph_cameras, NodeHandle owner, CameraComponent& camera, int32_t w,
                            int32_t h, const TargetKey& key);
  void CollectCameras(SceneGraph& graph);
  void BuildDrawLists(SceneGraph& graph, const Vector3f& camera_position, const FrustumPlanes& planes);
  void AddDrawItem(SceneGraph& graph, NodeHandle node, const MeshHandle& mesh, const MaterialHandle& material,
                   const float* joint_data, int32_t joint_float_count, const Vector3f& camera_position,
                   const FrustumPlanes& planes);
  void CompositeCamera(const CameraComponent& camera);

  // Drawing a pass's lists (the fog and camera position of the pass).
  void DrawList(const std::vector<DrawItem>& list, const PassFog& fog, const Vector3f& camera_position);
  void DrawInstanced(const std::vector<DrawItem>& list, size_t first, size_t count, const PassFog& fog,
                     const Vector3f& camera_position);
  void UploadMatrixInstances(const std::vector<DrawItem>& list, size_t first, int32_t count);
  void UploadAtlasInstances(const std::vector<DrawItem>& list, size_t first, int32_t count,
                            const std::vector<int32_t>& rows);
  void BuildBoneAtlas();
  // Enters the list's atlas-drawn joint arrays; answers how many were added.
  int32_t CollectAtlasEntries(const std::vector<DrawItem>& list);

  // Lights and environment.
  void ApplySceneLights(SceneGraph& graph);
  void CollectVolumes(SceneGraph& graph);
  // Chooses the camera's volume, advances its blend, writes the ambient colour and answers the fog.
  PassFog UpdateEnvironment(GraphCameras& graph_cameras, uint64_t key, const Vector3f& camera_position, float dt);
  // The graph's entry, made on its first call; entries of graphs that are gone are dropped first.
  GraphCameras& CamerasOf(const SceneGraph& graph);

  InstanceStream matrixStream;
  InstanceStream atlasStream;
  int32_t boneAtlasTexture = -1;
  int32_t boneAtlasHeight = 0;
  int32_t boneAtlasCursor = 0;
  std::vector<float> atlasStaging;
  std::vector<int32_t> atlasRows;
  std::vector<uint8_t> matrixStaging;
  std::vector<uint8_t> instanceStaging;
  std::unordered_map<uint64_t, AtlasEntry> atlasEntries;  // by the address of a joint array's first float
  // Streams and atlases replaced during a frame: draws recorded earlier in it still read them, so they go
  // once a later frame starts. The streams' fill levels and the atlas rows run on across a frame's cameras.
  std::vector<std::unique_ptr<VertexBuffer>> retiredBuffers;
  std::vector<int32_t> retiredTextures;
  int32_t streamFrame = -1;
  // Each kind of overflow is reported once per renderer (a skin size once per size), not every frame.
  std::unordered_set<int32_t> warnedSkinSizes;
  bool warnedStreamFull = false;
  bool warnedAtlasFull = false;
  ShaderProgram* atlasUniformShader = nullptr;
  int32_t boneAtlasHandle = -1;
  int32_t boneAtlasHeightHandle = -1;
  std::vector<CameraEntry> cameras;
  std::unordered_set<uint64_t> liveCameras;
  std::unordered_map<const SceneGraph*, GraphCameras> graphCameras;
  std::vector<DrawItem> opaqueItems;
  std::vector<DrawItem> blendedItems;
  uint32_t lastMaterial = kNullHandle;
  ShaderProgram* lastShader = nullptr;
  int32_t baseTexture = -1;
  uint16_t boundSamplerMask = 0xFFFF;
  ShaderProgram* boneMatricesShader = nullptr;
  int32_t boneMatricesHandle = -1;
  ShaderProgram* cameraPositionShader = nullptr;
  int32_t cameraPositionHandle = -1;

  // The current pass's camera position and fog, and the Render call's volumes.
  Vector3f passCameraPosition{};
  PassFog passFog;
  std::vector<VolumeEntry> volumes;
  PassObserver passObserver = nullptr;
  // What the last Render call's lists cost.
  struct DrawCounts {
    uint32_t material_binds = 0;
    uint32_t instanced_draws = 0;
  };
  DrawCounts drawCounts;

 private:
  void RunCameraPass(SceneGraph& graph, GraphCameras& graph_cameras, const CameraEntry& entry,
                     const ViewportRect& saved_viewport, float dt);
  void ResetPassDrawState();
  // The atlas, then the opaque and the blended list, into the pass's target.
  void DrawLists();
  void StartFrameStreams();
  // Makes room for n more records (a new buffer, the old one retired); false when the stream cannot hold them.
  bool GrowStream(InstanceStream& stream, int32_t n, int32_t record_bytes);
  void BindMaterial(Material& material, uint32_t handle, ShaderProgram* program, const PassFog& fog);
  void SetCameraPosition(ShaderProgram* program, const Vector3f& camera_position);
  void SetBoneMatrices(ShaderProgram* program, const DrawItem& item);
  void DrawItemVertices(const DrawItem& item);
};

}  // namespace zt
