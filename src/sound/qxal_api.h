// The audio engine as the audio interface sees it: one table of the calls the bridge makes, each returning
// an engine result code and writing its out-values only on success. The program's table forwards to the
// engine; tests install a table of their own. Nothing but the bridge calls through it.
#pragma once

#include <cstdint>

#include "audio/audio.h"

namespace zt {

using SoundPlayParams = QXALPlayRequest;
using SoundAssetDesc = QXALAssetDesc;

struct QxalApi {
  // Host services and life cycle.
  int32_t (*SetAllocatorFunctions)(const QXALAllocatorHooks* hooks);
  int32_t (*SetFilesystemFunctions)(const QXALFilesystemHooks* hooks);
  int32_t (*SetLogFunction)(const QXALLogHooks* hooks);
  int32_t (*SetMutexFunctions)(const QXALMutexHooks* hooks);
  int32_t (*SetThreadFunctions)(const QXALThreadHooks* hooks);
  int32_t (*Init)(uint32_t flags, uint64_t second);
  int32_t (*Tick)();
  int32_t (*Shutdown)();
  const char* (*GetLastError)();
  int32_t (*EnginePause)();
  int32_t (*EngineResume)();
  int32_t (*DevicePause)();
  int32_t (*DeviceResume)();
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
  int32_t (*GroupGetAssets)(int32_t group, int32_t* out);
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
};

// The table that reaches the engine.
const QxalApi& EngineQxalApi();

}  // namespace zt
