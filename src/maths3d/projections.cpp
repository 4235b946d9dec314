// View and projection matrices, single precision throughout; every element not set is 0.
#include "maths3d/projections.h"

#include <cmath>

namespace zt {

namespace {

float Dot3(const Vector3f& a, const Vector3f& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vector3f Cross3(const Vector3f& a, const Vector3f& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vector3f Unguarded(const Vector3f& v) {
  const float inverse = 1.0f / std::sqrt(Dot3(v, v));
  return {v[0] * inverse, v[1] * inverse, v[2] * inverse};
}

}  // namespace

// The three axes form the rows of the column-major matrix, so world axes turn into camera axes.
// With eye (0, 0, 5), target at the origin and up +Y, f is (0, 0, -1), s is (1, 0, 0) and u is (0,
// 1, 0).
Matrix4f LookAtMatrix(const Vector3f& eye, const Vector3f& target, const Vector3f& up) {
  const Vector3f f = Unguarded({target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]});
  const Vector3f s = Unguarded(Cross3(f, up));
  // s and f are already unit length and perpendicular, so their cross product needs no
  // normalisation.
  const Vector3f u = Cross3(s, f);
  Matrix4f m{};
  for (int c = 0; c < 3; ++c) {
    m[4 * c] = s[c];
    m[4 * c + 1] = u[c];
    m[4 * c + 2] = -f[c];
  }
  m[12] = -Dot3(s, eye);
  m[13] = -Dot3(u, eye);
  // The sign differs from the two lines above because the third row holds -f. In the example f ·
  // eye is -5, which puts the target at z = -5, in front of the camera.
  m[14] = Dot3(f, eye);
  m[15] = 1.0f;
  return m;
}

Matrix4f PerspectiveMatrix(float fov_y, float aspect, float near_plane, float far_plane) {
  const float n = near_plane, f = far_plane;
  const float t = std::tan(fov_y * 0.5f);
  Matrix4f m{};
  m[0] = 1.0f / (aspect * t);
  m[5] = 1.0f / t;
  // With n = 1 and f = 3, m[10] and m[14] are both -1.5: z = -1 gives 0 / 1 = 0 and z = -3 gives 3
  // / 3 = 1.
  m[10] = f / (n - f);
  m[11] = -1.0f;
  m[14] = -(n * f) / (f - n);
  return m;
}

Matrix4f PerspectiveFovMatrix(float fov_y, float width, float height, float near_plane, float far_plane) {
  const float n = near_plane, f = far_plane;
  const float half = fov_y * 0.5f;
  const float h = std::cos(half) / std::sin(half);
  Matrix4f m{};
  m[5] = h;
  // Multiplying by height / width divides by the aspect ratio, so only m[5] depends on the angle
  // alone.
  m[0] = height * h / width;
  m[10] = f / (n - f);
  m[11] = -1.0f;
  m[14] = -(n * f) / (f - n);
  return m;
}

Matrix4f OrthographicMatrix(float width, float height, float near_plane, float far_plane) {
  const float n = near_plane, f = far_plane;
  const float hw = width * 0.5f, hh = height * 0.5f;
  Matrix4f m{};
  m[0] = 2.0f / (hw + hw);
  m[5] = 2.0f / (hh + hh);
  // The box is centred, so both offsets come out as zero.
  m[12] = -(hw - hw) / (hw + hw);
  m[13] = -(hh - hh) / (hh + hh);
  m[10] = -1.0f / (f - n);
  m[14] = -n / (f - n);
  m[15] = 1.0f;
  return m;
}

Matrix4f FrustumMatrix(float left, float right, float top, float bottom, float near_plane, float far_plane,
                       bool zero_to_one) {
  const float n = near_plane, f = far_plane;
  Matrix4f m{};
  m[0] = 2.0f * n / (right - left);
  m[5] = 2.0f * n / (top - bottom);
  // This term multiplies z and is then divided by w = -z, so it shifts the image equally at every
  // depth.
  m[8] = (right + left) / (right - left);
  m[9] = (top + bottom) / (top - bottom);
  m[11] = -1.0f;
  if (zero_to_one) {
    m[10] = f / (n - f);
    m[14] = -(f * n) / (f - n);
  } else {
    // With n = 1 and f = 3 this is -2 and m[14] is -3, so z = -1 maps to -1 and z = -3 to 3 / 3 =
    // 1.
    m[10] = -(n + f) / (f - n);
    m[14] = -(2.0f * f * n) / (f - n);
  }
  return m;
}

Matrix4f OrthographicBoxMatrix(float left, float right, float top, float bottom, float near_plane, float far_plane,
                               bool zero_to_one) {
  const float n = near_plane, f = far_plane;
  Matrix4f m{};
  m[0] = 2.0f / (right - left);
  m[5] = 2.0f / (top - bottom);
  // The offset moves the box centre to 0: x = left lands on -1 and x = right on 1.
  m[12] = -(right + left) / (right - left);
  m[13] = -(top + bottom) / (top - bottom);
  m[15] = 1.0f;
  if (zero_to_one) {
    m[10] = -1.0f / (f - n);
    m[14] = -n / (f - n);
  } else {
    m[10] = -2.0f / (f - n);
    m[14] = -(n + f) / (f - n);
  }
  return m;
}

}  // namespace zt
