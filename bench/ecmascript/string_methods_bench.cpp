// String methods over large texts: charCodeAt at every index of a million-character non-ASCII string (a
// compiled JavaScript loop run by the interpreter), replace(/\d+/g, "#") and split(",") over 10 MB of
// text. string_peer.js times the same in node (run it with --jitless for an interpreter peer).
// Property reads of a string primitive beside the same reads of an object: one compiled loop reads
// v.length, another v.charCodeAt, a million times, given "abc" or an object whose own properties have
// those names (the object read is the inline cache's shape compare and slot load).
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

// function read_length(v, n) { let t; for (let i = 0; i < n; ++i) t = v.length; return t; }, and
// read_char_code_at the same with v.charCodeAt.
#define ZT_READ_LOOP(function, key)  \
  ".function " function " js\n"      \
  ".params 2\n"                      \
  ".reg %self\n"                     \
  ".reg %other\n"                    \
  ".reg %global\n"                   \
  ".temp %v\n"                       \
  ".temp %n\n"                       \
  ".temp %i\n"                       \
  ".temp %one\n"                     \
  ".temp %t\n"                       \
  ".const #zero int32 0\n"           \
  ".const #one int32 1\n"            \
  ".const #key name \"" key "\"\n" \
  ".block\n"                         \
  "  arginit %v, 0\n"                \
  "  arginit %n, 1\n"                \
  "  ldc %i, #zero\n"                \
  "  ldc %one, #one\n"               \
  "  b @test\n"                      \
  ".block @body\n"                   \
  "  pget %t, %v, #key\n"            \
  "  add %i, %i, %one\n"             \
  ".block @test\n"                   \
  "  lt %i, %n\n"                    \
  "  bt @body\n"                     \
  ".block\n"                         \
  "  ret %t\n"
constexpr const char* kReadLoops = ZT_READ_LOOP("read_length", "length") ZT_READ_LOOP("read_char_code_at", "charCodeAt");
#undef ZT_READ_LOOP
constexpr int32_t kReads = 1000000;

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
    ZtirResult<ZtirModule> assembled = AssembleZtir(std::string(kLoop) + kReadLoops);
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
    // An object with own "length" and "charCodeAt", read as the string's are.
    QXObjectBase* reader = JS_NewObject();
    reader->SetOwnValue(GetStandardNames().length, MakeInt32Value(3));
    reader->SetOwnValue(InternName("charCodeAt"), MakeInt32Value(0));
    reader_ = MakeObjectValue(reader);
    AddValueRoot(reader_);
  }
  ~Texts() { ShutdownScriptVM(true); }

  RuntimeScope runtime_;  // made before the VM the constructor starts
  ztval accents_ = kUndefinedValue;
  ztval records_ = kUndefinedValue;
  ztval reader_ = kUndefinedValue;

 public:
  ztval reader() const { return reader_; }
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

// A million reads of `key` by the loop `function`, of "abc" (string) or of the object (else).
void PropertyReads(benchmark::State& state, const char* function, const char* key, bool string) {
  Texts& t = Texts::Get();
  const ztval f = t.Global(function);
  const ztval args[] = {string ? MakeStringValueFromCString("abc") : t.reader(), MakeInt32Value(kReads)};
  for (auto _ : state) benchmark::DoNotOptimize(JS_Call(kUndefinedValue, f, 2, args));
  // The loop must read what the receiver's wrapper holds: a wrong read would time something else.
  if (JS_Call(kUndefinedValue, f, 2, args) != JS_ToObject(args[0])->Get(InternName(key))) {
    state.SkipWithError("the loop read another value");
  }
  state.SetItemsProcessed(state.iterations() * kReads);
  RunFrameGC();
}
BENCHMARK_CAPTURE(PropertyReads, ObjectLength, "read_length", "length", false);
BENCHMARK_CAPTURE(PropertyReads, StringLength, "read_length", "length", true);
BENCHMARK_CAPTURE(PropertyReads, ObjectCharCodeAt, "read_char_code_at", "charCodeAt", false);
BENCHMARK_CAPTURE(PropertyReads, StringCharCodeAt, "read_char_code_at", "charCodeAt", true);

}  // namespace
}  // namespace zt::bench
