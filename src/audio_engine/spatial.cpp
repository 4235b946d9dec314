// A source's per-channel gains and doppler pitch factor for one mix pass.
#include <algorithm>
#include <cmath>

#include "audio_engine/device.h"
#include "audio_engine/source_layer.h"

namespace zt {
namespace {

// Works out a source's gain on each output channel and its pitch shift for one mix pass.
// CalcSpatial brings position and motion into listener space, multiplies a distance attenuation by
// a cone factor, derives the doppler ratio, and spreads the gain over the speakers through a
// direction table. It takes no lock and writes only to out.
struct Vec3 {
  float x, y, z;
};

Vec3 Load(const float v[3]) { return {v[0], v[1], v[2]}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 Normalise(Vec3 v) {  // a zero-length vector stays as it is
  const float length = std::sqrt(Dot(v, v));
  return length > 0.0f ? Vec3{v.x / length, v.y / length, v.z / length} : v;
}

// The clamped models use d, the distance held between ref and max. With ref 1 and r 1, distance 4
// gives 1/4 in the inverse model. Parameters that would divide by zero give 1, no attenuation.
double Attenuation(int32_t model, double dist, double ref, double max, double r) {
  const double d = std::min(max, std::max(ref, dist));
  switch (model) {
    case AL_INVERSE_DISTANCE: {
      const double q = ref + r * (dist - ref);
      return ref > 0 && q > 0 ? ref / q : 1.0;
    }
    case AL_INVERSE_DISTANCE_CLAMPED: {
      const double q = ref + r * (d - ref);
      return ref > 0 && ref <= max && q > 0 ? ref / q : 1.0;
    }
    case AL_LINEAR_DISTANCE:
      return max == ref ? 1.0 : 1.0 - r * (std::min(dist, max) - ref) / (max - ref);
    case AL_LINEAR_DISTANCE_CLAMPED:
      return ref > max || max == ref ? 1.0 : 1.0 - r * (d - ref) / (max - ref);
    case AL_EXPONENT_DISTANCE:
      return dist > 0 && ref > 0 ? std::pow(dist / ref, -r) : 1.0;
    case AL_EXPONENT_DISTANCE_CLAMPED:
      return ref <= max && d > 0 && ref > 0 ? std::pow(d / ref, -r) : 1.0;
    case AL_INVERSE_DISTANCE_SCALED: {
      const double q = ref + r * (d - ref);
      // The second factor fades to 0 at max: with ref 1, max 5 and r 1, distance 3 gives 1/3 times
      // 0.5 to the power 0.6, about 0.22.
      return ref < max && ref > 0 && q > 0 ? (ref / q) * std::pow((max - d) / (max - ref), d / max) : 1.0;
    }
    case AL_EXPONENT_DISTANCE_SCALED:
      return ref > 0 && ref < max ? std::pow(d / ref, -r) * std::pow((max - d) / (max - ref), d / max) : 1.0;
    default: return 1.0;
  }
}

}  // namespace

void ALsource::CalcSpatial(const ALCcontext_struct& context, const ALCdevice_struct& device, float g, float out[10],
                           bool pan) const {
  Vec3 pos = Load(position), dir = Load(direction), vel = Load(velocity), listener_vel{0, 0, 0};
  if (!relative) {
    const Vec3 at = Normalise(Load(context.listener_at));
    const Vec3 up = Normalise(Load(context.listener_up));
    const Vec3 right = Normalise(Cross(at, up));
    // Listener space has x to the right, y up and z backwards, so a source ahead has negative z;
    // the panning below relies on this.
    auto to_listener = [&](Vec3 v) { return Vec3{Dot(v, right), Dot(v, up), -Dot(v, at)}; };
    const Vec3 listener = Load(context.listener_position);
    pos = to_listener({pos.x - listener.x, pos.y - listener.y, pos.z - listener.z});
    dir = to_listener(dir);
    vel = to_listener(vel);
    listener_vel = to_listener(Load(context.listener_velocity));
  }
  const float dist = std::sqrt(Dot(pos, pos));
  const Vec3 s = dist > 0.0f ? Vec3{-pos.x / dist, -pos.y / dist, -pos.z / dist} : Vec3{0, 0, 0};
  dir = Normalise(dir);

  const float ref = reference_distance;
  const float attenuation =
      static_cast<float>(Attenuation(distance_model, dist, ref, max_distance, rolloff_factor));

  const float angle = std::acos(std::clamp(Dot(dir, s), -1.0f, 1.0f)) * 180.0f / 3.1415927f;
  float cone = 1.0f;
  // Between the two angles the factor is linear: inner 60, outer 120 and outer gain 0 give 0.5 at
  // 90 degrees.
  if (angle > cone_outer_angle)
    cone = cone_outer_gain;
  else if (cone_inner_angle <= angle && cone_inner_angle < cone_outer_angle)
    cone = 1.0f + (cone_outer_gain - 1.0f) * (angle - cone_inner_angle) / (cone_outer_angle - cone_inner_angle);

  // The floor applies before the listener gain, so a listener gain of 0 silences even a source
  // with a min_gain.
  const float gain = std::max(min_gain, g * attenuation * cone) * context.listener_gain;
  const int32_t n = device.channels();
  for (int i = 0; i < 10; ++i) out[i] = 0.0f;
  if (spatial_bypass) {
    out[9] = 1.0f;
    for (int32_t i = 0; i < n; ++i) out[i] = gain;
    return;
  }

  const float df = context.doppler_factor * doppler_scale;
  if (df == 0.0f) {
    out[9] = 1.0f;
  } else {
    const float ss = context.doppler_velocity * context.speed_of_sound;
    // At this speed the divisor below would reach zero. With ss 343.3 and df 1, a source
    // approaching at 400 is held to 342.3, giving a ratio of about 343 instead of a negative one.
    const float limit = ss / df;
    auto limited = [limit](float v) { return v >= limit ? limit - 1.0f : v <= -limit ? 1.0f - limit : v; };
    const float vss = limited(Dot(vel, s));
    const float vls = limited(Dot(listener_vel, s));
    out[9] = (ss - df * vls) / (ss - df * vss);
  }

  const float dn = std::max(ref, dist);
  const float xp = dn > 0.0f ? pos.x / dn : pos.x;
  const float zp = dn > 0.0f ? pos.z / dn : pos.z;
  const float sum = std::fabs(xp) + std::fabs(zp);
  // k is the sideways share of the direction, scaled to 0 to 128. Ahead gives index 0, right 128,
  // behind 256 and left 384; the modulo turns 512 back into 0.
  const int32_t k = sum > 0.0f ? static_cast<int32_t>(std::fabs(xp) * 128.0f / sum + 0.5f) : 0;
  const int32_t a = zp > 0.0f ? 256 - k : k;
  const int32_t idx = ((xp < 0.0f ? 512 - a : a) % 512 + 512) % 512;

  if (n == 0) return;
  if (!pan) {
    for (int32_t i = 0; i < n; ++i) out[i] = gain;
    return;
  }
  // y is 1 for a level source at or beyond ref and falls towards 0 overhead or close in. The
  // remainder is spread evenly: at y 0 two channels get 0.707 each, which keeps the summed power
  // at 1.
  const float y = std::sqrt(xp * xp + zp * zp);
  const float base = (1.0f - y) / std::sqrt(static_cast<float>(n));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t c = device.panning.speaker_ids[i];
    out[i] = c == kLowFrequency ? gain : (device.panning.table[idx][c] * y + base) * gain;
  }
}

}  // namespace zt
