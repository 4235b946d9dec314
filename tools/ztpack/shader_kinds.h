// The shaders resource kind of ztpack: a vertex and a fragment stage (WGSL or SPIR-V) with their
// reflections, read from files or, for WGSL without one, made from the text.
#pragma once

#include "ztpack/resource_kinds.h"

namespace zt {

extern const ResourceKind kShaderKind;

}  // namespace zt
