// Everything the audio engine keeps for one runtime: the host hooks, the last-error text, the id counters,
// the engine object and what outlives it (listener, falloff model, capture table, device-change bytes).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "audio_engine/engine.h"
#include "audio_engine/host_hooks.h"
#include "audio_engine/listener.h"
#include "audio_engine/sound_tables.h"
#include "core/runtime.h"

namespace zt {

// Capture handles hash with 64-bit FNV-1a over their four bytes.
struct CaptureHandleHash {
  size_t operator()(uint32_t handle) const {
    uint64_t h = 0xcbf29ce484222325ull;
    for (int i = 0; i < 4; ++i) h = (h ^ ((handle >> (8 * i)) & 0xff)) * 0x100000001b3ull;
    return static_cast<size_t>(h);
  }
};

struct CaptureEntry {
  std::string name;
  std::unique_ptr<ALCdevice_struct> device;
  bool capturing = false;
};

struct CaptureTable {
  std::vector<std::string> names;  // the cached device list the indices refer to
  std::unordered_map<uint32_t, CaptureEntry, CaptureHandleHash> entries;
  std::deque<uint32_t> free_handles;
  uint32_t next_handle = 0;
  std::vector<uint32_t> paused;
};

struct AudioWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Audio;
  AudioWorld();
  ~AudioWorld() override;

  HostHooks hooks;
  char last_error[1024] = {};
  AudioIdCounters counters;
  DeviceChangeFlags device_flags;
  SteadyClockFn clock = SteadyClockNow;  // the clock QXAL_Init gives a new engine
  std::string stepped_output;            // and the file it mixes into (SetSteppedAudioOutput)
  std::string stepped_input;             // and the one it records from
  std::unique_ptr<AudioEngine> engine;
  std::unique_ptr<AudioListener> listener;
  uint32_t falloff_model = 0;
  CaptureTable capture;
  // Stream paths registered before an engine exists, in order; the next engine's registry takes them over.
  std::vector<std::pair<std::string, int32_t>> early_stream_paths;
  SoundTables sounds;
};

AudioWorld& GetAudioWorld();
// The sound groups' part of the engine's start-up (the assets of loaded groups get their data, streamed ones
// their paths) and of each tick (loads started or finished, unloads done).
void LoadDefaultSoundGroup(AudioEngine& engine);
void UpdateSoundGroups(AudioEngine& engine);
// The engine object, or null when none runs.
AudioEngine* GetAudioEngine();
// Makes the engine object over the installed hooks (replacing one that runs) and ends it.
AudioEngine& StartAudioEngine(SteadyClockFn clock = SteadyClockNow);
void StopAudioEngine();

}  // namespace zt
