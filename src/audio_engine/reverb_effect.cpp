/*
 * Runs each channel through its own set of delay lines and blends the result with the dry signal.
 * The constructor stores the parameters and calls Prepare, which allocates and tunes the lines;
 * Process then runs them in place, and the destructor returns them to the host's allocator. Size
 * and damp travel through atomics and a pending flag, which ApplyPending turns into comb
 * coefficients at the start of Process or Prepare. The lines themselves have no lock here, so
 * Prepare and Process must not overlap.
 */
#include "audio_engine/reverb_effect.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace zt {
namespace {

// A parameter list that is too short is read as if it went on with zeros.
double Parameter(std::span<const double> parameters, size_t index) {
  return index < parameters.size() ? parameters[index] : 0.0;
}

// Denormals (exponent bits all zero) become 0, so that a dying tail reaches silence instead of crawling
// through the slow subnormal range.
float Flush(float value) { return (std::bit_cast<uint32_t>(value) & 0x7f800000u) == 0 ? 0.0f : value; }

// At 48000 Hz the tuning 1116 becomes 1215 samples. The result is at least 1, so a line always has
// a slot to read and write.
int32_t DelayLength(int32_t tuning, double ratio) {
  const double length = std::round(tuning * ratio);  // halves away from zero
  return length < 2.0 ? 1 : static_cast<int32_t>(length);
}

// Cleared here because a host's allocator need not do so, and leftover memory would be heard as
// noise.
float* NewLine(const HostHooks& hooks, int32_t size) {
  auto* buffer = static_cast<float*>(hooks.allocator.alloc(sizeof(float) * static_cast<size_t>(size)));
  std::fill(buffer, buffer + size, 0.0f);
  return buffer;
}

}  // namespace

// Only a reference to the hooks is kept, so they must outlive the effect: the destructor still
// frees through them.
Reverb1Effect::Reverb1Effect(int32_t id, std::span<const double> parameters, const DeviceLayout& layout,
                             const HostHooks& hooks)
    : AudioEffect(id), hooks_(hooks), mix_(static_cast<float>(ClampParameter(Parameter(parameters, 3), 0.0, 1.0))) {
  for (int32_t index = 0; index < 3; ++index) SetParameter(index, Parameter(parameters, static_cast<size_t>(index)));
  Prepare(layout);
}

Reverb1Effect::~Reverb1Effect() {
  for (int32_t c = 0; c < channels_; ++c) FreeChannel(c);
}

void Reverb1Effect::SetParameter(int32_t index, double value) {
  value = ClampParameter(value, 0.0, 1.0);
  switch (index) {
    case 0: SetBypass(value); return;
    case 1:
      // A value of 0.5 gives 0.84. The top of the range is 0.98, and staying below 1 is what makes
      // the tail die away.
      room_feedback_.store(static_cast<float>(value) * 0.28f + 0.7f, std::memory_order_relaxed);
      pending_.store(true, std::memory_order_release);
      return;
    case 2:
      damping_.store(static_cast<float>(value) * 0.4f, std::memory_order_relaxed);
      pending_.store(true, std::memory_order_release);
      return;
    case 3: mix_.Set(static_cast<float>(value)); return;
    default: return;
  }
}

// Every comb of the prepared channels takes the stored feedback and damping.
void Reverb1Effect::ApplyPending() {
  // The flag is cleared before the values are read, so a change that arrives meanwhile raises it
  // again and is picked up next time. Acquire pairs with the release in SetParameter: whoever sees
  // the flag also sees the value stored before it.
  if (!pending_.exchange(false, std::memory_order_acquire)) return;
  const float feedback = std::clamp(room_feedback(), 0.0f, 1.0f);
  const float damp1 = std::clamp(damping(), 0.0f, 1.0f);
  for (int32_t c = 0; c < channels_; ++c)
    for (Comb& comb : combs_[c]) comb.feedback = feedback, comb.damp1 = damp1, comb.damp2 = 1.0f - damp1;
}

// Resetting each line to its defaults nulls the pointer, so freeing a channel twice does no harm
// and BuildChannel can call this on a channel never built.
void Reverb1Effect::FreeChannel(int32_t channel) {
  for (Comb& comb : combs_[channel]) {
    if (comb.buffer) hooks_.allocator.free(comb.buffer);
    comb = {};
  }
  for (AllPass& all_pass : all_passes_[channel]) {
    if (all_pass.buffer) hooks_.allocator.free(all_pass.buffer);
    all_pass = {};
  }
}

// Leaves all coefficients at zero, so TuneChannel must follow before the channel is used.
void Reverb1Effect::BuildChannel(int32_t channel, double ratio) {
  FreeChannel(channel);
  const int32_t tuning = channel % 2;
  for (int32_t i = 0; i < kCombs; ++i) {
    Comb& comb = combs_[channel][i];
    comb.size = DelayLength(kCombTunings[tuning][i], ratio);
    comb.buffer = NewLine(hooks_, comb.size);
  }
  for (int32_t i = 0; i < kAllPasses; ++i) {
    AllPass& all_pass = all_passes_[channel][i];
    all_pass.size = DelayLength(kAllPassTunings[tuning][i], ratio);
    all_pass.buffer = NewLine(hooks_, all_pass.size);
  }
}

void Reverb1Effect::TuneChannel(int32_t channel) {
  const float feedback = std::clamp(room_feedback(), 0.0f, 1.0f);
  const float damp1 = std::clamp(damping(), 0.0f, 1.0f);
  // damp1 and damp2 add up to 1, so the damping filter dulls high frequencies without changing the
  // level of a steady signal.
  for (Comb& comb : combs_[channel]) comb.feedback = feedback, comb.damp1 = damp1, comb.damp2 = 1.0f - damp1;
  for (AllPass& all_pass : all_passes_[channel]) all_pass.feedback = 0.5f;
}

void Reverb1Effect::Prepare(const DeviceLayout& layout) {
  ApplyPending();
  const double ratio = layout.sample_rate / 44100.0;
  const int32_t n = std::clamp(layout.channels, 0, kChannels);
  const int32_t old = channels_;
  const bool rate_changed = layout.sample_rate != sample_rate_;
  if (rate_changed)
    for (int32_t c = 0; c < old; ++c) BuildChannel(c, ratio);
  // Going from 2 to 6 channels at the same rate builds only 2 to 5, and channels 0 and 1 keep
  // their tails.
  for (int32_t c = old; c < n; ++c) BuildChannel(c, ratio);
  if (rate_changed)
    for (int32_t c = 0; c < old; ++c) TuneChannel(c);
  for (int32_t c = old; c < n; ++c) TuneChannel(c);
  for (int32_t c = n; c < old; ++c) FreeChannel(c);
  sample_rate_ = layout.sample_rate;
  channels_ = n;
}

// The frames are walked with the stride they were given; only the channels both sides have are reverberated,
// the others pass untouched.
void Reverb1Effect::Process(float* samples, int32_t channels, int32_t frames) {
  ApplyPending();
  const int32_t n = std::min(channels_, channels);
  const bool bypassed = bypass();
  for (int32_t f = 0; f < frames; ++f) {
    // The mix ramp and the delay lines keep running during bypass; only the wet share is forced to
    // 0, so the output equals the input.
    const float m = mix_.Next();
    const float wet = bypassed ? 0.0f : m;
    float* frame = samples + static_cast<size_t>(f) * channels;
    for (int32_t c = 0; c < n; ++c) {
      const float s = frame[c];
      const float in = s * 0.015f;
      float sum = 0.0f;
      for (Comb& comb : combs_[c]) {
        // The slot is read before it is overwritten, which makes the delay exactly size frames.
        const float out = Flush(comb.buffer[comb.index]);
        comb.store = Flush(comb.store * comb.damp1 + out * comb.damp2);
        comb.buffer[comb.index] = comb.store * comb.feedback + in;
        if (++comb.index >= comb.size) comb.index = 0;
        sum += out;
      }
      float v = sum;
      for (AllPass& all_pass : all_passes_[c]) {
        const float b = Flush(all_pass.buffer[all_pass.index]);
        // Needs v as it came into this stage, so it must precede the assignment that replaces v
        // with the stage's output.
        all_pass.buffer[all_pass.index] = all_pass.feedback * b + v;
        if (++all_pass.index >= all_pass.size) all_pass.index = 0;
        v = b - v;
      }
      frame[c] = v * wet + s * (1.0f - wet);
    }
  }
}

}  // namespace zt
