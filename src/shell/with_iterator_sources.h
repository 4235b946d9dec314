// What the game-object layer answers for with-iterators; it fills these when it registers. Without them
// a with-iterator visits plain objects only.
#pragma once

#include <vector>

#include "core/ztval.h"

namespace zt {

class QXObjectBase;

struct WithIteratorSources {
  // The instances visited for an object resource (its inclusive list, then the step's pending activation
  // changes of it or its descendants); false when the value names no object resource.
  bool (*object_instances)(ztval target, std::vector<QXObjectBase*>& out) = nullptr;
  // The instances an instance id or `all` denotes; false when the value is neither.
  bool (*instance_targets)(ztval target, std::vector<QXObjectBase*>& out) = nullptr;
};
WithIteratorSources& GetWithIteratorSources();

}  // namespace zt
