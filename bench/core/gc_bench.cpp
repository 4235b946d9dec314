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

// The shape of a room's instances: `live` objects, each rooted on its own and each stored in a permanent
// owner (as room start stores placed instances in the globals of their names), so every one is both a root
// and remembered. With `settled`, three full collections first promote them to generation 3, as a running
// game's instances are. Each iteration adds 1,000 garbage nodes and collects generation g.
void BM_CollectRootedAndRemembered(benchmark::State& state) {
  const int live = static_cast<int>(state.range(0));
  const int g = static_cast<int>(state.range(1));
  const bool settled = state.range(2) != 0;
  zt::VMStateScope vm_state;
  GCHeap* heap = GCHeap::Create(0);
  std::vector<BenchNode*> owners;
  for (int i = 0; i < live; ++i) {
    if (i % 1000 == 0) {
      owners.push_back(new BenchNode);
      heap->MakePermanent(owners.back());
    }
    auto* n = new BenchNode;
    AddGCRoot(n);
    // One reference per node through the barrier; the owner's own word keeps only the last.
    owners.back()->next = Word(n);
    GCWriteBarrier(owners.back(), n);
  }
  int32_t step = 0;
  for (int i = 0; settled && i < 3; ++i) heap->Collect(4, step++);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 1000; ++i) new BenchNode;
    state.ResumeTiming();
    heap->Collect(g, step++);
  }
  state.counters["live_after"] = heap->live_count();
  GCHeap::Destroy(true);
}
BENCHMARK(BM_CollectRootedAndRemembered)
    ->ArgsProduct({{100000}, {0, 1, 4}, {0, 1}})
    ->ArgNames({"live", "generation", "settled"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
