// "$262", the object conformance tests reach their host through. What this runtime cannot do (new
// realms, evaluating text, forcing a collection, other agents) throws a plain string.
#include <chrono>
#include <thread>

#include "core/boxes.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "ecmascript/js_operations.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {

namespace {

// The thrown value is the string itself and not an Error object, so a handler that reads its
// "message" property gets undefined.
[[noreturn]] void ThrowText(const char* text) { ThrowValue(MakeStringValueFromCString(text)); }

// Hands back the receiver, so a caller keeps working with the same object, its global and its
// agent.
ztval CreateRealm(This self) { return self.value; }

void DetachArrayBuffer(ArgOrUndefined buffer) { JS_DetachArrayBuffer(RequireObject(buffer)); }

[[noreturn]] ztval EvalScript(ArgOrUndefined) { ThrowText("eval not supported"); }
// The three variants differ only in their parameters, so that each row can bind a function taking
// as many arguments as it names.
[[noreturn]] ztval NotImplemented() { ThrowText("not implemented"); }
[[noreturn]] ztval NotImplemented1(ArgOrUndefined) { ThrowText("not implemented"); }
[[noreturn]] ztval NotImplemented2(ArgOrUndefined, ArgOrUndefined) { ThrowText("not implemented"); }

// Blocks the calling thread for that many milliseconds; nothing for zero or less.
void Sleep(ArgOrUndefined milliseconds) {
  // JS_ToNumber applies the script conversion first, which can throw. The result is held in 32
  // bits, so one call sleeps for at most 2147483647 ms, a little under 25 days.
  const int32_t ms = ToNumberAsInt(MakeRealValue(JS_ToNumber(milliseconds)));
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

constexpr auto TestHost = GlobalNamed<"$262">;
// Reads the property on each call, so it yields an object only once the "agent" row has been
// installed.
QXObjectBase* Agent() { return ValueAsObject(TestHost()->GetOwnValue(InternName("agent"))); }

// Makes a new object on every call, so the two rows that use it, "$262" and "agent", get separate
// objects.
ztval NewHostObject() { return MakeObjectValue(JS_NewObject()); }
ztval GlobalObject() { return MakeObjectValue(GetVMRealm().global_object); }

constexpr Builtin Member(Builtin row) { return row.On(TestHost).WithFunctionName("").WithAttributes(kAttrMethod); }
constexpr Builtin AgentMember(Builtin row) {
  return row.On(Agent).WithFunctionName("").WithAttributes(kAttrMethod);
}

// The order of the rows matters: "$262" has to exist before the Member rows attach to it, and
// "agent" before the AgentMember rows do.
constexpr Builtin kTestHostBuiltins[] = {
    BindConstant<NewHostObject, "$262">().WithAttributes(kAttrMethod),
    Member(Bind<CreateRealm, "createRealm">()),
    Member(Bind<DetachArrayBuffer, "detachArrayBuffer", "buffer">()),
    Member(Bind<EvalScript, "evalScript", "code">()),
    Member(Bind<NotImplemented, "gc">()),
    Member(BindConstant<GlobalObject, "global">()),
    Member(BindConstant<NewHostObject, "agent">()),
    AgentMember(Bind<NotImplemented, "start">()),
    AgentMember(Bind<NotImplemented2, "broadcast", "buffer", "value">()),
    AgentMember(Bind<NotImplemented1, "getReport", "callback">()),
    AgentMember(Bind<Sleep, "sleep", "milliseconds">()),
    AgentMember(Bind<NotImplemented, "monotonicNow">()),
};

}  // namespace

// There is no preparing step, because the first row makes the object that the others hang on.
extern const BuiltinFamily kJSTestHostFamily = {"TestHost", FunctionLanguage::JavaScript, nullptr,
                                                kTestHostBuiltins};

}  // namespace zt
