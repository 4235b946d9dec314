// Second-order filters over bus audio: high-pass, low-pass, a peaking band and two shelves, each with one
// state per channel for up to eight channels.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "audio_engine/audio_effects.h"

namespace zt {

struct BiquadCoefficients {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;  // divided by a0
};

enum class BiquadShape { HighPass, LowPass, Peak, HighShelf, LowShelf };

// The coefficients for a shape at a frequency, q and linear gain (used by the band and shelves) and rate.
BiquadCoefficients ComputeBiquad(BiquadShape shape, double frequency, double q, double gain, int32_t sample_rate);

class BiquadEffect : public AudioEffect {
 public:
  BiquadEffect(int32_t id, BiquadShape shape, std::span<const double> parameters, const DeviceLayout& layout);
  void Prepare(const DeviceLayout& layout) override;
  void Process(float* samples, int32_t channels, int32_t frames) override;
  // 1 the frequency, 2 q, 3 the gain (band and shelves); a change reaches the coefficients at the next block.
  void SetParameter(int32_t index, double value) override;

  double frequency() const { return frequency_.load(std::memory_order_relaxed); }
  double q() const { return q_.load(std::memory_order_relaxed); }
  double gain() const { return gain_.load(std::memory_order_relaxed); }
  const BiquadCoefficients& coefficients() const { return coefficients_; }
  float state_x1(int32_t channel) const { return x1_[channel]; }

 private:
  void Recompute();

  const BiquadShape shape_;
  int32_t sample_rate_ = 0;
  std::atomic<double> frequency_{10.0};
  std::atomic<double> q_{1.0};
  std::atomic<double> gain_{1.0};
  std::atomic<bool> dirty_{false};
  BiquadCoefficients coefficients_;
  float x1_[8] = {}, x2_[8] = {}, y1_[8] = {}, y2_[8] = {};
};

}  // namespace zt

namespace zt {

class HPF2Effect : public BiquadEffect {
 public:
  HPF2Effect(int32_t id, std::span<const double> p, const DeviceLayout& s) : BiquadEffect(id, BiquadShape::HighPass, p, s) {}
};
class LPF2Effect : public BiquadEffect {
 public:
  LPF2Effect(int32_t id, std::span<const double> p, const DeviceLayout& s) : BiquadEffect(id, BiquadShape::LowPass, p, s) {}
};
class PeakEQEffect : public BiquadEffect {
 public:
  PeakEQEffect(int32_t id, std::span<const double> p, const DeviceLayout& s) : BiquadEffect(id, BiquadShape::Peak, p, s) {}
};
class HiShelfEffect : public BiquadEffect {
 public:
  HiShelfEffect(int32_t id, std::span<const double> p, const DeviceLayout& s)
      : BiquadEffect(id, BiquadShape::HighShelf, p, s) {}
};
class LoShelfEffect : public BiquadEffect {
 public:
  LoShelfEffect(int32_t id, std::span<const double> p, const DeviceLayout& s)
      : BiquadEffect(id, BiquadShape::LowShelf, p, s) {}
};

}  // namespace zt
