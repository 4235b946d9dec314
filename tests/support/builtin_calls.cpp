// Calling global functions by name from the tests, and the text of what they throw.
#include "support/builtin_calls.h"

#include <gtest/gtest.h>

#include "core/function.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt::testing {

// The helpers that call by global name end in this overload, which looks the function up on the
// global object and passes JS_Call the vector's own storage. The wrappers differ in what they do
// with a script exception: let it pass, turn it into a test failure, or turn it into text. Those
// that catch use the C++ exception only as a signal. The thrown value is read from
// pending_thrown_value in the VM's error state, so its text must be taken in the handler, before
// other script code can throw.
ztval CallBuiltin(ztval self, std::string_view name, std::vector<ztval> args) {
  const ztval f = GetGlobalObject()->GetOwnValue(InternName(name));
  if (!IsCallableValue(f)) ADD_FAILURE() << "no global function " << name;
  return JS_Call(self, f, static_cast<int32_t>(args.size()), args.data());
}

ztval CallBuiltin(std::string_view name, std::vector<ztval> args) {
  return CallBuiltin(MakeObjectValue(GetGlobalObject()), name, std::move(args));
}

ztval CallRow(const BuiltinFamily& family, std::string_view name, std::vector<ztval> args) {
  for (const Builtin& row : family.builtins) {
    if (row.name != name) continue;
    // The entry is called directly, without a function object or JS_Call. The first row with the
    // name wins.
    return row.entry(kUndefinedValue, kUndefinedValue, static_cast<int32_t>(args.size()), args.data());
  }
  ADD_FAILURE() << family.name << " has no row " << name;
  return kUndefinedValue;
}

ztval CallBuiltinOrFail(std::string_view name, std::vector<ztval> args) {
  try {
    return CallBuiltin(name, std::move(args));
  } catch (const ZTScriptException&) {
    ADD_FAILURE() << name << ": " << GetThrownValueText();
    return kUndefinedValue;
  }
}

std::string ThrownMessage() {
  const QXException* e = ValueAsQXException(GetVMErrorState().pending_thrown_value);
  // Null for a thrown value that is no native error, such as a plain string.
  return e ? e->message()->text() : GetThrownValueText();
}

std::string ThrownKindAndMessage() {
  const QXException* e = ValueAsQXException(GetVMErrorState().pending_thrown_value);
  return e ? std::string(ErrorKindName(e->kind())) + ": " + e->message()->text() : GetThrownValueText();
}

std::optional<std::string> ThrownBy(ztval self, std::string_view name, std::vector<ztval> args) {
  try {
    CallBuiltin(self, name, std::move(args));
  } catch (const ZTScriptException&) {
    return ThrownMessage();
  }
  // Kept apart from an empty text, which a script can throw; ThrownWithKindBy answers "" for both.
  return std::nullopt;
}

std::optional<std::string> ThrownBy(std::string_view name, std::vector<ztval> args) {
  return ThrownBy(MakeObjectValue(GetGlobalObject()), name, std::move(args));
}

std::string ExpectThrow(std::string_view name, std::vector<ztval> args) {
  std::optional<std::string> thrown = ThrownBy(name, std::move(args));
  if (!thrown) ADD_FAILURE() << name << " did not throw";
  return thrown.value_or("");
}

std::string ThrownWithKindBy(std::string_view name, std::vector<ztval> args) {
  try {
    CallBuiltin(name, std::move(args));
  } catch (const ZTScriptException&) {
    return ThrownKindAndMessage();
  }
  return "";
}

}  // namespace zt::testing
