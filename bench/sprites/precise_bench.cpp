// 100,000 sprite-against-sprite precise tests of two turned and scaled 32 x 32 sprites with random masks,
// one call per test, on the poses precise_reference.py wrote (its numpy brute force is the peer). The file
// is named by ZT_PRECISE_POSES; `hits` must equal the reference's count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

#include "sprites/sprites.h"

namespace zt {
namespace {

struct Poses {
  CSpriteZT a, b;
  std::vector<std::pair<MaskPlacement, MaskPlacement>> pairs;
};

CSpriteZT& Setup(CSpriteZT& s, std::vector<uint8_t> mask) {
  s.width = s.height = 32;
  s.xOrig = s.yOrig = 16;
  s.frameCount = 1;
  s.colCheck = 1;
  s.runtimeMasks.push_back(std::move(mask));
  s.masksBuilt = true;
  return s;
}

bool Load(const char* path, Poses* poses) {
  std::ifstream in(path);
  if (!in) return false;
  std::vector<uint8_t> bits(2 * 32 * 32);
  for (uint8_t& b : bits) {
    int v = 0;
    in >> v;
    b = static_cast<uint8_t>(v);
  }
  Setup(poses->a, {bits.begin(), bits.begin() + 1024});
  Setup(poses->b, {bits.begin() + 1024, bits.end()});
  auto read = [&](MaskPlacement* p) {
    double v[9];
    for (double& d : v) in >> d;
    *p = {0, static_cast<float>(v[5]), static_cast<float>(v[6]), static_cast<float>(v[7]), static_cast<float>(v[8]),
          static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]), static_cast<float>(v[3]),
          static_cast<float>(v[4])};
  };
  while (true) {
    MaskPlacement a, b;
    read(&a);
    read(&b);
    if (!in) break;
    poses->pairs.emplace_back(a, b);
  }
  return !poses->pairs.empty();
}

void BM_PreciseRotatedSprites(benchmark::State& state) {
  const char* path = std::getenv("ZT_PRECISE_POSES");
  Poses poses;
  if (path == nullptr || !Load(path, &poses)) {
    state.SkipWithError("ZT_PRECISE_POSES names no pose file (run precise_reference.py first)");
    return;
  }
  int64_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const auto& [pa, pb] : poses.pairs) hits += CSpriteZT::PreciseCollideSprite(&poses.a, pa, &poses.b, pb);
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["tests"] = static_cast<double>(poses.pairs.size());
}
BENCHMARK(BM_PreciseRotatedSprites)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zt
