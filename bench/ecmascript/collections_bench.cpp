// Map set/get/delete and Set add/has over a million integer keys and a million string keys, each call made
// through the builtin's function object as a script's call would. collections_peer.js times the same in
// node (run it with --jitless for an interpreter peer). The string keys are made before timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/boxes.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt::bench {
namespace {

// Shared by both key vectors and so by each benchmark: one pass makes a million calls per
// operation.
constexpr int32_t kCount = 1000000;

// Built on the first Get, which each benchmark calls ahead of its timed loop, so starting the VM
// and making the keys stay out of the measurement.
class Realm {
 public:
  static Realm& Get() {
    static Realm realm;
    return realm;
  }
  const std::vector<ztval>& keys(bool strings) const { return strings ? string_keys_ : int_keys_; }
  ztval New(const char* constructor) const {
    return JS_Construct(ValueAsObject(Global(constructor)), nullptr, 0, nullptr);
  }
  // Reads own properties only, so the method must sit directly on the named global object.
  ztval Method(const char* prototype, const char* name) const {
    return ValueAsObject(Global(prototype))->GetOwnValue(InternName(name));
  }

 private:
  static ztval Global(const char* name) { return GetGlobalObject()->GetOwnValue(InternName(name)); }
  Realm() {
    InitScriptVM(0, false, 1, ECMAScriptFamilies());
    RegisterBuiltinFamily(kJSMapFamily);
    RegisterBuiltinFamily(kJSSetFamily);
    // The strings run from "key0" to "key999999". Each is rooted because only a C++ vector holds
    // it and it must outlive the RunFrameGC that ends each benchmark; the integer values get no
    // root.
    for (int32_t i = 0; i < kCount; ++i) {
      int_keys_.push_back(MakeInt32Value(i));
      const ztval text = MakeStringValueFromStdString("key" + std::to_string(i));
      AddValueRoot(text);
      string_keys_.push_back(text);
    }
  }
  ~Realm() { ShutdownScriptVM(true); }

  // As a member it is constructed before the constructor body starts the VM and destroyed after
  // the destructor body has shut it down.
  RuntimeScope runtime_;
  std::vector<ztval> int_keys_, string_keys_;
};

void MapSetGetDelete(benchmark::State& state, bool strings) {
  Realm& r = Realm::Get();
  // Looked up once here, so the timed loop pays for the calls and not for finding the methods.
  const ztval set = r.Method("[[Map]]", "set"), get = r.Method("[[Map]]", "get");
  const ztval remove = r.Method("[[Map]]", "delete");
  for (auto _ : state) {
    const ztval map = r.New("Map");
    for (const ztval key : r.keys(strings)) {
      // The key doubles as the value, so no further values are made while timing.
      const ztval args[] = {key, key};
      JS_Call(map, set, 2, args);
    }
    for (const ztval key : r.keys(strings)) benchmark::DoNotOptimize(JS_Call(map, get, 1, &key));
    // Keys leave in the order they went in, and the map ends empty.
    for (const ztval key : r.keys(strings)) JS_Call(map, remove, 1, &key);
  }
  RunFrameGC();
}
BENCHMARK_CAPTURE(MapSetGetDelete, Integers, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(MapSetGetDelete, Strings, true)->Unit(benchmark::kMillisecond)->Iterations(1);

void SetAddHas(benchmark::State& state, bool strings) {
  Realm& r = Realm::Get();
  const ztval add = r.Method("[[Set]]", "add"), has = r.Method("[[Set]]", "has");
  for (auto _ : state) {
    const ztval set = r.New("Set");
    for (const ztval key : r.keys(strings)) JS_Call(set, add, 1, &key);
    // Every key was added just above, so only successful lookups are timed.
    for (const ztval key : r.keys(strings)) benchmark::DoNotOptimize(JS_Call(set, has, 1, &key));
  }
  RunFrameGC();
}
BENCHMARK_CAPTURE(SetAddHas, Integers, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(SetAddHas, Strings, true)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace zt::bench
