// What the matrix builders share beyond Matrix44 itself.
#pragma once

#include <array>

#include "stdlib/matrix44.h"

namespace zt {

// Divides by the length unless it is 0.
void NormaliseVec3(std::array<float, 3>& v);

}  // namespace zt
