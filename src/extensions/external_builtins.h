// Bodies of the external-function builtins: native functions defined by library and name, called by
// handle with script values, and forgotten by library name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ztval.h"
#include "script/binding.h"

namespace zt {

// A definition external_define made; its handle is its place in the runtime's table.
struct ExternalFunctionRecord {
  std::string library_name;  // as defined, with any extension
  std::string function_name;
  int32_t function_index;    // in the runtime's external library tables
  int32_t call_type;         // stored only: the platform has one C calling convention
  int32_t result_type;       // 0 real, anything else text
  std::vector<int32_t> argument_types;
};

// The handle, or -1 when the library cannot be loaded or has no such function. More than 16 argument
// types, or more than 4 of which one is not 0 (real), raise an Error and record nothing.
int32_t external_define(std::string_view dllName, std::string_view funcName, int32_t callType, int32_t resultType,
                        int32_t numArgs, Rest types);
// The function's result; the int32 -1 for a handle that names no definition, a function not found, or an
// argument count other than the definition's.
ztval external_call(int32_t handleDef, Rest args);
// Empties every definition made with exactly this library name.
void external_free(std::string_view dllName);

extern const BuiltinFamily kExternalFamily;

}  // namespace zt
