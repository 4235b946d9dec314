// Matrix44's builders and arithmetic.
#include "maths3d/matrix44.h"

#include <math.h>

#include <numbers>

namespace zt {

void Matrix44::Build(float x, float y, float z, float a, float b, float c, float sx, float sy, float sz) {
  const float sa = sinf(a), ca = cosf(a);
  const float sb = sinf(b), cb = cosf(b);
  const float sc = sinf(c), cc = cosf(c);
  // The y turn comes first, so row 1, the image of the y axis, has no b in it. Scale multiplies
  // columns, after the rotations, and leaves the translation row alone. With a and b zero, (1, 0)
  // goes towards (cos c, sin c), the opposite sense to SetRotationZ.
  m = {(cc * cb - sc * sa * sb) * sx, (sc * cb + sa * cc * sb) * sy, -sb * ca * sz, 0,
       -sc * ca * sx, cc * ca * sy, sa * sz, 0,
       (sb * cc + cb * sc * sa) * sx, (sb * sc - cb * sa * cc) * sy, ca * cb * sz, 0,
       x, y, z, 1};
}

void Matrix44::Multiply(const Matrix44& other) {
  // Sums go to a separate array because each needs old elements of m, and other may be this very
  // matrix.
  MatrixFloats r{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += m[4 * i + k] * other.m[4 * k + j];
      r[4 * i + j] = sum;
    }
  }
  m = r;
}

namespace {

// The determinant of the 3x3 minor left by striking row `row` and column `col`: the rule of Sarrus, its six
// products summed in this fixed order so every build gives the same floats.
float MinorDeterminant(const MatrixFloats& a, int row, int col) {
  float n[3][3];
  for (int r = 0, i = 0; r < 4; ++r) {
    if (r == row) continue;
    for (int c = 0, j = 0; c < 4; ++c) {
      // i and j count only the kept rows and columns: striking row 1 puts source rows 0, 2 and 3
      // into n's rows 0, 1 and 2.
      if (c != col) n[i][j++] = a[static_cast<size_t>(4 * r + c)];
    }
    ++i;
  }
  return n[0][0] * n[1][1] * n[2][2] + n[0][1] * n[1][2] * n[2][0] + n[0][2] * n[1][0] * n[2][1] -
         n[0][2] * n[1][1] * n[2][0] - n[0][0] * n[1][2] * n[2][1] - n[0][1] * n[1][0] * n[2][2];
}

}  // namespace

// The adjugate (transposed cofactors) over the determinant, which is expanded along the first row.
bool Matrix44::Invert() {
  // All sixteen cofactors are taken before m changes, which also lets the failure exit leave it
  // untouched.
  MatrixFloats cofactor;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const float minor = MinorDeterminant(m, r, c);
      cofactor[static_cast<size_t>(4 * r + c)] = (r + c) % 2 == 0 ? minor : -minor;
    }
  }
  const float det = m[0] * cofactor[0] + m[1] * cofactor[1] + m[2] * cofactor[2] + m[3] * cofactor[3];
  // Only an exact 0 is refused; a tiny determinant yields very large entries, and a NaN one still
  // returns true.
  if (det == 0) return false;
  const float scale = 1.0f / det;
  for (int r = 0; r < 4; ++r) {
    // The swapped indices transpose the cofactors into the adjugate.
    for (int c = 0; c < 4; ++c) m[static_cast<size_t>(4 * r + c)] = cofactor[static_cast<size_t>(4 * c + r)] * scale;
  }
  return true;
}

void NormaliseVec3(std::array<float, 3>& v) {
  const float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length == 0) return;
  for (float& c : v) c /= length;
}

namespace {

using Vec3 = std::array<float, 3>;

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

void Matrix44::LookAtLH(const Vec3& eye, const Vec3& target, const Vec3& up) {
  Vec3 z = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  NormaliseVec3(z);
  Vec3 up_unit = up;
  NormaliseVec3(up_unit);
  // An up vector parallel to the view direction gives a zero cross product, which NormaliseVec3
  // leaves as it is, so x and y are both zero.
  Vec3 x = Cross(up_unit, z);
  NormaliseVec3(x);
  Vec3 y = Cross(z, x);
  NormaliseVec3(y);
  // The axes are the columns, so a row vector's products with them are its view coordinates; the
  // last row brings the eye to the origin.
  m = {x[0], y[0], z[0], 0, x[1], y[1], z[1], 0, x[2], y[2], z[2], 0, -Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1};
}

void Matrix44::LookAtZ(float x, float y, float z, float angle) {
  LookAtLH({x, y, z}, {x, y, 0}, {sinf(angle), cosf(angle), 0});
}

void Matrix44::SetOrthographic(float w, float h, float zn, float zf) {
  m = kIdentityMatrix;
  if (w == 0 || h == 0 || zn == zf) return;
  // Depth zn maps to 0 and zf to 1, and x = w / 2 maps to 1.
  m = {2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (zf - zn), 0, 0, 0, zn / (zn - zf), 1};
}

void Matrix44::SetPerspective(float w, float h, float n, float f) {
  m = kIdentityMatrix;
  if (w == 0 || h == 0 || n == f) return;
  // The 1 in element 11 copies z into w. After the division by w, depth n gives 0 and f gives 1.
  m = {2 * n / w, 0, 0, 0, 0, 2 * n / h, 0, 0, 0, 0, f / (f - n), 1, 0, 0, -n * f / (f - n), 0};
}

void Matrix44::SetPerspectiveFov(float fov, float aspect, float n, float f) {
  m = kIdentityMatrix;
  if (fov == 0 || aspect == 0 || n == f) return;
  // Half the vertical angle: at 90 degrees t is 1, and y = z lies on the edge of the view.
  const float t = tanf(fov / 2);
  m = {(1 / t) / aspect, 0, 0, 0, 0, 1 / t, 0, 0, 0, 0, f / (f - n), 1, 0, 0, -n * f / (f - n), 0};
}

void Matrix44::SetRotationZ(float a) {
  const float c = cosf(a), s = sinf(a);
  m = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Matrix44 TranslationMatrix(float x, float y) {
  Matrix44 m;
  m.m[12] = x;
  m.m[13] = y;
  return m;
}

Matrix44 ScaleMatrix(float xscale, float yscale) {
  Matrix44 m;
  m.m[0] = xscale;
  m.m[5] = yscale;
  return m;
}

Matrix44 RotationMatrixDegrees(float degrees) {
  Matrix44 m;
  // Converted in double and rounded to float once at the end.
  m.SetRotationZ(static_cast<float>(static_cast<double>(degrees) * std::numbers::pi / 180.0));
  return m;
}

Matrix44 operator*(const Matrix44& first, const Matrix44& then) {
  Matrix44 r = first;
  r.Multiply(then);
  return r;
}

}  // namespace zt
