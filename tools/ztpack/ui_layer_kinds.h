// The UI layers resource kind of ztpack: each resource's description becomes a record of the "UILR" chunk.
#pragma once

#include "ztpack/resource_kinds.h"

namespace zt {

extern const ResourceKind kUILayerKind;

}  // namespace zt
