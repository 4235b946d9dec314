// The 3D renderer's frame: camera bookkeeping and render targets, each camera's pass (target, viewport,
// clear, view and projection, frustum, draw lists, environment), and the composite of screen cameras.
#include "scene3d/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/log.h"
#include "draw/draw.h"
#include "gfx/render_batch.h"
#include "gfx/render_targets.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_buffers.h"
#include "scene3d/scene3d.h"

namespace zt {

namespace {

// NaN and the lower side give `low`: camera fields may hold any float.
float AtLeast(float value, float low) { return value > low ? value : low; }
float Clamped(float value, float low, float high) { return value > low ? (value < high ? value : high) : low; }

// Texture rows past this are refused like a failed allocation; a side the device cannot make would only
// draw nothing and report a validation error.
bool TargetSizeAllowed(int32_t w, int32_t h) {
  const int32_t limit = Render_MaxTextureSide();
  return w <= limit && h <= limit;
}

// An output side from the viewport: at least 1, truncated, and kept inside int32.
int32_t ViewportSide(float side) {
  const float at_least_one = AtLeast(side, 1.0f);
  // 2147483520 is the largest float below 2^31, and converting anything bigger to int32 is
  // undefined, so from there on the result is the int32 maximum. A side of 0.4 gives 1 and 799.9
  // gives 799.
  return at_least_one >= 2147483520.0f ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(at_least_one);
}

// The screen rectangle clamped into the output: x0, y0, width, height as fractions.
std::array<float, 4> ClampedScreenRect(const CameraComponent& camera) {
  const float x0 = Clamped(camera.screenRect[0], 0.0f, 1.0f);
  const float y0 = Clamped(camera.screenRect[1], 0.0f, 1.0f);
  // The size is cut to what is left after the clamped origin: x 0.75 with width 0.5 gives 0.25. An
  // origin below 0 moves to 0 without shortening the width.
  const float w = std::min(1.0f - x0, AtLeast(camera.screenRect[2], 0.0f));
  const float h = std::min(1.0f - y0, AtLeast(camera.screenRect[3], 0.0f));
  return {x0, y0, w, h};
}

// Pops the render targets a camera pass pushed, also when the pass raises: later 2D drawing must not
// land in the camera's texture.
class PushedTargets {
 public:
  PushedTargets() { PushRenderTargets(); }
  ~PushedTargets() { PopRenderTargets(); }
  PushedTargets(const PushedTargets&) = delete;
  PushedTargets& operator=(const PushedTargets&) = delete;
};

// The 16 bits of a program that opaque items group by: its serial is never reused.
uint64_t ShaderKey(const ShaderProgram* program) {
  // A null program counts as the default shader, so materials that name none sort together with
  // those that name it. Serials that agree in their low 16 bits share a key, which affects only
  // the grouping.
  if (program == nullptr) program = GetDefaultShader();
  return program != nullptr ? (program->serial & 0xFFFF) : 0;
}

// The colour and depth textures share one id, the depth one with kDepthTwinBit set. RunCameraPass
// derives the depth id the same way when it binds them.
void CreateCameraTexture(int32_t id, int32_t w, int32_t h) {
  TextureFactory::CreateTarget(w, h, true, 0, kTextureFormatRGBA8, id);
  TextureFactory::CreateTarget(w, h, false, 0, kTextureFormatDepthStencil, id | kDepthTwinBit);
  Render_CreateRenderTarget(id, w, h, w, h, kTextureFormatRGBA8);
}

}  // namespace

// Generation 2 and index 5 give 0x0000000200000005. Since the generation is part of the key, a new
// node in a reused slot does not inherit the target or environment state of the old one.
uint64_t CameraKey(NodeHandle owner) { return (uint64_t{owner.generation()} << 32) | owner.index(); }

Matrix4f CameraProjection(const CameraComponent& camera, float aspect) {
  Matrix4f p{};
  if (camera.projection == 1) {
    const float hw = AtLeast(camera.orthoWidth, 0.0001f) * 0.5f;
    const float hh = AtLeast(camera.orthoHeight, 0.0001f) * 0.5f;
    // The near value is used unclamped here, so an ortho camera may start behind its own position.
    // A far value not beyond near + 0.001 is replaced by that sum.
    const float length = AtLeast(camera.far, camera.near + 0.001f) - camera.near;
    p[0] = 2.0f / (2.0f * hw);
    p[5] = 2.0f / (2.0f * hh);
    p[10] = -1.0f / length;
    p[14] = -camera.near / length;
    p[15] = 1.0f;
    return p;
  }
  const float n = AtLeast(camera.near, 0.0001f);
  // A far value of zero or less means 1000000. A positive one is kept beyond the near plane, as
  // the depth terms divide by f - n.
  const float f = camera.far <= 0.0f ? 1000000.0f : AtLeast(camera.far, n + 0.001f);
  // The limits are 1 and 179 degrees in radians. Half of that range keeps the tangent below
  // positive and finite.
  const float fov = Clamped(camera.fovY, 0.017453292f, 3.1241393f);
  const float a = AtLeast(aspect, 0.0001f);
  const float t = std::tan(fov * 0.5f);
  p[0] = 1.0f / (a * t);
  p[5] = 1.0f / t;
  // With n = 1 and f = 101, p[10] and p[14] are both -1.01. A point at view z -1 gets depth 1.01 -
  // 1.01 = 0, and one at -101 gets 102.01 - 1.01 = 101, which is 1 after the division by w = 101.
  p[10] = f / (n - f);
  // Clip w becomes -z, the distance ahead of the camera, since the view looks down its negative z
  // axis.
  p[11] = -1.0f;
  p[14] = -(n * f) / (f - n);
  return p;
}

float CameraAspect(const CameraComponent& camera, int32_t w, int32_t h, const ViewportRect& viewport) {
  if (camera.aspectRatio > 0.0f) return camera.aspectRatio;
  // RunCameraPass asks for the aspect only after AllocateCameraTarget has accepted w and h, so h
  // is above zero here.
  if (camera.target != 0) return static_cast<float>(w) / static_cast<float>(h);
  const std::array<float, 4> rect = ClampedScreenRect(camera);
  const float rw = rect[2] * AtLeast(viewport.width, 1.0f);
  const float rh = rect[3] * AtLeast(viewport.height, 1.0f);
  // A rectangle covering half the width and the full height of a 1920x1080 viewport gives 960 /
  // 1080, about 0.89. One without height gives 1 in place of a division by zero.
  return rh > 0.0f ? rw / rh : 1.0f;
}

FrustumPlanes ExtractFrustumPlanes(const Matrix4f& c) {
  // Matrices are stored column by column, so a row is gathered with a stride of four.
  const auto row = [&c](int i) { return FrustumPlane{c[i], c[4 + i], c[8 + i], c[12 + i]}; };
  const FrustumPlane r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  FrustumPlanes planes;
  const FrustumPlane* sources[3] = {&r0, &r1, &r2};
  for (int axis = 0; axis < 3; ++axis) {
    for (int k = 0; k < 4; ++k) {
      // A point is inside the left side when clip x >= -w, which is row 3 plus row 0 applied to
      // the point, and inside the right side when x <= w, which is the difference. For an identity
      // matrix the left plane is (1, 0, 0, 1), or x >= -1.
      planes[2 * axis][k] = r3[k] + (*sources[axis])[k];
      planes[2 * axis + 1][k] = r3[k] - (*sources[axis])[k];
    }
  }
  for (FrustumPlane& plane : planes) {
    const float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    // With a unit normal, the plane equation gives a distance in world units, which AddDrawItem
    // compares with a radius. A plane whose normal is near zero or not finite stays unscaled.
    if (length > 0.000001f && std::isfinite(length)) {
      for (float& v : plane) v /= length;
    }
  }
  return planes;
}

// ---- The render state around a pass

RenderStateSnapshot::RenderStateSnapshot(bool with_viewport) : with_viewport_(with_viewport) {
  // The values are copied before the two pushes at the end, so they are the caller's. The
  // destructor needs the fog copies to compare with the state after its pop.
  shader_ = GetCurrentShader();
  lighting_ = GetLightingValues().enabled != 0.0f;
  const GPUState& state = GetGPUState();
  fog_colour_ = state.fog_colour;
  fog_start_ = state.fog_start;
  fog_end_ = state.fog_end;
  fog_enable_ = state.fog_enable;
  GetMatrix(kMatrixWorld, &world_);
  GetMatrix(kMatrixView, &view_);
  GetMatrix(kMatrixProjection, &projection_);
  if (with_viewport_) viewport_ = GetViewport();
  PushGPUState();
  PushSamplerStates();
}

RenderStateSnapshot::~RenderStateSnapshot() {
  // The pop comes before the fog check, so that the check and its writes apply to the state that
  // stays current. Done earlier, they would touch the pass's state instead.
  PopGPUState();
  SetLighting(lighting_);
  GPUState& state = GetGPUState();
  if (state.fog_colour != fog_colour_ || state.fog_start != fog_start_ || state.fog_end != fog_end_ ||
      state.fog_enable != fog_enable_) {
    state.fog_colour = fog_colour_;
    state.fog_start = fog_start_;
    state.fog_end = fog_end_;
    state.fog_enable = fog_enable_;
    // The fog fields are written directly through the reference, so the dirty bit and the stale
    // hash have to be raised by hand.
    state.dirty |= GPUStateBit::kFog;
    state.hash_stale = true;
  }
  PopSamplerStates();
  SetMatrix(kMatrixWorld, &world_);
  SetMatrix(kMatrixView, &view_);
  SetMatrix(kMatrixProjection, &projection_);
  if (with_viewport_) SetViewportRect(viewport_);
  SetShader(shader_);
}

// ---- The renderer

SceneRenderer::SceneRenderer() : baseTexture(WhiteTextureId()) {}

SceneRenderer::~SceneRenderer() {
  Render_DestroyTexture(boneAtlasTexture);
  boneAtlasTexture = -1;
  // Retired atlases normally wait for a later frame, and a renderer being destroyed starts no more
  // of them.
  for (int32_t id : retiredTextures) Render_DestroyTexture(id);
}

void SceneRenderer::DrawLists() {
  // The batcher's CPU transform is for 2D vertices of the default format, which a mesh's may share.
  const Matrix44* transform = GetBatchVertexTransform();
  // The matrix itself is copied. After the transform is switched off, the old pointer only tells
  // whether there was one to put back.
  const Matrix44 saved_transform = transform != nullptr ? *transform : Matrix44{};
  SetBatchVertexTransform(nullptr);
  // A destructor does the restoring so that it also happens when drawing a list throws.
  struct RestoreTransform {
    const Matrix44* transform;
    const Matrix44& saved;
    ~RestoreTransform() { SetBatchVertexTransform(transform != nullptr ? &saved : nullptr); }
  } restore{transform, saved_transform};
  BuildBoneAtlas();
  DrawList(opaqueItems, passFog, passCameraPosition);
  // Blended items mix with what the target already holds, so the opaque ones must be there first.
  DrawList(blendedItems, passFog, passCameraPosition);
  // Flushed while the pass's target is still bound and the CPU transform still off. Left in the
  // batch, these vertices would be drawn after the targets are popped.
  FlushBatch(false);
}

void SceneRenderer::Render(SceneGraph& graph, float dt) {
  drawCounts = {};
  RenderStateSnapshot snapshot(true);
  LightStateSnapshot lights;
  ApplySceneLights(graph);

  // Cameras that lost their node or were disabled drop their target and start afresh when drawn again.
  GraphCameras& own = CamerasOf(graph);
  liveCameras.clear();
  if (auto* registry = graph.FindRegistry<CameraComponent>()) {
    for (CameraComponent& camera : registry->Dense()) {
      const uint64_t key = CameraKey(camera.owner);
      if (graph.IsValid(camera.owner)) {
        // Disabled cameras count as live too; their entries are erased directly below.
        liveCameras.insert(key);
        if (camera.enabled == 1) continue;
      }
      camera.renderTargetId.Drop();
      own.cameraTargets.erase(key);
      own.environmentStates.erase(key);
    }
  }
  // The loop cannot see a camera whose component has been removed, so its entries are found by
  // their absence from the live set. Without a camera registry the set is empty and all of this
  // graph's entries go.
  std::erase_if(own.cameraTargets, [this](const auto& entry) { return !liveCameras.contains(entry.first); });
  std::erase_if(own.environmentStates, [this](const auto& entry) { return !liveCameras.contains(entry.first); });

  CollectCameras(graph);
  // Leaving here still puts the lights and render state back, through the two snapshots, and does
  // not touch the frame streams.
  if (cameras.empty()) return;
  StartFrameStreams();
  // Taken once, before any pass sets a viewport of its own. Each pass puts it back and derives the
  // aspect of screen cameras from it.
  const ViewportRect saved_viewport = GetViewport();
  CollectVolumes(graph);
  for (const CameraEntry& entry : cameras) RunCameraPass(graph, own, entry, saved_viewport, dt);
}

SceneRenderer::GraphCameras& SceneRenderer::CamerasOf(const SceneGraph& graph) {
  // A graph that is gone left its entry behind; a later graph may have its address.
  std::erase_if(graphCameras, [](const auto& entry) { return entry.second.graph.expired(); });
  GraphCameras& own = graphCameras[&graph];
  // A new map entry has an empty weak pointer, which counts as expired, so this also fills in the
  // token on the first call.
  if (own.graph.expired()) own.graph = graph.LifeToken();
  return own;
}

void SceneRenderer::CollectCameras(SceneGraph& graph) {
  cameras.clear();
  auto* registry = graph.FindRegistry<CameraComponent>();
  if (registry == nullptr) return;
  for (CameraComponent& camera : registry->Dense()) {
    if (camera.enabled == 1 && graph.IsValid(camera.owner)) cameras.push_back({camera.order, camera.owner, &camera});
  }
  std::sort(cameras.begin(), cameras.end(), [](const CameraEntry& a, const CameraEntry& b) {
    // Lower orders run first, so a later screen camera is composited over them. The node index
    // settles ties, because std::sort does not keep the order of equal elements.
    return a.order != b.order ? a.order < b.order : a.owner.index() < b.owner.index();
  });
}

void SceneRenderer::RunCameraPass(SceneGraph& graph, GraphCameras& graph_cameras, const CameraEntry& entry,
                                  const ViewportRect& saved_viewport, float dt) {
  CameraComponent& camera = *entry.camera;
  int32_t w, h;
  if (camera.renderSizeMode == 1) {
    // Only zero is replaced; other values go on to the range checks in AllocateCameraTarget.
    w = camera.renderWidth == 0 ? 1 : camera.renderWidth;
    h = camera.renderHeight == 0 ? 1 : camera.renderHeight;
  } else {
    const ViewportRect viewport = GetViewport();
    w = ViewportSide(viewport.width);
    h = ViewportSide(viewport.height);
  }
  const TargetKey key{camera.target, static_cast<uint8_t>(camera.renderSizeMode == 1 ? 1 : camera.renderSizeMode), w,
                      h};
  // A refused target skips this camera alone. Nothing has been pushed yet, and the remaining
  // cameras still run.
  if (!AllocateCameraTarget(graph_cameras, entry.owner, camera, w, h, key)) {
    log::GetDefaultLogger()->Log(log::Level::Warning,
                                 "ZT3D Renderer: Camera on node {} failed to allocate render target {}x{}\n",
                                 entry.owner.index(), w, h);
    return;
  }
  // What 2D drawing left in the batch belongs to the output it was drawn for.
  FlushBatch(false);
  {
    // The inner scope ends before the viewport is restored and the camera composited, so the quad
    // lands in the caller's output and not in the camera's own texture.
    PushedTargets pushed;
    const int32_t id = camera.renderTargetId.id;
    SetRenderTarget(0, id, id | kDepthTwinBit);
    SetViewport(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h));
    // Depth is cleared to 1, the value CameraProjection gives the far plane.
    RequestClear(GetWindowColour(), 1.0f, 0, 7);

    const Matrix4f world = graph.GetWorldMatrix(entry.owner);
    const Matrix4f view = Matrix4Inverse(world);
    passCameraPosition = {world[12], world[13], world[14]};
    // The saved viewport is passed because the current one is by now that of the camera's target.
    const Matrix4f projection = CameraProjection(camera, CameraAspect(camera, w, h, saved_viewport));
    Matrix44 as_set;
    as_set.m = view;
    SetMatrix(kMatrixView, &as_set);
    as_set.m = projection;
    SetMatrix(kMatrixProjection, &as_set);
    // The product takes world points straight to clip space, so the planes are in world space,
    // like the sphere centres AddDrawItem tests.
    const FrustumPlanes planes = ExtractFrustumPlanes(Matrix4Product(projection, view));

    BuildDrawLists(graph, passCameraPosition, planes);
    passFog = UpdateEnvironment(graph_cameras, CameraKey(entry.owner), passCameraPosition, dt);
    ResetPassDrawState();
    if (passObserver != nullptr) passObserver(*this, camera);
    DrawLists();
  }
  SetViewportRect(saved_viewport);
  CompositeCamera(camera);
}

// Between passes CompositeCamera sets its own shader, texture and sampler state. What the previous
// pass remembered as bound can therefore not be relied on, and every cached binding is forgotten.
void SceneRenderer::ResetPassDrawState() {
  lastMaterial = kNullHandle;
  lastShader = nullptr;
  baseTexture = WhiteTextureId();
  boundSamplerMask = 0xFFFF;
  boneMatricesShader = nullptr;
  boneMatricesHandle = -1;
  cameraPositionShader = nullptr;
  cameraPositionHandle = -1;
  atlasEntries.clear();
  atlasUniformShader = nullptr;
  boneAtlasHandle = -1;
  boneAtlasHeightHandle = -1;
}

bool SceneRenderer::AllocateCameraTarget(GraphCameras& graph_cameras, NodeHandle owner, CameraComponent& camera,
                                         int32_t w, int32_t h, const TargetKey& key) {
  // Refused before anything changes: the camera keeps its old texture and key, and finds them
  // again if the old size returns.
  if (w <= 0 || h <= 0 || !TargetSizeAllowed(w, h)) return false;
  auto& targets = graph_cameras.cameraTargets;
  const uint64_t camera_key = CameraKey(owner);
  const auto found = targets.find(camera_key);
  if (camera.renderTargetId.id >= 0) {
    // Both the texture and a matching key are needed for reuse. When an 800x600 output grows to
    // 1024x768 the keys differ, so the old texture is dropped and a new one made under a new id.
    if (found != targets.end() && found->second == key) return true;
    camera.renderTargetId.Drop();
  }
  const int32_t id = NewRuntimeTextureId();
  if (id < 0) {  // the counter ran out
    targets.erase(camera_key);
    return false;
  }
  CreateCameraTexture(id, w, h);
  camera.renderTargetId.id = id;
  targets[camera_key] = key;
  return true;
}

// ---- Draw lists

void SceneRenderer::BuildDrawLists(SceneGraph& graph, const Vector3f& camera_position, const FrustumPlanes& planes) {
  opaqueItems.clear();
  blendedItems.clear();
  auto* meshes = graph.FindRegistry<MeshComponent>();
  auto* skinned = graph.FindRegistry<SkinnedMeshComponent>();
  const size_t total = (meshes != nullptr ? meshes->Dense().size() : 0) + (skinned != nullptr ? skinned->Dense().size() : 0);
  opaqueItems.reserve(total);
  // A quarter is only a starting size; the vector grows if more items are blended.
  blendedItems.reserve(total / 4);
  if (meshes != nullptr) {
    for (const MeshComponent& record : meshes->Dense()) {
      if (record.enabled != 1) continue;
      AddDrawItem(graph, record.owner, record.mesh, record.material, nullptr, 0, camera_position, planes);
    }
  }
  if (skinned != nullptr) {
    for (const SkinnedMeshComponent& record : skinned->Dense()) {
      if (record.enabled != 1) continue;
      const bool empty = record.jointMatrices.empty();
      // The item borrows the component's array, so the array must not be resized until the pass
      // has drawn. An empty array gives null, as calling front() on it would be undefined.
      const float* joints = empty ? nullptr : record.jointMatrices.front().data();
      const int32_t floats = empty ? 0 : static_cast<int32_t>(record.jointMatrices.size() * 16);
      AddDrawItem(graph, record.owner, record.mesh, record.material, joints, floats, camera_position, planes);
    }
  }
  const auto by_key = [](const DrawItem& a, const DrawItem& b) { return a.sort_key < b.sort_key; };
  std::sort(opaqueItems.begin(), opaqueItems.end(), by_key);
  std::sort(blendedItems.begin(), blendedItems.end(), by_key);
}

void SceneRenderer::AddDrawItem(SceneGraph& graph, NodeHandle node, const MeshHandle& mesh_handle,
                                const MaterialHandle& material_handle, const float* joint_data,
                                int32_t joint_float_count, const Vector3f& camera_position,
                                const FrustumPlanes& planes) {
  if (!graph.IsValid(node) || mesh_handle.is_null() || material_handle.is_null()) return;
  Mesh* mesh = GetMeshPool().Resolve(mesh_handle.value());
  Material* material = GetMaterialPool().Resolve(material_handle.value());
  if (mesh == nullptr || material == nullptr) return;

  const Matrix4f w = graph.GetWorldMatrix(node);
  float largest = 0.0f;
  for (int c = 0; c < 3; ++c) {
    // Squared length of each axis column. A scale of (1, 3, 2) gives 1, 9 and 4, so the radius is
    // multiplied by 3.
    const float sq = w[4 * c] * w[4 * c] + w[4 * c + 1] * w[4 * c + 1] + w[4 * c + 2] * w[4 * c + 2];
    largest = std::max(largest, sq);
  }
  const float scale = std::sqrt(largest);
  Vector3f k, half;
  for (int i = 0; i < 3; ++i) {
    // Bounds from (-1, -1, -1) to (3, 1, 1) give the centre (1, 0, 0), the half extents (2, 1, 1)
    // and a radius of about 2.45 before scaling.
    k[i] = (mesh->boundsMin[i] + mesh->boundsMax[i]) * 0.5f;
    half[i] = mesh->boundsMax[i] - k[i];
  }
  const float radius = scale * std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
  Vector3f centre;
  for (int r = 0; r < 3; ++r) centre[r] = w[r] * k[0] + w[4 + r] * k[1] + w[8 + r] * k[2] + w[12 + r];
  for (const FrustumPlane& p : planes) {
    // Dropped only when the whole sphere is behind one plane: with radius 2, a centre at -1.5
    // stays and one at -2.5 goes. A NaN fails the comparison, so the item is kept.
    if (p[0] * centre[0] + p[1] * centre[1] + p[2] * centre[2] + p[3] < -radius) return;
  }

  if (mesh->vertexBuffer < 0 || mesh->format == nullptr) return;
  Buffer_Vertex* buffer = FindVertexBuffer(mesh->vertexBuffer);
  if (buffer == nullptr || buffer->vertexCount <= 0) return;

  // Sorting measures to the node's origin, not to the centre of the bounds used for culling.
  const float dx = w[12] - camera_position[0], dy = w[13] - camera_position[1], dz = w[14] - camera_position[2];
  const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  // The distance is cut to whole units to fit 16 bits: 12.9 gives 12, and items within the same
  // unit tie.
  const uint64_t d = distance < 65535.0f ? static_cast<uint64_t>(distance) : 65535;  // NaN too
  const uint64_t h = material->GetStateHash() & 0xFFFFFFFF;
  DrawItem item;
  item.node = node;
  item.mesh = mesh_handle.value();
  item.material = material_handle.value();
  item.joint_data = joint_data;
  item.joint_float_count = joint_float_count;
  item.world = w;
  item.vertex_data = buffer;
  item.vertex_format = mesh->format;
  item.primitive_type = mesh->primitiveType;
  if (material->alphaMode != 0) {
    // The inverted distance makes the farthest item sort first: 500 gives 0xFE0B, which is below
    // the 0xFFF5 of 10. The state hash only orders items at equal distance.
    item.sort_key = ((~d & 0xFFFF) << 32) | ((h & 0xFFFF) << 16);
    blendedItems.push_back(item);
  } else {
    // From the top: 16 bits of shader, 32 of state hash, 16 of distance. Items are grouped by
    // shader, then by material state, and run from near to far within a group.
    item.sort_key = (ShaderKey(material->renderState.shader) << 48) | (h << 16) | d;
    opaqueItems.push_back(item);
  }
}

// ---- Composite

void SceneRenderer::CompositeCamera(const CameraComponent& camera) {
  // A camera with a nonzero target only fills its texture and is not put on the screen.
  if (camera.target != 0 || camera.renderTargetId.id < 0) return;
  RenderStateSnapshot snapshot(false);
  const std::array<float, 4> rect = ClampedScreenRect(camera);
  const float x0 = rect[0], y0 = rect[1], x1 = x0 + rect[2], y1 = y0 + rect[3];

  GPUState state = GetDefaultGPUState();
  state.shader = GetDefaultShader();
  // Without depth test or depth writes, screen cameras cover each other purely in the order they
  // are composited.
  state.z_write_enable = false;
  state.z_test_enable = false;
  state.cull_mode = 0;
  state.blend_enable = true;
  state.blend_equation = 0;
  state.blend_src = 4;
  state.blend_dest = 5;
  state.alpha_blend_equation = 0;
  state.alpha_blend_src = 1;
  state.alpha_blend_dest = 5;
  SetGPUState(state);
  SetLighting(false);
  const Matrix44 identity;
  SetMatrices(&identity, &identity, &identity);

  SamplerState sampler;
  sampler.address_u = 1;
  sampler.address_v = 1;
  sampler.mag_filter = 1;
  sampler.min_filter = 1;
  sampler.max_aniso = 1;
  sampler.mip_enable = 2;
  sampler.mip_filter = 1;
  sampler.min_mip = 0.0f;
  sampler.max_mip = 16.0f;
  sampler.mip_bias = 0.0f;
  SetSamplerState(0, sampler);
  const int32_t id = camera.renderTargetId.id;
  SetSamplerTexture(0, id);

  // An alpha of 0.5 gives 127.5, which lround takes to 128, so the colour is 0x80FFFFFF. NaN
  // becomes 0.
  const uint32_t alpha = static_cast<uint32_t>(std::lround(Clamped(camera.alpha, 0.0f, 1.0f) * 255.0f));
  const uint32_t colour = 0xFFFFFFu | (alpha << 24);
  // With identity matrices the quad is in clip space: the 2D draw depth and CPU vertex transform, which
  // would move it out of the depth range or across the output, stay out of it.
  const float depth = GetDrawDepth();
  const Matrix44* transform = GetBatchVertexTransform();
  const Matrix44 saved_transform = transform != nullptr ? *transform : Matrix44{};
  SetDrawDepth(0.0f);
  SetBatchVertexTransform(nullptr);
  // The rectangle's y runs downwards and clip y upwards, hence the flip. The top right quarter, x
  // 0.5 to 1 and y 0 to 0.5, becomes clip x 0 to 1 and y 1 to 0.
  EmitQuad(id, 2.0f * x0 - 1.0f, 1.0f - 2.0f * y0, 2.0f * x1 - 1.0f, 1.0f - 2.0f * y1, 0.0f, 0.0f, 1.0f, 1.0f, colour,
           colour, colour, colour);
  SetBatchVertexTransform(transform != nullptr ? &saved_transform : nullptr);
  SetDrawDepth(depth);
}

}  // namespace zt
