// The engine's table: each entry forwards to the engine call of its name there, converting only the shapes
// of out-values.
#include "sound/qxal_api.h"

namespace zt {
namespace {

// Builds one constant table of function pointers, which EngineQxalApi hands out by reference. An
// entry holds either an engine function directly, a small adapter where the out-value's type
// differs, or a stub that answers with a fixed code. The adapters receive the engine's value in a
// local of the engine's type and copy it out only on kQXALOk, so a failed call leaves the caller's
// variable as it was. Callers must therefore look at the result code before they use an out-value.
template <int32_t (*Call)(int32_t, uint8_t*)>
int32_t AsBool(int32_t id, bool* out) {
  // The engine writes a whole byte, so it gets a byte of its own and not the caller's bool. The
  // test against zero below then maps every nonzero byte to true: 2 becomes true, 0 false.
  uint8_t value = 0;
  const int32_t code = Call(id, &value);
  if (code == kQXALOk) *out = value != 0;
  return code;
}

// The engine reports the state through a uint32_t pointer, while the table's entry takes an
// int32_t pointer. The local bridges the two types, and the state's number is passed on without
// being interpreted.
int32_t GroupState(int32_t group, int32_t* out) {
  uint32_t state = 0;
  const int32_t code = QXAL_GroupGetState(group, &state);
  if (code == kQXALOk) *out = static_cast<int32_t>(state);
  return code;
}

int32_t GroupPopReleased(void** out) { return QXAL_GroupPollFreedData(out); }

// The engine knows no emitters yet: none exists.
int32_t NoEmitter(int32_t, bool* out) {
  *out = false;
  return kQXALOk;
}
// Leaves the mask unwritten, unlike the existence query above, which succeeds and writes false. A
// caller that ignores the code would read whatever its variable held before.
int32_t NoEmitterMask(int32_t, uint32_t*) { return kQXALUnknownHandle; }

// Engine calls not present in this build: every one answers that the part is missing.
template <class F>
struct Missing;
// Matches a function pointer type and takes over its parameter list, so Call has exactly the
// signature of the field it fills. The general template has no body, so a field that does not
// return int32_t fails to compile instead of getting a wrong stub.
template <class... A>
struct Missing<int32_t (*)(A...)> {
  static int32_t Call(A...) { return kQXALMissing; }
};
// Takes the signature from the field itself: ZT_MISSING(StreamFree) becomes .StreamFree =
// Missing<decltype(QxalApi::StreamFree)>::Call. A change to the field's parameters thus needs no
// change here. The stub ignores its arguments and writes no out-value.
#define ZT_MISSING(field) .field = Missing<decltype(QxalApi::field)>::Call

int32_t SetFalloffModel(uint32_t model) { return QXAL_EngineSetFalloffModel(model); }

// The engine takes the loop state as a number, so the flag is spelled out as 1 or 0; reading it
// back goes through AsBool.
int32_t SetLoop(int32_t id, bool loop) { return QXAL_AudioSetLoopState(id, loop ? 1 : 0); }

// Designated initialisers must follow the order in which the struct declares its fields, so a new
// entry goes in at the matching place. A field left out would compile as a null pointer and crash
// when called, which is why absent engine calls are listed with a stub. Field and engine names do
// not pair up by spelling: GroupSetAssetData goes to QXAL_AssetSetData, AssetSetData to
// QXAL_AssetSetDataAt, and AudioGetType to QXAL_AudioIsStreamed.
const QxalApi kEngineApi = {
    .SetAllocatorFunctions = QXAL_SetAllocatorHooks,
    .SetFilesystemFunctions = QXAL_SetFilesystemHooks,
    .SetLogFunction = QXAL_SetLogHook,
    .SetMutexFunctions = QXAL_SetMutexHooks,
    .SetThreadFunctions = QXAL_SetThreadHooks,
    .Init = QXAL_Init,
    .Tick = QXAL_Tick,
    .Shutdown = QXAL_Shutdown,
    .GetLastError = QXAL_GetLastError,
    .EnginePause = QXAL_EnginePause,
    .EngineResume = QXAL_EngineResume,
    .DevicePause = QXAL_DevicePause,
    .DeviceResume = QXAL_DeviceResume,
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
    .EmitterExists = NoEmitter,
    .EmitterGetListenerMask = NoEmitterMask,
    .EngineSetFalloffModel = SetFalloffModel,
    ZT_MISSING(EngineGetListenerMask),
    ZT_MISSING(EngineSetListenerMask),
    .GetOutputSampleRate = QXAL_GetOutputSampleRate,
    ZT_MISSING(ListenerSetPosition),
    ZT_MISSING(ListenerSetVelocity),
    ZT_MISSING(ListenerSetOrientation),
    ZT_MISSING(ListenerGetData),
    ZT_MISSING(ListenerGetInfo),
    ZT_MISSING(ListenerGetCount),
    ZT_MISSING(EmitterCreate),
    ZT_MISSING(EmitterFree),
    ZT_MISSING(EmitterSetPosition),
    ZT_MISSING(EmitterGetPosition),
    ZT_MISSING(EmitterSetVelocity),
    ZT_MISSING(EmitterGetVelocity),
    ZT_MISSING(EmitterSetFalloff),
    ZT_MISSING(EmitterSetGain),
    ZT_MISSING(EmitterGetGain),
    ZT_MISSING(EmitterSetPitch),
    ZT_MISSING(EmitterGetPitch),
    ZT_MISSING(EmitterSetListenerMask),
    ZT_MISSING(EmitterSetBus),
    ZT_MISSING(EmitterGetBus),
    ZT_MISSING(BufferSoundCreate),
    ZT_MISSING(BufferSoundFree),
    ZT_MISSING(QueueCreate),
    ZT_MISSING(QueueFree),
    ZT_MISSING(QueueBuffer),
    ZT_MISSING(QueueGetNumBuffers),
    ZT_MISSING(QueueGetEventCount),
    ZT_MISSING(QueueGetEvents),
    ZT_MISSING(StreamCreate),
    ZT_MISSING(StreamFree),
    .InputGetDeviceCount = QXAL_InputGetDeviceCount,
    .InputGetDeviceName = QXAL_InputGetDeviceName,
    .InputOpen = QXAL_InputOpen,
    .InputClose = QXAL_InputClose,
    .InputGetAvailable = QXAL_InputGetAvailable,
    .InputRead = QXAL_InputRead,
    ZT_MISSING(SyncGroupCreate),
    ZT_MISSING(SyncGroupFree),
    ZT_MISSING(SyncGroupAddAsset),
    ZT_MISSING(SyncGroupPlay),
    ZT_MISSING(SyncGroupStop),
    ZT_MISSING(SyncGroupPause),
    ZT_MISSING(SyncGroupResume),
    ZT_MISSING(SyncGroupGetPosition),
    ZT_MISSING(SyncGroupIsPlaying),
    ZT_MISSING(SyncGroupIsPaused),
    ZT_MISSING(BusCreate),
    ZT_MISSING(BusFree),
    ZT_MISSING(BusGetParameter),
    ZT_MISSING(BusSetParameter),
    ZT_MISSING(BusGetEffect),
    ZT_MISSING(BusSetEffect),
    ZT_MISSING(BusClearEffect),
    ZT_MISSING(BusGetNumEmitters),
    ZT_MISSING(BusGetEmitters),
    ZT_MISSING(BusClearEmitters),
    ZT_MISSING(EffectCreate),
    ZT_MISSING(EffectFree),
    ZT_MISSING(EffectSetParameter),
    ZT_MISSING(EffectSetSubEffect),
};
#undef ZT_MISSING

}  // namespace

// The table has static storage and is const, so the reference stays valid for the whole run, and
// callers may keep it but not replace entries through it.
const QxalApi& EngineQxalApi() { return kEngineApi; }

}  // namespace zt
