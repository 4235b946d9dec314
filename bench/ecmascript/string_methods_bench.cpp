// String methods over large texts: charCodeAt at every index of a million-character non-ASCII string (a
// compiled JavaScript loop run by the interpreter), replace(/\d+/g, "#") and split(",") over 10 MB of
// text. string_peer.js times the same in node (run it with --jitless for an interpreter peer).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
#include "ecmascript/js_operations.h"
#include "script/registry.h"
#include "script/script.h"
#include "script/vm.h"
#include "script/ztir_assembler.h"
#include "script/ztir_module.h"

namespace zt::bench {
namespace {

// function sum_codes(s) { let sum = 0; for (let i = 0; i < s.length; ++i) sum += s.charCodeAt(i); return sum; }
constexpr const char* kLoop = R"(
.function sum_codes js
.params 1
.reg %self
.reg %other
.reg %global
.temp %s
.temp %n
.temp %i
.temp %sum
.temp %one
.temp %f
.temp %c
.const #zero int32 0
.const #one int32 1
.const #length name "length"
.const #charCodeAt name "charCodeAt"
.block
  arginit %s, 0
  pget %n, %s, #length
  ldc %i, #zero
  ldc %sum, #zero
  ldc %one, #one
  b @test
.block @body
  pget %f, %s, #charCodeAt
  call %c, %f, %s, %i
  add %sum, %sum, %c
  add %i, %i, %one
.block @test
  lt %i, %n
  bt @body
.block
  ret %sum
)";

[[noreturn]] void Fail(const std::string& text) {
  std::fprintf(stderr, "ecmascript_bench: %s\n", text.c_str());
  std::exit(EXIT_FAILURE);
}

class Texts {
 public:
  static Texts& Get() {
    static Texts texts;
    return texts;
  }
  ztval accents() const { return accents_; }
  ztval records() const { return records_; }
  ztval Global(const char* name) const { return GetGlobalObject()->GetOwnValue(InternName(name)); }
  ztval Invoke(ztval self, const char* method, std::vector<ztval> args) const {
    return JS_Invoke(self, InternName(method), static_cast<int32_t>(args.size()), args.data());
  }

 private:
  Texts() {
    InitScriptVM(0, false, 1, ECMAScriptFamilies());
    ZtirResult<ZtirModule> assembled = AssembleZtir(kLoop);
    if (!assembled.ok()) Fail("the ZTIR text does not assemble: " + assembled.error().Text());
    const std::vector<uint8_t> bytes = WriteZtirModule(assembled.value());
    if (!LoadModuleBuffer(bytes, "string_methods_bench")) Fail("the module was refused");
    // A million characters of two bytes each.
    std::string accents;
    for (int i = 0; i < 1000000; ++i) accents += i % 2 ? "\xC3\xA9" : "\xD0\x96";
    accents_ = MakeStringValueFromStdString(std::move(accents));
    // 10 MB of "item12345," records.
    std::string records;
    for (int i = 0; records.size() < 10000000; ++i) records += "item" + std::to_string(10000 + i % 90000) + ",";
    records_ = MakeStringValueFromStdString(std::move(records));
    AddValueRoot(accents_);
    AddValueRoot(records_);
  }
  ~Texts() { ShutdownScriptVM(true); }

  RuntimeScope runtime_;  // made before the VM the constructor starts
  ztval accents_ = kUndefinedValue;
  ztval records_ = kUndefinedValue;
};

void CharCodeAtLoop(benchmark::State& state) {
  Texts& t = Texts::Get();
  const ztval f = t.Global("sum_codes");
  for (auto _ : state) {
    const ztval arg = t.accents();
    benchmark::DoNotOptimize(JS_Call(kUndefinedValue, f, 1, &arg));
  }
  RunFrameGC();
}
BENCHMARK(CharCodeAtLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

void ReplaceDigits(benchmark::State& state) {
  Texts& t = Texts::Get();
  for (auto _ : state) {
    const ztval pattern[] = {MakeStringValueFromCString("\\d+"), MakeStringValueFromCString("g")};
    const ztval re = JS_Construct(ValueAsObject(t.Global("RegExp")), nullptr, 2, pattern);
    benchmark::DoNotOptimize(t.Invoke(t.records(), "replace", {re, MakeStringValueFromCString("#")}));
  }
  RunFrameGC();
}
BENCHMARK(ReplaceDigits)->Unit(benchmark::kMillisecond)->Iterations(1);

void SplitComma(benchmark::State& state) {
  Texts& t = Texts::Get();
  for (auto _ : state) benchmark::DoNotOptimize(t.Invoke(t.records(), "split", {MakeStringValueFromCString(",")}));
  RunFrameGC();
}
BENCHMARK(SplitComma)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace zt::bench
