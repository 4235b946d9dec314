// The 4x4 inverse and decomposition, over glm's.
#include "maths3d/matrix_math.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/matrix_decompose.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include <cstddef>

namespace zt {

namespace {

// Both sides are column-major, so no transpose is needed: m[13], row 1 of column 3, becomes
// out[3][1].
glm::mat4 ToGlm(const Matrix4f& m) {
  glm::mat4 out;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) out[c][r] = m[4 * c + r];
  }
  return out;
}

bool AllFinite(const float* values, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

}  // namespace

Matrix4f Matrix4Inverse(const Matrix4f& m) {
  // The test is exact, so a tiny non-zero determinant still goes on to glm::inverse.
  if (Matrix4Determinant(m) == 0.0f) return {};
  const glm::mat4 inverse = glm::inverse(ToGlm(m));
  Matrix4f out;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) out[4 * c + r] = inverse[c][r];
  }
  return out;
}

Matrix4Parts Matrix4Decompose(const Matrix4f& m) {
  glm::vec3 scale, translation, skew;
  glm::quat orientation;
  glm::vec4 perspective;
  // Skew and perspective are dropped, so a sheared matrix can't be rebuilt from the parts. A zero
  // scale on one axis makes the split fail, and the result then has unit scale.
  if (!glm::decompose(ToGlm(m), scale, orientation, translation, skew, perspective)) return {};
  const float t[3] = {translation.x, translation.y, translation.z};
  const float s[3] = {scale.x, scale.y, scale.z};
  // Copied by name because Quaternionf holds w last.
  const float q[4] = {orientation.x, orientation.y, orientation.z, orientation.w};
  // Checked before GuardedQuaternion, which lets NaN through.
  if (!AllFinite(t, 3) || !AllFinite(s, 3) || !AllFinite(q, 4)) return {};
  Matrix4Parts parts;
  parts.translation = {t[0], t[1], t[2]};
  parts.scale = {s[0], s[1], s[2]};
  parts.rotation = GuardedQuaternion({q[0], q[1], q[2], q[3]});
  return parts;
}

}  // namespace zt
