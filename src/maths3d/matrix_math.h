// The single-precision 4x4 routines behind ZT3D_Matrix4, for natives (scenes) that build and split transforms
// without going through script objects. Matrices are column-major with column vectors (element 4c + r is
// row r, column c); quaternions are (x, y, z, w).
#pragma once

#include <array>
#include <cmath>

namespace zt {

using Matrix4f = std::array<float, 16>;
using Quaternionf = std::array<float, 4>;
using Vector3f = std::array<float, 3>;

inline constexpr Matrix4f kIdentity4f = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A·B. Column j is A's column 0 × B(0, j) + ... + A's column 3 × B(3, j) with every term evaluated, so an
// infinite entry of A meets B's zeros and gives NaN. The inputs may alias the result's destination.
inline Matrix4f Matrix4Product(const Matrix4f& a, const Matrix4f& b) {
  Matrix4f out;
  for (int j = 0; j < 4; ++j) {
    const float b0 = b[4 * j], b1 = b[4 * j + 1], b2 = b[4 * j + 2], b3 = b[4 * j + 3];
    for (int r = 0; r < 4; ++r) out[4 * j + r] = a[r] * b0 + a[4 + r] * b1 + a[8 + r] * b2 + a[12 + r] * b3;
  }
  return out;
}

// Cofactor expansion along column 0; each 3x3 minor is expanded along column 1 with the 2x2 minors of
// columns 2 and 3.
inline float Matrix4Determinant(const Matrix4f& m) {
  auto d = [&m](int i, int j) { return m[8 + i] * m[12 + j] - m[8 + j] * m[12 + i]; };
  auto minor = [&m, &d](int a, int b, int c) { return m[4 + a] * d(b, c) - m[4 + b] * d(a, c) + m[4 + c] * d(a, b); };
  const float c0 = minor(1, 2, 3), c1 = minor(0, 2, 3), c2 = minor(0, 1, 3), c3 = minor(0, 1, 2);
  return m[0] * c0 - m[1] * c1 + m[2] * c2 - m[3] * c3;
}

// The zero matrix when the determinant is exactly 0, else the general 4x4 inverse in float (a NaN
// determinant reaches the inverse and gives NaN elements).
Matrix4f Matrix4Inverse(const Matrix4f& m);

// q / |q|, or the identity quaternion when |q|² is exactly 0 or |q| is at most 1e-8 (NaN passes through).
inline Quaternionf GuardedQuaternion(Quaternionf q) {
  const float s = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  const float root = std::sqrt(s);
  if (s == 0.0f || root <= 1e-8f) return {0.0f, 0.0f, 0.0f, 1.0f};
  const float inverse = 1.0f / root;
  for (float& v : q) v *= inverse;
  return q;
}

// The rotation matrix of the quaternion as given (callers normalise first where they need to).
inline Matrix4f Matrix4FromQuaternion(const Quaternionf& q) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  return {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y), 0.0f,
          2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x), 0.0f,
          2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y), 0.0f,
          0.0f, 0.0f, 0.0f, 1.0f};
}

// The identity with column 3 = (x, y, z, 1), its zero terms kept (a product with the identity), so a
// non-finite argument spreads NaN through column 3.
inline Matrix4f Matrix4Translation(float x, float y, float z) {
  Matrix4f m = kIdentity4f;
  m[12] = x + 0.0f * y + 0.0f * z;
  m[13] = 0.0f * x + y + 0.0f * z;
  m[14] = 0.0f * x + 0.0f * y + z;
  m[15] = 1.0f + 0.0f * x + 0.0f * y + 0.0f * z;
  return m;
}

// T·R·S: the translation's matrix times the rotation matrix of the normalised quaternion, then columns 0 to
// 2 times the scale's x, y and z.
inline Matrix4f Matrix4Compose(const Vector3f& translation, const Quaternionf& rotation, const Vector3f& scale) {
  Matrix4f m = Matrix4Product(Matrix4Translation(translation[0], translation[1], translation[2]),
                              Matrix4FromQuaternion(GuardedQuaternion(rotation)));
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 4; ++r) m[4 * c + r] *= scale[c];
  }
  return m;
}

struct Matrix4Parts {
  Vector3f translation{0.0f, 0.0f, 0.0f};
  Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};
  Vector3f scale{1.0f, 1.0f, 1.0f};
};

// Splits a transform into translation, normalised rotation and scale; when the split fails or any part is
// infinite or NaN, all three are the start values (no translation, the identity rotation, unit scale).
Matrix4Parts Matrix4Decompose(const Matrix4f& m);

}  // namespace zt
