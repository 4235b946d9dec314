// Argument converters: the inline real and int32 fast paths against the full kind switch they skip, and
// the comparison and hash that sorting and the data structures run per element.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/gc_heap.h"
#include "core/vm_state.h"

namespace {

using zt::ztval;

// Each benchmark builds its words once, outside the timed loop, and passes over them in every
// iteration. The converter benchmarks share Sum and differ in the words and the lambda they hand
// it, so a fast path and its slow peer see identical input. Comparison and hashing have loops of
// their own. The generators have fixed seeds, which makes the words the same from run to run.
std::vector<ztval> RealWords() {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> dist(-1e6, 1e6);
  std::vector<ztval> words(4096);
  for (auto& w : words) w = zt::MakeRealValue(dist(rng));
  return words;
}

std::vector<ztval> Int32Words() {
  std::mt19937 rng(8);
  std::vector<ztval> words(4096);
  // The cast spreads the 32-bit output over the whole signed range; 4294967295 becomes -1.
  for (auto& w : words) w = zt::MakeInt32Value(static_cast<int32_t>(rng()));
  return words;
}

// Convert is a template parameter, so each lambda gets its own copy of the loop and can be inlined
// there instead of being called through a pointer.
template <class Convert>
void Sum(benchmark::State& state, const std::vector<ztval>& words, Convert convert) {
  for (auto _ : state) {
    double sum = 0;
    for (const ztval w : words) sum += convert(w);
    // Without a use of the sum, the compiler could drop the conversions.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(words.size()));
}

void BM_ValueToReal_Real(benchmark::State& state) { Sum(state, RealWords(), [](ztval w) { return zt::ValueToReal(w); }); }
BENCHMARK(BM_ValueToReal_Real);

// Peer: the same words through the kind switch alone.
void BM_ConvertToRealSlow_Real(benchmark::State& state) {
  Sum(state, RealWords(), [](ztval w) { return *zt::ConvertToRealSlow(w, false); });
}
BENCHMARK(BM_ConvertToRealSlow_Real);

void BM_ValueToReal_Int32(benchmark::State& state) { Sum(state, Int32Words(), [](ztval w) { return zt::ValueToReal(w); }); }
BENCHMARK(BM_ValueToReal_Int32);

void BM_ValueToInt32_Int32(benchmark::State& state) { Sum(state, Int32Words(), [](ztval w) { return zt::ValueToInt32(w); }); }
BENCHMARK(BM_ValueToInt32_Int32);

// The reals lie within a million of zero, so all of them fit an int32 once converted.
void BM_ValueToInt32_Real(benchmark::State& state) { Sum(state, RealWords(), [](ztval w) { return zt::ValueToInt32(w); }); }
BENCHMARK(BM_ValueToInt32_Real);

void BM_ConvertToInt32Slow_Real(benchmark::State& state) {
  Sum(state, RealWords(), [](ztval w) { return *zt::ConvertToInt32Slow(w, false); });
}
BENCHMARK(BM_ConvertToInt32Slow_Real);

// Strings that hold numbers, parsed in place.
void BM_ValueToReal_String(benchmark::State& state) {
  zt::VMStateScope vm_state;
  zt::GCHeap::Create(2);
  std::vector<ztval> words;
  std::mt19937 rng(9);
  // The remainder gives 0 to 99999, so each string has one to five digits. The strings are made
  // after the heap is created and are last read inside Sum, before it is destroyed.
  for (int i = 0; i < 1024; ++i) words.push_back(zt::MakeStringValueFromStdString(std::to_string(rng() % 100000)));
  Sum(state, words, [](ztval w) { return zt::ValueToReal(w); });
  zt::GCHeap::Destroy(true);
}
BENCHMARK(BM_ValueToReal_String);

void BM_CompareValues_Real(benchmark::State& state) {
  const auto words = RealWords();
  for (auto _ : state) {
    int32_t sum = 0;
    // Starting at 1 compares neighbours: 4096 words give 4095 comparisons, which is the count
    // reported as items.
    for (size_t i = 1; i < words.size(); ++i) sum += zt::CompareValues(words[i - 1], words[i], 0.00001, 0);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(words.size() - 1));
}
BENCHMARK(BM_CompareValues_Real);

void BM_HashValue_Real(benchmark::State& state) {
  const auto words = RealWords();
  for (auto _ : state) {
    uint32_t h = 0;
    // XOR folds every hash into one result, so none of them can be skipped.
    for (const ztval w : words) h ^= zt::HashValue(w);
    benchmark::DoNotOptimize(h);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(words.size()));
}
BENCHMARK(BM_HashValue_Real);

}  // namespace
