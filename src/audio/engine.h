// The engine object: everything one started engine owns (context, buses, queues, output device, voices,
// mix clock, gain ramps). It stands in for the full engine lifecycle, which drives the same parts. Threads
// of the engine (device render threads) are handed the engine; they reach nothing else.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/gain_ramp.h"
#include "audio/hooks.h"
#include "audio/source_layer.h"

namespace zt {

class AudioBusManager;
class BufferQueuePool;
class EndedSoundQueue;

// Steady-clock nanoseconds. The engine reads time only through its clock function, which tests replace.
using SteadyClockFn = int64_t (*)();
int64_t SteadyClockNow();  // CLOCK_MONOTONIC

// Ids that count up for the runtime's whole life, across engine restarts.
struct AudioIdCounters {
  std::atomic<int32_t> next_bus_id{0};
  std::atomic<int32_t> next_effect_id{0};
};

// The mixer's clock: written by the main device's render thread, read by the engine tick.
struct MixClock {
  std::atomic<int64_t> last_mix_time{0};  // when the main device's last pass ended; 0 before the first
  std::atomic<int64_t> next_mix_time{0};
  double catch_up_fraction = 0.0;
};

// What the id lookups find: asset records of the four asset tables and live sound instances. The asset and
// instance families fill them.
struct AudioAssetRecord {
  int32_t id = 0;
};
struct SoundInstanceRecord {
  int32_t id = 0;
  bool active = false;
  bool finished = false;
};

struct AudioEngine {
  AudioEngine(const HostHooks& host_hooks, AudioIdCounters& id_counters, SteadyClockFn clock_fn);
  ~AudioEngine();
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  int64_t Now() const { return clock(); }
  // Makes n voices (sources) and sizes the buffer-queue pool for them.
  void MakeVoices(int32_t n);
  // Makes, opens and starts the output device of a driver, with its format's panning; replaces the old one.
  void OpenOutputDevice(std::unique_ptr<ALCdevice_struct> device);
  void CloseOutputDevice();

  HostHooks hooks;  // the engine's own copy: engine threads never read the host's tables
  AudioIdCounters& counters;
  SteadyClockFn clock;
  std::unique_ptr<ALCcontext_struct> context;
  std::unique_ptr<AudioBusManager> bus_manager;
  std::unique_ptr<EndedSoundQueue> ended_sounds;
  std::unique_ptr<BufferQueuePool> queue_pool;
  std::unique_ptr<ALCdevice_struct> output_device;
  std::vector<uint32_t> voices;  // voice index -> source name
  MixClock mix_clock;
  ActiveGainRamps gain_ramps;
  std::vector<std::unique_ptr<AudioAssetRecord>> asset_tables[4];
  std::vector<std::unique_ptr<SoundInstanceRecord>> instances;
};

// The record an asset id selects, or null.
AudioAssetRecord* GetAsset(AudioEngine& engine, int32_t id);
// The first active, unfinished sound instance with this id, or null.
SoundInstanceRecord* FindInstance(AudioEngine& engine, int32_t id);

}  // namespace zt
