// Matrix44, the single-precision 4x4 matrix with rows as vectors multiplied on the left, shared by the
// matrix builtins and the renderer's transforms.
#pragma once

#include <array>

namespace zt {

// One 4x4 single-precision matrix, element [4r + c] row r, column c.
using MatrixFloats = std::array<float, 16>;

inline constexpr MatrixFloats kIdentityMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct Matrix44 {
  MatrixFloats m = kIdentityMatrix;

  // Rotation about y by b, about x by a, about z by c (radians), then the scale on the columns and the
  // translation in elements 12-14.
  void Build(float x, float y, float z, float a, float b, float c, float sx, float sy, float sz);
  // This × other: this applies first.
  void Multiply(const Matrix44& other);
  // The inverse by cofactors; false, unchanged, when the determinant is exactly 0.
  bool Invert();
  // The left-handed look-at view matrix.
  void LookAtLH(const std::array<float, 3>& eye, const std::array<float, 3>& target, const std::array<float, 3>& up);
  // The 2D camera's view: from (x, y, z) towards (x, y, 0) with the up vector (sin angle, cos angle, 0).
  void LookAtZ(float x, float y, float z, float angle);
  // Left-handed projections with depth from 0 to 1; degenerate sizes give the identity.
  void SetOrthographic(float w, float h, float zn, float zf);
  void SetPerspective(float w, float h, float n, float f);
  void SetPerspectiveFov(float fov, float aspect, float n, float f);
  // Rotation about z by a radians, clockwise for row vectors: (1, 0) goes to (cos a, -sin a).
  void SetRotationZ(float a);
};
static_assert(sizeof(Matrix44) == 64, "uploaded as 16 packed floats");

// Builders for 2D transform chains of row-vector matrices: first * then applies first.
Matrix44 TranslationMatrix(float x, float y);
Matrix44 ScaleMatrix(float xscale, float yscale);
// Rotation about z by degrees, counter-clockwise on screen as sprites turn.
Matrix44 RotationMatrixDegrees(float degrees);
Matrix44 operator*(const Matrix44& first, const Matrix44& then);

// Divides by the length unless it is 0.
void NormaliseVec3(std::array<float, 3>& v);

}  // namespace zt
