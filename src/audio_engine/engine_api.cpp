// The engine-wide calls of the flat API: start-up, the per-frame tick, shutdown, the voice count, the falloff
// model, pausing, and the debug read-outs.
#include <algorithm>

#include "audio_engine/audio_engine.h"
#include "audio_engine/audio_world.h"
#include "audio_engine/buffer_queue.h"
#include "audio_engine/buses.h"
#include "audio_engine/conventions.h"
#include "audio_engine/device.h"
#include "audio_engine/audio_effects.h"
#include "audio_engine/ended_sound_queue.h"
#include "audio_engine/error_texts.h"
#include "audio_engine/sdl_driver.h"
#include "audio_engine/sound_instances.h"

namespace zt {
namespace {

// QXAL_Init makes this many sources and stores the same number as voice_count, which
// QXAL_EngineSetNumVoices later compares a request with.
constexpr int32_t kStartVoices = 128;

// The index is the model number callers pass, so the order is part of the interface: model 3 is
// AL_LINEAR_DISTANCE. Moving an entry would change what an existing number selects.
constexpr uint32_t kFalloffModels[] = {
    AL_NONE,
    AL_INVERSE_DISTANCE,
    AL_INVERSE_DISTANCE_CLAMPED,
    AL_LINEAR_DISTANCE,
    AL_LINEAR_DISTANCE_CLAMPED,
    AL_EXPONENT_DISTANCE,
    AL_EXPONENT_DISTANCE_CLAMPED,
    AL_INVERSE_DISTANCE_SCALED,
    AL_EXPONENT_DISTANCE_SCALED,
};

uint32_t VoiceSource(const AudioEngine& engine, const SoundInstanceRecord& instance) {
  const size_t voice = static_cast<size_t>(instance.voice);
  // A negative voice turns into a huge index and fails the bound, so an instance without a valid
  // voice gives 0 instead of reading outside the list.
  return voice < engine.voices.size() ? engine.voices[voice] : 0;
}

void ReleaseInstance(SoundInstanceRecord& instance) { ReleaseSoundInstance(instance); }

// Every playing sound ends at once, reported as stopped.
void StopAllNow(AudioEngine& engine) {
  // The release comes last for each record, because marking the end and finding the source both
  // read the record's voice.
  for (auto& instance : engine.instances) {
    if (!instance || !instance->active) continue;
    if (engine.ended_sounds) engine.ended_sounds->MarkStopped(instance->voice);
    qxalSourceStopNow(VoiceSource(engine, *instance));
    CheckALError(engine.hooks, "Stopping source", __FILE__, "QXAL_AudioStopAll", __LINE__);
    ReleaseInstance(*instance);
  }
}

// The old names are overwritten, not deleted, so QXAL_EngineSetNumVoices runs DeleteVoiceSources
// before it calls this.
void MakeVoiceSources(AudioEngine& engine, int32_t n) {
  engine.voices.assign(static_cast<size_t>(n), 0);
  qxalGenSources(n, engine.voices.data());
  CheckALError(engine.hooks, "Generating sources", __FILE__, "Audio_CreateSources", __LINE__);
}

// The function argument is only the name put in an error report, so that a failure is traced to
// the calling operation.
void DeleteVoiceSources(AudioEngine& engine, const char* function) {
  qxalDeleteSources(static_cast<int32_t>(engine.voices.size()), engine.voices.data());
  CheckALError(engine.hooks, "Deleting sources", __FILE__, function, __LINE__);
  engine.voices.clear();
}

// Both the address and the sound id must match: a record that has since been given to another
// sound would still match by address alone. The track's pointer is compared but never followed.
bool HasActiveTrack(const AudioEngine& engine, const SyncGroup& group) {
  for (const SyncTrack& track : group.tracks) {
    // The record may have gone with a voice-count change: look it up before reading it.
    for (const auto& instance : engine.instances)
      if (instance.get() == track.instance && instance->active && instance->id == track.sound_id) return true;
  }
  return false;
}

void ResetEndedSyncGroups(AudioEngine& engine) {
  for (auto& group : engine.sync_groups) {
    // Only states 1 to 3 are looked at. A group with no tracks counts as ended too, since no
    // active track can be found for it.
    if (!group || group->state < 1 || group->state > 3 || HasActiveTrack(engine, *group)) continue;
    group->ResetTracks();
  }
}

void HandleFailedDecodingTasks(AudioEngine& engine) {
  if (!engine.decoding) return;
  // Results are first moved out of every thread's finished list and handled afterwards. Tasks that
  // did not fail need nothing more here and are dropped with the vector.
  std::vector<DecodingTaskResult> finished;
  for (auto& thread : engine.decoding->threads)
    for (DecodingTaskResult& task : thread->TakeFinished()) finished.push_back(std::move(task));
  for (const DecodingTaskResult& task : finished) {
    if (task.state != kDecodingTaskFailed) continue;
    if (task.file.empty()) {
      LogMessage(engine.hooks, 2, "Error: %s", task.error.c_str());
    } else {
      LogMessage(engine.hooks, 2, "Error: stream '%s': %s", task.file.c_str(), task.error.c_str());
    }
    for (auto& instance : engine.instances) {
      // The search goes on after a match, so every active record with the failed task's sound id
      // is stopped. Records already marked finished are left alone.
      if (!instance || !instance->active || instance->finished || instance->id != task.sound_id) continue;
      if (engine.ended_sounds) engine.ended_sounds->MarkStopped(instance->voice);
      qxalSourceStopNow(VoiceSource(engine, *instance));
      CheckALError(engine.hooks, "Stopping source", __FILE__, "HandleFailedDecodingTask", __LINE__);
      ReleaseInstance(*instance);
    }
  }
}

int32_t NoEngine() { return ReportError(kQXALMissing, "Audio context has not been initialised\n"); }

}  // namespace

int32_t QXAL_Init(uint32_t driver, uint64_t engine_word) {
  AudioWorld& world = GetAudioWorld();
  // A second call works on the engine that already exists; the bus manager and the listener are
  // likewise made only when absent.
  AudioEngine& engine = world.engine ? *world.engine : StartAudioEngine(world.clock);
  engine.engine_word = engine_word;
  // The context must exist once this returns, because the lock below dereferences it.
  engine.Init(driver);
  if (!engine.bus_manager) engine.bus_manager = std::make_unique<AudioBusManager>(engine.hooks, engine.counters);
  InstallEmitterLink(*engine.bus_manager);
  if (!world.listener) world.listener = std::make_unique<AudioListener>();
  MakeVoiceSources(engine, kStartVoices);
  engine.voice_count = kStartVoices;
  {
    // The model is written straight into the context, so the context's own mutex has to be held
    // for it.
    HostLock lock(engine.hooks, engine.context->mutex);
    engine.context->distance_model = AL_INVERSE_DISTANCE;
  }
  CheckALError(engine.hooks, "Setting distance model", __FILE__, "QXAL_Init", __LINE__);
  world.listener->Reset();
  // The context takes the reset listener at once: sounds started before the first tick pan by it too.
  world.listener->Update(&engine);
  LoadDefaultSoundGroup(engine);
  return kQXALOk;
}

// Runs one frame of upkeep. The order matters: ended sounds are released before sync groups are
// checked for active tracks, and gain ramps move before the source gains are computed. One reading
// of the clock serves the mix clock, the context and the output device, so they agree on the time
// of the tick.
int32_t QXAL_Tick() {
  AudioWorld& world = GetAudioWorld();
  AudioEngine* engine_pointer = world.engine.get();
  if (!engine_pointer || !engine_pointer->context) return NoEngine();
  AudioEngine& engine = *engine_pointer;
  // A suspended engine skips the whole tick, so ended sounds, ramps and emitters wait until it
  // runs again.
  if (engine.state.load() == kEngineSuspended) return kQXALOk;

  // The exchange tests the flag and sets it in one step before the device is reopened. A zero
  // stored during the reopening therefore survives and causes another reopening on the next tick.
  if (world.device_flags.device_current.exchange(1) == 0) {
    engine.OpenOutputDevice(engine.ReopenDriverId());
    // Effects are told the new rate and channel count, as these may differ from those of the
    // device before.
    if (engine.bus_manager && engine.output_device) {
      const ALCdevice_struct& device = *engine.output_device;
      engine.bus_manager->NotifyEffects({static_cast<int32_t>(device.sample_rate), device.channels()});
    }
  }
  if (engine.ended_sounds) engine.ended_sounds->Drain();
  for (auto& instance : engine.instances) {
    if (!instance || !instance->active) continue;
    // Starts at 0, which is not AL_STOPPED, so a query that writes nothing does not release the
    // instance.
    int32_t state = 0;
    qxalGetSourcei(VoiceSource(engine, *instance), AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) ReleaseInstance(*instance);
  }
  ResetEndedSyncGroups(engine);
  const int64_t now = engine.Now();
  int64_t never = 0;
  // Stores the time only while the field is still 0; a time already there is kept. On failure the
  // call overwrites the local variable, which is not read again.
  engine.mix_clock.last_mix_time.compare_exchange_strong(never, now);
  {
    HostLock lock(engine.hooks, engine.context->mutex);
    engine.context->tick_time = now;
  }
  UpdateSoundGroups(engine);
  if (world.listener) world.listener->Update(&engine);
  HandleFailedDecodingTasks(engine);
  AdvanceGainRamps(engine.gain_ramps, engine.clock);
  for (auto& instance : engine.instances) {
    // Finished instances keep their last gain even though their records are still active.
    if (!instance || !instance->active || instance->finished) continue;
    qxalSourcef(VoiceSource(engine, *instance), AL_GAIN, ComputeSourceGain(*instance));
    CheckALError(engine.hooks, "Setting source gain", __FILE__, "QXAL_Tick", __LINE__);
  }
  UpdateEmitters(engine);
  CollectPlayQueues(engine);
  if (engine.output_device) engine.output_device->OnTick(now);
  return kQXALOk;
}

// Takes the engine down from the outside in: sounds stop before the assets they play are released,
// and the sources are deleted while the engine still exists. The engine and listener go last, and
// a later QXAL_Init makes new ones.
int32_t QXAL_Shutdown() {
  AudioWorld& world = GetAudioWorld();
  if (!world.engine) return NoEngine();
  AudioEngine& engine = *world.engine;
  StopAllNow(engine);
  ReleaseEngineAssets(engine);
  CaptureTable& capture = world.capture;
  for (auto& [handle, entry] : capture.entries) {
    // Only entries that are capturing have their device stopped and closed; the others are simply
    // erased below.
    if (!entry.capturing) continue;
    entry.device->CaptureStop();
    entry.device->CaptureClose();
    entry.capturing = false;
  }
  capture.entries.clear();
  capture.free_handles.clear();
  capture.paused.clear();
  // Numbering starts over, so a handle kept from before the shutdown must not be used again: it
  // may name a different capture later.
  capture.next_handle = 0;
  if (!engine.voices.empty()) DeleteVoiceSources(engine, "Audio_DeleteSources");
  engine.Shutdown();
  world.engine.reset();
  world.listener.reset();
  return kQXALOk;
}

int32_t QXAL_EngineSetNumVoices(int32_t n) {
  AudioEngine* engine = GetAudioEngine();
  if (!engine || !engine->context) return NoEngine();
  // Negative counts are treated as 0, which leaves the engine with no sources.
  n = std::max(n, 0);
  // Asking for the present count returns before anything is touched, so playing sounds go on. Any
  // other count cuts off every sound.
  if (static_cast<uint32_t>(n) == engine->voice_count) return kQXALOk;
  LogMessage(engine->hooks, 4, "Setting audio channel count to %d\n", n);
  StopAllNow(*engine);
  engine->SetNumVoices(n);
  if (!engine->voices.empty()) DeleteVoiceSources(*engine, "QXAL_EngineSetNumVoices");
  // The active list holds plain pointers to ramps inside the records. They must be unlinked before
  // the records are destroyed, or the next AdvanceGainRamps would write to freed memory.
  for (auto& instance : engine->instances) engine->gain_ramps.remove(&instance->gain);
  ForgetInstanceRecords();
  engine->instances.clear();
  if (engine->ended_sounds) engine->ended_sounds->Reset();
  // The sources are replaced as a set, not trimmed or extended, so source names from before the
  // call are no longer valid.
  MakeVoiceSources(*engine, n);
  return kQXALOk;
}

int32_t QXAL_EngineSetFalloffModel(uint32_t model) {
  // The table has nine entries, so models 0 to 8 pass and 9 is the first one refused.
  if (model >= std::size(kFalloffModels))
    return ReportError(kQXALOutOfRange, "Value does not map to an audio falloff model\n");
  qxalDistanceModel(kFalloffModels[model]);
  CheckALError(GetAudioWorld().hooks, "Setting distance model", __FILE__, "QXAL_EngineSetFalloffModel", __LINE__);
  // The model number is stored, not the AL constant; GetFalloffModel translates it again.
  GetAudioWorld().falloff_model = model;
  return kQXALOk;
}

int32_t GetFalloffModel() {
  const uint32_t model = GetAudioWorld().falloff_model;
  if (model >= std::size(kFalloffModels)) {
    LogMessage(GetAudioWorld().hooks, 2, "Audio falloff is an unknown model\n");
    return -1;
  }
  // Callers get the AL constant, not the number they set: after setting model 3 this returns
  // AL_LINEAR_DISTANCE.
  return static_cast<int32_t>(kFalloffModels[model]);
}

int32_t QXAL_EnginePause() {
  AudioEngine* engine = GetAudioEngine();
  if (!engine) return NoEngine();
  engine->Suspend();
  return kQXALOk;
}

int32_t QXAL_EngineResume() {
  AudioEngine* engine = GetAudioEngine();
  if (!engine) return NoEngine();
  engine->Resume();
  return kQXALOk;
}

// Goes straight to the AL layer. Unlike QXAL_EnginePause it does not ask for an engine first.
int32_t QXAL_DevicePause() {
  qxalPauseDevice();
  return kQXALOk;
}

int32_t QXAL_DeviceResume() {
  qxalResumeDevice();
  return kQXALOk;
}

int32_t QXAL_DeviceIsFallback(uint8_t* out) {
  // The argument is checked before the engine, so a null pointer is reported as such even when no
  // engine exists.
  if (!out) return ReportError(kQXALNullArgument, audio_texts::kNullParameter);
  const AudioEngine* engine = GetAudioEngine();
  if (!engine) return NoEngine();
  *out = engine->OnNullFallback() ? 1 : 0;
  return kQXALOk;
}

int32_t QXAL_GetOutputSampleRate(int32_t* out) {
  if (!out) return ReportError(kQXALNullArgument, audio_texts::kNullParameter);
  const ALCdevice_struct* device = qxalGetOutputDevice();
  if (!device) return ReportError(kQXALMissing, "Audio output device has not been initialised\n");
  *out = static_cast<int32_t>(device->sample_rate);
  return kQXALOk;
}

int32_t QXAL_EngineSetDebugMode(int32_t flag) {
  AudioEngine* engine = GetAudioEngine();
  if (!engine) return NoEngine();
  // While the stored value is 0, both snapshot calls below refuse to work.
  engine->debug_mode.store(static_cast<uint8_t>(flag));
  return kQXALOk;
}

int32_t QXAL_EngineGetOutputSnapshot(QXALOutputSnapshot* out) {
  if (!out) return ReportError(kQXALNullArgument, audio_texts::kNullParameter);
  AudioEngine* engine = GetAudioEngine();
  if (!engine || engine->debug_mode.load() == 0) return ReportError(kQXALNotAllowed, "Debug mode is not enabled\n");
  int32_t reader;
  {
    HostLock lock(engine->hooks, engine->snapshot_lock);
    // The two snapshots have indices 0 and 1, so the XOR picks the one not being written: writer 0
    // gives reader 1, writer 1 gives reader 0. The choice is recorded under the lock so that the
    // writing side can see which one is in use.
    reader = engine->snapshot_reader = engine->snapshot_writer ^ 1;
  }
  // This is a reference, not a duplicate: the caller receives a pointer into the engine's own
  // snapshot and should give it up with QXAL_EngineReleaseOutputSnapshot.
  const AudioBuffer& copy = *engine->snapshots[reader];
  *out = {copy.data(), copy.frames(), copy.channels()};
  return kQXALOk;
}

int32_t QXAL_EngineReleaseOutputSnapshot() {
  AudioEngine* engine = GetAudioEngine();
  if (!engine || engine->debug_mode.load() == 0) return ReportError(kQXALNotAllowed, "Debug mode is not enabled\n");
  HostLock lock(engine->hooks, engine->snapshot_lock);
  // Real indices are 0 and 1, so -1 says that no snapshot is being read.
  engine->snapshot_reader = -1;
  return kQXALOk;
}

int32_t QXAL_EngineGetSourceCount(int32_t* out) {
  if (!out) return ReportError(kQXALNullArgument, audio_texts::kNullParameter);
  const ALCcontext_struct* context = qxalGetCurrentContext();
  if (!context) return ReportError(kQXALMissing, "Audio context has not been initialised\n");
  *out = static_cast<int32_t>(context->sources.size());
  return kQXALOk;
}

// Writes one entry for each source of the context without knowing the array's length. The caller
// must supply room for all of them, using the count from QXAL_EngineGetSourceCount.
int32_t QXAL_EngineGetSourceInfo(QXALSourceInfo* out) {
  if (!out) return ReportError(kQXALNullArgument, audio_texts::kNullParameter);
  ALCcontext_struct* context = qxalGetCurrentContext();
  if (!context) return ReportError(kQXALMissing, "The audio context has not been initialised\n");
  HostLock lock(context->hooks, context->mutex);
  for (const ALsource* source : context->sources) {
    // With no current buffer, the head of the queue is described instead; a source with neither
    // reports -1 and "none".
    const ALbuffer* buffer = source->current_buffer ? source->current_buffer : source->queue_head;
    QXALSourceInfo& info = *out++;
    info.source_name = static_cast<int32_t>(source->name);
    info.buffer_name = buffer ? static_cast<int32_t>(buffer->name) : -1;
    // The text belongs to the buffer and is not copied, so it must not be used after the buffer is
    // gone.
    info.buffer_debug_name = buffer && !buffer->debug_name.empty() ? buffer->debug_name.c_str() : "none";
    info.linked_name = source->linked_master ? static_cast<int32_t>(source->linked_master->name) : -1;
    info.buffers_queued = source->buffers_queued;
    // Gain is given as a whole number on a scale where 1.0 is 65535; a gain of 0.5 becomes 32767,
    // as the fraction is cut off.
    info.gain = static_cast<int32_t>(source->target_gain * 65535.0f);
    info.offset = static_cast<int32_t>(source->position_frame);
    // Progress as a fraction of the length: position 11025 in a length of 44100 gives 0.25. The
    // length test also prevents a division by zero.
    info.position = buffer && buffer->length ? static_cast<float>(source->position_frame) / buffer->length : 0.0f;
    switch (source->state) {
      case AL_INITIAL: info.state = 0; break;
      case AL_STARTING: info.state = 1; break;
      case AL_PLAYING: info.state = 2; break;
      case AL_PAUSED: info.state = 3; break;
      case AL_STOPPING: info.state = 4; break;
      // Every state not named above is reported as 5, AL_STOPPED among them.
      default: info.state = 5; break;
    }
  }
  return kQXALOk;
}

// Decides whether a device change concerns the current output. It only marks the change and opens
// nothing itself. Capture devices are ignored.
void qxalAudioDeviceEvent(bool added, bool capture, int32_t device) {
  AudioWorld& world = GetAudioWorld();
  AudioEngine* engine = world.engine.get();
  if (capture || !engine || !engine->output_device) return;
  const ALCdevice_struct& current = *engine->output_device;
  if (added) {
    const uint32_t wanted = engine->requested_driver_id;
    const bool real_driver_wanted = wanted == kDriverAny || wanted == static_cast<uint32_t>(qxal::sdl::kDriverSdl);
    // A new device matters only when the engine sits on the null driver although a real one was
    // asked for; a working output is not abandoned for it.
    if (current.driver_id == kDriverNull && real_driver_wanted) world.device_flags.MarkChanged();
    return;
  }
  // The cast gives null when the current output is not an SDL device, so a removal is then
  // ignored. Otherwise only the loss of the very device in use counts.
  const auto* sdl = dynamic_cast<const qxal::sdl::OutputDevice*>(&current);
  if (sdl && sdl->platform_id() == static_cast<uint32_t>(device)) world.device_flags.MarkChanged();
}

}  // namespace zt
