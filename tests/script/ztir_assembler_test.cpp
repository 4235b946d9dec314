/*
 * Checks the ZTIR text assembler and disassembler, first in process and then through the ztasm
 * executable. Text is assembled to a ZtirModule, written to bytes, decoded and compared as a whole
 * module; hand-picked fields are also checked against known values, so that matching mistakes in
 * writing and reading still show. A table of faulty sources pins the exact error text with its
 * line. The tool tests run the built binary through the shell and look at its exit codes, its
 * standard error and the files it writes.
 */
#include "script/ztir_assembler.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "ztir_test_support.h"

namespace zt {
namespace {

using testing_support::Assemble;
using testing_support::AssembleBytes;
using testing_support::DataPath;
using testing_support::ModulePath;
using testing_support::ReadByteFile;
using testing_support::ReadTextFile;

// Values at the edges of what each field holds, and everything the text can say.
constexpr std::string_view kOddModule = R"(
.tag -2147483648
.startup 18446744073709551615 "odd name"
.function "odd name" ztl js arrow generator async constructor flags 0xFFFFFF00
.display ""
.params -1
.tryslots 65535
.location "x\0y\x01\"\\é" 4294967295
.reg %a ""
.reg "second"
.temp %t
.temp
.regs 10
.const #nz real -0
.const real inf
.const real -inf
.const realbits 0x7ff8000000000123
.const realbits 0xfff0000000000001
.const real 4.9e-324
.const int32 -2147483648
.const int64 -9223372036854775808
.const int64 9223372036854775807
.const bool false
.const string ""
.const name "\n"
.const special 255
.const link ""
.const link2 "l2"
.const none
.const code 9
.const code 200
.block @first catch %t handler @last
  .line 0
  op 65535 65535, 0
  op 0
  add r9 %a %t
.block
.block @last
  .file ""
  .line 77
  mov r65535, r0
  bj %a, @first, @last, @2
)";

TEST(ZtirAssemblerTest, OddValuesSurviveWritingAndReading) {
  const ZtirModule assembled = Assemble(kOddModule);
  // DecodeZtirModule rather than ReadZtirModule, which also validates: `op 0` stands here without
  // operands, while validation wants 3 for add.
  ZtirResult<ZtirModule> decoded = DecodeZtirModule(WriteZtirModule(assembled));
  ASSERT_TRUE(decoded.ok()) << decoded.error().Text();
  // The constants include NaNs, so this holds only if module equality does not compare reals with
  // plain ==, under which a NaN differs from itself.
  EXPECT_EQ(decoded.value(), assembled);

  // A few values checked against their meaning rather than against our own round trip.
  const ZtirFunction& f = assembled.functions.at(0);
  EXPECT_EQ(assembled.module_tag, std::numeric_limits<int32_t>::min());
  // A number is taken as it stands, even far past the last function; a name becomes that
  // function's index, here 0.
  EXPECT_EQ(assembled.startup_functions, (std::vector<uint64_t>{UINT64_MAX, 0}));
  // The six flag words set the low six bits, 0x3F, and are ORed with the number: 0xFFFFFF00 | 0x3F
  // = 0xFFFFFF3F.
  EXPECT_EQ(f.flags, 0xFFFFFF3Fu);
  // The explicit length of 8 keeps the bytes after the NUL, where a plain C string would end; é
  // counts as two bytes of UTF-8.
  EXPECT_EQ(f.location.file, std::string("x\0y\x01\"\\\xC3\xA9", 8));
  EXPECT_EQ(f.location.line, 4294967295u);
  // `.regs` gives a total and not an increment: four registers are declared before it, so it adds
  // six.
  EXPECT_EQ(f.registers.size(), 10u);
  // An explicit "" is a name and differs from no name at all, which is what `.temp` leaves in
  // register 2.
  EXPECT_EQ(f.registers[0], "");
  EXPECT_EQ(f.registers[2], std::nullopt);
  EXPECT_TRUE(std::signbit(f.constants[0].real));
  // Compared as bits, since -0.0 == 0.0: a builder that drops scalars equal to a default of 0
  // would lose the sign unnoticed.
  EXPECT_EQ(std::bit_cast<uint64_t>(decoded.value().functions[0].constants[0].real), 0x8000000000000000u);
  EXPECT_EQ(std::bit_cast<uint64_t>(decoded.value().functions[0].constants[3].real), 0x7ff8000000000123u);
  EXPECT_EQ(f.constants[5].real, std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(f.constants[12].special, 255);
  EXPECT_EQ(f.constants[16].type_code, 9);
  EXPECT_EQ(f.blocks[0].catch_register, 2);
  // The unnamed block between them takes index 1, so @last is 2.
  EXPECT_EQ(f.blocks[0].handler, 2);
  // Symbols and plain indices mix freely: %a is 0, @first is 0, and both @last and @2 give 2.
  EXPECT_EQ(f.blocks[2].instructions[1].operands, (std::vector<uint16_t>{0, 0, 2, 2}));
}

TEST(ZtirAssemblerTest, DisassemblyAssemblesBackToTheSameModule) {
  const std::vector<uint8_t> buffers[] = {WriteZtirModule(Assemble(kOddModule)), ReadByteFile(ModulePath("raw.ztir")),
                                          ReadByteFile(ModulePath("twin.bin"))};
  for (const auto& bytes : buffers) {
    ZtirResult<ZtirModule> decoded = DecodeZtirModule(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error().Text();
    const std::string text = DisassembleZtir(decoded.value());
    SCOPED_TRACE(text);
    // Modules are compared and not texts, because symbols and layout of the source do not survive
    // disassembly.
    EXPECT_EQ(Assemble(text), decoded.value());
  }
}

TEST(ZtirAssemblerTest, DisassemblyText) {
  const ZtirModule m = Assemble(R"(
.tag 5
.startup 0
.function f ztl
.params 1
.location "f.ztl" 2
.reg %a
.temp %t
.reg %b
.const #k int32 7
.block @x handler @y
  .line 3
  ldc %b, #k
  op 70 1 2
  op 0 1
.block @y catch %t
  retv
)");
  // Symbols turn into indices, but %a, declared without a string, also served as the register's
  // name and stays as "a". The unnamed r1 comes back as a running total, `.regs 2`. `op 70` keeps
  // its raw form, and so does `op 0 1`, because add with one operand could not be assembled again.
  EXPECT_EQ(DisassembleZtir(m), R"(; ZTIR module with 1 function
.tag 5
.startup 0

.function "f" ztl  ; function 0
.params 1
.location "f.ztl" 2
.reg "a"  ; r0
.regs 2  ; r1 unnamed
.reg "b"  ; r2
.const int32 7  ; #0
.block handler @1  ; @0
  .line 3
  ldc r2, #0
  op 70 1, 2
  op 0 1
.block catch r1  ; @1
  retv
)");
}

TEST(ZtirAssemblerTest, SymbolsResolveForwardAndInRawInstructions) {
  const ZtirModule m = Assemble(R"(
.function f js
.block @a handler @c
  b @c
  op 19 %x #k @c 7
.block @b
.block @c catch %x
.reg %z
.reg %x
.const #j bool true
.const #k bool false
)");
  const ZtirFunction& f = m.functions.at(0);
  EXPECT_EQ(f.blocks[0].handler, 2);
  EXPECT_EQ(f.blocks[2].catch_register, 1);
  EXPECT_EQ(f.blocks[0].instructions[0].operands, (std::vector<uint16_t>{2}));
  // %x is 1 because %z is declared before it, #k is 1 after #j, and @c is block 2. All of them are
  // declared after their use, so operands can be resolved only once the function's declarations
  // are known.
  EXPECT_EQ(f.blocks[0].instructions[1].operands, (std::vector<uint16_t>{1, 1, 2, 7}));
}

TEST(ZtirAssemblerTest, ErrorsNameTheLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"add r0, r1, r2", "line 1: instruction outside a function"},
      {".function f ztl\nretv", "line 2: instruction before the function's first .block"},
      {".function f ztl\n.block\nfrob r0", "line 3: unknown instruction 'frob'"},
      {".function f ztl\n.block\nadd r0, r1", "line 3: add takes 3 operands (use op 0 for other counts)"},
      {".function f ztl\n.block\ncall r0, r1", "line 3: call takes at least 3 operands (use op 22 for other counts)"},
      {".function f ztl\n.block\nldc r0, r1", "line 3: operand 1 of ldc must be a constant"},
      {".function f ztl\n.block\nb r0", "line 3: operand 0 of b must be a block"},
      {".function f ztl\n.block\narginit r0, #1", "line 3: operand 1 of arginit must be a number"},
      {".function f ztl\n.block\nret r65536", "line 3: 65536 is above 65535"},
      {".function f ztl\n.block\nop 65536", "line 3: '65536' is not an opcode 0-65535"},
      {".function f ztl\n.block\nret %nowhere\n\n", "line 3: unknown symbol %nowhere"},
      {".function f ztl\n.block\nb @later\n.function g ztl\n.block @later", "line 3: unknown symbol @later"},
      {".function f ztl\n.reg %a\n.reg %a", "line 3: register %a declared twice"},
      {".function f ztl\n.const #k real 1\n.const #k real 2", "line 3: constant #k declared twice"},
      {".function f ztl\n.const real one", "line 2: 'one' is not a real"},
      {".function f ztl\n.const int32 2147483648", "line 2: '2147483648' is not an int32"},
      {".function f ztl\n.const special maybe", "line 2: special constants are null, undefined, unset or 0-255"},
      {".function f ztl\n.const string \"open", "line 2: unterminated string"},
      {".function f ztl\n.const string \"\\q\"", "line 2: unknown escape \\q"},
      {".function f ztl\n.const thing 1", "line 2: unknown constant kind 'thing'"},
      {".function f ztl wobbly", "line 1: unknown function flag 'wobbly'"},
      {".params 1", "line 1: .params outside a function"},
      {".function f ztl\n.tryslots 65536", "line 2: '65536' is not a number in range for .tryslots"},
      {".function f ztl\n.block handler %r", "line 2: handler takes a block"},
      {".startup nobody\n.function f ztl", "line 1: no function named 'nobody' for .startup"},
      {".bogus", "line 1: unknown directive .bogus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ZtirResult<ZtirModule> result = AssembleZtir(c.text);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().Text(), c.error);
  }
}

int RunTool(const std::string& command) {
  // The command goes through the shell, which is what makes the `2>` redirections below work.
  const int status = std::system(command.c_str());
  // Exit codes lie in 0-255, so -1 for an abnormal end cannot be mistaken for one.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WriteText(const std::string& path, std::string_view text) {
  // The temporary stream is closed at the end of the statement, so the text is on disk before a
  // tool is started on it.
  std::ofstream(path, std::ios::binary) << text;
}

// The temporary folder is shared by every test run on the machine: the process id keeps two runs' files apart.
std::string ToolScratchPrefix() { return testing::TempDir() + "ztasm_" + std::to_string(getpid()) + "_"; }

TEST(ZtasmToolTest, AssemblesAndDisassembles) {
  const std::string tool = ZTASM_PATH;
  const std::string dir = ToolScratchPrefix();
  const std::string module = dir + "twin.ztir";
  const std::string text = dir + "twin.zasm";
  // Fatal on failure, because the following lines read the file this run writes.
  ASSERT_EQ(RunTool(tool + " " + DataPath("twin.zasm") + " -o " + module), 0);
  EXPECT_EQ(ReadByteFile(module), AssembleBytes(ReadTextFile(DataPath("twin.zasm"))));

  ASSERT_EQ(RunTool(tool + " -d " + module + " -o " + text), 0);
  EXPECT_EQ(Assemble(ReadTextFile(text)), DecodeZtirModule(ReadByteFile(module)).value());
}

TEST(ZtasmToolTest, ReportsErrorsAndRefusals) {
  const std::string tool = ZTASM_PATH;
  const std::string dir = ToolScratchPrefix();
  const std::string source = dir + "case.zasm";
  const std::string module = dir + "case.ztir";
  const std::string errors = dir + "case.err";

  WriteText(source, ".function f ztl\n.regs 3\n.block\nfrob\n");
  // The exit codes tell outcomes apart: 0 for success, even with a warning, 1 for input that
  // cannot be processed, and 2 for the call without -o at the end.
  EXPECT_EQ(RunTool(tool + " " + source + " -o " + module + " 2> " + errors), 1);
  EXPECT_EQ(ReadTextFile(errors), "ztasm: " + source + ": line 4: unknown instruction 'frob'\n");

  // A module the runtime refuses is still written, with a warning.
  WriteText(source, ".function f ztl\n.regs 3\n.block\nret r3\n");
  // With three registers the last is r2, so r3 assembles but does not validate.
  EXPECT_EQ(RunTool(tool + " " + source + " -o " + module + " 2> " + errors), 0);
  EXPECT_EQ(ReadTextFile(errors),
            "ztasm: warning: the runtime will refuse this module: function 'f' (#0), block 0, instruction 0: "
            "operand 0: register 3 is not below the register count 3\n");
  EXPECT_FALSE(ReadZtirModule(ReadByteFile(module)).ok());
  // Disassembly does not need a valid module. The refusal goes into the output as a `;` comment,
  // so the text can still be assembled.
  EXPECT_EQ(RunTool(tool + " -d " + module + " -o " + source), 0);
  EXPECT_TRUE(ReadTextFile(source).starts_with("; the runtime refuses this module: function 'f'"));

  WriteText(module, "not a module");
  EXPECT_EQ(RunTool(tool + " -d " + module + " 2> " + errors), 1);
  EXPECT_EQ(RunTool(tool + " " + source + " 2> " + errors), 2);  // no -o
}

}  // namespace
}  // namespace zt
