// The heap: allocation throughput, and young and full collections over 100k and 1M live objects.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/gc_heap.h"
#include "core/vm_state.h"

namespace {

using namespace zt;

class BenchNode : public TaggedInherit<BenchNode, TaggedGC> {
 public:
  static constexpr const char* kTypeName = "BenchNode";
  void Trace(GCHeap& heap) override { heap.MarkValue(next); }
  ztval next = kUndefinedValue;
};

ztval Word(BenchNode* n) { return MakePointerWord(ValueKind::TaggedNative, static_cast<TracedGCBase*>(n)); }

// Allocation of short-lived nodes with a young collection every 10,000.
void BM_Allocate(benchmark::State& state) {
  zt::VMStateScope vm_state;
  GCHeap* heap = GCHeap::Create(0);
  int32_t step = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) benchmark::DoNotOptimize(new BenchNode);
    heap->Collect(0, step++);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
  GCHeap::Destroy(true);
}
BENCHMARK(BM_Allocate);

// A rooted list of `live` nodes; each iteration adds 1,000 garbage nodes and collects generation g.
void BM_Collect(benchmark::State& state) {
  const int live = static_cast<int>(state.range(0));
  const int g = static_cast<int>(state.range(1));
  zt::VMStateScope vm_state;
  GCHeap* heap = GCHeap::Create(0);
  auto* head = new BenchNode;
  AddGCRoot(head);
  BenchNode* tail = head;
  for (int i = 1; i < live; ++i) {
    auto* n = new BenchNode;
    tail->next = Word(n);
    tail = n;
  }
  int32_t step = 0;
  heap->Collect(4, step++);  // settle: survivors promoted out of generation 0
  heap->Collect(4, step++);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 1000; ++i) new BenchNode;
    state.ResumeTiming();
    heap->Collect(g, step++);
  }
  RemoveGCRoot(head);
  GCHeap::Destroy(true);
}
BENCHMARK(BM_Collect)
    ->ArgsProduct({{100000, 1000000}, {0, 4}})
    ->ArgNames({"live", "generation"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
