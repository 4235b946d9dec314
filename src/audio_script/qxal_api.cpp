// The engine's table: each entry forwards to the engine call of its name there, converting only the shapes
// of out-values.
#include "audio_script/qxal_api.h"

#include <algorithm>
#include <vector>

namespace zt {
namespace {

// Builds the constant table through which the bridge reaches the audio engine. Entries whose
// signature already matches the engine call point straight at it; the small functions before the
// table adapt the others, turning byte flags into bool, flattening structs into plain out-values
// or supplying an argument the table's signature lacks. They keep no state of their own and hand
// the engine's result code back to the caller. EngineQxalApi gives out the finished table.
template <int32_t (*Call)(int32_t, uint8_t*)>
int32_t AsBool(int32_t id, bool* out) {
  uint8_t value = 0;
  const int32_t code = Call(id, &value);
  if (code == kQXALOk) *out = value != 0;
  return code;
}

// The engine reports the state as unsigned while the table promises a signed value, so it goes
// through a local of the engine's type. On failure the caller's value stays as it was.
int32_t GroupState(int32_t group, int32_t* out) {
  uint32_t state = 0;
  const int32_t code = QXAL_GroupGetState(group, &state);
  if (code == kQXALOk) *out = static_cast<int32_t>(state);
  return code;
}

// Hands over one released block per call. The audio-group destructor calls this until the code is
// no longer kQXALOk and frees each block with delete[], so a block taken here belongs to the
// caller.
int32_t GroupPopReleased(void** out) { return QXAL_GroupPollFreedData(out); }

int32_t ListenerData(int32_t listener, SoundListenerData* out) {
  QXALListenerData data{};
  const int32_t code = QXAL_ListenerGetData(listener, &data);
  // Leaves before the copy, so a failed call does not overwrite the caller's values with the zeros
  // of the local struct.
  if (code != kQXALOk) return code;
  // The order of these four pointers is the layout of SoundListenerData: position fills values 0
  // to 2, velocity 3 to 5, look-at 6 to 8 and up 9 to 11.
  const float* parts[4] = {data.position, data.velocity, data.at, data.up};
  for (int i = 0; i < 4; ++i) {
    // For example, the y of the look-at vector has i = 2 and k = 1 and lands in values[7].
    for (int k = 0; k < 3; ++k) out->values[3 * i + k] = parts[i][k];
  }
  return code;
}

// Splits the engine's info struct into three out-values. All three pointers are written on success
// without a check, so none may be null. The name is passed on as the engine's own pointer; its
// text is not copied here.
int32_t ListenerInfo(int32_t listener, const char** name, uint32_t* mask, int32_t* index) {
  QXALListenerInfo info{};
  const int32_t code = QXAL_ListenerGetInfo(listener, &info);
  if (code != kQXALOk) return code;
  *name = info.name;
  *mask = info.mask;
  *index = info.index;
  return code;
}

// The bridge sizes the array by the event count it read just before, on the same thread.
int32_t QueueEvents(SoundQueueNotice* out) {
  // The signature has no capacity, so the count is read again here to size the local array. It
  // must not exceed the count the caller sized its own array by, or the copy below would run past
  // the end of it. Reading and handling events on one thread keeps the two counts equal.
  int32_t count = 0;
  QXAL_QueueGetEventCount(&count);
  // A negative count is raised to 0 first; cast directly to size_t, -1 would ask for an enormous
  // vector.
  std::vector<QXALQueueEvent> events(static_cast<size_t>(std::max(count, 0)));
  const int32_t code = QXAL_QueueGetEvents(events.data());
  // Converts field by field because the engine's event and the notice are different types; any
  // nonzero shutdown flag becomes true. With three events, out[0] to out[2] are written in the
  // engine's order.
  for (size_t i = 0; i < events.size(); ++i) out[i] = {events[i].queue_id, events[i].buffer_id, events[i].shutdown != 0};
  return code;
}

// The bridge sizes the array by the emitter count it read just before.
int32_t BusEmitters(int32_t bus, int32_t* out) {
  // The engine call wants a capacity that the table's signature does not carry, so the bus is
  // asked for its emitter count again and that number is passed as the capacity. The caller's
  // array must have room for at least that many ids.
  int32_t count = 0;
  // A bus whose count cannot be read ends the call here with the engine's code, and out is left
  // untouched.
  if (const int32_t code = QXAL_BusGetNumEmitters(bus, &count); code != kQXALOk) return code;
  return QXAL_BusGetEmitters(bus, out, count);
}

// Drops the parameter count, which the engine call does not take. The array must therefore hold as
// many values as the engine reads for this kind, in its order; a short array is not noticed here.
int32_t EffectCreate(int32_t kind, const double* params, int32_t, int32_t* out) {
  return QXAL_EffectCreate(kind, params, out);
}

// The setting counterpart of AsBool: the engine takes the loop state as a number, 1 for on and 0
// for off.
int32_t SetLoop(int32_t id, bool loop) { return QXAL_AudioSetLoopState(id, loop ? 1 : 0); }

// Designated initialisers must follow the declaration order in QxalApi, and a member left out
// would silently be a null function pointer, so a new call goes at the same place in both. Look at
// the right-hand side before relying on a name: GroupSetAssetData, which takes a group and an
// index, maps to QXAL_AssetSetData, while AssetSetData, which takes an asset id, maps to
// QXAL_AssetSetDataAt. AudioGetType likewise reads QXAL_AudioIsStreamed.
const QxalApi kEngineApi = {
    .SetAllocatorFunctions = QXAL_SetAllocatorHooks,
    .SetFilesystemFunctions = QXAL_SetFilesystemHooks,
    .SetLogFunction = QXAL_SetLogHook,
    .SetMutexFunctions = QXAL_SetMutexHooks,
    .SetThreadFunctions = QXAL_SetThreadHooks,
    .Init = QXAL_Init,
    .SetSteppedOutput = SetSteppedAudioOutput,
    .Tick = QXAL_Tick,
    .Shutdown = QXAL_Shutdown,
    .GetLastError = QXAL_GetLastError,
    .EnginePause = QXAL_EnginePause,
    .EngineResume = QXAL_EngineResume,
    .DevicePause = QXAL_DevicePause,
    .DeviceResume = QXAL_DeviceResume,
    .DeviceIsFallback = QXAL_DeviceIsFallback,
    .InputPauseAll = QXAL_InputPauseAll,
    .InputResumeAll = QXAL_InputResumeAll,
    .EngineSetNumVoices = QXAL_EngineSetNumVoices,
    .EngineGetNumGroups = QXAL_GroupGetCount,
    .DecibelsToLinear = QXAL_DecibelsToGain,
    .AssetCreate = QXAL_AssetRegister,
    .AssetFree = QXAL_AssetUnregister,
    .GroupCreate = QXAL_GroupCreate,
    .GroupFree = QXAL_GroupFree,
    .GroupSetAssetData = QXAL_AssetSetData,
    .AssetSetData = QXAL_AssetSetDataAt,
    .GroupLoad = QXAL_GroupLoad,
    .GroupUnload = QXAL_GroupUnload,
    .GroupPopLoaded = QXAL_GroupPollLoaded,
    .GroupPopReleasedData = GroupPopReleased,
    .GroupGetState = GroupState,
    .GroupGetLoadProgress = QXAL_GroupGetLoadProgress,
    .GroupGetName = QXAL_GroupGetName,
    .GroupGetFilePath = QXAL_GroupGetPath,
    .GroupGetNumAssets = QXAL_GroupGetNumAssets,
    .GroupGetAssets = QXAL_GroupGetAssets,
    .GroupSetGain = QXAL_GroupSetGain,
    .GroupGetGain = QXAL_GroupGetGain,
    .GroupStopAll = QXAL_GroupStop,
    .AudioPlay = QXAL_AudioPlay,
    .AudioStop = QXAL_AudioStop,
    .AudioStopAll = QXAL_AudioStopAll,
    .AudioPause = QXAL_AudioPause,
    .AudioResume = QXAL_AudioResume,
    .AudioPauseAll = QXAL_AudioPauseAll,
    .AudioResumeAll = QXAL_AudioResumeAll,
    .AudioIsPlaying = AsBool<QXAL_AudioIsPlaying>,
    .AudioIsPaused = AsBool<QXAL_AudioIsPaused>,
    .AudioExists = AsBool<QXAL_AudioExists>,
    .AudioGetType = QXAL_AudioIsStreamed,
    .AudioGetStreamPath = QXAL_AudioGetFilePath,
    .AudioGetAsset = QXAL_AudioGetAsset,
    .AudioGetName = QXAL_AudioGetName,
    .AudioGetGroup = QXAL_AudioGetGroup,
    .AudioGetLength = QXAL_AudioGetLength,
    .AudioSetGain = QXAL_AudioSetGain,
    .AudioGetGain = QXAL_AudioGetGain,
    .AudioSetPitch = QXAL_AudioSetPitch,
    .AudioGetPitch = QXAL_AudioGetPitch,
    .AudioSetLoop = SetLoop,
    .AudioGetLoop = AsBool<QXAL_AudioGetLoopState>,
    .AudioSetLoopStart = QXAL_AudioSetLoopStart,
    .AudioGetLoopStart = QXAL_AudioGetLoopStart,
    .AudioSetLoopEnd = QXAL_AudioSetLoopEnd,
    .AudioGetLoopEnd = QXAL_AudioGetLoopEnd,
    .AudioSetPlaybackPosition = QXAL_AudioSetPlaybackPosition,
    .AudioGetPlaybackPosition = QXAL_AudioGetPlaybackPosition,
    .AudioGetListenerMask = QXAL_AudioGetListenerMask,
    .AudioSetListenerMask = QXAL_AudioSetListenerMask,
    .PopEndedSound = QXAL_AudioPollEnded,
    .ListenerSetGain = QXAL_ListenerSetGain,
    .ListenerGetGain = QXAL_ListenerGetGain,
    .EmitterExists = AsBool<QXAL_EmitterExists>,
    .EmitterGetListenerMask = QXAL_EmitterGetListenerMask,
    .EngineSetFalloffModel = QXAL_EngineSetFalloffModel,
    .EngineGetListenerMask = QXAL_EngineGetListenerMask,
    .EngineSetListenerMask = QXAL_EngineSetListenerMask,
    .GetOutputSampleRate = QXAL_GetOutputSampleRate,
    .EngineSetDebugMode = QXAL_EngineSetDebugMode,
    .EngineGetOutputSnapshot = QXAL_EngineGetOutputSnapshot,
    .EngineReleaseOutputSnapshot = QXAL_EngineReleaseOutputSnapshot,
    .EngineGetSourceCount = QXAL_EngineGetSourceCount,
    .EngineGetSourceInfo = QXAL_EngineGetSourceInfo,
    .ListenerSetPosition = QXAL_ListenerSetPosition,
    .ListenerSetVelocity = QXAL_ListenerSetVelocity,
    .ListenerSetOrientation = QXAL_ListenerSetOrientation,
    .ListenerGetData = ListenerData,
    .ListenerGetInfo = ListenerInfo,
    .ListenerGetCount = QXAL_ListenerGetCount,
    .EmitterCreate = QXAL_EmitterCreate,
    .EmitterFree = QXAL_EmitterFree,
    .EmitterSetPosition = QXAL_EmitterSetPosition,
    .EmitterGetPosition = QXAL_EmitterGetPosition,
    .EmitterSetVelocity = QXAL_EmitterSetVelocity,
    .EmitterGetVelocity = QXAL_EmitterGetVelocity,
    .EmitterSetFalloff = QXAL_EmitterSetFalloff,
    .EmitterSetGain = QXAL_EmitterSetGain,
    .EmitterGetGain = QXAL_EmitterGetGain,
    .EmitterSetPitch = QXAL_EmitterSetPitch,
    .EmitterGetPitch = QXAL_EmitterGetPitch,
    .EmitterSetListenerMask = QXAL_EmitterSetListenerMask,
    .EmitterSetBus = QXAL_EmitterSetBus,
    .EmitterGetBus = QXAL_EmitterGetBus,
    .BufferSoundCreate = QXAL_BufferSoundCreate,
    .BufferSoundFree = QXAL_BufferSoundFree,
    .QueueCreate = QXAL_QueueCreate,
    .QueueFree = QXAL_QueueFree,
    .QueueBuffer = QXAL_QueueBuffer,
    .QueueGetNumBuffers = QXAL_QueueGetNumBuffers,
    .QueueGetEventCount = QXAL_QueueGetEventCount,
    .QueueGetEvents = QueueEvents,
    .StreamCreate = QXAL_StreamCreate,
    .StreamFree = QXAL_StreamFree,
    .InputGetDeviceCount = QXAL_InputGetDeviceCount,
    .InputGetDeviceName = QXAL_InputGetDeviceName,
    .InputOpen = QXAL_InputOpen,
    .InputClose = QXAL_InputClose,
    .InputGetAvailable = QXAL_InputGetAvailable,
    .InputRead = QXAL_InputRead,
    .SyncGroupCreate = QXAL_SyncGroupCreate,
    .SyncGroupFree = QXAL_SyncGroupFree,
    .SyncGroupAddAsset = QXAL_SyncGroupAddAsset,
    .SyncGroupPlay = QXAL_SyncGroupPlay,
    .SyncGroupStop = QXAL_SyncGroupStop,
    .SyncGroupPause = QXAL_SyncGroupPause,
    .SyncGroupResume = QXAL_SyncGroupResume,
    .SyncGroupGetPosition = QXAL_SyncGroupGetPosition,
    .SyncGroupIsPlaying = AsBool<QXAL_SyncGroupIsPlaying>,
    .SyncGroupIsPaused = AsBool<QXAL_SyncGroupIsPaused>,
    .BusCreate = QXAL_BusCreate,
    .BusFree = QXAL_BusFree,
    .BusGetParameter = QXAL_BusGetParameter,
    .BusSetParameter = QXAL_BusSetParameter,
    .BusGetEffect = QXAL_BusGetEffect,
    .BusSetEffect = QXAL_BusSetEffect,
    .BusClearEffect = QXAL_BusClearEffect,
    .BusGetNumEmitters = QXAL_BusGetNumEmitters,
    .BusGetEmitters = BusEmitters,
    .BusClearEmitters = QXAL_BusClearEmitters,
    .EffectCreate = EffectCreate,
    .EffectFree = QXAL_EffectFree,
    .EffectSetParameter = QXAL_EffectSetParameter,
    .EffectSetSubEffect = QXAL_EffectSetSubEffect,
};


}  // namespace

// Returns a reference to the one constant table, which lives as long as the program, so callers
// may keep it. Entries cannot be replaced through it; a different set of calls needs a table of
// its own.
const QxalApi& EngineQxalApi() { return kEngineApi; }

}  // namespace zt
