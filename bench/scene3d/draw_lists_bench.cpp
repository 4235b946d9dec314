// The renderer's per-camera CPU work before any draw: for 4 cameras, the frustum of the camera's
// view-projection and `BuildDrawLists` over 10,000 mesh items (sphere culling, sort keys, both lists sorted).
// The items stand on a 22 x 22 x 21 grid around the origin with 8 materials, one in 8 of them blended; the
// cameras look at it from four sides. The peer, draw_lists_peer.js, does the same culling and sorting with
// three's Frustum.intersectsSphere and its renderer's painter sorts under node.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/runtime.h"
#include "gfx/render_state.h"
#include "gfx/vertex_buffers.h"
#include "scene3d/scene3d.h"
#include "scene3d/scene_renderer.h"

namespace zt {
namespace {

constexpr int kItems = 10'000;
constexpr int kMaterials = 8;

struct ViewSetup {
  Vector3f position;
  float yaw;  // about +Y; 0 looks down -Z
};
constexpr std::array<ViewSetup, 4> kCameras = {{{{0, 0, 60}, 0.0f},
                                                {{60, 0, 0}, 1.5707964f},
                                                {{0, 0, -60}, 3.1415927f},
                                                {{-60, 5, 0}, -1.5707964f}}};

void BM_BuildDrawLists(benchmark::State& state) {
  RuntimeScope runtime;
  SceneGraph g(kItems + 8);
  const uint32_t mesh_value = GetMeshPool().Acquire();
  Mesh& mesh = GetMeshPool().RecordByIndex(mesh_value);
  mesh.format = CreateVertexFormat();
  mesh.format->AddElement(kVertexTypeFloat3, kVertexUsagePosition, 1);
  mesh.vertexBuffer = CreateVertexBuffer(64);
  FindVertexBuffer(mesh.vertexBuffer)->vertexCount = 3;
  mesh.boundsMin = {-0.5f, -0.5f, -0.5f};
  mesh.boundsMax = {0.5f, 0.5f, 0.5f};
  const MeshHandle mesh_handle = MeshHandle::Adopt(mesh_value);
  std::vector<MaterialHandle> materials;
  for (int m = 0; m < kMaterials; ++m) {
    const uint32_t value = GetMaterialPool().Acquire();
    Material& material = GetMaterialPool().RecordByIndex(value);
    material.alphaMode = m == kMaterials - 1 ? 1 : 0;
    material.renderState.blend_src = m;
    material.MarkRenderStateChanged(GPUStateBit::kBlendSrc);
    materials.push_back(MaterialHandle::Adopt(value));
  }
  for (int i = 0; i < kItems; ++i) {
    const NodeHandle node = g.CreateNode("item");
    g.SetLocalPosition(node, {static_cast<float>(i % 22) * 4.0f - 42.0f, static_cast<float>(i / 22 % 22) * 4.0f - 42.0f,
                              static_cast<float>(i / 484) * 4.0f - 40.0f});
    MeshComponent record;
    record.mesh = mesh_handle;
    record.material = materials[static_cast<size_t>(i % kMaterials)];
    g.AddComponent(node, std::move(record));
  }
  g.Update(0.0f);

  CameraComponent camera;
  camera.aspectRatio = 16.0f / 9.0f;
  const Matrix4f projection = CameraProjection(camera, camera.aspectRatio);
  std::array<Matrix4f, 4> views;
  for (size_t c = 0; c < kCameras.size(); ++c) {
    const float s = std::sin(kCameras[c].yaw), k = std::cos(kCameras[c].yaw);
    // The camera's world matrix: a turn about +Y, then its position.
    const Matrix4f world = {k, 0, -s, 0, 0, 1, 0, 0, s, 0, k, 0,
                            kCameras[c].position[0], kCameras[c].position[1], kCameras[c].position[2], 1};
    views[c] = Matrix4Inverse(world);
  }

  SceneRenderer renderer;
  size_t drawn = 0;
  for (auto _ : state) {
    drawn = 0;
    for (size_t c = 0; c < kCameras.size(); ++c) {
      const FrustumPlanes planes = ExtractFrustumPlanes(Matrix4Product(projection, views[c]));
      renderer.BuildDrawLists(g, kCameras[c].position, planes);
      drawn += renderer.opaqueItems.size() + renderer.blendedItems.size();
    }
    benchmark::DoNotOptimize(drawn);
  }
  state.counters["drawn"] = static_cast<double>(drawn);
  state.SetItemsProcessed(state.iterations() * kItems * static_cast<int64_t>(kCameras.size()));
}
BENCHMARK(BM_BuildDrawLists);

}  // namespace
}  // namespace zt
