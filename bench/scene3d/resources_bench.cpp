// Resolving pooled handles against the same lookups in a std::unordered_map, a frame of 1,000 handles made
// and released, and the per-draw material work: the cached state hash, a recomputed one, a parameter store
// and the upload of 16 resolved parameters into a program's uniform store.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/runtime.h"
#include "gfx/parameter_tables.h"
#include "gfx/shader_program.h"
#include "scene3d/scene3d.h"

namespace zt {
namespace {

// Times handle lookups, handle turnover and material parameter work on the CPU, with no render
// device created here. The two lookup benchmarks walk the same number of keys and report items per
// lookup, so their rates compare directly. The material benchmarks share one fixture, and what
// they prepare before the loop decides which cost is left inside it.
constexpr int kHandles = 10'000;

void BM_PoolResolve(benchmark::State& state) {
  RuntimeScope runtime;
  ResourcePool<Material>& pool = GetMaterialPool();
  std::vector<uint32_t> values;
  for (int i = 0; i < kHandles; ++i) values.push_back(pool.Acquire());
  for (auto _ : state) {
    int64_t sum = 0;
    // The result is dereferenced unchecked, which holds because each value was acquired above and
    // is not released during the loop.
    for (uint32_t v : values) sum += pool.Resolve(v)->alphaMode;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kHandles);
}
BENCHMARK(BM_PoolResolve);

void BM_UnorderedMapLookup(benchmark::State& state) {
  // Each value has its own heap allocation, so a lookup follows a pointer to the record after the
  // hash probe.
  std::unordered_map<uint32_t, std::unique_ptr<int32_t>> map;
  std::vector<uint32_t> keys;
  for (int i = 0; i < kHandles; ++i) {
    map.emplace(static_cast<uint32_t>(i), std::make_unique<int32_t>(0));
    keys.push_back(static_cast<uint32_t>(i));
  }
  for (auto _ : state) {
    int64_t sum = 0;
    for (uint32_t k : keys) sum += *map.find(k)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kHandles);
}
BENCHMARK(BM_UnorderedMapLookup);

// 1,000 meshes acquired, held by a handle each, dropped, and the frame's release step applied.
void BM_FrameOfHandles(benchmark::State& state) {
  RuntimeScope runtime;
  ResourcePool<Mesh>& pool = GetMeshPool();
  for (auto _ : state) {
    {
      // The inner scope drops the handles before the release step runs; without it they would
      // still be held at that point. Adopt takes over the reference that Acquire made.
      std::vector<MeshHandle> held;
      held.reserve(1000);
      for (int i = 0; i < 1000; ++i) held.push_back(MeshHandle::Adopt(pool.Acquire()));
    }
    ProcessResourceReleases();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FrameOfHandles);

// Builds a program just for its uniform layout, with null sources and an empty vertex reflection.
// Each member has a 16-byte slot: for a count of 16 the block is 256 bytes and p7 sits at offset
// 112.
std::unique_ptr<ShaderProgram> ProgramWithFloats(int count) {
  ShaderReflection fragment;
  fragment.blockCount = 1;
  fragment.blocks = {{"zt_Global", 0, 0, 0, static_cast<uint32_t>(16 * count)}};
  for (int i = 0; i < count; ++i) {
    UniformMemberInfo m;
    m.name = "p" + std::to_string(i);
    m.offset = static_cast<uint32_t>(16 * i);
    m.elementSize = 16;
    fragment.members.push_back(m);
  }
  return CreateShaderProgram(nullptr, "v", 0, kShaderFormatWGSL, nullptr, "f", 0, kShaderFormatWGSL, {}, fragment);
}

// Member order matters: the material holds a raw pointer to the program, so it is declared last
// and destroyed first, and the runtime outlives both.
struct MaterialSetup {
  RuntimeScope runtime;
  std::unique_ptr<ShaderProgram> program = ProgramWithFloats(16);
  Material material;
  MaterialSetup() {
    material.SetShader(program.get());
    const float values[4] = {1, 2, 3, 4};
    for (int i = 0; i < 16; ++i) material.SetFloats("p" + std::to_string(i), 4, values);
  }
};

void BM_StateHashCached(benchmark::State& state) {
  MaterialSetup s;
  // Computes the hash once outside the timing, so the loop meets only the cached value.
  s.material.GetStateHash();
  for (auto _ : state) benchmark::DoNotOptimize(s.material.GetStateHash());
}
BENCHMARK(BM_StateHashCached);

void BM_StateHashAfterAStore(benchmark::State& state) {
  MaterialSetup s;
  const float value = 0.5f;
  for (auto _ : state) {
    // The store is inside the loop, so the time covers both it and the hash that follows.
    s.material.SetFloats("p7", 1, &value);
    benchmark::DoNotOptimize(s.material.GetStateHash());
  }
}
BENCHMARK(BM_StateHashAfterAStore);

void BM_UploadSixteenParameters(benchmark::State& state) {
  MaterialSetup s;
  // Resolving happens once, before the loop, leaving only the writes to be timed.
  s.material.ResolveUniforms();
  for (auto _ : state) benchmark::DoNotOptimize(s.material.WriteUniforms(*s.program));
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_UploadSixteenParameters);

}  // namespace
}  // namespace zt
