// Instruction words and compiled function records.
//
// A function's code is an array of 32-bit words; byte 0 of an instruction's first word is its opcode,
// bytes 1-3 the operands A, B, C, and W the u16 at bytes 2-3. Jump targets count words from the first
// word of the code.
#pragma once

#include <cstdint>
#include <vector>

#include "core/function.h"
#include "core/property_shape.h"
#include "core/ztval.h"

namespace zt {

enum class Op : uint8_t {
#define ZT_OPCODE(name, number) name = number,
#include "script/opcodes.def"
#undef ZT_OPCODE
};
inline constexpr int kOpcodeCount = 70;

const char* OpName(uint8_t op);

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

// Words taken by the instruction whose first word is given.
uint32_t InstructionLength(uint32_t first_word);

// A property instruction's inline cache: while the object's shape is `shape`, the property is at `slot`.
struct PropertyCache {
  uint32_t slot = 0xFFFFFFFF;
  uint32_t unused = 0;
  PropertyShape* shape = nullptr;
};

struct TryRange {
  uint16_t start;
  uint16_t end;  // covers start <= position < end
  uint16_t handler;
  uint16_t catch_register;  // 0xFFFF: none
};
inline constexpr uint16_t kNoCatchRegister = 0xFFFF;

struct GlobalLink {
  uint32_t name_id;
  uint16_t constant_index;
};

struct LineEntry {
  uint32_t position;
  int32_t line;
};

struct RegisterName {
  uint32_t name_id;
  uint16_t reg;
};

struct BreakpointPatch {
  uint16_t id = 0;
  uint32_t position = 0;
  std::vector<uint32_t> saved;  // the displaced words, then [BREAKPOINT_END, count]
  bool inserted = false;
};

// The compiled form of one script function. Records are never freed while functions may refer to them.
class FunctionCode {
 public:
  uint16_t register_count = 3;
  uint16_t try_slot_count = 0;
  uint8_t links_pending = 0;
  FunctionLanguage language = FunctionLanguage::Script;
  std::vector<uint32_t> code;
  std::vector<ztval> constants;
  std::vector<PropertyCache> property_caches;
  std::vector<TryRange> try_ranges;
  std::vector<GlobalLink> global_links;
  std::vector<LineEntry> lines;  // sorted by position; the last entry is {code length, -1}
  std::vector<RegisterName> register_names;
  uint32_t name_id = 0;
  uint32_t file_id = 0;

  // The line of a position in words; -1 at or past the end of the code.
  int32_t FindLine(uint32_t position) const;
  // Fills each linked constant from the global object's own property, once.
  void ResolveGlobalLinks();
  BreakpointPatch InsertBreakpoint(uint16_t id, uint32_t file_id, int32_t line);
  void RestoreBreakpoint(const BreakpointPatch& patch);
};

}  // namespace zt
