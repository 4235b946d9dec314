// The builtin families of the objects subsystem, as RegisterObjectBuiltins walks them.
#pragma once

#include <cstdint>
#include <span>

#include "script/binding.h"

namespace zt {

class QXObjectBase;

std::span<const Builtin> EventBuiltins();
std::span<const Builtin> AlarmBuiltins();
// The indexed instance variable "alarm": its getter, then its setter.
std::span<const Builtin, 2> AlarmVariableAccessors();

// The built-in position and state variables of instances, as accessors on the instance prototype.
void DefineInstanceVariables(QXObjectBase* prototype);

}  // namespace zt
