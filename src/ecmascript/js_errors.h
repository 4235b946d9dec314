// ECMAScript error objects: the seven error classes, the throw routines every library body fails with,
// and what a JavaScript catch receives.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/ztval.h"

namespace zt {

class QXObjectBase;
class QXString;

// A new error object of the kind (0 Error ... 6 URIError; other kinds count as Error) whose only own
// property is "message"; an empty message is the shared "NoMessage". Not thrown.
ztval CreateErrorObject(int32_t kind, QXString* message);
ztval CreateErrorObject(int32_t kind, std::string_view message);

[[noreturn]] void ThrowError(std::string_view message);
[[noreturn]] void ThrowRangeError(std::string_view message);
[[noreturn]] void ThrowReferenceError(std::string_view message);
[[noreturn]] void ThrowSyntaxError(std::string_view message);
[[noreturn]] void ThrowTypeError(std::string_view message);
[[noreturn]] void ThrowURIError(std::string_view message);
// Throws the value itself (strings, objects, anything).
[[noreturn]] void ThrowValue(ztval v);

// The value being thrown; a native error becomes a new error object of its kind and message.
ztval GetThrownValue();

// The call entries of the TypeError and ReferenceError constructors: a new error object whose message
// is ToString of argument 0. Compiled code reaches them as "@@TypeError@@" and "@@ReferenceError@@".
ztval TypeError(ztval self, ztval function, int32_t argc, const ztval* argv);
ztval ReferenceError(ztval self, ztval function, int32_t argc, const ztval* argv);
// "@@throw@@": throws argument 0 (undefined when absent).
ztval ThrowFirstArgument(ztval self, ztval function, int32_t argc, const ztval* argv);

// Error, EvalError, RangeError, ReferenceError, SyntaxError, TypeError and URIError with their
// prototypes, on the global object.
void InitErrorClasses();

}  // namespace zt
