// JSON.parse and JSON.stringify of a 20 MB document (records of integers, doubles, strings, booleans, nulls,
// a small array and a nested object each), called through the builtins' function objects as a script's call
// would. json_peer.js builds the same text and times the same calls in node (run it with --jitless for an
// interpreter peer). The text is made before timing; each run's garbage is collected outside the timing.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <utility>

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

constexpr size_t kDocumentBytes = 20 * 1000 * 1000;

// [{"id":0,"name":"item0","score":0.25,"tags":["a","b","c"],"nested":{"x":0,"ok":true,"none":null}},...]
std::string MakeDocument() {
  std::string text = "[";
  for (int64_t i = 0; text.size() < kDocumentBytes; ++i) {
    if (i > 0) text += ',';
    const std::string score = std::to_string(i / 2) + (i % 2 ? ".75" : ".25");
    text += "{\"id\":" + std::to_string(i) + ",\"name\":\"item" + std::to_string(i) + "\",\"score\":" + score +
            ",\"tags\":[\"a\",\"b\",\"c\"],\"nested\":{\"x\":" + std::to_string(i % 7) +
            ",\"ok\":" + (i % 2 == 0 ? "true" : "false") + ",\"none\":null}}";
  }
  return text + "]";
}

// Minor page faults of the process so far: first touches of fresh memory, which cost far more than the
// copying itself on a virtual machine.
double PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_minflt);
}

class Realm {
 public:
  static Realm& Get() {
    static Realm realm;
    return realm;
  }
  ztval json() const { return GetGlobalObject()->GetOwnValue(InternName("JSON")); }
  ztval Method(const char* name) const { return ValueAsObject(json())->GetOwnValue(InternName(name)); }
  ztval text() const { return text_; }
  size_t size() const { return size_; }

 private:
  Realm() {
    InitScriptVM(0, false, 1, ECMAScriptFamilies());
    RegisterBuiltinFamily(kJSJSONFamily);
    std::string document = MakeDocument();
    size_ = document.size();
    text_ = MakeStringValueFromStdString(std::move(document));
    AddValueRoot(text_);
  }
  ~Realm() { ShutdownScriptVM(true); }

  RuntimeScope runtime_;
  ztval text_ = kUndefinedValue;
  size_t size_ = 0;
};

void Parse(benchmark::State& state) {
  Realm& r = Realm::Get();
  const ztval parse = r.Method("parse");
  const ztval text = r.text();
  double faults = 0;
  for (auto _ : state) {
    const double before = PageFaults();
    benchmark::DoNotOptimize(JS_Call(r.json(), parse, 1, &text));
    faults += PageFaults() - before;
    state.PauseTiming();
    RunFrameGC();
    GCHeap::current()->CollectFull();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r.size()));
  state.counters["faults"] = faults;
}
BENCHMARK(Parse)->Unit(benchmark::kMillisecond)->Iterations(1);

void Stringify(benchmark::State& state) {
  Realm& r = Realm::Get();
  const ztval text = r.text();
  const ztval value = JS_Call(r.json(), r.Method("parse"), 1, &text);
  AddValueRoot(value);
  const ztval stringify = r.Method("stringify");
  size_t written = 0;
  double faults = 0;
  for (auto _ : state) {
    const double before = PageFaults();
    const ztval result = JS_Call(r.json(), stringify, 1, &value);
    faults += PageFaults() - before;
    written = ValueAsString(result)->view().size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["bytes"] = static_cast<double>(written);
  state.counters["faults"] = faults;
  RemoveValueRoot(value);
  RunFrameGC();
  GCHeap::current()->CollectFull();
}
BENCHMARK(Stringify)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace zt::bench
