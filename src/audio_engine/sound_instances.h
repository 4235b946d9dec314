// What the asset, emitter, sync-group and play-queue families share about sound instances: the asset an id
// names, the voices, the play configuration and the start and stop paths. Game thread only.
#pragma once

#include <cstdint>

#include "audio_engine/audio_engine.h"
#include "audio_engine/engine.h"
#include "audio_engine/sound_tables.h"

namespace zt {

class AudioBusManager;

// The asset record of any of the four tables an id selects (0 - 399,999), or null.
SoundAsset* FindAnyAsset(int32_t id);
inline bool IsQueueId(int32_t id) { return id >= 200000 && id < 300000; }

// The source name of an instance's voice; 0 without one.
uint32_t InstanceSource(const SoundInstanceRecord& instance);

// The play of an asset as every play path builds it before an instance is made.
struct SoundPlayConfig {
  int32_t kind = 0;  // 0 not positioned, 1 with its own position and falloff, 2 on an emitter
  float position[3] = {};
  float reference_distance = 0.0f;
  float max_distance = 1.0f;
  float falloff_factor = 1.0f;
  SoundAsset* asset = nullptr;
  int32_t asset_id = -1;
  Emitter* emitter = nullptr;
  int32_t emitter_index = -1;
  float priority = 0.0f;
  bool loop = false;
  float gain = 1.0f;
  float start_offset = -1.0f;
  float pitch = 1.0f;
  uint32_t listener_mask = 1;

  void Init(int32_t asset, double play_priority, bool play_loop);
  void FromRequest(const QXALPlayRequest& request);
  // True when the play cannot go ahead, with the reason logged.
  bool Validate() const;
};

// Effective gain (asset x instance x emitter x group) and the pitch clipped to what the voice can play,
// with its warning.
float ComputeSourceGain(const SoundInstanceRecord& instance);
float ComputeSourcePitch(const SoundInstanceRecord& instance);

// A record for a play of the asset at the priority (a queue's own, a free one, a new one or a stolen one),
// or null.
SoundInstanceRecord* GetSoundSourceToPlay(AudioEngine& engine, int32_t asset_id, float priority);
// Fills the record from the configuration, gives it the next sound id and sets up its voice.
void CreateInstance(AudioEngine& engine, SoundInstanceRecord& record, const SoundPlayConfig& config);
// Before the first play of a streamed asset: its file's head tells Ogg Vorbis from WAV (the compressed flag
// follows it). False, with the failure logged, when the file does not open; true for anything else.
bool ReadStreamedFileHead(int32_t asset_id, SoundAsset& asset);
// Whether a play of the asset is fed by a decoding task: streams, and streamed or compressed assets.
bool DecodesWhilePlaying(int32_t asset_id, const SoundAsset& asset);
// Hands the instance to a decoding task that fills its voice's buffer queue; false when none could start.
bool StartDecoding(AudioEngine& engine, SoundInstanceRecord& record, const SoundAsset& asset);
// Stops an instance at once or with the de-click fade, reporting it as stopped.
void StopSoundInstance(SoundInstanceRecord& instance, bool immediate);
// Active and finished become 0 and the instance leaves its emitter.
void ReleaseSoundInstance(SoundInstanceRecord& instance);

// Lets the bus manager point emitter records at buses and name them by index.
void InstallEmitterLink(AudioBusManager& buses);
// The emitter at an index when it is active, else null.
Emitter* GetEmitter(int32_t index);
// Tick steps: emitter positions onto their voices, and the played buffers of every play queue.
void UpdateEmitters(AudioEngine& engine);
void CollectPlayQueues(AudioEngine& engine);
// The first record in list order that plays the asset (a play queue's voice) and is not finished, or null.
SoundInstanceRecord* FirstUnfinishedOf(AudioEngine& engine, int32_t asset_id);
// Reports the played buffers of a queue's voice (shutdown: QXAL_QueueFree releases them).
void CollectPlayedQueueBuffers(SoundInstanceRecord* instance, int32_t queue_id, bool shutdown);
// The sound-instance records are about to be deleted (a voice-count change): nothing may point at them.
void ForgetInstanceRecords();
// Shutdown: emitters, buffer sounds, play queues, streams and waiting queue events go with the engine.
void ReleaseEngineAssets(AudioEngine& engine);

}  // namespace zt
