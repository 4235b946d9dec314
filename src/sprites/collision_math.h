// Conversions the collision tests share: saturating truncation of room coordinates and the angle rule.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

namespace zt {

// Truncated toward zero and held within the int32 range; NaN gives 0.
inline int64_t TruncSaturate(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483648LL;
  return static_cast<int64_t>(v);
}

// Degrees, counter-clockwise on screen, to the radians the tests turn by: angle x (-pi / 180) in double,
// rounded to single precision.
inline float RadiansOf(float degrees) {
  return static_cast<float>(static_cast<double>(degrees) * (-std::numbers::pi / 180.0));
}

}  // namespace zt
