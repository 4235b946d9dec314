// 100,000 particles under gravity with three colours over their life and changing size and alpha, updated
// 600 times: the peer is LÖVE's ParticleSystem:update of the same (love/main.lua, compare_love.sh).
#include <benchmark/benchmark.h>

#include "core/runtime.h"
#include "particles/particle_system.h"
#include "stdlib/stdlib.h"

namespace zt {
namespace {

constexpr int32_t kParticles = 100000;
constexpr int kUpdates = 600;

void BM_Update100kParticles(benchmark::State& state) {
  RuntimeScope scope;
  SParticleType* type = NewParticleType();
  type->SetLife(1000, 1000);
  type->SetSpeed(1, 3, 0, 0);
  type->SetDirection(0, 360, 0, 0);
  type->SetGravity(0.1f, 270);
  type->SetColour3(0x0000FF, 0x00FF00, 0xFF0000);
  type->SetSize(1, 2, 0.001f, 0);
  type->SetAlpha3(1, 0.6f, 0.1f);
  int64_t alive = 0;
  for (auto _ : state) {
    state.PauseTiming();
    GetSharedRandom().SetSeedLegacy(1);
    auto* system = new RParticleSystem(-1, true, -1, 0);
    system->CreateParticles(320, 240, type->id, kParticles);
    state.ResumeTiming();
    for (int u = 0; u < kUpdates; ++u) system->Update();
    state.PauseTiming();
    alive = system->CountParticles();
    system->Destroy();
    state.ResumeTiming();
  }
  state.counters["particles"] = static_cast<double>(alive);
  state.counters["updates"] = kUpdates;
}
BENCHMARK(BM_Update100kParticles)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace zt
