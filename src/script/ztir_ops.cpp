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

uint32_t CeilHalf(size_t n) { return static_cast<uint32_t>((n + 1) / 2); }

// Words of the SET_*_ARGS instruction that stages k argument registers before a call.
uint32_t StagingWords(size_t k) {
  if (k == 0) return 0;
  if (k <= 3) return 1;
  return 1 + static_cast<uint32_t>((k - 2 + 3) / 4);
}

}  // namespace

uint32_t ZtirEmittedWords(uint16_t op, size_t operand_count) {
  if (op >= kZtirOpCount) return 0;
  const size_t n = std::max(operand_count, kZtirOps[op].fixed_count());
  switch (op) {
    case kZtirOpBJ: return 1 + CeilHalf(n - 1);
    case kZtirOpCall: return StagingWords(n - 3) + 1;
    case kZtirOpStaticCall: return StagingWords(n - 3) + 2;
    case kZtirOpMappedArgs: return 1 + CeilHalf(n - 2);
    case 37: case 38: case 39: case 40: return 3;  // PGET_A, PGET, PSET_A, PSET: name and cache words
    case 41: case 42: case 45: case 46: return 2;  // IGETZ, ISETZ, PARRAY, IARRAY
    default: return 1;
  }
}

}  // namespace zt
