// The paths resource kind of ztpack: polylines of points with relative speeds, written as "PATH" records.
#pragma once

#include "ztpack/resource_kinds.h"

namespace zt {

extern const ResourceKind kPathKind;

}  // namespace zt
