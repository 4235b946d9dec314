// The instruction set as data: opcodes, their lengths and languages, the fused forms the loader chooses
// (all from opcodes.def), and the instruction-word encoding.
//
// A function's code is an array of 32-bit words; byte 0 of an instruction's first word is its opcode,
// bytes 1-3 the operands A, B, C, and W the u16 at bytes 2-3. Jump targets count words from the first
// word of the code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zt {

enum class Op : uint8_t {
#define ZT_OPCODE(name, number, length, language, other_language_error) name = number,
#define ZT_FORM(name, number, first, second) name = number,
#define ZT_LOOP(name, number, branch) name = number,
#include "script/opcodes.def"
#undef ZT_LOOP
#undef ZT_FORM
#undef ZT_OPCODE
};

inline constexpr int kOpcodeCount = 0
#define ZT_OPCODE(name, number, length, language, other_language_error) +1
#include "script/opcodes.def"
#undef ZT_OPCODE
    ;
// A module's opcodes are bytes 0-69: the loader and the debugger's patcher rely on it.
static_assert(kOpcodeCount == 70);

// The opcodes, then the fused and the loop forms; every byte from here on is no instruction.
inline constexpr int kInstructionCount = kOpcodeCount
#define ZT_FORM(name, number, first, second) +1
#define ZT_LOOP(name, number, branch) +1
#include "script/opcodes.def"
#undef ZT_LOOP
#undef ZT_FORM
    ;

// How many words an instruction takes: a fixed count, or one word plus a list whose length an operand gives.
enum class OpLength : uint8_t {
  One = 1,
  Two = 2,
  Three = 3,
  RegisterBytesOfA,  // A register bytes from byte 2 on, four to a following word
  HalfWordsOfW,      // W u16 entries in the following words, two to a word
  HalfWordsOfC,      // C u16 entries in the following words, two to a word
};

// The loops that execute an opcode; the other language's loops raise its error.
enum class OpLanguage : uint8_t { Both, ScriptOnly, JavaScriptOnly };

// What a byte of the list is: an opcode of a module's code, or a form the loader puts in its place.
enum class OpForm : uint8_t { Opcode, FusedPair, Loop };

struct OpInfo {
  const char* name;
  OpLength length;
  OpLanguage language;
  const char* other_language_error;  // null for Both
  OpForm form;
  // A fused pair's two instructions; a loop form's branch (first and second); an opcode itself (both).
  Op first;
  Op second;
};

inline constexpr OpInfo kOpInfo[] = {
#define ZT_OPCODE(name, number, length, language, other_language_error) \
  {#name, OpLength::length, OpLanguage::language, other_language_error, OpForm::Opcode, Op::name, Op::name},
// A form takes its first instruction's words; a pair's second instruction follows as a word of its own.
#define ZT_FORM(name, number, first, second) \
  {#name, OpLength::One, OpLanguage::Both, nullptr, OpForm::FusedPair, Op::first, Op::second},
#define ZT_LOOP(name, number, branch) \
  {#name, OpLength::One, OpLanguage::Both, nullptr, OpForm::Loop, Op::branch, Op::branch},
#include "script/opcodes.def"
#undef ZT_LOOP
#undef ZT_FORM
#undef ZT_OPCODE
};

constexpr bool OpcodesListedInOrder() {
  constexpr Op kListed[] = {
#define ZT_OPCODE(name, number, length, language, other_language_error) Op::name,
#define ZT_FORM(name, number, first, second) Op::name,
#define ZT_LOOP(name, number, branch) Op::name,
#include "script/opcodes.def"
#undef ZT_LOOP
#undef ZT_FORM
#undef ZT_OPCODE
  };
  for (size_t i = 0; i < sizeof(kListed) / sizeof(kListed[0]); ++i) {
    if (static_cast<size_t>(kListed[i]) != i) return false;
  }
  return true;
}
constexpr bool LanguagesHaveErrors() {
  for (const OpInfo& info : kOpInfo) {
    if ((info.language == OpLanguage::Both) != (info.other_language_error == nullptr)) return false;
  }
  return true;
}
constexpr bool FormsStandForOneWordInstructions() {
  for (int op = kOpcodeCount; op < kInstructionCount; ++op) {
    const OpInfo& form = kOpInfo[op];
    if (form.form == OpForm::Opcode || kOpInfo[static_cast<int>(form.first)].length != OpLength::One) return false;
    if ((form.form == OpForm::Loop) != (form.first == form.second)) return false;
  }
  for (int op = 0; op < kOpcodeCount; ++op) {
    if (kOpInfo[op].form != OpForm::Opcode) return false;
  }
  return true;
}
// The tables are indexed by opcode: a missing, repeated or misplaced row would shift every row after it.
static_assert(OpcodesListedInOrder(), "opcodes.def must list opcodes 0, 1, 2, ... in order");
static_assert(LanguagesHaveErrors(), "an opcode of one language needs the other language's error");
// A pair's handler finds its second instruction one word on.
static_assert(FormsStandForOneWordInstructions(), "the forms follow the opcodes and stand for one-word instructions");

constexpr const OpInfo& InfoOf(Op op) { return kOpInfo[static_cast<uint8_t>(op)]; }

constexpr bool IsForm(uint8_t op) { return op >= kOpcodeCount && op < kInstructionCount; }
// The opcode a module's code had where a form stands; any other byte unchanged.
constexpr uint8_t PlainOpcode(uint8_t op) { return IsForm(op) ? static_cast<uint8_t>(kOpInfo[op].first) : op; }
// The fused pair of `first` with a following `second`, or `first` itself when there is none.
constexpr Op FormOf(Op first, Op second) {
  for (int op = kOpcodeCount; op < kInstructionCount; ++op) {
    const OpInfo& form = kOpInfo[op];
    if (form.form == OpForm::FusedPair && form.first == first && form.second == second) return static_cast<Op>(op);
  }
  return first;
}

// Whether the loops of a language (kJS: JavaScript) execute op rather than raise its error.
constexpr bool RunsIn(Op op, bool js) {
  const OpLanguage language = InfoOf(op).language;
  return language == OpLanguage::Both || (language == OpLanguage::JavaScriptOnly) == js;
}

constexpr const char* OpName(uint8_t op) { return op < kInstructionCount ? kOpInfo[op].name : "INVALID"; }

constexpr uint8_t OpOf(uint32_t word) { return static_cast<uint8_t>(word); }
constexpr uint8_t OperandA(uint32_t word) { return static_cast<uint8_t>(word >> 8); }
constexpr uint8_t OperandB(uint32_t word) { return static_cast<uint8_t>(word >> 16); }
constexpr uint8_t OperandC(uint32_t word) { return static_cast<uint8_t>(word >> 24); }
constexpr uint16_t OperandW(uint32_t word) { return static_cast<uint16_t>(word >> 16); }

constexpr uint32_t MakeWord(Op op, uint8_t a = 0, uint8_t b = 0, uint8_t c = 0) {
  return static_cast<uint32_t>(op) | uint32_t{a} << 8 | uint32_t{b} << 16 | uint32_t{c} << 24;
}
constexpr uint32_t MakeWordW(Op op, uint8_t a, uint16_t w) {
  return static_cast<uint32_t>(op) | uint32_t{a} << 8 | uint32_t{w} << 16;
}

// Words taken by an instruction of the given length rule whose list (for the variable rules) has count
// entries.
constexpr uint32_t LengthFor(OpLength length, uint32_t count) {
  switch (length) {
    case OpLength::RegisterBytesOfA: return (count + 5u) / 4u;  // the first two bytes share the first word
    case OpLength::HalfWordsOfW:
    case OpLength::HalfWordsOfC: return 1u + (count + 1u) / 2u;
    default: return static_cast<uint32_t>(length);
  }
}

// Words taken by an instruction of the given length rule whose first word is given.
constexpr uint32_t LengthOf(OpLength length, uint32_t first_word) {
  switch (length) {
    case OpLength::RegisterBytesOfA: return LengthFor(length, OperandA(first_word));
    case OpLength::HalfWordsOfW: return LengthFor(length, OperandW(first_word));
    case OpLength::HalfWordsOfC: return LengthFor(length, OperandC(first_word));
    default: return static_cast<uint32_t>(length);
  }
}

// Words taken by the instruction whose first word is given (a form: its first instruction's); 1 for a
// byte that is no instruction.
constexpr uint32_t InstructionLength(uint32_t first_word) {
  const uint8_t op = OpOf(first_word);
  return op < kInstructionCount ? LengthOf(kOpInfo[op].length, first_word) : 1u;
}

}  // namespace zt
