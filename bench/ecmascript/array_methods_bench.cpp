// Array.prototype's sort (default order and a compiled comparator, over a million doubles and over
// 100,000 between 0 and 1), map, filter and reduce over a million doubles, the callbacks compiled
// JavaScript run by the interpreter. array_peer.js times the same calls in node (run it with --jitless
// for an interpreter peer). Each run sorts a fresh copy made by slice.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_array.h"
#include "script/registry.h"
#include "script/script.h"
#include "script/vm.h"
#include "script/ztir_assembler.h"
#include "script/ztir_module.h"

namespace zt::bench {
namespace {

constexpr int32_t kCount = 1000000;
constexpr int32_t kUnitCount = 100000;

// (a, b) => a - b; x => x * 2; x => x > 10^9; (a, b) => a + b
constexpr const char* kCallbacks = R"(
.function ascending js
.params 2
.reg %self
.reg %other
.reg %global
.temp %a
.temp %b
.block
  arginit %a, 0
  arginit %b, 1
  sub %a, %a, %b
  ret %a

.function twice js
.params 1
.reg %self
.reg %other
.reg %global
.temp %x
.temp %t
.const #two real 2
.block
  arginit %x, 0
  ldc %t, #two
  mul %x, %x, %t
  ret %x

.function above_billion js
.params 1
.reg %self
.reg %other
.reg %global
.temp %x
.temp %t
.const #billion real 1e9
.block
  arginit %x, 0
  ldc %t, #billion
  gt %x, %t
  movcc %x
  ret %x

.function add js
.params 2
.reg %self
.reg %other
.reg %global
.temp %a
.temp %b
.block
  arginit %a, 0
  arginit %b, 1
  add %a, %a, %b
  ret %a
)";

[[noreturn]] void Fail(const std::string& text) {
  std::fprintf(stderr, "ecmascript_bench: %s\n", text.c_str());
  std::exit(EXIT_FAILURE);
}

class Realm {
 public:
  static Realm& Get() {
    static Realm realm;
    return realm;
  }
  ztval array() const { return array_; }
  ztval unit() const { return unit_; }
  ztval Global(const char* name) const { return GetGlobalObject()->GetOwnValue(InternName(name)); }
  ztval Method(const char* name) const {
    return GetVMRealm().array_prototype->GetOwnValue(InternName(name));
  }
  ztval Call(ztval self, const char* method, std::vector<ztval> args = {}) const {
    return JS_Call(self, Method(method), static_cast<int32_t>(args.size()), args.data());
  }

 private:
  Realm() {
    InitScriptVM(0, false, 1, ECMAScriptFamilies());
    ZtirResult<ZtirModule> assembled = AssembleZtir(kCallbacks);
    if (!assembled.ok()) Fail("the ZTIR text does not assemble: " + assembled.error().Text());
    const std::vector<uint8_t> bytes = WriteZtirModule(assembled.value());
    if (!LoadModuleBuffer(bytes, "array_methods_bench")) Fail("the module was refused");
    // The same xorshift doubles as array_peer.js, spread over 0 .. 10^9, and the first 100,000 of them
    // again over 0 .. 1, where every comparator answer is a fraction.
    JSArray* array = JS_ArrayCreate(0);
    JSArray* unit = JS_ArrayCreate(0);
    uint32_t state = 2463534242u;
    for (int32_t i = 0; i < kCount; ++i) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      array->SetElementGrow(static_cast<uint64_t>(i), MakeRealValue(state / 4294967296.0 * 1e9));
      if (i < kUnitCount) unit->SetElementGrow(static_cast<uint64_t>(i), MakeRealValue(state / 4294967296.0));
    }
    array_ = array->ToValue();
    unit_ = unit->ToValue();
    AddGCRoot(array->object());
    AddGCRoot(unit->object());
  }
  ~Realm() { ShutdownScriptVM(true); }

  RuntimeScope runtime_;  // made before the VM the constructor starts
  ztval array_ = kUndefinedValue;
  ztval unit_ = kUndefinedValue;
};

void SortDefault(benchmark::State& state) {
  Realm& r = Realm::Get();
  for (auto _ : state) benchmark::DoNotOptimize(r.Call(r.Call(r.array(), "slice"), "sort"));
  RunFrameGC();
}
BENCHMARK(SortDefault)->Unit(benchmark::kMillisecond)->Iterations(1);

void SortComparator(benchmark::State& state) {
  Realm& r = Realm::Get();
  for (auto _ : state) {
    benchmark::DoNotOptimize(r.Call(r.Call(r.array(), "slice"), "sort", {r.Global("ascending")}));
  }
  RunFrameGC();
}
BENCHMARK(SortComparator)->Unit(benchmark::kMillisecond)->Iterations(1);

// Doubles closer than 1 apart: the comparator's answers are fractions, whose sign orders them.
void SortComparatorUnitDoubles(benchmark::State& state) {
  Realm& r = Realm::Get();
  ztval sorted = kUndefinedValue;
  for (auto _ : state) sorted = r.Call(r.Call(r.unit(), "slice"), "sort", {r.Global("ascending")});
  QXArray* elements = ValueAsArray(sorted);
  for (uint64_t i = 1; i < elements->length(); ++i) {
    if (RealOf(elements->GetElement(i - 1)) > RealOf(elements->GetElement(i))) state.SkipWithError("misordered");
  }
  RunFrameGC();
}
BENCHMARK(SortComparatorUnitDoubles)->Unit(benchmark::kMillisecond)->Iterations(1);

void MapFilterReduce(benchmark::State& state) {
  Realm& r = Realm::Get();
  for (auto _ : state) {
    const ztval mapped = r.Call(r.array(), "map", {r.Global("twice")});
    const ztval filtered = r.Call(mapped, "filter", {r.Global("above_billion")});
    benchmark::DoNotOptimize(r.Call(filtered, "reduce", {r.Global("add"), MakeRealValue(0)}));
  }
  RunFrameGC();
}
BENCHMARK(MapFilterReduce)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace zt::bench
