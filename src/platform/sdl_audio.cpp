// Audio devices over SDL2's queued audio: no callbacks, the engine's own threads feed and drain the queues.
#include <SDL2/SDL.h>

#include "platform/audio_backend.h"

namespace zt::platform {

// Wraps SDL's audio subsystem in plain functions that name a device by its id, with 0 for a failed
// open. Output is opened as float samples and capture as 16-bit mono, both without a callback, so
// samples move through QueueAudio and DequeueAudio. SDL opens a device paused:
// PauseAudioDevice(device, false) must follow before anything plays or records.
bool StartAudioSystem() {
  const bool was_up = SDL_WasInit(SDL_INIT_AUDIO) != 0;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  // Starting the subsystem posts an added event for each device already present. They are dropped
  // only on a first start, so an arrival still waiting from an earlier one is kept.
  if (!was_up) SDL_FlushEvents(SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEADDED);
  return true;
}

void StopAudioSystem() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

std::string AudioError() { return SDL_GetError(); }

std::vector<std::string> AudioDeviceNames(bool capture) {
  std::vector<std::string> names;
  const int count = SDL_GetNumAudioDevices(capture ? 1 : 0);
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, capture ? 1 : 0);
    // A nameless device still takes a slot, so positions in the list match SDL's device indices.
    names.emplace_back(name ? name : "");
  }
  return names;
}

uint32_t OpenAudioOutput(const AudioDeviceSpec& want, bool allow_channel_change, AudioDeviceSpec* have) {
  SDL_AudioSpec asked{};
  asked.freq = want.rate;
  asked.format = AUDIO_F32SYS;
  asked.channels = static_cast<Uint8>(want.channels);
  asked.samples = static_cast<Uint16>(want.frames);
  SDL_AudioSpec got{};
  // The sample format is not among the allowed changes, so SDL converts from float whatever the
  // hardware takes.
  const int changes = SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | (allow_channel_change ? SDL_AUDIO_ALLOW_CHANNELS_CHANGE : 0);
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &asked, &got, changes);
  if (device != 0 && have) *have = {got.freq, got.channels, got.samples};
  return device;
}

uint32_t OpenAudioCapture(const std::string& name, const AudioDeviceSpec& want) {
  SDL_AudioSpec asked{};
  asked.freq = want.rate;
  asked.format = AUDIO_S16SYS;
  asked.channels = 1;
  asked.samples = static_cast<Uint16>(want.frames);
  return SDL_OpenAudioDevice(name.c_str(), 1, &asked, nullptr, 0);
}

void PauseAudioDevice(uint32_t device, bool pause) { SDL_PauseAudioDevice(device, pause ? 1 : 0); }
void CloseAudioDevice(uint32_t device) { SDL_CloseAudioDevice(device); }

AudioDeviceStatus GetAudioDeviceStatus(uint32_t device) {
  switch (SDL_GetAudioDeviceStatus(device)) {
    case SDL_AUDIO_PLAYING: return AudioDeviceStatus::Playing;
    case SDL_AUDIO_PAUSED: return AudioDeviceStatus::Paused;
    default: return AudioDeviceStatus::Stopped;
  }
}

uint32_t QueuedAudioBytes(uint32_t device) { return SDL_GetQueuedAudioSize(device); }
bool QueueAudio(uint32_t device, const void* data, uint32_t bytes) { return SDL_QueueAudio(device, data, bytes) == 0; }
uint32_t DequeueAudio(uint32_t device, void* data, uint32_t bytes) { return SDL_DequeueAudio(device, data, bytes); }

}  // namespace zt::platform
