// The particle systems resource kind of ztpack: designed particle systems with their emitters, written as
// "PSYS" records.
#pragma once

#include "ztpack/resource_kinds.h"

namespace zt {

extern const ResourceKind kParticleSystemKind;

}  // namespace zt
