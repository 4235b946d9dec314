// The effect factory, the smoothing devices and the gain and EQ effects.
#include "audio_engine/audio_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio_engine/delay_effects.h"
#include "audio_engine/dynamics_effects.h"
#include "audio_engine/biquad_filters.h"
#include "audio_engine/reverb_effect.h"
#include "audio_engine/tremolo_effect.h"

namespace zt {

double ClampParameter(double value, double low, double high) {
  // Comparisons with NaN are false, so without this test the next line would turn NaN into the
  // upper bound.
  if (std::isnan(value)) return low;
  const double limited = value < high ? value : high;
  return limited > low ? limited : low;
}

float ParameterRamp::Next() {
  // The acquire pairs with the release in Set, so a raised flag guarantees that the value stored
  // before it is visible.
  if (has_pending_.exchange(false, std::memory_order_acquire)) {
    target_ = pending_.load(std::memory_order_relaxed);
    // The step is measured from the current value, so a new target in mid-ramp bends the line
    // without a jump. From 0 to 1 it is 1/720, about 0.00139 a frame.
    step_ = (target_ - current_) / static_cast<float>(kParameterRampFrames);
    frames_remaining_ = kParameterRampFrames;
  }
  if (frames_remaining_ < 1) {
    // The first call after the 720 steps lands exactly on the target, which drops the rounding
    // error the additions gathered.
    current_ = target_;
    step_ = 0.0f;
    frames_remaining_ = 0;
  } else {
    --frames_remaining_;
    current_ += step_;
  }
  return current_;
}

void GainEffect::Process(float* samples, int32_t channels, int32_t frames) {
  for (int32_t f = 0; f < frames; ++f) {
    // Advances even under bypass, so the glide keeps time and the gain is up to date when bypass
    // ends. Each frame closes about 2.6% of the gap: from 1 towards 0, the first gives 0.974.
    const float gain = static_cast<float>(gain_.Next());
    if (bypass()) continue;
    float* frame = samples + static_cast<size_t>(f) * channels;
    for (int32_t c = 0; c < channels; ++c) frame[c] *= gain;
  }
}

void GainEffect::SetParameter(int32_t index, double value) {
  if (index == 0) SetBypass(value);
  if (index == 1) gain_.SetTarget(ClampParameter(value, 0.0, kMaxDouble));
}

void EQEffect::Process(float* samples, int32_t channels, int32_t frames) {
  const int32_t n = std::min(channels, 8);
  dry_.Resize(std::max(n, 1), std::max(frames, 1));
  // The slots work in place, so the input is saved first. It is saved without bypass too, because
  // bypass is read only after they have run and may be set meanwhile.
  if (n > 0 && frames > 0) std::memcpy(dry_.data(), samples, sizeof(float) * n * frames);
  // The slots hold weak references: an empty slot or a destroyed effect is skipped, and the lock
  // keeps a live one in existence until its Process returns.
  for (const auto& slot : slots_)
    if (const std::shared_ptr<AudioEffect> effect = slot.lock()) effect->Process(samples, n, frames);
  if (bypass() && n > 0 && frames > 0) std::memcpy(samples, dry_.data(), sizeof(float) * n * frames);
}

void EQEffect::SetParameter(int32_t index, double value) {
  if (index == 0) SetBypass(value);
}

// Does not keep the effect alive. The slot indexes the array directly and must be 0 to 7.
void EQEffect::SetSlot(int32_t slot, const std::shared_ptr<AudioEffect>& effect) { slots_[slot] = effect; }

int32_t AudioEffectParameterCount(int32_t kind) {
  // In AudioEffectKind order, so index 2, Gain, gives 2: bypass and gain. A new kind needs its
  // count at the matching place.
  static constexpr int32_t kCounts[kAudioEffectKindCount] = {5, 4, 2, 3, 3, 4, 5, 4, 4, 4, 1, 7};
  return kind >= 0 && kind < kAudioEffectKindCount ? kCounts[kind] : 0;
}

std::shared_ptr<AudioEffect> CreateAudioEffect(int32_t kind, std::span<const double> parameters,
                                               const DeviceLayout& layout, AudioIdCounters& counters,
                                               const HostHooks& hooks) {
  // Covers the two reads made here, bypass and the gain of a Gain effect; other kinds that take
  // parameters receive the whole span.
  auto parameter = [&](size_t index) { return index < parameters.size() ? parameters[index] : 0.0; };
  std::shared_ptr<AudioEffect> effect;
  switch (static_cast<AudioEffectKind>(kind)) {
    case AudioEffectKind::Gain:
      effect = std::make_shared<GainEffect>(counters.next_effect_id++, parameter(1));
      break;
    case AudioEffectKind::EQ:
      effect = std::make_shared<EQEffect>(counters.next_effect_id++, hooks);
      break;
    case AudioEffectKind::Delay:
      effect = std::make_shared<DelayEffect>(counters.next_effect_id++, parameters, layout, hooks);
      break;
    case AudioEffectKind::Compressor:
      effect = std::make_shared<CompressorEffect>(counters.next_effect_id++, parameters, layout);
      break;
    case AudioEffectKind::Bitcrusher:
      effect = std::make_shared<BitcrusherEffect>(counters.next_effect_id++, parameters);
      break;
    case AudioEffectKind::HPF2: effect = std::make_shared<HPF2Effect>(counters.next_effect_id++, parameters, layout); break;
    case AudioEffectKind::LPF2: effect = std::make_shared<LPF2Effect>(counters.next_effect_id++, parameters, layout); break;
    case AudioEffectKind::PeakEQ:
      effect = std::make_shared<PeakEQEffect>(counters.next_effect_id++, parameters, layout);
      break;
    case AudioEffectKind::HiShelf:
      effect = std::make_shared<HiShelfEffect>(counters.next_effect_id++, parameters, layout);
      break;
    case AudioEffectKind::LoShelf:
      effect = std::make_shared<LoShelfEffect>(counters.next_effect_id++, parameters, layout);
      break;
    case AudioEffectKind::Tremolo:
      effect = std::make_shared<TremoloEffect>(counters.next_effect_id++, parameters, layout, counters.lfo_wavetables,
                                               hooks);
      break;
    case AudioEffectKind::Reverb1:
      effect = std::make_shared<Reverb1Effect>(counters.next_effect_id++, parameters, layout, hooks);
      break;
    // Reached before an id is taken, so an unknown kind leaves the counter as it was.
    default: return nullptr;
  }
  // Bypass is set here for each kind made, before the caller gets the effect. Zero, a negative
  // value or NaN leaves it active.
  effect->SetBypass(parameter(0));
  return effect;
}

}  // namespace zt
