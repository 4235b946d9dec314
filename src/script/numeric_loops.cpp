// Numeric loops: finding them when a module is loaded, and running them on unboxed numbers.
#include "script/numeric_loops.h"

#include <algorithm>
#include <iterator>

#include "script/bytecode.h"
#include "script/number_fast_paths.h"

namespace zt {
namespace {

using SK = SlotKind;

// ---- The loop's instructions

enum NumericInstruction : uint8_t {
  kAdd,
  kSub,
  kMul,
  kDiv,
  kMov,
  kLoad,
  kJump,
  kJumpIfTrue,
  kJumpIfFalse,
  kLess,  // the comparisons in this order, as the list below has them
  kLessEqual,
  kGreater,
  kGreaterEqual,
  kEqual,
  kNotEqual,
  kExit,
};

// A comparison's c: no branch taken with it, or the BT or BF after it.
constexpr uint8_t kAlone = 0, kThenBT = 1, kThenBF = 2;

NumericInstruction CompareInstruction(Op op) {
  switch (op) {
    case Op::LT: return kLess;
    case Op::LE: return kLessEqual;
    case Op::GT: return kGreater;
    case Op::GE: return kGreaterEqual;
    case Op::EQ: return kEqual;
    default: return kNotEqual;
  }
}

// The loop from `start` to the branch at `end`, or false when some instruction in it is not one the runner
// takes.
bool BuildLoop(const FunctionCode& fn, uint32_t start, uint32_t end, NumericLoop& loop) {
  const uint32_t count = end - start + 1;
  if (count + 1 > NumericLoop::kMaxSteps) return false;
  loop.start = start;
  loop.end = end;
  loop.branch = static_cast<Op>(PlainOpcode(OpOf(fn.code[end])));
  auto slot = [&](uint8_t reg, bool read) -> int {
    auto at = std::find(loop.registers.begin(), loop.registers.end(), reg);
    if (at == loop.registers.end()) {
      if (loop.registers.size() == NumericLoop::kMaxSlots) return -1;
      loop.registers.push_back(reg);
      loop.read.push_back(0);
      at = loop.registers.end() - 1;
    }
    const auto index = static_cast<size_t>(at - loop.registers.begin());
    if (read) loop.read[index] = 1;
    return static_cast<int>(index);
  };
  // Branch targets: a step inside the loop, or an exit step after the loop's own (the first of them is the
  // way out past the end).
  std::vector<uint32_t> exits = {end + 1};
  auto target = [&](uint32_t position) -> uint16_t {
    if (position >= start && position <= end) return static_cast<uint16_t>(position - start);
    auto at = std::find(exits.begin(), exits.end(), position);
    if (at == exits.end()) at = exits.insert(exits.end(), position);
    return static_cast<uint16_t>(count + (at - exits.begin()));
  };
  loop.steps.assign(count, NumericStep{});
  for (uint32_t p = start; p <= end; ++p) {
    const uint32_t w = fn.code[p];
    const auto op = static_cast<Op>(PlainOpcode(OpOf(w)));
    NumericStep& step = loop.steps[p - start];
    step.position = static_cast<uint16_t>(p);
    int a = 0, b = 0, c = 0;
    switch (op) {
      case Op::ADD:
      case Op::SUB:
      case Op::MUL:
      case Op::DIV:
        step.op = op == Op::ADD ? kAdd : op == Op::SUB ? kSub : op == Op::MUL ? kMul : kDiv;
        b = slot(OperandB(w), true);
        c = slot(OperandC(w), true);
        a = slot(OperandA(w), false);
        break;
      case Op::LT:
      case Op::LE:
      case Op::GT:
      case Op::GE:
      case Op::EQ:
      case Op::NE: {
        step.op = CompareInstruction(op);
        a = slot(OperandA(w), true);
        b = slot(OperandB(w), true);
        const auto next = p < end ? static_cast<Op>(PlainOpcode(OpOf(fn.code[p + 1]))) : Op::UNREACHABLE;
        if (next == Op::BT || next == Op::BF) {
          c = next == Op::BT ? kThenBT : kThenBF;
          step.next = target(OperandW(fn.code[p + 1]));
        }
        break;
      }
      case Op::MOV:
        step.op = kMov;
        b = slot(OperandB(w), true);
        a = slot(OperandA(w), false);
        break;
      case Op::LDC: {
        const ztval value = fn.constants[OperandW(w)];
        const bool int32 = Is(value, ValueKind::Int32);
        if ((!int32 && !IsInlineDouble(value)) || loop.constants.size() == 256) return false;
        step.op = kLoad;
        a = slot(OperandA(w), false);
        b = static_cast<int>(loop.constants.size());
        SlotNumber n;
        if (int32) {
          n.i = AsInt32(value);
        } else {
          n.d = AsInlineDouble(value);
        }
        loop.constant_kinds.push_back(int32 ? SK::Int32 : SK::Real);
        loop.constants.push_back(n);
        break;
      }
      case Op::B:
      case Op::BT:
      case Op::BF:
        step.op = op == Op::B ? kJump : op == Op::BT ? kJumpIfTrue : kJumpIfFalse;
        step.next = target(OperandW(w));
        break;
      default:
        return false;
    }
    if (a < 0 || b < 0 || c < 0) return false;
    step.a = static_cast<uint8_t>(a);
    step.b = static_cast<uint8_t>(b);
    step.c = static_cast<uint8_t>(c);
  }
  if (count + exits.size() > NumericLoop::kMaxSteps) return false;
  for (const uint32_t position : exits) loop.steps.push_back({nullptr, kExit, 0, 0, 0, 0, static_cast<uint16_t>(position)});
  return true;
}

// ---- Typed forms

// The forms of the instructions for the kinds of their operands, each one fast path of the interpreter's
// (R real, I int32; a mixed pair names its operands in order). A pair of operands that the interpreter's fast
// path does not take stops the loop there. A comparison has a form alone and one with its branch (c: 1 when
// the branch is taken on a flag of 1, 0 when on a flag of 0).
#define ZT_NUMERIC_COMPARES(X) X(LT) X(LE) X(GT) X(GE) X(EQ) X(NE)
#define ZT_COMPARE_FORMS(X, op) X(op##II) X(op##RR) X(op##IR) X(op##RI) X(op##IIBr) X(op##RRBr) X(op##IRBr) X(op##RIBr)
// A counter's step and the test of the counter that follows it, as one form ("AddII" then "LTIIBr"):
#define ZT_COUNTER_FORMS(X, op) X(AddII##op) X(AddRR##op) X(SubII##op) X(SubRR##op)
#define ZT_TYPED_STEPS(X)                                                                                       \
  X(AddRR) X(AddII) X(AddIR) X(AddRI) X(SubRR) X(SubII) X(MulRR) X(DivRR) X(Mov) X(Load) X(Jump) X(JumpIfTrue) \
  X(JumpIfFalse) X(Stop) X(Exit) ZT_COMPARE_FORMS(X, LT) ZT_COMPARE_FORMS(X, LE) ZT_COMPARE_FORMS(X, GT)      \
  ZT_COMPARE_FORMS(X, GE) ZT_COMPARE_FORMS(X, EQ) ZT_COMPARE_FORMS(X, NE) ZT_COUNTER_FORMS(X, LT)             \
  ZT_COUNTER_FORMS(X, LE) ZT_COUNTER_FORMS(X, GT) ZT_COUNTER_FORMS(X, GE) ZT_COUNTER_FORMS(X, EQ)             \
  ZT_COUNTER_FORMS(X, NE)

enum TypedOp : uint8_t {
#define ZT_NAME(form) t##form,
  ZT_TYPED_STEPS(ZT_NAME)
#undef ZT_NAME
      kTypedOpCount
};

// A comparison's form for the operands' kinds.
uint8_t CompareForm(uint8_t instruction, uint8_t c, SK x, SK y) {
  const int first = tLTII + 8 * (instruction - kLess) + (c == kAlone ? 0 : 4);
  if (x == SK::Int32) return static_cast<uint8_t>(first + (y == SK::Int32 ? 0 : 2));
  return static_cast<uint8_t>(first + (y == SK::Real ? 1 : 3));
}

// An arithmetic instruction's form, and the kind it leaves in its slot (None for a stop).
template <bool kJS>
uint8_t ArithmeticForm(uint8_t instruction, SK x, SK y, SK* result) {
  const bool ints = x == SK::Int32 && y == SK::Int32, reals = x == SK::Real && y == SK::Real;
  *result = SK::Real;
  switch (instruction) {
    case kAdd:
      if (reals) return tAddRR;
      if (ints) {
        *result = kJS ? SK::Real : SK::Int32;
        return tAddII;
      }
      if (kJS) return x == SK::Int32 ? tAddIR : tAddRI;  // the script language's mixed sum is a slow path
      break;
    case kSub:
      if (reals) return tSubRR;
      if (ints) {
        *result = kJS ? SK::Real : SK::Int32;
        return tSubII;
      }
      break;
    case kMul:
      if (reals) return tMulRR;
      break;
    case kDiv:
      if (reals) return tDivRR;
      break;
  }
  *result = SK::None;
  return tStop;
}

// Chooses the typed forms for the kinds the read slots hold at entry, each slot keeping one kind throughout
// the loop (a slot the loop only writes takes the kind of what is written to it). False when a slot would
// change its kind, which the forms cannot follow.
template <bool kJS>
bool ChooseTypedForms(NumericLoop& loop, const SK* entry) {
  const size_t slots = loop.registers.size();
  std::vector<SK> kinds(slots, SK::None);
  for (size_t s = 0; s < slots; ++s) {
    if (loop.read[s]) kinds[s] = entry[s];
  }
  loop.typed.assign(loop.steps.size(), NumericStep{});
  // A write fixes a slot's kind, which can only follow from kinds fixed before, so as many passes as there
  // are slots settle them all. Every slot an instruction reads has its kind from the entry.
  for (size_t pass = 0; pass <= slots; ++pass) {
    bool changed = false;
    for (size_t i = 0; i < loop.steps.size(); ++i) {
      const NumericStep& step = loop.steps[i];
      NumericStep& typed = loop.typed[i];
      typed = {nullptr, tStop, step.a, step.b, step.c, static_cast<uint16_t>(step.next * sizeof(NumericStep)),
               step.position};
      SK result = SK::None;
      switch (step.op) {
        case kAdd:
        case kSub:
        case kMul:
        case kDiv:
          typed.op = ArithmeticForm<kJS>(step.op, kinds[step.b], kinds[step.c], &result);
          break;
        case kMov:
          typed.op = tMov;
          result = kinds[step.b];
          break;
        case kLoad:
          typed.op = tLoad;
          result = loop.constant_kinds[step.b];
          break;
        case kJump: typed.op = tJump; continue;
        case kJumpIfTrue: typed.op = tJumpIfTrue; continue;
        case kJumpIfFalse: typed.op = tJumpIfFalse; continue;
        case kExit: typed.op = tExit; continue;
        default:
          typed.op = CompareForm(step.op, step.c, kinds[step.a], kinds[step.b]);
          typed.c = step.c == kThenBT ? 1 : 0;
          continue;
      }
      if (result == SK::None) continue;
      if (kinds[step.a] == SK::None) {
        kinds[step.a] = result;
        changed = true;
      } else if (kinds[step.a] != result) {
        return false;
      }
    }
    if (!changed) break;
  }
  // A counter: a sum or difference of int32s (reals) whose result the next step compares with an int32
  // (a real) and branches on. The comparison's step stays, for jumps to it.
  for (size_t i = 0; i + 1 < loop.typed.size(); ++i) {
    NumericStep& counter = loop.typed[i];
    const NumericStep& test = loop.typed[i + 1];
    const int arithmetic = counter.op == tAddII ? 0 : counter.op == tAddRR ? 1 : counter.op == tSubII ? 2
                           : counter.op == tSubRR ? 3 : -1;
    const int compare = test.op - tLTII;
    if (arithmetic < 0 || compare < 0 || compare >= 6 * 8 || test.a != counter.a) continue;
    const int form = compare % 8;  // II, RR, IR, RI, then the same with their branch
    const bool ints = arithmetic % 2 == 0;
    if (form != (ints ? 4 : 5)) continue;
    counter.op = static_cast<uint8_t>(tAddIILT + 4 * (compare / 8) + arithmetic);
  }
  loop.kinds = std::move(kinds);
  return true;
}

// The words the interpreter keeps in the loop's registers: the slots that hold a number.
void WriteBack(const NumericLoop& loop, const SlotNumber* values, ztval* registers) {
  for (size_t s = 0; s < loop.registers.size(); ++s) {
    const SK kind = loop.kinds[s];
    if (kind == SK::Int32) registers[loop.registers[s]] = MakeInt32Value(values[s].i);
    if (kind == SK::Real) registers[loop.registers[s]] = ztval{InlineRealBits(values[s].d)};
  }
}

// A miss: the loop's branch is given back its plain form once they are too many, and the comparison before
// it (an instruction of one word, as every instruction of the loop is) is fused with it again.
void NoteMiss(FunctionCode& fn, NumericLoop& loop) {
  if (++loop.misses < NumericLoop::kMaxMisses) return;
  uint32_t& branch = fn.code[loop.end];
  branch = (branch & ~uint32_t{0xFF}) | static_cast<uint8_t>(loop.branch);
  if (loop.end > loop.start) {
    uint32_t& before = fn.code[loop.end - 1];
    before = (before & ~uint32_t{0xFF}) | static_cast<uint8_t>(FormOf(static_cast<Op>(OpOf(before)), loop.branch));
  }
}

// Reads the loop's registers into slots; false (a miss, noted) when one does not hold a number of the kind
// the forms need, or its kinds need forms that cannot be chosen.
template <bool kJS>
bool EnterLoop(FunctionCode& fn, NumericLoop& loop, const ztval* registers, SlotNumber* v, const void* const* handlers) {
  const size_t slots = loop.registers.size();
  SK entry[NumericLoop::kMaxSlots];
  bool same = !loop.kinds.empty();
  for (size_t s = 0; s < slots; ++s) {
    const ztval word = registers[loop.registers[s]];
    if (Is(word, ValueKind::Int32)) {
      entry[s] = SK::Int32;
      v[s].i = AsInt32(word);
    } else if (IsInlineDouble(word)) {
      entry[s] = SK::Real;
      v[s].d = AsInlineDouble(word);
    } else if (loop.read[s]) {
      NoteMiss(fn, loop);
      return false;
    } else {
      entry[s] = SK::None;
    }
    if (loop.read[s] && same && entry[s] != loop.kinds[s]) same = false;
  }
  if (!same) {
    if (!loop.kinds.empty()) NoteMiss(fn, loop);
    if (!ChooseTypedForms<kJS>(loop, entry)) {
      loop.kinds.clear();
      loop.misses = NumericLoop::kMaxMisses - 1;
      NoteMiss(fn, loop);
      return false;
    }
    if (handlers != nullptr) {
      for (NumericStep& step : loop.typed) step.handler = handlers[step.op];
    }
  }
  // A slot the loop only writes is written back wherever the loop leaves, also when this run does not reach
  // its write: it must already hold a number of its kind, which it then keeps.
  for (size_t s = 0; s < slots; ++s) {
    if (!loop.read[s] && loop.kinds[s] != SK::None && entry[s] != loop.kinds[s]) {
      NoteMiss(fn, loop);
      return false;
    }
  }
  return true;
}

}  // namespace

void FindNumericLoops(FunctionCode& fn) {
  std::vector<uint32_t>& code = fn.code;
  for (uint32_t at = 0; at < code.size(); at += InstructionLength(code[at])) {
    const uint32_t w = code[at];
    const auto op = static_cast<Op>(OpOf(w));
    if ((op != Op::B && op != Op::BT && op != Op::BF) || OperandW(w) > at) continue;
    if (fn.numeric_loops.size() == 256) return;
    NumericLoop loop;
    if (!BuildLoop(fn, OperandW(w), at, loop)) continue;
    const Op form = op == Op::B ? Op::LOOP_B : op == Op::BT ? Op::LOOP_BT : Op::LOOP_BF;
    code[at] = static_cast<uint8_t>(form) | uint32_t{static_cast<uint8_t>(fn.numeric_loops.size())} << 8 |
               (w & 0xFFFF0000u);
    fn.numeric_loops.push_back(std::move(loop));
  }
}

template <bool kJS>
uint32_t RunNumericLoop(FunctionCode& fn, uint8_t index, ztval* registers, uint8_t& condition, double epsilon) {
  NumericLoop& loop = fn.numeric_loops[index];
  SlotNumber v[NumericLoop::kMaxSlots];
#if defined(ZT_SWITCH_DISPATCH)
  const void* const* const handlers = nullptr;
#define ZT_STEP(form) case t##form:
#define ZT_NEXT_STEP() continue
#else
  static const void* const kHandlers[] = {
#define ZT_LABEL(form) &&step_##form,
      ZT_TYPED_STEPS(ZT_LABEL)
#undef ZT_LABEL
  };
  static_assert(std::size(kHandlers) == kTypedOpCount);
  const void* const* const handlers = kHandlers;
#define ZT_STEP(form) step_##form:
#define ZT_NEXT_STEP() goto* s->handler
#endif
  if (!EnterLoop<kJS>(fn, loop, registers, v, handlers)) return loop.start;

  uint8_t flag = condition;
  const NumericStep* const steps = loop.typed.data();
  const NumericStep* s = steps;
  const SlotNumber* const constants = loop.constants.data();
  uint32_t position;
  auto at = [steps](uint16_t offset) {
    return reinterpret_cast<const NumericStep*>(reinterpret_cast<const char*>(steps) + offset);
  };
  // A real result that would need a box stops the loop before its instruction, as a pair of operands that
  // the interpreter's fast path does not take does.
#define ZT_PUT_REAL(expression)                     \
  {                                                 \
    const double d = (expression);                  \
    if (NeedsBoxedReal(d)) [[unlikely]] goto stop;  \
    v[s->a].d = d;                                  \
    ++s;                                            \
    ZT_NEXT_STEP();                                 \
  }
#if defined(ZT_SWITCH_DISPATCH)
  for (;;) {
    switch (s->op) {
#else
  {
    ZT_NEXT_STEP();
#endif
      ZT_STEP(AddRR) ZT_PUT_REAL(v[s->b].d + v[s->c].d)
      ZT_STEP(AddII) {
        if constexpr (kJS) {
          ZT_PUT_REAL(static_cast<double>(v[s->b].i) + v[s->c].i)
        } else {
          v[s->a].i = WrappingAdd(v[s->b].i, v[s->c].i);
          ++s;
          ZT_NEXT_STEP();
        }
      }
      ZT_STEP(AddIR) ZT_PUT_REAL(v[s->b].i + v[s->c].d)
      ZT_STEP(AddRI) ZT_PUT_REAL(v[s->b].d + v[s->c].i)
      ZT_STEP(SubRR) ZT_PUT_REAL(v[s->b].d - v[s->c].d)
      ZT_STEP(SubII) {
        if constexpr (kJS) {
          ZT_PUT_REAL(static_cast<double>(v[s->b].i) - v[s->c].i)
        } else {
          v[s->a].i = WrappingSub(v[s->b].i, v[s->c].i);
          ++s;
          ZT_NEXT_STEP();
        }
      }
      ZT_STEP(MulRR) ZT_PUT_REAL(v[s->b].d * v[s->c].d)
      ZT_STEP(DivRR) ZT_PUT_REAL(v[s->b].d / v[s->c].d)
      ZT_STEP(Mov) {
        v[s->a] = v[s->b];
        ++s;
        ZT_NEXT_STEP();
      }
      ZT_STEP(Load) {
        v[s->a] = constants[s->b];
        ++s;
        ZT_NEXT_STEP();
      }
      ZT_STEP(Jump) {
        s = at(s->next);
        ZT_NEXT_STEP();
      }
      ZT_STEP(JumpIfTrue) {
        s = flag == 1 ? at(s->next) : s + 1;
        ZT_NEXT_STEP();
      }
      ZT_STEP(JumpIfFalse) {
        s = flag != 1 ? at(s->next) : s + 1;
        ZT_NEXT_STEP();
      }
      // A comparison sets the flag; with its branch it goes on at the target or past the branch.
#define ZT_COMPARE(form, compare)   \
  ZT_STEP(form) {                   \
    flag = (compare);               \
    ++s;                            \
    ZT_NEXT_STEP();                 \
  }                                 \
  ZT_STEP(form##Br) {               \
    flag = (compare);               \
    s = flag == s->c ? at(s->next) : s + 2; \
    ZT_NEXT_STEP();                 \
  }
#define ZT_COMPARES(op)                                                                         \
  ZT_COMPARE(op##II, CompareInt32s<Op::op>(v[s->a].i, v[s->b].i))                               \
  ZT_COMPARE(op##RR, (CompareReals<kJS, Op::op>(v[s->a].d, v[s->b].d, epsilon)))                \
  ZT_COMPARE(op##IR, (CompareMixed<kJS, Op::op>(v[s->a].i, v[s->b].d, epsilon)))                \
  ZT_COMPARE(op##RI, (CompareMixed<kJS, Op::op>(v[s->a].d, v[s->b].i, epsilon)))
      ZT_NUMERIC_COMPARES(ZT_COMPARES)
#undef ZT_COMPARES
#undef ZT_COMPARE
      // A counter's step and its test: the comparison's operands and branch are the next step's.
#define ZT_COUNTER(form, kind, compute, compare)                             \
  ZT_STEP(form) {                                                            \
    const auto x = (compute);                                                \
    if constexpr (kind == SK::Real) {                                        \
      if (NeedsBoxedReal(x)) [[unlikely]] goto stop;                         \
      v[s->a].d = x;                                                         \
    } else {                                                                 \
      v[s->a].i = x;                                                         \
    }                                                                        \
    flag = (compare);                                                        \
    s = flag == s[1].c ? at(s[1].next) : s + 3;                              \
    ZT_NEXT_STEP();                                                          \
  }
#define ZT_COUNTERS(op)                                                                                          \
  ZT_COUNTER(AddII##op, SK::Int32, WrappingAdd(v[s->b].i, v[s->c].i), CompareInt32s<Op::op>(x, v[s[1].b].i))     \
  ZT_COUNTER(AddRR##op, SK::Real, v[s->b].d + v[s->c].d, (CompareReals<kJS, Op::op>(x, v[s[1].b].d, epsilon)))   \
  ZT_COUNTER(SubII##op, SK::Int32, WrappingSub(v[s->b].i, v[s->c].i), CompareInt32s<Op::op>(x, v[s[1].b].i))     \
  ZT_COUNTER(SubRR##op, SK::Real, v[s->b].d - v[s->c].d, (CompareReals<kJS, Op::op>(x, v[s[1].b].d, epsilon)))
      ZT_NUMERIC_COMPARES(ZT_COUNTERS)
#undef ZT_COUNTERS
#undef ZT_COUNTER
      ZT_STEP(Stop) {
      stop:
        NoteMiss(fn, loop);
        position = s->position;
        goto leave;
      }
      ZT_STEP(Exit) {
        position = s->position;
        goto leave;
      }
#if defined(ZT_SWITCH_DISPATCH)
      default:
        goto stop;
    }
  }
#else
  }
#endif
#undef ZT_STEP
#undef ZT_NEXT_STEP
#undef ZT_PUT_REAL
leave:
  WriteBack(loop, v, registers);
  condition = flag;
  return position;
}

template uint32_t RunNumericLoop<false>(FunctionCode&, uint8_t, ztval*, uint8_t&, double);
template uint32_t RunNumericLoop<true>(FunctionCode&, uint8_t, ztval*, uint8_t&, double);

}  // namespace zt
