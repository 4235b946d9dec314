/*
 * Processes interleaved samples in place, handling at most eight channels, with a compressor and a
 * bitcrusher. SetParameter limits values and leaves them in atomics, smoothers or a ramp; Process
 * loads the atomics once per block, so such a change takes hold at the next block, while gains and
 * mix move frame by frame. The envelope, held samples and hold counter carry over between blocks.
 */
#include "audio_engine/dynamics_effects.h"

#include <algorithm>
#include <cmath>

namespace zt {
namespace {

// The share of the gap to the target that remains after one sample; after the given time about 37%
// is left. For 0.05 s at 48000 Hz it is exp(-1 / 2400), about 0.99958.
double TimeCoefficient(double seconds, int32_t rate) { return std::exp(-1.0 / (seconds * rate)); }
double Parameter(std::span<const double> parameters, size_t index, double otherwise) {
  return index < parameters.size() ? parameters[index] : otherwise;
}

}  // namespace

CompressorEffect::CompressorEffect(int32_t id, std::span<const double> parameters, const DeviceLayout& layout)
    : AudioEffect(id),
      ingain_(ClampParameter(Parameter(parameters, 1, 1.0), 0.0, kMaxDouble)),
      outgain_(ClampParameter(Parameter(parameters, 6, 1.0), 0.0, kMaxDouble)) {
  attack_rate_ = release_rate_ = layout.sample_rate;
  attack_coefficient_ = TimeCoefficient(0.05, attack_rate_);
  release_coefficient_ = TimeCoefficient(0.25, release_rate_);
  // Skips 1 and stops before 6, as the initialisers have already given both gains their starting
  // values. Parameters missing from the list keep their member defaults.
  for (int32_t i = 0; i < 6 && static_cast<size_t>(i) < parameters.size(); ++i)
    if (i != 1) SetParameter(i, parameters[i]);
}

// Process compares only the times, not the rate, so a new sample rate takes effect through this
// call.
void CompressorEffect::Prepare(const DeviceLayout& layout) {
  attack_rate_ = release_rate_ = layout.sample_rate;
  attack_made_for_ = attack();
  release_made_for_ = release();
  attack_coefficient_ = TimeCoefficient(attack_made_for_, attack_rate_);
  release_coefficient_ = TimeCoefficient(release_made_for_, release_rate_);
}

void CompressorEffect::SetParameter(int32_t index, double value) {
  // min then a floor that also replaces values not above it (a NaN among them)
  auto floored = [](double v, double high, double low) {
    const double limited = std::min(v, high);
    return limited > low ? limited : low;
  };
  switch (index) {
    case 0: SetBypass(value); break;
    case 1: ingain_.SetTarget(ClampParameter(value, 0.0, kMaxDouble)); break;
    // The floor of 0.001 is -60 dB and keeps the logarithm in Process finite.
    case 2: threshold_.exchange(floored(value, 1.0, 0.001)); break;
    // A ratio of at least 1 means levels above the threshold are never raised.
    case 3: ratio_.exchange(floored(value, kMaxDouble, 1.0)); break;
    case 4: attack_.exchange(floored(value, 0.1, 0.001)); break;
    case 5: release_.exchange(floored(value, 1.0, 0.01)); break;
    case 6: outgain_.SetTarget(ClampParameter(value, 0.0, kMaxDouble)); break;
    default: break;
  }
}

void CompressorEffect::Process(float* samples, int32_t channels, int32_t frames) {
  const int32_t n = std::clamp(channels, 0, 8);
  const double threshold_db = 20.0 * std::log10(threshold());
  const double ratio = this->ratio();
  const double attack = this->attack(), release = this->release();
  if (attack != attack_made_for_ || std::isnan(attack) || std::isnan(attack_made_for_)) {
    attack_coefficient_ = TimeCoefficient(attack, attack_rate_);
    attack_made_for_ = attack;
  }
  if (release != release_made_for_ || std::isnan(release) || std::isnan(release_made_for_)) {
    release_coefficient_ = TimeCoefficient(release, release_rate_);
    release_made_for_ = release;
  }
  const bool bypassed = bypass();
  float* frame = samples;
  for (int32_t f = 0; f < frames; ++f, frame += n) {
    const double gi = ingain_.Next();
    double s[8];
    // The loudest channel drives one shared envelope, so all channels are turned down equally and
    // the stereo image does not shift.
    double peak = 0.0;
    for (int32_t c = 0; c < n; ++c) {
      s[c] = frame[c] * gi;
      peak = std::max(peak, std::fabs(s[c]));
    }
    // Decibels above the threshold, 0 below it. Silence gives minus infinity from the logarithm,
    // which also ends up as 0.
    const double level = std::max(0.0, 20.0 * std::log10(peak) - threshold_db);
    const double k = envelope_ < level ? attack_coefficient_ : release_coefficient_;
    envelope_ = (envelope_ - level) * k + level;
    // The input gain and envelope keep running under bypass, so compression resumes at the right
    // level; the output gain stands still.
    if (bypassed) continue;
    // With the envelope at 12 dB and a ratio of 4, 3 - 12 = -9 dB, a factor of about 0.355. A
    // ratio of 1 gives 0 dB, no change.
    const double reduction = std::pow(10.0, (envelope_ / ratio - envelope_) / 20.0);
    const double go = outgain_.Next();
    for (int32_t c = 0; c < n; ++c) frame[c] = static_cast<float>(s[c] * reduction * go);
  }
}

BitcrusherEffect::BitcrusherEffect(int32_t id, std::span<const double> parameters)
    : AudioEffect(id),
      gain_(ClampParameter(Parameter(parameters, 1, 1.0), 0.0, kMaxDouble)),
      mix_(static_cast<float>(ClampParameter(Parameter(parameters, 4, 1.0), 0.0, 1.0))) {
  SetParameter(0, Parameter(parameters, 0, 0.0));
  SetParameter(2, Parameter(parameters, 2, 1.0));
  SetParameter(3, Parameter(parameters, 3, 16.0));
}

void BitcrusherEffect::SetParameter(int32_t index, double value) {
  switch (index) {
    case 0: SetBypass(value); break;
    case 1: gain_.SetTarget(ClampParameter(value, 0.0, kMaxDouble)); break;
    // The fraction is cut off, so 2.9 becomes 2. The minimum of 1 keeps the modulo in Process
    // valid.
    case 2: factor_.store(static_cast<int32_t>(ClampParameter(value, 1.0, 100.0))); break;
    // At least 2 bits are needed: with 1 the scale would be 1, and positive samples would be
    // divided by 0.
    case 3: resolution_.store(static_cast<int32_t>(ClampParameter(value, 2.0, 16.0))); break;
    case 4: mix_.Set(static_cast<float>(ClampParameter(value, 0.0, 1.0))); break;
    default: break;
  }
}

void BitcrusherEffect::Process(float* samples, int32_t channels, int32_t frames) {
  const int32_t n = std::clamp(channels, 0, 8);
  const int32_t factor = this->factor();
  const double scale = std::ldexp(1.0, resolution() - 1);
  const bool bypassed = bypass();
  for (int32_t f = 0; f < frames; ++f) {
    const double g = gain_.Next();
    const float m = mix_.Next();
    float* frame = samples + static_cast<size_t>(f) * channels;
    for (int32_t c = 0; c < n; ++c) {
      const float s = frame[c];
      // A new sample is taken only when the counter is 0: with a factor of 4, frame 0 is held
      // through frame 3. This goes on under bypass.
      if (hold_counter_ == 0) held_[c] = std::clamp(s * g, -1.0, 1.0);
      if (bypassed) continue;
      // Uses the uneven range of signed integers: 4 bits give 8 steps below zero and 7 above, so
      // 0.5 becomes round(3.5) / 7, about 0.571. Rounding a held value again leaves it the same.
      const double q = held_[c] > 0.0 ? scale - 1.0 : scale;
      held_[c] = std::round(held_[c] * q) / q;
      // The dry part is the sample before the gain, so the gain affects only the crushed part.
      frame[c] = static_cast<float>(static_cast<float>(s * (1.0f - m)) + held_[c] * m);
    }
    // The modulo also brings the counter back into range when the factor has dropped: 7 with a new
    // factor of 4 gives 8 % 4 = 0.
    hold_counter_ = (hold_counter_ + 1) % factor;
  }
}

}  // namespace zt
