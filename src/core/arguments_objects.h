// The arguments objects of JavaScript functions. A mapped one ties its first elements to the named
// parameters: a hidden parameter map holds, per mapped index, an accessor that reads and writes the
// function's locals object under the parameter's name. An unmapped one is a plain object.
#pragma once

#include <cstdint>

#include "core/script_object.h"
#include "core/ztval.h"

namespace zt {

// Own properties: "length" (a number word), "callee", @@iterator (Array.prototype's "values", when the
// ECMAScript library has made it), "[[ParameterMap]]", then the arguments under "0", "1", ... Indexes
// below both counts are mapped to locals' properties named by the parameter names (string words).
ztval CreateMappedArgumentsObject(ztval callee, ztval locals, int32_t parameter_count, const ztval* parameter_names,
                                  int32_t argc, const ztval* argv);
// "length", a "callee" whose reads and writes throw a TypeError, @@iterator, then the arguments.
ztval CreateUnmappedArgumentsObject(int32_t argc, const ztval* argv);

// Get, Set, GetOwnProperty, Delete and DefineOwnProperty of mapped arguments objects; the rest ordinary.
extern const ObjectMethodTable ArgumentsObjectMethods;

}  // namespace zt
