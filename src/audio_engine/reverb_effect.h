// A reverberator of eight parallel damped feedback combs and four series all-passes per channel, with delay
// lengths tuned at 44.1 kHz and scaled to the device rate; odd channels use slightly longer lengths so that
// stereo pairs decorrelate.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "audio_engine/audio_effects.h"

namespace zt {

class Reverb1Effect : public AudioEffect {
 public:
  static constexpr int32_t kChannels = 8;
  static constexpr int32_t kCombs = 8;
  static constexpr int32_t kAllPasses = 4;
  static constexpr int32_t kCombTunings[2][kCombs] = {{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617},
                                                      {1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640}};
  static constexpr int32_t kAllPassTunings[2][kAllPasses] = {{556, 441, 341, 225}, {579, 464, 364, 248}};

  struct Comb {
    float* buffer = nullptr;
    int32_t size = 0;
    int32_t index = 0;
    float damp1 = 0.0f;
    float damp2 = 0.0f;
    float feedback = 0.0f;
    float store = 0.0f;
  };
  struct AllPass {
    float* buffer = nullptr;
    int32_t size = 0;
    int32_t index = 0;
    float feedback = 0.0f;
  };

  Reverb1Effect(int32_t id, std::span<const double> parameters, const DeviceLayout& layout, const HostHooks& hooks);
  ~Reverb1Effect() override;
  // Builds the channels of the device; a new rate rebuilds every delay line, the same rate keeps the tail.
  void Prepare(const DeviceLayout& layout) override;
  void Process(float* samples, int32_t channels, int32_t frames) override;
  // 1 size (comb feedback 0.7 - 0.98), 2 damp (0 - 0.4), 3 mix (ramped); every value is clamped to [0, 1].
  // Size and damp reach the combs at the next block.
  void SetParameter(int32_t index, double value) override;

  const Comb& comb(int32_t channel, int32_t i) const { return combs_[channel][i]; }
  const AllPass& all_pass(int32_t channel, int32_t i) const { return all_passes_[channel][i]; }
  int32_t channels() const { return channels_; }
  float room_feedback() const { return room_feedback_.load(std::memory_order_relaxed); }
  float damping() const { return damping_.load(std::memory_order_relaxed); }

 private:
  void BuildChannel(int32_t channel, double ratio);
  void FreeChannel(int32_t channel);
  void TuneChannel(int32_t channel);
  void ApplyPending();

  const HostHooks& hooks_;
  Comb combs_[kChannels][kCombs];
  AllPass all_passes_[kChannels][kAllPasses];
  ParameterRamp mix_;
  std::atomic<float> room_feedback_{0.0f};
  std::atomic<float> damping_{0.0f};
  std::atomic<bool> pending_{false};
  int32_t sample_rate_ = 0;
  int32_t channels_ = 0;
};

}  // namespace zt
