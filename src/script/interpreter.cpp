// The interpreter's frames and registers: the register stack, the frame blocks, the debugger's view of
// the frames and the step budget. The loop itself is in interpreter_loop.h.
#include "script/interpreter.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "core/core.h"
#include "core/name_table.h"
#include "core/script_errors.h"

namespace zt {

// ---- Register stack

ztval* RegisterStack::AllocInNewChunk(uint32_t n) {
  // The new chunk comes first: a failed allocation (the catchable "Out of memory") leaves the stack as it
  // was, rather than the current chunk retired and still current, to be freed twice on the way back.
  const uint32_t fresh_capacity = n + kSpareWords < kChunkWords ? kChunkWords : n + kSpareWords;
  auto* fresh =
      static_cast<ztval*>(MemoryManager::AllocArray(sizeof(ztval), fresh_capacity, 1, __FILE__, __LINE__, true));
  if (chunk) {
    try {
      retired.push_back({chunk, capacity, used});
    } catch (...) {
      MemoryManager::Free(fresh);
      throw;
    }
    retired_used += used;
  }
  chunk = fresh;
  capacity = fresh_capacity;
  used = n;
  if (WordsInUse() > kMaxWords && push_gate) *push_gate = 0;
  return chunk;
}

void RegisterStack::ResumeRetiredChunk() {
  MemoryManager::Free(chunk);
  const Chunk previous = retired.back();
  retired.pop_back();
  retired_used -= previous.used;
  chunk = previous.words;
  capacity = previous.capacity;
  used = previous.used;
}

void RegisterStack::FreeAll() {
  for (const Chunk& c : retired) MemoryManager::Free(c.words);
  retired.clear();
  retired_used = 0;
  MemoryManager::Free(chunk);
  chunk = nullptr;
  capacity = used = 0;
}

int32_t CallFrame::GetLine() const {
  const uint32_t* at = breakpoint_return ? breakpoint_return : pc;
  return function->FindLine(static_cast<uint32_t>(at - code_base));
}

Interpreter::Interpreter() { registers_.push_gate = &push_gate_; }

Interpreter::~Interpreter() {
  debug_state.reset();
  while (frame_count_ > 0) PopFrame();
  registers_.FreeAll();
}

void Interpreter::EnsureRegisterStack() {
  if (!registers_.chunk) {
    registers_.Alloc(0);
  }
}

void Interpreter::EnterBlock(uint32_t b) {
  if (b == blocks_.size()) {
    if (blocks_.capacity() == blocks_.size()) blocks_.reserve(blocks_.empty() ? 8 : blocks_.size() * 2);
    blocks_.push_back(std::make_unique<CallFrame[]>(kFramesPerBlock));
  }
  current_block_ = blocks_[b].get();
}

FrameInfo Interpreter::GetFrameInfo(uint32_t index) const {
  const CallFrame* frame = FrameAt(index);
  return {frame->GetLine(), static_cast<int32_t>(index), frame->function};
}

FrameVariables Interpreter::GetFrameVariables(uint32_t index) const {
  const FrameInfo info = GetFrameInfo(index);
  const CallFrame* frame = FrameAt(index);
  FrameVariables v;
  v.line = info.line;
  v.frame_index = info.frame_index;
  v.function = info.function;
  v.arguments = frame->argv;
  v.argument_count = frame->argc;
  const KeyId self_name = InternName("self"), other_name = InternName("other"), scope_name = InternName("scope");
  for (const RegisterName& named : info.function->register_names) {
    const ztval value = frame->registers[named.reg];
    if (named.name_id == self_name) {
      v.self = value;
    } else if (named.name_id == other_name) {
      v.other = value;
    } else if (named.name_id == scope_name) {
      v.scope = value;
    } else {
      v.registers.push_back({static_cast<int32_t>(named.name_id), value});
    }
  }
  return v;
}

void Interpreter::ServiceDebugger() {
  if (frame_count_ == 0) retired_copies_.clear();
  if (!debug_state) return;
  debug_state->Service();
  if (debug_state->stop_requested()) debug_state.reset();
}

void Interpreter::RetireBreakpointCopy(std::vector<uint32_t> copy) {
  if (frame_count_ != 0) retired_copies_.push_back(std::move(copy));
}

void Interpreter::SetStepBudget(uint64_t steps) {
  counting_steps_ = steps != 0;
  steps_left_ = steps;
  push_gate_ = 0;  // the next push sets it again
}

void Interpreter::CountStep() {
  if (!counting_steps_) return;  // turned off while a loop that read it on was running
  if (steps_left_ == 0) RaiseError("Execution step budget exceeded");
  --steps_left_;
}

void Interpreter::PassPushGate(uint32_t k) {
  if (counting_steps_) CountStep();
  if (k >= kMaxCallDepth || registers_.WordsInUse() > RegisterStack::kMaxWords) RaiseStackOverflow();
  if (k % kFramesPerBlock == 0) EnterBlock(k / kFramesPerBlock);
  // Reopened up to the end of the block (or the limit) once the register stack is back under its bound.
  push_gate_ = counting_steps_ ? 0 : std::min((k / kFramesPerBlock + 1) * kFramesPerBlock, kMaxCallDepth);
}

void SetExecutionStepBudget(uint64_t steps) { GetInterpreter().SetStepBudget(steps); }

void Interpreter::ResetFrames() {
  if (frame_count_ <= kFramesPerBlock) return;
  while (frame_count_ > 0) PopFrame();
  blocks_.clear();
  blocks_.shrink_to_fit();
  current_block_ = nullptr;
  push_gate_ = 0;
}

}  // namespace zt
