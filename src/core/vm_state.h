// The VM's process-wide state: the error state, the call context and the realm's well-known objects.
#pragma once

#include <cstdint>
#include <string>

#include "core/ztval.h"

namespace zt {

class QXObjectBase;
class CScriptRef;
class FunctionCode;

struct VMErrorState {
  // Rooted while it is held, so it survives collections during unwinding.
  ztval pending_thrown_value = kUnsetValue;
  uint64_t pending_value_heap = 0;  // serial of the heap the pending value's root lives in
  std::string last_stack_text;
  int32_t native_call_depth = 0;
  bool stack_capture = false;
  // Writes the current script call stack; set by the interpreter.
  void (*write_stack_text)(std::string& out) = nullptr;
};

VMErrorState& GetVMErrorState();

// What is running: the function object and the script language's "other" word.
struct VMCallContext {
  CScriptRef* current_function = nullptr;
  ztval current_other = kUndefinedValue;
  // Runs compiled code; installed by the interpreter.
  ztval (*run_compiled_code)(FunctionCode* code, ztval self, ztval function, int32_t argc,
                             const ztval* argv) = nullptr;
};

// The realm's objects, made permanent by VM start-up; null until then.
struct VMRealm {
  QXObjectBase* global_object = nullptr;
  QXObjectBase* object_prototype = nullptr;    // ECMAScript Object.prototype
  QXObjectBase* function_prototype = nullptr;  // ECMAScript Function.prototype
  QXObjectBase* struct_prototype = nullptr;    // the script language's default struct prototype
  QXObjectBase* ztl_function_prototype = nullptr;
  QXObjectBase* number_prototype = nullptr;
  QXObjectBase* string_prototype = nullptr;
  QXObjectBase* boolean_prototype = nullptr;
  QXObjectBase* bigint_prototype = nullptr;
  QXObjectBase* symbol_prototype = nullptr;
  QXObjectBase* array_prototype = nullptr;  // ECMAScript Array.prototype
  // The script language's core error prototypes (Error 0, RangeError 2, ReferenceError 3, TypeError 5),
  // which MakeErrorValue gives to caught native errors.
  QXObjectBase* error_prototypes[7] = {};
  // The ECMAScript library's error prototypes, by error kind 0-6.
  QXObjectBase* js_error_prototypes[7] = {};
  // The object that holds the script language's global variables.
  QXObjectBase* global_vars_object = nullptr;
  // The function that handles exceptions nothing caught, or null.
  QXObjectBase* unhandled_exception_handler = nullptr;
};

VMCallContext& GetVMCallContext();
VMRealm& GetVMRealm();

}  // namespace zt
