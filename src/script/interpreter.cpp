// The interpreter loop: frames, registers, calls and returns, the core instructions and the handler
// search. One template serves every loop variant (language × debug).
#include "script/interpreter.h"

#include <cstring>
#include <new>

#include "core/assert.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "script/operators.h"
#include "script/slow_paths.h"

namespace zt {

// ---- Register stack

ztval* RegisterStack::Alloc(uint32_t n) {
  if (used + n <= capacity) {
    ztval* words = chunk + used;
    used += n;
    return words;
  }
  if (chunk) retired.push_back({chunk, capacity, used});
  capacity = n > kChunkWords ? n : kChunkWords;
  chunk = static_cast<ztval*>(MemoryManager::AllocArray(sizeof(ztval), capacity, 1, __FILE__, __LINE__, true));
  used = n;
  return chunk;
}

void RegisterStack::Release(ztval* frame_registers) {
  used = static_cast<uint32_t>(frame_registers - chunk);
  if (used == 0 && !retired.empty()) {
    MemoryManager::Free(chunk);
    const Chunk previous = retired.back();
    retired.pop_back();
    chunk = previous.words;
    capacity = previous.capacity;
    used = previous.used;
  }
}

void RegisterStack::FreeAll() {
  for (const Chunk& c : retired) MemoryManager::Free(c.words);
  retired.clear();
  MemoryManager::Free(chunk);
  chunk = nullptr;
  capacity = used = 0;
}

// ---- Frames

void CallFrame::Init(Interpreter* in, FunctionCode* fn, ztval self, ztval callee_word, int32_t count,
                     const ztval* args) {
  interpreter = in;
  function = fn;
  callee = callee_word;
  argc = count;
  argv = args;
  condition = 0;
  staging_overflow.clear();
  staged_count = 0;
  staged = staging;
  saved_context = CallContext{};
  breakpoint_return = nullptr;
  cached_line = -1;
  if (fn->links_pending) fn->ResolveGlobalLinks();
  registers = in->registers_.Alloc(fn->register_count);
  for (uint32_t i = 0; i < fn->register_count; ++i) registers[i] = kUndefinedValue;
  registers[0] = self;
  registers[1] = GetVMCallContext().current_other;
  QXObjectBase* global = GetVMRealm().global_object;
  registers[2] = global ? MakeObjectValue(global) : kUndefinedValue;
  code_base = fn->code.data();
  pc = code_base;
  constants = fn->constants.data();
  property_caches = fn->property_caches.data();
  try_slots.assign(fn->try_slot_count, TrySlot{kUndefinedValue, 0, nullptr});
}

int32_t CallFrame::GetLine() const {
  const uint32_t* at = breakpoint_return ? breakpoint_return : pc;
  return function->FindLine(static_cast<uint32_t>(at - code_base));
}

Interpreter::Interpreter() = default;

Interpreter::~Interpreter() {
  while (frame_count_ > 0) PopFrame();
  registers_.FreeAll();
}

void Interpreter::EnsureRegisterStack() {
  if (!registers_.chunk) {
    registers_.Alloc(0);
  }
}

CallFrame* Interpreter::PushFrame() {
  const uint32_t k = frame_count_;
  if (k % kFramesPerBlock == 0 && k / kFramesPerBlock == blocks_.size()) {
    if (blocks_.capacity() == blocks_.size()) blocks_.reserve(blocks_.empty() ? 8 : blocks_.size() * 2);
    blocks_.push_back(std::make_unique<CallFrame[]>(kFramesPerBlock));
  }
  frame_count_ = k + 1;
  return FrameAt(k);
}

CallFrame* Interpreter::PopFrame() {
  CallFrame* frame = FrameAt(--frame_count_);
  registers_.Release(frame->registers);
  frame->staging_overflow = {};
  frame->try_slots = {};
  return frame_count_ ? FrameAt(frame_count_ - 1) : nullptr;
}

FrameInfo Interpreter::GetFrameInfo(uint32_t index) const {
  const CallFrame* frame = FrameAt(index);
  const int32_t line = frame->cached_line != -1 ? frame->cached_line : frame->GetLine();
  return {line, static_cast<int32_t>(index), frame->function};
}

void Interpreter::ResetFrames() {
  if (frame_count_ <= kFramesPerBlock) return;
  while (frame_count_ > 0) PopFrame();
  blocks_.clear();
  blocks_.shrink_to_fit();
}

Interpreter& GetInterpreter() {
  static Interpreter interpreter;  // main thread only; the VM state owns it
  return interpreter;
}

// ---- Calls between script functions

namespace {

CallContext BeginInlineCall(ztval& self, CScriptRef* f) {
  CallContext saved;
  VMCallContext& vm = GetVMCallContext();
  if (!Is(self, ValueKind::Object)) self = MakeObjectValue(ValueToInstanceObject(self));
  if (f->bound_self() != kUndefinedValue) {
    saved.saved_other = vm.current_other;
    saved.restore_other = true;
    vm.current_other = self;
    const ztval bound = f->bound_self();
    self = Is(bound, ValueKind::Object) ? bound : MakeObjectValue(ValueToInstanceObject(bound));
  }
  saved.saved_function = vm.current_function;
  vm.current_function = f;
  return saved;
}

void EndInlineCall(const CallContext& saved) {
  VMCallContext& vm = GetVMCallContext();
  if (saved.restore_other) vm.current_other = saved.saved_other;
  vm.current_function = saved.saved_function;
}

// The thrown value as a catch register sees it: native script errors become error objects.
ztval ThrownValueForCatch() {
  const ztval pending = GetVMErrorState().pending_thrown_value;
  if (QXException* e = ValueAsQXException(pending)) return MakeErrorValue(e->kind(), e->message());
  return pending;
}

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
      if (range.catch_register != kNoCatchRegister) frame->registers[range.catch_register] = ThrownValueForCatch();
      return true;
    }
  }
  return false;
}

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

[[noreturn]] void RaiseOtherLanguageOp(const char* text) { RaiseError(text); }

}  // namespace

namespace bytecode {

// One loop for every variant. pc, registers and constants live in locals; the frame's pc is written back
// (SYNC) before anything that can throw or change frames, so the handler search sees the right position.
template <bool kJS, bool kDebug>
ztval Interpret(Interpreter& in, FunctionCode* fn, ztval self, ztval callee, int32_t argc, const ztval* argv) {
  const uint32_t base = in.GetFrameCount();
  CallFrame* frame = in.PushFrame();
  EntryGuard guard(in, base);
  frame->Init(&in, fn, self, callee, argc, argv);
  int depth = 0;

  const uint32_t* pc;
  ztval* r;
  const ztval* k;
  auto load = [&] {
    pc = frame->pc;
    r = frame->registers;
    k = frame->constants;
  };

  for (;;) {
    try {
      load();
#if defined(ZT_SWITCH_DISPATCH)
#define ZT_CASE(name) case static_cast<uint8_t>(Op::name):
#define ZT_NEXT(n) \
  pc += (n);       \
  continue
#define ZT_DISPATCH() continue
      for (;;) {
        uint32_t w = *pc;
        switch (OpOf(w)) {
#else
      // Every byte value has an entry: the 186 past the last opcode lead to the unreachable error.
#define ZT_I1 &&op_INVALID,
#define ZT_I2 ZT_I1 ZT_I1
#define ZT_I8 ZT_I2 ZT_I2 ZT_I2 ZT_I2
#define ZT_I16 ZT_I8 ZT_I8
      static const void* const kTable[256] = {
#define ZT_OPCODE(name, number) &&op_##name,
#include "script/opcodes.def"
#undef ZT_OPCODE
          ZT_I16 ZT_I16 ZT_I16 ZT_I16 ZT_I16 ZT_I16 ZT_I16 ZT_I16 ZT_I16 ZT_I16 ZT_I16 ZT_I8 ZT_I2
      };
#undef ZT_I16
#undef ZT_I8
#undef ZT_I2
#undef ZT_I1
      static_assert(sizeof(kTable) / sizeof(kTable[0]) == 256);
#define ZT_CASE(name) op_##name:
#define ZT_DISPATCH() \
  w = *pc;            \
  goto* kTable[OpOf(w)]
#define ZT_NEXT(n) \
  pc += (n);       \
  ZT_DISPATCH()
      {
        uint32_t w;
        ZT_DISPATCH();
#endif
#define SYNC() frame->pc = pc
#define RA r[OperandA(w)]
#define RB r[OperandB(w)]
#define RC r[OperandC(w)]

        ZT_CASE(SET_1_ARG) {
          frame->staged_count = 1;
          frame->staged[0] = RA;
          ZT_NEXT(1);
        }
        ZT_CASE(SET_2_ARGS) {
          frame->staged_count = 2;
          frame->staged[0] = RA;
          frame->staged[1] = RB;
          ZT_NEXT(1);
        }
        ZT_CASE(SET_3_ARGS) {
          frame->staged_count = 3;
          frame->staged[0] = RA;
          frame->staged[1] = RB;
          frame->staged[2] = RC;
          ZT_NEXT(1);
        }
        ZT_CASE(SET_N_ARGS) {
          const uint32_t n = OperandA(w);
          if (n > CallFrame::kInlineStaging) {
            if (frame->staging_overflow.size() < n) frame->staging_overflow.resize(n, ztval{0});
            frame->staged = frame->staging_overflow.data();
          }
          const auto* bytes = reinterpret_cast<const uint8_t*>(pc) + 2;
          for (uint32_t i = 0; i < n; ++i) frame->staged[i] = r[bytes[i]];
          frame->staged_count = n;
          ZT_NEXT((n + 5) / 4);
        }
        ZT_CASE(LDC) {
          RA = k[OperandW(w)];
          ZT_NEXT(1);
        }
        // Fast paths: two int32s or two numbers; the rest goes to the slow paths.
        ZT_CASE(ADD) {
          const ztval a = RB, b = RC;
          if (Is(a, ValueKind::Int32) && Is(b, ValueKind::Int32)) {
            RA = MakeInt32Value(static_cast<int32_t>(static_cast<uint32_t>(AsInt32(a)) + static_cast<uint32_t>(AsInt32(b))));
          } else if (IsInlineDouble(a) && IsInlineDouble(b)) {
            RA = MakeRealValue(AsInlineDouble(a) + AsInlineDouble(b));
          } else {
            SYNC();
            RA = DoAdd(a, b);
          }
          ZT_NEXT(1);
        }
        ZT_CASE(SUB) {
          const ztval a = RB, b = RC;
          if (Is(a, ValueKind::Int32) && Is(b, ValueKind::Int32)) {
            RA = MakeInt32Value(static_cast<int32_t>(static_cast<uint32_t>(AsInt32(a)) - static_cast<uint32_t>(AsInt32(b))));
          } else if (IsInlineDouble(a) && IsInlineDouble(b)) {
            RA = MakeRealValue(AsInlineDouble(a) - AsInlineDouble(b));
          } else {
            SYNC();
            RA = DoSub(a, b);
          }
          ZT_NEXT(1);
        }
        ZT_CASE(MUL) {
          const ztval a = RB, b = RC;
          if (IsInlineDouble(a) && IsInlineDouble(b)) {
            RA = MakeRealValue(AsInlineDouble(a) * AsInlineDouble(b));
          } else {
            SYNC();
            RA = DoMulZTL(a, b);
          }
          ZT_NEXT(1);
        }
        ZT_CASE(DIV) {
          const ztval a = RB, b = RC;
          if (IsInlineDouble(a) && IsInlineDouble(b)) {
            RA = MakeRealValue(AsInlineDouble(a) / AsInlineDouble(b));
          } else {
            SYNC();
            RA = DoDiv(a, b);
          }
          ZT_NEXT(1);
        }
        ZT_CASE(LT) { SYNC(); frame->condition = static_cast<uint8_t>(DoLess(RA, RB)); ZT_NEXT(1); }
        ZT_CASE(LE) { SYNC(); frame->condition = static_cast<uint8_t>(DoLessEqual(RA, RB)); ZT_NEXT(1); }
        ZT_CASE(GT) { SYNC(); frame->condition = static_cast<uint8_t>(DoGreater(RA, RB)); ZT_NEXT(1); }
        ZT_CASE(GE) { SYNC(); frame->condition = static_cast<uint8_t>(DoGreaterEqual(RA, RB)); ZT_NEXT(1); }
        ZT_CASE(EQ) { SYNC(); frame->condition = static_cast<uint8_t>(DoEqual(RA, RB)); ZT_NEXT(1); }
        ZT_CASE(NE) { SYNC(); frame->condition = static_cast<uint8_t>(DoNotEqual(RA, RB)); ZT_NEXT(1); }
        ZT_CASE(B) {
          pc = frame->code_base + OperandW(w);
          ZT_DISPATCH();
        }
        ZT_CASE(BT) {
          if (frame->condition == 1) {
            pc = frame->code_base + OperandW(w);
            ZT_DISPATCH();
          }
          ZT_NEXT(1);
        }
        ZT_CASE(BF) {
          if (frame->condition != 1) {
            pc = frame->code_base + OperandW(w);
            ZT_DISPATCH();
          }
          ZT_NEXT(1);
        }
        ZT_CASE(BJ) {
          // An index outside the table (or a word that is not an int32) goes on after the table, so a bad
          // selector can never read past the instruction.
          const auto i = static_cast<uint32_t>(GetSwitchIndex(RA));
          if (i < OperandW(w)) {
            const auto* table = reinterpret_cast<const uint16_t*>(pc + 1);
            pc = frame->code_base + table[i];
            ZT_DISPATCH();
          }
          ZT_NEXT(1 + (OperandW(w) + 1u) / 2u);
        }
        ZT_CASE(STATIC_CALL) ZT_CASE(CALL) {
          const bool is_static = OpOf(w) == static_cast<uint8_t>(Op::STATIC_CALL);
          const ztval f = is_static ? k[static_cast<uint16_t>(pc[1])] : RB;
          const ztval this_value = is_static ? RB : RC;
          SYNC();
          CScriptRef* fo = ValueAsFunction(f);
          const EntryRoutine own_entry = kJS ? NativeFunctionTrampoline : InvokeFunctionObject;
          if (fo && fo->code_kind() == 1 && fo->entry() == own_entry && fo->function_code()) {
            // Fast path: the callee runs in this loop, reading its arguments from our staging area.
            ztval callee_self = this_value;
            const CallContext saved = BeginInlineCall(callee_self, fo);
            ++depth;
            CallFrame* caller = frame;
            frame = in.PushFrame();
            frame->Init(&in, fo->function_code(), callee_self, f, static_cast<int32_t>(caller->staged_count),
                        caller->staged);
            frame->saved_context = saved;
            load();
            ZT_DISPATCH();
          }
          const ztval result = CallValue(this_value, f, static_cast<int32_t>(frame->staged_count), frame->staged);
          r = frame->registers;  // unchanged, but the call may have grown nothing else we cache
          RA = result;
          frame->staged_count = 0;
          ZT_NEXT(is_static ? 2 : 1);
        }
        ZT_CASE(RETV) ZT_CASE(RET) {
          const ztval result = OpOf(w) == static_cast<uint8_t>(Op::RET) ? RA : kUndefinedValue;
          if (depth == 0) {
            in.PopFrame();
            return result;
          }
          --depth;
          EndInlineCall(frame->saved_context);
          frame = in.PopFrame();
          load();
          w = *pc;
          RA = result;
          frame->staged_count = 0;
          ZT_NEXT(OpOf(w) == static_cast<uint8_t>(Op::CALL) ? 1 : 2);
        }
        ZT_CASE(MOD) { SYNC(); RA = DoModEntry(RB, RC); ZT_NEXT(1); }
        ZT_CASE(AND) { SYNC(); RA = DoAnd(RB, RC); ZT_NEXT(1); }
        ZT_CASE(OR) { SYNC(); RA = DoOr(RB, RC); ZT_NEXT(1); }
        ZT_CASE(XOR) { SYNC(); RA = DoXor(RB, RC); ZT_NEXT(1); }
        ZT_CASE(NEG) { SYNC(); RA = DoNeg(RB); ZT_NEXT(1); }
        ZT_CASE(PLUS) { SYNC(); RA = DoPlus(RB); ZT_NEXT(1); }
        ZT_CASE(LNOT) { SYNC(); RA = DoLNot(RB); ZT_NEXT(1); }
        ZT_CASE(BNOT) { SYNC(); RA = DoBNot(RB); ZT_NEXT(1); }
        ZT_CASE(SHL) { SYNC(); RA = DoShl(RB, RC); ZT_NEXT(1); }
        ZT_CASE(SHR) { SYNC(); RA = DoShr(RB, RC); ZT_NEXT(1); }
        ZT_CASE(SAR) { SYNC(); RA = DoSar(RB, RC); ZT_NEXT(1); }
        ZT_CASE(MOV) {
          RA = RB;
          ZT_NEXT(1);
        }
        ZT_CASE(MOVCC) {
          RA = MakeBoolValue(frame->condition == 1);
          ZT_NEXT(1);
        }
        ZT_CASE(TOCC) {
          SYNC();
          frame->condition = static_cast<uint8_t>(DoTruth(RA));
          ZT_NEXT(1);
        }
        ZT_CASE(IDIV) {
          SYNC();
          if (kJS) RaiseOtherLanguageOp("Error: encountered 'IDIV' op in JavaScript.");
          RA = DoIDiv(RB, RC);
          ZT_NEXT(1);
        }
        ZT_CASE(PGET_A) ZT_CASE(PGET) {
          const ztval object = RB;
          const auto name = static_cast<KeyId>(pc[1]);
          PropertyCache* cache = &frame->property_caches[pc[2]];
          QXObjectBase* o = ValueAsObject(object);
          if (o && o->shape() == cache->shape) [[likely]] {
            RA = o->SlotValue(static_cast<int32_t>(cache->slot));
          } else {
            SYNC();
            RA = OpOf(w) == static_cast<uint8_t>(Op::PGET_A) ? GetVariableZTL(object, name, cache)
                                                            : GetPropertyZTL(object, name, cache);
          }
          ZT_NEXT(3);
        }
        ZT_CASE(PSET_A) ZT_CASE(PSET) {
          const ztval object = RB;
          const auto name = static_cast<KeyId>(pc[1]);
          PropertyCache* cache = &frame->property_caches[pc[2]];
          QXObjectBase* o = ValueAsObject(object);
          if (o && o->shape() == cache->shape) [[likely]] {
            o->SetSlotValue(static_cast<int32_t>(cache->slot), RA);
          } else {
            SYNC();
            if (OpOf(w) == static_cast<uint8_t>(Op::PSET_A)) {
              SetVariableZTL(RA, object, name, cache);
            } else {
              SetPropertyZTL(RA, object, name, cache);
            }
          }
          ZT_NEXT(3);
        }
        ZT_CASE(IGETZ) {
          SYNC();
          if (kJS) RaiseOtherLanguageOp("Error: encountered 'IGETZ' op in JavaScript.");
          RA = GetIndexedZTL(RB, RC, r[OpOf(pc[1])]);
          ZT_NEXT(2);
        }
        ZT_CASE(ISETZ) {
          SYNC();
          if (kJS) RaiseOtherLanguageOp("Error: encountered 'ISETZ' op in JavaScript.");
          SetIndexedZTL(RA, RB, RC, r[OpOf(pc[1])]);
          ZT_NEXT(2);
        }
        ZT_CASE(IGETJ) { SYNC(); RaiseOtherLanguageOp("Error: encountered 'IGETJ' op in ZTL."); }
        ZT_CASE(ISETJ) { SYNC(); RaiseOtherLanguageOp("Error: encountered 'ISETJ' op in ZTL."); }
        ZT_CASE(PARRAY) {
          SYNC();
          RA = GetArrayProperty(RB, static_cast<KeyId>(pc[1]));
          ZT_NEXT(2);
        }
        ZT_CASE(IARRAY) {
          SYNC();
          RA = GetArrayElement(RB, RC, r[OpOf(pc[1])]);
          ZT_NEXT(2);
        }
        ZT_CASE(RARRAY) {
          RA = RequireArrayValue(RB);
          ZT_NEXT(1);
        }
        ZT_CASE(CALLEE) {
          RA = frame->callee;
          ZT_NEXT(1);
        }
        ZT_CASE(OTHER) {
          RA = GetVMCallContext().current_other;
          ZT_NEXT(1);
        }
        ZT_CASE(CLOSURE_OBJ) {
          SYNC();
          RA = GetClosureEnvironment(frame->callee);
          ZT_NEXT(1);
        }
        ZT_CASE(CLOSURE_NEW) {
          SYNC();
          RA = NewClosure(RB, RC);
          ZT_NEXT(1);
        }
        ZT_CASE(ARGINIT) {
          const uint16_t i = OperandW(w);
          RA = i < frame->argc ? frame->argv[i] : kUndefinedValue;
          ZT_NEXT(1);
        }
        ZT_CASE(ARGC) {
          RA = MakeInt32Value(frame->argc);
          ZT_NEXT(1);
        }
        ZT_CASE(ARGGET) {
          SYNC();
          RA = GetArgumentZTL(frame->argv, frame->argc, RB);
          ZT_NEXT(1);
        }
        ZT_CASE(ARGSET) {
          SYNC();
          // The arguments are the caller's staged list (or the native caller's array), written in place.
          SetArgumentZTL(const_cast<ztval*>(frame->argv), frame->argc, RA, RB);
          ZT_NEXT(1);
        }
        ZT_CASE(THROW) {
          SYNC();
          ThrowScriptValue(RA);
        }
        ZT_CASE(TRY_ENTER) {
          TryEnterSave(frame->try_slots[OperandW(w)]);
          ZT_NEXT(1);
        }
        ZT_CASE(TRY_RESTORE) {
          TryRestore(frame->try_slots[OperandW(w)]);
          ZT_NEXT(1);
        }
        ZT_CASE(IN) { SYNC(); RaiseOtherLanguageOp("Error: encountered 'IN' op in ZTL."); }
        ZT_CASE(TYPE_EQ) { SYNC(); RaiseOtherLanguageOp("Error: encountered 'TYPE_EQ'  op in ZTL."); }
        ZT_CASE(TYPE_NE) { SYNC(); RaiseOtherLanguageOp("Error: encountered 'TYPE_NE'  op in ZTL."); }
        ZT_CASE(MAPPED_ARGS) { SYNC(); RaiseOtherLanguageOp("Error: encountered 'MAPPED_ARGS' op in ZTL."); }
        ZT_CASE(UNMAPPED_ARGS) { SYNC(); RaiseOtherLanguageOp("Error: encountered 'UNMAPPED_ARGS' op in ZTL."); }
        ZT_CASE(MOV_TO_U16) {
          r[OperandW(w)] = RA;
          ZT_NEXT(1);
        }
        ZT_CASE(MOV_FROM_U16) {
          RA = r[OperandW(w)];
          ZT_NEXT(1);
        }
        ZT_CASE(BREAKPOINT_START) ZT_CASE(BREAKPOINT_END) ZT_CASE(UNREACHABLE) {
#if !defined(ZT_SWITCH_DISPATCH)
        op_INVALID:
#else
        default:
#endif
          // Breakpoint words only appear while a debugger has patched the code; without one they, like
          // any opcode the loader never produces, are unreachable.
          SYNC();
          RaiseError("Error: interpreter hit unreachable op!");
        }
#if defined(ZT_SWITCH_DISPATCH)
        }
      }
#else
      }
#endif
#undef ZT_CASE
#undef ZT_DISPATCH
#undef ZT_NEXT
#undef SYNC
#undef RA
#undef RB
#undef RC
    } catch (const ZTScriptException&) {
      // Innermost frame first; frames without a handler are popped up to the entry frame.
      for (;;) {
        if (FindHandler(frame)) break;
        if (depth == 0) throw;
        --depth;
        frame = in.PopFrame();
      }
    }
  }
}

}  // namespace bytecode

ztval Interpreter::CallFunction(FunctionCode* function, ztval self, ztval callee, int32_t argc, const ztval* argv) {
  if (function->language != 0) RaiseError("JavaScript functions cannot run yet");
  return debug_state ? bytecode::Interpret<false, true>(*this, function, self, callee, argc, argv)
                     : bytecode::Interpret<false, false>(*this, function, self, callee, argc, argv);
}

ztval InvokeFunctionObject(ztval self, ztval function, int32_t argc, const ztval* argv) {
  CScriptRef* f = RequireFunction(function, "Invalid call target");
  ztval this_value = Is(self, ValueKind::Object) ? self : MakeObjectValue(ValueToInstanceObject(self));
  VMCallContext& vm = GetVMCallContext();
  CallContext saved;
  if (f->bound_self() != kUndefinedValue) {
    saved.saved_other = vm.current_other;
    saved.restore_other = true;
    vm.current_other = this_value;
    const ztval bound = f->bound_self();
    this_value = Is(bound, ValueKind::Object) ? bound : MakeObjectValue(ValueToInstanceObject(bound));
  }
  saved.saved_function = vm.current_function;
  vm.current_function = f;
  struct Restore {
    const CallContext& saved;
    ~Restore() { EndInlineCall(saved); }
  } restore{saved};
  if (f->code_kind() != 0 && f->function_code()) {
    return GetInterpreter().CallFunction(f->function_code(), this_value, function, argc, argv);
  }
  return f->native_routine()(this_value, function, argc, argv);
}

}  // namespace zt
