// The sound-asset, audio-group and sound-instance calls of the flat API. Assets and groups live in the
// audio world and may be registered before the engine starts; their AL buffers are made once an engine
// runs (group 0 at start-up, other groups on a loading thread started by QXAL_GroupLoad, or by the first
// tick of an engine that was not running then). WAV images play from their own bytes; Ogg Vorbis images
// of decode-on-load assets are decoded whole; other compressed and streamed assets are decoded while they
// play. A streamed asset's file head is read on its first play to tell Ogg Vorbis from WAV.
#include <algorithm>
#include <cstring>
#include <limits>

#include "audio_engine/audio_engine.h"
#include "audio_engine/audio_world.h"
#include "audio_engine/buffer_queue.h"
#include "audio_engine/buses.h"
#include "audio_engine/conventions.h"
#include "audio_engine/decoding.h"
#include "audio_engine/ended_sound_queue.h"
#include "audio_engine/error_texts.h"
#include "audio_engine/group_loading.h"
#include "audio_engine/sound_instances.h"
#include "audio_engine/source_layer.h"
#include "audio_engine/stream_registry.h"
#include "audio_engine/streams.h"

namespace zt {
namespace {

// Keeps the tables of assets, groups and instances behind the flat QXAL calls and drives the
// voices that play them. QXAL_AudioPlay turns a request into a SoundPlayConfig, validates it,
// takes a record from GetSoundSourceToPlay, fills it in CreateInstance, starts decoding where
// needed and plays the voice; active is set only after that. Assets and groups live in the audio
// world's tables and outlast an engine, while voices, ramps and loaders belong to the engine. A
// group's load or unload is begun by a call and completed later by UpdateSoundGroups.
constexpr const char* kUnknownAsset = "Index did not map to an existing audio asset\n";
constexpr const char* kUnknownInstance = "Index did not map to an existing sound instance\n";
constexpr const char* kUnknownGroup = "Index did not map to an existing audio group\n";
constexpr const char* kAssetGone = "Sound instance did not map to a valid audio asset\n";
constexpr const char* kQueueLoops = "Audio queues do not support looping operations\n";
constexpr const char* kQueueSeeks = "Audio queues do not support seek operations\n";
// This has to lie above the ids FindAnyAsset serves: a call that tests an id against it treats
// larger ids as instances and does not look them up as assets.
constexpr int32_t kFirstInstanceId = 400000;

SoundTables& Tables() { return GetAudioWorld().sounds; }
const HostHooks& Hooks() { return GetAudioWorld().hooks; }
int32_t NullOut() { return ReportError(kQXALNullArgument, audio_texts::kNullParameter); }

// Finds ids of the main asset table only; buffer sounds, play queues and streams give null here,
// as does the empty slot of an unregistered asset. The group stop and unload checks use this
// lookup, so they see main-table assets only.
SoundAsset* FindAsset(int32_t id) {
  SoundTables& tables = Tables();
  if (id < 0 || id >= kAssetTableSpan || static_cast<size_t>(id) >= tables.assets.size()) return nullptr;
  return tables.assets[static_cast<size_t>(id)].get();
}

}  // namespace

// The quotient of id and kAssetTableSpan picks the table, the remainder the slot: an id of 2 *
// kAssetTableSpan + 5 is slot 5 of the play queues. Quotient 0 stays with the main assets. Null
// covers ids out of range, slots past the table's end and emptied slots, so callers test for null
// instead of checking ids first.
SoundAsset* FindAnyAsset(int32_t id) {
  SoundTables& tables = Tables();
  if (id < 0 || id >= kFirstSoundInstanceId) return nullptr;
  std::vector<std::unique_ptr<SoundAsset>>* table = &tables.assets;
  switch (id / kAssetTableSpan) {
    case 1: table = &tables.buffer_sounds; break;
    case 2: table = &tables.queues; break;
    case 3: table = &tables.streams; break;
    default: break;
  }
  const size_t slot = static_cast<size_t>(id % kAssetTableSpan);
  return slot < table->size() ? (*table)[slot].get() : nullptr;
}

namespace {

// Null for an id out of range and for a group that was freed, since QXAL_GroupFree leaves its slot
// empty.
SoundGroup* FindGroup(int32_t id) {
  SoundTables& tables = Tables();
  if (id < 0 || static_cast<size_t>(id) >= tables.groups.size()) return nullptr;
  return tables.groups[static_cast<size_t>(id)].get();
}

// Without an engine there are no records, so an instance id then gives null, the same answer as
// for an unknown id.
SoundInstanceRecord* Instance(int32_t id) {
  AudioEngine* engine = GetAudioEngine();
  return engine ? FindInstance(*engine, id) : nullptr;
}

uint32_t VoiceOf(const SoundInstanceRecord& instance) { return InstanceSource(instance); }

int32_t SourceState(const SoundInstanceRecord& instance) {
  int32_t state = 0;
  qxalGetSourcei(VoiceOf(instance), AL_SOURCE_STATE, &state);
  CheckALError(Hooks(), "Getting source state", __FILE__, "Audio_NoiseIsPlaying", __LINE__);
  return state;
}

// A paused or still starting voice counts as sounding; one that is fading out after a stop does
// not, because StopRecord has set finished.
bool IsSounding(const SoundInstanceRecord& instance) {
  if (!instance.active || instance.finished) return false;
  const int32_t state = SourceState(instance);
  return state == AL_PLAYING || state == AL_PAUSED || state == AL_STARTING;
}

// A voice that waits for its first data reports AL_STARTING, which hides whether it was paused
// meanwhile; AL_PENDING_STATE then tells which state it is to enter.
bool IsPausedNow(const SoundInstanceRecord& instance) {
  if (!instance.active) return false;
  int32_t state = SourceState(instance);
  if (state == AL_STARTING) qxalGetSourcei(VoiceOf(instance), AL_PENDING_STATE, &state);
  return state == AL_PAUSED;
}

// Every record of the engine that currently plays the asset (any record, for an instance-less walk).
template <class F>
void ForEachInstanceOf(int32_t asset_id, F&& f) {
  AudioEngine* engine = GetAudioEngine();
  if (!engine) return;
  // Records keep their asset_id after they go idle, so f must itself skip inactive ones where that
  // matters.
  for (auto& instance : engine->instances)
    if (instance && instance->asset_id == asset_id) f(*instance);
}

// Sets a gain at once or over time. A zero or negative time, or no engine to run ramps, gives the
// value straight away; the ramp is first taken off the engine's list so that a running change does
// not overwrite it. Otherwise Set gets that list and the engine's current time.
void SetRamp(GainRamp& ramp, float value, int32_t milliseconds) {
  AudioEngine* engine = GetAudioEngine();
  if (!engine || milliseconds <= 0) {
    if (engine) engine->gain_ramps.remove(&ramp);
    ramp.Init(value);
    return;
  }
  ramp.Set(value, milliseconds, engine->gain_ramps, engine->Now());
}

void ReleaseRecord(SoundInstanceRecord& instance) { ReleaseSoundInstance(instance); }

// Stops a voice in one of two ways. With immediate the source is cut and the record released here;
// otherwise the source may fade, and the record stays active with finished set. Idle records are
// left alone except those of play queues, whose voices can hold buffers before a play. A second
// soft stop of a fading sound does nothing, while an immediate one still cuts it short.
void StopRecord(SoundInstanceRecord& instance, bool immediate) {
  AudioEngine* engine = GetAudioEngine();
  if (!engine || (!instance.active && !IsQueueId(instance.asset_id))) return;
  if (!immediate && instance.finished) return;
  // Done on the first stop only: a record already finished has had its voice marked and its
  // decoder told to close. Queues are left out because QXAL_AudioPlay does not register them with
  // ended_sounds.
  if (!instance.finished) {
    if (!IsQueueId(instance.asset_id) && engine->ended_sounds) engine->ended_sounds->MarkStopped(instance.voice);
    if (instance.decoded) {
      const DecodingPayload close = MakeDecodingPayload(kDecodeClose, 1.0);
      engine->SendDecodingMessage(instance.id, close.bytes);
    }
  }
  if (immediate) {
    qxalSourceStopNow(VoiceOf(instance));
    CheckALError(Hooks(), "Stopping source", __FILE__, "Audio_StopSoundNoise", __LINE__);
    ReleaseRecord(instance);
    return;
  }
  uint8_t stopped_now = 0;
  qxalSourceStop(VoiceOf(instance), &stopped_now);
  CheckALError(Hooks(), "Fading source", __FILE__, "Audio_StopSoundNoise", __LINE__);
  // A nonzero stopped_now means that the source stopped within the call, so there is no fade to
  // wait for and the record can be reused at once.
  if (stopped_now) {
    ReleaseRecord(instance);
  } else {
    instance.finished = true;
    // The lowest priority makes a fading voice a preferred candidate when GetSoundSourceToPlay has
    // to take one over.
    instance.priority = std::numeric_limits<float>::lowest();
  }
}

// Finished voices are skipped so that a pause cannot hold up their fade-out.
void PauseRecord(SoundInstanceRecord& instance) {
  if (!instance.active || instance.finished) return;
  qxalSourcePause(VoiceOf(instance));
  CheckALError(Hooks(), "Pausing source", __FILE__, "Audio_PauseSoundNoise", __LINE__);
}

void ResumeRecord(SoundInstanceRecord& instance) {
  if (!instance.active || instance.finished) return;
  // Resuming is another play call on the source, so the record's mask is set first, as it is for
  // the first play in QXAL_AudioPlay.
  qxalSetPlayListenerMask(instance.listener_mask);
  qxalSourcePlay(VoiceOf(instance));
  CheckALError(Hooks(), "Getting source state", __FILE__, "Audio_ResumeSoundNoise", __LINE__);
}

// The name is cleared even when the buffer no longer exists, so NeedsBufferAtLoad sees the asset
// as unprepared and no later call deletes the same name again.
void FreeALBuffer(SoundAsset& asset) {
  if (asset.al_buffer != 0 && qxalIsBuffer(asset.al_buffer)) {
    qxalDeleteBuffers(1, &asset.al_buffer);
    CheckALError(Hooks(), "Deleting buffer", __FILE__, "FreeALBuffer", __LINE__);
  }
  asset.al_buffer = 0;
}

// What a group's load makes a buffer for: an in-memory image that is neither streamed nor decoded while it
// plays, and has no buffer yet.
bool NeedsBufferAtLoad(const SoundAsset& asset) {
  return asset.data && !asset.streamed && asset.al_buffer == 0 && (!asset.compressed || asset.decode_on_load);
}

// Makes the buffer on the calling thread, unlike StartGroupLoad. Nothing happens without a running
// engine and context; LoadDefaultGroup prepares the assets of loaded groups when an engine starts.
void Prepare(SoundAsset& asset) {
  AudioEngine* engine = GetAudioEngine();
  if (!engine || !engine->context || !NeedsBufferAtLoad(asset)) return;
  uint32_t size = 0;
  // The data starts with a 4-byte size, and the image follows it. memcpy reads the size because
  // the block need not be aligned for a uint32_t.
  std::memcpy(&size, asset.data, 4);
  asset.al_buffer = MakeImageBuffer(engine->hooks, *engine->context, asset.name, asset.data + 4, size);
}

void PrepareGroupAssets(int32_t group) {
  for (auto& asset : Tables().assets)
    if (asset && asset->group == group) Prepare(*asset);
}

// Counts fading sounds too: they keep active set until they are released, so a group being
// unloaded keeps its data while one of its voices still reads it.
bool GroupHasActiveSounds(int32_t group) {
  AudioEngine* engine = GetAudioEngine();
  if (!engine) return false;
  for (auto& instance : engine->instances) {
    if (!instance || !instance->active) continue;
    const SoundAsset* asset = FindAsset(instance->asset_id);
    if (asset && asset->group == group) return true;
  }
  return false;
}

// Reads the head of a streamed asset's file through the host file hooks: Ogg Vorbis files are decoded as
// such, anything else as a WAV file. False when the file does not open.
bool ProbeStreamedFile(SoundAsset& asset) {
  struct Opened {
    void* file = nullptr;
  } opened;
  const HostHooks& hooks = Hooks();
  // The hook reports through callbacks: the first stores the handle in opened, the second leaves
  // it null. opened lives on this stack and is read right after the call, so the hook has to call
  // back before it returns.
  hooks.filesystem.open(
      asset.path.c_str(), &opened,
      [](void* file, void* context) -> int32_t {
        static_cast<Opened*>(context)->file = file;
        return 0;
      },
      [](void*) -> int32_t { return -1; });
  if (!opened.file) {
    LogMessage(hooks, 2, "Error: Failed to open streamed sound file '%s'\n", asset.path.c_str());
    return false;
  }
  uint8_t head[4] = {};
  const size_t got = hooks.filesystem.read(head, 1, sizeof(head), opened.file);
  hooks.filesystem.close(opened.file);
  // A file shorter than four bytes gives a short read and counts as WAV. The result replaces the
  // flag that registration derived from the asset's kind.
  asset.compressed = got == sizeof(head) && std::memcmp(head, "OggS", 4) == 0;
  // Set only once the file has opened, so a file that failed to open is tried again on the next
  // play.
  asset.stream_probed = true;
  return true;
}

// Sets up the voice of a new instance: data, loop, gain, pitch, bus, listener mask and position.
// A time in seconds as a frame of the buffer, truncated; beyond the 32-bit range it saturates.
uint32_t SecondsToFrame(const ALbuffer& buffer, double seconds) {
  // 1.5 seconds at 44100 Hz is frame 66150. The clamp comes before the cast because converting an
  // out-of-range double to uint32_t is undefined.
  return static_cast<uint32_t>(std::clamp(seconds * buffer.frequency, 0.0, 4294967295.0));
}

// The buffer's loop start: below the loop end (the length while no loop end is set), at least frame 0.
void SetBufferLoopStart(ALbuffer& buffer, double seconds) {
  // With a length of 44100 and no loop end, a start of 2 seconds at 44100 Hz (frame 88200) becomes
  // frame 44099. An empty buffer gives limit 0 instead of wrapping below zero.
  const uint32_t reference = buffer.loop_end != 0 ? buffer.loop_end : buffer.length;
  const uint32_t limit = reference == 0 ? 0 : reference - 1;
  buffer.loop_start = std::min(limit, SecondsToFrame(buffer, seconds));
}

// The buffer's loop end: 0 seconds means its length; otherwise at least one frame after the loop start and
// never past the length.
void SetBufferLoopEnd(ALbuffer& buffer, double seconds) {
  const uint32_t frame = SecondsToFrame(buffer, seconds);
  if (frame == 0) {
    buffer.loop_end = buffer.length;
    return;
  }
  // With loop start 1000, length 44100 and a requested end at frame 500, after_start is 1001 and
  // so is the end. A loop start on the last frame gives the length itself.
  const uint32_t after_start = buffer.loop_start + 1 < buffer.length ? buffer.loop_start + 1 : buffer.length;
  buffer.loop_end = std::min(buffer.length, std::max(frame, after_start));
}

// Applies a loop point to the buffer the voice's source holds, under the context lock (the mixer reads the
// points under it). Loop points live in the asset's shared buffer: every instance playing it follows.
void ApplyBufferLoopPoint(uint32_t voice, double seconds, bool start) {
  AudioEngine* engine = GetAudioEngine();
  if (!engine || !engine->context) return;
  ALCcontext_struct& context = *engine->context;
  HostLock lock(context.hooks, context.mutex);
  ALsource* source = context.FindSource(voice);
  if (!source) return RaiseALError(context, AL_INVALID_NAME);
  // When no buffer is current, the head of the source's queue is the one meant. With neither there
  // is nothing to change, and no error is raised.
  ALbuffer* buffer = source->current_buffer ? source->current_buffer : source->queue_head;
  if (!buffer) return;
  if (start)
    SetBufferLoopStart(*buffer, seconds);
  else
    SetBufferLoopEnd(*buffer, seconds);
}

// Writes a new instance's settings to its source: first the kind of data, then gain and pitch,
// then bus and listener mask, then placement. Voices are reused between sounds, so values an
// earlier sound left, such as looping or the offset, must be set again here. check runs after each
// step with a text of its own, so that a failed step can be told apart.
void ConfigureSource(AudioEngine& engine, SoundInstanceRecord& record, const SoundPlayConfig& config) {
  const uint32_t voice = VoiceOf(record);
  const SoundAsset& asset = *config.asset;
  const HostHooks& hooks = Hooks();
  const auto check = [&](const char* step) { CheckALError(hooks, step, __FILE__, "ConfigureSource", __LINE__); };
  // Blocks reach a decoded voice through the buffer_queue that StartDecoding attaches, so
  // AL_BUFFER is cleared. Looping is off on the source because the decoding task does it, guided
  // by its loop messages.
  if (record.decoded) {
    qxalSourcei(voice, AL_SOURCE_TYPE, AL_STREAMING);
    check("Setting source type");
    qxalSourcei(voice, AL_LOOPING, 0);
    check("Setting source loop state");
    qxalSourcei(voice, AL_BUFFER, 0);
    check("Setting source buffer");
    qxalSourcei(voice, AL_REPORT_PROCESSED, 0);
    check("Setting buffer notifications");
  } else if (asset.is_queue) {
    // AL_BUFFER is left alone because the voice may already hold the queue's buffers:
    // QXAL_AudioPlay requires some to be waiting. Looping is not set either, as queues do not
    // support it.
    qxalSourcei(voice, AL_SOURCE_TYPE, AL_STREAMING);
    check("Setting source type");
    qxalSourcei(voice, AL_REPORT_PROCESSED, 1);
    check("Setting buffer notifications");
  } else {
    qxalSourcei(voice, AL_SOURCE_TYPE, AL_STATIC);
    check("Setting source type");
    qxalSourcei(voice, AL_BUFFER, static_cast<int32_t>(asset.al_buffer));
    check("Setting source buffer");
    // A negative start_offset means that none was given, so the asset's start position applies; an
    // offset of 0 is a real choice and starts at the beginning.
    const float start = record.start_offset >= 0.0f ? record.start_offset : asset.start_position;
    qxalSourcef(voice, AL_SEC_OFFSET, std::max(start, 0.0f));
    check("Setting source offset");
    qxalSourcei(voice, AL_LOOPING, record.loop ? 1 : 0);
    check("Setting source loop state");
    // The loop points go in after AL_BUFFER because ApplyBufferLoopPoint looks up the buffer the
    // source holds.
    ApplyBufferLoopPoint(voice, record.loop_start, true);
    check("Setting source loop start");
    ApplyBufferLoopPoint(voice, record.loop_end, false);
    check("Setting source loop end");
    qxalSourcei(voice, AL_REPORT_PROCESSED, 0);
    check("Setting buffer notifications");
  }
  qxalSourcef(voice, AL_GAIN, ComputeSourceGain(record));
  check("Setting source gain");
  qxalSourcef(voice, AL_PITCH, ComputeSourcePitch(record));
  check("Setting source pitch");
  // The emitter's bus is used if it can be found, otherwise the main bus. The source is looked up
  // and its bus set under one hold of the context mutex.
  if (engine.bus_manager && engine.context) {
    AudioBus* bus = nullptr;
    if (record.emitter) bus = engine.bus_manager->FindBus(record.emitter->bus);
    if (!bus) bus = &engine.bus_manager->main_bus();
    HostLock lock(hooks, engine.context->mutex);
    if (ALsource* source = engine.context->FindSource(voice))
      source->bus = bus;
    else
      RaiseALError(*engine.context, AL_INVALID_NAME);
  }
  check("Setting source bus");
  qxalSetPlayListenerMask(record.listener_mask);
  const Emitter* emitter = config.kind == 2 ? config.emitter : nullptr;
  // Kind 0 has no place in the world: the source is relative to the listener and sits at distance
  // 0 without moving.
  if (config.kind == 0) {
    qxalSourcef(voice, AL_MAX_DISTANCE, 100000.0f);
    check("Setting source max distance");
    qxalSourcei(voice, AL_SOURCE_RELATIVE, 1);
    check("Setting source relativity");
    qxalSource3f(voice, AL_POSITION, 0.0f, 0.0f, 0.0f);
    check("Setting source position");
    qxalSource3f(voice, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    check("Setting source velocity");
  } else if (config.kind == 1 || (config.kind == 2 && emitter)) {
    // Kinds 1 and 2 share this code: kind 2 takes position, velocity and falloff from the emitter,
    // kind 1 takes the request's own values and a velocity of zero.
    const float* position = emitter ? emitter->position : config.position;
    const float zero[3] = {};
    const float* velocity = emitter ? emitter->velocity : zero;
    qxalSourcef(voice, AL_MAX_DISTANCE, emitter ? emitter->max_distance : config.max_distance);
    check("Setting source max distance");
    qxalSourcei(voice, AL_SOURCE_RELATIVE, 0);
    check("Setting source relativity");
    qxalSource3f(voice, AL_POSITION, position[0], position[1], position[2]);
    check("Setting source position");
    qxalSource3f(voice, AL_VELOCITY, velocity[0], velocity[1], velocity[2]);
    check("Setting source velocity");
    qxalSourcef(voice, AL_REFERENCE_DISTANCE, emitter ? emitter->reference_distance : config.reference_distance);
    check("Setting source reference distance");
    qxalSourcef(voice, AL_ROLLOFF_FACTOR, emitter ? emitter->falloff_factor : config.falloff_factor);
    check("Setting source rolloff factor");
    qxalSourcei(voice, AL_DISTANCE_MODEL, GetFalloffModel());
    check("Setting source distance model");
  }
}

// Tick steps: group loading and unloading, and the voices' gains.
// A group's state change with its verbose log line; nothing when the state stays.
void SetGroupState(SoundGroup& group, int32_t group_id, uint32_t state) {
  // The state indexes this array directly, so the texts must keep the order of the kGroup values,
  // and a new state needs a text here.
  static constexpr const char* kStateTexts[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};
  if (group.state == state) return;
  group.state = state;
  LogMessage(Hooks(), 5, "Audio group %d -> %s\n", group_id, kStateTexts[state]);
}

// Starts the loading thread of a group (replacing one an earlier load left): it makes the buffers of a copy
// of the group's asset list as it is now. Assets registered later are prepared as they are added.
void StartGroupLoad(AudioEngine& engine, int32_t group_id) {
  std::vector<GroupLoadItem> items;
  const auto& assets = Tables().assets;
  for (size_t id = 0; id < assets.size(); ++id) {
    const SoundAsset* asset = assets[id].get();
    // Assets whose data has not been set yet are passed over, so with an engine running
    // QXAL_AssetSetData has to come before QXAL_GroupLoad. The data pointer is passed on, not the
    // image bytes: the block must stay in place until the loader is gone.
    if (asset && asset->group == group_id && NeedsBufferAtLoad(*asset))
      items.push_back({static_cast<int32_t>(id), asset->name, asset->data});
  }
  auto& loader = engine.group_loaders[group_id];
  // The old loader is destroyed before the new one is made; otherwise the new thread would start
  // while the old one still existed.
  loader.reset();
  loader = std::make_unique<GroupLoader>(engine.hooks, *engine.context, std::move(items));
}

// A finished load: its buffers go to the assets still waiting for one (others are deleted), the thread is
// joined and the group is loaded.
void FinishGroupLoad(AudioEngine& engine, SoundGroup& group, int32_t group_id, GroupLoader& loader) {
  // While the thread ran, an asset may have been unregistered and its id given to a new one; the
  // group and al_buffer checks decide whether the buffer still has a taker.
  for (const auto& [asset_id, buffer] : loader.TakeBuffers()) {
    SoundAsset* asset = FindAsset(asset_id);
    if (asset && asset->group == group_id && asset->al_buffer == 0) {
      asset->al_buffer = buffer;
    } else {
      uint32_t name = buffer;
      engine.context->DeleteBuffers(1, &name);
    }
  }
  // The erase destroys the object loader refers to, so loader must not be used below this line.
  engine.group_loaders.erase(group_id);
  SetGroupState(group, group_id, kGroupLoaded);
  Tables().loaded_groups.push_back(group_id);
}

// Moves each group on by at most one step a call: a loading group gets its loader or, once that
// has finished, its buffers; an unloading group gives up its data once none of its sounds is
// active.
void UpdateGroups(AudioEngine& engine) {
  SoundTables& tables = Tables();
  for (size_t id = 0; id < tables.groups.size(); ++id) {
    SoundGroup* group = tables.groups[id].get();
    if (!group) continue;
    const int32_t group_id = static_cast<int32_t>(id);
    if (group->state == kGroupLoading) {
      // A group whose load came before this engine started (or whose thread an engine shutdown stopped)
      // starts loading now.
      const auto found = engine.group_loaders.find(group_id);
      if (found == engine.group_loaders.end())
        StartGroupLoad(engine, group_id);
      else if (found->second->Finished())
        FinishGroupLoad(engine, *group, group_id, *found->second);
    } else if (group->state == kGroupUnloading && !GroupHasActiveSounds(group_id)) {
      // The order matters: the buffers play from the group's block, so they are deleted and the
      // data pointers cleared before the block goes on freed_blocks, from where the host takes it
      // back.
      for (auto& asset : tables.assets) {
        if (!asset || asset->group != group_id) continue;
        FreeALBuffer(*asset);
        asset->data = nullptr;
      }
      if (group->block) tables.freed_blocks.push_back(group->block);
      group->block = nullptr;
      SetGroupState(*group, group_id, kGroupUnloaded);
    }
  }
}

// Streamed assets are found by their path too, as streams are.
void RegisterStreamPath(const std::string& path, int32_t id) {
  // Without a stream registry the path goes to early_stream_paths, so one given before an engine
  // runs is not lost.
  AudioEngine* engine = GetAudioEngine();
  if (engine && engine->stream_registry)
    engine->stream_registry->Register(path, id);
  else
    GetAudioWorld().early_stream_paths.emplace_back(path, id);
}

// Readies the tables for a new engine: paths of streamed assets are registered, buffer names are
// zeroed, then each group in state kGroupLoaded gets its buffers again, not only group 0. Groups
// still in kGroupLoading are left to UpdateGroups, which starts a loader where it finds none.
void LoadDefaultGroup(AudioEngine& engine) {
  if (engine.stream_registry) {
    const auto& assets = Tables().assets;
    for (size_t id = 0; id < assets.size(); ++id)
      if (assets[id] && assets[id]->streamed && !assets[id]->path.empty())
        engine.stream_registry->Register(assets[id]->path, static_cast<int32_t>(id));
  }
  for (auto& asset : Tables().assets) {
    if (asset) asset->al_buffer = 0;  // buffers of an earlier engine went with it
  }
  SoundTables& tables = Tables();
  for (size_t id = 0; id < tables.groups.size(); ++id)
    if (tables.groups[id] && tables.groups[id]->state == kGroupLoaded) PrepareGroupAssets(static_cast<int32_t>(id));
}

}  // namespace

// Maps a record to its AL source through the voice index. 0 stands for no source: no engine, a
// negative voice or one past the engine's voices.
uint32_t InstanceSource(const SoundInstanceRecord& instance) {
  AudioEngine* engine = GetAudioEngine();
  if (!engine || instance.voice < 0 || static_cast<size_t>(instance.voice) >= engine->voices.size()) return 0;
  return engine->voices[static_cast<size_t>(instance.voice)];
}

// Multiplies the gains of the instance, its asset, the asset's group and its emitter; one that is
// missing counts as 1. Instance 0.5, asset 0.8, group 1.0 and emitter 0.5 give 0.2.
float ComputeSourceGain(const SoundInstanceRecord& instance) {
  float gain = instance.gain.Get();
  if (const SoundAsset* asset = FindAnyAsset(instance.asset_id)) {
    gain *= asset->gain.Get();
    if (const SoundGroup* group = FindGroup(asset->group)) gain *= group->gain.Get();
  }
  if (instance.emitter) gain *= instance.emitter->gain.Get();
  return gain;
}

// Asset, instance and emitter pitch multiply: 2.0 * 3.0 * 1.0 is 6.0, which stands for an
// uncompressed voice but is cut to 4.0 for a decoded one. The lower bound is 1/256 for both.
// Clipping logs a warning, and a note as well when the decoded limit was the cause.
float ComputeSourcePitch(const SoundInstanceRecord& instance) {
  const SoundAsset* asset = FindAnyAsset(instance.asset_id);
  const float product = (asset ? asset->pitch : 1.0f) * instance.pitch * (instance.emitter ? instance.emitter->pitch : 1.0f);
  const float limit = instance.decoded ? 4.0f : 256.0f;
  const float clipped = std::min(limit, std::max(product, 1.0f / 256.0f));
  if (clipped != product) {
    LogMessage(Hooks(), 3, "Warning: Source pitch was clipped to %f\n", static_cast<double>(clipped));
    if (clipped == 4.0f && instance.decoded)
      LogMessage(Hooks(), 4, "Note: Compressed sounds have a lower pitch limit than uncompressed sounds\n");
  }
  return clipped;
}

// The config is reset to its defaults first, so one used before carries nothing over. asset stays
// null for an unknown id, and Validate turns that into a refusal.
void SoundPlayConfig::Init(int32_t asset_id_in, double play_priority, bool play_loop) {
  *this = SoundPlayConfig{};
  asset_id = asset_id_in;
  asset = FindAnyAsset(asset_id_in);
  priority = static_cast<float>(play_priority);
  loop = play_loop;
}

void SoundPlayConfig::FromRequest(const QXALPlayRequest& request) {
  Init(request.sound, request.priority, request.loop);
  kind = request.kind;
  gain = static_cast<float>(request.gain);
  start_offset = static_cast<float>(request.offset);
  pitch = static_cast<float>(request.pitch);
  listener_mask = static_cast<uint32_t>(request.listener_mask);
  position[0] = request.x, position[1] = request.y, position[2] = request.z;
  reference_distance = request.falloff_ref;
  max_distance = request.falloff_max;
  falloff_factor = request.falloff_factor;
  emitter_index = request.emitter;
  // An index out of range or an inactive emitter leaves emitter null; emitter_index keeps the
  // number so that Validate can name it in its message.
  const auto& emitters = Tables().emitters;
  emitter = request.emitter >= 0 && static_cast<size_t>(request.emitter) < emitters.size()
                ? emitters[static_cast<size_t>(request.emitter)].get()
                : nullptr;
  if (emitter && !emitter->active) emitter = nullptr;
}

// Returns true when the play must be refused, not when the config is valid. A missing asset is not
// logged here because QXAL_AudioPlay has done so. Group 0 needs no check, as QXAL_GroupCreate
// makes it loaded from the start.
bool SoundPlayConfig::Validate() const {
  if (!asset) return true;
  if (asset->group != 0) {
    const SoundGroup* group = FindGroup(asset->group);
    if (!group || group->state != kGroupLoaded) {
      LogMessage(Hooks(), 2, "Error: Audio group for %s (%d) is not loaded\n", asset->name.c_str(), asset->group);
      return true;
    }
  }
  // Only kind 2 plays on an emitter; for the other kinds a bad emitter_index does not matter.
  if (kind == 2) {
    const auto& emitters = Tables().emitters;
    if (emitter_index < 0 || static_cast<size_t>(emitter_index) >= emitters.size()) {
      LogMessage(Hooks(), 2, "Error: No emitter found for index %d\n", emitter_index);
      return true;
    }
    if (!emitters[static_cast<size_t>(emitter_index)]->active) {
      LogMessage(Hooks(), 2, "Error: Emitter %d is inactive\n", emitter_index);
      return true;
    }
  }
  return false;
}

namespace {
int32_t QueuedBuffers(const SoundInstanceRecord& record, const char* function) {
  int32_t queued = 0;
  qxalGetSourcei(VoiceOf(record), AL_BUFFERS_QUEUED, &queued);
  CheckALError(Hooks(), "Getting buffers queued", __FILE__, function, __LINE__);
  return queued;
}

// Ids in this range are decoded while they play, whatever the asset's flags say.
bool IsStreamId(int32_t id) { return id >= 300000 && id < kFirstSoundInstanceId; }
}  // namespace

// Finds a record for a new sound, in this order: the queue's own record, an idle record, a new
// record on an unused voice, and last the voice of a less important sound, which is stopped at
// once. Null means that the play cannot go ahead. The caller still has to fill the record with
// CreateInstance; until then a reused one holds the previous sound's values.
SoundInstanceRecord* GetSoundSourceToPlay(AudioEngine& engine, int32_t asset_id, float priority) {
  const SoundAsset* asset = FindAnyAsset(asset_id);
  if (!asset) return nullptr;
  if (asset->is_queue) {
    for (auto& instance : engine.instances) {
      if (!instance || instance->asset_id != asset_id || instance->finished) continue;
      // An idle record that carries the queue's id is the one whose voice holds its buffers, so
      // the play has to use it.
      if (!instance->active) return instance.get();
      const int32_t state = SourceState(*instance);
      if (state == AL_PLAYING || state == AL_PAUSED || state == AL_STARTING) {
        LogMessage(Hooks(), 2, "Error: Can only play one instance of each audio queue\n");
        return nullptr;
      }
      // The record is active but its source no longer plays, so the same voice is started again.
      return instance.get();
    }
  }
  for (auto& instance : engine.instances) {
    if (!instance || instance->active || instance->finished) continue;
    // A queue reserves its voice by having buffers on it before it is played; such a record is not
    // free although it is inactive.
    if (IsQueueId(instance->asset_id) && QueuedBuffers(*instance, "Audio_GetSoundSourceToPlay") > 0) continue;
    return instance.get();
  }
  if (engine.instances.size() < engine.voices.size()) {
    auto record = std::make_unique<SoundInstanceRecord>();
    // The new record takes the voice with the same index as its place in the list; the size check
    // above keeps that index in range.
    record->voice = static_cast<int32_t>(engine.instances.size());
    record->gain.Init(1.0f);
    record->listener_mask = Tables().default_listener_mask;
    engine.instances.push_back(std::move(record));
    return engine.instances.back().get();
  }
  const bool decodes = asset->streamed || asset->compressed || IsStreamId(asset_id);
  SoundInstanceRecord* victim = nullptr;
  for (auto& instance : engine.instances) {
    // A sound that plays from a plain buffer does not take the voice of a decoded one; a decoding
    // sound may take either.
    if (!decodes && instance->decoded) continue;
    // Takes the lowest priority strictly below the new one: with 3, 1 and 2 playing, a new sound
    // of 2 replaces the 1, and a new sound of 1 gets nothing.
    if (instance->priority < priority && (!victim || instance->priority < victim->priority)) victim = instance.get();
  }
  if (victim) StopRecord(*victim, true);
  return victim;
}

void CreateInstance(AudioEngine& engine, SoundInstanceRecord& record, const SoundPlayConfig& config) {
  const SoundAsset& asset = *config.asset;
  record.finished = false;
  record.id = ++Tables().last_sound_id;
  record.asset_id = config.asset_id;
  record.priority = config.priority;
  record.loop = config.loop && !asset.is_queue;
  // A ramp left by the record's last sound would go on changing the new gain, so it leaves the
  // engine's list before Init.
  engine.gain_ramps.remove(&record.gain);
  record.gain.Init(std::max(config.gain, 0.0f));
  record.start_offset = config.start_offset;
  record.pitch = config.pitch;
  record.listener_mask = config.listener_mask;
  // The instance starts with the asset's loop points and has its own copy from then on.
  record.loop_start = asset.loop_start;
  record.loop_end = asset.loop_end;
  record.decoded = DecodesWhilePlaying(config.asset_id, asset);
  if (record.emitter) ReleaseSoundInstance(record);  // a reused record leaves its old emitter
  record.emitter = config.kind == 2 ? config.emitter : nullptr;
  if (record.emitter) {
    // Null and inactive entries of the emitter's list are overwritten before the list is extended,
    // so it does not grow with each play.
    auto& list = record.emitter->instances;
    const auto slot = std::find_if(list.begin(), list.end(),
                                   [](const SoundInstanceRecord* entry) { return !entry || !entry->active; });
    if (slot != list.end())
      *slot = &record;
    else
      list.push_back(&record);
  }
  ConfigureSource(engine, record, config);
}

// Returns false only if the file cannot be opened, and the play is then given up. Sounds that need
// no probe, and files probed before, return true without touching the file.
bool ReadStreamedFileHead(int32_t asset_id, SoundAsset& asset) {
  if (!asset.streamed || asset.stream_probed || IsStreamId(asset_id) || asset.is_queue) return true;
  return ProbeStreamedFile(asset);
}

// Stored as decoded in the record, the answer later picks the pitch limit and decides whether loop
// and seek changes go to the decoding task or to the source.
bool DecodesWhilePlaying(int32_t asset_id, const SoundAsset& asset) {
  return IsStreamId(asset_id) || (!asset.is_queue && (asset.streamed || asset.compressed));
}

namespace {
// The bytes come first so that they exist before the stream that reads them.
struct OwnedBytes {
  std::vector<uint8_t> bytes;
};

// A memory stream over its own copy of an asset's bytes: the group block they came from goes back to the
// host when the group is unloaded or freed, while the task may still be closing on its thread.
class OwnedVorbisMemoryStream : private OwnedBytes, public VorbisMemoryStream {
 public:
  // Base classes are initialised in the order of the class head, so bytes is filled by the time
  // VorbisMemoryStream receives its address. The incoming data pointer is not needed after the
  // constructor.
  OwnedVorbisMemoryStream(const HostHooks& hooks, const uint8_t* data, uint32_t size)
      : OwnedBytes{std::vector<uint8_t>(data, data + size)},
        VorbisMemoryStream(hooks, bytes.data(), static_cast<int64_t>(bytes.size())) {}
};
}  // namespace

// Gives a decoded voice its stream, its queue and a task to fill it. False means that nothing was
// started: a decoding part of the engine is missing, or an in-memory asset has no data.
bool StartDecoding(AudioEngine& engine, SoundInstanceRecord& record, const SoundAsset& asset) {
  if (!engine.queue_pool || !engine.decoding || !engine.context) return false;
  std::unique_ptr<CompressedAudioStream> stream;
  if (asset.streamed && asset.compressed) {
    stream = std::make_unique<VorbisFileStream>(engine.hooks, engine.stream_registry.get(), asset.path);
  } else if (asset.streamed) {
    stream = std::make_unique<WavFileStream>(engine.hooks, engine.stream_registry.get(), asset.path);
  } else if (asset.data) {
    uint32_t size = 0;
    std::memcpy(&size, asset.data, 4);
    stream = std::make_unique<OwnedVorbisMemoryStream>(engine.hooks, asset.data + 4, size);
  } else {
    return false;
  }
  BufferQueue* queue = engine.queue_pool->Take();
  bool attached = false;
  {
    HostLock lock(engine.hooks, engine.context->mutex);
    if (ALsource* source = engine.context->FindSource(VoiceOf(record))) {
      source->buffer_queue = queue;
      attached = true;
    } else {
      RaiseALError(*engine.context, AL_INVALID_NAME);
    }
  }
  if (!attached) queue->SetFlags(kQueueConsumerReleased);  // nothing will read it: the task gives it back
  // The loop and seek messages are in the task before it is added, so decoding starts with them in
  // place instead of receiving them some blocks later.
  auto task = std::make_unique<DecodingTask>(std::move(stream), queue, record.id);
  task->messages.push_back(MakeDecodingPayload(kDecodeLoopFlag, record.loop ? 1.0 : 0.0));
  task->messages.push_back(MakeDecodingPayload(kDecodeLoopStart, record.loop_start));
  task->messages.push_back(MakeDecodingPayload(kDecodeLoopEnd, record.loop_end));
  // An offset of exactly -1 means that the request gave none, so the asset's start position is
  // used. An offset of 0 needs no seek, as decoding begins at the start of the sound.
  if (record.start_offset == -1.0f && asset.start_position > 0.0f)
    task->messages.push_back(MakeDecodingPayload(kDecodeSeek, asset.start_position));
  else if (record.start_offset > 0.0f)
    task->messages.push_back(MakeDecodingPayload(kDecodeSeek, record.start_offset));
  AddDecodingTask(*engine.decoding, std::move(task));
  return true;
}

void StopSoundInstance(SoundInstanceRecord& instance, bool immediate) { StopRecord(instance, immediate); }

// Makes the record free for reuse but leaves it in the engine's list with its voice, id and
// asset_id. The source is not touched; StopRecord stops it before calling this.
void ReleaseSoundInstance(SoundInstanceRecord& instance) {
  instance.active = false;
  instance.finished = false;
  if (instance.emitter) instance.emitter->RemoveInstance(&instance);
  instance.emitter = nullptr;
}

void LoadDefaultSoundGroup(AudioEngine& engine) { LoadDefaultGroup(engine); }
void UpdateSoundGroups(AudioEngine& engine) { UpdateGroups(engine); }

// ---- Assets

int32_t QXAL_AssetRegister(const QXALAssetDesc* desc, int32_t* out_id) {
  if (!desc || !out_id) return NullOut();
  auto asset = std::make_unique<SoundAsset>();
  asset->name = desc->name ? desc->name : "";
  if (desc->path) asset->path = desc->path;
  asset->gain.Init(desc->gain);
  asset->index_in_group = desc->index_in_group;
  asset->duration = desc->length;
  asset->group = desc->group;
  // Below 100, a kind above 0 is taken as streamed and compressed until the file is probed; 0 and
  // less set no flag. Kind 100 gives the same two flags, 102 is decoded from memory while it
  // plays, and 103 marks the asset for decoding when its group loads.
  const int32_t kind = desc->kind;
  if (kind < 100) {
    asset->streamed = asset->compressed = kind > 0;
  } else if (kind == 100) {
    asset->streamed = asset->compressed = true;
  } else if (kind == 102) {
    asset->compressed = true;
  } else if (kind == 103) {
    asset->decode_on_load = true;
  } else if (kind == 104) {
    asset->fourth_flag = true;
  }
  SoundTables& tables = Tables();
  size_t slot = tables.assets.size();
  // The first empty slot is reused before the tables grow. A name left on an empty slot means that
  // the two parallel tables disagree, and the registration is refused.
  for (size_t i = 0; i < tables.assets.size(); ++i) {
    if (tables.assets[i]) continue;
    if (!tables.names[i].empty()) return ReportError(kQXALFailed, "Audio index already contains asset data\n");
    slot = i;
    break;
  }
  if (slot == tables.assets.size()) {
    tables.assets.emplace_back();
    tables.names.emplace_back();
  }
  tables.names[slot] = asset->name;
  // The reference is taken before the move and stays valid: moving the unique_ptr does not move
  // the asset.
  SoundAsset& added = *asset;
  tables.assets[slot] = std::move(asset);
  const SoundGroup* group = FindGroup(added.group);
  if (group && (group->state == kGroupLoaded || group->state == kGroupLoading)) Prepare(added);
  if (added.streamed && !added.path.empty()) RegisterStreamPath(added.path, static_cast<int32_t>(slot));
  *out_id = static_cast<int32_t>(slot);
  return kQXALOk;
}

// Undoes the asset's links before it is destroyed: its instances are cut, a loading thread is told
// to drop it, its buffer is deleted, its gain leaves the ramp list and its path the stream
// registry.
int32_t QXAL_AssetUnregister(int32_t id) {
  SoundTables& tables = Tables();
  if (tables.assets.size() != tables.names.size())
    return ReportError(kQXALFailed, "Number of audio assets was not as expected\n");
  SoundAsset* asset = FindAsset(id);
  if (!asset) return ReportError(kQXALUnknownHandle, kUnknownAsset);
  ForEachInstanceOf(id, [](SoundInstanceRecord& instance) { StopRecord(instance, true); });
  if (!FindGroup(asset->group)) return ReportError(kQXALFailed, "Audio asset's audio group could not be found\n");
  if (AudioEngine* engine = GetAudioEngine()) {
    const auto loader = engine->group_loaders.find(asset->group);
    if (loader != engine->group_loaders.end()) loader->second->Drop(id);
  }
  FreeALBuffer(*asset);
  // The list knows the ramp by its address, so the entry must go before the asset does.
  if (AudioEngine* engine = GetAudioEngine()) engine->gain_ramps.remove(&asset->gain);
  if (AudioEngine* engine = GetAudioEngine(); engine && engine->stream_registry && asset->streamed && !asset->path.empty())
    engine->stream_registry->Remove(asset->path, false);
  // The slot is emptied, not erased, so other ids keep their meaning. The name is cleared with it
  // because QXAL_AssetRegister refuses an empty slot that still has one.
  tables.assets[static_cast<size_t>(id)].reset();
  tables.names[static_cast<size_t>(id)].clear();
  return kQXALOk;
}

// Points the first asset with this group and index at the host's block. The bytes are not copied,
// so they must stay in place while the asset uses them, and they have to begin with the 4-byte
// size that Prepare reads. No buffer is made here: that happens in the group's load or when an
// engine starts.
int32_t QXAL_AssetSetData(int32_t group, int32_t index_in_group, const void* block) {
  for (auto& asset : Tables().assets) {
    if (!asset || asset->group != group || asset->index_in_group != index_in_group) continue;
    asset->data = static_cast<const uint8_t*>(block);
    return kQXALOk;
  }
  return ReportError(kQXALUnknownHandle,
                     "An audio asset from the given audio group with the given index could not be found\n");
}

// The id form of QXAL_AssetSetData, with the same rules for the block.
int32_t QXAL_AssetSetDataAt(int32_t id, const void* block) {
  SoundAsset* asset = FindAsset(id);
  if (!asset) return ReportError(kQXALUnknownHandle, kUnknownAsset);
  asset->data = static_cast<const uint8_t*>(block);
  return kQXALOk;
}

int32_t QXAL_AudioIsStreamed(int32_t id, int32_t* out) {
  if (!out) return NullOut();
  const SoundAsset* asset = FindAnyAsset(id);
  if (!asset) return ReportError(kQXALUnknownHandle, kUnknownAsset);
  *out = asset->streamed ? 1 : 0;
  return kQXALOk;
}

int32_t QXAL_AudioGetName(int32_t id, const char** out) {
  if (!out) return NullOut();
  // An instance id is replaced by its asset's id first, and the rest of the call treats the two
  // alike.
  if (id >= kFirstInstanceId) {
    const SoundInstanceRecord* instance = Instance(id);
    if (!instance) return ReportError(kQXALUnknownInstance, kUnknownInstance);
    id = instance->asset_id;
  }
  if (id >= kAssetTableSpan) {  // buffer sounds, play queues and streams carry their names
    const SoundAsset* asset = FindAnyAsset(id);
    *out = asset ? asset->name.c_str() : nullptr;
    return kQXALOk;
  }
  const SoundTables& tables = Tables();
  // An id without a name gives null and still kQXALOk. The pointer leads into the table itself, so
  // registering or unregistering assets can end its validity.
  const bool named = id >= 0 && static_cast<size_t>(id) < tables.names.size() && !tables.names[static_cast<size_t>(id)].empty();
  *out = named ? tables.names[static_cast<size_t>(id)].c_str() : nullptr;
  return kQXALOk;
}

// Unlike in QXAL_AudioGetName, an unknown id is an error here; null with kQXALOk means that the
// asset has no path. Instance ids are not resolved to their asset.
int32_t QXAL_AudioGetFilePath(int32_t id, const char** out) {
  if (!out) return NullOut();
  const SoundAsset* asset = FindAnyAsset(id);
  if (!asset) return ReportError(kQXALUnknownHandle, kUnknownAsset);
  *out = asset->path.empty() ? nullptr : asset->path.c_str();
  return kQXALOk;
}

namespace {
// What `read` gives for the instance an instance id names, or for the asset an asset id names; the same
// field of either, since an asset's settings are its instances' defaults.
template <class T, class Read>
int32_t ReadInstanceOrAsset(int32_t id, T* out, Read read) {
  // read is called with a record or with an asset, so the lambda passed in has to be generic and
  // both types need a field of the name it uses.
  if (!out) return NullOut();
  if (id >= kFirstInstanceId) {
    const SoundInstanceRecord* instance = Instance(id);
    if (!instance) return ReportError(kQXALUnknownInstance, kUnknownInstance);
    *out = read(*instance);
    return kQXALOk;
  }
  const SoundAsset* asset = FindAnyAsset(id);
  if (!asset) return ReportError(kQXALUnknownHandle, kUnknownAsset);
  *out = read(*asset);
  return kQXALOk;
}

// The asset an asset or instance id names, or the code that reports why there is none.
int32_t AssetOfId(int32_t id, SoundAsset** out) {
  // An unknown instance and an instance whose asset has been removed give different codes, so a
  // caller can tell a stale id from a lost asset.
  if (id >= kFirstInstanceId) {
    const SoundInstanceRecord* instance = Instance(id);
    if (!instance) return ReportError(kQXALUnknownInstance, kUnknownInstance);
    *out = FindAnyAsset(instance->asset_id);
    return *out ? kQXALOk : ReportError(kQXALFailed, kAssetGone);
  }
  *out = FindAnyAsset(id);
  return *out ? kQXALOk : ReportError(kQXALUnknownHandle, kUnknownAsset);
}
}  // namespace

int32_t QXAL_AudioGetLength(int32_t id, float* out) {
  if (!out) return NullOut();
  SoundAsset* asset = nullptr;
  // Relies on kQXALOk being 0: any other code leaves the call at once.
  if (const int32_t code = AssetOfId(id, &asset)) return code;
  *out = static_cast<float>(asset->probe ? asset->probe->duration : asset->duration);
  return kQXALOk;
}

int32_t QXAL_AudioGetGroup(int32_t id, int32_t* out) {
  if (!out) return NullOut();
  SoundAsset* asset = nullptr;
  if (const int32_t code = AssetOfId(id, &asset)) return code;
  *out = asset->group;
  return kQXALOk;
}

// ---- Groups

int32_t QXAL_GroupCreate(const char* name, const char* path, int32_t* out_id) {
  if (!out_id) return NullOut();
  SoundTables& tables = Tables();
  auto group = std::make_unique<SoundGroup>();
  group->name = name ? name : "";
  group->path = path ? path : "";
  group->gain.Init(1.0f);
  // Ids are positions in the table, handed out in order of creation. A freed group's slot is not
  // filled again here, so its id stays unknown.
  const int32_t id = static_cast<int32_t>(tables.groups.size());
  if (id == 0) group->state = kGroupLoaded;  // group 0's data lies in the archive
  tables.groups.push_back(std::move(group));
  *out_id = id;
  return kQXALOk;
}

int32_t QXAL_GroupFree(int32_t group_id) {
  SoundGroup* group = FindGroup(group_id);
  if (!group) return ReportError(kQXALUnknownHandle, kUnknownGroup);
  AudioEngine* engine = GetAudioEngine();
  if (engine) {
    engine->group_loaders.erase(group_id);  // a loading thread stops and is joined: it reads the block
    // The ramp list knows this gain by its address, so the entry goes before the group is
    // destroyed.
    engine->gain_ramps.remove(&group->gain);
  }
  if (group->block) {
    // The group's buffers play from its block, which the host frees once it is handed back: the group's
    // sounds stop at once and its buffers go before it is.
    if (engine) {
      for (auto& instance : engine->instances) {
        if (!instance || !instance->active) continue;
        const SoundAsset* asset = FindAsset(instance->asset_id);
        if (asset && asset->group == group_id) StopRecord(*instance, true);
      }
    }
    for (auto& asset : Tables().assets) {
      if (!asset || asset->group != group_id) continue;
      FreeALBuffer(*asset);
      asset->data = nullptr;
    }
    Tables().freed_blocks.push_back(group->block);
  }
  // The slot stays in the table as null so that the ids of later groups do not shift. The group's
  // assets remain registered.
  Tables().groups[static_cast<size_t>(group_id)].reset();
  return kQXALOk;
}

// Begins a load and returns; QXAL_GroupGetState or QXAL_GroupPollLoaded tells when it is done.
// file_block is only remembered so that it can be handed back later; the images are reached
// through the data pointers set on the assets.
int32_t QXAL_GroupLoad(int32_t group_id, void* file_block) {
  SoundGroup* group = FindGroup(group_id);
  const auto& assets = Tables().assets;
  const bool has_assets =
      std::any_of(assets.begin(), assets.end(), [&](const auto& asset) { return asset && asset->group == group_id; });
  // A second load of a group that is loading, loaded or unloading would replace the block it still
  // has to give back, so only an unloaded group passes.
  if (!group || group_id == 0 || group->state != kGroupUnloaded || !has_assets)
    return ReportError(kQXALNotAllowed, "Failed to load audio group\n");
  SetGroupState(*group, group_id, kGroupLoading);
  group->block = file_block;
  AudioEngine* engine = GetAudioEngine();
  // With no engine running the group simply stays in kGroupLoading until UpdateGroups starts its
  // thread.
  if (engine && engine->context) StartGroupLoad(*engine, group_id);
  return kQXALOk;
}

// Begins an unload, which UpdateGroups completes once the sounds have ended. The state changes
// before the stop, so from then on Validate refuses new plays of the group.
int32_t QXAL_GroupUnload(int32_t group_id) {
  SoundGroup* group = FindGroup(group_id);
  if (!group || group_id == 0 || group->state != kGroupLoaded)
    return ReportError(kQXALNotAllowed, "Failed to unload audio group\n");
  SetGroupState(*group, group_id, kGroupUnloading);
  QXAL_GroupStop(group_id);
  return kQXALOk;
}

int32_t QXAL_GroupGetState(int32_t group_id, uint32_t* out) {
  if (!out) return NullOut();
  const SoundGroup* group = FindGroup(group_id);
  if (!group) return ReportError(kQXALUnknownHandle, kUnknownGroup);
  *out = group->state;
  return kQXALOk;
}

int32_t QXAL_GroupGetLoadProgress(int32_t group_id, double* out) {
  if (!out) return NullOut();
  // There are no steps in between: 0 until the group is loaded, then 100. An unknown id gives 0
  // without an error.
  const SoundGroup* group = FindGroup(group_id);
  *out = group_id == 0 || (group && group->state == kGroupLoaded) ? 100.0 : 0.0;
  return kQXALOk;
}

int32_t QXAL_GroupGetName(int32_t group_id, const char** out) {
  if (!out) return NullOut();
  // An unknown group gives a fixed text instead of an error, so out is not null after this call.
  const SoundGroup* group = FindGroup(group_id);
  *out = group ? group->name.c_str() : "<undefined>";
  return kQXALOk;
}

int32_t QXAL_GroupGetPath(int32_t group_id, const char** out) {
  if (!out) return NullOut();
  const SoundGroup* group = FindGroup(group_id);
  *out = group ? group->path.c_str() : "<undefined>";
  return kQXALOk;
}

int32_t QXAL_GroupGetCount(int32_t* out) {
  if (!out) return NullOut();
  *out = static_cast<int32_t>(Tables().groups.size());
  return kQXALOk;
}

// Negative gains become 0. No voice is set here: the group's gain takes effect on a voice when
// ComputeSourceGain next runs for it.
int32_t QXAL_GroupSetGain(int32_t group_id, float gain, int32_t milliseconds) {
  SoundGroup* group = FindGroup(group_id);
  if (!group) return ReportError(kQXALUnknownHandle, kUnknownGroup);
  SetRamp(group->gain, std::max(gain, 0.0f), milliseconds);
  return kQXALOk;
}

int32_t QXAL_GroupGetGain(int32_t group_id, float* out) {
  if (!out) return NullOut();
  const SoundGroup* group = FindGroup(group_id);
  if (!group) return ReportError(kQXALUnknownHandle, kUnknownGroup);
  *out = group->gain.Get();
  return kQXALOk;
}

int32_t QXAL_GroupGetNumAssets(int32_t group_id, int32_t* out) {
  if (!out) return NullOut();
  if (!FindGroup(group_id)) return ReportError(kQXALUnknownHandle, kUnknownGroup);
  int32_t count = 0;
  for (const auto& asset : Tables().assets) count += asset && asset->group == group_id ? 1 : 0;
  *out = count;
  return kQXALOk;
}

// Writes the group's asset ids in rising order and stops at capacity; 0 or less writes nothing.
// The number written is not reported, so a caller needs QXAL_GroupGetNumAssets to know how many
// entries count. The rest of out is left as it was.
int32_t QXAL_GroupGetAssets(int32_t group_id, int32_t* out, int32_t capacity) {
  if (!out) return NullOut();
  if (!FindGroup(group_id)) return ReportError(kQXALUnknownHandle, kUnknownGroup);
  const auto& assets = Tables().assets;
  int32_t written = 0;
  for (size_t i = 0; i < assets.size() && written < capacity; ++i)
    if (assets[i] && assets[i]->group == group_id) out[written++] = static_cast<int32_t>(i);
  return kQXALOk;
}

// A soft stop, so sounds may still fade after the call returns. Play queues and streams are not
// reached, because FindAsset knows only the main table.
int32_t QXAL_GroupStop(int32_t group_id) {
  AudioEngine* engine = GetAudioEngine();
  if (!engine) return kQXALOk;
  for (auto& instance : engine->instances) {
    if (!instance || !instance->active) continue;
    const SoundAsset* asset = FindAsset(instance->asset_id);
    if (asset && asset->group == group_id) StopRecord(*instance, false);
  }
  return kQXALOk;
}

// Gives one finished load a call, oldest first, until kQXALNothingMore. A group that was loaded
// twice appears twice.
int32_t QXAL_GroupPollLoaded(int32_t* out) {
  if (!out) return NullOut();
  auto& loaded = Tables().loaded_groups;
  if (loaded.empty()) return kQXALNothingMore;
  *out = loaded.front();
  loaded.pop_front();
  return kQXALOk;
}

// Hands back one block a call. A block is listed after its group's buffers and data pointers are
// gone, and it leaves the list here, so from now on it is the host's to free.
int32_t QXAL_GroupPollFreedData(void** out) {
  if (!out) return NullOut();
  auto& freed = Tables().freed_blocks;
  if (freed.empty()) return kQXALNothingMore;
  *out = freed.front();
  freed.pop_front();
  return kQXALOk;
}

// ---- Sound instances

int32_t QXAL_AudioPlay(const QXALPlayRequest* request, int32_t* out_id) {
  if (!request || !out_id) return NullOut();
  *out_id = -1;
  AudioEngine* engine = GetAudioEngine();
  // A play that cannot happen mostly returns kQXALOk with the id left at -1: no engine, an unknown
  // sound, an unloaded group, no voice to be had. Callers have to test the id, not the code.
  if (!engine || !engine->context) return kQXALOk;
  SoundPlayConfig config;
  config.FromRequest(*request);
  if (!config.asset) LogMessage(Hooks(), 2, "Error: Sound %d does not exist\n", request->sound);
  if (config.Validate()) return kQXALOk;
  SoundAsset& asset = *config.asset;
  // The answer is taken before the probe and still holds after it: the probe changes compressed,
  // and streamed alone is enough to make it true.
  const bool decoded = DecodesWhilePlaying(request->sound, asset);
  if (!ReadStreamedFileHead(request->sound, asset)) return kQXALOk;
  SoundInstanceRecord* record = GetSoundSourceToPlay(*engine, request->sound, config.priority);
  if (!record) return kQXALOk;
  // The record may have belonged to another queue, which would go on pointing at a voice that now
  // plays something else, so that link is cut.
  if (IsQueueId(record->asset_id) && record->asset_id != request->sound) {
    SoundAsset* queue = FindAnyAsset(record->asset_id);
    if (queue && queue->queue_voice == record) queue->queue_voice = nullptr;
  }
  CreateInstance(*engine, *record, config);
  const uint32_t voice = VoiceOf(*record);
  bool started = false;
  if (asset.is_queue) {
    int32_t queued = 0, processed = 0;
    qxalGetSourcei(voice, AL_BUFFERS_QUEUED, &queued);
    qxalGetSourcei(voice, AL_BUFFERS_PROCESSED, &processed);
    // Processed buffers still count as queued: 3 queued with 3 processed leaves nothing to play, 3
    // with 1 leaves 2.
    if (queued - processed > 0) {
      started = true;
    } else {
      LogMessage(Hooks(), 2, "Error: Audio queue has no queued buffers\n");
    }
  } else if (decoded) {
    started = StartDecoding(*engine, *record, asset);
  } else if (asset.al_buffer != 0) {
    qxalBufferSetName(asset.al_buffer, asset.name.c_str());
    CheckALError(Hooks(), "Setting source buffer name", __FILE__, "Audio_StartSoundNoise", __LINE__);
    started = true;
  }
  // Reached, for example, by an asset that has no buffer. active has not been set, so the record
  // can serve the next play; its entry on the emitter is removed.
  if (!started) {
    if (record->emitter) record->emitter->RemoveInstance(record);
    return kQXALOk;
  }
  qxalSetPlayListenerMask(record->listener_mask);
  qxalSourcePlay(voice);
  CheckALError(Hooks(), "Playing source", __FILE__, "Audio_StartSoundNoise", __LINE__);
  // Set after the play call, so stops and changes leave the record alone until the sound has
  // started. ended_sounds learns of the sound now too; queues are left out, matching the test in
  // StopRecord.
  record->active = true;
  if (!asset.is_queue && engine->ended_sounds)
    engine->ended_sounds->Register(record->voice, static_cast<uint32_t>(record->id), static_cast<uint32_t>(record->asset_id));
  *out_id = record->id;
  return kQXALOk;
}

// Stops softly, either one instance or each one that plays the asset. An unknown instance id is
// accepted in silence, unlike in QXAL_AudioPause.
int32_t QXAL_AudioStop(int32_t id) {
  if (id >= kFirstInstanceId) {
    if (SoundInstanceRecord* instance = Instance(id)) StopRecord(*instance, false);
  } else {
    ForEachInstanceOf(id, [](SoundInstanceRecord& instance) { StopRecord(instance, false); });
  }
  return kQXALOk;
}

int32_t QXAL_AudioStopAll(int32_t immediate) {
  AudioEngine* engine = GetAudioEngine();
  if (!engine) return kQXALOk;
  // Only the lowest bit of immediate counts: 1 cuts the voices, 0 lets them fade, and 2 acts like
  // 0. Idle queue voices are stopped too, since StopRecord accepts them.
  for (auto& instance : engine->instances)
    if (instance) StopRecord(*instance, (immediate & 1) != 0);
  return kQXALOk;
}

int32_t QXAL_AudioPause(int32_t id) {
  // An asset id pauses its instances, and an asset that plays nowhere is not an error.
  if (id < kFirstInstanceId) {
    ForEachInstanceOf(id, PauseRecord);
    return kQXALOk;
  }
  SoundInstanceRecord* instance = Instance(id);
  if (!instance) return ReportError(kQXALUnknownInstance, kUnknownInstance);
  PauseRecord(*instance);
  return kQXALOk;
}

int32_t QXAL_AudioResume(int32_t id) {
  if (id < kFirstInstanceId) {
    ForEachInstanceOf(id, ResumeRecord);
    return kQXALOk;
  }
  SoundInstanceRecord* instance = Instance(id);
  if (!instance) return ReportError(kQXALUnknownInstance, kUnknownInstance);
  ResumeRecord(*instance);
  return kQXALOk;
}

int32_t QXAL_AudioPauseAll() {
  // Sync groups in state 1 go first; the walk over the instances then passes over voices that are
  // paused already.
  if (AudioEngine* engine = GetAudioEngine()) {
    for (auto& group : engine->sync_groups)
      if (group && group->state == 1) group->Pause(*engine);
  }
  if (AudioEngine* engine = GetAudioEngine())
    for (auto& instance : engine->instances)
      if (instance && IsSounding(*instance) && !IsPausedNow(*instance)) PauseRecord(*instance);
  return kQXALOk;
}

int32_t QXAL_AudioResumeAll() {
  // The reverse of QXAL_AudioPauseAll, but nothing records what that call paused: voices paused
  // one by one before it are resumed as well.
  if (AudioEngine* engine = GetAudioEngine()) {
    for (auto& group : engine->sync_groups)
      if (group && group->state == 2) group->Resume(*engine);
  }
  if (AudioEngine* engine = GetAudioEngine())
    for (auto& instance : engine->instances)
      if (instance && IsPausedNow(*instance)) ResumeRecord(*instance);
  return kQXALOk;
}

int32_t QXAL_AudioIsPlaying(int32_t id, uint8_t* out) {
  if (!out) return NullOut();
  // A paused sound counts as playing and a fading one does not, as in IsSounding. For an asset id
  // one sounding instance is enough, and an unknown id gives 0.
  bool playing = false;
  if (id >= kFirstInstanceId) {
    const SoundInstanceRecord* instance = Instance(id);
    playing = instance && IsSounding(*instance);
  } else {
    ForEachInstanceOf(id, [&](SoundInstanceRecord& instance) { playing = playing || IsSounding(instance); });
  }
  *out = playing ? 1 : 0;
  return kQXALOk;
}

int32_t QXAL_AudioIsPaused(int32_t id, uint8_t* out) {
  if (!out) return NullOut();
  bool paused = false;
  if (id >= kFirstInstanceId) {
    const SoundInstanceRecord* instance = Instance(id);
    if (!instance) return ReportError(kQXALUnknownInstance, kUnknownInstance);
    paused = IsPausedNow(*instance);
  } else {
    // For an asset id one paused instance is enough, even if others play on.
    ForEachInstanceOf(id, [&](SoundInstanceRecord& instance) {
      paused = paused || (!instance.finished && IsPausedNow(instance));
    });
  }
  *out = paused ? 1 : 0;
  return kQXALOk;
}

int32_t QXAL_AudioExists(int32_t id, uint8_t* out) {
  if (!out) return NullOut();
  // An instance exists only while it sounds: a fading or ended one gives 0, though its record may
  // remain. An asset exists while it is registered, playing or not.
  if (id >= kFirstInstanceId) {
    const SoundInstanceRecord* instance = Instance(id);
    *out = instance && IsSounding(*instance) ? 1 : 0;
  } else {
    *out = FindAnyAsset(id) ? 1 : 0;
  }
  return kQXALOk;
}

int32_t QXAL_AudioGetAsset(int32_t id, int32_t* out) {
  if (!out) return NullOut();
  // Asset ids are not accepted and are reported as unknown instances.
  const SoundInstanceRecord* instance = id >= kFirstInstanceId ? Instance(id) : nullptr;
  if (!instance) return ReportError(kQXALUnknownInstance, kUnknownInstance);
  *out = instance->asset_id;
  return kQXALOk;
}

namespace {
// Idle voices have nothing to update, and a fading voice is left to its fade. CreateInstance
// computes the gain anew for the next sound on the voice.
void UpdateVoiceGain(SoundInstanceRecord& instance) {
  if (!instance.active || instance.finished) return;
  qxalSourcef(VoiceOf(instance), AL_GAIN, ComputeSourceGain(instance));
  CheckALError(Hooks(), "Setting source gain", __FILE__, "setGainForNoiseImmediate", __LINE__);
}
void UpdateVoicePitch(SoundInstanceRecord& instance) {
  if (!instance.active || instance.finished) return;
  qxalSourcef(VoiceOf(instance), AL_PITCH, ComputeSourcePitch(instance));
  CheckALError(Hooks(), "Setting source pitch", __FILE__, "QXAL_AudioSetPitch", __LINE__);
}
}  // namespace

// The ramp is set first because ComputeSourceGain reads it. With a time above 0 the voice is not
// touched here, since the change is to come gradually. An asset's gain is a factor beside each
// instance's own, so setting it leaves the instances' gains as they were.
int32_t QXAL_AudioSetGain(int32_t id, float gain, int32_t milliseconds) {
  gain = std::max(gain, 0.0f);
  if (id >= kFirstInstanceId) {
    SoundInstanceRecord* instance = Instance(id);
    if (!instance) return ReportError(kQXALUnknownInstance, kUnknownInstance);
    SetRamp(instance->gain, gain, milliseconds);
    if (milliseconds <= 0) UpdateVoiceGain(*instance);
    return kQXALOk;
  }
  SoundAsset* asset = FindAnyAsset(id);
  if (!asset) return ReportError(kQXALUnknownHandle, kUnknownAsset);
  SetRamp(asset->gain, gain, milliseconds);
  if (milliseconds <= 0) ForEachInstanceOf(id, UpdateVoiceGain);
  return kQXALOk;
}

int32_t QXAL_AudioGetGain(int32_t id, float* out) {
  return ReadInstanceOrAsset(id, out, [](const auto& record) { return record.gain.Get(); });
}

int32_t QXAL_AudioSetPitch(int32_t id, float pitch) {
  // The floor is the smallest normal positive float, so a pitch of 0 is stored as a tiny value.
  // With the other factors at 1 it then plays at 1/256, the lower bound of ComputeSourcePitch.
  pitch = std::max(pitch, std::numeric_limits<float>::min());
  if (id >= kFirstInstanceId) {
    SoundInstanceRecord* instance = Instance(id);
    if (!instance) return ReportError(kQXALUnknownInstance, kUnknownInstance);
    instance->pitch = pitch;
    UpdateVoicePitch(*instance);
    return kQXALOk;
  }
  SoundAsset* asset = FindAnyAsset(id);
  if (!asset) return ReportError(kQXALUnknownHandle, kUnknownAsset);
  // The asset's pitch is a separate factor, so instances keep their own pitch and only their
  // product is computed again.
  asset->pitch = pitch;
  ForEachInstanceOf(id, UpdateVoicePitch);
  return kQXALOk;
}

int32_t QXAL_AudioGetPitch(int32_t id, float* out) {
  return ReadInstanceOrAsset(id, out, [](const auto& record) { return record.pitch; });
}

namespace {
// Loop changes reach only an instance that is playing on a voice; others keep what they had.
bool TakesLoopChanges(const SoundInstanceRecord& instance) {
  return instance.active && !instance.finished && instance.voice >= 0;
}

// The message is addressed by instance id, not by voice, since a voice may have passed to another
// sound. Without an engine it is dropped.
void PostLoopMessage(const SoundInstanceRecord& instance, uint32_t kind, double value) {
  if (AudioEngine* engine = GetAudioEngine()) engine->SendDecodingMessage(instance.id, MakeDecodingPayload(kind, value).bytes);
}
}  // namespace

int32_t QXAL_AudioSetLoopState(int32_t id, int32_t loop) {
  SoundInstanceRecord* instance = id >= kFirstInstanceId ? Instance(id) : nullptr;
  if (!instance) return ReportError(kQXALUnknownInstance, kUnknownInstance);
  const SoundAsset* asset = FindAnyAsset(instance->asset_id);
  if (!asset) return ReportError(kQXALFailed, kAssetGone);
  if (asset->is_queue) return ReportError(kQXALUnknownHandle, kQueueLoops);
  if (!TakesLoopChanges(*instance)) return kQXALOk;
  instance->loop = (loop & 1) != 0;
  // For a decoded sound the task does the looping, so the flag goes there and AL_LOOPING on the
  // source stays at 0.
  if (instance->decoded) {
    PostLoopMessage(*instance, kDecodeLoopFlag, instance->loop ? 1.0 : 0.0);
    return kQXALOk;
  }
  qxalSourcei(VoiceOf(*instance), AL_LOOPING, instance->loop ? 1 : 0);
  CheckALError(Hooks(), "Setting source loop state", __FILE__, "SetLoopState", __LINE__);
  return kQXALOk;
}

// Reports 0 for an idle or fading instance even if its loop flag is still set, in line with
// QXAL_AudioSetLoopState, which leaves such instances unchanged.
int32_t QXAL_AudioGetLoopState(int32_t id, uint8_t* out) {
  if (!out) return NullOut();
  const SoundInstanceRecord* instance = id >= kFirstInstanceId ? Instance(id) : nullptr;
  if (!instance) return ReportError(kQXALUnknownInstance, kUnknownInstance);
  *out = TakesLoopChanges(*instance) && instance->loop ? 1 : 0;
  return kQXALOk;
}

namespace {
// Keeps the start between 0 and the loop end, where a loop end of 0 stands for the asset's
// duration. With duration 10 and loop end 4, a start of 6 becomes 4; with loop end 0, 12 becomes
// 10. The result is stored in the record, then sent to the decoding task or applied to the buffer,
// which clamps it again in frames.
void SetInstanceLoopStart(SoundInstanceRecord& instance, const SoundAsset& asset, double x) {
  double a = std::max(x, 0.0);
  if (a != x) {
    LogMessage(Hooks(), 3, "Warning: Loop start was clipped to %f as it cannot be negative (%f)\n", 0.0, x);
  } else {
    const double end = instance.loop_end > 0.0 ? instance.loop_end : asset.duration;
    a = std::min(end, x);
    if (a != x)
      LogMessage(Hooks(), 3, "Warning: Loop start (%f) was clipped to %f as it cannot be greater than the loop end (%f)\n",
                 x, a, end);
  }
  instance.loop_start = a;
  if (instance.decoded) return PostLoopMessage(instance, kDecodeLoopStart, a);
  ApplyBufferLoopPoint(VoiceOf(instance), a, true);
  CheckALError(Hooks(), "Setting source loop start", __FILE__, "SetLoopStart", __LINE__);
}

// Keeps the end between the loop start and the duration. With loop start 3 and duration 10, an end
// of 2 becomes 3 and 12 becomes 10. An end of 0 is not raised to the start, because 0 means that
// no end is set.
void SetInstanceLoopEnd(SoundInstanceRecord& instance, const SoundAsset& asset, double x) {
  const double start = x > 0.0 ? instance.loop_start : 0.0;
  double c = std::max(x, start);
  if (c != x) {
    LogMessage(Hooks(), 3, "Warning: Loop end (%f) was clipped to %f as it cannot be less than the loop start (%f)\n", x,
               c, start);
  } else {
    c = std::min(asset.duration, x);
    if (c != x)
      LogMessage(Hooks(), 3, "Warning: Loop end (%f) was clipped to %f as it cannot be greater than the duration\n", x, c);
  }
  instance.loop_end = c;
  if (instance.decoded) return PostLoopMessage(instance, kDecodeLoopEnd, c);
  ApplyBufferLoopPoint(VoiceOf(instance), c, false);
  CheckALError(Hooks(), "Setting source loop end", __FILE__, "SetLoopEnd", __LINE__);
}

// An asset's loop points are clamped as an instance's are, with the same warnings.
void SetAssetLoopStart(SoundAsset& asset, double s) {
  double v = std::max(0.0, s);
  if (v != s) {
    LogMessage(Hooks(), 3, "Warning: Loop start was clipped to %f as it cannot be negative (%f)\n", v, s);
  } else {
    const double limit = asset.duration < 0.0 ? 0.0 : asset.loop_end > 0.0 ? asset.loop_end : asset.duration;
    // With duration 10, a start of 6 is kept while loop_end is 0 and cut to 4 when loop_end is 4.
    v = std::min(s, limit);
    if (v != s)
      LogMessage(Hooks(), 3, "Warning: Loop start (%f) was clipped to %f as it cannot be greater than the loop end (%f)\n",
                 s, v, limit);
  }
  asset.loop_start = v;
}

void SetAssetLoopEnd(SoundAsset& asset, double e) {
  // The lower bound drops to 0 for an end of 0 or less, so the end can be cleared whatever the
  // start is: with loop start 3, an end of 0 stays 0 and -1 becomes 0, while 2 becomes 3.
  const double lower = e <= 0.0 ? 0.0 : asset.loop_start;
  const double upper = std::max(0.0, asset.duration);
  if (asset.duration < 0.0) LogMessage(Hooks(), 3, "Warning: Asset duration is not currently known - using %f\n", 0.0);
  double v = std::max(lower, e);
  if (v != e) {
    LogMessage(Hooks(), 3, "Warning: Loop end (%f) was clipped to %f as it cannot be less than the loop start (%f)\n", e,
               v, lower);
  } else {
    v = std::min(e, upper);
    if (v != e)
      LogMessage(Hooks(), 3, "Warning: Loop end (%f) was clipped to %f as it cannot be greater than the duration\n", e, v);
  }
  asset.loop_end = v;
}

// Loop points: an asset's are clamped to its duration and copied into its instances' records; an
// instance's are its own and reach the buffer its voice plays (or its decoding task).
int32_t SetLoopPoint(int32_t id, double seconds, bool start) {
  if (id >= kFirstInstanceId) {
    SoundInstanceRecord* instance = Instance(id);
    if (!instance) return ReportError(kQXALUnknownInstance, kUnknownInstance);
    const SoundAsset* asset = FindAnyAsset(instance->asset_id);
    if (!asset) return ReportError(kQXALFailed, kAssetGone);
    if (asset->is_queue) return ReportError(kQXALUnknownHandle, kQueueLoops);
    if (!TakesLoopChanges(*instance)) return kQXALOk;
    if (start)
      SetInstanceLoopStart(*instance, *asset, seconds);
    else
      SetInstanceLoopEnd(*instance, *asset, seconds);
    return kQXALOk;
  }
  SoundAsset* asset = FindAnyAsset(id);
  if (!asset) return ReportError(kQXALUnknownHandle, kUnknownAsset);
  if (asset->is_queue) return ReportError(kQXALUnknownHandle, kQueueLoops);
  // The clamps measure against the duration, so an asset with a length of 0 or a negative, unknown
  // one is refused before a point is stored.
  if (asset->duration <= 0.0) return ReportError(kQXALFailed, "Audio asset did not have a valid duration\n");
  if (start)
    SetAssetLoopStart(*asset, seconds);
  else
    SetAssetLoopEnd(*asset, seconds);
  // The asset's new point reaches every voice that plays it, as if set on each instance.
  const double point = start ? asset->loop_start : asset->loop_end;
  // The point is clamped once more for each instance, against that instance's own other loop
  // point: an asset start of 5 becomes 2 on an instance whose loop end is 2.
  ForEachInstanceOf(id, [&](SoundInstanceRecord& instance) {
    if (!TakesLoopChanges(instance)) return;
    if (start)
      SetInstanceLoopStart(instance, *asset, point);
    else
      SetInstanceLoopEnd(instance, *asset, point);
  });
  return kQXALOk;
}

int32_t GetLoopPoint(int32_t id, double* out, bool start) {
  return ReadInstanceOrAsset(id, out, [start](const auto& record) { return start ? record.loop_start : record.loop_end; });
}
}  // namespace

int32_t QXAL_AudioSetLoopStart(int32_t id, double seconds) { return SetLoopPoint(id, seconds, true); }
int32_t QXAL_AudioGetLoopStart(int32_t id, double* out) { return GetLoopPoint(id, out, true); }
int32_t QXAL_AudioSetLoopEnd(int32_t id, double seconds) { return SetLoopPoint(id, seconds, false); }
int32_t QXAL_AudioGetLoopEnd(int32_t id, double* out) { return GetLoopPoint(id, out, false); }

int32_t QXAL_AudioSetPlaybackPosition(int32_t id, float seconds) {
  // Negative positions become 0. For an instance the voice itself moves; for an asset the value
  // becomes the start of later plays that give no offset, and instances already playing stay where
  // they are.
  seconds = std::max(seconds, 0.0f);
  if (id >= kFirstInstanceId) {
    SoundInstanceRecord* instance = Instance(id);
    if (!instance) return ReportError(kQXALUnknownInstance, kUnknownInstance);
    if (!FindAnyAsset(instance->asset_id)) return ReportError(kQXALFailed, kAssetGone);
    // Remembered because QXAL_AudioGetPlaybackPosition returns it while the voice is still
    // starting.
    instance->start_offset = seconds;
    if (instance->decoded) {
      // The voice's queued blocks were decoded from the old position: they go, and the decoding task
      // starts again at the new one.
      qxalSourceFlush(VoiceOf(*instance));
      CheckALError(Hooks(), "Invalidating source buffers", __FILE__, "QXAL_AudioSetPlaybackPosition", __LINE__);
      PostLoopMessage(*instance, kDecodeSeek, seconds);
      return kQXALOk;
    }
    qxalSourcef(VoiceOf(*instance), AL_SEC_OFFSET, seconds);
    CheckALError(Hooks(), "Setting source offset", __FILE__, "QXAL_AudioSetPlaybackPosition", __LINE__);
    return kQXALOk;
  }
  if (IsQueueId(id)) return ReportError(kQXALUnknownHandle, kQueueSeeks);
  SoundAsset* asset = FindAnyAsset(id);
  if (!asset) return ReportError(kQXALUnknownHandle, kUnknownAsset);
  // The negated less-than refuses NaN along with positions at or past the end: with duration 10,
  // 10 itself is refused. A negative, unknown duration refuses them all.
  if (!(seconds < asset->duration))
    return ReportError(kQXALOutOfRange, "Audio playback position cannot be greater than its duration\n");
  asset->start_position = seconds;
  return kQXALOk;
}

int32_t QXAL_AudioGetPlaybackPosition(int32_t id, float* out) {
  if (!out) return NullOut();
  // A play queue's position is its voice's: the queue has no start position of its own.
  const bool queue = IsQueueId(id);
  // For an asset this is the start position set on it, not the place one of its instances has
  // reached.
  if (id >= 0 && id < kFirstInstanceId && !queue) {
    const SoundAsset* asset = FindAnyAsset(id);
    if (!asset) return ReportError(kQXALUnknownHandle, kUnknownAsset);
    *out = asset->start_position;
    return kQXALOk;
  }
  AudioEngine* engine = GetAudioEngine();
  // A queue id is answered by the queue's first unfinished record; without an engine or such a
  // record the result is an unknown instance.
  const SoundInstanceRecord* instance =
      !queue ? Instance(id) : engine != nullptr ? FirstUnfinishedOf(*engine, id) : nullptr;
  if (!instance) return ReportError(kQXALUnknownInstance, kUnknownInstance);
  const SoundAsset* asset = FindAnyAsset(instance->asset_id);
  if (!asset) return ReportError(kQXALFailed, kAssetGone);
  int32_t state = 0;
  qxalGetSourcei(VoiceOf(*instance), AL_SOURCE_STATE, &state);
  CheckALError(Hooks(), "Getting source state", __FILE__, "QXAL_AudioGetPlaybackPosition", __LINE__);
  // A voice waiting for its first block (a fresh play, or a seek) is where it was told to start.
  if (state == AL_STARTING) {
    *out = instance->start_offset != -1.0f ? instance->start_offset : asset->start_position;
    return kQXALOk;
  }
  qxalGetSourcef(VoiceOf(*instance), AL_SEC_OFFSET, out);
  CheckALError(Hooks(), "Getting source offset", __FILE__, "QXAL_AudioGetPlaybackPosition", __LINE__);
  return kQXALOk;
}

int32_t QXAL_AudioSetListenerMask(int32_t id, uint32_t mask) {
  SoundInstanceRecord* instance = id >= kFirstInstanceId ? Instance(id) : nullptr;
  if (!instance) return ReportError(kQXALUnknownInstance, kUnknownInstance);
  // The record keeps the mask for a later resume, which hands it to the play call; the source call
  // changes the sound that plays now.
  instance->listener_mask = mask;
  qxalSourceSetListenerMask(VoiceOf(*instance), mask);
  CheckALError(Hooks(), "Setting source listener mask", __FILE__, "QXAL_AudioSetListenerMask", __LINE__);
  return kQXALOk;
}

int32_t QXAL_AudioGetListenerMask(int32_t id, uint32_t* out) {
  if (!out) return NullOut();
  if (id < kFirstInstanceId) return kQXALOk;  // assets have no mask; out stays as it was
  const SoundInstanceRecord* instance = Instance(id);
  if (!instance) return ReportError(kQXALUnknownInstance, kUnknownInstance);
  *out = instance->listener_mask;
  return kQXALOk;
}

int32_t QXAL_AudioPollEnded(QXALEndedSound* out) {
  if (!out) return NullOut();
  AudioEngine* engine = GetAudioEngine();
  // Gives one ended sound a call. kQXALNothingMore covers an empty list as well as a missing
  // engine, and out is then left as it was.
  if (!engine || !engine->ended_sounds) return kQXALNothingMore;
  const std::optional<EndedSoundRecord> ended = engine->ended_sounds->Pop();
  if (!ended) return kQXALNothingMore;
  *out = {static_cast<int32_t>(ended->sound_id), static_cast<int32_t>(ended->asset_id), ended->was_stopped};
  return kQXALOk;
}

}  // namespace zt
