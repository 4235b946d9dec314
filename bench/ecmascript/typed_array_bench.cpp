// Float64Array over ten million elements: fill, set from another array, the default sort, subarray, and a
// compiled JavaScript loop reading and writing every element by index. typed_array_peer.js times the same
// in node (run it with --jitless for an interpreter peer).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_operations.h"
#include "script/registry.h"
#include "script/script.h"
#include "script/vm.h"
#include "script/ztir_assembler.h"
#include "script/ztir_module.h"

namespace zt::bench {
namespace {

// The script loop repeats this number as its #count constant, so the two must change together: a
// larger #count would index past the end of the array.
constexpr int32_t kCount = 10000000;

// function indexLoop(a) { for (var i = 0; i < 10000000; i++) a[i] = a[i] + 1; }
constexpr const char* kLoop = R"(
.function index_loop js
.params 1
.reg %self
.reg %other
.reg %global
.temp %a
.temp %i
.temp %n
.temp %t
.temp %u
.const #zero int32 0
.const #one int32 1
.const #count int32 10000000
.block
  arginit %a, 0
  ldc %i, #zero
  b @head
.block @head
  ldc %n, #count
  lt %i, %n
  bf @done
  igetj %t, %a, %i
  ldc %u, #one
  add %t, %t, %u
  isetj %t, %a, %i
  add %i, %i, %u
  b @head
.block @done
  retv
)";

// Called while the realm is being built, so a loop that fails to assemble or load ends the process
// before anything is timed.
[[noreturn]] void Fail(const std::string& text) {
  std::fprintf(stderr, "ecmascript_bench: %s\n", text.c_str());
  std::exit(EXIT_FAILURE);
}

// One realm serves all the benchmarks. The array behind random() is their common input, so a
// benchmark that writes must work on an array from Fresh().
class Realm {
 public:
  static Realm& Get() {
    static Realm realm;
    return realm;
  }
  ztval Global(const char* name) const { return GetGlobalObject()->GetOwnValue(InternName(name)); }
  ztval New(const char* constructor, std::vector<ztval> args) const {
    return JS_Construct(ValueAsObject(Global(constructor)), nullptr, static_cast<int32_t>(args.size()), args.data());
  }
  ztval Call(ztval self, const char* method, std::vector<ztval> args = {}) const {
    // Get, unlike GetOwnValue, follows the prototype chain, which is where a typed array finds its
    // methods. The lookup falls inside the timed call, once per call.
    const ztval f = ValueAsObject(self)->Get(InternName(method));
    return JS_Call(self, f, static_cast<int32_t>(args.size()), args.data());
  }
  // Ten million xorshift doubles in 0 .. 10^9, as typed_array_peer.js makes them.
  ztval random() const { return random_; }
  // Elements start at zero, and at eight bytes each the array takes 80 MB.
  ztval Fresh() const { return New("Float64Array", {MakeInt32Value(kCount)}); }

 private:
  Realm() {
    InitScriptVM(0, false, 1, ECMAScriptFamilies());
    // The families must be registered before Fresh() below asks the global object for
    // Float64Array.
    for (const BuiltinFamily* family : {&kJSArrayBufferFamily, &kJSAtomicsFamily, &kJSDataViewFamily,
                                        &kJSSharedArrayBufferFamily, &kJSTypedArrayPrototypeFamily,
                                        &kJSTypedArrayFamily}) {
      RegisterBuiltinFamily(*family);
    }
    ZtirResult<ZtirModule> assembled = AssembleZtir(kLoop);
    if (!assembled.ok()) Fail("the ZTIR text does not assemble: " + assembled.error().Text());
    const std::vector<uint8_t> bytes = WriteZtirModule(assembled.value());
    if (!LoadModuleBuffer(bytes, "typed_array_bench")) Fail("the module was refused");
    random_ = Fresh();
    // Rooted before the chunk arrays are allocated, since the only other reference is a C++ field.
    AddGCRoot(ValueAsObject(random_));
    // The values go in through set, a million at a time from a plain array.
    const ztval set = ValueAsObject(random_)->Get(InternName("set"));
    // Must divide kCount exactly. Offsets run 0, 1000000 and so on to 9000000; a partial last
    // chunk would reach past the end of the target, which set rejects.
    constexpr int32_t kChunk = 1000000;
    // Declared outside the chunk loop so that the sequence carries on from one chunk to the next.
    // The seed must not be zero, because xorshift would then yield zero forever.
    uint32_t state = 2463534242u;
    for (int32_t offset = 0; offset < kCount; offset += kChunk) {
      std::vector<ztval> chunk;
      for (int32_t i = 0; i < kChunk; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Dividing by 2^32 scales the state to below 1: a state of 2147483648 gives 0.5 and is
        // stored as 5e8.
        chunk.push_back(MakeRealValue(state / 4294967296.0 * 1e9));
      }
      const ztval args[] = {JS_CreateArrayFromList(chunk), MakeInt32Value(offset)};
      JS_Call(random_, set, 2, args);
    }
  }
  ~Realm() { ShutdownScriptVM(true); }

  // Constructed before the constructor body starts the VM, and destroyed after the destructor body
  // shuts it down.
  RuntimeScope runtime_;
  ztval random_ = kUndefinedValue;
};

void TypedFill(benchmark::State& state) {
  Realm& r = Realm::Get();
  const ztval a = r.Fresh();
  for (auto _ : state) benchmark::DoNotOptimize(r.Call(a, "fill", {MakeRealValue(1.5)}));
  RunFrameGC();
}
BENCHMARK(TypedFill)->Unit(benchmark::kMillisecond)->Iterations(1);

void TypedSet(benchmark::State& state) {
  Realm& r = Realm::Get();
  const ztval a = r.Fresh();
  // Source and target are both Float64Array of equal length, so no element needs converting.
  for (auto _ : state) benchmark::DoNotOptimize(r.Call(a, "set", {r.random()}));
  RunFrameGC();
}
BENCHMARK(TypedSet)->Unit(benchmark::kMillisecond)->Iterations(1);

void TypedSort(benchmark::State& state) {
  Realm& r = Realm::Get();
  const ztval a = r.Fresh();
  // The sort works in place, so it gets a copy made before timing and random() stays unsorted. A
  // second iteration would sort data already in order, which is why the count is fixed at one.
  r.Call(a, "set", {r.random()});
  for (auto _ : state) benchmark::DoNotOptimize(r.Call(a, "sort"));
  RunFrameGC();
}
BENCHMARK(TypedSort)->Unit(benchmark::kMillisecond)->Iterations(1);

// A thousand views of a hundred elements each.
void TypedSubarray(benchmark::State& state) {
  Realm& r = Realm::Get();
  for (auto _ : state) {
    for (int32_t i = 0; i < 1000; ++i) {
      // The end index is exclusive: the first view covers 0 to 99 and the last 999 to 1098. Views
      // share the parent's buffer, so the time goes into the calls and the view objects, not into
      // copying elements.
      benchmark::DoNotOptimize(r.Call(r.random(), "subarray", {MakeInt32Value(i), MakeInt32Value(i + 100)}));
    }
  }
  RunFrameGC();
}
// The reported time is for all thousand views together.
BENCHMARK(TypedSubarray)->Unit(benchmark::kMillisecond)->Iterations(1);

void TypedIndexLoop(benchmark::State& state) {
  Realm& r = Realm::Get();
  const ztval a = r.Fresh();
  // The script function returns nothing useful; its effect is in the array, where one pass turns
  // each 0 into 1. The lookup of index_loop is timed too, but happens once against ten million
  // steps.
  for (auto _ : state) benchmark::DoNotOptimize(JS_Call(kUndefinedValue, r.Global("index_loop"), 1, &a));
  RunFrameGC();
}
BENCHMARK(TypedIndexLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace zt::bench
