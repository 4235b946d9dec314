// Text files read line by line through the builtins, from a compiled script loop as a game reads them: a 50 MB
// file of 10^6 lines opened with file_text_open_read and read with file_text_readln until file_text_eof.
// lines_peer.lua times io.lines over the same file in lua5.4; the file is left at the path this prints. The
// open and close alone are timed apart.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_object.h"
#include "files/files.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/script.h"
#include "script/vm.h"
#include "script/ztir_assembler.h"
#include "script/ztir_module.h"
#include "sandbox/sandbox.h"

namespace zt::bench {
namespace {

constexpr int32_t kLines = 1000000;

// read_lines(): f = file_text_open_read("lines.txt"); while !file_text_eof(f): n += 1,
// file_text_readln(f); file_text_close(f); return n. Called as an event handler is, so the collector may
// run at the loop's safe points.
constexpr const char* kLoop = R"(
.function read_lines ztl
.params 0
.reg %self
.reg %other
.reg %global
.temp %name
.temp %f
.temp %n
.temp %one
.temp %r
.const #name string "lines.txt"
.const #zero real 0
.const #one real 1
.const #open link "file_text_open_read"
.const #eof link "file_text_eof"
.const #readln link "file_text_readln"
.const #close link "file_text_close"
.block @entry
  ldc %name, #name
  static_call %f, #open, %self, %name
  ldc %n, #zero
  ldc %one, #one
  b @test
.block @test
  static_call %r, #eof, %self, %f
  tocc %r
  bf @body
  b @done
.block @body
  static_call %r, #readln, %self, %f
  add %n, %n, %one
  b @test
.block @done
  static_call %r, #close, %self, %f
  ret %n
)";

[[noreturn]] void Fail(const std::string& text) {
  std::fprintf(stderr, "text_file_bench: %s\n", text.c_str());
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

 private:
  Realm() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zt_text_file_bench";
    std::filesystem::create_directories(folder / "assets");
    const std::filesystem::path file = folder / "assets" / "lines.txt";
    // 10^6 lines of 49 characters and a line feed: 50,000,000 bytes.
    {
      std::ofstream out(file, std::ios::binary);
      char line[64];
      for (int32_t i = 0; i < kLines; ++i) {
        std::snprintf(line, sizeof line, "line %09d of the text file bench, padded....\n", i);
        out << line;
      }
    }
    if (std::filesystem::file_size(file) != 50000000u) Fail("the file is not 50,000,000 bytes");
    std::fprintf(stderr, "text_file_bench: lines at %s\n", file.c_str());
    InitScriptVM(0, false, 1);
    SetWorkingDirectory(folder);
    RegisterBuiltinFamily(kFileSystemFamily);
    ZtirResult<ZtirModule> assembled = AssembleZtir(kLoop);
    if (!assembled.ok()) Fail("the ZTIR text does not assemble: " + assembled.error().Text());
    const std::vector<uint8_t> bytes = WriteZtirModule(assembled.value());
    if (!LoadModuleBuffer(bytes, "text_file_bench")) Fail("the module was refused");
  }
  ~Realm() { ShutdownScriptVM(true); }

  RuntimeScope runtime_;  // made before the VM the constructor starts
};

void ReadlnOver50MB(benchmark::State& state) {
  Realm::Get();
  for (auto _ : state) {
    const ztval f = GetGlobalObject()->GetOwnValue(InternName("read_lines"));
    const double lines = ValueToReal(CallWithSafePoints(MakeObjectValue(GetGlobalObject()), ValueAsFunction(f)));
    if (lines != kLines) Fail("read " + std::to_string(lines) + " lines");
  }
}
BENCHMARK(ReadlnOver50MB)->Unit(benchmark::kMillisecond)->Iterations(1);

// The part of the above that loads the file: the open (the whole file read into memory) and the close.
void OpenAndClose50MB(benchmark::State& state) {
  Realm& r = Realm::Get();
  const ztval name = MakeStringValueFromCString("lines.txt");
  for (auto _ : state) r.Call("file_text_close", {r.Call("file_text_open_read", {name})});
}
BENCHMARK(OpenAndClose50MB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace zt::bench
