// Loops that only move numbers between registers, run on unboxed numbers.
//
// A loop here is the code from a backward branch's target up to that branch. When every instruction in it is
// an arithmetic operator (ADD, SUB, MUL, DIV), a comparison, a branch, a MOV or an LDC of a number, the loader
// notes it and the branch becomes a loop form (LOOP_B, LOOP_BT, LOOP_BF). When a normal loop takes that branch,
// the runner reads the loop's registers once, as raw int32s and doubles, runs the instructions on those (so
// that a sum carried from one iteration to the next stays a double, without its word's encoding and decoding
// on every step), and writes the registers back where the loop leaves: at a branch out of it, past its end,
// or before an instruction whose operands its fast path does not take (a mixed sum in the script language, a
// real that would need a box), which the interpreter then runs as usual. Each instruction computes exactly
// what the interpreter's fast path computes (number_fast_paths.h), so the registers, the condition flag and
// the position are those the interpreter would have reached.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ztval.h"
#include "script/opcodes.h"

namespace zt {

class FunctionCode;

// One instruction of a loop: as the loader read it (op a NumericInstruction, numeric_loops.cpp; next a step
// index), or in the form the runner takes for the kinds of its operands (op the form; next a byte offset into
// the steps; with computed goto dispatch, handler its code). a, b and c are slots (an LDC's constant is b; a
// comparison's c says whether the branch after it is taken with it); position is the instruction's in the code.
struct NumericStep {
  const void* handler;
  uint8_t op;
  uint8_t a;
  uint8_t b;
  uint8_t c;
  uint16_t next;
  uint16_t position;
};

// What a slot holds: nothing yet (a register the loop only writes), an int32 or a double.
enum class SlotKind : uint8_t { None, Int32, Real };

union SlotNumber {
  int32_t i;
  double d;
};

struct NumericLoop {
  static constexpr uint32_t kMaxSlots = 32;
  static constexpr uint32_t kMaxSteps = 4096;
  // Entries that found a register holding no number or stopped before an instruction, and kinds at entry
  // that the steps had to be chosen again for, before the loop is left to the interpreter for good.
  static constexpr uint32_t kMaxMisses = 8;

  uint32_t start = 0;  // the branch's target
  uint32_t end = 0;    // the branch's position
  Op branch = Op::B;
  // Slot i is register registers[i]; a slot that some instruction reads must hold a number at entry.
  std::vector<uint16_t> registers;
  std::vector<uint8_t> read;
  // The loop's instructions, one step per word from start to end, then the exits; and their typed forms.
  std::vector<NumericStep> steps;
  std::vector<NumericStep> typed;
  std::vector<SlotKind> constant_kinds;  // the LDCs' numbers
  std::vector<SlotNumber> constants;
  // The kinds the typed forms were chosen for (each slot's kind throughout the loop); empty before the
  // first entry.
  std::vector<SlotKind> kinds;
  uint32_t misses = 0;
};

// Notes the function's numeric loops and turns their branches into loop forms (the loader, once branch
// targets are positions and before the fused pairs are chosen).
void FindNumericLoops(FunctionCode& fn);

// Runs loop `index` of the function from its start on the registers, from a normal loop that took the
// loop's branch. Answers the position the interpreter goes on at: where the loop left, or the loop's start
// when a register holds no number (the interpreter then runs the iteration itself). After too many such
// misses the branch becomes the plain branch again.
template <bool kJS>
uint32_t RunNumericLoop(FunctionCode& fn, uint8_t index, ztval* registers, uint8_t& condition, double epsilon);

}  // namespace zt
