/*
 * Checks what ReadZtirModule and ValidateZtirModule make of ZTIR buffers: the decoded values, the
 * code layout in bytecode words, and the exact reason for a refusal. Input comes from stored
 * modules, from assembler text turned into bytes, from modules altered in memory, and from buffers
 * put together with the generated FlatBuffers builders where text cannot express the fault. Limits
 * are mostly tested from both sides, with the last accepted value next to the first refused one.
 * Expected layouts are worked out by hand and not taken from the code under test.
 */
#include "script/ztir_module.h"

#include <gtest/gtest.h>

#include <limits>

#include "script/ztir_schema_generated.h"
#include "ztir_test_support.h"

namespace zt {
namespace {

using testing_support::Assemble;
using testing_support::AssembleBytes;
using testing_support::DataPath;
using testing_support::ModulePath;
using testing_support::ReadByteFile;
using testing_support::ReadTextFile;

ZtirLocation At(uint32_t line, std::string file) {
  ZtirLocation location;
  location.line = line;
  location.file = std::move(file);
  return location;
}

ZtirInstruction Ins(uint16_t op, std::vector<uint16_t> operands, ZtirLocation location) {
  ZtirInstruction ins;
  ins.op = op;
  ins.operands = std::move(operands);
  ins.location = std::move(location);
  return ins;
}

// The decoding of write_raw_module.py's module, worked out from that script by hand.
ZtirModule ExpectedRawModule() {
  ZtirModule m;
  m.module_tag = -7;
  // The order is part of the data: function 1 starts before function 0, so the list must not be
  // sorted.
  m.startup_functions = {1, 0};

  ZtirFunction& first = m.functions.emplace_back();
  first.name = "first";
  first.display_name = "First!";
  first.flags = kZtirFunctionZtl | kZtirFunctionConstructor;
  first.param_count = 2;
  first.try_slot_count = 1;
  first.registers = {"this", std::nullopt, "global", "x"};
  first.constants = {
      ZtirConstant::Real(1.5),
      ZtirConstant::Int32(-5),
      ZtirConstant::Int64(int64_t{1} << 40),
      ZtirConstant::Bool(true),
      ZtirConstant::Text(ZtirConstantCode::String, "hi"),
      ZtirConstant::Text(ZtirConstantCode::Name, "px"),
      ZtirConstant::Special(2),
      ZtirConstant::Text(ZtirConstantCode::GlobalLink, "g"),
      ZtirConstant::Text(ZtirConstantCode::GlobalLink2, "g2"),
      ZtirConstant::OfCode(0),
      ZtirConstant::OfCode(200),
      ZtirConstant::Special(0),
  };
  first.location = At(10, "a.ztl");
  ZtirBlock b0;
  b0.instructions = {Ins(19, {3, 0}, At(11, "a.ztl")), Ins(57, {0}, At(12, "a.ztl")), Ins(15, {1}, At(13, "a.ztl"))};
  ZtirBlock b1;
  // Exceptions in b1 go to block 2, which receives the value in its catch register 3.
  b1.handler = 2;
  b1.instructions = {Ins(37, {3, 0, 5}, At(14, "other.ztl")), Ins(21, {}, At(0, "a.ztl"))};
  b1.code_start = 3;  // LDC, TRY_ENTER and B are one word each
  ZtirBlock b2;
  b2.catch_register = 3;
  b2.instructions = {Ins(20, {3}, At(15, "a.ztl"))};
  // Block 1 starts at word 3 and holds 3 + 1 words, so block 2 starts at 3 + 4 = 7.
  b2.code_start = 7;  // PGET_A is three words, RETV one
  first.blocks = {b0, b1, b2};
  // Block 2 adds one word for its single instruction: 7 + 1 = 8.
  first.code_length = 8;

  // `first` must be complete before this line: growing the list can move its elements and leave
  // the reference dangling.
  ZtirFunction& second = m.functions.emplace_back();
  second.name = "second";
  second.flags = kZtirFunctionJs;
  second.registers = {std::nullopt, std::nullopt, std::nullopt};
  second.location = At(0, "second.ztl");
  ZtirBlock only;
  // The file stays empty although the function's location names second.ztl: the reader does not
  // fill one in from the other.
  only.instructions = {Ins(21, {}, At(0, ""))};
  second.blocks = {only};
  second.code_length = 1;
  return m;
}

// The bytes come from a script and not from WriteZtirModule, so a field id that writer and reader
// both had wrong would show here, while a round trip would hide it.
TEST(ZtirReaderTest, RawModuleMatchesTheFieldIds) {
  const std::vector<uint8_t> bytes = ReadByteFile(ModulePath("raw.ztir"));
  ZtirResult<ZtirModule> read = ReadZtirModule(bytes);
  ASSERT_TRUE(read.ok()) << read.error().Text();
  EXPECT_EQ(read.value(), ExpectedRawModule());

  // kind() folds several stored codes into one kind: both link codes give GlobalLink, and codes 0
  // and 200 both give Undefined. Special constants split by value instead, so 2 gives Unset and 0
  // gives Null.
  const ZtirConstantKind kinds[] = {
      ZtirConstantKind::Real,       ZtirConstantKind::Int32,      ZtirConstantKind::Int64,
      ZtirConstantKind::Bool,       ZtirConstantKind::String,     ZtirConstantKind::Name,
      ZtirConstantKind::Unset,      ZtirConstantKind::GlobalLink, ZtirConstantKind::GlobalLink,
      ZtirConstantKind::Undefined,  ZtirConstantKind::Undefined,  ZtirConstantKind::Null,
  };
  const auto& constants = read.value().functions[0].constants;
  // The loop indexes `kinds` by the constants' count, so the sizes must agree before it runs.
  ASSERT_EQ(constants.size(), std::size(kinds));
  for (size_t i = 0; i < constants.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(constants[i].kind(), kinds[i]);
  }
}

TEST(ZtirReaderTest, JsonTwinReadsLikeItsAssemblerTwin) {
  ZtirResult<ZtirModule> from_json = ReadZtirModule(ReadByteFile(ModulePath("twin.bin")));
  ASSERT_TRUE(from_json.ok()) << from_json.error().Text();
  ZtirResult<ZtirModule> from_text = ReadZtirModule(AssembleBytes(ReadTextFile(DataPath("twin.zasm"))));
  ASSERT_TRUE(from_text.ok()) << from_text.error().Text();
  EXPECT_EQ(from_json.value(), from_text.value());

  // A few facts of twin.json, by hand: start-up order, and the layout of main, whose body block holds a
  // STATIC_CALL with one argument (1 + 2 words), a PGET (3) and a CALL with four arguments (2 + 1).
  const ZtirModule& m = from_json.value();
  EXPECT_EQ(m.startup_functions, (std::vector<uint64_t>{1, 0}));
  ASSERT_EQ(m.functions.size(), 2u);
  const ZtirFunction& main = m.functions[0];
  EXPECT_EQ(main.blocks[1].code_start, 3);
  // The body block starts at word 3 and holds 3 + 3 + 3 words, which puts the next block at 12;
  // one more word there makes the length 13.
  EXPECT_EQ(main.blocks[2].code_start, 12);
  EXPECT_EQ(main.code_length, 13u);
  // This is -(2^53 + 1), which a double cannot hold, so a 64-bit constant that passed through
  // floating point on the way would come back changed.
  EXPECT_EQ(main.constants[2].int64, -9007199254740993);
  EXPECT_EQ(main.constants[6].kind(), ZtirConstantKind::Null);
  EXPECT_EQ(m.functions[1].flags, kZtirFunctionJs | kZtirFunctionArrow);
}

// One function with one instruction in its first block and an empty second block, whose start is then the
// instruction's length in words.
std::string OneInstruction(std::string_view instruction) {
  // The header makes #v constant 0, a value, and #n constant 1, a name, with 8 registers and one
  // try slot, so each instruction in the table below finds valid operands.
  return std::string(".function f ztl\n.tryslots 1\n.regs 8\n.const #v real 1\n.const #n name \"p\"\n"
                     ".block\n") +
         std::string(instruction) + "\n.block\n";
}

TEST(ZtirReaderTest, CodeLayoutCountsEmittedWords) {
  // Words worked out from the instruction forms: staging of k call arguments takes 0 words for k = 0,
  // one for k = 1-3, and 1 + ceil((k - 2) / 4) beyond; BJ takes 1 + ceil(targets / 2) and MAPPED_ARGS
  // 1 + ceil(names / 2); opcodes from 61 on take none.
  struct Case {
    const char* instruction;
    // The total for the instruction, its own words plus any staging. A call with seven arguments
    // has 1 word of its own and 1 + ceil((7 - 2) / 4) = 3 of staging, so 4. A static_call starts
    // from 2 words, so four arguments give 2 + 2 = 4.
    uint16_t words;
  } cases[] = {
      {"add r0, r1, r2", 1},
      {"retv", 1},
      {"mov r0, r1", 1},
      {"call r0, r1, r2", 1},
      {"call r0, r1, r2, r3", 2},
      {"call r0, r1, r2, r3, r3, r3", 2},
      {"call r0, r1, r2, r3, r3, r3, r3", 3},
      {"call r0, r1, r2, r3, r3, r3, r3, r3, r3", 3},
      {"call r0, r1, r2, r3, r3, r3, r3, r3, r3, r3", 4},
      {"static_call r0, #v, r1", 2},
      {"static_call r0, #v, r1, r3, r3, r3, r3", 4},
      {"pget_a r0, r1, #n", 3},
      {"pset r0, r1, #n", 3},
      {"igetz r0, r1, r2, r3", 2},
      {"parray r0, r1, #n", 2},
      {"iarray r0, r1, r2, r3", 2},
      {"igetj r0, r1, r2", 1},
      {"bj r0", 1},
      {"bj r0, @0", 2},
      {"bj r0, @0, @1", 2},
      {"bj r0, @0, @1, @0", 3},
      {"mapped_args r0, r1", 1},
      {"mapped_args r0, r1, #v", 2},
      {"mapped_args r0, r1, #v, #v, #v", 3},
      {"op 61 1 2 3", 0},
      {"op 65535", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instruction);
    ZtirResult<ZtirModule> read = ReadZtirModule(AssembleBytes(OneInstruction(c.instruction)));
    ASSERT_TRUE(read.ok()) << read.error().Text();
    const ZtirFunction& f = read.value().functions[0];
    // Block 0 starts at word 0, so the start of block 1 is the length of the instruction before
    // it. Block 1 is empty, which makes the function's length the same number.
    EXPECT_EQ(f.blocks[1].code_start, c.words);
    EXPECT_EQ(f.code_length, c.words);
  }
}

std::string Repeat(std::string_view piece, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// The assembler lets out-of-range indices such as r8 or @2 through, so the refusal has to come
// from the reader. Wrong operand counts are written with raw `op`, because the assembler itself
// rejects `add r0, r1`. A `.regs` in a case raises the header's total of 8 and does not add to it.
TEST(ZtirReaderTest, RefusesBadOperands) {
  // Each case is a function body after the header of OneInstruction-like text: 8 registers, one try slot,
  // constant 0 a value and constant 1 a name, and the blocks the case declares.
  struct Case {
    std::string body;
    std::string reason;
    // Text() puts this right after the function's name and index; the instruction part is left out
    // where the block is enough to identify the case.
    std::string where;
  } cases[] = {
      {".block\nadd r0, r1, r8", "operand 2: register 8 is not below the register count 8", "block 0, instruction 0"},
      {".regs 300\n.block\nadd r0, r1, r299", "operand 2: register 299 is above 255, which only mov can address",
       "block 0, instruction 0"},
      {".regs 302\n.block\nmov r300, r301", "mov between registers 300 and 301: only one of them may be above 255",
       "block 0"},
      {".regs 300\n.block\nmov r5, r300", "register 300 is not below the register count 300", "block 0"},
      {".block\nretv\nldc r0, #2", "operand 1: constant 2 is out of range (2 constants)", "block 0, instruction 1"},
      {".block\nldc r0, #1", "operand 1: constant 1 is a name, not a value", "block 0"},
      {".block\nstatic_call r0, #1, r1", "operand 1: constant 1 is a name, not a value", "block 0"},
      {".block\nmapped_args r0, r1, #0, #1", "operand 3: constant 1 is a name, not a value", "block 0"},
      {".block\npget r0, r1, #0", "operand 2: constant 0 is not a name", "block 0"},
      {".block\nparray r0, r1, #0", "operand 2: constant 0 is not a name", "block 0"},
      {".block\nb @1", "operand 0: block 1 is out of range (1 blocks)", "block 0"},
      {".block\n.block\nbj r0, @0, @1, @2", "operand 3: block 2 is out of range (2 blocks)", "block 1"},
      {".block\ntry_restore 1", "operand 0: try slot 1 is not below the try-slot count 1", "block 0"},
      {".block\nop 0 1 2", "add has 2 operands; it needs 3", "block 0"},
      {".block\nop 22 0 1", "call has 2 operands; it needs at least 3", "block 0"},
      {".block\nop 21\n.block handler @2", "handler block 2 is out of range (2 blocks)", "block 1"},
      {".block catch r8", "catch register 8 is not below the register count 8", "block 0"},
      {".block\ncall r0, r1, r2" + Repeat(", r3", 256), "call stages 256 arguments; at most 255 fit", "block 0"},
      {".block\nstatic_call r0, #0, r2" + Repeat(", r3", 256), "static_call stages 256 arguments", "block 0"},
      {".block\nmapped_args r0, r1" + Repeat(", #0", 256), "mapped_args names 256 parameters; at most 255 fit",
       "block 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 60));
    const std::string text = ".function f ztl\n.tryslots 1\n.regs 8\n.const #v real 1\n.const #n name \"p\"\n" + c.body;
    ZtirResult<ZtirModule> read = ReadZtirModule(AssembleBytes(text));
    ASSERT_FALSE(read.ok());
    // A substring search, since some cases give only the start of the reason, such as "static_call
    // stages 256 arguments".
    EXPECT_NE(read.error().reason.find(c.reason), std::string::npos) << read.error().Text();
    EXPECT_NE(read.error().Text().find("function 'f' (#0), " + c.where), std::string::npos) << read.error().Text();
  }
}

TEST(ZtirReaderTest, AcceptsTheLimitsItRefusesPast) {
  // With 301 registers r300 exists and lies above 255, so the two mov cases test the wide forms
  // and not the register count.
  const std::string header = ".function f ztl\n.regs 301\n.const #v real 1\n.block\n";
  const std::string accepted[] = {
      "mov r300, r5",  // MOV_TO_U16
      "mov r5, r300",  // MOV_FROM_U16
      "call r0, r1, r2" + Repeat(", r3", 255),
      "mapped_args r0, r1" + Repeat(", #0", 255),
      "op 19 0 0 77",       // operands past LDC's two are ignored
      "op 61 999 999 999",  // emits nothing, so its operands index nothing
  };
  for (const std::string& body : accepted) {
    SCOPED_TRACE(body.substr(0, 60));
    ZtirResult<ZtirModule> read = ReadZtirModule(AssembleBytes(header + body));
    EXPECT_TRUE(read.ok()) << read.error().Text();
  }
}

// Together with the 3-register modules elsewhere in these tests, this fixes the accepted range at
// 3 to 65535.
TEST(ZtirReaderTest, RefusesRegisterCountsOutsideTheFrameLayout) {
  const struct {
    int count;
    const char* reason;
  } cases[] = {
      {2, "2 registers; a function needs at least 3 (this, other, global)"},
      {65536, "65536 registers; a function can address at most 65535"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    ZtirResult<ZtirModule> read =
        ReadZtirModule(AssembleBytes(".function g js\n.regs " + std::to_string(c.count) + "\n.block\nretv\n"));
    ASSERT_FALSE(read.ok());
    // The fault concerns the whole function, so no block or instruction follows the function's
    // index in the text.
    EXPECT_EQ(read.error().Text(), std::string("function 'g' (#0): ") + c.reason);
  }
  EXPECT_TRUE(ReadZtirModule(AssembleBytes(".function g js\n.regs 65535\n.block\nretv\n")).ok());
}

TEST(ZtirReaderTest, RefusesStartupEntriesPastTheFunctions) {
  ZtirResult<ZtirModule> read = ReadZtirModule(AssembleBytes(".startup 0 1\n.function f ztl\n.regs 3\n"));
  ASSERT_FALSE(read.ok());
  // Entry 0 names function 0 and passes; entry 1 names function 1, one past the last.
  EXPECT_EQ(read.error().Text(), "start-up entry 1 names function 1 of 1");
  // -1 marks an error that belongs to the module and not to a function, and Text() then has no
  // function prefix.
  EXPECT_EQ(read.error().function, -1);
}

TEST(ZtirReaderTest, RefusesNegativeHandlerIndex) {
  ZtirModule m = Assemble(".function f ztl\n.regs 3\n.block\nretv\n");
  // The handler is optional and its absence is nullopt, so -1 is a real index that must be
  // refused, not read as "no handler". The writer does not validate, so the value reaches the
  // reader.
  m.functions[0].blocks[0].handler = -1;
  ZtirResult<ZtirModule> read = ReadZtirModule(WriteZtirModule(m));
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().reason, "handler block -1 is out of range (1 blocks)");
}

// A function of n PGET instructions (3 words each) in block 0, then the blocks given.
ZtirModule LongFunction(size_t n, std::vector<ZtirBlock> more_blocks) {
  ZtirModule m = Assemble(".function long ztl\n.regs 3\n.const name \"p\"\n.block\npget r0, r1, #0\n");
  ZtirFunction& f = m.functions[0];
  // A copy and not a reference: assign() below replaces the elements of the very vector this
  // instruction comes from.
  const ZtirInstruction pget = f.blocks[0].instructions[0];
  f.blocks[0].instructions.assign(n, pget);
  for (ZtirBlock& block : more_blocks) f.blocks.push_back(std::move(block));
  return m;
}

// Without a handler the block forms no protected range, so its end does not have to fit in 16
// bits.
ZtirBlock BlockOf(std::vector<ZtirInstruction> instructions, std::optional<int32_t> handler = std::nullopt) {
  ZtirBlock block;
  block.instructions = std::move(instructions);
  block.handler = handler;
  return block;
}

TEST(ZtirReaderTest, BlockStartsAndCodeLengthMustFitSixteenBits) {
  const ZtirInstruction retv = Ins(21, {}, At(0, ""));
  // Opcode 61 emits no words, so a block holding just this has a start but no length. In the
  // second case the code is still 65536 words long, and the start of block 2 alone causes the
  // refusal.
  const ZtirInstruction nothing = Ins(61, {}, At(0, ""));
  struct Case {
    const char* name;
    ZtirModule module;
    std::string error;  // empty when accepted
  } cases[] = {
      // 21845 PGETs end at word 65535, the last position a block may start at; 65536 words of code are
      // addressable as long as no protected range has to end there.
      {"start at 65535, code of 65536 words", LongFunction(21845, {BlockOf({retv})}), ""},
      {"start at 65536", LongFunction(21845, {BlockOf({retv}), BlockOf({nothing})}),
       "function 'long' (#0), block 2: the block starts at bytecode word 65536, past the 16-bit range"},
      {"protected range to 65536", LongFunction(21845, {BlockOf({retv}, 0)}),
       "function 'long' (#0), block 1: the protected range ends at bytecode word 65536, past the 16-bit range"},
      {"code of 65538 words", LongFunction(21846, {}),
       "function 'long' (#0): the code is 65538 bytecode words long; at most 65536 are addressable"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The modules are validated in memory, without going through a buffer. No error becomes the
    // empty string that marks an accepted case.
    std::optional<ZtirError> error = ValidateZtirModule(c.module);
    EXPECT_EQ(error ? error->Text() : "", c.error);
  }
}

TEST(ZtirReaderTest, EmptyModuleAndEmptyConstantPool) {
  ZtirResult<ZtirModule> empty = ReadZtirModule(AssembleBytes("; nothing\n"));
  ASSERT_TRUE(empty.ok()) << empty.error().Text();
  // Text holding nothing but a comment still makes a readable module, with both lists present and
  // empty.
  EXPECT_TRUE(empty.value().functions.empty());
  EXPECT_TRUE(empty.value().startup_functions.empty());

  // The writer leaves the type vector out for an empty pool; the reader takes that.
  const std::vector<uint8_t> bytes = AssembleBytes(".function f js\n.regs 3\n.block\nretv\n");
  // `def` points into `bytes`, so the buffer has to stay alive and unchanged while it is used.
  const ztir::IRFunctionDef* def = ztir::GetIRModuleDef(bytes.data())->functions()->Get(0);
  EXPECT_EQ(def->constants_type(), nullptr);
  // The pool itself must be there even when empty: the reader refuses a function without it.
  ASSERT_NE(def->constants(), nullptr);
  ZtirResult<ZtirModule> read = ReadZtirModule(bytes);
  ASSERT_TRUE(read.ok()) << read.error().Text();
  EXPECT_TRUE(read.value().functions[0].constants.empty());
}

TEST(ZtirReaderTest, SpecialConstantWithoutItsFieldIsNull) {
  const std::vector<uint8_t> bytes = AssembleBytes(
      ".function f js\n.regs 3\n.const special null\n.const special undefined\n.const special unset\n"
      ".const special 7\n");
  // The writer leaves a default scalar out, so null is written as a table without field 0.
  const auto* def = ztir::GetIRModuleDef(bytes.data())->functions()->Get(0);
  // The elements of a union vector are untyped, so the cast to a plain table is needed before a
  // field can be looked up.
  const auto* null_table = reinterpret_cast<const flatbuffers::Table*>(def->constants()->Get(0));
  EXPECT_FALSE(null_table->CheckField(ztir::IRSpecialConst::VT_VALUE));

  ZtirResult<ZtirModule> read = ReadZtirModule(bytes);
  ASSERT_TRUE(read.ok()) << read.error().Text();
  const auto& c = read.value().functions[0].constants;
  // A missing field reads as its default of 0, which is null, so a table without the field is
  // complete and must not be refused.
  EXPECT_EQ(c[0].kind(), ZtirConstantKind::Null);
  EXPECT_EQ(c[1].kind(), ZtirConstantKind::Undefined);
  EXPECT_EQ(c[2].kind(), ZtirConstantKind::Unset);
  // A value without a word of its own in the text, such as 7, counts as Undefined.
  EXPECT_EQ(c[3].kind(), ZtirConstantKind::Undefined);
}

// Buffers that lack what the reader needs, made with the generated builders, bypassing their own checks.
class StructureTest : public testing::Test {
 protected:
  flatbuffers::Offset<ztir::IRLocationDef> Location() {
    return ztir::CreateIRLocationDef(b_, 1, b_.CreateString("f.ztl"));
  }

  // A function "f" with three registers and one block holding RETV; the hooks leave out or change parts.
  flatbuffers::Offset<ztir::IRFunctionDef> Function(bool with_location, bool with_constants,
                                                    std::vector<uint8_t> types, size_t constant_count) {
    // Strings, vectors and inner tables are all finished before the function's table is opened:
    // FlatBuffers cannot build one object while another is still open.
    const auto name = b_.CreateString("f");
    // Three is the smallest register count the reader accepts. The vector holds one register
    // table's offset three times, which the format allows.
    std::vector<flatbuffers::Offset<ztir::IRRegisterDef>> regs(3, ztir::CreateIRRegisterDef(b_));
    const auto registers = b_.CreateVector(regs);
    // A null offset stands for a part to leave out, and the add calls below skip it. An empty
    // `types` therefore gives no type vector at all, not an empty one.
    const auto type_vector = types.empty() ? 0 : b_.CreateVector(types);
    std::vector<flatbuffers::Offset<void>> values;
    // Each constant is an int32 with the value 5 and goes with type code 2 in the tests.
    // `constant_count` is independent of the size of `types`, so the two can be made to disagree.
    for (size_t i = 0; i < constant_count; ++i) values.push_back(ztir::CreateIRInt32Const(b_, 5).Union());
    const auto value_vector = with_constants ? b_.CreateVector(values) : 0;
    const auto retv = ztir::CreateIRInstructionDef(b_, 21, b_.CreateVector(std::vector<uint16_t>{}), Location());
    const auto block = ztir::CreateIRBlockDef(b_, 0, 0, b_.CreateVector(std::vector{retv}));
    const auto blocks = b_.CreateVector(std::vector{block});
    const auto location = with_location ? Location() : 0;
    ztir::IRFunctionDefBuilder f(b_);
    f.add_name(name);
    f.add_registers(registers);
    if (!type_vector.IsNull()) f.add_constants_type(type_vector);
    if (!value_vector.IsNull()) f.add_constants(value_vector);
    f.add_blocks(blocks);
    if (!location.IsNull()) f.add_location(location);
    // The table is ended directly instead of through the generated Finish(), which would assert on
    // a required field that was left out.
    return flatbuffers::Offset<ztir::IRFunctionDef>(b_.EndTable(f.start_));
  }

  std::vector<uint8_t> Finish(flatbuffers::Offset<ztir::IRFunctionDef> f, bool with_startup = true) {
    const auto functions = b_.CreateVector(std::vector{f});
    // Built even when it is not wanted; without add_startup_functions nothing refers to it and the
    // reader finds no list.
    const auto startup = b_.CreateVector(std::vector<uint64_t>{});
    ztir::IRModuleDefBuilder m(b_);
    m.add_functions(functions);
    if (with_startup) m.add_startup_functions(startup);
    b_.Finish(flatbuffers::Offset<ztir::IRModuleDef>(b_.EndTable(m.start_)));
    // Copied out, so that the result does not depend on the builder's own memory.
    return std::vector<uint8_t>(b_.GetBufferPointer(), b_.GetBufferPointer() + b_.GetSize());
  }

  // GoogleTest makes a new fixture object for each test, so every test starts with an empty
  // builder.
  flatbuffers::FlatBufferBuilder b_;
};

// The baseline: with all parts present the hand-built buffer reads, so the refusals below come
// from the part each test changes.
TEST_F(StructureTest, SoundBuilderOutputReads) {
  ZtirResult<ZtirModule> read = ReadZtirModule(Finish(Function(true, true, {2, 2}, 2)));
  ASSERT_TRUE(read.ok()) << read.error().Text();
  EXPECT_EQ(read.value().functions[0].constants[1].int32, 5);
}

TEST_F(StructureTest, RefusesMissingRequiredParts) {
  // The function has no location. Its missing type vector is not the cause, since an empty pool
  // needs none.
  EXPECT_EQ(ReadZtirModule(Finish(Function(false, true, {}, 0))).error().Text(),
            "function 'f' (#0): the function table is damaged (a field outside the buffer, misaligned, or missing)");
}

TEST_F(StructureTest, RefusesMissingConstantPool) {
  EXPECT_EQ(ReadZtirModule(Finish(Function(true, false, {}, 0))).error().Text(),
            "function 'f' (#0): the constant pool is missing");
}

TEST_F(StructureTest, RefusesConstantsWithoutTypeCodes) {
  // Each constant needs a type code to tell which table it points to, so two constants with one
  // code cannot be decoded.
  EXPECT_EQ(ReadZtirModule(Finish(Function(true, true, {2}, 2))).error().Text(),
            "function 'f' (#0): 2 constants but only 1 constant type codes");
  EXPECT_EQ(ReadZtirModule(Finish(Function(true, true, {}, 1))).error().reason,
            "1 constants but only 0 constant type codes");
}

// Only too few type codes are refused. Here one constant comes with three codes and the surplus
// two are ignored.
TEST_F(StructureTest, LongerTypeVectorIsHarmless) {
  EXPECT_TRUE(ReadZtirModule(Finish(Function(true, true, {2, 2, 2}, 1))).ok());
}

TEST_F(StructureTest, RefusesModuleWithoutStartupList) {
  // An empty start-up list is fine, but an absent one is not.
  EXPECT_EQ(ReadZtirModule(Finish(Function(true, true, {}, 0), false)).error().Text(),
            "the module table is damaged or lacks its function or start-up lists");
}

TEST(ZtirReaderTest, RefusesWhatIsNoModuleAtAll) {
  // In order: an empty buffer, one shorter than the 4-byte root offset, a root offset of 0, and an
  // offset of 200 into a buffer of 4 bytes. All fail before a table is looked at and so share one
  // message.
  const std::vector<uint8_t> cases[] = {{}, {1, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {200, 0, 0, 0}};
  for (const auto& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    ZtirResult<ZtirModule> read = ReadZtirModule(bytes);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().Text(), "not a module: the root offset is missing or outside the buffer");
  }
}

}  // namespace
}  // namespace zt
