/*
 * Scales each sample by a slow oscillator that is read, with linear interpolation, from wavetables
 * shared between effects. SetParameter leaves rate, offset and shape in atomics and raises a bit
 * in pending_; ApplyPending, run by the constructor, Prepare and Process, moves them into the
 * oscillators, so a block works on one steady set of values. Build publishes a table once it is
 * filled, and Process leaves a channel's level alone while its table is absent. The constructor
 * needs its order: tables, device rate, parameters, then ApplyPending.
 */
#include "audio_engine/tremolo_effect.h"

#include <cmath>

namespace zt {
namespace {

// Separate bits, so several changes can wait in one word and be taken by a single exchange.
constexpr uint32_t kRateChanged = 1, kOffsetChanged = 2, kShapeChanged = 4;

double Parameter(std::span<const double> parameters, size_t index) {
  return index < parameters.size() ? parameters[index] : 0.0;
}

// Entries lie between 0 and 1. A quarter through the cycle, shapes 0 to 4 give 0.75, 0.25, 0.5, 0
// and 0.5.
double WavetableEntry(int32_t shape, int32_t i) {
  const double u = i / static_cast<double>(LfoWavetables::kLength);
  switch (shape) {
    case 0: return 1.0 - u;
    case 1: return u;
    case 2: return (std::sin(u * 6.283185307179586 - 1.5707963267948966) + 1.0) * 0.5;
    case 3: return u < 0.5 ? 0.0 : 1.0;
    default: return u < 0.5 ? 2.0 * u : 2.0 - 2.0 * u;
  }
}

// No device means no rate: the oscillator then stands still rather than stepping by infinity.
double PhaseStep(double frequency, int32_t rate) { return rate > 0 ? frequency / rate : 0.0; }

// Brings any phase into [0, 1): -0.25 becomes 0.75. A tiny negative phase can round up to exactly
// 1.0, which the last line turns into 0.
double Wrap(double phase) {
  phase -= std::floor(phase);
  return phase >= 1.0 ? 0.0 : phase;
}

void Advance(TremoloLFO& lfo) {
  lfo.phase += lfo.step;
  if (lfo.phase >= 1.0) lfo.phase -= std::floor(lfo.phase);
}

}  // namespace

LfoWavetables::~LfoWavetables() {
  for (int32_t shape = 0; shape < kShapes; ++shape)
    if (double* table = tables[shape].load()) frees[shape](table);
}

// After a failed allocation built stays false, so a later call tries again and skips the tables
// already there.
void LfoWavetables::Build(const HostHooks& hooks) {
  if (built) return;
  for (int32_t shape = 0; shape < kShapes; ++shape) {
    if (tables[shape].load(std::memory_order_relaxed)) continue;
    auto* table = static_cast<double*>(hooks.allocator.alloc(sizeof(double) * kLength));
    if (!table) return;
    for (int32_t i = 0; i < kLength; ++i) table[i] = WavetableEntry(shape, i);
    // Set before the table is published, so the destructor finds a matching free function for each
    // table it sees.
    frees[shape] = hooks.allocator.free;
    tables[shape].store(table, std::memory_order_release);
  }
  built = true;
}

TremoloEffect::TremoloEffect(int32_t id, std::span<const double> parameters, const DeviceLayout& layout,
                             LfoWavetables& wavetables, const HostHooks& hooks)
    : AudioEffect(id), intensity_(ClampParameter(Parameter(parameters, 2), 0.0, 1.0)), wavetables_(wavetables) {
  for (int32_t c = 0; c < kChannels; ++c) wavetables.Build(hooks);  // one try per oscillator made
  Prepare(layout);
  for (int32_t index : {0, 1, 3, 4, 2}) SetParameter(index, Parameter(parameters, static_cast<size_t>(index)));
  ApplyPending();
}

// The exchange takes and clears all bits; its acquire pairs with the release in SetParameter, so
// the relaxed loads see the stored values. A change arriving later raises its bit again for the
// next call.
void TremoloEffect::ApplyPending() {
  const uint32_t changed = pending_.exchange(0, std::memory_order_acquire);
  if (changed & kRateChanged) {
    const double rate = rate_.load(std::memory_order_relaxed);
    for (TremoloLFO& lfo : lfos_) {
      lfo.frequency = rate;
      lfo.step = PhaseStep(rate, lfo.sample_rate);
    }
  }
  if (changed & kOffsetChanged) {
    const double offset = offset_.load(std::memory_order_relaxed);
    for (int32_t c = 1; c < kChannels; c += 2) {
      TremoloLFO& lfo = lfos_[c];
      // Shifts by the difference, so a running oscillator keeps its place: at phase 0.9, an offset
      // going from 0.25 to 0.5 gives 1.15, wrapped to 0.15.
      lfo.phase = Wrap(lfo.phase + (offset - lfo.offset));
      lfo.offset = offset;
    }
  }
  if (changed & kShapeChanged) {
    const int32_t shape = shape_.load(std::memory_order_relaxed);
    for (TremoloLFO& lfo : lfos_) lfo.shape = shape;
  }
}

void TremoloEffect::Prepare(const DeviceLayout& layout) {
  ApplyPending();
  for (TremoloLFO& lfo : lfos_) {
    lfo.sample_rate = layout.sample_rate;
    lfo.step = PhaseStep(lfo.frequency, lfo.sample_rate);
  }
  // Copied first because the loop also rewrites channel 0. Its offset stays 0, so it keeps its
  // phase while the others line up with it.
  const double lead = lfos_[0].phase;
  for (TremoloLFO& lfo : lfos_) lfo.phase = Wrap(lfo.offset + lead);
}

void TremoloEffect::SetParameter(int32_t index, double value) {
  switch (index) {
    case 0: SetBypass(value); return;
    case 1:
      rate_.store(ClampParameter(value, 0.0, 20.0), std::memory_order_relaxed);
      pending_.fetch_or(kRateChanged, std::memory_order_release);
      return;
    case 2: intensity_.SetTarget(ClampParameter(value, 0.0, 1.0)); return;
    case 3:
      offset_.store(ClampParameter(value, 0.0, 1.0), std::memory_order_relaxed);
      pending_.fetch_or(kOffsetChanged, std::memory_order_release);
      return;
    case 4:
      // Truncates, so 2.9 selects shape 2; the clamp keeps the index within the five tables.
      shape_.store(static_cast<int32_t>(ClampParameter(value, 0.0, 4.0)), std::memory_order_relaxed);
      pending_.fetch_or(kShapeChanged, std::memory_order_release);
      return;
    default: return;
  }
}

void TremoloEffect::Process(float* samples, int32_t channels, int32_t frames) {
  if (channels <= 0) {
    // The smoother still takes one step per frame, so a change of intensity goes on without
    // channels.
    for (int32_t f = 0; f < frames; ++f) intensity_.Next();
    return;
  }
  ApplyPending();
  // Channels past the eighth are left as they are, though the frame stride still counts them.
  const int32_t n = channels < kChannels ? channels : kChannels;
  const bool bypassed = bypass();
  for (int32_t f = 0; f < frames; ++f) {
    const double intensity = intensity_.Next();
    float* frame = samples + static_cast<size_t>(f) * channels;
    for (int32_t c = 0; c < n; ++c) {
      TremoloLFO& lfo = lfos_[c];
      const double* table = wavetables_.tables[lfo.shape].load(std::memory_order_acquire);
      if (bypassed) {
        // The oscillator keeps running under bypass, so the modulation comes back where it would
        // have been.
        if (table) Advance(lfo);
        continue;
      }
      double value = 1.0;
      if (table) {
        const double k = lfo.phase * LfoWavetables::kLength;
        int32_t i0 = static_cast<int32_t>(k);
        const double fraction = k - i0;
        if (i0 >= LfoWavetables::kLength) i0 -= LfoWavetables::kLength;
        // The last entry blends into the first, which closes the cycle.
        const int32_t i1 = i0 == LfoWavetables::kLength - 1 ? 0 : i0 + 1;
        value = table[i0] + (table[i1] - table[i0]) * fraction;
        Advance(lfo);
      }
      const float s = frame[c];
      // Mixes the plain and the modulated sample: s 1.0, value 0.2 and intensity 0.5 give 0.5 +
      // 0.1 = 0.6.
      frame[c] = static_cast<float>(static_cast<float>(s * (1.0 - intensity)) + value * s * intensity);
    }
  }
}

}  // namespace zt
