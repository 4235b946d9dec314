// The builtin families of the objects subsystem, as RegisterObjectBuiltins walks them.
#pragma once

#include <cstdint>
#include <span>

#include "script/binding.h"

namespace zt {

std::span<const Builtin> EventBuiltins();
std::span<const Builtin> AlarmBuiltins();
// The indexed instance variable "alarm": its getter, then its setter.
std::span<const Builtin, 2> AlarmVariableAccessors();

// The event constants, defined as int64 globals and as members of "ZTEvent".
struct EventConstant {
  const char* name;
  int32_t value;
};
std::span<const EventConstant> EventConstants();

}  // namespace zt
