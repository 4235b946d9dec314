// The effects resource kind of ztpack: filter and effect definitions, written as "FEDS" records.
#pragma once

#include "ztpack/resource_kinds.h"

namespace zt {

extern const ResourceKind kEffectKind;

}  // namespace zt
