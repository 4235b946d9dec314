// A feedback delay of up to five seconds with a fractional, smoothly moving delay time.
#pragma once

#include <cstdint>
#include <span>

#include "audio_engine/buses.h"
#include "audio_engine/audio_effects.h"

namespace zt {

// An AudioBuffer with one write position per channel (host memory).
class DelayLine : public AudioBuffer {
 public:
  explicit DelayLine(const HostHooks& hooks) : AudioBuffer(hooks), hooks_(hooks) {}
  ~DelayLine() override;
  // The positions are remade (all 0) when there are none or too few; the samples are cleared in every case.
  void Resize(int32_t channels, int32_t frames) override;
  int32_t* positions() const { return positions_; }

 private:
  const HostHooks& hooks_;
  int32_t* positions_ = nullptr;
  int32_t position_capacity_ = 0;
};

class DelayEffect : public AudioEffect {
 public:
  static constexpr double kMaxSeconds = 5.0;
  DelayEffect(int32_t id, std::span<const double> parameters, const DeviceLayout& layout, const HostHooks& hooks);
  void Prepare(const DeviceLayout& layout) override;
  // Channels beyond those it was prepared for pass through untouched.
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParameter(int32_t index, double value) override;
  const DelayLine& line() const { return line_; }

 private:
  ParameterRamp time_;
  ParameterRamp feedback_;
  ParameterRamp mix_;
  DelayLine line_;
  int32_t sample_rate_ = 0;
};

}  // namespace zt
