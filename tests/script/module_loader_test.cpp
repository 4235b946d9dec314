#include "script/module_loader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "script/interpreter.h"
#include "script/operators.h"
#include "script/registry.h"
#include "script/vm.h"
#include "script/ztir_assembler.h"
#include "script/ztir_module.h"
#include "script/ztir_ops.h"
#include "support/builtin_calls.h"

namespace zt {
namespace {

using testing::CallBuiltin;

class ModuleLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { InitScriptVM(0, false, 1); }
  void TearDown() override {
    IRModuleLoader::Get().Release();
    ShutdownScriptVM(true);
  }

  bool Load(std::string_view text) {
    ZtirResult<ZtirModule> assembled = AssembleZtir(text);
    EXPECT_TRUE(assembled.ok()) << (assembled.ok() ? "" : assembled.error().Text());
    const std::vector<uint8_t> bytes = WriteZtirModule(assembled.value());
    return IRModuleLoader::Get().LoadBuffer(bytes, "test module");
  }
  ztval Global(const char* name) { return GetGlobalObject()->GetOwnValue(InternName(name)); }
};

// fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2), reaching itself through a global link.
constexpr const char* kFib = R"(
.function fib ztl
.params 1
.location "fib.ztl" 1
.reg %self
.reg %other
.reg %global
.reg %n "n"
.temp %t
.temp %a
.temp %b
.const #two int32 2
.const #one int32 1
.const #fib link "fib"
.block @entry
  arginit %n, 0
  ldc %t, #two
  .line 2
  lt %n, %t
  bf @recurse
  ret %n
.block @recurse
  .line 3
  ldc %t, #one
  sub %a, %n, %t
  static_call %a, #fib, %self, %a
  sub %b, %n, %t
  sub %b, %b, %t
  static_call %b, #fib, %self, %b
  add %a, %a, %b
  ret %a
)";

TEST_F(ModuleLoaderTest, InstalledFunctionRunsThroughTheInterpreter) {
  ASSERT_TRUE(Load(kFib));
  EXPECT_EQ(CallBuiltin("fib", {MakeInt32Value(20)}), MakeInt32Value(6765));
  CScriptRef* f = ValueAsFunction(Global("fib"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(GetGlobalObject()->GetOwnSlot(InternName("fib")).attributes, 0x75);
  const FunctionCode* code = CompiledCodeOf(f);
  EXPECT_EQ(code->register_names.size(), 4u);  // self, other, global and n carry written names
  EXPECT_EQ(code->FindLine(0), 1);
  EXPECT_EQ(code->lines.back().line, -1);
}

// JavaScript functions add and compare an int32 with a double in the interpreter's loop; each answer must
// be the operators' own (the slow path), for either order, NaN, zeros of both signs and the int32 edges.
TEST_F(ModuleLoaderTest, MixedInt32AndDoubleOperandsMatchTheOperators) {
  const struct {
    const char* op;
    int (*slow)(ztval, ztval);
  } kCompares[] = {{"lt", DoLessJS}, {"le", DoLessEqualJS}, {"gt", DoGreaterJS},
                   {"ge", DoGreaterEqualJS}, {"eq", DoEqualJS}, {"ne", DoNotEqualJS}};
  std::string text = R"(
.function add2 js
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
  for (const auto& c : kCompares) {
    text += std::string(".function ") + c.op + "2 js\n.params 2\n.reg %self\n.reg %other\n.reg %global\n.temp %a\n"
            ".temp %b\n.const #yes int32 1\n.const #no int32 0\n.block\n  arginit %a, 0\n  arginit %b, 1\n  " +
            c.op + " %a, %b\n  bt @yes\n  ldc %a, #no\n  ret %a\n.block @yes\n  ldc %a, #yes\n  ret %a\n";
  }
  ASSERT_TRUE(Load(text));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    int32_t i;
    double d;
  } kPairs[] = {{3, 2.5}, {2, 2.0}, {0, -0.0}, {0, 0.0}, {-1, nan}, {INT32_MAX, 2147483648.0},
                {INT32_MIN, -2147483648.5}, {1, 1e300}, {-7, -7.000001}};
  for (const auto& p : kPairs) {
    for (const bool int_first : {true, false}) {
      const ztval a = int_first ? MakeInt32Value(p.i) : MakeRealValue(p.d);
      const ztval b = int_first ? MakeRealValue(p.d) : MakeInt32Value(p.i);
      SCOPED_TRACE(std::to_string(p.i) + (int_first ? " then " : " after ") + std::to_string(p.d));
      const ztval sum = CallBuiltin("add2", {a, b});
      const ztval expected = DoAddJS(a, b);
      ASSERT_TRUE(IsNumberValue(sum));
      if (std::isnan(RealOf(expected))) {
        EXPECT_TRUE(std::isnan(RealOf(sum)));
      } else {
        EXPECT_EQ(RealOf(sum), RealOf(expected));
        EXPECT_EQ(std::signbit(RealOf(sum)), std::signbit(RealOf(expected)));
      }
      for (const auto& c : kCompares) {
        EXPECT_EQ(CallBuiltin((std::string(c.op) + "2").c_str(), {a, b}), MakeInt32Value(c.slow(a, b))) << c.op;
      }
    }
  }
}

// Two VMs one after the other in one process: each starts from a state of its own, runs a module, and
// leaves nothing behind for the next.
TEST(VMLifecycle, StartsAndShutsDownTwiceInOneProcess) {
  size_t names_at_start = 0;
  for (int32_t round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    InitScriptVM(round, false, 1);
    EXPECT_TRUE(IsScriptVMRunning());
    if (round == 0) names_at_start = NameCount();
    EXPECT_EQ(NameCount(), names_at_start);  // the names the first module interned are gone
    QXObjectBase* global = GetGlobalObject();
    EXPECT_FALSE(global->HasOwnKey(InternName("fib")));
    ZtirResult<ZtirModule> assembled = AssembleZtir(kFib);
    ASSERT_TRUE(assembled.ok());
    ASSERT_TRUE(IRModuleLoader::Get().LoadBuffer(WriteZtirModule(assembled.value()), "round"));
    const ztval n = MakeInt32Value(20);
    EXPECT_EQ(JS_Call(MakeObjectValue(global), global->GetOwnValue(InternName("fib")), 1, &n), MakeInt32Value(6765));
    IRModuleLoader::Get().Release();
    ShutdownScriptVM(true);
    EXPECT_FALSE(IsScriptVMRunning());
  }
}

TEST_F(ModuleLoaderTest, StartupFunctionsRunAtReleaseWithTheGlobalVariablesAsThis) {
  ASSERT_TRUE(Load(R"(
.startup init
.function init ztl
.location "init.ztl" 1
.reg %self
.reg %other
.reg %global
.temp %t
.const #v int32 41
.const #name name "score"
.block
  ldc %t, #v
  pset %t, %self, #name
  retv
)"));
  EXPECT_EQ(IRModuleLoader::Get().pending_startup_count(), 1u);
  IRModuleLoader::Get().Release();
  EXPECT_EQ(GetGlobalVarsObject()->GetOwnValue(InternName("score")), MakeInt32Value(41));
  EXPECT_EQ(IRModuleLoader::Get().pending_startup_count(), 0u);
}

TEST_F(ModuleLoaderTest, DuplicateNamesAreSkippedAndStartupPositionsCountInstalledFunctions) {
  ASSERT_TRUE(Load(R"(
.startup 1
.function first ztl
.regs 3
.block
  retv
.function first ztl
.regs 3
.block
  retv
.function third ztl
.regs 4
.const #v int32 3
.const #name name "ran"
.block
  ldc r3, #v
  pset r3, r0, #name
  retv
)"));
  IRModuleLoader::Get().Release();
  EXPECT_EQ(GetGlobalVarsObject()->GetOwnValue(InternName("ran")), MakeInt32Value(3));
}

TEST_F(ModuleLoaderTest, CaughtErrorsAndMergedTryRanges) {
  // Two protected blocks in a row with one handler make one range; the thrown error arrives as an object.
  ASSERT_TRUE(Load(R"(
.function risky ztl
.tryslots 1
.regs 5
.const #u special undefined
.const #msg name "message"
.block @a handler @h
  try_enter 0
  b @b
.block @b handler @h
  ldc r3, #u
  add r3, r3, r3
  retv
.block @h catch r4
  try_restore 0
  pget r3, r4, #msg
  ret r3
)"));
  const ztval message = CallBuiltin("risky", {});
  ASSERT_NE(ValueAsString(message), nullptr);
  EXPECT_EQ(ValueAsString(message)->text(), "DoAdd :: undefined value");
  const FunctionCode* code = CompiledCodeOf(ValueAsFunction(Global("risky")));
  ASSERT_EQ(code->try_ranges.size(), 1u);
  EXPECT_EQ(code->try_ranges[0].start, 0u);
  EXPECT_EQ(code->try_ranges[0].end, 5u);  // both blocks: 2 + 3 words
  EXPECT_EQ(code->try_ranges[0].catch_register, 4u);
}

TEST_F(ModuleLoaderTest, WideMovesAndSilentOpsInTheLineTable) {
  ASSERT_TRUE(Load(R"(
.function wide ztl
.location "w.ztl" 10
.regs 301
.const #v int32 9
.block
  ldc r3, #v
  mov r300, r3
  .line 11
  op 61
  .line 12
  mov r4, r300
  ret r4
)"));
  EXPECT_EQ(CallBuiltin("wide", {}), MakeInt32Value(9));
  const FunctionCode* code = CompiledCodeOf(ValueAsFunction(Global("wide")));
  EXPECT_EQ(OpOf(code->code[1]), static_cast<uint8_t>(Op::MOV_TO_U16));
  EXPECT_EQ(OperandW(code->code[1]), 300);
  EXPECT_EQ(OpOf(code->code[2]), static_cast<uint8_t>(Op::MOV_FROM_U16));
  // Line 11 enters the table at position 2 though op 61 emitted nothing; line 12 then replaces it there.
  ASSERT_GE(code->lines.size(), 3u);
  EXPECT_EQ(code->lines[1].position, 2u);
  EXPECT_EQ(code->lines[1].line, 11);
}

// Every IR opcode, the variable ones with lists of several lengths: the words the translation emits for
// each instruction are the words the reader counted for it, and the opcode list's lengths step over them
// exactly, ending on the instruction the opcode becomes.
TEST_F(ModuleLoaderTest, EveryInstructionTakesTheWordsItsLengthSays) {
  struct Case {
    uint16_t op;
    std::vector<std::string> operands;
    Op last;
  };
  std::vector<Case> cases;
  for (uint16_t op = 0; op < kZtirOpCount; ++op) {
    const ZtirOpInfo& info = kZtirOps[op];
    const std::vector<size_t> tails = info.tail() ? std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 9} : std::vector<size_t>{0};
    for (const size_t tail : tails) {
      Case c{op, {}, info.bytecode};
      for (size_t i = 0; i < info.fixed_count() + tail; ++i) {
        switch (info.kind(i)) {
          case 'r':
          case 'R': c.operands.push_back("r3"); break;
          case 'k': c.operands.push_back("#0"); break;
          case 'n': c.operands.push_back("#1"); break;
          case 'b': c.operands.push_back("@0"); break;
          default: c.operands.push_back("0"); break;
        }
      }
      cases.push_back(std::move(c));
    }
  }
  const uint16_t mov = *FindZtirOpByMnemonic("mov");
  cases.push_back({mov, {"r300", "r3"}, Op::MOV_TO_U16});
  cases.push_back({mov, {"r3", "r300"}, Op::MOV_FROM_U16});

  // One line per instruction, so that the line table gives each instruction's first word.
  std::string text = ".function every ztl\n.location \"e.ztl\" 1\n.regs 301\n.tryslots 1\n"
                     ".const #v int32 1\n.const #n name \"x\"\n.block\n";
  int32_t line = 2;
  for (const Case& c : cases) {
    text += ".line " + std::to_string(line++) + "\n  " + std::string(kZtirOps[c.op].mnemonic);
    for (size_t i = 0; i < c.operands.size(); ++i) text += (i == 0 ? " " : ", ") + c.operands[i];
    text += "\n";
  }
  text += ".line " + std::to_string(line) + "\n  retv\n";
  ASSERT_TRUE(Load(text));

  const FunctionCode* code = CompiledCodeOf(ValueAsFunction(Global("every")));
  ASSERT_EQ(code->lines.size(), cases.size() + 2);  // and the return, and the end marker
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(kZtirOps[c.op].mnemonic) + " with " + std::to_string(c.operands.size()) + " operands");
    const uint32_t start = code->lines[i].position;
    const uint32_t end = code->lines[i + 1].position;
    EXPECT_EQ(end - start, ZtirEmittedWords(c.op, c.operands.size()));
    uint32_t last = start;
    uint32_t at = start;
    while (at < end) {
      last = at;
      at += InstructionLength(code->code[at]);
    }
    EXPECT_EQ(at, end);
    EXPECT_STREQ(OpName(OpOf(code->code[last])), OpName(static_cast<uint8_t>(c.last)));
  }
}

TEST_F(ModuleLoaderTest, RefusedModulesInstallNothing) {
  const size_t before = IRModuleLoader::Get().functions().size();
  // The second function uses a register outside its count: the whole module is refused.
  EXPECT_FALSE(Load(R"(
.function good ztl
.regs 3
.block
  retv
.function bad ztl
.regs 3
.block
  ret r7
)"));
  EXPECT_EQ(Global("good"), kUnsetValue);
  // Neither language bit: refused before anything is installed.
  EXPECT_FALSE(Load(R"(
.function fine ztl
.regs 3
.block
  retv
.function nolang flags 0
.regs 3
.block
  retv
)"));
  EXPECT_EQ(Global("fine"), kUnsetValue);
  EXPECT_EQ(IRModuleLoader::Get().functions().size(), before);
  const uint8_t garbage[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_FALSE(IRModuleLoader::Get().LoadBuffer(garbage, "garbage"));
  EXPECT_FALSE(IRModuleLoader::Get().LoadFile("/nonexistent/module.ztir"));
}


// A function links the global "thing" on its first call and keeps that value. Once the global is replaced
// the link is the value's only holder: a full collection must leave it alone.
TEST_F(ModuleLoaderTest, LinkedGlobalOutlivesItsReplacement) {
  ASSERT_TRUE(Load(R"(
.function read_thing ztl
.reg %self
.reg %other
.reg %global
.temp %t
.const #thing link "thing"
.block
  ldc %t, #thing
  ret %t
)"));
  QXObjectBase* first = NewPlainObject();
  first->Set(InternName("member"), MakeInt32Value(41));
  GetGlobalObject()->Set(InternName("thing"), MakeObjectValue(first));
  ASSERT_EQ(ValueAsObject(CallBuiltin("read_thing", {})), first);
  GetGlobalObject()->Set(InternName("thing"), MakeInt32Value(0));
  GCHeap::current()->Collect(4, 1);
  for (int i = 0; i < 1000; ++i) NewPlainObject()->Set(InternName("member"), MakeInt32Value(i));
  GCHeap::current()->Collect(4, 2);
  QXObjectBase* read = ValueAsObject(CallBuiltin("read_thing", {}));
  ASSERT_EQ(read, first);
  EXPECT_EQ(AsInt32(read->Get(InternName("member"))), 41);
}

}  // namespace
}  // namespace zt
