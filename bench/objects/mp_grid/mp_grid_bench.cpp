// 1,000 mp_grid_path searches on a 256 × 256 grid with 30 % of its cells blocked, orthogonal moves only: the
// same grid, pairs and breadth-first search that mp_grid_peer.lua runs in lua5.4 (compare_lua.sh runs both).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "core/runtime.h"
#include "objects/motion_planning.h"
#include "objects/objects.h"
#include "objects/path_resource.h"
#include "script/vm.h"

namespace zt {
namespace {

constexpr int32_t kSide = 256;
constexpr int32_t kSearches = 1000;

// The generator both sides share: x := (x · 1103515245 + 12345) mod 2^31, answering bits 16 and up.
struct Lcg {
  uint32_t x = 20261215;
  uint32_t Next() {
    x = (x * 1103515245u + 12345u) & 0x7fffffffu;
    return x >> 16;
  }
};

struct Scene {
  std::vector<bool> blocked;  // row by row
  std::vector<std::pair<int32_t, int32_t>> ends;  // free cells: start, goal, start, goal ...
};

Scene MakeScene() {
  Scene s;
  Lcg g;
  s.blocked.resize(kSide * kSide);
  for (size_t k = 0; k < s.blocked.size(); ++k) s.blocked[k] = g.Next() % 100 < 30;
  while (s.ends.size() < 2 * kSearches) {
    const int32_t x = static_cast<int32_t>(g.Next() % kSide), y = static_cast<int32_t>(g.Next() % kSide);
    if (!s.blocked[static_cast<size_t>(y * kSide + x)]) s.ends.emplace_back(x, y);
  }
  return s;
}

void BM_MpGridPath1000(benchmark::State& state) {
  RuntimeScope runtime;
  InitScriptVM(0, false, 1);
  InitObjectSystem();
  const Scene scene = MakeScene();
  CGrid grid(0, 0, kSide, kSide, 1, 1);
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) grid.Set(x, y, scene.blocked[static_cast<size_t>(y * kSide + x)] ? -1 : 0);
  }
  CPathZT* path = NewCPathZT();
  int64_t found = 0, points = 0;
  for (auto _ : state) {
    for (int32_t k = 0; k < kSearches; ++k) {
      const auto [xs, ys] = scene.ends[static_cast<size_t>(2 * k)];
      const auto [xg, yg] = scene.ends[static_cast<size_t>(2 * k + 1)];
      if (grid.FindPath(*path, xs, ys, xg, yg, false)) {
        ++found;
        points += path->GetNumPoints();
      }
    }
  }
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  state.counters["points"] = static_cast<double>(points) / static_cast<double>(state.iterations());
  ShutdownObjectSystem();
  ShutdownScriptVM(true);
}
BENCHMARK(BM_MpGridPath1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zt
