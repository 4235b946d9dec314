// Calling registered builtins, and any other global function, by name as a script calls them, and reading what
// they throw.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ztval.h"
#include "script/forward.h"

namespace zt::testing {

// Calls the global function `name` with the arguments and `self`, the global object when none is given. A
// script exception passes to the caller; a name that holds no function fails the test, and the call is still
// made, so that what it throws stays what a script would see.
ztval CallBuiltin(std::string_view name, std::vector<ztval> args = {});
ztval CallBuiltin(ztval self, std::string_view name, std::vector<ztval> args = {});

// Calls the row of that name of a family that was never registered, with self and callee undefined: for
// bodies tested without a VM's global object. A family without the row fails the test and answers undefined.
ztval CallRow(const BuiltinFamily& family, std::string_view name, std::vector<ztval> args = {});

// A call that must return: a throw fails the test with the thrown text, and the call answers undefined.
ztval CallBuiltinOrFail(std::string_view name, std::vector<ztval> args = {});

// The pending thrown value as the tests read it: a native error's message, else the value's text.
std::string ThrownMessage();
// The same with a native error's kind in front: "TypeError: message".
std::string ThrownKindAndMessage();

// What the call threw, read by ThrownMessage(); nothing when it returned.
std::optional<std::string> ThrownBy(std::string_view name, std::vector<ztval> args = {});
std::optional<std::string> ThrownBy(ztval self, std::string_view name, std::vector<ztval> args = {});
// What a call that must throw threw, read by ThrownMessage(); a call that returns fails the test and answers "".
std::string ExpectThrow(std::string_view name, std::vector<ztval> args = {});
// What the call threw, read by ThrownKindAndMessage(); "" when it returned.
std::string ThrownWithKindBy(std::string_view name, std::vector<ztval> args = {});

}  // namespace zt::testing
