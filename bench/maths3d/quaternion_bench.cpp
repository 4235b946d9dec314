// slerpFlat over 100,000 quaternion pairs kept in one flat array, each result written to a second array:
// the body's own cost per pair (eight element reads, the interpolation, four grow-on-write stores), without
// a script call around it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/arrays.h"
#include "core/gc_heap.h"
#include "core/vm_state.h"
#include "maths3d/quaternion_methods.h"

namespace {

using namespace zt;

constexpr int32_t kPairs = 100000;

// Pair i: two unit quaternions a quarter turn or more apart, so the spherical branch runs.
std::vector<double> PairNumbers() {
  std::vector<double> numbers;
  numbers.reserve(8 * kPairs);
  for (int32_t i = 0; i < kPairs; ++i) {
    const double angle = 0.001 * i;
    numbers.insert(numbers.end(), {0, std::sin(angle), 0, std::cos(angle)});
    numbers.insert(numbers.end(), {std::sin(angle + 1), 0, 0, std::cos(angle + 1)});
  }
  return numbers;
}

void BM_SlerpFlat(benchmark::State& state) {
  VMStateScope vm_state;
  GCHeap::Create(0);
  const std::vector<double> numbers = PairNumbers();
  ZTLArray* src = NewZTLArrayFromDoubles(numbers);
  ZTLArray* dst = NewZTLArray(4 * kPairs);
  AddGCRoot(src);
  AddGCRoot(dst);
  for (auto _ : state) {
    for (int32_t i = 0; i < kPairs; ++i) QuaternionStatics::slerpFlat(dst, 4 * i, src, 8 * i, src, 8 * i + 4, 0.3);
    benchmark::DoNotOptimize(dst->GetElement(0));
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
  RemoveGCRoot(dst);
  RemoveGCRoot(src);
  GCHeap::Destroy(true);
}
BENCHMARK(BM_SlerpFlat)->Unit(benchmark::kMillisecond);

}  // namespace
