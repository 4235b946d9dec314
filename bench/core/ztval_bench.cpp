// Value words: making, reading and kind-testing, the work of every instruction and builtin argument.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/gc_heap.h"
#include "core/ztval.h"

namespace {

using zt::ztval;

// Input is generated from fixed seeds before timing, and each loop adds up what it decodes so that
// the work has a visible result. The first two benchmarks encode and decode in the same step, one
// for reals and one for 64-bit integers. BM_KindSwitch encodes beforehand and times only the kind
// test and the read.
std::vector<double> Doubles() {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> dist(-1e6, 1e6);
  std::vector<double> v(4096);
  for (auto& d : v) d = dist(rng);
  return v;
}

void BM_MakeReadReal(benchmark::State& state) {
  const auto values = Doubles();
  for (auto _ : state) {
    double sum = 0;
    for (double d : values) sum += zt::RealOf(zt::MakeRealValue(d));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_MakeReadReal);

void BM_MakeReadInt64(benchmark::State& state) {
  std::vector<int64_t> values(4096);
  std::mt19937_64 rng(4);
  // The shift leaves 44 bits and the subtraction centres them on zero, giving -2^43 to 2^43 - 1.
  // Adding 4096 of these stays within 2^55 in size, so the sum cannot overflow.
  for (auto& v : values) v = static_cast<int64_t>(rng() >> 20) - (int64_t{1} << 43);
  for (auto _ : state) {
    int64_t sum = 0;
    for (int64_t v : values) sum += zt::DecodeInt64(zt::MakeInt64Value(v));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_MakeReadInt64);

// A mix of kinds, summed through a switch on the logical kind as the conversions will do.
void BM_KindSwitch(benchmark::State& state) {
  std::vector<ztval> words;
  std::mt19937 rng(5);
  for (int i = 0; i < 4096; ++i) {
    // The random choice mixes the kinds without a short repeating pattern, yet gives the same mix
    // in every run.
    switch (rng() % 4) {
      case 0: words.push_back(zt::MakeRealValue(i * 0.5)); break;
      case 1: words.push_back(zt::MakeInt32Value(i)); break;
      case 2: words.push_back(zt::MakeBoolValue(i & 1)); break;
      default: words.push_back(zt::MakeInt64Value(i)); break;
    }
  }
  for (auto _ : state) {
    double sum = 0;
    for (ztval w : words) {
      switch (zt::Kind(w)) {
        case zt::ValueKind::Number: sum += zt::RealOf(w); break;
        case zt::ValueKind::Int32: sum += zt::AsInt32(w); break;
        case zt::ValueKind::Bool: sum += zt::AsBool(w); break;
        case zt::ValueKind::Int64: sum += static_cast<double>(zt::DecodeInt64(w)); break;
        // A word of any other kind adds nothing to the sum.
        default: break;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(words.size()));
}
BENCHMARK(BM_KindSwitch);

}  // namespace
