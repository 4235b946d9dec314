// The ECMAScript error classes. The error objects, the throw routines every library body fails with
// and what a JavaScript catch receives are the core's (core/script_errors.h), so that the interpreter
// reaches them too.
#pragma once

#include <cstdint>

#include "core/script_errors.h"
#include "core/ztval.h"
#include "script/binding.h"

namespace zt {

class QXObjectBase;
class QXString;

// The call entries of the TypeError and ReferenceError constructors: a new error object whose message
// is ToString of argument 0. Compiled code reaches them as "@@TypeError@@" and "@@ReferenceError@@".
ztval TypeError(ArgOrUndefined message);
ztval ReferenceError(ArgOrUndefined message);
// "@@throw@@": throws argument 0 (undefined when absent).
[[noreturn]] ztval ThrowFirstArgument(ArgOrUndefined value);

}  // namespace zt
