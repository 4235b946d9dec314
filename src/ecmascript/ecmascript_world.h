// What the ECMAScript library keeps between calls, owned by the runtime.
#pragma once

#include <vector>

#include "core/runtime.h"

namespace zt {

class QXObjectBase;

struct ECMAScriptWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::ECMAScript;

  // The objects whose join (or toString) is running, outermost first: an object met again inside its own
  // join writes nothing instead of recursing.
  std::vector<QXObjectBase*> joining;
};

ECMAScriptWorld& GetECMAScriptWorld();

}  // namespace zt
