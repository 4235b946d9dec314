// Importing the wavy grid of tangents_bench.cpp as a GLB (positions, normals, texture coordinates and 32-bit
// indices; no tangents, so the import makes them): the file is left at <tmp>/zt_gltf_grid.glb for
// import_peer.js, which compare_import.sh times beside it. And importing a text document of 10,001 nodes (a root over 1,000 chains ten deep, each node translated, with
// a synthetic-root-free single scene root): parsing, the node tree and the final update. And the accessor
// reader over 100,000 VEC3 floats: a strided plain read (a pointer into the buffer, checked whole) and a
// sparse copy that replaces every tenth element.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/log.h"
#include "core/runtime.h"
#include "gltf/gltf.h"
#include "gltf/gltf_importer.h"
#include "system_builtins/system_builtins.h"

namespace zt {
namespace {

constexpr int kChains = 1000;
constexpr int kDepth = 10;

std::string ChainsDocument() {
  std::string nodes = R"({"name":"root","children":[)";
  for (int c = 0; c < kChains; ++c) nodes += (c ? "," : "") + std::to_string(1 + c * kDepth);
  nodes += "]}";
  for (int c = 0; c < kChains; ++c) {
    for (int d = 0; d < kDepth; ++d) {
      const int index = 1 + c * kDepth + d;
      nodes += R"(,{"name":"n)" + std::to_string(index) + R"(","translation":[0,1,0])";
      if (d + 1 < kDepth) nodes += R"(,"children":[)" + std::to_string(index + 1) + "]";
      nodes += "}";
    }
  }
  return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[)" + nodes + "]}";
}

void BM_ImportNodeTree(benchmark::State& state) {
  RuntimeScope runtime;
  GetOsSettings().path_sandbox_lifted = true;
  log::GetDefaultLogger()->set_threshold(1);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("gltf_bench_" + std::to_string(::getpid()) + ".gltf")).string();
  std::ofstream(path) << ChainsDocument();
  for (auto _ : state) {
    std::unique_ptr<SceneGraph> graph = ImportGltfScene(path);
    if (!graph || graph->GetNodeCount() != kChains * kDepth + 1) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(graph.get());
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_ImportNodeTree)->Unit(benchmark::kMillisecond);

// The GLB of the grid: one buffer of positions, normals, texture coordinates and indices, one mesh, one node.
std::vector<uint8_t> GridGlb() {
  const int size = 224;
  std::vector<float> positions, normals, texcoords;
  std::vector<uint32_t> indices;
  for (int r = 0; r <= size; ++r) {
    for (int c = 0; c <= size; ++c) {
      const double x = c / 16.0, z = r / 16.0;
      const double dx = 0.3 * std::cos(x) * std::cos(z), dz = -0.3 * std::sin(x) * std::sin(z);
      const double length = std::sqrt(dx * dx + 1 + dz * dz);
      positions.insert(positions.end(), {float(x), float(0.3 * std::sin(x) * std::cos(z)), float(z)});
      normals.insert(normals.end(), {float(-dx / length), float(1 / length), float(-dz / length)});
      texcoords.insert(texcoords.end(), {float(double(c) / size), float(double(r) / size)});
    }
  }
  for (uint32_t r = 0; r < uint32_t(size); ++r) {
    for (uint32_t c = 0; c < uint32_t(size); ++c) {
      const uint32_t a = r * (size + 1) + c, b = a + 1, d = a + size + 1, e = d + 1;
      indices.insert(indices.end(), {a, d, b, b, d, e});
    }
  }
  std::vector<uint8_t> bin;
  auto append = [&](const void* data, size_t bytes) {
    const size_t at = bin.size();
    bin.resize(at + bytes);
    std::memcpy(bin.data() + at, data, bytes);
    return at;
  };
  const size_t vertices = positions.size() / 3;
  const size_t p = append(positions.data(), positions.size() * 4), n = append(normals.data(), normals.size() * 4);
  const size_t t = append(texcoords.data(), texcoords.size() * 4), i = append(indices.data(), indices.size() * 4);
  auto view = [](size_t offset, size_t length) {
    return R"({"buffer":0,"byteOffset":)" + std::to_string(offset) + R"(,"byteLength":)" + std::to_string(length) + "}";
  };
  auto accessor = [](int v, size_t count, const char* type, int component) {
    return R"({"bufferView":)" + std::to_string(v) + R"(,"componentType":)" + std::to_string(component) +
           R"(,"count":)" + std::to_string(count) + R"(,"type":")" + type + R"("})";
  };
  std::string json = R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" + std::to_string(bin.size()) +
                     R"(}],"bufferViews":[)" + view(p, n - p) + "," + view(n, t - n) + "," + view(t, i - t) + "," +
                     view(i, bin.size() - i) + R"(],"accessors":[)" + accessor(0, vertices, "VEC3", 5126) + "," +
                     accessor(1, vertices, "VEC3", 5126) + "," + accessor(2, vertices, "VEC2", 5126) + "," +
                     accessor(3, indices.size(), "SCALAR", 5125) +
                     R"(],"meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2},"indices":3}]}],)"
                     R"("nodes":[{"name":"Grid","mesh":0}],"scenes":[{"nodes":[0]}],"scene":0})";
  json.resize((json.size() + 3) & ~size_t{3}, ' ');
  auto u32 = [](std::vector<uint8_t>& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
  };
  std::vector<uint8_t> glb;
  u32(glb, 0x46546C67);  // "glTF"
  u32(glb, 2);
  u32(glb, uint32_t(12 + 8 + json.size() + 8 + bin.size()));
  u32(glb, uint32_t(json.size()));
  u32(glb, 0x4E4F534A);
  glb.insert(glb.end(), json.begin(), json.end());
  u32(glb, uint32_t(bin.size()));
  u32(glb, 0x004E4942);
  glb.insert(glb.end(), bin.begin(), bin.end());
  return glb;
}

void BM_ImportGridGlb(benchmark::State& state) {
  RuntimeScope runtime;
  GetOsSettings().path_sandbox_lifted = true;
  log::GetDefaultLogger()->set_threshold(1);
  const std::string path = (std::filesystem::temp_directory_path() / "zt_gltf_grid.glb").string();
  const std::vector<uint8_t> glb = GridGlb();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(glb.data()), std::streamsize(glb.size()));
  for (auto _ : state) {
    std::unique_ptr<SceneGraph> graph = ImportGltfScene(path);
    if (!graph || graph->GetNodeCount() != 1) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(graph.get());
    graph.reset();
    ProcessResourceReleases();  // the meshes go back to their pool, as at the end of a frame
  }
  state.SetItemsProcessed(state.iterations() * 224 * 224 * 2);
}
BENCHMARK(BM_ImportGridGlb)->Unit(benchmark::kMillisecond);

// One mesh of n primitives over one triangle's positions, on one node: each primitive a mesh with its own vertex
// buffer, so the cost per primitive must not grow with the buffers made before it.
void BM_ImportPrimitives(benchmark::State& state) {
  RuntimeScope runtime;
  GetOsSettings().path_sandbox_lifted = true;
  log::GetDefaultLogger()->set_threshold(1);
  const int64_t n = state.range(0);
  std::string primitives;
  for (int64_t i = 0; i < n; ++i) primitives += (i ? "," : "") + std::string(R"({"attributes":{"POSITION":0}})");
  // The triangle (0,0,0), (1,0,0), (0,1,0) as base64 floats.
  const std::string document =
      R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,)"
      R"(AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
      R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],"meshes":[{"primitives":[)" +
      primitives + R"(]}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}],"scene":0})";
  const std::string path =
      (std::filesystem::temp_directory_path() / ("gltf_primitives_" + std::to_string(::getpid()) + ".gltf")).string();
  std::ofstream(path) << document;
  for (auto _ : state) {
    std::unique_ptr<SceneGraph> graph = ImportGltfScene(path);
    if (!graph || graph->GetNodeCount() != 1) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(graph.get());
    graph.reset();
    ProcessResourceReleases();
  }
  state.SetItemsProcessed(state.iterations() * n);
  std::filesystem::remove(path);
}
BENCHMARK(BM_ImportPrimitives)->Arg(50000)->Arg(100000)->ArgName("primitives")->Unit(benchmark::kMillisecond);

constexpr size_t kElements = 100000;

// One buffer: kElements VEC3 floats at a stride of 16, then the sparse indices (u32) and values.
tinygltf::Model AccessorModel() {
  tinygltf::Model m;
  const size_t sparse = kElements / 10;
  m.buffers.resize(1);
  m.buffers[0].data.assign(kElements * 16 + sparse * 4 + sparse * 12, 1);
  m.bufferViews.resize(3);
  m.bufferViews[0] = {};
  m.bufferViews[0].buffer = 0;
  m.bufferViews[0].byteStride = 16;
  m.bufferViews[1].buffer = 0;
  m.bufferViews[1].byteOffset = kElements * 16;
  m.bufferViews[2].buffer = 0;
  m.bufferViews[2].byteOffset = kElements * 16 + sparse * 4;
  for (size_t i = 0; i < sparse; ++i) {
    const uint32_t k = uint32_t(i * 10);
    std::memcpy(&m.buffers[0].data[kElements * 16 + i * 4], &k, 4);
  }
  tinygltf::Accessor a;
  a.bufferView = 0;
  a.byteOffset = 0;
  a.componentType = 5126;
  a.type = TINYGLTF_TYPE_VEC3;
  a.count = kElements;
  a.sparse.isSparse = false;
  a.sparse.count = 0;
  m.accessors.push_back(a);
  a.sparse.isSparse = true;
  a.sparse.count = int(sparse);
  a.sparse.indices = {0, 1, 5125};
  a.sparse.values = {2, 0};
  m.accessors.push_back(a);
  return m;
}

void BM_ReadAccessor(benchmark::State& state) {
  const tinygltf::Model m = AccessorModel();
  const tinygltf::Accessor& a = m.accessors[size_t(state.range(0))];
  for (auto _ : state) {
    AccessorView view;
    if (!GLTFImporter::ReadAccessor(m, a, view)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(view.data);
  }
}
BENCHMARK(BM_ReadAccessor)->Arg(0)->Arg(1)->ArgName("sparse")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zt
