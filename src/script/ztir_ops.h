// The IR opcodes of ZTIR modules: one table giving each opcode's mnemonic and the kinds of its operands,
// read by the reader's checks, the assembler and the disassembler alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zt {

// Opcodes at or above this emit no bytecode; their operands mean nothing.
constexpr uint16_t kZtirOpCount = 61;

// Operand kinds, one letter each in an operand pattern:
//   r  register 0-255            R  register 0-65534 (MOV only, and not both of its operands)
//   k  value constant            n  name constant (IRNameConst)
//   b  block index               t  try slot below the function's try-slot count
//   u  any 16-bit number
// A pattern "abc*d" takes a, b, c and then any number of d (the variadic tail).
struct ZtirOpInfo {
  std::string_view mnemonic;
  std::string_view pattern;

  size_t fixed_count() const;                 // operands before the tail
  std::optional<char> tail() const;           // kind of the tail operands, if the opcode has a tail
  char kind(size_t operand_index) const;      // kind of operand i; the tail kind past the fixed ones
  // At least fixed_count(). Operands past the pattern of an opcode without a tail are ignored.
  bool AcceptsCount(size_t count) const;
};

constexpr ZtirOpInfo kZtirOps[kZtirOpCount] = {
    {"add", "rrr"},          {"sub", "rrr"},          {"mul", "rrr"},        {"div", "rrr"},
    {"mod", "rrr"},          {"and", "rrr"},          {"or", "rrr"},         {"xor", "rrr"},
    {"neg", "rr"},           {"plus", "rr"},          {"lnot", "rr"},        {"bnot", "rr"},
    {"shl", "rrr"},          {"shr", "rrr"},          {"sar", "rrr"},        {"b", "b"},
    {"bt", "b"},             {"bf", "b"},             {"bj", "r*b"},         {"ldc", "rk"},
    {"ret", "r"},            {"retv", ""},            {"call", "rrr*r"},     {"static_call", "rkr*r"},
    {"lt", "rr"},            {"le", "rr"},            {"gt", "rr"},          {"ge", "rr"},
    {"eq", "rr"},            {"ne", "rr"},            {"in", "rr"},          {"type_eq", "rr"},
    {"type_ne", "rr"},       {"mov", "RR"},           {"movcc", "r"},        {"tocc", "r"},
    {"idiv", "rrr"},         {"pget_a", "rrn"},       {"pget", "rrn"},       {"pset_a", "rrn"},
    {"pset", "rrn"},         {"igetz", "rrrr"},       {"isetz", "rrrr"},     {"igetj", "rrr"},
    {"isetj", "rrr"},        {"parray", "rrn"},       {"iarray", "rrrr"},    {"rarray", "rr"},
    {"callee", "r"},         {"other", "r"},          {"closure_obj", "r"},  {"closure_new", "rrr"},
    {"arginit", "ru"},       {"argc", "r"},           {"argget", "rr"},      {"argset", "rr"},
    {"throw", "r"},          {"try_enter", "t"},      {"try_restore", "t"},  {"mapped_args", "rr*k"},
    {"unmapped_args", "r"},
};

// Opcodes the reader and the translation treat specially.
enum ZtirOp : uint16_t {
  kZtirOpBJ = 18,
  kZtirOpCall = 22,
  kZtirOpStaticCall = 23,
  kZtirOpMov = 33,
  kZtirOpMappedArgs = 59,
};

// The table row of op, or null for an opcode that emits nothing.
inline const ZtirOpInfo* FindZtirOp(uint16_t op) { return op < kZtirOpCount ? &kZtirOps[op] : nullptr; }
// The opcode of a mnemonic, if it names one.
std::optional<uint16_t> FindZtirOpByMnemonic(std::string_view mnemonic);

// Bytecode words an instruction becomes, argument staging included; 0 for opcodes at or above kZtirOpCount.
// A count below the opcode's fixed operands is taken as that many.
uint32_t ZtirEmittedWords(uint16_t op, size_t operand_count);

}  // namespace zt
