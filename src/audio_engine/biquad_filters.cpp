// Biquads by the cookbook formulas; the recursion runs in double precision over single-precision state.
#include "audio_engine/biquad_filters.h"

#include <algorithm>
#include <cmath>

namespace zt {

// The sample rate and q must not be zero, as both are divisors. With 12000 Hz at a rate of 48000
// and q 1, cs is about 0 and alpha about 0.5, so LowPass has a0 = 1.5 and returns b0 = 1/3, b1 =
// 2/3, b2 = 1/3, a1 near 0 and a2 = 1/3.
BiquadCoefficients ComputeBiquad(BiquadShape shape, double frequency, double q, double gain, int32_t sample_rate) {
  const double w0 = frequency * 6.2831854820251465 / sample_rate;
  const double cs = std::cos(w0), sn = std::sin(w0);
  const double alpha = sn / (2 * q);
  // The root is taken because the peak applies a twice at its centre: a gain of 4 gives a = 2 and
  // a level of 2 x 2 there. The two pass shapes ignore the gain.
  const double a = std::sqrt(gain), sa = std::sqrt(a);
  double a0, b0, b1, b2, a1, a2;
  switch (shape) {
    case BiquadShape::HighPass:
      a0 = 1 + alpha, b0 = (1 + cs) / 2, b1 = -(1 + cs), b2 = (1 + cs) / 2, a1 = -2 * cs, a2 = 1 - alpha;
      break;
    case BiquadShape::LowPass:
      a0 = 1 + alpha, b0 = (1 - cs) / 2, b1 = 1 - cs, b2 = (1 - cs) / 2, a1 = -2 * cs, a2 = 1 - alpha;
      break;
    case BiquadShape::Peak:
      a0 = 1 + alpha / a, b0 = 1 + alpha * a, b1 = -2 * cs, b2 = 1 - alpha * a, a1 = -2 * cs, a2 = 1 - alpha / a;
      break;
    case BiquadShape::HighShelf:
      a0 = (a + 1) - (a - 1) * cs + 2 * sa * alpha;
      b0 = a * ((a + 1) + (a - 1) * cs + 2 * sa * alpha);
      b1 = -2 * a * ((a - 1) + (a + 1) * cs);
      b2 = a * ((a + 1) + (a - 1) * cs - 2 * sa * alpha);
      a1 = 2 * ((a - 1) - (a + 1) * cs);
      a2 = (a + 1) - (a - 1) * cs - 2 * sa * alpha;
      break;
    case BiquadShape::LowShelf:
    default:
      a0 = (a + 1) + (a - 1) * cs + 2 * sa * alpha;
      b0 = a * ((a + 1) - (a - 1) * cs + 2 * sa * alpha);
      b1 = 2 * a * ((a - 1) - (a + 1) * cs);
      b2 = a * ((a + 1) - (a - 1) * cs - 2 * sa * alpha);
      a1 = -2 * ((a - 1) + (a + 1) * cs);
      a2 = (a + 1) + (a - 1) * cs - 2 * sa * alpha;
      break;
  }
  // Dividing by a0 here spares Process a division per sample.
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

BiquadEffect::BiquadEffect(int32_t id, BiquadShape shape, std::span<const double> parameters, const DeviceLayout& layout)
    : AudioEffect(id), shape_(shape), sample_rate_(layout.sample_rate) {
  // Values go through SetParameter to get the same limits as later changes. It reads shape_ and
  // sample_rate_, which the initialiser list has already set. Values past the fourth are ignored.
  for (size_t i = 0; i < parameters.size() && i < 4; ++i) SetParameter(static_cast<int32_t>(i), parameters[i]);
  Recompute();
}

// The channel histories are kept; only the coefficients follow the new rate.
void BiquadEffect::Prepare(const DeviceLayout& layout) {
  sample_rate_ = layout.sample_rate;
  Recompute();
}

void BiquadEffect::SetParameter(int32_t index, double value) {
  switch (index) {
    case 0: SetBypass(value); return;
    case 1: {
      // Before any device opened there is no rate to bound the frequency by.
      const double high = sample_rate_ > 0 ? 0.45 * sample_rate_ : kMaxDouble;
      frequency_.store(ClampParameter(value, 10.0, high), std::memory_order_relaxed);
      break;
    }
    case 2: q_.store(ClampParameter(value, 1.0, 100.0), std::memory_order_relaxed); break;
    case 3:
      // Leaves before dirty_ is set, since no coefficient of these shapes depends on the gain.
      if (shape_ == BiquadShape::HighPass || shape_ == BiquadShape::LowPass) return;
      // The lower limit stays above zero because the peak formulas divide by the root of the gain.
      gain_.store(ClampParameter(value, 0.000001, kMaxDouble), std::memory_order_relaxed);
      break;
    default: return;
  }
  // Stored after the value with release order, so when Process sees the flag it also sees the
  // value.
  dirty_.store(true, std::memory_order_release);
}

// A rate below the one the frequency was stored for cannot move a pole outside the unit circle: the
// frequency used is held under 0.45 x the current rate.
void BiquadEffect::Recompute() {
  if (sample_rate_ <= 0) return;
  // A frequency of 20000 stored at 48000 is used as 14400 at a rate of 32000. The stored value
  // stays, so a later return to 48000 gives 20000 again.
  const double frequency = std::min(this->frequency(), 0.45 * sample_rate_);
  coefficients_ = ComputeBiquad(shape_, frequency, q(), gain(), sample_rate_);
}

void BiquadEffect::Process(float* samples, int32_t channels, int32_t frames) {
  if (frames <= 0 || channels <= 0) return;
  // The flag is cleared before the values are read, so a change that arrives during Recompute sets
  // it again and is picked up at the next block.
  if (dirty_.exchange(false, std::memory_order_acquire)) Recompute();
  // Channels past the eighth pass through unfiltered, while the frame stride still counts them
  // all.
  const int32_t n = std::min(channels, 8);
  const BiquadCoefficients k = coefficients_;
  const bool bypassed = bypass();
  for (int32_t f = 0; f < frames; ++f) {
    float* frame = samples + static_cast<size_t>(f) * channels;
    for (int32_t c = 0; c < n; ++c) {
      const float x = frame[c];
      const double y = k.b0 * x + k.b1 * x1_[c] + k.b2 * x2_[c] - k.a1 * y1_[c] - k.a2 * y2_[c];
      x2_[c] = x1_[c];
      x1_[c] = x;
      y2_[c] = y1_[c];
      y1_[c] = static_cast<float>(y);
      // The history advances even under bypass, so switching the filter back in continues from
      // current audio instead of stale samples.
      if (!bypassed) frame[c] = y1_[c];
    }
  }
}

}  // namespace zt
