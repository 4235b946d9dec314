// The mix pass: readers with 14-bit fixed-point resampling, per-channel gain ramps into the buses, the bus
// chain, conversion to the device format; and the advance that moves sources on after each pass.
#include "audio_engine/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio_engine/buffer_queue.h"
#include "audio_engine/buses.h"
#include "audio_engine/conventions.h"
#include "audio_engine/device.h"
#include "audio_engine/ended_sound_queue.h"
#include "audio_engine/engine.h"
#include "audio_engine/error_texts.h"
#include "audio_engine/source_layer.h"

namespace zt {
namespace {

// One whole frame is 16384 units, so a step of 8192 moves half a frame and a fraction of 8192
// gives an interpolation weight of 0.5. The scale here and the 16384 in MixStep must follow any
// change of the bit count.
constexpr uint32_t kFractionBits = 14;
constexpr uint32_t kFractionMask = (1u << kFractionBits) - 1;
constexpr float kFractionScale = 1.0f / 16384.0f;

// A loop of zero length plays as no loop.
bool Loops(const ALsource& source, const ALbuffer& buffer) {
  return source.looping && buffer.loop_end > buffer.loop_start;
}

// Unsigned bytes are centred on 128: 0 becomes -1.0, 128 becomes 0.0 and 255 becomes about 0.992.
inline float SampleToFloat(uint8_t v) { return (static_cast<float>(v) - 128.0f) * 0.0078125f; }
inline float SampleToFloat(int16_t v) { return static_cast<float>(v) * 0.000030517578f; }
inline float SampleToFloat(float v) { return v; }

template <class T>
inline float SampleAt(const ALbuffer& buffer, uint32_t frame, int32_t channels, int32_t channel) {
  // Copied bytewise, so the sample data needs no particular alignment for T.
  T v;
  std::memcpy(&v, buffer.data + (static_cast<size_t>(frame) * channels + channel) * sizeof(T), sizeof(T));
  return SampleToFloat(v);
}

// Carries its buffer along because the frame to interpolate towards may lie in a different buffer
// from the current one.
struct FrameRef {
  const ALbuffer* buffer;
  uint32_t frame;
};

// The frame after q: across the loop end, into the next queued buffer, or q again at the very end.
FrameRef NextFrame(const ALsource& source, const ALbuffer& buffer, uint32_t q) {
  // With a loop from 100 to 200, frame 199 is followed by frame 100. A position already at or past
  // the loop end does not wrap and plays on towards the buffer's end.
  if (Loops(source, buffer) && q < buffer.loop_end && q + 1 >= buffer.loop_end)
    return {&buffer, buffer.loop_start + (q + 1 - buffer.loop_end)};
  if (q + 1 < buffer.length) return {&buffer, q + 1};
  const ALbuffer* next = buffer.queued_next;
  // After frame 99 of a 100-frame buffer comes frame 0 of the next one. If the next buffer is too
  // short to hold that frame, q is repeated.
  if (next && next->length > q + 1 - buffer.length) return {next, q + 1 - buffer.length};
  return {&buffer, q};
}

// Walks the position in the locals p (whole frames) and f (fraction); the source itself is const
// here and is moved later by AdvanceSources. Layout, sample type and step are fixed by the first
// buffer, so the buffers queued behind it must have the same format.
template <int C, class T>
int32_t MixRead(float* dest, int32_t count, const ALbuffer& first, const ALsource& source,
                const ALCdevice_struct& device) {
  const uint32_t step = MixStep(source, first, device);
  const ALbuffer* buffer = &first;
  uint64_t p = source.position_frame;
  uint32_t f = source.position_fraction;
  // The excess carries over: position 120 in a 100-frame buffer becomes frame 20 of its successor.
  // Empty buffers are passed over in the same way.
  while (p >= buffer->length) {  // a position at or past the end (an offset set to the length)
    if (!buffer->queued_next) return 0;
    p -= buffer->length;
    buffer = buffer->queued_next;
  }
  FrameRef next = NextFrame(source, *buffer, static_cast<uint32_t>(p));
  for (int32_t i = 0; i < count; ++i) {
    const float t = static_cast<float>(f) * kFractionScale;
    for (int32_t c = 0; c < C; ++c) {
      const float current = SampleAt<T>(*buffer, static_cast<uint32_t>(p), C, c);
      const float following = SampleAt<T>(*next.buffer, next.frame, C, c);
      dest[i * C + c] = current * (1.0f - t) + following * t;
    }
    // With f = 12000 and a step of 8192 the sum is 20192: one whole frame is carried into q and
    // 3808 stays as the fraction. The cap in MixStep keeps this sum within 32 bits.
    const uint32_t a = f + step;
    uint64_t q = p + (a >> kFractionBits);
    f = a & kFractionMask;
    // Wraps only when this step crosses the loop end. The remainder copes with steps longer than
    // the loop: for a loop from 100 to 110, q = 125 lands on 100 + 15 % 10 = 105.
    if (Loops(source, *buffer) && q >= buffer->loop_end && p < buffer->loop_end) {
      q = buffer->loop_start + (q - buffer->loop_end) % (buffer->loop_end - buffer->loop_start);
    } else {
      while (q >= buffer->length) {
        if (!buffer->queued_next) return i + 1;  // frame i was the buffer's last and has been written
        q -= buffer->length;
        buffer = buffer->queued_next;
      }
    }
    p = q;
    next = NextFrame(source, *buffer, static_cast<uint32_t>(p));
  }
  return count;
}

// The weight with which stereo source channel s reaches a speaker on a device of n channels.
float StereoWeight(int32_t n, int32_t speaker, int32_t s) {
  // About the square root of one half, so a channel sent to a shared speaker arrives there at half
  // its power.
  constexpr float kHalfPower = 0.707f;
  const bool left = s == 0;
  const int32_t front = left ? kFrontLeft : kFrontRight;
  const int32_t back = left ? kBackLeft : kBackRight;
  const int32_t side = left ? kSideLeft : kSideRight;
  switch (n) {
    case 1: return kHalfPower;
    // Each source channel keeps to its own side; only the centre speakers of the larger layouts,
    // and the single speaker of a mono device, receive both.
    case 2: return speaker == front ? 1.0f : 0.0f;
    case 4: return speaker == front || speaker == back ? 1.0f : 0.0f;
    case 6:
      if (speaker == front || speaker == back) return 1.0f;
      return speaker == kFrontCentre ? kHalfPower : 0.0f;
    case 7:
      if (speaker == front) return 1.0f;
      return speaker == kFrontCentre || speaker == kBackCentre ? kHalfPower : 0.0f;
    case 8:
      if (speaker == front || speaker == back) return 1.0f;
      if (speaker == kFrontCentre) return kHalfPower;
      return speaker == side ? 0.5f : 0.0f;
    default: return 0.0f;
  }
}

// Adds to dest and never overwrites it, so that sources sum up in their bus. Each output channel
// moves in a straight line from gain k to gain t: from 0.2 to 0.6 over 400 frames p is 0.001, and
// frame 100 is scaled by 0.3. The slope is spread over ramp_length, not over the frames actually
// produced.
void ApplyGains(ALsource& source, const ALCdevice_struct& device, const float* scratch, int32_t source_channels,
                float* dest, int32_t produced, const float targets[10], int32_t ramp_length, bool ramp) {
  const int32_t out_channels = device.channels();
  for (int32_t s = 0; s < source_channels; ++s) {
    for (int32_t c = 0; c < out_channels; ++c) {
      const float w = source_channels == 1 ? 1.0f : StereoWeight(out_channels, device.panning.speaker_ids[c], s);
      const float k = (ramp ? source.previous_mix_gains[c] : targets[c]) * w;
      const float t = targets[c] * w;
      const float p = ramp_length > 0 ? (t - k) / static_cast<float>(ramp_length) : 0.0f;
      const float* in = scratch + s;
      float* out = dest + c;
      // A negligible slope takes the cheaper loop with a constant gain, and a constant gain of
      // zero adds nothing at all.
      if (std::fabs(p) > 1.1920929e-07f) {
        for (int32_t j = 0; j < produced; ++j)
          out[j * out_channels] += in[j * source_channels] * (k + static_cast<float>(j) * p);
      } else if (k != 0.0f) {
        for (int32_t j = 0; j < produced; ++j) out[j * out_channels] += in[j * source_channels] * k;
      }
    }
  }
}

void ConvertOutput(const float* mixed, void* output, int32_t samples, int32_t bytes_per_sample) {
  if (bytes_per_sample == 4) {
    std::memcpy(output, mixed, sizeof(float) * samples);
  } else if (bytes_per_sample == 2) {
    auto* out = static_cast<int16_t*>(output);
    for (int32_t i = 0; i < samples; ++i)
      out[i] = static_cast<int16_t>(std::trunc(std::clamp(mixed[i] * 32768.0f, -32768.0f, 32767.0f)));
  }
}

// A source is heard on each device whose mask shares at least one bit with its own.
bool Hears(const ALCdevice_struct& device, const ALsource& source) {
  return (source.listener_mask & device.listener_mask) != 0;
}

}  // namespace

// A 22050 Hz buffer at pitch 1 on a 44100 Hz device gives 0.5 * 16384 = 8192. A zero or negative
// pitch gives step 0, which holds the source on its frame. The upper limit keeps the conversion to
// an integer in range and leaves room to add a fraction.
uint32_t MixStep(const ALsource& source, const ALbuffer& buffer, const ALCdevice_struct& device) {
  const float step = static_cast<float>(buffer.frequency) * (source.doppler_pitch_factor * source.pitch) /
                     static_cast<float>(device.sample_rate) * 16384.0f;
  return step > 0.0f ? static_cast<uint32_t>(std::min(step, 2147483648.0f)) : 0u;
}

MixReader FindMixReader(int32_t channels, int32_t bytes_per_sample) {
  // Indexed by channel count, then by bytes per sample. The null entries are the combinations
  // without a reader, such as 3-byte samples.
  static constexpr MixReader kMixReaderTable[3][5] = {
      {},
      {nullptr, MixRead<1, uint8_t>, MixRead<1, int16_t>, nullptr, MixRead<1, float>},
      {nullptr, MixRead<2, uint8_t>, MixRead<2, int16_t>, nullptr, MixRead<2, float>},
  };
  if (channels < 0 || channels > 2 || bytes_per_sample < 0 || bytes_per_sample > 4) return nullptr;
  return kMixReaderTable[channels][bytes_per_sample];
}

// The bus mutex is taken first and held to the end, with the context mutex inside it; code that
// needs both must keep this order or risk a deadlock. The context is released before the bus chain
// runs, so calls that need only the context do not wait for it.
void MixDevicePass(AudioEngine& engine, ALCdevice_struct& device, void* output, int32_t frames, bool ramp) {
  if (!engine.context || !engine.bus_manager) return;
  ALCcontext_struct& context = *engine.context;
  AudioBusManager& buses = *engine.bus_manager;
  const HostHooks& hooks = engine.hooks;
  HostLock bus_lock(hooks, buses.mutex());
  const int32_t out_channels = device.channels();
  {
    HostLock context_lock(hooks, context.mutex);
    for (size_t i = 0; i < context.sources.size(); ++i) {
      ALsource& source = *context.sources[i];
      if (source.state != AL_INITIAL && source.state != AL_STOPPED) context.BufferNewData(source);
    }
    // One scratch buffer serves the sources in turn, so it is sized for the widest audible one.
    // This happens before the loop below takes pointers into the buffers.
    int32_t source_channels = 0;
    for (const ALsource* source : context.active)
      if (Hears(device, *source) && source->current_buffer)
        source_channels = std::max(source_channels, FormatChannels(source->current_buffer->format));
    buses.PrepareBuffers(source_channels, out_channels, frames);

    const int64_t last_mix_time = engine.mix_clock.last_mix_time.load(std::memory_order_relaxed);
    for (ALsource* source_pointer : context.active) {
      ALsource& source = *source_pointer;
      if (!Hears(device, source) || !source.current_buffer) continue;
      const ALbuffer& buffer = *source.current_buffer;
      float* dest;
      // Only the main device mixes through the buses, and a source without a bus is given the main
      // one for good. Other devices sum straight into device_mix.
      if (device.IsMain()) {
        if (!source.bus) source.bus = &buses.main_bus();
        dest = static_cast<AudioBus*>(source.bus)->buffer().data();
      } else {
        dest = buses.device_mix().data();
      }
      int32_t count = frames;
      source.frames_covered = 0;
      // A source due to start inside this block is placed at its exact frame. If play_time is 5 ms
      // after the last mix at 48000 Hz, the offset is 240, and a 512-frame block takes 272 frames
      // of the source. frames_covered passes that number on to AdvanceSources; 0 stands for the
      // whole block.
      if (source.position_frame == 0 && last_mix_time > 0) {
        const double offset_frames =
            static_cast<double>(source.play_time - last_mix_time) / 1e9 * static_cast<double>(device.sample_rate);
        if (offset_frames > 0.0 && offset_frames < frames) {
          const int32_t offset = static_cast<int32_t>(offset_frames);
          if (offset > 0) {
            dest += static_cast<size_t>(offset) * out_channels;
            count = frames - offset;
            source.frames_covered = count;
          }
        }
      }
      const bool was_fresh = source.fresh != 0;
      // A fresh source has no earlier gains to ramp from, so its starting gains are computed here.
      // Together with the ramp length of 0 below, it begins at full target gain instead of sliding
      // from stale values.
      if (was_fresh) {
        source.current_gain = source.target_gain;
        source.CalcSpatial(context, device, source.target_gain, source.previous_mix_gains, ramp);
        source.fresh = 0;
      }
      float targets[10];
      source.CalcSpatial(context, device, source.target_gain, targets, ramp);
      const int32_t channels = FormatChannels(buffer.format);
      const int32_t bytes = FormatBytesPerSample(buffer.format);
      const MixReader reader = channels >= 3 || bytes >= 5 ? nullptr : FindMixReader(channels, bytes);
      if (!reader) {
        LogMessage(hooks, 2, audio_texts::kNoMixingFunction, channels, bytes);
        continue;
      }
      // Slot 9 holds the pitch factor, while the gains are indexed by output channel. It must be
      // stored before the reader runs, because MixStep uses it for the step.
      source.doppler_pitch_factor = targets[9];
      float* scratch = buses.source_scratch().data();
      const int32_t produced = std::min(reader(scratch, count, buffer, source, device), count);
      ApplyGains(source, device, scratch, channels, dest, produced, targets, was_fresh ? 0 : count, ramp);
      // The gains reached here are where the next block's ramp starts. current_gain reaching 0 is
      // also what lets AdvanceSources stop a source in AL_STOPPING, so its fade is mixed before it
      // ends.
      std::copy(targets, targets + 10, source.previous_mix_gains);
      source.current_gain = source.target_gain;
    }
  }
  const float* mixed;
  if (device.IsMain()) {
    // The sources are done with the scratch buffer, so it is reused for the bus output. Its
    // pointer is fetched after the resize, which may move the storage.
    buses.source_scratch().Resize(out_channels, frames);
    buses.MixBuses(buses.source_scratch().data(), out_channels, frames);
    mixed = buses.source_scratch().data();
    if (engine.debug_mode.load(std::memory_order_relaxed) != 0) engine.WriteSnapshot(mixed, out_channels, frames);
  } else {
    mixed = buses.device_mix().data();
  }
  ConvertOutput(mixed, output, std::max(out_channels, 1) * frames, FormatBytesPerSample(device.format));
  // Only the main device drives the mix clock. The next time is one block later: 480 frames at
  // 48000 Hz add 10000000 ns.
  if (device.IsMain()) {
    const int64_t now = engine.Now();
    engine.mix_clock.last_mix_time.store(now, std::memory_order_relaxed);
    engine.mix_clock.next_mix_time.store(now + static_cast<int64_t>(frames) * 1000000000 / device.sample_rate,
                                         std::memory_order_relaxed);
  }
}

// Repeats the movement of MixRead for the whole block in one go and stores it. It belongs after
// the mix pass, whose pitch factor and frames_covered it uses.
void AdvanceSources(AudioEngine& engine, ALCdevice_struct& device, int32_t frames) {
  if (!engine.context) return;
  ALCcontext_struct& context = *engine.context;
  std::vector<uint32_t> ended;
  {
    HostLock lock(engine.hooks, context.mutex);
    for (size_t i = 0; i < context.sources.size(); ++i) {
      ALsource& source = *context.sources[i];
      if (source.state == AL_STOPPING) {
        if (source.current_gain == 0.0f) context.StopSource(source);
        continue;
      }
      if (source.state != AL_PLAYING || !source.current_buffer) continue;
      const int64_t n = source.frames_covered > 0 ? source.frames_covered : frames;
      // The product is formed in 64 bits, as a large step over a block can exceed 32. With a step
      // of 8192, 480 frames give 3932160, which is 240 whole frames.
      const uint64_t a = static_cast<uint64_t>(MixStep(source, *source.current_buffer, device)) * n +
                         source.position_fraction;
      const uint64_t advance = a >> kFractionBits;
      uint64_t position = source.position_frame + advance;
      source.position_fraction = static_cast<uint32_t>(a & kFractionMask);
      while (const ALbuffer* buffer = source.current_buffer) {
        if (Loops(source, *buffer) && position >= buffer->loop_end && position - advance < buffer->loop_end) {
          position = buffer->loop_start + (position - buffer->loop_end) % (buffer->loop_end - buffer->loop_start);
          break;
        }
        if (position < buffer->length) break;
        if (source.source_type != AL_STREAMING) {
          context.StopSource(source);
          position = 0;
          break;
        }
        // What is left over continues in the next buffer: position 130 in a 100-frame buffer
        // becomes frame 30.
        position -= buffer->length;
        source.current_buffer = buffer->queued_next;
        if (source.current_buffer) {
          ++source.buffers_processed;
          source.UnqueueProcessed(context);
          continue;
        }
        BufferQueue* queue = source.buffer_queue;
        // A producer that let go without finishing failed: the tick ends the source as stopped.
        const bool more_coming = queue && (queue->flags() & kQueueProducerFinished) == 0;
        // The queue has run dry but its producer is not finished, so the source waits in
        // AL_STARTING and remembers its state in pending_state instead of stopping. The leftover
        // position is kept.
        if (more_coming) {
          ++source.buffers_processed;
          source.UnqueueProcessed(context);
          if (source.state == AL_PLAYING || source.state == AL_PAUSED) {
            source.pending_state = source.state;
            source.state = AL_STARTING;
          }
        } else {
          context.StopSource(source);
          position = 0;
        }
        break;
      }
      source.position_frame = static_cast<uint32_t>(position);
    }
    // The swap empties the context's list, so the names are reported once. The report itself is
    // made after the lock is released, so the context mutex is not held during that call.
    ended.swap(context.stopped_names);
  }
  if (!ended.empty() && engine.ended_sounds) engine.ended_sounds->SourcesEnded(ended);
}

// Blocks the caller, sleeping 1 ms at a time, until at least one block's worth of time has passed
// since next_mix_time. It then skips all but one block: 50 ms at 48000 Hz is 2400 frames, so with
// 480-frame blocks the sources move on by 1920.
void CatchUpSources(AudioEngine& engine, ALCdevice_struct& device, int32_t frames) {
  if (!device.catch_up_pending) return;
  MixClock& clock = engine.mix_clock;
  for (;;) {
    const double d = static_cast<double>(engine.Now() - clock.next_mix_time.load(std::memory_order_relaxed)) / 1e9 *
                         device.sample_rate +
                     clock.catch_up_fraction;
    const int64_t c = static_cast<int64_t>(d);
    if (c < frames) {
      engine.hooks.thread.sleep(1);
      continue;
    }
    // The part of a frame lost to truncation is kept and added to the next catch-up, so that
    // rounding does not build up.
    clock.catch_up_fraction = d - static_cast<double>(c);
    if (c != frames) AdvanceSources(engine, device, static_cast<int32_t>(c - frames));
    device.catch_up_pending = false;
    return;
  }
}

}  // namespace zt
