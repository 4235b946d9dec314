// Loops on unboxed numbers against the interpreter running the same instructions one by one: every form the
// runner has, fed edge numbers of every kind, must give the same word as the code without loop forms.
#include "script/numeric_loops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/name_table.h"
#include "core/script_object.h"
#include "script/bytecode.h"
#include "script/interpreter.h"
#include "script/module_loader.h"
#include "script/registry.h"
#include "script/vm.h"
#include "script/ztir_assembler.h"
#include "script/ztir_module.h"
#include "support/builtin_calls.h"

namespace zt {
namespace {

// Every arithmetic and comparison form on x and y, which start as a and b, for n rounds; c counts the ways
// taken. The answer folds x, y and c together after the loop.
std::string MixModule(const char* name, const char* language) {
  return std::string(".function ") + name + " " + language + R"(
.params 3
.reg %self
.reg %other
.reg %global
.reg %a
.reg %b
.reg %n
.reg %i
.reg %x
.reg %y
.reg %c
.temp %t
.temp %one
.const #zero int32 0
.const #one int32 1
.block @entry
  arginit %a, 0
  arginit %b, 1
  arginit %n, 2
  ldc %i, #zero
  ldc %c, #zero
  ldc %one, #one
  mov %x, %a
  mov %y, %b
.block @loop
  mul %t, %x, %y
  div %t, %t, %b
  add %x, %x, %t
  sub %y, %y, %a
  le %x, %y
  bf @skip
  add %c, %c, %one
.block @skip
  eq %x, %y
  bt @equal
  gt %y, %a
  ne %c, %i
  bf @equal
  sub %c, %c, %one
.block @equal
  add %i, %i, %one
  lt %i, %n
  bt @loop
.block @done
  add %x, %x, %y
  add %x, %x, %c
  ret %x
)";
}

class NumericLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { InitScriptVM(0, false, 1); }
  void TearDown() override {
    IRModuleLoader::Get().Release();
    ShutdownScriptVM(true);
  }
  static void Load(const std::string& text) {
    ZtirResult<ZtirModule> assembled = AssembleZtir(text);
    ASSERT_TRUE(assembled.ok()) << (assembled.ok() ? "" : assembled.error().Text());
    ASSERT_TRUE(IRModuleLoader::Get().LoadBuffer(WriteZtirModule(assembled.value()), "test module"));
  }
  static FunctionCode* Code(const char* name) {
    return CompiledCodeOf(ValueAsFunction(GetGlobalObject()->GetOwnValue(InternName(name))));
  }
};

ztval Real(double d) { return MakeRealValue(d); }

TEST_F(NumericLoopTest, EveryFormAnswersWhatTheInstructionsAnswerOneByOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const std::vector<ztval> numbers = {
      Real(0.1),  Real(-0.0),   Real(3),     Real(0.30000000000000004), Real(1e-300), Real(1e300),
      Real(nan),  Real(-inf),   Real(2e154), Real(3e154),  // either side of the first real that needs a box
      MakeInt32Value(3), MakeInt32Value(-7), MakeInt32Value(2147483647), Real(1.00001), Real(1)};
  const int32_t rounds[] = {0, 1, 7, 40};
  int row = 0;
  for (const char* language : {"ztl", "js"}) {
    for (const ztval a : numbers) {
      for (const ztval b : numbers) {
        for (const int32_t n : rounds) {
          SCOPED_TRACE(std::string(language) + " a=" + std::to_string(a.bits) + " b=" + std::to_string(b.bits) +
                       " n=" + std::to_string(n));
          // Functions of their own for each row: the loop's misses and chosen forms start over.
          const std::string fast = "fast" + std::to_string(row), plain = "plain" + std::to_string(row++);
          Load(MixModule(fast.c_str(), language) + MixModule(plain.c_str(), language));
          ASSERT_EQ(Code(fast.c_str())->numeric_loops.size(), 1u);
          Code(plain.c_str())->RestorePlainOpcodes();
          const ztval self = MakeObjectValue(GetGlobalObject());
          const std::vector<ztval> args = {a, b, MakeInt32Value(n)};
          const ztval with_loop = testing::CallBuiltin(self, fast.c_str(), args);
          const ztval without = testing::CallBuiltin(self, plain.c_str(), args);
          if (Is(without, ValueKind::BoxedDouble)) {
            ASSERT_TRUE(Is(with_loop, ValueKind::BoxedDouble));
            const double x = RealOf(with_loop), y = RealOf(without);
            EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0);
          } else {
            EXPECT_EQ(with_loop.bits, without.bits);
          }
        }
      }
    }
  }
}

// The loop runs on unboxed numbers once entered: with reals it chooses its forms and stays a loop form; with
// an int32 product (a slow path) it stops there on every entry, and soon becomes the plain branch again.
TEST_F(NumericLoopTest, ALoopThatKeepsStoppingIsLeftToTheInterpreter) {
  Load(MixModule("mix", "ztl"));
  FunctionCode* code = Code("mix");
  ASSERT_EQ(code->numeric_loops.size(), 1u);
  const NumericLoop& loop = code->numeric_loops[0];
  const ztval self = MakeObjectValue(GetGlobalObject());
  testing::CallBuiltin(self, "mix", {Real(0.5), Real(0.25), MakeInt32Value(10)});
  EXPECT_EQ(loop.kinds.size(), loop.registers.size());
  EXPECT_EQ(loop.misses, 0u);
  EXPECT_EQ(OpOf(code->code[loop.end]), static_cast<uint8_t>(Op::LOOP_BT));

  testing::CallBuiltin(self, "mix", {MakeInt32Value(2), MakeInt32Value(3), MakeInt32Value(20)});
  EXPECT_EQ(OpOf(code->code[loop.end]), static_cast<uint8_t>(Op::BT));
  // The comparison before it is fused with it again.
  EXPECT_EQ(OpOf(code->code[loop.end - 1]), static_cast<uint8_t>(Op::LT_BT));
}

}  // namespace
}  // namespace zt
