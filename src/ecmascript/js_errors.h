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
ztval TypeError(ztval self, ztval function, int32_t argc, const ztval* argv);
ztval ReferenceError(ztval self, ztval function, int32_t argc, const ztval* argv);
// "@@throw@@": throws argument 0 (undefined when absent).
ztval ThrowFirstArgument(ztval self, ztval function, int32_t argc, const ztval* argv);

// The toString every ECMAScript error prototype shares.
extern const Builtin kJSErrorToString;

}  // namespace zt
