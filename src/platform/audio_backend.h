// The desktop's audio devices as the audio engine drives them: playback fed through a queue of 32-bit float
// frames, capture drained from a queue of 16-bit mono samples. Devices are named by a non-zero id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zt::platform {

struct AudioDeviceSpec {
  int32_t rate = 0;
  int32_t channels = 0;
  int32_t frames = 0;  // the device's period
};

enum class AudioDeviceStatus : int32_t { Stopped, Playing, Paused };

// Starts the audio system (counted: every start needs its stop); false with the reason in AudioError. The
// announcements of the devices present at the first start are dropped from the event queue.
bool StartAudioSystem();
void StopAudioSystem();
std::string AudioError();

std::vector<std::string> AudioDeviceNames(bool capture);

// The default output in float samples, paused; 0 when it cannot be opened. The rate may differ from the one
// asked for, and so may the channel count when allow_channel_change is set; have receives what was opened.
uint32_t OpenAudioOutput(const AudioDeviceSpec& want, bool allow_channel_change, AudioDeviceSpec* have);
// A capture device by name in 16-bit mono at the rate asked for, paused; 0 when it cannot be opened.
uint32_t OpenAudioCapture(const std::string& name, const AudioDeviceSpec& want);
void PauseAudioDevice(uint32_t device, bool pause);
void CloseAudioDevice(uint32_t device);
AudioDeviceStatus GetAudioDeviceStatus(uint32_t device);

// Bytes waiting: queued for playback, or captured and not yet taken.
uint32_t QueuedAudioBytes(uint32_t device);
bool QueueAudio(uint32_t device, const void* data, uint32_t bytes);
uint32_t DequeueAudio(uint32_t device, void* data, uint32_t bytes);

}  // namespace zt::platform
