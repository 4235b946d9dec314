// The view and projection matrices of ZT3D_Matrix4's statics and builders: right-handed view space, the
// camera looking down -Z with +Y up, clip w taken from -z for the perspective forms.
#pragma once

#include "maths3d/matrix_math.h"

namespace zt {

// The view matrix of a camera at eye looking at target. Neither normalisation is guarded: eye == target, or
// an up along the line of sight, gives NaN rows.
Matrix4f LookAtMatrix(const Vector3f& eye, const Vector3f& target, const Vector3f& up);

// Depth 0 at the near plane and 1 at the far plane.
Matrix4f PerspectiveMatrix(float fov_y, float aspect, float near_plane, float far_plane);
Matrix4f PerspectiveFovMatrix(float fov_y, float width, float height, float near_plane, float far_plane);
Matrix4f OrthographicMatrix(float width, float height, float near_plane, float far_plane);

// The off-centre frustum and box of the instance builders; zero_to_one picks depth 0..1 over -1..1. A reversed
// depth is the caller's swap of near and far.
Matrix4f FrustumMatrix(float left, float right, float top, float bottom, float near_plane, float far_plane,
                       bool zero_to_one);
Matrix4f OrthographicBoxMatrix(float left, float right, float top, float bottom, float near_plane, float far_plane,
                               bool zero_to_one);

}  // namespace zt
