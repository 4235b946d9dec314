// Dense arrays: push, indexed read and indexed write at 1k and 1M elements, beside std::vector.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/arrays.h"
#include "core/gc_heap.h"
#include "core/vm_state.h"

namespace {

using namespace zt;

// The benchmarks time appending to an empty array, then a loop that reads and rewrites each
// element, and the same loop over a std::vector of the same value words. The array benchmarks
// bring up the VM state and the heap first and destroy the heap last; the vector needs neither.
// Pushing starts from length 0 in each iteration, so the cost of growing is part of its time.
void BM_ArrayPush(benchmark::State& state) {
  zt::VMStateScope vm_state;
  GCHeap::Create(0);
  const auto n = static_cast<uint64_t>(state.range(0));
  for (auto _ : state) {
    ZTLArray* a = NewZTLArray(0);
    for (uint64_t i = 0; i < n; ++i) a->Push(MakeInt32Value(static_cast<int32_t>(i)));
    benchmark::DoNotOptimize(a->length());
    state.PauseTiming();
    delete a;  // not registered with a root; free it at once rather than grow the heap
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  GCHeap::Destroy(true);
}
BENCHMARK(BM_ArrayPush)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_ArrayReadWrite(benchmark::State& state) {
  zt::VMStateScope vm_state;
  GCHeap::Create(0);
  const auto n = static_cast<uint64_t>(state.range(0));
  ZTLArray* a = NewZTLArray(static_cast<int64_t>(n));
  // The array outlives many iterations, so it is rooted for the whole loop and unrooted before the
  // heap goes.
  AddGCRoot(a);
  for (uint64_t i = 0; i < n; ++i) a->SetElement(i, MakeInt32Value(1));
  for (auto _ : state) {
    int64_t sum = 0;
    for (uint64_t i = 0; i < n; ++i) {
      sum += AsInt32(a->GetElement(i));
      // The mask keeps stored values within 0 to 255. From all ones, the first pass stores 1, 2, 3
      // and so on up to 255, then 0.
      a->SetElement(i, MakeInt32Value(static_cast<int32_t>(sum & 0xFF)));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  RemoveGCRoot(a);
  GCHeap::Destroy(true);
}
BENCHMARK(BM_ArrayReadWrite)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_VectorReadWrite(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  std::vector<ztval> v(n, MakeInt32Value(1));
  for (auto _ : state) {
    int64_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
      sum += AsInt32(v[i]);
      v[i] = MakeInt32Value(static_cast<int32_t>(sum & 0xFF));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VectorReadWrite)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace
