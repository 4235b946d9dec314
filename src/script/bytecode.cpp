// The operations on finished function records: lines, global links and breakpoints.
#include "script/bytecode.h"

#include "core/script_object.h"
#include "core/vm_state.h"

namespace zt {

int32_t FunctionCode::FindLine(uint32_t position) const {
  if (position >= code.size() || lines.size() < 2) return -1;
  size_t low = 0, high = lines.size() - 2;  // the last entry only bounds the one before it
  while (low <= high) {
    const size_t mid = low + (high - low) / 2;
    if (position < lines[mid].position) {
      if (mid == 0) break;
      high = mid - 1;
    } else if (position < lines[mid + 1].position) {
      return lines[mid].line;
    } else {
      low = mid + 1;
    }
  }
  return -1;
}

void FunctionCode::ResolveGlobalLinks() {
  if (!links_pending) return;
  QXObjectBase* global = GetVMRealm().global_object;
  for (const GlobalLink& link : global_links) {
    const ztval value = global ? global->GetOwnValue(link.name_id) : kUnsetValue;
    // The record keeps this value for its whole life, also after the global is given another one.
    AddValueRoot(value);
    constants[link.constant_index] = value;
  }
  links_pending = 0;
}

void FunctionCode::ChooseFusedForms() {
  // Last instruction first, so that a pair's first instruction can be the second of another form.
  std::vector<uint32_t> starts;
  for (size_t at = 0; at < code.size(); at += InstructionLength(code[at])) starts.push_back(static_cast<uint32_t>(at));
  for (size_t i = starts.size(); i-- > 1;) {
    uint32_t& word = code[starts[i - 1]];
    if (OpOf(word) >= kOpcodeCount) continue;
    const auto first = static_cast<Op>(OpOf(word));
    const uint8_t next = OpOf(code[starts[i]]);
    const Op form = next < kInstructionCount ? FormOf(first, static_cast<Op>(next)) : first;
    word = (word & ~uint32_t{0xFF}) | static_cast<uint8_t>(form);
  }
}

void FunctionCode::RestorePlainOpcodes() {
  for (size_t at = 0; at < code.size(); at += InstructionLength(code[at])) {
    code[at] = (code[at] & ~uint32_t{0xFF}) | PlainOpcode(OpOf(code[at]));
  }
}

BreakpointPatch FunctionCode::InsertBreakpoint(uint16_t id, uint32_t file, int32_t line) {
  BreakpointPatch patch;
  if (file != file_id) return patch;
  // The displaced words run from a copy, where a form's second instruction would not follow; and a normal
  // loop that is running this function may meet the patch inside a pair.
  RestorePlainOpcodes();
  for (const LineEntry& entry : lines) {
    if (entry.line != line || entry.position >= code.size()) continue;
    const uint32_t first = code[entry.position];
    // Byte 0 is the opcode: a branch that carries a register in byte 1 (BJ) is still a branch.
    const auto op = static_cast<Op>(OpOf(first));
    if (op == Op::B || op == Op::BT || op == Op::BF || op == Op::BJ || op == Op::BREAKPOINT_START) continue;
    const uint32_t n = InstructionLength(first);
    patch.saved.assign(code.begin() + entry.position, code.begin() + entry.position + n);
    patch.saved.push_back(static_cast<uint32_t>(Op::BREAKPOINT_END) | n << 16);
    code[entry.position] = static_cast<uint32_t>(Op::BREAKPOINT_START) | uint32_t{id} << 16;
    for (uint32_t i = 1; i < n; ++i) code[entry.position + i] = static_cast<uint32_t>(Op::UNREACHABLE);
    patch.id = id;
    patch.position = entry.position;
    patch.inserted = true;
    return patch;
  }
  return patch;
}

void FunctionCode::RestoreBreakpoint(const BreakpointPatch& patch) {
  if (!patch.inserted) return;
  for (size_t i = 0; i + 1 < patch.saved.size(); ++i) code[patch.position + i] = patch.saved[i];
}

}  // namespace zt
