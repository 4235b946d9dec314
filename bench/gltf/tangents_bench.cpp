// Tangent frames of the wavy grid tangents_peer.js builds by the same formula: 224 x 224 quads, two triangles
// each, positions, analytic normals and texture coordinates computed in double and stored as float.
#include "gltf/tangents.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace zt {
namespace {

// Times GenerateTangents on a wavy height field, once with vertices shared between triangles and
// once with a separate vertex for each triangle corner, then on a fan of triangles around one
// centre. The geometry is built before the timing loop and the tangent array is sized there to
// four floats per vertex, so neither cost is measured. Items are counted as triangles, which keeps
// the indexed and unindexed rates comparable although their vertex counts differ.
struct Grid {
  std::vector<float> positions, normals, texcoords, tangents;
  std::vector<uint32_t> indices;
};

Grid WavyGrid(bool unindexed) {
  const int size = 224;
  Grid shared;
  for (int r = 0; r <= size; ++r) {
    for (int c = 0; c <= size; ++c) {
      const double x = c / 16.0, z = r / 16.0;
      // Slopes of the height 0.3 * sin(x) * cos(z); the normal is (-dx, 1, -dz) divided by its
      // length. At x = z = 0 the slopes are 0.3 and 0, so the normal leans towards negative x.
      const double dx = 0.3 * std::cos(x) * std::cos(z), dz = -0.3 * std::sin(x) * std::sin(z);
      const double length = std::sqrt(dx * dx + 1 + dz * dz);
      shared.positions.insert(shared.positions.end(), {float(x), float(0.3 * std::sin(x) * std::cos(z)), float(z)});
      shared.normals.insert(shared.normals.end(), {float(-dx / length), float(1 / length), float(-dz / length)});
      shared.texcoords.insert(shared.texcoords.end(), {float(double(c) / size), float(double(r) / size)});
    }
  }
  for (uint32_t r = 0; r < size; ++r) {
    for (uint32_t c = 0; c < size; ++c) {
      // A row holds size + 1 = 225 vertices, not 224. For r = 1, c = 2 the corners are a = 227, b
      // = 228, d = 452 and e = 453.
      const uint32_t a = r * (size + 1) + c, b = a + 1, d = a + size + 1, e = d + 1;
      shared.indices.insert(shared.indices.end(), {a, d, b, b, d, e});
    }
  }
  if (!unindexed) {
    shared.tangents.resize(shared.positions.size() / 3 * 4);
    return shared;
  }
  Grid flat;
  for (uint32_t v : shared.indices) {
    flat.positions.insert(flat.positions.end(), &shared.positions[3 * v], &shared.positions[3 * v + 3]);
    flat.normals.insert(flat.normals.end(), &shared.normals[3 * v], &shared.normals[3 * v + 3]);
    flat.texcoords.insert(flat.texcoords.end(), &shared.texcoords[2 * v], &shared.texcoords[2 * v + 2]);
    // The corner's data was just appended, so index i names vertex i: 224 * 224 * 6 = 301,056
    // vertices, none of them shared.
    flat.indices.push_back(uint32_t(flat.indices.size()));
  }
  flat.tangents.resize(flat.indices.size() * 4);
  return flat;
}

void Tangents(benchmark::State& state, bool unindexed) {
  Grid grid = WavyGrid(unindexed);
  for (auto _ : state) {
    const bool generated =
        GenerateTangents({grid.positions, grid.normals, grid.texcoords, grid.indices}, grid.tangents);
    if (!generated) state.SkipWithError("no tangents");
    benchmark::DoNotOptimize(grid.tangents.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(grid.indices.size() / 3));
}

// 100,000 triangles around one vertex: one group of that many members, whose frame must not cost a
// comparison per pair of members.
void TangentsDisc(benchmark::State& state) {
  const uint32_t rim = 100000;
  Grid disc;
  disc.positions = {0, 0, 0};
  disc.normals = {0, 0, 1};
  disc.texcoords = {0.5f, 0.5f};
  for (uint32_t k = 0; k < rim; ++k) {
    const double a = 6.283185307179586 * k / rim;
    disc.positions.insert(disc.positions.end(), {float(std::cos(a)), float(std::sin(a)), 0.0f});
    disc.normals.insert(disc.normals.end(), {0, 0, 1});
    disc.texcoords.insert(disc.texcoords.end(), {float(0.5 + 0.5 * std::cos(a)), float(0.5 + 0.5 * std::sin(a))});
    // Vertex 0 is the centre, so rim vertex k sits at index 1 + k. The modulo closes the fan: k =
    // 99,999 gives the triangle 0, 100,000, 1.
    disc.indices.insert(disc.indices.end(), {0, 1 + k, 1 + (k + 1) % rim});
  }
  disc.tangents.resize((rim + 1) * 4);
  for (auto _ : state) {
    if (!GenerateTangents({disc.positions, disc.normals, disc.texcoords, disc.indices}, disc.tangents)) {
      state.SkipWithError("no tangents");
    }
    benchmark::DoNotOptimize(disc.tangents.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(rim));
}
BENCHMARK(TangentsDisc)->Unit(benchmark::kMillisecond);

void TangentsUnindexed(benchmark::State& state) { Tangents(state, true); }
void TangentsIndexed(benchmark::State& state) { Tangents(state, false); }
BENCHMARK(TangentsUnindexed)->Unit(benchmark::kMillisecond);
BENCHMARK(TangentsIndexed)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zt
