// The interpreter loop, shared by the two files that instantiate it: interpreter_loops.cpp builds the
// unchecked loops beside the calls into them, interpreter_checked_loops.cpp the checked ones. Each loop is
// compiled with everything it inlines in view. Only those two files include this.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#include "core/arrays.h"
#include "core/conversions.h"
#include "core/core.h"
#include "core/error_texts.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "script/error_texts.h"
#include "script/interpreter.h"
#include "script/number_fast_paths.h"
#include "script/operators.h"
#include "script/slow_paths.h"

namespace zt {

// ---- Frames

// Two undefined words in one store.
[[gnu::always_inline]] inline void StoreUndefinedPair(ztval* at) {
  static constexpr ztval kPair[2] = {kUndefinedValue, kUndefinedValue};
  std::memcpy(at, kPair, sizeof kPair);
}

// Uncounts the frame being set up, releasing its registers once it has them, unless dismissed: its set-up
// raised before the frame was whole.
struct UndoPush {
  Interpreter* in;
  CallFrame* frame;
  bool has_registers = false;
  ~UndoPush() {
    if (in == nullptr) [[likely]] return;
    if (has_registers) in->registers_.ReleaseTo(frame->register_mark);
    in->DropFrameSlot(frame);
  }
};

// Fast path: the loops inline it into their calls. Try slots are sized only for functions that have some;
// the staging overflow keeps its storage (and stale words, never read: staging writes every word it
// stages) from an earlier frame in this place. The saved call context is the caller's to store; `other`
// is the call context's current-other word once the call has begun.
[[gnu::always_inline]] inline ztval* CallFrame::Init(Interpreter* in, FunctionCode* fn, ztval self, ztval callee_word,
                                                     int32_t count, const ztval* args, ztval global, ztval other) {
  UndoPush undo{in, this};
  FillHead(fn, callee_word, count, args);
  if (fn->links_pending) [[unlikely]] fn->ResolveGlobalLinks();
  const uint32_t n = fn->register_count;
  // A new chunk for the registers leaves the stack as it was when it fails.
  ztval* const words = in->registers_.Alloc(n);
  register_mark = static_cast<uint32_t>(words - in->registers_.chunk);
  undo.has_registers = true;
  FillBody(fn, self, global, other, words);
  for (ztval *word = words + 7, *const end = words + n; word < end; word += 2) StoreUndefinedPair(word);
  if (fn->try_slot_count != 0) [[unlikely]] try_slots.assign(fn->try_slot_count, TrySlot{kUndefinedValue, 0, nullptr});
  undo.in = nullptr;
  return words;
}

// Every field a call sets, in two parts: the call's own, then the registers (0 to 6: 0 to 2 the call's
// words, the rest undefined) and the code.
[[gnu::always_inline]] inline void CallFrame::FillHead(FunctionCode* fn, ztval callee_word, int32_t count,
                                                       const ztval* args) {
  function = fn;
  callee = callee_word;
  argc = count;
  argv = args;
  condition = 0;
  staged_count = 0;
  breakpoint_return = nullptr;
}
[[gnu::always_inline]] inline void CallFrame::FillBody(FunctionCode* fn, ztval self, ztval global, ztval other,
                                                       ztval* words) {
  registers = words;
  words[0] = self;
  words[1] = other;
  words[2] = global;
  // Most frames have a few registers: words 3 to 6 are cleared whatever the count (the caller clears pairs
  // up to the last). The stack keeps spare words past every frame (RegisterStack::kSpareWords), which this
  // may clear; a vector loop's set-up and tail cost more than the clearing itself.
  static_assert(RegisterStack::kSpareWords >= 4);
  StoreUndefinedPair(words + 3);
  StoreUndefinedPair(words + 5);
  code_base = fn->code.data();
  pc = code_base;
  constants = fn->constants.data();
  property_caches = fn->property_caches.data();
}

// The loops' call fast path, for the common callee: its this already an object and no bound self (so
// neither language's call converts anything or changes the current-other word), its global links
// resolved, no try slots and at most 7 registers, with the push inside the gate and the registers in the
// current chunk. Nothing on this path can raise or call out. Answers the callee's frame, set up as the
// general path sets it, with the call context's current function switched, and its registers in
// `registers`; null, with nothing changed, when any condition does not hold.
[[gnu::always_inline]] inline CallFrame* Interpreter::PushPlainCall(CallFrame* top, FunctionCode* fn, CScriptRef* f,
                                                                    ztval self, ztval callee, ztval global,
                                                                    VMCallContext& context, ztval*& registers) {
  const uint32_t n = fn->register_count;
  RegisterStack& stack = registers_;
  if (frame_count_ >= push_gate_ || !Is(self, ValueKind::Object) || f->bound_self() != kUndefinedValue ||
      fn->links_pending != 0 || fn->try_slot_count != 0 || n > 7 ||
      stack.used + n + RegisterStack::kSpareWords > stack.capacity) [[unlikely]] {
    return nullptr;
  }
  ++frame_count_;
  CallFrame* const frame = top + 1;
  ztval* const words = stack.chunk + stack.used;
  frame->register_mark = stack.used;
  stack.used += n;
  frame->saved_context.saved_other = kUndefinedValue;
  frame->saved_context.restore_other = false;
  frame->saved_context.saved_function = context.current_function;
  context.current_function = f;
  frame->FillHead(fn, callee, static_cast<int32_t>(top->staged_count), top->staged);
  frame->FillBody(fn, self, global, context.current_other, words);
  registers = words;
  return frame;
}

// ---- Calls between script functions

namespace {

// "Invalid call target" for a call through a linked global: the error's text is the same as any call's, and
// the unhandled report adds a line naming the global, so that a misspelt builtin is found at once.
[[noreturn, gnu::cold, gnu::noinline]] void RaiseInvalidLinkedCallTarget(const FunctionCode& code, uint16_t constant) {
  const char* callee = nullptr;
  for (const GlobalLink& link : code.global_links) {
    if (link.constant_index == constant) callee = GetNameText(link.name_id);
  }
  try {
    RaiseScriptError(ErrorKind::TypeError, kInvalidCallTarget);
  } catch (const ZTScriptException&) {
    if (callee != nullptr) {
      VMErrorState& state = GetVMErrorState();
      state.report_detail = log::Format("(the global '{}' that was called is not a function)", callee);
      state.report_detail_value = state.pending_thrown_value;
    }
    throw;
  }
}

// An arithmetic or bitwise operation on an undefined or unset value: the report adds a line naming where
// that value was read, so that a variable never set is found at once. The error's own text is unchanged.
[[gnu::cold, gnu::noinline]] void NoteUndefinedOperand(const CallFrame& frame) {
  VMErrorState& state = GetVMErrorState();
  if (!state.report_detail.empty() || frame.pc == nullptr || frame.code_base == nullptr) return;
  const uint32_t w = *frame.pc;
  switch (static_cast<Op>(PlainOpcode(OpOf(w)))) {
    case Op::ADD: case Op::SUB: case Op::MUL: case Op::DIV: case Op::IDIV:
    case Op::MOD: case Op::AND: case Op::OR: case Op::XOR: break;
    default: return;
  }
  for (const uint8_t reg : {OperandB(w), OperandC(w)}) {
    const ztval value = frame.registers[reg];
    const bool undefined = Is(value, ValueKind::Undefined);
    if (!undefined && !Is(value, ValueKind::Unset)) continue;
    const auto position = static_cast<uint32_t>(frame.pc - frame.code_base);
    const char* name = SourceOfRegister(*frame.function, position, reg).name;
    if (name == nullptr) return;
    state.report_detail = undefined ? log::Format("(the value of '{}' is undefined)", name)
                                    : log::Format("(the variable '{}' has never been set)", name);
    state.report_detail_value = state.pending_thrown_value;
    return;
  }
}

// The call context comes from the caller: the loops hold it for their lifetime, one load away. What the
// call changed is written to `saved` once nothing is left that can raise or call out, so that the loop can
// pass the callee's frame slot before pushing it.
void BeginInlineCall(VMCallContext& vm, ztval& self, CScriptRef* f, CallContext& saved) {
  if (!Is(self, ValueKind::Object)) [[unlikely]] self = MakeObjectValue(ValueToInstanceObject(self));
  if (f->bound_self() == kUndefinedValue) [[likely]] {
    saved.saved_other = kUndefinedValue;
    saved.restore_other = false;
    saved.saved_function = vm.current_function;
    vm.current_function = f;
    return;
  }
  CallContext bound_saved{vm.current_other, true, vm.current_function};
  vm.current_other = self;
  const ztval bound = f->bound_self();
  if (Is(bound, ValueKind::Object)) {
    self = bound;
  } else {
    // The caller is the current other while the bound word is converted; when the conversion raises, the
    // caller's handler sees its own other again.
    try {
      self = MakeObjectValue(ValueToInstanceObject(bound));
    } catch (...) {
      vm.current_other = bound_saved.saved_other;
      throw;
    }
  }
  vm.current_function = f;
  saved = bound_saved;
}

void EndInlineCall(VMCallContext& vm, const CallContext& saved) {
  if (saved.restore_other) vm.current_other = saved.saved_other;
  vm.current_function = saved.saved_function;
}

// JavaScript's call: this as ResolveJSThis gives it (what the library's native functions see too); the
// current function is saved and set. The current-other word is left alone.
void BeginInlineCallJS(VMCallContext& vm, ztval& self, CScriptRef* f, CallContext& saved) {
  self = ResolveJSThis(f, self);
  saved.saved_other = kUndefinedValue;
  saved.restore_other = false;
  saved.saved_function = vm.current_function;
  vm.current_function = f;
}

// Ends a call begun by either language's BeginInlineCall, also when it throws.
class InlineCallScope {
 public:
  InlineCallScope(VMCallContext& vm, const CallContext& saved) : vm_(vm), saved_(saved) {}
  ~InlineCallScope() { EndInlineCall(vm_, saved_); }
  InlineCallScope(const InlineCallScope&) = delete;
  InlineCallScope& operator=(const InlineCallScope&) = delete;

 private:
  VMCallContext& vm_;
  const CallContext& saved_;
};

// The thrown value as a script-language catch register sees it: native script errors become error
// objects of the script language's own error prototypes.
ztval ThrownValueForCatch() {
  const ztval pending = GetVMErrorState().pending_thrown_value;
  if (QXException* e = ValueAsQXException(pending)) return MakeErrorValue(e->kind(), e->message());
  return pending;
}

template <bool kJS>
bool FindHandler(CallFrame* frame) {
  const std::vector<TryRange>& ranges = frame->function->try_ranges;
  if (ranges.empty()) return false;
  const uint32_t* at = frame->breakpoint_return ? frame->breakpoint_return : frame->pc;
  const auto p = static_cast<uint16_t>(at - frame->code_base);
  for (const TryRange& range : ranges) {
    if (range.start <= p && p < range.end) {
      frame->staged_count = 0;
      frame->breakpoint_return = nullptr;
      frame->pc = frame->code_base + range.handler;
      if (range.catch_register != kNoCatchRegister) {
        frame->registers[range.catch_register] = kJS ? GetThrownValue() : ThrownValueForCatch();
      }
      return true;
    }
  }
  return false;
}

// Out of line: reading the frame address inside the loop would take the frame-pointer register from it.
[[gnu::noinline]] void CheckNativeStackAtEntry() { CheckNativeStack(); }

// Pops every frame this invocation pushed when anything, script exception or not, leaves the loop.
class EntryGuard {
 public:
  EntryGuard(Interpreter& in, uint32_t base) : in_(in), base_(base) {
    if (GCHeap* heap = GCHeap::current()) heap->EnterScriptFrames();
  }
  ~EntryGuard() {
    while (in_.GetFrameCount() > base_) in_.PopFrame();
    if (GCHeap* heap = GCHeap::current()) heap->LeaveScriptFrames();
  }

 private:
  Interpreter& in_;
  uint32_t base_;
};

// Room for n staged words: past the inline area the overflow array takes over for the frame's lifetime.
ztval* StageArguments(CallFrame* frame, uint32_t n) {
  if (n > CallFrame::kInlineStaging) {
    if (frame->staging_overflow.size() < n) frame->staging_overflow.resize(n, ztval{0});
    frame->staged = frame->staging_overflow.data();
  }
  frame->staged_count = n;
  return frame->staged;
}

// What differs between the loops of the two languages: the operators, the property and argument slow
// paths, the call entry that marks a callee the loop runs itself, and that entry's inline form.
template <bool kJS>
struct Language;

template <>
struct Language<false> {
  static constexpr EntryRoutine kOwnEntry = InvokeFunctionObject;
  static constexpr void (*BeginCall)(VMCallContext&, ztval&, CScriptRef*, CallContext&) = BeginInlineCall;
  static constexpr auto EndCall = EndInlineCall;
  static constexpr auto Add = DoAdd;
  static constexpr auto Sub = DoSub;
  static constexpr auto Mul = DoMulZTL;
  static constexpr auto Div = DoDiv;
  static constexpr auto Mod = DoModEntry;
  static constexpr auto And = DoAnd;
  static constexpr auto Or = DoOr;
  static constexpr auto Xor = DoXor;
  static constexpr auto Neg = DoNeg;
  static constexpr auto Plus = DoPlus;
  static constexpr auto LNot = DoLNot;
  static constexpr auto BNot = DoBNot;
  static constexpr auto Shl = DoShl;
  static constexpr auto Shr = DoShr;
  static constexpr auto Sar = DoSar;
  static constexpr auto Less = DoLess;
  static constexpr auto LessEqual = DoLessEqual;
  static constexpr auto Greater = DoGreater;
  static constexpr auto GreaterEqual = DoGreaterEqual;
  static constexpr auto Equal = DoEqual;
  static constexpr auto NotEqual = DoNotEqual;
  static constexpr auto Truth = DoTruth;
  static constexpr auto GetVariable = GetVariableZTL;
  static constexpr auto GetProperty = GetPropertyZTL;
  static constexpr auto SetVariable = SetVariableZTL;
  static constexpr auto SetProperty = SetPropertyZTL;
  static constexpr auto GetArgument = GetArgumentZTL;
  static constexpr auto SetArgument = SetArgumentZTL;
};

template <>
struct Language<true> {
  static constexpr EntryRoutine kOwnEntry = InvokeJSFunctionObject;
  static constexpr void (*BeginCall)(VMCallContext&, ztval&, CScriptRef*, CallContext&) = BeginInlineCallJS;
  static constexpr auto EndCall = EndInlineCall;
  static constexpr auto Add = DoAddJS;
  static constexpr auto Sub = DoSubJS;
  static constexpr auto Mul = DoMulJS;
  static constexpr auto Div = DoDivJS;
  static constexpr auto Mod = DoModJS;
  static constexpr auto And = DoAndJS;
  static constexpr auto Or = DoOrJS;
  static constexpr auto Xor = DoXorJS;
  static constexpr auto Neg = DoNegJS;
  static constexpr auto Plus = DoPlusJS;
  static constexpr auto LNot = DoLNotJS;
  static constexpr auto BNot = DoBNotJS;
  static constexpr auto Shl = DoShlJS;
  static constexpr auto Shr = DoUShrJS;  // SHR is >>> in JavaScript
  static constexpr auto Sar = DoShrJS;   // and SAR is >>
  static constexpr auto Less = DoLessJS;
  static constexpr auto LessEqual = DoLessEqualJS;
  static constexpr auto Greater = DoGreaterJS;
  static constexpr auto GreaterEqual = DoGreaterEqualJS;
  static constexpr auto Equal = DoEqualJS;
  static constexpr auto NotEqual = DoNotEqualJS;
  static constexpr auto Truth = DoTruthJS;
  static constexpr auto GetVariable = GetVariableJS;
  static constexpr auto GetProperty = GetPropertyJS;
  static constexpr auto SetVariable = SetVariableJS;
  static constexpr auto SetProperty = SetPropertyJS;
  static constexpr auto GetArgument = GetArgumentJS;
  static constexpr auto SetArgument = SetArgumentJS;
};

// How far a handler advances: the length, from the opcode list, of the instruction at hand, which is one of
// the opcodes named. Fixed lengths fold to constants.
template <Op kOp, Op... kOthers>
inline uint32_t Advance(uint32_t w) {
  if constexpr (sizeof...(kOthers) == 0) {
    ZT_ASSERT(OpOf(w) == static_cast<uint8_t>(kOp));
    return LengthOf(InfoOf(kOp).length, w);
  } else {
    return OpOf(w) == static_cast<uint8_t>(kOp) ? LengthOf(InfoOf(kOp).length, w) : Advance<kOthers...>(w);
  }
}

// A JavaScript number held in the word itself (an int32 or an inline double) as a double.
[[gnu::always_inline]] inline bool InlineNumber(ztval v, double* out) {
  if (Is(v, ValueKind::Int32)) {
    *out = AsInt32(v);
    return true;
  }
  if (IsInlineDouble(v)) {
    *out = AsInlineDouble(v);
    return true;
  }
  return false;
}

// Fast path of the six comparisons: two int32s, two inline doubles, or an int32 beside an inline double
// (number_fast_paths.h). `epsilon` is the VM's real-comparison epsilon, which the loop reaches without a
// call; it is read only for the script language's reals. Answers 1 or 0, or -1 to leave the pair to the
// slow path.
template <bool kJS, Op kOp>
[[gnu::always_inline]] inline int CompareInline(ztval a, ztval b, const double* epsilon) {
  if (Is(a, ValueKind::Int32) && Is(b, ValueKind::Int32)) [[likely]] {
    return CompareInt32s<kOp>(AsInt32(a), AsInt32(b));
  }
  if (IsInlineDouble(a) && IsInlineDouble(b)) {
    return CompareReals<kJS, kOp>(AsInlineDouble(a), AsInlineDouble(b), kJS ? 0.0 : *epsilon);
  }
  double x, y;
  if (InlineNumber(a, &x) && InlineNumber(b, &y)) return CompareMixed<kJS, kOp>(x, y, kJS ? 0.0 : *epsilon);
  return -1;
}

// PGET and PGET_A off their fast paths (the data entry, a built-in variable's direct form), out of the loop:
// the language's named read through the cache.
template <bool kJS>
[[gnu::noinline]] ztval GetNamed(bool variable, ztval object, KeyId name, PropertyCache* cache) {
  using L = Language<kJS>;
  return variable ? L::GetVariable(object, name, cache) : L::GetProperty(object, name, cache);
}

// PSET and PSET_A off their fast paths, the same way.
template <bool kJS>
[[gnu::noinline]] void SetNamed(bool variable, ztval value, ztval object, KeyId name, PropertyCache* cache) {
  using L = Language<kJS>;
  if (variable) {
    L::SetVariable(value, object, name, cache);
  } else {
    L::SetProperty(value, object, name, cache);
  }
}

// A comparison's flag: the fast path inline, else the language's slow path, with the frame's position
// written back first because it can throw or run script.
template <bool kJS, Op kOp>
[[gnu::always_inline]] inline uint8_t CompareValues(CallFrame* frame, const uint32_t* pc, ztval a, ztval b,
                                                    const double* epsilon) {
  int result = CompareInline<kJS, kOp>(a, b, epsilon);
  if (result < 0) [[unlikely]] {
    frame->pc = pc;
    using L = Language<kJS>;
    if constexpr (kOp == Op::LT) result = L::Less(a, b);
    if constexpr (kOp == Op::LE) result = L::LessEqual(a, b);
    if constexpr (kOp == Op::GT) result = L::Greater(a, b);
    if constexpr (kOp == Op::GE) result = L::GreaterEqual(a, b);
    if constexpr (kOp == Op::EQ) result = L::Equal(a, b);
    if constexpr (kOp == Op::NE) result = L::NotEqual(a, b);
  }
  return static_cast<uint8_t>(result);
}

// A comparison and the branch after it in one dispatch: the flag is set as the comparison sets it, and the
// branch's word (which stays an instruction of its own, so that jumps to it find it) gives the target. The
// checked loops run the comparison alone, so that the branch gets its own step check. Answers the next pc.
template <bool kJS, bool kDebug, Op kCompare, Op kBranch>
[[gnu::always_inline]] inline const uint32_t* CompareAndBranch(CallFrame* frame, const uint32_t* pc, uint32_t w,
                                                               const ztval* r, const double* epsilon) {
  static_assert(kBranch == Op::BT || kBranch == Op::BF);
  const uint8_t flag = CompareValues<kJS, kCompare>(frame, pc, r[OperandA(w)], r[OperandB(w)], epsilon);
  frame->condition = flag;
  if constexpr (kDebug) return pc + 1;
  if ((flag == 1) == (kBranch == Op::BT)) return frame->code_base + OperandW(pc[1]);
  return pc + 2;
}

// What SET_1_ARG, SET_2_ARGS or SET_3_ARGS (the instruction word w) stages: one to three registers.
template <Op kOp>
[[gnu::always_inline]] inline void StageRegisters(CallFrame* frame, const ztval* r, uint32_t w) {
  static_assert(kOp == Op::SET_1_ARG || kOp == Op::SET_2_ARGS || kOp == Op::SET_3_ARGS);
  frame->staged_count = kOp == Op::SET_1_ARG ? 1 : kOp == Op::SET_2_ARGS ? 2 : 3;
  frame->staged[0] = r[OperandA(w)];
  if constexpr (kOp != Op::SET_1_ARG) frame->staged[1] = r[OperandB(w)];
  if constexpr (kOp == Op::SET_3_ARGS) frame->staged[2] = r[OperandC(w)];
}

// The function object a callee word designates: ValueAsFunction's fast path inline, with CScriptRef's type
// tag as the loop read it once.
[[gnu::always_inline]] inline CScriptRef* FunctionOfCallee(ztval f, uint16_t function_tag) {
  if (QXObjectBase* o = ValueAsObject(f); o != nullptr && IsBareFunctionObject(o, function_tag)) [[likely]] {
    return static_cast<CScriptRef*>(o);
  }
  return ValueAsFunction(f);
}

// Fast path of IGETZ and ISETZ: the container word is a script-language array native itself (not an object
// standing for one) with a dense store. Null sends the instruction to its slow path.
[[gnu::always_inline]] inline ZTLArray* DenseZTLArrayOf(ztval container) {
  TracedGCBase* native = ValueAsTaggedNative(container);
  if (!native || native->type_tag() != ZTLArray::GetTypeTag()) return nullptr;
  auto* array = static_cast<ZTLArray*>(native);
  return array->storage.kind == ArrayStorage::kDense ? array : nullptr;
}

}  // namespace

namespace bytecode {

// The debug loops' check before an instruction while a step is requested: stops (pausing in the debugger)
// when the step has reached where its kind asks. The frame's pc is the instruction about to run.
void StepCheck(Interpreter& in, CallFrame* frame);

// One loop for every variant (kDebug: the checked loop, which serves an attached debugger and a step
// budget). pc, registers and constants live in locals; the frame's pc is written back
// (SYNC) before anything that can throw or change frames, so the handler search sees the right position.
// Not inlined: stack traces find the loop's invocations by this routine's name among the native frames.
template <bool kJS, bool kDebug>
[[gnu::noinline]] ztval Interpret(Interpreter& in, FunctionCode* fn, ztval self, ztval callee, int32_t argc,
                                  const ztval* argv) {
  using L = Language<kJS>;
  // Every entry from native code: the native stack must have room, and the frames count toward the
  // same depth limit as the loop's own calls (PushFrame).
  CheckNativeStackAtEntry();
  const uint32_t base = in.GetFrameCount();
  CallFrame* frame = in.PushFrame();
  EntryGuard guard(in, base);
  // The realm's global object does not change while scripts run.
  QXObjectBase* global_object = GetVMRealm().global_object;
  const ztval global = global_object ? MakeObjectValue(global_object) : kUndefinedValue;
  const uint16_t function_tag = CScriptRef::GetTypeTag();
  // The VM state outlives the loop: its call context and epsilon are reached through pointers taken here
  // (scripts may change the epsilon, so it is read where it is used).
  VMState& vm_state = GetVMState();
  VMCallContext* const context = &vm_state.call_context;
  const double* const real_epsilon = &vm_state.real_epsilon;
  frame->Init(&in, fn, self, callee, argc, argv, global, context->current_other);
  frame->saved_context = CallContext{};
  // The frame this invocation entered with: a return from it leaves the loop.
  CallFrame* const entry_frame = frame;

  // pc and the registers live in locals; the constants and the condition flag are read through the frame,
  // where a call or a slow path finds the flag without a write-back.
  const uint32_t* pc;
  ztval* r;
  ztval result;  // RET's and RETV's
  auto load = [&] {
    pc = frame->pc;
    r = frame->registers;
  };
  // A jump to the target; in the checked loops, one that goes back counts a step while the budget is on.
  // Whether it is on is read once per loop entry.
  const bool counting_steps = kDebug && in.counting_steps();
  auto jump = [&](uint32_t target) {
    const uint32_t* to = frame->code_base + target;
    if (counting_steps && to <= pc) [[unlikely]] {
      frame->pc = pc;
      in.CountStep();
    }
    pc = to;
  };

// The debug loops check the step kind before every instruction; the normal loops pay nothing.
#define ZT_STEP_CHECK()                                                             \
  if constexpr (kDebug) {                                                           \
    if (in.step_request.kind != StepKind::None) [[unlikely]] {                      \
      frame->pc = pc;                                                               \
      StepCheck(in, frame);                                                         \
    }                                                                               \
  }

  for (;;) {
    try {
      load();
#if defined(ZT_SWITCH_DISPATCH)
      // The switch is over the enum and warns for a missing opcode even beside its default.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch-enum"
#define ZT_LABEL(name) case Op::name:
#define ZT_DISPATCH() continue
#define ZT_GO_ON_TO(name) continue  // the dispatch runs it
      for (;;) {
        ZT_STEP_CHECK();
        uint32_t w = *pc;
        switch (static_cast<Op>(OpOf(w))) {
#else
      // One entry per byte value: the opcodes and the forms in number order, then the bytes past the last
      // form, which lead to the unreachable error.
#define ZT_I1 &&op_INVALID,
#define ZT_I2 ZT_I1 ZT_I1
#define ZT_I4 ZT_I2 ZT_I2
#define ZT_I8 ZT_I4 ZT_I4
#define ZT_I16 ZT_I8 ZT_I8
      static const void* const kTable[] = {
#define ZT_OPCODE(name, number, length, language, other_language_error) &&op_##name,
#define ZT_FORM(name, number, first, second) &&op_##name,
#define ZT_LOOP(name, number, branch) &&op_##name,
#include "script/opcodes.def"
#undef ZT_LOOP
#undef ZT_FORM
#undef ZT_OPCODE
          ZT_I16 ZT_I16 ZT_I16 ZT_I16 ZT_I16 ZT_I16 ZT_I16 ZT_I16 ZT_I16 ZT_I4 ZT_I2 ZT_I1
      };
#undef ZT_I16
#undef ZT_I8
#undef ZT_I4
#undef ZT_I2
#undef ZT_I1
      static_assert(std::size(kTable) == 256, "the filler must take the table to 256 entries");
#define ZT_LABEL(name) op_##name:
#define ZT_DISPATCH() \
  ZT_STEP_CHECK();    \
  w = *pc;            \
  goto* kTable[OpOf(w)]
// Runs the instruction at pc, known to be `name`, without a dispatch (the normal loops only).
#define ZT_GO_ON_TO(name) \
  w = *pc;                \
  goto op_##name
      {
        uint32_t w;
        ZT_DISPATCH();
#endif
// A handler's label; in the loops of the language an opcode does not run in, it raises the opcode's error.
#define ZT_CASE(name) \
  ZT_LABEL(name)      \
  if constexpr (!RunsIn(Op::name, kJS)) goto other_language;
// Advances past the instruction (of one of the named opcodes) by its length in the opcode list.
#define ZT_NEXT(...)              \
  pc += Advance<__VA_ARGS__>(w); \
  ZT_DISPATCH()
#define SYNC() frame->pc = pc
#define RA r[OperandA(w)]
#define RB r[OperandB(w)]
#define RC r[OperandC(w)]

        ZT_CASE(SET_1_ARG) {
          StageRegisters<Op::SET_1_ARG>(frame, r, w);
          ZT_NEXT(Op::SET_1_ARG);
        }
        ZT_CASE(SET_2_ARGS) {
          StageRegisters<Op::SET_2_ARGS>(frame, r, w);
          ZT_NEXT(Op::SET_2_ARGS);
        }
        ZT_CASE(SET_3_ARGS) {
          StageRegisters<Op::SET_3_ARGS>(frame, r, w);
          ZT_NEXT(Op::SET_3_ARGS);
        }
        ZT_CASE(SET_N_ARGS) {
          const uint32_t n = OperandA(w);
          ztval* staged = StageArguments(frame, n);
          const auto* bytes = reinterpret_cast<const uint8_t*>(pc) + 2;
          for (uint32_t i = 0; i < n; ++i) staged[i] = r[bytes[i]];
          ZT_NEXT(Op::SET_N_ARGS);
        }
        ZT_CASE(LDC) {
          RA = frame->constants[OperandW(w)];
          ZT_NEXT(Op::LDC);
        }
        // Fast paths: two int32s or two numbers; the rest goes to the slow paths. The script language's
        // int32 sums wrap; JavaScript's are numbers.
        ZT_CASE(ADD) {
          const ztval a = RB, b = RC;
          if (Is(a, ValueKind::Int32) && Is(b, ValueKind::Int32)) {
            const auto x = AsInt32(a), y = AsInt32(b);
            RA = kJS ? MakeRealValue(static_cast<double>(x) + y) : MakeInt32Value(WrappingAdd(x, y));
          } else if (IsInlineDouble(a) && IsInlineDouble(b)) {
            RA = MakeRealValue(AsInlineDouble(a) + AsInlineDouble(b));
          } else if (double x, y; kJS && InlineNumber(a, &x) && InlineNumber(b, &y)) {
            RA = MakeRealValue(x + y);  // an int32 and a double, in either order
          } else {
            SYNC();
            RA = L::Add(a, b);
            CollectAtSafePointIfDue();
          }
          ZT_NEXT(Op::ADD);
        }
        ZT_CASE(SUB) {
          const ztval a = RB, b = RC;
          if (Is(a, ValueKind::Int32) && Is(b, ValueKind::Int32)) [[likely]] {
            const auto x = AsInt32(a), y = AsInt32(b);
            RA = kJS ? MakeRealValue(static_cast<double>(x) - y) : MakeInt32Value(WrappingSub(x, y));
          } else if (IsInlineDouble(a) && IsInlineDouble(b)) {
            RA = MakeRealValue(AsInlineDouble(a) - AsInlineDouble(b));
          } else {
            SYNC();
            RA = L::Sub(a, b);
          }
          ZT_NEXT(Op::SUB);
        }
        ZT_CASE(MUL) {
          const ztval a = RB, b = RC;
          if (IsInlineDouble(a) && IsInlineDouble(b)) {
            RA = MakeRealValue(AsInlineDouble(a) * AsInlineDouble(b));
          } else {
            SYNC();
            RA = L::Mul(a, b);
          }
          ZT_NEXT(Op::MUL);
        }
        ZT_CASE(DIV) {
          const ztval a = RB, b = RC;
          if (IsInlineDouble(a) && IsInlineDouble(b)) {
            RA = MakeRealValue(AsInlineDouble(a) / AsInlineDouble(b));
          } else {
            SYNC();
            RA = L::Div(a, b);
          }
          ZT_NEXT(Op::DIV);
        }
        // The comparisons set the frame's flag for the branch that follows.
        ZT_CASE(LT) {
          frame->condition = CompareValues<kJS, Op::LT>(frame, pc, RA, RB, real_epsilon);
          ZT_NEXT(Op::LT);
        }
        ZT_CASE(LE) {
          frame->condition = CompareValues<kJS, Op::LE>(frame, pc, RA, RB, real_epsilon);
          ZT_NEXT(Op::LE);
        }
        ZT_CASE(GT) {
          frame->condition = CompareValues<kJS, Op::GT>(frame, pc, RA, RB, real_epsilon);
          ZT_NEXT(Op::GT);
        }
        ZT_CASE(GE) {
          frame->condition = CompareValues<kJS, Op::GE>(frame, pc, RA, RB, real_epsilon);
          ZT_NEXT(Op::GE);
        }
        ZT_CASE(EQ) {
          frame->condition = CompareValues<kJS, Op::EQ>(frame, pc, RA, RB, real_epsilon);
          ZT_NEXT(Op::EQ);
        }
        ZT_CASE(NE) {
          frame->condition = CompareValues<kJS, Op::NE>(frame, pc, RA, RB, real_epsilon);
          ZT_NEXT(Op::NE);
        }
        // The fused forms, one handler per row of the list: a comparison and its branch; or a constant loaded
        // or an argument list staged, going straight on into the handler of the instruction after it (the
        // checked loops dispatch that one, so that it gets its own step check).
#define ZT_FORM(name, number, first, second)                                                              \
  ZT_CASE(name) {                                                                                         \
    if constexpr (Op::second == Op::BT || Op::second == Op::BF) {                                         \
      pc = CompareAndBranch<kJS, kDebug, Op::first, Op::second>(frame, pc, w, r, real_epsilon);           \
      ZT_DISPATCH();                                                                                      \
    } else {                                                                                              \
      if constexpr (Op::first == Op::LDC) {                                                               \
        RA = frame->constants[OperandW(w)];                                                               \
      } else {                                                                                            \
        StageRegisters<Op::first>(frame, r, w);                                                           \
      }                                                                                                   \
      ++pc;                                                                                               \
      if constexpr (kDebug) {                                                                             \
        ZT_DISPATCH();                                                                                    \
      } else {                                                                                            \
        ZT_GO_ON_TO(second);                                                                              \
      }                                                                                                   \
    }                                                                                                     \
  }
        // The loop forms: a taken branch runs the loop on unboxed numbers in a normal loop, and is a plain
        // branch in a checked one (which counts it as a step).
#define ZT_LOOP(name, number, branch)                                                                      \
  ZT_CASE(name) {                                                                                          \
    if ((frame->condition == 1) == (Op::branch == Op::BT) || Op::branch == Op::B) {                         \
      if constexpr (kDebug) {                                                                              \
        jump(OperandW(w));                                                                                 \
      } else {                                                                                             \
        pc = frame->code_base +                                                                            \
             RunNumericLoop<kJS>(*frame->function, OperandA(w), r, frame->condition, *real_epsilon);       \
      }                                                                                                    \
      ZT_DISPATCH();                                                                                       \
    }                                                                                                      \
    ZT_NEXT(Op::name);                                                                                     \
  }
#include "script/opcodes.def"
#undef ZT_LOOP
#undef ZT_FORM
        ZT_CASE(B) {
          jump(OperandW(w));
          ZT_DISPATCH();
        }
        ZT_CASE(BT) {
          if (frame->condition == 1) {
            jump(OperandW(w));
            ZT_DISPATCH();
          }
          ZT_NEXT(Op::BT);
        }
        ZT_CASE(BF) {
          if (frame->condition != 1) {
            jump(OperandW(w));
            ZT_DISPATCH();
          }
          ZT_NEXT(Op::BF);
        }
        ZT_CASE(BJ) {
          // An index outside the table (or a word that is not an int32) goes on after the table, so a bad
          // selector can never read past the instruction.
          const auto i = static_cast<uint32_t>(GetSwitchIndex(RA));
          if (i < OperandW(w)) {
            const auto* table = reinterpret_cast<const uint16_t*>(pc + 1);
            jump(table[i]);
            ZT_DISPATCH();
          }
          ZT_NEXT(Op::BJ);
        }
        // The two call forms differ only in where the callee and this come from, and in their length.
#define ZT_CALL(kStatic, target, this_word)                                                                  \
  {                                                                                                           \
    SYNC();                                                                                                   \
    /* Fast path: the callee runs in this loop, reading its arguments from our staging area. The other */     \
    /* paths read the callee and this again, so that nothing of this one stays live across their calls. */    \
    {                                                                                                         \
      const ztval f = target;                                                                                 \
      CScriptRef* fo = FunctionOfCallee(f, function_tag);                                                     \
      FunctionCode* code = fo && fo->entry() == L::kOwnEntry ? CompiledCodeOf(fo) : nullptr;                  \
      CallFrame* plain = code ? in.PushPlainCall(frame, code, fo, this_word, f, global, *context, r) : nullptr; \
      if (plain) [[likely]] {                                                                                 \
        frame = plain;                                                                                        \
        pc = frame->pc;                                                                                       \
        ZT_DISPATCH();                                                                                        \
      }                                                                                                       \
    }                                                                                                         \
    const ztval f = target;                                                                                   \
    const ztval this_value = this_word;                                                                       \
    CScriptRef* fo = FunctionOfCallee(f, function_tag);                                                       \
    FunctionCode* code = fo && fo->entry() == L::kOwnEntry ? CompiledCodeOf(fo) : nullptr;                    \
    if (code) {                                                                                               \
      /* A push past the depth limit raises here, with the call context already the callee's, as if the */    \
      /* callee's first instruction had raised. */                                                            \
      ztval callee_self = this_value;                                                                         \
      CallFrame* caller = frame;                                                                              \
      CallFrame* callee_frame;                                                                                \
      if (CallFrame* next = in.NextFrameInsideGate(frame)) [[likely]] {                                       \
        L::BeginCall(*context, callee_self, fo, next->saved_context);                                         \
        callee_frame = in.PushInsideGate(next);                                                               \
      } else {                                                                                                \
        CallContext saved;                                                                                    \
        L::BeginCall(*context, callee_self, fo, saved);                                                       \
        callee_frame = in.PushFrame(frame);                                                                   \
        callee_frame->saved_context = saved;                                                                  \
      }                                                                                                       \
      /* A set-up that raises leaves the caller innermost, raising at its call. */                            \
      r = callee_frame->Init(&in, code, callee_self, f, static_cast<int32_t>(caller->staged_count),           \
                             caller->staged, global, context->current_other);                                 \
      frame = callee_frame;                                                                                   \
      pc = frame->pc;                                                                                         \
      ZT_DISPATCH();                                                                                          \
    }                                                                                                         \
    if (kStatic && (fo == nullptr || fo->entry() == nullptr)) [[unlikely]] {                                  \
      RaiseInvalidLinkedCallTarget(*frame->function, static_cast<uint16_t>(pc[1]));                          \
    }                                                                                                         \
    /* Fast path: a builtin, already resolved, is entered without its word being looked up again. */          \
    const int32_t staged_count = static_cast<int32_t>(frame->staged_count);                                   \
    const ztval result = fo && fo->entry() == InvokeFunctionObject                                            \
                             ? InvokeResolvedFunctionObject(this_value, fo, f, staged_count, frame->staged)   \
                             : CallValue(this_value, f, staged_count, frame->staged);                         \
    r = frame->registers; /* unchanged, but the call may have grown nothing else we cache */                  \
    RA = result;                                                                                              \
    frame->staged_count = 0;                                                                                  \
    CollectAtSafePointIfDue();                                                                                \
  }
        ZT_CASE(STATIC_CALL) {
          ZT_CALL(true, frame->constants[static_cast<uint16_t>(pc[1])], RB);
          ZT_NEXT(Op::STATIC_CALL);
        }
        ZT_CASE(CALL) {
          ZT_CALL(false, RB, RC);
          ZT_NEXT(Op::CALL);
        }
#undef ZT_CALL
        ZT_CASE(RETV) {
          result = kUndefinedValue;
          goto return_result;
        }
        ZT_CASE(RET) {
          result = RA;
        return_result:
          if (frame == entry_frame) {
            // Stepping off the end of the last script frame stops at the next instruction run anywhere.
            if constexpr (kDebug) {
              if (in.step_request.kind != StepKind::None && in.GetFrameCount() == 1) {
                in.step_request.kind = StepKind::Pause;
              }
            }
            in.PopFrame();
            return result;
          }
          L::EndCall(*context, frame->saved_context);
          frame = in.PopFrame(frame);
          load();
          w = *pc;  // the caller's call instruction, which the return completes
          RA = result;
          frame->staged_count = 0;
          ZT_NEXT(Op::STATIC_CALL, Op::CALL);
        }
        ZT_CASE(MOD) { SYNC(); RA = L::Mod(RB, RC); ZT_NEXT(Op::MOD); }
        ZT_CASE(AND) { SYNC(); RA = L::And(RB, RC); ZT_NEXT(Op::AND); }
        ZT_CASE(OR) { SYNC(); RA = L::Or(RB, RC); ZT_NEXT(Op::OR); }
        ZT_CASE(XOR) { SYNC(); RA = L::Xor(RB, RC); ZT_NEXT(Op::XOR); }
        ZT_CASE(NEG) { SYNC(); RA = L::Neg(RB); ZT_NEXT(Op::NEG); }
        ZT_CASE(PLUS) { SYNC(); RA = L::Plus(RB); ZT_NEXT(Op::PLUS); }
        ZT_CASE(LNOT) { SYNC(); RA = L::LNot(RB); ZT_NEXT(Op::LNOT); }
        ZT_CASE(BNOT) { SYNC(); RA = L::BNot(RB); ZT_NEXT(Op::BNOT); }
        ZT_CASE(SHL) { SYNC(); RA = L::Shl(RB, RC); ZT_NEXT(Op::SHL); }
        ZT_CASE(SHR) { SYNC(); RA = L::Shr(RB, RC); ZT_NEXT(Op::SHR); }
        ZT_CASE(SAR) { SYNC(); RA = L::Sar(RB, RC); ZT_NEXT(Op::SAR); }
        ZT_CASE(MOV) {
          RA = RB;
          ZT_NEXT(Op::MOV);
        }
        ZT_CASE(MOVCC) {
          RA = MakeBoolValue(frame->condition == 1);
          ZT_NEXT(Op::MOVCC);
        }
        ZT_CASE(TOCC) {
          SYNC();
          frame->condition = static_cast<uint8_t>(L::Truth(RA));
          ZT_NEXT(Op::TOCC);
        }
        ZT_CASE(IDIV) {
          SYNC();
          RA = DoIDiv(RB, RC);
          ZT_NEXT(Op::IDIV);
        }
        ZT_CASE(PGET_A) ZT_CASE(PGET) {
          {
            const ztval object = RB;
            PropertyCache* cache = &frame->property_caches[pc[2]];
            QXObjectBase* o = ValueAsObject(object);
            if (o && o->shape() == cache->shape) [[likely]] {
              RA = o->RawSlotValue(static_cast<int32_t>(cache->slot));
              ZT_NEXT(Op::PGET_A, Op::PGET);
            }
            if constexpr (kJS) {
              // A string primitive's "length" or String.prototype data ("abc".length, s.charCodeAt).
              const ztval v = CachedStringRead(object, cache);
              if (v != kUnsetValue) [[likely]] {
                RA = v;
                ZT_NEXT(Op::PGET_A, Op::PGET);
              }
            }
            // A built-in variable's direct form, which neither raises nor runs script.
            if (o && cache->direct_get && CachedAccessor(o, cache)) {
              // A field the receiver's native holds, read in place (the receiver has the methods the distance
              // was found for); a receiver without its native takes the direct form.
              if (const int32_t field = cache->direct_field; field >= 0) {
                const ztval inner = o->internal_value();
                if (const void* native = Is(inner, ValueKind::Pointer) ? GetValuePointer(inner) : nullptr) {
                  float f;
                  std::memcpy(&f, static_cast<const char*>(native) + field, sizeof f);
                  RA = MakeRealValue(static_cast<double>(f));
                  ZT_ASSERT(RA == cache->direct_get(o));
                  ZT_NEXT(Op::PGET_A, Op::PGET);
                }
              }
              const ztval v = cache->direct_get(o);
              if (v != kUnsetValue) [[likely]] {
                RA = v;
                ZT_NEXT(Op::PGET_A, Op::PGET);
              }
            }
          }
          // The operands are read again here, so that the paths above keep nothing across their calls.
          SYNC();
          RA = GetNamed<kJS>(OpOf(w) == static_cast<uint8_t>(Op::PGET_A), RB, static_cast<KeyId>(pc[1]),
                             &frame->property_caches[pc[2]]);
          ZT_NEXT(Op::PGET_A, Op::PGET);
        }
        ZT_CASE(PSET_A) ZT_CASE(PSET) {
          {
            const ztval object = RB;
            PropertyCache* cache = &frame->property_caches[pc[2]];
            QXObjectBase* o = ValueAsObject(object);
            if (o && o->shape() == cache->shape) [[likely]] {
              o->SetSlotValue(static_cast<int32_t>(cache->slot), RA);
              ZT_NEXT(Op::PSET_A, Op::PSET);
            }
            SYNC();
            // A built-in variable's direct form, which refuses a value or receiver before doing anything.
            if (o && cache->direct_set && CachedAccessor(o, cache) && cache->direct_set(o, RA)) [[likely]] {
              ZT_NEXT(Op::PSET_A, Op::PSET);
            }
          }
          // As for PGET, the operands are read again.
          SetNamed<kJS>(OpOf(w) == static_cast<uint8_t>(Op::PSET_A), RA, RB, static_cast<KeyId>(pc[1]),
                        &frame->property_caches[pc[2]]);
          ZT_NEXT(Op::PSET_A, Op::PSET);
        }
        ZT_CASE(IGETZ) {
          const ztval index = r[OpOf(pc[1])];
          if (ZTLArray* array = DenseZTLArrayOf(RC); array && Is(index, ValueKind::Int32) && AsInt32(index) >= 0) {
            const ztval element = array->storage.GetElement(static_cast<uint64_t>(AsInt32(index)));
            if (element != kUnsetValue) [[likely]] {
              RA = element;
              ZT_NEXT(Op::IGETZ);
            }
          }
          SYNC();
          RA = GetIndexedZTL(RB, RC, index);
          ZT_NEXT(Op::IGETZ);
        }
        ZT_CASE(ISETZ) {
          const ztval index = r[OpOf(pc[1])];
          if (ZTLArray* array = DenseZTLArrayOf(RC); array && Is(index, ValueKind::Int32) && AsInt32(index) >= 0 &&
                                                     array->storage.TrySetDense(array, AsInt32(index), RA)) [[likely]] {
            ZT_NEXT(Op::ISETZ);
          }
          SYNC();
          SetIndexedZTL(RA, RB, RC, index);
          ZT_NEXT(Op::ISETZ);
        }
        ZT_CASE(IGETJ) {
          SYNC();
          RA = GetIndexedJS(RB, RC);
          ZT_NEXT(Op::IGETJ);
        }
        ZT_CASE(ISETJ) {
          SYNC();
          SetIndexedJS(RA, RB, RC);
          ZT_NEXT(Op::ISETJ);
        }
        ZT_CASE(PARRAY) {
          SYNC();
          RA = GetArrayProperty(RB, static_cast<KeyId>(pc[1]));
          ZT_NEXT(Op::PARRAY);
        }
        ZT_CASE(IARRAY) {
          SYNC();
          RA = GetArrayElement(RB, RC, r[OpOf(pc[1])]);
          ZT_NEXT(Op::IARRAY);
        }
        ZT_CASE(RARRAY) {
          RA = RequireArrayValue(RB);
          ZT_NEXT(Op::RARRAY);
        }
        ZT_CASE(CALLEE) {
          RA = frame->callee;
          ZT_NEXT(Op::CALLEE);
        }
        ZT_CASE(OTHER) {
          RA = context->current_other;
          ZT_NEXT(Op::OTHER);
        }
        ZT_CASE(CLOSURE_OBJ) {
          // Fast path: the callee has the shape where the environment was found last.
          const PropertyCache& cache = frame->function->closure_cache;
          QXObjectBase* o = ValueAsObject(frame->callee);
          if (o && o->shape() == cache.shape) [[likely]] {
            RA = o->RawSlotValue(static_cast<int32_t>(cache.slot));
            ZT_NEXT(Op::CLOSURE_OBJ);
          }
          SYNC();
          RA = GetClosureEnvironment(frame->callee, &frame->function->closure_cache);
          ZT_NEXT(Op::CLOSURE_OBJ);
        }
        ZT_CASE(CLOSURE_NEW) {
          SYNC();
          RA = NewClosure(RB, RC);
          ZT_NEXT(Op::CLOSURE_NEW);
        }
        ZT_CASE(ARGINIT) {
          const uint16_t i = OperandW(w);
          if (i < frame->argc) [[likely]] {
            RA = frame->argv[i];
          } else {
            RA = kUndefinedValue;
          }
          ZT_NEXT(Op::ARGINIT);
        }
        ZT_CASE(ARGC) {
          RA = MakeInt32Value(frame->argc);
          ZT_NEXT(Op::ARGC);
        }
        ZT_CASE(ARGGET) {
          SYNC();
          RA = L::GetArgument(frame->argv, frame->argc, RB);
          ZT_NEXT(Op::ARGGET);
        }
        ZT_CASE(ARGSET) {
          SYNC();
          // The arguments are the caller's staged list (or the native caller's array), written in place.
          L::SetArgument(const_cast<ztval*>(frame->argv), frame->argc, RA, RB);
          ZT_NEXT(Op::ARGSET);
        }
        ZT_CASE(THROW) {
          SYNC();
          ThrowScriptValue(RA);
        }
        ZT_CASE(TRY_ENTER) {
          TryEnterSave(frame->try_slots[OperandW(w)]);
          ZT_NEXT(Op::TRY_ENTER);
        }
        ZT_CASE(TRY_RESTORE) {
          TryRestore(frame->try_slots[OperandW(w)]);
          ZT_NEXT(Op::TRY_RESTORE);
        }
        ZT_CASE(IN) {
          SYNC();
          frame->condition = static_cast<uint8_t>(DoInJS(RA, RB));
          ZT_NEXT(Op::IN);
        }
        ZT_CASE(TYPE_EQ) {
          SYNC();
          frame->condition = static_cast<uint8_t>(DoStrictEqualJS(RA, RB));
          ZT_NEXT(Op::TYPE_EQ);
        }
        ZT_CASE(TYPE_NE) {
          SYNC();
          frame->condition = static_cast<uint8_t>(DoStrictNotEqualJS(RA, RB));
          ZT_NEXT(Op::TYPE_NE);
        }
        ZT_CASE(MAPPED_ARGS) {
          SYNC();
          // The parameter names are staged like arguments, then the staging is cleared again.
          const uint32_t n = OperandC(w);
          ztval* names = StageArguments(frame, n);
          const auto* indexes = reinterpret_cast<const uint16_t*>(pc + 1);
          for (uint32_t i = 0; i < n; ++i) names[i] = frame->constants[indexes[i]];
          const ztval arguments = MakeMappedArguments(frame->callee, RB, static_cast<int32_t>(n), names, frame->argc,
                                                      frame->argv);
          frame->staged_count = 0;
          RA = arguments;
          ZT_NEXT(Op::MAPPED_ARGS);
        }
        ZT_CASE(UNMAPPED_ARGS) {
          SYNC();
          RA = MakeUnmappedArguments(frame->argc, frame->argv);
          ZT_NEXT(Op::UNMAPPED_ARGS);
        }
        ZT_CASE(MOV_TO_U16) {
          r[OperandW(w)] = RA;
          ZT_NEXT(Op::MOV_TO_U16);
        }
        ZT_CASE(MOV_FROM_U16) {
          RA = r[OperandW(w)];
          ZT_NEXT(Op::MOV_FROM_U16);
        }
        ZT_CASE(BREAKPOINT_START) {
          // Report the stop, then run the displaced instruction from its saved copy, unless the pause
          // removed the breakpoint and the instruction stands restored at the pc.
          SYNC();
          in.step_request.kind = StepKind::None;
          if (InterpreterDebugState* state = in.debug_state.get()) state->Break(0x10000u | OperandW(w));
          w = *pc;
          if (OpOf(w) == static_cast<uint8_t>(Op::BREAKPOINT_START)) {
            InterpreterDebugState* state = in.debug_state.get();
            const uint32_t* copy = state ? state->SavedCopy(static_cast<uint16_t>(OperandW(w))) : nullptr;
            if (!copy) RaiseError(kUnreachableOp);
            frame->breakpoint_return = pc;
            pc = copy;
          }
          ZT_DISPATCH();
        }
        ZT_CASE(BREAKPOINT_END) {
          pc = frame->breakpoint_return + OperandW(w);
          frame->breakpoint_return = nullptr;
          ZT_DISPATCH();
        }
        ZT_CASE(UNREACHABLE) {
#if !defined(ZT_SWITCH_DISPATCH)
        op_INVALID:
#else
        default:
#endif
          // The words after a patched instruction's first, and any opcode the loader never produces.
          SYNC();
          RaiseError(kUnreachableOp);
        }
      other_language: {
        SYNC();
        RaiseError(kOpInfo[OpOf(w)].other_language_error);
      }
#if defined(ZT_SWITCH_DISPATCH)
        }
      }
#pragma GCC diagnostic pop
#else
      }
#endif
#undef ZT_LABEL
#undef ZT_CASE
#undef ZT_DISPATCH
#undef ZT_GO_ON_TO
#undef ZT_STEP_CHECK
#undef ZT_NEXT
#undef SYNC
#undef RA
#undef RB
#undef RC
    } catch (const ZTScriptException&) {
      if constexpr (!kJS) NoteUndefinedOperand(*frame);
      // Entering a handler is a step: a handler that leads back into its own region cannot loop
      // forever once the budget is spent.
      if (in.counting_steps()) [[unlikely]] in.CountStep();
      // Innermost frame first; frames without a handler are popped up to the entry frame.
      for (;;) {
        // While stepping, an exception stops at the handler of the step's frame or of one inside it.
        if constexpr (kDebug) {
          if (in.step_request.kind != StepKind::None && in.GetFrameCount() - 1 >= in.step_request.frame_index) {
            in.step_request.kind = StepKind::Pause;
          }
        }
        if (FindHandler<kJS>(frame)) break;
        if (frame == entry_frame) throw;
        frame = in.PopFrame();
      }
    }
  }
}

// Each variant is built once: the unchecked ones in interpreter_loops.cpp, the checked ones in
// interpreter_checked_loops.cpp.
extern template ztval Interpret<false, false>(Interpreter& in, FunctionCode* fn, ztval self, ztval callee,
                                            int32_t argc, const ztval* argv);
extern template ztval Interpret<true, false>(Interpreter& in, FunctionCode* fn, ztval self, ztval callee,
                                            int32_t argc, const ztval* argv);
extern template ztval Interpret<false, true>(Interpreter& in, FunctionCode* fn, ztval self, ztval callee,
                                            int32_t argc, const ztval* argv);
extern template ztval Interpret<true, true>(Interpreter& in, FunctionCode* fn, ztval self, ztval callee,
                                            int32_t argc, const ztval* argv);

}  // namespace bytecode

}  // namespace zt
