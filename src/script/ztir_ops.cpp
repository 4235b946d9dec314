// Queries over the IR opcode table.
#include "script/ztir_ops.h"

#include <algorithm>

namespace zt {

size_t ZtirOpInfo::fixed_count() const {
  const size_t star = pattern.find('*');
  return star == std::string_view::npos ? pattern.size() : star;
}

std::optional<char> ZtirOpInfo::tail() const {
  const size_t star = pattern.find('*');
  if (star == std::string_view::npos) return std::nullopt;
  return pattern[star + 1];
}

char ZtirOpInfo::kind(size_t operand_index) const {
  if (operand_index < fixed_count()) return pattern[operand_index];
  return tail().value_or('u');
}

bool ZtirOpInfo::AcceptsCount(size_t count) const { return count >= fixed_count(); }

std::optional<uint16_t> FindZtirOpByMnemonic(std::string_view mnemonic) {
  for (uint16_t op = 0; op < kZtirOpCount; ++op) {
    if (kZtirOps[op].mnemonic == mnemonic) return op;
  }
  return std::nullopt;
}

namespace {

// Words of the instruction that stages k argument registers before a call.
uint32_t StagingWords(size_t k) {
  if (k == 0) return 0;
  const Op op = k == 1 ? Op::SET_1_ARG : k == 2 ? Op::SET_2_ARGS : k == 3 ? Op::SET_3_ARGS : Op::SET_N_ARGS;
  return LengthFor(InfoOf(op).length, static_cast<uint32_t>(k));
}

// A wide MOV becomes one of these instead, in the same room.
static_assert(InfoOf(Op::MOV).length == InfoOf(Op::MOV_TO_U16).length &&
              InfoOf(Op::MOV).length == InfoOf(Op::MOV_FROM_U16).length);

}  // namespace

uint32_t ZtirEmittedWords(uint16_t op, size_t operand_count) {
  const ZtirOpInfo* info = FindZtirOp(op);
  if (info == nullptr) return 0;
  // The variadic tail is the list a variable-length instruction carries, or a call's staged arguments.
  const size_t tail = std::max(operand_count, info->fixed_count()) - info->fixed_count();
  const OpLength length = InfoOf(info->bytecode).length;
  if (info->bytecode == Op::CALL || info->bytecode == Op::STATIC_CALL) return StagingWords(tail) + LengthFor(length, 0);
  return LengthFor(length, static_cast<uint32_t>(tail));
}

}  // namespace zt
