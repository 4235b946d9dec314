// Calling registered builtins by name from the archive tests, and the text of what they throw.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/function.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "script/registry.h"

namespace zt::testing {

// Calls the global function of that name with the global object as self.
inline ztval CallGlobal(const char* name, std::vector<ztval> args) {
  const ztval f = GetGlobalObject()->GetOwnValue(InternName(name));
  return JS_Call(MakeObjectValue(GetGlobalObject()), f, static_cast<int32_t>(args.size()), args.data());
}

// The thrown text: "Kind: message" for native errors, else the thrown value's text; "" when the call
// returns.
inline std::string ThrownByGlobal(const char* name, std::vector<ztval> args) {
  try {
    CallGlobal(name, std::move(args));
  } catch (const ZTScriptException&) {
    const ztval thrown = GetVMErrorState().pending_thrown_value;
    if (const QXException* e = ValueAsQXException(thrown)) {
      return std::string(ErrorKindName(e->kind())) + ": " + e->message()->text();
    }
    return GetThrownValueText();
  }
  return "";
}

}  // namespace zt::testing
