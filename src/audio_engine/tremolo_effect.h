// Amplitude modulation: one low-frequency oscillator per channel reads one of five shared wavetables; odd
// channels can run a fixed part of a cycle apart from the even ones.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "audio_engine/audio_effects.h"

namespace zt {

struct TremoloLFO {
  int32_t sample_rate = 48000;
  int32_t shape = 0;  // AudioLFOType: inverse sawtooth, sawtooth, sine, square, triangle
  double frequency = 1.0;
  double phase = 0.0;  // [0, 1)
  double step = 1.0 / 48000.0;
  double offset = 0.0;  // [0, 1]
};

class TremoloEffect : public AudioEffect {
 public:
  static constexpr int32_t kChannels = 8;
  TremoloEffect(int32_t id, std::span<const double> parameters, const DeviceLayout& layout,
                LfoWavetables& wavetables, const HostHooks& hooks);
  // Takes the device rate and re-aligns every oscillator to channel 0's phase plus its offset.
  void Prepare(const DeviceLayout& layout) override;
  void Process(float* samples, int32_t channels, int32_t frames) override;
  // 1 rate (Hz), 2 intensity (smoothed), 3 offset of the odd channels, 4 shape. Rate, offset and shape reach
  // the oscillators at the next block.
  void SetParameter(int32_t index, double value) override;

  const TremoloLFO& lfo(int32_t channel) const { return lfos_[channel]; }
  const OnePoleSmoother& intensity() const { return intensity_; }

 private:
  void ApplyPending();

  OnePoleSmoother intensity_;
  TremoloLFO lfos_[kChannels];
  const LfoWavetables& wavetables_;
  std::atomic<double> rate_{1.0};
  std::atomic<double> offset_{0.0};
  std::atomic<int32_t> shape_{0};
  std::atomic<uint32_t> pending_{0};
};

}  // namespace zt
