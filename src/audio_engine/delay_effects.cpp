/*
 * Feeds audio through a circular buffer and mixes the delayed signal back into the samples in
 * place. Parameter values arrive as doubles, are clamped, and reach the audio through ramps that
 * Process steps once per frame. Prepare sizes the line and stores the sample rate that goes with
 * it, so it has to run before Process; the constructor makes the first call. The line and its
 * write positions carry over from one block to the next.
 */
#include "audio_engine/delay_effects.h"

#include <algorithm>
#include <cstring>

namespace zt {
namespace {

double Parameter(std::span<const double> parameters, size_t index) {
  return index < parameters.size() ? parameters[index] : 0.0;
}

}  // namespace

DelayLine::~DelayLine() {
  if (positions_) hooks_.allocator.free(positions_);
}

void DelayLine::Resize(int32_t channels, int32_t frames) {
  channels = std::max(channels, 1);
  if (!positions_ || position_capacity_ < channels) {
    if (positions_) hooks_.allocator.free(positions_);
    positions_ = static_cast<int32_t*>(hooks_.allocator.alloc(sizeof(int32_t) * channels));
    std::memset(positions_, 0, sizeof(int32_t) * channels);
    position_capacity_ = channels;
  }
  AudioBuffer::Resize(channels, frames);
}

DelayEffect::DelayEffect(int32_t id, std::span<const double> parameters, const DeviceLayout& layout,
                         const HostHooks& hooks)
    : AudioEffect(id),
      time_(static_cast<float>(ClampParameter(Parameter(parameters, 1), 0.0, kMaxSeconds))),
      feedback_(static_cast<float>(ClampParameter(Parameter(parameters, 2), 0.0, 1.0))),
      mix_(static_cast<float>(ClampParameter(Parameter(parameters, 3), 0.0, 1.0))),
      line_(hooks) {
  SetBypass(Parameter(parameters, 0));
  Prepare(layout);
}

void DelayEffect::Prepare(const DeviceLayout& layout) {
  // At 48000 Hz this gives 240001 frames: the longest delay reads 240000 frames behind the newest
  // one, which takes one slot more. The result is at least 1, which the wrapping loops and the
  // modulo in Process need to work.
  const int32_t frames = std::max(0, static_cast<int32_t>(static_cast<float>(layout.sample_rate) * 5.0f)) + 1;
  line_.Resize(std::max(layout.channels, 1), frames);
  sample_rate_ = layout.sample_rate;
}

void DelayEffect::SetParameter(int32_t index, double value) {
  switch (index) {
    case 0: SetBypass(value); break;
    case 1: time_.Set(static_cast<float>(ClampParameter(value, 0.0, kMaxSeconds))); break;
    case 2: feedback_.Set(static_cast<float>(ClampParameter(value, 0.0, 1.0))); break;
    case 3: mix_.Set(static_cast<float>(ClampParameter(value, 0.0, 1.0))); break;
    default: break;
  }
}

void DelayEffect::Process(float* samples, int32_t channels, int32_t frames) {
  const int64_t length = line_.frames();
  const int32_t line_channels = line_.channels();
  const int32_t n = std::min(channels, line_channels);
  float* line = line_.data();
  int32_t* positions = line_.positions();
  const bool bypassed = bypass();
  for (int32_t f = 0; f < frames; ++f) {
    const float t = time_.Next();
    const float fb = feedback_.Next();
    const float m = mix_.Next();
    // Bypass only drops the wet share. The ramps still step and the line still fills, so the
    // echoes are current when bypass ends.
    const float wet = bypassed ? 0.0f : m;
    const double g = static_cast<double>(sample_rate_) * t;
    const int64_t h = static_cast<int64_t>(g);
    float* frame = samples + static_cast<size_t>(f) * channels;
    for (int32_t c = 0; c < n; ++c) {
      const float s = frame[c];
      // The position is that of the newest stored frame and is read before this frame is written,
      // so a delay of 0 still yields the previous frame.
      int64_t r1 = positions[c] - h, r2 = positions[c] - h - 1;
      while (r1 < 0) r1 += length;
      while (r2 < 0) r2 += length;
      const double a = line[r1 * line_channels + c];
      const double b = line[r2 * line_channels + c];
      // With g = 1.25, h is 1 and the result is 0.75 of a plus 0.25 of b, which is one frame
      // older.
      const float delayed = static_cast<float>(a + (b - a) * (g - static_cast<double>(h)));
      positions[c] = static_cast<int32_t>((positions[c] + 1) % length);
      // Storing the delayed sample again makes the echoes repeat: with fb at 0.5 an impulse comes
      // back at 1, 0.5, 0.25 and so on.
      line[static_cast<int64_t>(positions[c]) * line_channels + c] = delayed * fb + s;
      frame[c] = static_cast<float>(static_cast<float>(s * (1.0f - wet)) + delayed * wet);
    }
  }
}

}  // namespace zt
