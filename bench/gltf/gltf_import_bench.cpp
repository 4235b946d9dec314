// Importing a text document of 10,001 nodes (a root over 1,000 chains ten deep, each node translated, with
// a synthetic-root-free single scene root): parsing, the node tree and the final update. And the accessor
// reader over 100,000 VEC3 floats: a strided plain read (a pointer into the buffer, checked whole) and a
// sparse copy that replaces every tenth element.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/log.h"
#include "core/runtime.h"
#include "gltf/gltf.h"
#include "gltf/gltf_importer.h"
#include "shell/shell.h"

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
