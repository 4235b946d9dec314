// The interpreter: call frames in blocks of 128, registers on a chunked stack, and the loops that run
// compiled functions. Calls between functions of one language run inside one loop invocation without
// native recursion; the callee reads its arguments straight from the caller's staging area.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/function.h"
#include "core/ztval.h"
#include "script/bytecode.h"
#include "script/debug_state.h"

namespace zt {

class Interpreter;
class CScriptRef;

// What a protected region's entry saved, restored by its handler: the whole call context, so natives
// that read the current function after a caught exception see the frame's own function again.
struct TrySlot {
  ztval saved_other;
  int32_t saved_native_depth;
  CScriptRef* saved_function;
};

// What a call into a frame changed and its return restores.
struct CallContext {
  ztval saved_other = kUndefinedValue;
  bool restore_other = false;
  CScriptRef* saved_function = nullptr;
};

struct CallFrame {
  static constexpr uint32_t kInlineStaging = 10;

  CallFrame() = default;
  CallFrame(const CallFrame&) = delete;  // `staged` points into the frame itself
  CallFrame& operator=(const CallFrame&) = delete;

  FunctionCode* function;
  ztval callee;
  int32_t argc;
  const ztval* argv;  // the caller's staged list, or the native caller's array; not copied
  const uint32_t* code_base;
  const uint32_t* pc;
  ztval* registers;
  uint32_t register_mark;  // the current chunk's words in use below `registers`, restored when it pops
  ztval* constants;
  PropertyCache* property_caches;
  uint8_t condition;
  std::vector<TrySlot> try_slots;
  ztval staging[kInlineStaging];
  std::vector<ztval> staging_overflow;
  uint64_t staged_count;
  // The inline area, or the overflow array once a call staged more than fits; a frame in this place
  // later stages into the overflow array too, which has room for any count the inline area takes.
  ztval* staged = staging;
  CallContext saved_context;
  const uint32_t* breakpoint_return;

  // `global` is the global object word, which the loops hold in a local; `other` the call context's
  // current-other word. Answers the frame's registers. The frame is the innermost one, pushed for this
  // call: when its set-up raises (no memory for its registers or its try slots), it is uncounted again, so
  // the handler search and the collector never see a frame half set up.
  ztval* Init(Interpreter* in, FunctionCode* fn, ztval self, ztval callee_word, int32_t count, const ztval* args,
            ztval global, ztval other);
  void FillHead(FunctionCode* fn, ztval callee_word, int32_t count, const ztval* args);
  void FillBody(FunctionCode* fn, ztval self, ztval global, ztval other, ztval* words);
  int32_t GetLine() const;
};

// The chunked register stack: frames bump-allocate their registers from the current chunk. Every
// allocation leaves kSpareWords free words after it in its chunk, which frame set-up may overwrite.
struct RegisterStack {
  struct Chunk {
    ztval* words;
    uint32_t capacity;
    uint32_t used;
  };
  static constexpr uint32_t kChunkWords = 4096;
  static constexpr uint32_t kSpareWords = 4;
  // Past this many words in use a new chunk closes the interpreter's push gate, so the next call raises
  // "Maximum call stack size exceeded" (frames of many registers reach it before the depth limit).
  static constexpr size_t kMaxWords = size_t{1} << 23;

  ztval* chunk = nullptr;
  uint32_t capacity = 0;
  uint32_t used = 0;
  std::vector<Chunk> retired;
  size_t retired_used = 0;         // the words in use in the retired chunks
  uint32_t* push_gate = nullptr;  // the interpreter's, set to 0 past kMaxWords

  size_t WordsInUse() const { return retired_used + used; }

  // Fast path: the words (and the spare ones after them) come from the current chunk.
  ztval* Alloc(uint32_t n) {
    if (used + n + kSpareWords <= capacity) [[likely]] {
      ztval* words = chunk + used;
      used += n;
      return words;
    }
    return AllocInNewChunk(n);
  }
  // Fast path: `mark`, the words in use below the frame's registers, lies above the chunk's first word.
  void ReleaseTo(uint32_t mark) {
    used = mark;
    if (used == 0 && !retired.empty()) [[unlikely]] ResumeRetiredChunk();
  }
  void FreeAll();

 private:
  ztval* AllocInNewChunk(uint32_t n);
  void ResumeRetiredChunk();
};

struct FrameInfo {
  int32_t line;
  int32_t frame_index;
  FunctionCode* function;
};

class Interpreter {
 public:
  static constexpr uint32_t kFramesPerBlock = 128;
  // The most script frames live at once, counted across every way into the loops; one more raises
  // "Maximum call stack size exceeded" (RangeError).
  static constexpr uint32_t kMaxCallDepth = 100000;

  Interpreter();
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Runs the function to completion in the loop of its language; script exceptions that none of its
  // frames handle pass to the caller.
  ztval CallFunction(FunctionCode* function, ztval self, ztval callee, int32_t argc, const ztval* argv);

  // Every push, from the loop's own calls and from native entries alike, passes the push gate. Fast path:
  // below the gate the frame is the next slot of the current block. The gate is the count at which the
  // next block begins, lowered to the depth limit, or 0 while steps are counted or the register stack is
  // past its bound; the slow path raises, counts the step or enters the block. Nothing has changed when
  // it raises.
  CallFrame* PushFrame() {
    const uint32_t k = frame_count_;
    if (k >= push_gate_) [[unlikely]] PassPushGate(k);
    frame_count_ = k + 1;
    return current_block_ + k % kFramesPerBlock;
  }
  // The same for the loop, which holds the innermost frame: inside the push gate the new frame is the next
  // one of that frame's block (a push that starts a block always takes the gate's slow path).
  CallFrame* PushFrame(CallFrame* top) {
    const uint32_t k = frame_count_;
    if (k >= push_gate_) [[unlikely]]
      return PushFrame();
    frame_count_ = k + 1;
    return top + 1;
  }
  // The loop's push in two steps, so that a call can fill the new frame before it counts: the slot after
  // the innermost frame `top` when the push stays inside the gate, else null (then PushFrame(top)).
  CallFrame* NextFrameInsideGate(CallFrame* top) const { return frame_count_ < push_gate_ ? top + 1 : nullptr; }
  CallFrame* PushInsideGate(CallFrame* next) {
    ++frame_count_;
    return next;
  }
  // The loops' push for a call that needs no conversion, slow path or new chunk (see interpreter_loop.h).
  CallFrame* PushPlainCall(CallFrame* top, FunctionCode* fn, CScriptRef* f, ztval self, ztval callee, ztval global,
                           VMCallContext& context, ztval*& registers);
  // Releases the innermost frame and answers the new innermost one, or null. The frame keeps the storage
  // of its try slots and staging overflow for the next frame pushed into its place.
  CallFrame* PopFrame() { return PopFrame(current_block_ + (frame_count_ - 1) % kFramesPerBlock); }
  // The same for the loop, which holds the innermost frame `top`: below it in its block lies the caller.
  CallFrame* PopFrame(CallFrame* top) {
    registers_.ReleaseTo(top->register_mark);
    return DropFrameSlot(top);
  }
  CallFrame* FrameAt(uint32_t index) const {
    return &blocks_[index / kFramesPerBlock][index % kFramesPerBlock];
  }
  uint32_t GetFrameCount() const { return frame_count_; }
  FrameInfo GetFrameInfo(uint32_t index) const;
  // Frame i's line, index and function with the values of its named registers.
  FrameVariables GetFrameVariables(uint32_t index) const;
  // End-of-step upkeep: with more than 128 frames left over, every frame is released.
  void ResetFrames();
  void EnsureRegisterStack();
  size_t frame_block_count() const { return blocks_.size(); }
  const RegisterStack& register_stack() const { return registers_; }

  // The step budget: off (0) or the steps left. Backward jumps, function entries and handler entries
  // count a step each; once it is spent every further step raises "Execution step budget exceeded".
  void SetStepBudget(uint64_t steps);
  bool counting_steps() const { return counting_steps_; }
  void CountStep();

  // Made when the VM starts with the debug flag; picks the debug loops.
  std::unique_ptr<InterpreterDebugState> debug_state;
  // The debugger's step in progress; the debug loops check its kind before every instruction.
  StepRequest step_request;

  // Serves the debugger state once; a state whose stop was requested is destroyed here.
  void ServiceDebugger();
  // Keeps a removed breakpoint's saved copy until no frame can be running it.
  void RetireBreakpointCopy(std::vector<uint32_t> copy);

 private:
  friend struct CallFrame;
  friend struct UndoPush;
  // Makes block b (allocated on first use) the current one.
  void EnterBlock(uint32_t b);
  // Uncounts the innermost frame `top`, whose registers are released already (or were never taken), and
  // answers the new innermost one, or null.
  CallFrame* DropFrameSlot(CallFrame* top) {
    const uint32_t k = --frame_count_;
    if (k % kFramesPerBlock == 0) [[unlikely]] {
      // Back to no frame, the current block is still the first: the next push (the next call from a native
      // entry, once per event) stays inside the gate.
      if (k == 0) return nullptr;
      if (push_gate_ > k) push_gate_ = k;  // the next push enters the block again
      current_block_ = blocks_[k / kFramesPerBlock - 1].get();
      return current_block_ + (kFramesPerBlock - 1);
    }
    return top - 1;
  }

  [[gnu::noinline]] void PassPushGate(uint32_t k);

  RegisterStack registers_;
  std::vector<std::vector<uint32_t>> retired_copies_;
  std::vector<std::unique_ptr<CallFrame[]>> blocks_;
  // The block that holds frame (frame count - 1) while frames are live.
  CallFrame* current_block_ = nullptr;
  uint32_t frame_count_ = 0;
  // The frame count at which a push takes the slow path (see PushFrame).
  uint32_t push_gate_ = 0;
  bool counting_steps_ = false;
  uint64_t steps_left_ = 0;
};

// The VM's interpreter; made with the VM state.
Interpreter& GetInterpreter();

// Bounds what scripts run from now on to `steps` backward jumps, function entries and handler entries
// (0 = unlimited, the default); past it every step raises "Execution step budget exceeded" (Error), so
// a host such as a fuzzer ends any script. Lasts for the VM's life or until set again. A loop reads
// whether the budget is on when it is entered: set it before running scripts, not from inside one.
void SetExecutionStepBudget(uint64_t steps);

// The compiled code of a function object, or null for a native one.
inline FunctionCode* CompiledCodeOf(const CScriptRef* f) {
  return f->code_kind() == CodeKind::Compiled ? static_cast<FunctionCode*>(f->code()) : nullptr;
}

}  // namespace zt
