// The render state's transforms as scripts reach them: matrix_get and matrix_set on the view, projection
// and world matrices, and the view frustum of sphere_is_visible and sprite culling.
#include <math.h>

#include <array>
#include <cstdint>

#include "core/arrays.h"
#include "core/conversions.h"
#include "core/script_errors.h"
#include "gfx/gfx.h"
#include "gfx/render_state.h"
#include "gfx/render_world.h"
#include "script/binding.h"
#include "stdlib/stdlib.h"

namespace zt {
namespace {

// Six planes (a, b, c, d), each with (a, b, c) of length 1, for a clip space with depth from 0 to 1.
using FrustumPlanes = std::array<std::array<float, 4>, 6>;

// Column j of m is (m[j], m[4 + j], m[8 + j], m[12 + j]).
FrustumPlanes BuildFrustum(const Matrix44& view_projection) {
  const MatrixFloats& m = view_projection.m;
  auto column = [&](int j) { return std::array<float, 4>{m[j], m[4 + j], m[8 + j], m[12 + j]}; };
  const auto c0 = column(0), c1 = column(1), c2 = column(2), c3 = column(3);
  auto plane = [](const std::array<float, 4>& a, const std::array<float, 4>& b, float sign) {
    return std::array<float, 4>{a[0] + sign * b[0], a[1] + sign * b[1], a[2] + sign * b[2], a[3] + sign * b[3]};
  };
  FrustumPlanes planes = {plane(c0, c3, 1), plane(c3, c0, -1), plane(c3, c1, -1), plane(c1, c3, 1), c2,
                          plane(c3, c2, -1)};
  for (auto& p : planes) {
    const float length = sqrtf(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    // A degenerate projection leaves a plane without a normal: it passes everything instead of dividing by 0.
    if (length == 0) {
      p = {0, 0, 0, 1};
      continue;
    }
    for (float& v : p) v /= length;
  }
  return planes;
}

// The frustum of the view and projection matrices in force, rebuilt when they changed since.
const FrustumPlanes& CurrentFrustum() {
  RenderWorld& world = GetRenderWorld();
  if (world.frustum_dirty) {
    world.frustum_planes = BuildFrustum(world.matrices.m[kMatrixView] * world.matrices.m[kMatrixProjection]);
    world.frustum_dirty = false;
  }
  return world.frustum_planes;
}

// Compared unsigned, so negative types are refused too.
void CheckMatrixType(int32_t type) {
  if (static_cast<uint32_t>(type) > 2) RaiseError("Illegal matrix type");
}

ztval matrix_get(int32_t val) {
  CheckMatrixType(val);
  Matrix44 matrix;
  GetMatrix(val, &matrix);
  return Matrix44ToArray(matrix);
}

// An unchanged matrix changes nothing; a new view or projection moves the frustum.
void matrix_set(int32_t val1, QXArray* val2) {
  CheckMatrixType(val1);
  Matrix44 matrix;
  for (uint64_t i = 0; i < 16; ++i) matrix.m[i] = static_cast<float>(ValueToReal(val2->GetElement(i)));
  SetMatrix(val1, &matrix);
}

bool sphere_is_visible(double px, double py, double pz, double radius) {
  return SphereInViewFrustum(static_cast<float>(px), static_cast<float>(py), static_cast<float>(pz),
                             static_cast<float>(radius));
}

constexpr Builtin kRenderMatrixBuiltins[] = {
    Bind<matrix_get, "matrix_get", "val">(),
    Bind<matrix_set, "matrix_set", "val1", "val2">(),
};

constexpr Builtin kViewFrustumBuiltins[] = {
    Bind<sphere_is_visible, "sphere_is_visible", "px", "py", "pz", "radius">(),
};

}  // namespace

bool SphereInViewFrustum(float x, float y, float z, float radius) {
  for (const auto& p : CurrentFrustum()) {
    if (p[0] * x + p[1] * y + p[2] * z + p[3] < -radius) return false;
  }
  return true;
}

extern const BuiltinFamily kRenderMatrixFamily = {"RenderMatrices", FunctionLanguage::Script, nullptr,
                                                  kRenderMatrixBuiltins};
extern const BuiltinFamily kViewFrustumFamily = {"ViewFrustum", FunctionLanguage::Script, nullptr,
                                                 kViewFrustumBuiltins};

}  // namespace zt
