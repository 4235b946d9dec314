// Buffer writes and reads through the builtins, called from a compiled script loop as a game calls them:
// 10^7 pairs of buffer_write and buffer_read of a u32 on a wrap buffer of 4 bytes (each write and read wraps
// back to byte 0), and MD5 and zlib compression of a 64 MiB buffer through buffer_md5 and buffer_compress.
// buffer_peer.js times the pairs in node (--jitless for an interpreter peer), buffer_peer.py the digest and
// the compression in python3 over the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_object.h"
#include "files/buffer.h"
#include "files/files.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/script.h"
#include "script/vm.h"
#include "script/ztir_assembler.h"
#include "script/ztir_module.h"

namespace zt::bench {
namespace {

constexpr double kPairs = 1e7;
constexpr int32_t kBigSize = 64 << 20;

// pairs(buffer, count): for i in 0 .. count - 1: buffer_write(buffer, buffer_u32, i); buffer_read(buffer, buffer_u32)
constexpr const char* kLoop = R"(
.function pairs ztl
.params 2
.reg %self
.reg %other
.reg %global
.temp %b
.temp %n
.temp %i
.temp %one
.temp %type
.temp %r
.const #zero real 0
.const #one real 1
.const #u32 real 5
.const #write link "buffer_write"
.const #read link "buffer_read"
.block @entry
  arginit %b, 0
  arginit %n, 1
  ldc %i, #zero
  ldc %one, #one
  ldc %type, #u32
  b @test
.block @test
  lt %i, %n
  bt @body
  b @done
.block @body
  static_call %r, #write, %self, %b, %type, %i
  static_call %r, #read, %self, %b, %type
  add %i, %i, %one
  b @test
.block @done
  retv
)";

[[noreturn]] void Fail(const std::string& text) {
  std::fprintf(stderr, "files_bench: %s\n", text.c_str());
  std::exit(EXIT_FAILURE);
}

class Realm {
 public:
  static Realm& Get() {
    static Realm realm;
    return realm;
  }
  ztval Call(const char* name, std::vector<ztval> args) const {
    const ztval f = GetGlobalObject()->GetOwnValue(InternName(name));
    return JS_Call(MakeObjectValue(GetGlobalObject()), f, static_cast<int32_t>(args.size()), args.data());
  }
  int32_t big() const { return big_; }

 private:
  Realm() {
    InitScriptVM(0, false, 1);
    RegisterBuiltinFamily(kBufferFamily);
    ZtirResult<ZtirModule> assembled = AssembleZtir(kLoop);
    if (!assembled.ok()) Fail("the ZTIR text does not assemble: " + assembled.error().Text());
    const std::vector<uint8_t> bytes = WriteZtirModule(assembled.value());
    if (!LoadModuleBuffer(bytes, "buffer_bench")) Fail("the module was refused");
    // The peer's text: "line <i> of the buffer bench\n" lines cut to 64 MiB.
    big_ = BufferTable::Create(kBigSize, kBufferFixed, 1);
    IBuffer* buffer = GetBuffer(big_);
    char line[64];
    for (int32_t i = 0; buffer->used_size < buffer->size; ++i) {
      const int n = std::snprintf(line, sizeof line, "line %d of the buffer bench\n", i);
      buffer->WriteBlock(line, 1, n);
    }
  }
  ~Realm() { ShutdownScriptVM(true); }

  RuntimeScope runtime_;  // made before the VM the constructor starts
  int32_t big_ = -1;
};

void WriteReadPairs(benchmark::State& state) {
  Realm& r = Realm::Get();
  const ztval buffer = MakeRealValue(BufferTable::Create(4, kBufferWrap, 1));
  for (auto _ : state) benchmark::DoNotOptimize(r.Call("pairs", {buffer, MakeRealValue(kPairs)}));
}
BENCHMARK(WriteReadPairs)->Unit(benchmark::kMillisecond)->Iterations(1);

void Md5Of64MiB(benchmark::State& state) {
  Realm& r = Realm::Get();
  const ztval args[] = {MakeRealValue(r.big()), MakeRealValue(0), MakeRealValue(-1)};
  for (auto _ : state) benchmark::DoNotOptimize(r.Call("buffer_md5", {args[0], args[1], args[2]}));
}
BENCHMARK(Md5Of64MiB)->Unit(benchmark::kMillisecond)->Iterations(1);

void CompressOf64MiB(benchmark::State& state) {
  Realm& r = Realm::Get();
  for (auto _ : state) {
    const int32_t id = ValueToInt32(r.Call("buffer_compress", {MakeRealValue(r.big()), MakeRealValue(0), MakeRealValue(-1)}));
    state.PauseTiming();
    BufferTable::Delete(id);
    state.ResumeTiming();
  }
}
BENCHMARK(CompressOf64MiB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace zt::bench
