// The engine object: everything one started engine owns (context, buses, queues, output device, voices,
// mix clock, gain ramps, drivers, sync groups, decoding threads, the output snapshot). Threads of the engine
// (device render and capture threads) are handed the engine; they reach nothing else.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio_engine/gain_ramp.h"
#include "audio_engine/host_hooks.h"
#include "audio_engine/source_layer.h"

namespace zt {

class AudioBuffer;
class AudioBusManager;
class AudioStreamRegistry;
class BufferQueuePool;
class DriverConnection;
class EndedSoundQueue;
class GroupLoader;
struct ALCdevice_struct;
struct AudioEngine;
struct Emitter;

// Steady-clock nanoseconds. The engine reads time only through its clock function, which tests replace.
using SteadyClockFn = int64_t (*)();
int64_t SteadyClockNow();  // CLOCK_MONOTONIC

// The tremolo's oscillator wavetables: five shapes of 512 values each from the host allocator, shared by every
// tremolo and built by the first one made. Each table goes back through the free hook it was allocated with.
struct LfoWavetables {
  static constexpr int32_t kShapes = 5;
  static constexpr int32_t kLength = 512;
  LfoWavetables() = default;
  LfoWavetables(const LfoWavetables&) = delete;
  LfoWavetables& operator=(const LfoWavetables&) = delete;
  ~LfoWavetables();
  // Allocates and fills the tables still missing; stops at a failed allocation, to be tried again later.
  void Build(const HostHooks& hooks);

  std::atomic<double*> tables[kShapes] = {};  // published filled: a mix pass may read them meanwhile
  void (*frees[kShapes])(void*) = {};
  bool built = false;
};

// What lasts for the runtime's whole life, across engine restarts: the bus and effect id counters and the
// tremolo wavetables.
struct AudioIdCounters {
  std::atomic<int32_t> next_bus_id{0};
  std::atomic<int32_t> next_effect_id{0};
  LfoWavetables lfo_wavetables;
};

// The output device's change bytes. A device thread or the device-event handler clears them; the tick swaps
// device_current back to 1 and reopens. default_unchanged stays 0 once cleared: every later device catches
// up on the time no device consumed.
struct DeviceChangeFlags {
  std::atomic<uint8_t> device_current{1};
  std::atomic<uint8_t> default_unchanged{1};
  void MarkChanged() {
    device_current.exchange(0);
    default_unchanged.store(0);
  }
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
  int32_t voice = 0;  // index into the engine's voice table
  int32_t asset_id = 0;
  // The play's settings, written when the record is configured for a play.
  float priority = 1.0f;
  bool loop = false;
  GainRamp gain{1.0f, 1.0f, 1.0f};
  float start_offset = 0.0f;
  float pitch = 1.0f;
  uint32_t listener_mask = 1;
  double loop_start = 0.0;
  double loop_end = 0.0;
  Emitter* emitter = nullptr;  // the emitter it plays on
  bool decoded = false;        // a decoding task feeds the voice
};

// A sync group's tracks play together on linked voices; the tick resets a group whose tracks have all ended.
struct SyncTrack {
  int32_t asset_id = -1;
  SoundInstanceRecord* instance = nullptr;
  int32_t sound_id = -1;
};
struct SyncGroup {
  uint8_t flag = 0;  // every track loops when set
  int32_t state = 0;  // 0 stopped, 1 playing, 2 paused, 3 stopping (fading out)
  std::vector<SyncTrack> tracks;
  std::vector<uint8_t> stopped;
  std::vector<uint32_t> source_names;

  // Misuse in the wrong state is logged and changes nothing.
  void AddAsset(int32_t asset_id);
  void Play(AudioEngine& engine);
  void Pause(AudioEngine& engine);
  void Resume(AudioEngine& engine);
  void Stop(AudioEngine& engine);  // fading
  void ForceStop(AudioEngine& engine);
  float GetPlaybackPosition(AudioEngine& engine) const;
  int32_t GetTrackCount() const { return static_cast<int32_t>(tracks.size()); }
  // Back to stopped: no instances, no sources, flags 0.
  void ResetTracks();
};

// A finished decoding task as a decoding thread hands it back; state 4 means it failed.
struct DecodingTaskResult {
  int32_t sound_id = 0;
  int32_t state = 0;
  std::string error;
  std::string file;  // the streamed file, empty for a sound decoded from memory
};
inline constexpr int32_t kDecodingTaskFailed = 4;

// One decoding thread as the engine drives it. Offer answers 1 when the thread took the message, 2 when the
// sound's task has finished and waits to be deinitialised, anything else when the sound is not here.
class DecodingTask;
class DecodingThread {
 public:
  virtual ~DecodingThread() = default;
  // Tasks active or pending; a new task goes to the least-loaded thread.
  virtual int32_t Load() { return 0; }
  virtual void Add(std::unique_ptr<DecodingTask> task);
  virtual int32_t Offer(int32_t sound_id, const uint8_t (&message)[16]) = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual std::vector<DecodingTaskResult> TakeFinished() = 0;
  // Advances the tasks now, on the caller's thread. A thread of its own advances them by itself and does
  // nothing here.
  virtual void Pump() {}
};
using DecodingThreadFactory = std::unique_ptr<DecodingThread> (*)(AudioEngine& engine);

// The decoding threads of an engine; always four while the engine runs.
struct DecodingThreadPool {
  static constexpr size_t kThreadCount = 4;
  DecodingThreadFactory factory = nullptr;
  std::vector<std::unique_ptr<DecodingThread>> threads;
};
// A thread that holds no task and takes no message, for engines that decode nothing.
std::unique_ptr<DecodingThread> MakeIdleDecodingThread(AudioEngine& engine);
// A decoding thread on a host thread of its own.
std::unique_ptr<DecodingThread> MakeHostDecodingThread(AudioEngine& engine);
// A decoding thread without a thread: its tasks advance only when pumped (AudioEngine::PumpDecoding), for an
// engine that mixes on its tick (ALCdevice_file).
std::unique_ptr<DecodingThread> MakeSteppedDecodingThread(AudioEngine& engine);

// Engine states.
inline constexpr int32_t kEngineClosed = 0;
inline constexpr int32_t kEngineSuspended = 1;
inline constexpr int32_t kEngineRunning = 2;

inline constexpr uint32_t kDriverAny = 8;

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

  // New context, queue pool and decoding threads, then an output device of the driver (8: any); running.
  bool Init(uint32_t driver);
  // Closes the current device and opens the first of the driver's devices that opens, else the null one.
  bool OpenOutputDevice(uint32_t driver);
  int32_t Shutdown();
  void Suspend();
  int32_t Resume();
  void SetNumVoices(int32_t n);
  void SendDecodingMessage(int32_t sound_id, const uint8_t (&message)[16]);
  // Pumps every decoding thread: a stepped one opens its new streams and fills each free block of its
  // queues before this returns.
  void PumpDecoding();
  int32_t CreateSyncGroup(uint8_t flag);
  bool DestroySyncGroup(int32_t index);
  std::unique_ptr<SyncGroup>& GetSyncGroupSlot(int32_t index);
  // Makes the driver of an id afresh (0 null, 4 SDL) and answers it; null for an id without one.
  DriverConnection* GetDriver(uint32_t id);
  std::vector<std::string> GetCaptureDeviceNames(uint32_t driver);
  std::unique_ptr<ALCdevice_struct> OpenCaptureDevice(uint32_t driver, const std::string& name);
  uint32_t GetDriverId() const { return driver_id; }
  // The driver the tick reopens with: the one asked for when the null fallback stands in for it.
  uint32_t ReopenDriverId() const;
  // Whether the null device plays because no device of the driver asked for could be opened.
  bool OnNullFallback() const;
  // The debug copy of the main output: the mixer writes one while a reader holds the other.
  void WriteSnapshot(const float* samples, int32_t channels, int32_t frames);

  HostHooks hooks;  // the engine's own copy: engine threads never read the host's tables
  AudioIdCounters& counters;
  SteadyClockFn clock;
  DeviceChangeFlags* device_flags = nullptr;  // the runtime's; null for an engine outside one
  std::string stepped_output;  // not empty: the output is that file, mixed at each tick (ALCdevice_file)
  std::string stepped_input;   // with it, the one capture device records from this file (ALCdevice_capture_file)
  uint64_t engine_word = 0;
  std::unique_ptr<ALCcontext_struct> context;
  std::unique_ptr<AudioBusManager> bus_manager;
  std::unique_ptr<EndedSoundQueue> ended_sounds;
  std::unique_ptr<BufferQueuePool> queue_pool;
  std::unique_ptr<DecodingThreadPool> decoding;
  std::unique_ptr<ALCdevice_struct> output_device;
  std::vector<uint32_t> voices;  // voice index -> source name
  uint32_t voice_count = 128;
  MixClock mix_clock;
  ActiveGainRamps gain_ramps;
  std::vector<std::unique_ptr<AudioAssetRecord>> asset_tables[4];
  std::vector<std::unique_ptr<SoundInstanceRecord>> instances;
  std::vector<std::unique_ptr<SyncGroup>> sync_groups;
  std::unique_ptr<SyncGroup> empty_sync_slot;  // what an index outside the table reaches
  std::atomic<int32_t> state{kEngineClosed};
  std::unique_ptr<AudioBuffer> snapshots[2];
  void* snapshot_lock = nullptr;
  int32_t snapshot_reader = -1;
  int32_t snapshot_writer = 0;
  std::atomic<uint8_t> debug_mode{0};
  std::unordered_map<uint32_t, std::unique_ptr<DriverConnection>> drivers;
  uint32_t driver_id = kDriverAny;
  uint32_t requested_driver_id = kDriverAny;
  DecodingThreadFactory decoding_factory = MakeHostDecodingThread;
  // The loaders of the audio groups loading now, by group id; they go first when the engine ends.
  std::unordered_map<int32_t, std::unique_ptr<GroupLoader>> group_loaders;
  // Declared last: the decoding threads and the streams they hold close their files through it.
  std::unique_ptr<AudioStreamRegistry> stream_registry;
};

// The record an asset id selects, or null.
AudioAssetRecord* GetAsset(AudioEngine& engine, int32_t id);
// The first active, unfinished sound instance with this id, or null.
SoundInstanceRecord* FindInstance(AudioEngine& engine, int32_t id);

}  // namespace zt
