// The VM's process-wide error state: the value being thrown and the script stack text of the throw.
#pragma once

#include <cstdint>
#include <string>

#include "core/ztval.h"

namespace zt {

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

}  // namespace zt
