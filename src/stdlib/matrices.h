// Matrix44, the single-precision 4x4 matrix with rows as vectors multiplied on the left, and the view
// frustum tested by sphere_is_visible.
#pragma once

#include <array>
#include <cstdint>

#include "stdlib/stdlib_world.h"

namespace zt {

struct Matrix44 {
  MatrixFloats m = kIdentityMatrix;

  // Rotation about y by b, about x by a, about z by c (radians), then the scale on the columns and the
  // translation in elements 12-14.
  void Build(float x, float y, float z, float a, float b, float c, float sx, float sy, float sz);
  // This × other: this applies first.
  void Multiply(const Matrix44& other);
  // The inverse by cofactors; false, unchanged, when the determinant is exactly 0.
  bool Invert();
  void SetLookAt(const std::array<float, 3>& eye, const std::array<float, 3>& target, const std::array<float, 3>& up);
  // Left-handed projections with depth from 0 to 1; degenerate sizes give the identity.
  void SetOrthographic(float w, float h, float zn, float zf);
  void SetPerspective(float w, float h, float n, float f);
  void SetPerspectiveFov(float fov, float aspect, float n, float f);
};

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
