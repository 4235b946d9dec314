// Three-float vector routines for cameras, lights and sprite drawing.
#include <cmath>

#include "draw/draw.h"

namespace zt {

// Plain arithmetic on arrays of three floats that the caller owns, with no state kept between
// calls.
float Vec3Length(const float* v) { return std::sqrt((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]); }

float Vec3Dot(const float* a, const float* b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }

void NormaliseVec3(float* v) {
  const float squared = (v[0] * v[0] + v[1] * v[1]) + v[2] * v[2];
  // A zero vector stays as it is, since dividing by its length would give NaN.
  if (squared == 0.0f) return;
  const float length = std::sqrt(squared);
  for (int i = 0; i < 3; ++i) v[i] /= length;
}

void Vec3Cross(const float* a, const float* b, float* out) {
  // The three results are held in locals before out is written, so out may be the same array as a
  // or b.
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x, out[1] = y, out[2] = z;
}

}  // namespace zt
