// A 64-point Catmull-Rom channel baked (16 samples a segment) and then evaluated 1,000,000 times at
// scattered positions: the work curve_peer.lua does in lua5.4 (compare_lua.sh runs both).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/runtime.h"
#include "script/vm.h"
#include "sequences/resources/anim_curve.h"

namespace zt {
namespace {

constexpr int32_t kPoints = 64;
constexpr int32_t kEvaluations = 1000000;

// The channel every benchmark uses: 64 points on a sine, Catmull-Rom, 16 samples a segment.
CAnimCurveChannel* MakeChannel(std::vector<CCurvePoint*>& points) {
  auto* channel = new CAnimCurveChannel();
  AddGCRoot(channel);
  for (int32_t i = 0; i < kPoints; ++i) {
    auto* point = new CCurvePoint();
    point->posx = static_cast<float>(i) / (kPoints - 1);
    point->value = static_cast<float>(std::sin(i * 0.37) * 10.0);
    points.push_back(point);
  }
  channel->SetPoints(points);
  channel->type = kCurveCatmullRom;
  channel->iterations = 16;
  return channel;
}

void BM_CatmullRomBakeAndEvaluate(benchmark::State& state) {
  RuntimeScope runtime;
  InitScriptVM(0, false, 1);
  std::vector<CCurvePoint*> points;
  CAnimCurveChannel* channel = MakeChannel(points);
  double sum = 0.0;
  for (auto _ : state) {
    // A point's change makes the next evaluation bake the table again.
    points[0]->MarkChanged();
    sum = 0.0;
    // Positions k times the golden ratio, modulo 1: spread over the whole channel.
    double position = 0.0;
    for (int32_t k = 0; k < kEvaluations; ++k) {
      sum += channel->Evaluate(static_cast<float>(position));
      position += 0.6180339887498949;
      if (position >= 1.0) position -= 1.0;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["pairs"] = static_cast<double>(channel->bakedTable.size());
  state.counters["sum"] = sum;
  RemoveGCRoot(channel);
  ShutdownScriptVM(true);
}
BENCHMARK(BM_CatmullRomBakeAndEvaluate)->Unit(benchmark::kMillisecond);

// The bake alone.
void BM_CatmullRomBake(benchmark::State& state) {
  RuntimeScope runtime;
  InitScriptVM(0, false, 1);
  std::vector<CCurvePoint*> points;
  CAnimCurveChannel* channel = MakeChannel(points);
  for (auto _ : state) {
    channel->RebuildTable();
    benchmark::DoNotOptimize(channel->bakedTable.data());
  }
  RemoveGCRoot(channel);
  ShutdownScriptVM(true);
}
BENCHMARK(BM_CatmullRomBake)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zt
