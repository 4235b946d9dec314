// What the objects subsystem's builtin families share.
#pragma once

#include "script/binding.h"

namespace zt {

class QXObjectBase;

// The holder of the instance variables' rows: "[[ZTObjectInstance]]", made by kInstancePrototypeFamily.
QXObjectBase* InstancePrototype();

}  // namespace zt
