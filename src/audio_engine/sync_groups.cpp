// Sync groups: tracks that start, pause, resume and stop together on voices linked to the first track's, and
// the sync-group calls of the flat API. Misuse in the wrong state is logged and leaves the group as it was.
#include <algorithm>
#include <limits>

#include "audio_engine/audio_engine.h"
#include "audio_engine/audio_world.h"
#include "audio_engine/conventions.h"
#include "audio_engine/decoding.h"
#include "audio_engine/ended_sound_queue.h"
#include "audio_engine/error_texts.h"
#include "audio_engine/sound_instances.h"
#include "audio_engine/source_layer.h"

namespace zt {
namespace {

constexpr const char* kUnknownSyncGroup = "Index did not map to an existing audio sync group\n";

// The step and function texts tell the callers apart, since the file and line passed on are those
// of this helper.
void Check(const AudioEngine& engine, const char* step, const char* function) {
  CheckALError(engine.hooks, step, __FILE__, function, __LINE__);
}

// The record a track took, while it still exists (a voice-count change deletes every record).
SoundInstanceRecord* LiveRecord(AudioEngine& engine, SoundInstanceRecord* instance) {
  if (!instance) return nullptr;
  // The stored pointer is compared by address and not dereferenced, so one left over from a
  // deleted record just finds no match. Callers also compare ids, because a matching record may by
  // now carry another sound.
  for (auto& record : engine.instances)
    if (record.get() == instance) return instance;
  return nullptr;
}

// Releases the track's record if it still carries the id noted at Play; a record that has moved on
// to another sound is left alone. The track keeps its pointer and id until ResetTracks clears
// them.
void Deactivate(AudioEngine& engine, SyncTrack& track) {
  if (SoundInstanceRecord* instance = LiveRecord(engine, track.instance)) {
    if (instance->id == track.sound_id) ReleaseSoundInstance(*instance);
  }
}

// Reads the voice through the record, so it has to run before Deactivate releases that record.
// Without a live record, a matching id or a queue it does nothing.
void MarkStopped(AudioEngine& engine, const SyncTrack& track) {
  SoundInstanceRecord* instance = LiveRecord(engine, track.instance);
  if (instance && instance->id == track.sound_id && engine.ended_sounds) engine.ended_sounds->MarkStopped(instance->voice);
}

int32_t NullOut() { return ReportError(kQXALNullArgument, audio_texts::kNullParameter); }

}  // namespace

// Returns the group to state 0 but keeps the asset ids, so the same tracks can be played again.
// The states, as the methods below use them: 0 stopped, 1 playing, 2 paused, 3 still fading after
// Stop.
void SyncGroup::ResetTracks() {
  for (SyncTrack& track : tracks) {
    track.instance = nullptr;
    track.sound_id = -1;
  }
  std::fill(stopped.begin(), stopped.end(), 0);
  source_names.clear();
  state = 0;
}

void SyncGroup::AddAsset(int32_t asset_id) {
  // A fading group (state 3) may take new tracks: they have no source in the current play and get
  // one at the next Play, which ends the fade first.
  if (state != 0 && state != 3) {
    LogMessage(GetAudioWorld().hooks, 2, "Error: Cannot add assets to a sync group that isn't stopped\n");
    return;
  }
  tracks.push_back({asset_id, nullptr, -1});
  // Kept as long as tracks, since Stop writes stopped[i] for each track index.
  stopped.push_back(0);
}

void SyncGroup::Play(AudioEngine& engine) {
  if (state == 1 || state == 2) {
    LogMessage(engine.hooks, 2, "Error: Cannot play a sync group that isn't stopped\n");
    return;
  }
  // Ends a running fade and brings the state back to 0, so the old sources are stopped and their
  // names dropped before new ones are collected.
  if (state == 3) ForceStop(engine);
  if (tracks.empty()) {
    LogMessage(engine.hooks, 2, "Error: Cannot play a sync group that contains no tracks\n");
    return;
  }
  // Every track takes its voice first; one that cannot undoes the tracks before it (their records freed,
  // their sources unlinked), so that nothing was started, decoded or registered for an ended notice.
  const auto undo = [&](const char* text) {
    LogMessage(engine.hooks, 2, "%s", text);
    for (SyncTrack& track : tracks) Deactivate(engine, track);
    // A source linked to its own name stands alone again. The loop needs source_names, so
    // ResetTracks has to come after it.
    for (const uint32_t name : source_names) qxalSourcei(name, AL_LINKED_SOURCE, static_cast<int32_t>(name));
    Check(engine, "Unlinking sources", "Play");
    ResetTracks();
  };
  std::vector<SoundAsset*> assets;
  for (SyncTrack& track : tracks) {
    SoundPlayConfig config;
    config.Init(track.asset_id, std::numeric_limits<float>::max(), flag != 0);
    if (config.Validate() || (config.asset && !ReadStreamedFileHead(track.asset_id, *config.asset)))
      return undo("Error: Failed to play sync group - playback configuration was invalid\n");
    SoundInstanceRecord* record = GetSoundSourceToPlay(engine, track.asset_id, config.priority);
    if (!record) return undo("Error: Failed to play sync group - could not acquire voice for channel\n");
    const uint32_t source = InstanceSource(*record);
    // Pushed in track order, so source_names[i], tracks[i] and assets[i] belong together; the
    // second loop and Stop depend on that.
    source_names.push_back(source);
    // The first track links to itself and leads: sources 7, 9 and 12 give the links 7 to 7, 9 to 7
    // and 12 to 7.
    qxalSourcei(source, AL_LINKED_SOURCE, static_cast<int32_t>(source_names.front()));
    Check(engine, "Linking source", "Play");
    CreateInstance(engine, *record, config);
    record->active = true;
    track.instance = record;
    // The id beside the pointer lets Deactivate and MarkStopped see later whether the record was
    // given to another sound.
    track.sound_id = record->id;
    assets.push_back(config.asset);
  }
  // Runs once every track holds a voice. No step from here on returns early, so undo is not needed
  // any more.
  for (size_t i = 0; i < tracks.size(); ++i) {
    SoundInstanceRecord& record = *tracks[i].instance;
    if (record.decoded) {
      StartDecoding(engine, record, *assets[i]);
    } else {
      qxalBufferSetName(assets[i]->al_buffer, assets[i]->name.c_str());
      Check(engine, "Setting source buffer name", "Play");
    }
    // Registered before the sources start, so the queue already knows the voice when its sound
    // ends, however short it is.
    if (engine.ended_sounds)
      engine.ended_sounds->Register(record.voice, static_cast<uint32_t>(record.id), static_cast<uint32_t>(record.asset_id));
  }
  // One call gets all the names, so the tracks start together instead of one after another.
  qxalSourcePlayv(static_cast<int32_t>(source_names.size()), source_names.data());
  Check(engine, "Playing sources", "Play");
  state = 1;
}

// Keeps the records and source names, which Resume needs to restart the same voices.
void SyncGroup::Pause(AudioEngine& engine) {
  if (state != 1) {
    LogMessage(engine.hooks, 2, "Error: Cannot pause a sync group that isn't playing\n");
    return;
  }
  qxalSourcePausev(static_cast<int32_t>(source_names.size()), source_names.data());
  Check(engine, "Pausing sources", "Pause");
  state = 2;
}

// Restarts the paused sources with the call Play uses, without taking voices, decoding or
// registering again.
void SyncGroup::Resume(AudioEngine& engine) {
  if (state != 2) {
    LogMessage(engine.hooks, 2, "Error: Cannot resume a sync group that isn't paused\n");
    return;
  }
  qxalSourcePlayv(static_cast<int32_t>(source_names.size()), source_names.data());
  Check(engine, "Playing sources", "Resume");
  state = 1;
}

// Asks the sources to stop and sorts the tracks by the flags that come back. With flags 1, 0, 1
// the first and third tracks release their records, the second keeps its own and the group goes to
// state 3; with all flags 1 it is reset to state 0 at once.
void SyncGroup::Stop(AudioEngine& engine) {
  if (state != 1 && state != 2) {
    LogMessage(engine.hooks, 2, "Error: Cannot stop a sync group that isn't playing\n");
    return;
  }
  // Has to precede the loop below, whose Deactivate gives up the records that the voices are read
  // from.
  for (const SyncTrack& track : tracks) MarkStopped(engine, track);
  // The flags follow the source names, which only the tracks of the current play have.
  std::vector<uint8_t> now(source_names.size(), 0);
  qxalSourceStopv(static_cast<int32_t>(source_names.size()), source_names.data(), now.data());
  Check(engine, "Fading sources", "Stop");
  bool all = true;
  for (size_t i = 0; i < tracks.size(); ++i) {
    // A track beyond the flags has no source in this play, so it counts as stopped.
    const uint8_t stopped_now = i < now.size() ? now[i] : 1;
    stopped[i] = stopped_now;
    if (stopped_now)
      Deactivate(engine, tracks[i]);
    else
      all = false;
  }
  if (all)
    ResetTracks();
  else
    state = 3;
}

void SyncGroup::ForceStop(AudioEngine& engine) {
  if (state == 0) {
    LogMessage(engine.hooks, 2, "Error: Cannot force stop a sync group that is already stopped\n");
    return;
  }
  // In state 3 Stop has already marked the tracks, so they are not marked a second time.
  if (state != 3)
    for (const SyncTrack& track : tracks) MarkStopped(engine, track);
  qxalSourceStopNowv(static_cast<int32_t>(source_names.size()), source_names.data());
  Check(engine, "Stopping sources", "ForceStop");
  for (SyncTrack& track : tracks) Deactivate(engine, track);
  ResetTracks();
}

// The first track's source speaks for the whole group. A stopped or fading group reports 0.
float SyncGroup::GetPlaybackPosition(AudioEngine& engine) const {
  if ((state != 1 && state != 2) || source_names.empty()) return 0.0f;
  float seconds = 0.0f;
  qxalGetSourcef(source_names.front(), AL_SEC_OFFSET, &seconds);
  Check(engine, "Getting source offset", "GetPlaybackPosition");
  return seconds;
}

// ---- The flat API

namespace {
AudioEngine* Engine() { return GetAudioEngine(); }

// The group at the index, or null with the unknown-group report.
SyncGroup* FindGroup(int32_t index) {
  AudioEngine* engine = Engine();
  // An absent engine and an empty slot end in the same report. A group that is returned implies an
  // engine, which is why callers dereference Engine() without a test.
  SyncGroup* group = engine ? engine->GetSyncGroupSlot(index).get() : nullptr;
  if (!group) ReportError(kQXALUnknownHandle, kUnknownSyncGroup);
  return group;
}
}  // namespace

int32_t QXAL_SyncGroupCreate(int32_t loop, int32_t* out_index) {
  // Tested before anything is created, so no group comes into being whose index could not be
  // handed back.
  if (!out_index) return NullOut();
  AudioEngine* engine = Engine();
  if (!engine) return ReportError(kQXALMissing, "Audio context has not been initialised\n");
  *out_index = engine->CreateSyncGroup(static_cast<uint8_t>(loop & 1));
  return kQXALOk;
}

int32_t QXAL_SyncGroupFree(int32_t index) {
  AudioEngine* engine = Engine();
  if (!engine || !engine->DestroySyncGroup(index)) return ReportError(kQXALUnknownHandle, kUnknownSyncGroup);
  return kQXALOk;
}

int32_t QXAL_SyncGroupAddAsset(int32_t index, int32_t asset_id, int32_t* out_track) {
  if (!out_track) return NullOut();
  const SoundAsset* asset = FindAnyAsset(asset_id);
  if (!asset) return ReportError(kQXALUnknownHandle, "Index did not map to an existing audio asset\n");
  // Group 0 needs no load check. For other groups a negative or too large number, an empty entry
  // and a state other than loaded are all refused alike.
  if (asset->group != 0) {
    const auto& groups = GetAudioWorld().sounds.groups;
    const bool loaded = asset->group > 0 && static_cast<size_t>(asset->group) < groups.size() &&
                        groups[static_cast<size_t>(asset->group)] &&
                        groups[static_cast<size_t>(asset->group)]->state == kGroupLoaded;
    if (!loaded) return ReportError(kQXALNotAllowed, "Audio group for asset has not been loaded\n");
  }
  SyncGroup* group = FindGroup(index);
  if (!group) return kQXALUnknownHandle;
  group->AddAsset(asset_id);
  *out_track = group->GetTrackCount() - 1;
  return kQXALOk;
}

namespace {
// The method is a template argument, so the four calls below share one lookup. The result tells
// whether the group was found; a call in the wrong state is logged by the method and still returns
// kQXALOk.
template <void (SyncGroup::*Call)(AudioEngine&)>
int32_t RunOnGroup(int32_t index) {
  SyncGroup* group = FindGroup(index);
  if (!group) return kQXALUnknownHandle;
  (group->*Call)(*Engine());
  return kQXALOk;
}
}  // namespace

int32_t QXAL_SyncGroupPlay(int32_t index) { return RunOnGroup<&SyncGroup::Play>(index); }
int32_t QXAL_SyncGroupStop(int32_t index) { return RunOnGroup<&SyncGroup::Stop>(index); }
int32_t QXAL_SyncGroupPause(int32_t index) { return RunOnGroup<&SyncGroup::Pause>(index); }
int32_t QXAL_SyncGroupResume(int32_t index) { return RunOnGroup<&SyncGroup::Resume>(index); }

int32_t QXAL_SyncGroupGetPosition(int32_t index, float* out_seconds) {
  if (!out_seconds) return NullOut();
  SyncGroup* group = FindGroup(index);
  if (!group) return kQXALUnknownHandle;
  *out_seconds = group->GetPlaybackPosition(*Engine());
  return kQXALOk;
}

// A paused group counts as playing too: state 2 gives 1 here and in QXAL_SyncGroupIsPaused, while
// a fading group gives 0 in both.
int32_t QXAL_SyncGroupIsPlaying(int32_t index, uint8_t* out) {
  if (!out) return NullOut();
  SyncGroup* group = FindGroup(index);
  if (!group) return kQXALUnknownHandle;
  *out = group->state == 1 || group->state == 2 ? 1 : 0;
  return kQXALOk;
}

int32_t QXAL_SyncGroupIsPaused(int32_t index, uint8_t* out) {
  if (!out) return NullOut();
  SyncGroup* group = FindGroup(index);
  if (!group) return kQXALUnknownHandle;
  *out = group->state == 2 ? 1 : 0;
  return kQXALOk;
}

}  // namespace zt
