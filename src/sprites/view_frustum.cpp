// The culling test of sprite drawing: a bounding sphere, moved and scaled by the world transform (after the
// batch's CPU vertex transform, when one is set), against the render state's view frustum, which
// sphere_is_visible tests too.
#include <algorithm>
#include <cmath>

#include "gfx/render_batch.h"
#include "gfx/render_state.h"
#include "sprites/sprites.h"

namespace zt {

bool IsSphereInView(float x, float y, float z, float radius) {
  Matrix44 w;
  GetMatrix(kMatrixWorld, &w);
  if (const Matrix44* moved = GetBatchVertexTransform()) w = *moved * w;
  const MatrixFloats& m = w.m;
  const float k = std::max({std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]),
                            std::sqrt(m[1] * m[1] + m[5] * m[5] + m[9] * m[9]),
                            std::sqrt(m[2] * m[2] + m[6] * m[6] + m[10] * m[10])});
  const float wx = x * m[0] + y * m[4] + z * m[8] + m[12];
  const float wy = x * m[1] + y * m[5] + z * m[9] + m[13];
  const float wz = x * m[2] + y * m[6] + z * m[10] + m[14];
  return SphereInViewFrustum(wx, wy, wz, radius * k);
}

}  // namespace zt
