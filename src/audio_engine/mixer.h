// The mixer: a device's render thread asks it, block by block, to mix every audible source into the
// device's format, then to move the sources on by the frames the block consumed.
#pragma once

#include <cstdint>

namespace zt {

struct ALbuffer;
struct ALCdevice_struct;
struct ALsource;
struct AudioEngine;

// Reads count frames of the source's channels from its current position (interpolating between frames)
// into dest; answers the frames produced, fewer when a buffer without a successor runs out.
using MixReader = int32_t (*)(float* dest, int32_t count, const ALbuffer& buffer, const ALsource& source,
                              const ALCdevice_struct& device);
// The reader for a layout (1 or 2 channels) and width (1, 2 or 4 bytes), or null.
MixReader FindMixReader(int32_t channels, int32_t bytes_per_sample);
// The 14-bit fixed-point step of a source over a buffer on the device.
uint32_t MixStep(const ALsource& source, const ALbuffer& buffer, const ALCdevice_struct& device);

void MixDevicePass(AudioEngine& engine, ALCdevice_struct& device, void* output, int32_t frames, bool ramp);
void AdvanceSources(AudioEngine& engine, ALCdevice_struct& device, int32_t frames);
// After a default-device change: skips the sources over the time no device consumed.
void CatchUpSources(AudioEngine& engine, ALCdevice_struct& device, int32_t frames);

}  // namespace zt
