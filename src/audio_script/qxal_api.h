// The audio engine as the audio interface sees it: one table of the calls the bridge makes, each returning
// an engine result code and writing its out-values only on success. The program's table forwards to the
// engine; tests install a table of their own. Nothing but the bridge calls through it.
#pragma once

#include <cstdint>

#include "audio_engine/audio_engine.h"

namespace zt {

using SoundPlayParams = QXALPlayRequest;
using SoundAssetDesc = QXALAssetDesc;

// One finished or dropped play-queue region, as the engine reports it.
struct SoundQueueNotice {
  int32_t queue_id = -1;
  int32_t buffer_id = -1;  // the user value the region was queued with
  bool shutdown = false;   // dropped because its queue was freed
};
// The listener's twelve values: position, velocity, look-at and up, three each.
struct SoundListenerData {
  float values[12] = {};
};

struct QxalApi {
  // Host services and life cycle.
  int32_t (*SetAllocatorFunctions)(const QXALAllocatorHooks* hooks);
  int32_t (*SetFilesystemFunctions)(const QXALFilesystemHooks* hooks);
  int32_t (*SetLogFunction)(const QXALLogHooks* hooks);
  int32_t (*SetMutexFunctions)(const QXALMutexHooks* hooks);
  int32_t (*SetThreadFunctions)(const QXALThreadHooks* hooks);
  int32_t (*Init)(uint32_t flags, uint64_t second);
  // Before Init: the mix goes to a file at each tick and recording reads one, on the clock given
  // (SetSteppedAudioOutput).
  void (*SetSteppedOutput)(const char* path, const char* input, int64_t (*clock)());
  int32_t (*Tick)();
  int32_t (*Shutdown)();
  const char* (*GetLastError)();
  int32_t (*EnginePause)();
  int32_t (*EngineResume)();
  int32_t (*DevicePause)();
  int32_t (*DeviceResume)();
  int32_t (*DeviceIsFallback)(uint8_t* out);
  int32_t (*InputPauseAll)();
  int32_t (*InputResumeAll)();
  int32_t (*EngineSetNumVoices)(int32_t count);
  int32_t (*EngineGetNumGroups)(int32_t* out);
  int32_t (*DecibelsToLinear)(double db, double* out);

  // Assets and groups.
  int32_t (*AssetCreate)(const SoundAssetDesc* desc, int32_t* out_id);
  int32_t (*AssetFree)(int32_t id);
  int32_t (*GroupCreate)(const char* name, const char* path, int32_t* out_id);
  int32_t (*GroupFree)(int32_t group);
  int32_t (*GroupSetAssetData)(int32_t group, int32_t index, const void* data);
  // Points one asset at its data, for the archive whose AUDO chunk holds it.
  int32_t (*AssetSetData)(int32_t id, const void* data);
  int32_t (*GroupLoad)(int32_t group, void* block);
  int32_t (*GroupUnload)(int32_t group);
  int32_t (*GroupPopLoaded)(int32_t* out_group);
  int32_t (*GroupPopReleasedData)(void** out_block);
  int32_t (*GroupGetState)(int32_t group, int32_t* out);
  int32_t (*GroupGetLoadProgress)(int32_t group, double* out);
  int32_t (*GroupGetName)(int32_t group, const char** out);
  int32_t (*GroupGetFilePath)(int32_t group, const char** out);
  int32_t (*GroupGetNumAssets)(int32_t group, int32_t* out);
  int32_t (*GroupGetAssets)(int32_t group, int32_t* out, int32_t capacity);
  int32_t (*GroupSetGain)(int32_t group, float gain, int32_t time);
  int32_t (*GroupGetGain)(int32_t group, float* out);
  int32_t (*GroupStopAll)(int32_t group);

  // Sounds and their instances.
  int32_t (*AudioPlay)(const SoundPlayParams* params, int32_t* out_id);
  int32_t (*AudioStop)(int32_t id);
  int32_t (*AudioStopAll)(int32_t flag);
  int32_t (*AudioPause)(int32_t id);
  int32_t (*AudioResume)(int32_t id);
  int32_t (*AudioPauseAll)();
  int32_t (*AudioResumeAll)();
  int32_t (*AudioIsPlaying)(int32_t id, bool* out);
  int32_t (*AudioIsPaused)(int32_t id, bool* out);
  int32_t (*AudioExists)(int32_t id, bool* out);
  int32_t (*AudioGetType)(int32_t id, int32_t* out);
  int32_t (*AudioGetStreamPath)(int32_t id, const char** out);
  int32_t (*AudioGetAsset)(int32_t id, int32_t* out);
  int32_t (*AudioGetName)(int32_t id, const char** out);
  int32_t (*AudioGetGroup)(int32_t id, int32_t* out);
  int32_t (*AudioGetLength)(int32_t id, float* out);
  int32_t (*AudioSetGain)(int32_t id, float gain, int32_t time);
  int32_t (*AudioGetGain)(int32_t id, float* out);
  int32_t (*AudioSetPitch)(int32_t id, float pitch);
  int32_t (*AudioGetPitch)(int32_t id, float* out);
  int32_t (*AudioSetLoop)(int32_t id, bool loop);
  int32_t (*AudioGetLoop)(int32_t id, bool* out);
  int32_t (*AudioSetLoopStart)(int32_t id, double seconds);
  int32_t (*AudioGetLoopStart)(int32_t id, double* out);
  int32_t (*AudioSetLoopEnd)(int32_t id, double seconds);
  int32_t (*AudioGetLoopEnd)(int32_t id, double* out);
  int32_t (*AudioSetPlaybackPosition)(int32_t id, float seconds);
  int32_t (*AudioGetPlaybackPosition)(int32_t id, float* out);
  int32_t (*AudioGetListenerMask)(int32_t id, uint32_t* out);
  int32_t (*AudioSetListenerMask)(int32_t id, uint32_t mask);
  int32_t (*PopEndedSound)(QXALEndedSound* out);
  int32_t (*ListenerSetGain)(int32_t listener, float gain);
  int32_t (*ListenerGetGain)(int32_t listener, float* out);
  int32_t (*EmitterExists)(int32_t emitter, bool* out);
  int32_t (*EmitterGetListenerMask)(int32_t emitter, uint32_t* out);

  // Engine-wide listening and falloff; the output rate.
  int32_t (*EngineSetFalloffModel)(uint32_t model);
  int32_t (*EngineGetListenerMask)(uint32_t* out);
  int32_t (*EngineSetListenerMask)(uint32_t mask);
  int32_t (*GetOutputSampleRate)(int32_t* out);

  // Debug read-outs for the overlay's audio view: metering of the main mix, its snapshot, the sources.
  int32_t (*EngineSetDebugMode)(int32_t on);
  int32_t (*EngineGetOutputSnapshot)(QXALOutputSnapshot* out);
  int32_t (*EngineReleaseOutputSnapshot)();
  int32_t (*EngineGetSourceCount)(int32_t* out);
  int32_t (*EngineGetSourceInfo)(QXALSourceInfo* out);

  // The listener.
  int32_t (*ListenerSetPosition)(int32_t listener, double x, double y, double z);
  int32_t (*ListenerSetVelocity)(int32_t listener, double x, double y, double z);
  int32_t (*ListenerSetOrientation)(int32_t listener, double at_x, double at_y, double at_z, double up_x,
                                    double up_y, double up_z);
  int32_t (*ListenerGetData)(int32_t listener, SoundListenerData* out);
  int32_t (*ListenerGetInfo)(int32_t listener, const char** out_name, uint32_t* out_mask, int32_t* out_index);
  int32_t (*ListenerGetCount)(int32_t* out);

  // Emitters.
  int32_t (*EmitterCreate)(int32_t* out);
  int32_t (*EmitterFree)(int32_t emitter);
  int32_t (*EmitterSetPosition)(int32_t emitter, double x, double y, double z);
  int32_t (*EmitterGetPosition)(int32_t emitter, float* out_xyz);
  int32_t (*EmitterSetVelocity)(int32_t emitter, double x, double y, double z);
  int32_t (*EmitterGetVelocity)(int32_t emitter, float* out_xyz);
  int32_t (*EmitterSetFalloff)(int32_t emitter, double reference, double maximum, double factor);
  int32_t (*EmitterSetGain)(int32_t emitter, double gain, int32_t time);
  int32_t (*EmitterGetGain)(int32_t emitter, float* out);
  int32_t (*EmitterSetPitch)(int32_t emitter, double pitch);
  int32_t (*EmitterGetPitch)(int32_t emitter, float* out);
  int32_t (*EmitterSetListenerMask)(int32_t emitter, uint32_t mask);
  int32_t (*EmitterSetBus)(int32_t emitter, int32_t bus);
  int32_t (*EmitterGetBus)(int32_t emitter, int32_t* out);

  // Buffer sounds (format: bytes per sample), play queues and streams.
  int32_t (*BufferSoundCreate)(const void* data, int32_t user, int32_t format, int32_t rate, int32_t offset,
                               int32_t length, int32_t channels, int32_t* out);
  int32_t (*BufferSoundFree)(int32_t id, int32_t* out_user);
  int32_t (*QueueCreate)(int32_t format, int32_t rate, int32_t channels, int32_t notify, int32_t* out);
  int32_t (*QueueFree)(int32_t queue);
  int32_t (*QueueBuffer)(int32_t queue, const void* data, int32_t user, int32_t offset, int32_t length,
                         int32_t* out);
  int32_t (*QueueGetNumBuffers)(int32_t queue, int32_t* out);
  int32_t (*QueueGetEventCount)(int32_t* out);
  int32_t (*QueueGetEvents)(SoundQueueNotice* out);
  int32_t (*StreamCreate)(const char* path, int32_t compressed, int32_t* out);
  int32_t (*StreamFree)(int32_t id, int32_t wait);

  // Capture: 16-bit mono samples.
  int32_t (*InputGetDeviceCount)(int32_t* out);
  int32_t (*InputGetDeviceName)(int32_t index, const char** out);
  int32_t (*InputOpen)(int32_t index, uint32_t* out_handle);
  int32_t (*InputClose)(uint32_t handle);
  int32_t (*InputGetAvailable)(uint32_t handle, int32_t* out_bytes);
  int32_t (*InputRead)(uint32_t handle, void* destination, int32_t bytes);

  // Sync groups.
  int32_t (*SyncGroupCreate)(int32_t loop, int32_t* out);
  int32_t (*SyncGroupFree)(int32_t group);
  int32_t (*SyncGroupAddAsset)(int32_t group, int32_t asset, int32_t* out_track);
  int32_t (*SyncGroupPlay)(int32_t group);
  int32_t (*SyncGroupStop)(int32_t group);
  int32_t (*SyncGroupPause)(int32_t group);
  int32_t (*SyncGroupResume)(int32_t group);
  int32_t (*SyncGroupGetPosition)(int32_t group, float* out);
  int32_t (*SyncGroupIsPlaying)(int32_t group, bool* out);
  int32_t (*SyncGroupIsPaused)(int32_t group, bool* out);

  // Buses and effects (parameters by index; an effect is made from its parameters in table order).
  int32_t (*BusCreate)(int32_t* out);
  int32_t (*BusFree)(int32_t bus);
  int32_t (*BusGetParameter)(int32_t bus, int32_t parameter, double* out);
  int32_t (*BusSetParameter)(int32_t bus, int32_t parameter, double value);
  int32_t (*BusGetEffect)(int32_t bus, int32_t slot, int32_t* out);
  int32_t (*BusSetEffect)(int32_t bus, int32_t slot, int32_t effect);
  int32_t (*BusClearEffect)(int32_t bus, int32_t slot);
  int32_t (*BusGetNumEmitters)(int32_t bus, int32_t* out);
  int32_t (*BusGetEmitters)(int32_t bus, int32_t* out);
  int32_t (*BusClearEmitters)(int32_t bus);
  int32_t (*EffectCreate)(int32_t kind, const double* params, int32_t count, int32_t* out);
  int32_t (*EffectFree)(int32_t effect);
  int32_t (*EffectSetParameter)(int32_t effect, int32_t parameter, double value);
  int32_t (*EffectSetSubEffect)(int32_t eq, int32_t slot, int32_t effect);
};

// The table that reaches the engine.
const QxalApi& EngineQxalApi();

}  // namespace zt
