// The unchecked loops, one per language, and the calls from native code into the loops.
#include "script/interpreter_loop.h"

namespace zt {

namespace {

// Returns the saved context by value, so that callers can keep it const and pass it straight to
// InlineCallScope.
CallContext BeginInlineCall(VMCallContext& vm, ztval& self, CScriptRef* f) {
  CallContext saved;
  BeginInlineCall(vm, self, f, saved);
  return saved;
}

CallContext BeginInlineCallJS(VMCallContext& vm, ztval& self, CScriptRef* f) {
  CallContext saved;
  BeginInlineCallJS(vm, self, f, saved);
  return saved;
}

}  // namespace

namespace bytecode {

// The first template argument selects JavaScript and the second the checks, as the calls in
// CallFunction show. Both lines here have false in second place, so they generate the unchecked
// loop of each language.
template ztval Interpret<false, false>(Interpreter& in, FunctionCode* fn, ztval self, ztval callee,
                                            int32_t argc, const ztval* argv);
template ztval Interpret<true, false>(Interpreter& in, FunctionCode* fn, ztval self, ztval callee,
                                            int32_t argc, const ztval* argv);

}  // namespace bytecode

// The checked loops run while a debugger is attached or a step budget is on; the others pay for neither.
ztval Interpreter::CallFunction(FunctionCode* function, ztval self, ztval callee, int32_t argc, const ztval* argv) {
  // Read once on entry: the choice holds for this whole run of Interpret, and a later call through
  // here decides again.
  const bool checked = debug_state || counting_steps_;
  if (function->language == FunctionLanguage::JavaScript) {
    return checked ? bytecode::Interpret<true, true>(*this, function, self, callee, argc, argv)
                   : bytecode::Interpret<true, false>(*this, function, self, callee, argc, argv);
  }
  return checked ? bytecode::Interpret<false, true>(*this, function, self, callee, argc, argv)
                 : bytecode::Interpret<false, false>(*this, function, self, callee, argc, argv);
}

ztval InvokeFunctionObject(ztval self, ztval function, int32_t argc, const ztval* argv) {
  return InvokeResolvedFunctionObject(self, RequireFunction(function, kInvalidCallTarget.data()), function, argc, argv);
}

// Serves compiled and native functions alike. The native stack is checked before the call context
// is touched. The scope object lives until the return expression has been evaluated, so it spans
// the whole call, also when the call throws.
ztval InvokeResolvedFunctionObject(ztval self, CScriptRef* f, ztval function, int32_t argc, const ztval* argv) {
  CheckNativeStack();
  VMCallContext& vm = GetVMCallContext();
  const CallContext saved = BeginInlineCall(vm, self, f);
  InlineCallScope scope(vm, saved);
  if (FunctionCode* code = CompiledCodeOf(f)) return GetInterpreter().CallFunction(code, self, function, argc, argv);
  return f->native_routine()(self, function, argc, argv);
}

// The caller must already have resolved the function: code has to be what CompiledCodeOf(f) gives,
// and f must have the general entry. With no arguments to pass, the count is 0 and the list null;
// the callee value is rebuilt from f.
ztval InvokeCompiledFunctionObject(ztval self, CScriptRef* f, FunctionCode* code) {
  ZT_ASSERT(f->entry() == InvokeFunctionObject && CompiledCodeOf(f) == code);
  VMCallContext& vm = GetVMCallContext();
  const CallContext saved = BeginInlineCall(vm, self, f);
  InlineCallScope scope(vm, saved);
  return GetInterpreter().CallFunction(code, self, MakeObjectValue(f), 0, nullptr);
}

ztval InvokeJSFunctionObject(ztval self, ztval function, int32_t argc, const ztval* argv) {
  CScriptRef* f = RequireFunction(function, kInvalidCallTarget.data());
  FunctionCode* code = CompiledCodeOf(f);
  // Native functions leave before a call context is begun here, so the JavaScript form of
  // BeginInlineCall is used for compiled code alone.
  if (!code) return NativeFunctionTrampoline(self, function, argc, argv);
  VMCallContext& vm = GetVMCallContext();
  const CallContext saved = BeginInlineCallJS(vm, self, f);
  InlineCallScope scope(vm, saved);
  return GetInterpreter().CallFunction(code, self, function, argc, argv);
}

}  // namespace zt
