// One frame of 2,000 cubes (one mesh, one instanced material) through the 3D renderer: the camera pass,
// culling and sorting, the instance stream's upload and one instanced draw, into an 800 x 600 camera
// texture with depth. On the device library's Null back end (the CPU side alone), and on Vulkan when
// ZT_BENCH_VULKAN is set (lavapipe under compare_love.sh), where each frame is read back so that the GPU's
// work is inside the time. Its peer, love_instanced/main.lua, draws the same cubes with LÖVE's drawInstanced.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/runtime.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "gfx/shader_program.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_buffers.h"
#include "scene3d/material.h"
#include "scene3d/mesh.h"
#include "scene3d/scene3d.h"
#include "scene3d/scene_renderer.h"
#include "ztpack/wgsl_reflection.h"

namespace zt {
namespace {

constexpr int32_t kWidth = 800, kHeight = 600;
constexpr int32_t kColumns = 50, kRows = 40;  // 2,000 cubes

const char kVertex[] = R"(
struct GlobalObj { zt_Matrices: array<mat4x4<f32>, 5>, };
@group(0) @binding(0) var<uniform> _global: GlobalObj;
struct VertexInput {
  @location(0) in_Position: vec3<f32>, @location(1) in_Colour: vec4<f32>,
  @location(2) in_InstanceMatrix0: vec4<f32>, @location(3) in_InstanceMatrix1: vec4<f32>,
  @location(4) in_InstanceMatrix2: vec4<f32>, @location(5) in_InstanceMatrix3: vec4<f32>,
};
struct VertexOutput { @builtin(position) position: vec4<f32>, @location(0) colour: vec4<f32>, };
@vertex fn main(input: VertexInput) -> VertexOutput {
  var output: VertexOutput;
  let world = mat4x4<f32>(input.in_InstanceMatrix0, input.in_InstanceMatrix1, input.in_InstanceMatrix2,
                          input.in_InstanceMatrix3);
  output.position = _global.zt_Matrices[1] * _global.zt_Matrices[0] * world * vec4<f32>(input.in_Position, 1.0);
  output.colour = input.in_Colour;
  return output;
}
)";
const char kFragment[] = R"(
struct VertexOutput { @builtin(position) position: vec4<f32>, @location(0) colour: vec4<f32>, };
@fragment fn main(input: VertexOutput) -> @location(0) vec4<f32> { return input.colour; }
)";

struct CubeVertex {
  float x, y, z;
  uint32_t colour;
};

// The unit cube's twelve triangles, each face its colour: the same as the LÖVE script's mesh.
std::vector<CubeVertex> CubeVertices() {
  const uint32_t colours[6] = {0xFF2828C8, 0xFF28C828, 0xFFC82828, 0xFF28C8C8, 0xFFC828C8, 0xFFC8C828};
  const float ab[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  std::vector<CubeVertex> out;
  for (int face = 0; face < 6; ++face) {
    const int axis = face / 2, u = axis == 0 ? 1 : 0, v = axis == 2 ? 1 : 2;
    CubeVertex corners[4];
    for (int c = 0; c < 4; ++c) {
      float p[3];
      p[axis] = face % 2 == 0 ? 0.5f : -0.5f, p[u] = ab[c][0], p[v] = ab[c][1];
      corners[c] = {p[0], p[1], p[2], colours[face]};
    }
    for (int i : {0, 1, 2, 0, 2, 3}) out.push_back(corners[i]);
  }
  return out;
}

struct CubeScene {
  explicit CubeScene(int32_t backend) {
    setenv("ZT_WEBGPU_LIBRARY", ZT_WEBGPU_LIBRARY_FILE, 1);
    GetRenderDevice().headless = true;
    CreateRenderDevice(backend, 0);
    CreateRenderSurface(nullptr, {}, kWidth, kHeight, kWidth, kHeight);
    MakeBuiltinTextures();
    program = CreateShaderProgram(kVertex, "cube_vert", sizeof kVertex, kShaderFormatWGSL, kFragment, "cube_frag",
                                  sizeof kFragment, kShaderFormatWGSL, ReflectWgsl(kVertex, WgslStage::Vertex),
                                  ReflectWgsl(kFragment, WgslStage::Fragment));

    const uint32_t mesh_value = GetMeshPool().Acquire();
    Mesh& mesh = GetMeshPool().RecordByIndex(mesh_value);
    mesh.format = CreateVertexFormat();
    mesh.format->AddElement(kVertexTypeFloat3, kVertexUsagePosition, 1);
    mesh.format->AddElement(kVertexTypeColour, kVertexUsageColour, 2);
    const std::vector<CubeVertex> vertices = CubeVertices();
    const uint32_t bytes = static_cast<uint32_t>(vertices.size() * sizeof(CubeVertex));
    mesh.vertexBuffer = CreateVertexBuffer(bytes);
    Buffer_Vertex* buffer = FindVertexBuffer(mesh.vertexBuffer);
    std::memcpy(buffer->data.get(), vertices.data(), bytes);
    buffer->writePos = bytes;
    buffer->vertexCount = static_cast<int32_t>(vertices.size());
    mesh.boundsMin = {-0.5f, -0.5f, -0.5f};
    mesh.boundsMax = {0.5f, 0.5f, 0.5f};
    const MeshHandle cube = MeshHandle::Adopt(mesh_value);

    const uint32_t material_value = GetMaterialPool().Acquire();
    GetMaterialPool().RecordByIndex(material_value).SetShader(program.get());
    const MaterialHandle material = MaterialHandle::Adopt(material_value);

    graph = std::make_unique<SceneGraph>(kColumns * kRows + 1);
    eye = graph->CreateNode("eye");
    graph->SetLocalPosition(eye, {0, 0, 60});
    CameraComponent camera;
    camera.target = 1;
    camera.renderSizeMode = 1;
    camera.renderWidth = kWidth;
    camera.renderHeight = kHeight;
    graph->AddComponent(eye, std::move(camera));
    // A grid of cubes facing the camera, each turned a little more than the last.
    for (int32_t i = 0; i < kColumns * kRows; ++i) {
      const NodeHandle node = graph->CreateNode("cube");
      const float x = static_cast<float>(i % kColumns) * 1.6f - 39.2f;
      const float y = static_cast<float>(i / kColumns) * 1.6f - 31.2f;
      graph->SetLocalPosition(node, {x, y, 0});
      const float half = 0.01f * static_cast<float>(i);
      graph->SetLocalRotation(node, {std::sin(half) * 0.6f, std::sin(half) * 0.8f, 0.0f, std::cos(half)});
      MeshComponent record;
      record.mesh = cube;
      record.material = material;
      graph->AddComponent(node, std::move(record));
    }
    graph->Update(0.0f);
  }
  ~CubeScene() {
    renderer.reset();
    graph.reset();
  }
  int32_t Target() { return graph->GetRegistry<CameraComponent>().FindLast(eye)->renderTargetId.id; }
  void Frame() {
    Render_EndFrame();
    Render_BeginNextFrame(false);
    renderer->Render(*graph, 0.0f);
    Render_DeviceTick();
  }

  RuntimeScope scope;
  std::unique_ptr<ShaderProgram> program;
  std::unique_ptr<SceneGraph> graph;
  NodeHandle eye;
  std::unique_ptr<SceneRenderer> renderer = std::make_unique<SceneRenderer>();
};

void BM_InstancedCubesNull(benchmark::State& state) {
  CubeScene scene(1);
  scene.Frame();
  for (auto _ : state) scene.Frame();
  state.counters["instanced_draws"] = scene.renderer->drawCounts.instanced_draws;
}
BENCHMARK(BM_InstancedCubesNull)->Unit(benchmark::kMillisecond);

void BM_InstancedCubesVulkan(benchmark::State& state) {
  if (std::getenv("ZT_BENCH_VULKAN") == nullptr) {
    state.SkipWithError("set ZT_BENCH_VULKAN to run on the Vulkan driver");
    return;
  }
  CubeScene scene(6);
  std::vector<uint8_t> pixels;
  // Pipelines are compiled by the driver in the first frames; they are not what is measured.
  for (int i = 0; i < 3; ++i) {
    scene.Frame();
    ReadTexturePixels(scene.Target(), 1, 1, &pixels);
  }
  for (auto _ : state) {
    scene.Frame();
    ReadTexturePixels(scene.Target(), 1, 1, &pixels);  // waits for the GPU to finish the frame
  }
  ReadTexturePixels(scene.Target(), kWidth, kHeight, &pixels);
  int64_t lit = 0;
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) lit += pixels[i] != pixels[0] || pixels[i + 1] != pixels[1];
  state.counters["lit_share"] = static_cast<double>(lit) / (kWidth * kHeight);
  state.counters["instanced_draws"] = scene.renderer->drawCounts.instanced_draws;
}
BENCHMARK(BM_InstancedCubesVulkan)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zt
