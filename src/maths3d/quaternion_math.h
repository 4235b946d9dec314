// The quaternion routines the Quaternion and DualQuaternion bodies share, all in single precision with
// every term evaluated in the order written, so results do not depend on which body calls them.
#pragma once

#include <array>

namespace zt {

using Quat = std::array<float, 4>;   // x, y, z, w
using Vec3f = std::array<float, 3>;  // x, y, z

inline constexpr Quat kIdentityQuat{0.0f, 0.0f, 0.0f, 1.0f};
// Above this cosine of the half angle a spherical interpolation falls back to the linear blend
// (0.9999999 in single precision: 1 - 2^-23).
inline constexpr float kSlerpLinearCosine = 0.9999999f;

// p ⊗ q: the rotation q followed by the rotation p. Zero factors are multiplied, not skipped, so a NaN or
// infinity anywhere reaches every component it touches.
Quat Hamilton(const Quat& p, const Quat& q);
// (-x, -y, -z, w) by flipping sign bits.
Quat Conjugate(const Quat& q);
float QuatDot(const Quat& a, const Quat& b);
float QuatLengthSq(const Quat& q);
// The guarded normalisation: identity when the squared length is 0 or the length near zero, else q / |q|.
Quat NormalizeQuat(const Quat& q);
// The spherical blend of two unit quaternions before its final normalisation (b negated when the dot is
// negative; linear above kSlerpLinearCosine). `t` is not clamped.
Quat SlerpBlend(const Quat& a, Quat b, float t);
// NormalizeQuat(SlerpBlend(a, b, t)).
Quat Slerp(const Quat& a, const Quat& b, float t);
// p rotated by the unit quaternion q: p + 2 (w u + v × u), u = v × p.
Vec3f RotateByQuat(const Vec3f& p, const Quat& q);
// The exponential of the quaternion as it is (no normalisation).
Quat QuatExp(const Quat& q);
// The logarithm of a quaternion that is already unit: divided by its length once more, w clamped to [-1, 1];
// the result's w is 0.
Quat QuatLogOfUnit(Quat q);
// The biggest-of-four conversion of the upper-left 3x3 of a column-major 4x4 matrix, unnormalised and with
// the sign it falls out with.
Quat QuatFromRotationColumns(const std::array<float, 16>& m);
// Column-major 4x4 rotation matrix of (x, y, z, w), taken as given; column 3 is (0, 0, 0, 1).
std::array<float, 16> RotationMatrixOfQuat(const Quat& q);
// The axis-angle quaternion: identity for an axis near zero, else (n sin(angle/2), cos(angle/2)).
Quat QuatFromAxisAngle(const Vec3f& axis, float angle);
// The normalised rotation turning one direction onto another; opposite directions give a half turn about a
// perpendicular axis.
Quat QuatFromTo(const Vec3f& from, const Vec3f& to);

}  // namespace zt
