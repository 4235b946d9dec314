// Bus effects: the common interface, the factory by kind, and the two parameter-smoothing devices. A
// parameter arrives from the game thread while the render thread processes, so parameters and bypass are
// atomic: a change takes effect between two frames.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "audio_engine/buses.h"
#include "audio_engine/host_hooks.h"

namespace zt {

// The open output device's rate and channels; {0, 0} without one.
struct DeviceLayout {
  int32_t sample_rate = 0;
  int32_t channels = 0;
};

enum class AudioEffectKind : int32_t {
  Bitcrusher = 0, Delay, Gain, HPF2, LPF2, Reverb1, Tremolo, PeakEQ, HiShelf, LoShelf, EQ, Compressor,
};
inline constexpr int32_t kAudioEffectKindCount = 12;

inline constexpr double kSmootherTargetWeight = 0.02584021599565367;
inline constexpr double kSmootherCurrentWeight = 0.9741597840043463;
inline constexpr double kMaxDouble = 1.7976931348623157e308;
inline constexpr int32_t kParameterRampFrames = 720;

// Limits to the upper bound first, then raises to the lower bound; a NaN gives the lower bound.
double ClampParameter(double value, double low, double high);

// Glides towards its target once per frame with fixed weights.
class OnePoleSmoother {
 public:
  explicit OnePoleSmoother(double value = 0.0) : target_(value), current_(value) {}
  void SetTarget(double target) { target_.store(target, std::memory_order_relaxed); }
  double target() const { return target_.load(std::memory_order_relaxed); }
  double current() const { return current_; }
  double Next() {
    current_ = target() * kSmootherTargetWeight + current_ * kSmootherCurrentWeight;
    return current_;
  }

 private:
  std::atomic<double> target_;
  double current_;  // render thread only
};

// Moves in a straight line to its target over 720 frames.
class ParameterRamp {
 public:
  explicit ParameterRamp(float value = 0.0f) : target_(value), current_(value) {}
  // From any thread: the ramp towards value starts at the next frame.
  void Set(float value) {
    pending_.store(value, std::memory_order_relaxed);
    has_pending_.store(true, std::memory_order_release);
  }
  float Next();
  float current() const { return current_; }

 private:
  std::atomic<float> pending_{0.0f};
  std::atomic<bool> has_pending_{false};
  float target_;
  float current_;
  float step_ = 0.0f;
  int32_t frames_remaining_ = 0;
};

class AudioEffect {
 public:
  explicit AudioEffect(int32_t id) : id_(id) {}
  virtual ~AudioEffect() = default;
  virtual void Prepare(const DeviceLayout& layout) {}
  virtual void Process(float* samples, int32_t channels, int32_t frames) = 0;
  virtual void SetParameter(int32_t index, double value) = 0;

  int32_t id() const { return id_; }
  bool bypass() const { return bypass_.load(std::memory_order_relaxed); }
  // Any clamped value other than 0 bypasses.
  void SetBypass(double value) { bypass_.store(value > 0.0, std::memory_order_relaxed); }

 private:
  const int32_t id_;
  std::atomic<bool> bypass_{false};
};

class GainEffect : public AudioEffect {
 public:
  GainEffect(int32_t id, double gain) : AudioEffect(id), gain_(ClampParameter(gain, 0.0, kMaxDouble)) {}
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParameter(int32_t index, double value) override;
  const OnePoleSmoother& gain() const { return gain_; }

 private:
  OnePoleSmoother gain_;
};

// Runs up to eight other effects in slot order; a bypassed EQ still runs them, then restores the dry input.
class EQEffect : public AudioEffect {
 public:
  EQEffect(int32_t id, const HostHooks& hooks) : AudioEffect(id), dry_(hooks) {}
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParameter(int32_t index, double value) override;
  void SetSlot(int32_t slot, const std::shared_ptr<AudioEffect>& effect);

 private:
  std::weak_ptr<AudioEffect> slots_[8];
  AudioBuffer dry_;
};

// How many parameters (bypass first) a kind's parameter block holds; 0 for a kind outside 0 - 11.
int32_t AudioEffectParameterCount(int32_t kind);

// A new effect of the kind with the next effect id; parameters in index order (missing ones take 0). Empty
// for a kind the factory does not make.
std::shared_ptr<AudioEffect> CreateAudioEffect(int32_t kind, std::span<const double> parameters,
                                               const DeviceLayout& layout, AudioIdCounters& counters,
                                               const HostHooks& hooks);

}  // namespace zt
