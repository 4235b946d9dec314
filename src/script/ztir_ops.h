// The IR opcodes of ZTIR modules: one table (from ztir_ops.def) giving each opcode's mnemonic, the kinds of
// its operands and the bytecode instruction it becomes, read by the reader's checks, the assembler, the
// disassembler and the translation alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "script/opcodes.h"

namespace zt {

// Operand kinds, one letter each in an operand pattern:
//   r  register 0-255            R  register 0-65534 (MOV only, and not both of its operands)
//   k  value constant            n  name constant (IRNameConst)
//   b  block index               t  try slot below the function's try-slot count
//   u  any 16-bit number
// A pattern "abc*d" takes a, b, c and then any number of d (the variadic tail).
struct ZtirOpInfo {
  std::string_view mnemonic;
  std::string_view pattern;
  Op bytecode;  // the instruction it becomes

  size_t fixed_count() const;                 // operands before the tail
  std::optional<char> tail() const;           // kind of the tail operands, if the opcode has a tail
  char kind(size_t operand_index) const;      // kind of operand i; the tail kind past the fixed ones
  // At least fixed_count(). Operands past the pattern of an opcode without a tail are ignored.
  bool AcceptsCount(size_t count) const;
};

inline constexpr ZtirOpInfo kZtirOps[] = {
#define ZT_ZTIR_OP(bytecode, number, mnemonic, pattern) {mnemonic, pattern, Op::bytecode},
#include "script/ztir_ops.def"
#undef ZT_ZTIR_OP
};

// Opcodes at or above this emit no bytecode; their operands mean nothing.
inline constexpr uint16_t kZtirOpCount = std::size(kZtirOps);
static_assert(kZtirOpCount == 61, "IR opcodes 0-60 emit bytecode");

constexpr bool ZtirOpsListedInOrder() {
  constexpr uint16_t kListed[] = {
#define ZT_ZTIR_OP(bytecode, number, mnemonic, pattern) number,
#include "script/ztir_ops.def"
#undef ZT_ZTIR_OP
  };
  for (uint16_t i = 0; i < kZtirOpCount; ++i) {
    if (kListed[i] != i) return false;
  }
  return true;
}
// The mnemonic is the bytecode op's name in lower case, so the two cannot drift apart.
constexpr bool ZtirMnemonicsNameTheirBytecode() {
  for (const ZtirOpInfo& info : kZtirOps) {
    const std::string_view name = InfoOf(info.bytecode).name;
    if (name.size() != info.mnemonic.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];
      if (info.mnemonic[i] != (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c)) return false;
    }
  }
  return true;
}
static_assert(ZtirOpsListedInOrder(), "ztir_ops.def must list IR opcodes 0, 1, 2, ... in order");
static_assert(ZtirMnemonicsNameTheirBytecode(), "an IR opcode's mnemonic must name its bytecode op");

// The table row of op, or null for an opcode that emits nothing.
inline const ZtirOpInfo* FindZtirOp(uint16_t op) { return op < kZtirOpCount ? &kZtirOps[op] : nullptr; }
// The opcode of a mnemonic, if it names one.
std::optional<uint16_t> FindZtirOpByMnemonic(std::string_view mnemonic);

// Bytecode words an instruction becomes, argument staging included; 0 for opcodes at or above kZtirOpCount.
// A count below the opcode's fixed operands is taken as that many.
uint32_t ZtirEmittedWords(uint16_t op, size_t operand_count);

}  // namespace zt
