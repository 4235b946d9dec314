// The checked loops, one per language: they serve an attached debugger and a step budget.
#include "script/interpreter_loop.h"

namespace zt {

namespace bytecode {

// The debug loops' check before an instruction while a step is requested: stops (pausing in the debugger)
// when the step has reached where its kind asks. The frame's pc is the instruction about to run.
[[gnu::noinline]] void StepCheck(Interpreter& in, CallFrame* frame) {
  for (;;) {
    InterpreterDebugState* state = in.debug_state.get();
    StepRequest& request = in.step_request;
    if (!state) {
      request.kind = StepKind::None;  // the state was stopped while this loop ran
      return;
    }
    if (frame->breakpoint_return) return;  // running a displaced instruction's copy
    const auto op = static_cast<Op>(OpOf(*frame->pc));
    // No stop on a return; a breakpoint stops by itself and ends the step.
    if (op == Op::RET || op == Op::RETV || op == Op::BREAKPOINT_START) return;
    const uint32_t top = in.GetFrameCount() - 1;
    const uint32_t s = request.frame_index;
    bool stop = false;
    switch (request.kind) {
      case StepKind::Over: stop = top < s || (top == s && frame->GetLine() != request.line); break;
      case StepKind::Into: stop = top != s || frame->GetLine() != request.line; break;
      case StepKind::Out: stop = top < s; break;
      case StepKind::Pause: stop = true; break;
      case StepKind::None: return;
    }
    if (!stop) return;
    request.kind = StepKind::None;
    state->Break(0);
    // The step's own frame has returned: the stop reports this frame at its next instruction, and a step
    // requested during the pause is checked again here at once.
    if (top >= s || request.kind == StepKind::None || frame->breakpoint_return) return;
  }
}

template ztval Interpret<false, true>(Interpreter& in, FunctionCode* fn, ztval self, ztval callee,
                                            int32_t argc, const ztval* argv);
template ztval Interpret<true, true>(Interpreter& in, FunctionCode* fn, ztval self, ztval callee,
                                            int32_t argc, const ztval* argv);

}  // namespace bytecode

}  // namespace zt
