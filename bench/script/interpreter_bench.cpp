// Interpreter programs beside the same programs in Lua 5.4 (embedded through its C API), in one table.
// Each program's result is checked once against Lua's before it is timed; a mismatch stops the run,
// since the times of a wrong program mean nothing. The per_op column is the time of one call or loop
// iteration.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "programs.h"
#include "script/binding.h"
#include "script/module_loader.h"
#include "script/registry.h"
#include "script/vm.h"
#include "script/ztir_assembler.h"
#include "script/ztir_module.h"

namespace zt::bench {
namespace {

[[noreturn]] void Fail(const std::string& text) {
  std::fprintf(stderr, "interpreter_bench: %s\n", text.c_str());
  std::exit(EXIT_FAILURE);
}

// The builtin the call-heavy program calls, bound like every builtin.
double mix_half(double a, double b) { return a * 0.5 + b; }

constexpr Builtin kBenchBuiltins[] = {Bind<mix_half, "mix_half", "a", "b">()};

// The script VM with the benchmark module installed; one per process.
class ScriptSide {
 public:
  static ScriptSide& Get() {
    static ScriptSide side;
    return side;
  }

  // One run as a frame of the runtime: the call, then the end-of-frame collection step, which frees the
  // arrays and structs the programs make.
  ztval Run(const Program& p) {
    const ztval argument = MakeInt32Value(p.argument);
    const ztval result = JS_Call(MakeObjectValue(GetGlobalObject()), Lookup(p), 1, &argument);
    RunFrameGC();
    return result;
  }

 private:
  ScriptSide() {
    InitScriptVM(0, false, 1);
    RegisterBuiltinFamily({"Bench", FunctionLanguage::Script, nullptr, kBenchBuiltins});
    ZtirResult<ZtirModule> assembled = AssembleZtir(kZtirPrograms);
    if (!assembled.ok()) Fail("the ZTIR text does not assemble: " + assembled.error().Text());
    const std::vector<uint8_t> bytes = WriteZtirModule(assembled.value());
    if (!IRModuleLoader::Get().LoadBuffer(bytes, "interpreter_bench")) Fail("the module was refused");
    IRModuleLoader::Get().Release();
  }
  ~ScriptSide() { ShutdownScriptVM(true); }

  RuntimeScope runtime_;  // made before the VM the constructor starts

  static ztval Lookup(const Program& p) {
    const ztval f = GetGlobalObject()->GetOwnValue(InternName(p.name));
    if (!ValueAsFunction(f)) Fail(std::string("no script function ") + p.name);
    return f;
  }
};

int LuaMixHalf(lua_State* state) {
  const lua_Number a = luaL_checknumber(state, 1);
  const lua_Number b = luaL_checknumber(state, 2);
  lua_pushnumber(state, a * 0.5 + b);
  return 1;
}

class LuaSide {
 public:
  static LuaSide& Get() {
    static LuaSide side;
    return side;
  }

  // The program's result as a double; integers convert exactly at these sizes.
  double Run(const Program& p) {
    lua_getglobal(state_, "programs");
    lua_getfield(state_, -1, p.name);
    lua_pushinteger(state_, p.argument);
    if (lua_pcall(state_, 1, 1, 0) != LUA_OK) Fail(std::string("Lua: ") + lua_tostring(state_, -1));
    const double result = lua_tonumber(state_, -1);
    lua_pop(state_, 2);
    return result;
  }

 private:
  LuaSide() : state_(luaL_newstate()) {
    luaL_openlibs(state_);
    lua_register(state_, "mix_half", LuaMixHalf);
    if (luaL_dostring(state_, kLuaPrograms) != LUA_OK) Fail(std::string("Lua: ") + lua_tostring(state_, -1));
  }
  ~LuaSide() { lua_close(state_); }

  lua_State* state_;
};

double NumberOf(ztval v) {
  if (Is(v, ValueKind::Int32)) return AsInt32(v);
  if (IsNumberValue(v)) return RealOf(v);
  return std::nan("");
}

// Both sides once per program and process, compared exactly.
void CheckAgainstLua(const Program& p) {
  static std::vector<const Program*> checked;
  if (std::find(checked.begin(), checked.end(), &p) != checked.end()) return;
  checked.push_back(&p);
  double ours = 0;
  try {
    ours = NumberOf(ScriptSide::Get().Run(p));
  } catch (const ZTScriptException&) {
    Fail(std::string(p.name) + " raised a script error");
  }
  const double lua = LuaSide::Get().Run(p);
  if (!(ours == lua)) {
    char text[160];
    std::snprintf(text, sizeof text, "%s(%d) gives %.17g, Lua gives %.17g", p.name, p.argument, ours, lua);
    Fail(text);
  }
}

void SetPerOperation(benchmark::State& state, const Program& p) {
  state.counters["per_op"] =
      benchmark::Counter(p.operations, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Script(benchmark::State& state, const Program& p) {
  CheckAgainstLua(p);
  ScriptSide& side = ScriptSide::Get();
  for (auto _ : state) benchmark::DoNotOptimize(side.Run(p));
  SetPerOperation(state, p);
}

void BM_Lua(benchmark::State& state, const Program& p) {
  CheckAgainstLua(p);
  LuaSide& side = LuaSide::Get();
  for (auto _ : state) benchmark::DoNotOptimize(side.Run(p));
  SetPerOperation(state, p);
}

BENCHMARK_CAPTURE(BM_Script, fib, kFib)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, fib, kFib)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Script, loop, kLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, loop, kLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Script, props, kProps)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, props, kProps)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Script, arrays, kArrays)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, arrays, kArrays)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Script, elements, kElements)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, elements, kElements)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Script, natives, kNatives)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua, natives, kNatives)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zt::bench
