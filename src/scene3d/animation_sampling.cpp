// Sampling a clip's channels: the key pair around a time, then step, linear (slerp for rotations) or
// cubic-spline interpolation, all in single precision.
#include <cmath>
#include <cstdint>

#include "scene3d/mesh.h"

namespace zt {

namespace {

using Value = std::array<float, 4>;

// The key pair [lo, lo + 1] around t and the blend u in [0, 1] between them; before the first key and after
// the last one u sits at 0 or 1, so the ends hold. Needs at least two keys.
struct KeyPair {
  uint32_t lo;
  float u;
};

KeyPair FindKeys(const float* k, uint32_t n, float t) {
  uint32_t lo = 0;
  if (t <= k[0]) {
    lo = 0;
  } else if (t >= k[n - 1]) {
    lo = n - 2;
  } else if (n >= 3) {
    uint32_t hi = n - 1;
    while (hi - lo > 1) {
      const uint32_t mid = (lo + hi) / 2;
      if (t >= k[mid]) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
  }
  const float span = k[lo + 1] - k[lo];
  const float u = span > 0.0f ? (t - k[lo]) / span : 0.0f;
  return {lo, u > 0.0f ? (u < 1.0f ? u : 1.0f) : 0.0f};  // NaN counts as 0
}

Value Scaled(const Value& v, float s) { return {v[0] * s, v[1] * s, v[2] * s, v[3] * s}; }
Value Sum(const Value& a, const Value& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}; }

// The glTF cubic Hermite segment between keys lo and lo + 1 (values in-tangent, value, out-tangent per key).
Value Hermite(const Value* v, const float* k, KeyPair keys) {
  const float d = k[keys.lo + 1] - k[keys.lo];
  const float u = keys.u, u2 = u * u, u3 = u2 * u;
  const uint32_t base = 3 * keys.lo;
  Value out = Scaled(v[base + 1], 2 * u3 - 3 * u2 + 1);
  out = Sum(out, Scaled(Scaled(v[base + 2], d), u3 - 2 * u2 + u));
  out = Sum(out, Scaled(v[base + 4], 3 * u2 - 2 * u3));
  return Sum(out, Scaled(Scaled(v[base + 3], d), u3 - u2));
}

Value Slerp(const Value& q0, Value q1, float u) {
  float c = q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3];
  if (c < 0.0f) {
    q1 = Scaled(q1, -1.0f);
    c = -c;
  }
  if (c > 0.9999999f) return Sum(Scaled(q0, 1.0f - u), Scaled(q1, u));
  const float theta = std::acos(c);
  const float s = std::sin(theta);
  return Scaled(Sum(Scaled(q0, std::sin((1.0f - u) * theta)), Scaled(q1, std::sin(u * theta))), 1.0f / s);
}

template <bool Rotation>
Value Sample(const AnimationChannel& channel, const Animation& clip, float t) {
  constexpr Value kEmpty = Rotation ? Value{0.0f, 0.0f, 0.0f, 1.0f} : Value{0.0f, 0.0f, 0.0f, 0.0f};
  const uint32_t n = channel.count;
  if (n == 0 || !ChannelFitsClip(channel, clip)) return kEmpty;
  const float* k = clip.times.data() + channel.first;
  const Value* v = clip.values.data() + channel.valueFirst;
  const bool cubic = channel.interpolation == ChannelInterpolation::CubicSpline;
  if (n == 1) return cubic ? v[1] : v[0];
  const KeyPair keys = FindKeys(k, n, t);
  switch (channel.interpolation) {
    case ChannelInterpolation::Step:
      return t >= k[n - 1] ? v[n - 1] : v[keys.lo];
    case ChannelInterpolation::Linear:
      if constexpr (Rotation) return Slerp(v[keys.lo], v[keys.lo + 1], keys.u);
      return Sum(Scaled(v[keys.lo], 1.0f - keys.u), Scaled(v[keys.lo + 1], keys.u));
    case ChannelInterpolation::CubicSpline:
      break;
  }
  Value out = Hermite(v, k, keys);
  if constexpr (Rotation) {
    const float s = out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3];
    if (s == 0.0f) return kEmpty;
    out = Scaled(out, 1.0f / std::sqrt(s));
  }
  return out;
}

}  // namespace

bool ChannelFitsClip(const AnimationChannel& channel, const Animation& clip) {
  const uint64_t key_end = uint64_t{channel.first} + channel.count;
  const uint64_t value_end = uint64_t{channel.valueFirst} + uint64_t{channel.count} * ValuesPerKey(channel.interpolation);
  return key_end <= clip.times.size() && value_end <= clip.values.size();
}

std::array<float, 4> SampleVectorChannel(const AnimationChannel& channel, const Animation& clip, float t) {
  return Sample<false>(channel, clip, t);
}

std::array<float, 4> SampleRotationChannel(const AnimationChannel& channel, const Animation& clip, float t) {
  return Sample<true>(channel, clip, t);
}

}  // namespace zt
