// The view frustum tested by sphere_is_visible, and the render state's matrices as the library reaches them.
#pragma once

#include <array>
#include <cstdint>

#include "stdlib/matrix44.h"
#include "stdlib/stdlib_world.h"

namespace zt {

// Divides by the length unless it is 0.
void NormaliseVec3(std::array<float, 3>& v);

// Six planes (a, b, c, d), each with (a, b, c) of length 1.
struct ViewFrustum {
  std::array<std::array<float, 4>, 6> planes{};

  // From a combined view-projection matrix, for a clip space with depth from 0 to 1.
  void Build(const Matrix44& view_projection);
  // False when the centre lies beyond one plane by more than the radius.
  bool SphereVisible(float x, float y, float z, float radius) const;
};

// The render state's view (0), projection (1) or world (2) matrix, through the renderer's hooks when it set
// them, else the library's own block.
MatrixFloats GetMatrix(int32_t type);
void SetMatrix(int32_t type, const MatrixFloats& matrix);
// The frustum of the view and projection matrices in force, rebuilt when marked dirty.
ViewFrustum CurrentViewFrustum();

}  // namespace zt
