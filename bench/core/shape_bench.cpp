// Property get and set through shapes (objects of 4, 16 and 64 keys; 64 is a dictionary), beside a
// std::unordered_map keyed the same way, and the cached (shape, slot) read of an inline cache.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "core/vm_state.h"

namespace {

using namespace zt;

// Each benchmark interns the same field names, gives every key the value 1 and then sums over the
// keys in order. BM_ShapeGetSet and BM_UnorderedMapGetSet also write the running sum back, so they
// do one read and one write per key, while BM_CachedGet only reads. The objects are rooted from
// just after creation until just before the heap is destroyed.
std::vector<KeyId> MakeKeys(int n) {
  std::vector<KeyId> keys;
  for (int i = 0; i < n; ++i) keys.push_back(InternName("field_" + std::to_string(i)));
  return keys;
}

void BM_ShapeGetSet(benchmark::State& state) {
  zt::VMStateScope vm_state;
  GCHeap::Create(0);
  const auto keys = MakeKeys(static_cast<int>(state.range(0)));
  QXObjectBase* o = NewQXObjectBase(nullptr);
  AddGCRoot(o);
  for (KeyId k : keys) o->SetOwnValue(k, MakeInt32Value(1));
  for (auto _ : state) {
    int64_t sum = 0;
    for (KeyId k : keys) {
      sum += AsInt32(o->GetOwnValue(k));
      // With four keys the first pass stores 1, 2, 3, 4 and the second 1, 3, 6, 10. The values
      // keep growing over the passes; the cast keeps the low 32 bits, so the 64-bit sum has ample
      // room.
      o->SetOwnValue(k, MakeInt32Value(static_cast<int32_t>(sum)));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
  RemoveGCRoot(o);
  GCHeap::Destroy(true);
}
BENCHMARK(BM_ShapeGetSet)->Arg(4)->Arg(16)->Arg(64);

// What a property instruction's inline cache does on a hit: one shape compare, one slot read.
void BM_CachedGet(benchmark::State& state) {
  zt::VMStateScope vm_state;
  GCHeap::Create(0);
  const auto keys = MakeKeys(static_cast<int>(state.range(0)));
  QXObjectBase* o = NewQXObjectBase(nullptr);
  AddGCRoot(o);
  for (KeyId k : keys) o->SetOwnValue(k, MakeInt32Value(1));
  std::vector<PropertyLookupCache> caches;
  // Built only once all keys are set, so each entry pairs its slot with the object's final shape.
  for (KeyId k : keys) caches.push_back({o->shape()->Find(k).slot(), o->shape()});
  for (auto _ : state) {
    int64_t sum = 0;
    for (const auto& cache : caches) {
      // The loop stores nothing in the object, so its shape stays the cached one. There is no slow
      // path here: a miss would just leave the value out of the sum.
      if (o->shape() == cache.shape) [[likely]] {
        sum += AsInt32(o->SlotValue(cache.slot));
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
  RemoveGCRoot(o);
  GCHeap::Destroy(true);
}
BENCHMARK(BM_CachedGet)->Arg(4)->Arg(16);

void BM_UnorderedMapGetSet(benchmark::State& state) {
  zt::VMStateScope vm_state;
  GCHeap::Create(0);
  const auto keys = MakeKeys(static_cast<int>(state.range(0)));
  std::unordered_map<KeyId, ztval> map;
  for (KeyId k : keys) map[k] = MakeInt32Value(1);
  for (auto _ : state) {
    int64_t sum = 0;
    for (KeyId k : keys) {
      // One find and one operator[] per key, to match the separate get and set on the object.
      sum += AsInt32(map.find(k)->second);
      map[k] = MakeInt32Value(static_cast<int32_t>(sum));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
  GCHeap::Destroy(true);
}
BENCHMARK(BM_UnorderedMapGetSet)->Arg(4)->Arg(16)->Arg(64);

}  // namespace
