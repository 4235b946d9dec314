// Effects that change level or resolution sample by sample: a feed-forward peak compressor with a
// decibel-domain envelope, and a sample-rate and bit-depth reducer.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "audio_engine/audio_effects.h"

namespace zt {

class CompressorEffect : public AudioEffect {
 public:
  CompressorEffect(int32_t id, std::span<const double> parameters, const DeviceLayout& layout);
  // Recomputes both time constants for the device's rate, so that one made before a device works once
  // one opens.
  void Prepare(const DeviceLayout& layout) override;
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParameter(int32_t index, double value) override;

  double threshold() const { return threshold_.load(); }
  double ratio() const { return ratio_.load(); }
  double attack() const { return attack_.load(); }
  double release() const { return release_.load(); }
  double envelope() const { return envelope_; }

 private:
  OnePoleSmoother ingain_{1.0};
  std::atomic<double> threshold_{1.0};
  std::atomic<double> ratio_{1.0};
  std::atomic<double> attack_{0.05};
  std::atomic<double> release_{0.25};
  OnePoleSmoother outgain_{1.0};
  double envelope_ = 0.0;
  double attack_coefficient_ = 0.0;
  int32_t attack_rate_ = 0;
  double release_coefficient_ = 0.0;
  int32_t release_rate_ = 0;
  double attack_made_for_ = 0.05;
  double release_made_for_ = 0.25;
};

class BitcrusherEffect : public AudioEffect {
 public:
  BitcrusherEffect(int32_t id, std::span<const double> parameters);
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParameter(int32_t index, double value) override;

  int32_t factor() const { return factor_.load(); }
  int32_t resolution() const { return resolution_.load(); }

 private:
  OnePoleSmoother gain_{1.0};
  std::atomic<int32_t> factor_{1};
  std::atomic<int32_t> resolution_{16};
  ParameterRamp mix_{1.0f};
  double held_[8] = {};
  int32_t hold_counter_ = 0;
};

}  // namespace zt
