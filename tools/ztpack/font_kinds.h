// The font resource kind of ztpack.
#pragma once

#include "ztpack/resource_kinds.h"

namespace zt {

extern const ResourceKind kFontKind;

}  // namespace zt
