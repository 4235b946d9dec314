// The audio engine: a flat API of plain functions. QXAL_ functions return a result code and hand values back
// through out pointers; qxal functions are the source layer's calls, which return nothing and leave an error
// code in the thread's last-AL-error word instead. Everything runs on the game thread unless said otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio_engine/al_constants.h"

namespace zt {

struct ALCcontext_struct;
struct ALCdevice_struct;
struct BufferQueueBlock;

// Result codes of the QXAL_ functions. The caller treats kQXALOk and kQXALNothingMore as success.
inline constexpr int32_t kQXALOk = 0;
inline constexpr int32_t kQXALFailed = 1;          // an engine operation failed, or records disagree
inline constexpr int32_t kQXALMissing = 2;         // a needed engine part does not exist
inline constexpr int32_t kQXALNullArgument = 3;    // a null pointer argument, or an incomplete hook table
inline constexpr int32_t kQXALNotAllowed = 4;      // not allowed in the current state
inline constexpr int32_t kQXALUnknownHandle = 5;   // an index or handle names nothing
inline constexpr int32_t kQXALUnknownInstance = 6;  // a sound-instance id names no live instance
inline constexpr int32_t kQXALOutOfRange = 7;      // a value is out of its range
inline constexpr int32_t kQXALNothingMore = 8;     // a poll found its queue empty

// Host hook tables: the engine takes memory, files, logging, locks and threads only through these.
struct QXALAllocatorHooks {
  void* (*alloc)(size_t size);  // zero-filled memory, given back to free
  void* (*realloc)(void* pointer, size_t size);
  void (*free)(void* pointer);
};
struct QXALFilesystemHooks {
  // Must call exactly one of the callbacks; returns its result.
  int32_t (*open)(const char* path, void* context, int32_t (*on_opened)(void* file, void* context),
                  int32_t (*on_failed)(void* context));
  void (*close)(void* file);
  size_t (*read)(void* buffer, size_t item_size, size_t item_count, void* file);
  int32_t (*seek)(void* file, int64_t offset, int32_t whence);  // 0 or -1
  int64_t (*tell)(void* file);
};
struct QXALLogHooks {
  void (*log)(int32_t level, const char* text);
};
struct QXALMutexHooks {  // mutexes must be re-entrant
  void* (*create)();
  void (*destroy)(void* mutex);
  void (*lock)(void* mutex);
  void (*unlock)(void* mutex);
};
struct QXALThreadHooks {
  void (*create)(void** out_thread, void (*function)(void* argument), void* argument);
  void (*destroy)(void* thread);  // asks the thread to stop, joins it and releases the handle
  void (*sleep)(uint32_t milliseconds);
  bool (*should_stop)(void* thread);
};

// Setters: a null table installs the C-runtime defaults; a table with a null entry installs nothing (3).
int32_t QXAL_SetAllocatorHooks(const QXALAllocatorHooks* hooks);
int32_t QXAL_SetFilesystemHooks(const QXALFilesystemHooks* hooks);
int32_t QXAL_SetLogHook(const QXALLogHooks* hooks);
int32_t QXAL_SetMutexHooks(const QXALMutexHooks* hooks);
int32_t QXAL_SetThreadHooks(const QXALThreadHooks* hooks);

// The text of the most recent failure (never null), and decibels to a linear gain.
const char* QXAL_GetLastError();
int32_t QXAL_DecibelsToGain(double decibels, double* out_gain);

// Engine lifecycle. Driver ids: 0 the null device (no audio output at all), 4 the desktop's audio, 8 any
// driver with real ones first. The tick runs once per frame; pausing suspends the tick and the decoders.
int32_t QXAL_Init(uint32_t driver, uint64_t engine_word);
int32_t QXAL_Tick();
// Before QXAL_Init: the engines started from now on mix into a file instead of a device (raw 32-bit float
// stereo at 48 kHz, blocks of 10 ms), on the game thread at each tick, with the blocks due by then on the
// clock given (nanoseconds; null keeps the steady clock). Sounds decoded while they play are decoded on the
// game thread too, before each block that needs them. With an input file, their one capture device records
// from it (raw 16-bit mono at 16 kHz), the samples falling due on the same clock. On a clock that follows the
// game's steps the output and what is recorded are the same whatever the machine's load. A null path goes
// back to the devices.
void SetSteppedAudioOutput(const char* path, const char* input, int64_t (*clock)());
int32_t QXAL_Shutdown();
int32_t QXAL_EngineSetNumVoices(int32_t voices);
int32_t QXAL_EngineSetFalloffModel(uint32_t model);  // 0..8: none, inverse, ... exponent scaled
int32_t GetFalloffModel();  // the distance model of the stored falloff model
int32_t QXAL_EnginePause();
int32_t QXAL_EngineResume();
int32_t QXAL_DevicePause();
int32_t QXAL_DeviceResume();
// 1 when the output is the silent null device standing in for the devices asked for, none of which opened.
int32_t QXAL_DeviceIsFallback(uint8_t* out);
int32_t QXAL_GetOutputSampleRate(int32_t* out);

// Debug read-outs: a copy of the main output (while debug mode is on) and one record per source.
struct QXALOutputSnapshot {
  const float* samples;
  int32_t frames;
  int32_t channels;
};
struct QXALSourceInfo {
  int32_t source_name;
  int32_t buffer_name;  // -1 without a buffer
  const char* buffer_debug_name;  // "none" without one
  int32_t linked_name;  // -1 when not linked
  int32_t buffers_queued;
  int32_t gain;  // x 65535
  int32_t offset;  // samples
  float position;  // offset / buffer length
  int32_t state;  // 0 initial, 1 starting, 2 playing, 3 paused, 4 stopping, 5 stopped
};
int32_t QXAL_EngineSetDebugMode(int32_t on);
int32_t QXAL_EngineGetOutputSnapshot(QXALOutputSnapshot* out);
int32_t QXAL_EngineReleaseOutputSnapshot();
int32_t QXAL_EngineGetSourceCount(int32_t* out);
int32_t QXAL_EngineGetSourceInfo(QXALSourceInfo* out);  // sized by the source count

// Capture: 16-bit mono samples at 16 kHz from input devices, listed by the driver of the open output.
int32_t QXAL_InputGetDeviceCount(int32_t* out);
int32_t QXAL_InputGetDeviceName(int32_t index, const char** out);
int32_t QXAL_InputOpen(int32_t index, uint32_t* out_handle);
int32_t QXAL_InputClose(uint32_t handle);
int32_t QXAL_InputGetActiveCount(int32_t* out);
int32_t QXAL_InputGetAvailable(uint32_t handle, int32_t* out_bytes);
int32_t QXAL_InputRead(uint32_t handle, void* destination, int32_t bytes);
int32_t QXAL_InputPauseAll();
int32_t QXAL_InputResumeAll();

// An audio device came or went (device: its index when added, its id when removed). A removed output in
// use, or an output added while the null device stands in for a real one, reopens the output next tick.
void qxalAudioDeviceEvent(bool added, bool capture, int32_t device);

// ---- Sound assets, audio groups and sound instances

// A sound asset as the host registers it. Kinds: below 100 streamed and compressed both when above 0; 100
// streamed from its file; 101 plain data; 102 compressed data; 103 decoded whole when its group loads.
struct QXALAssetDesc {
  const char* name;
  const char* path;  // the file of a streamed asset; null for none
  int32_t kind;
  float gain;
  int32_t group;
  int32_t index_in_group;
  float length;  // seconds; -1 unknown
};

// A play request. Kind 0 plays unpositioned, 1 at the position with its own falloff, 2 on an emitter.
struct QXALPlayRequest {
  int32_t kind = 0;
  int32_t sound = -1;
  double priority = 0.0;
  bool loop = false;
  double gain = 1.0;
  double offset = -1.0;  // seconds; -1 the asset's default start
  double pitch = 1.0;
  int32_t listener_mask = 1;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float falloff_ref = 0.0f;
  float falloff_max = 0.0f;
  float falloff_factor = 1.0f;
  int32_t emitter = -1;
};

struct QXALEndedSound {
  int32_t sound_id;
  int32_t asset_id;
  uint8_t was_stopped;  // 1 when a stop ended it, 0 when it ran to its end
};

// Assets may be registered before QXAL_Init; ids are slots of the asset table (0 - 99,999).
int32_t QXAL_AssetRegister(const QXALAssetDesc* desc, int32_t* out_id);
int32_t QXAL_AssetUnregister(int32_t id);
// Points the asset with that group and index at its data block: a u32 byte count, then the file image.
int32_t QXAL_AssetSetData(int32_t group, int32_t index_in_group, const void* block);
// The same for one asset by its id: the host that knows which archive holds an asset's data points it there.
int32_t QXAL_AssetSetDataAt(int32_t id, const void* block);
int32_t QXAL_AudioIsStreamed(int32_t id, int32_t* out);
int32_t QXAL_AudioGetName(int32_t id, const char** out);
int32_t QXAL_AudioGetFilePath(int32_t id, const char** out);  // null when the asset has no file
int32_t QXAL_AudioGetLength(int32_t id, float* out);
int32_t QXAL_AudioGetGroup(int32_t id, int32_t* out);

// Groups: ids count up from 0 in creation order. Group 0 is always loaded; other groups load from the
// block of their group file, which the engine hands back through QXAL_GroupPollFreedData once unloaded.
int32_t QXAL_GroupCreate(const char* name, const char* path, int32_t* out_id);
int32_t QXAL_GroupFree(int32_t group);
int32_t QXAL_GroupLoad(int32_t group, void* file_block);
int32_t QXAL_GroupUnload(int32_t group);
int32_t QXAL_GroupGetState(int32_t group, uint32_t* out);  // 0 unloaded, 1 loading, 2 loaded, 3 unloading
int32_t QXAL_GroupGetLoadProgress(int32_t group, double* out);
int32_t QXAL_GroupGetName(int32_t group, const char** out);
int32_t QXAL_GroupGetPath(int32_t group, const char** out);
int32_t QXAL_GroupGetCount(int32_t* out);
int32_t QXAL_GroupSetGain(int32_t group, float gain, int32_t milliseconds);
int32_t QXAL_GroupGetGain(int32_t group, float* out);
int32_t QXAL_GroupGetNumAssets(int32_t group, int32_t* out);
// Writes the ids of the group's assets, in table order, at most capacity of them.
int32_t QXAL_GroupGetAssets(int32_t group, int32_t* out, int32_t capacity);
int32_t QXAL_GroupStop(int32_t group);
int32_t QXAL_GroupPollLoaded(int32_t* out);      // 8 when none
int32_t QXAL_GroupPollFreedData(void** out);     // 8 when none

// Sound instances (ids from 400,001). Functions taking "id" act on one instance for an id of 400,000 or
// more, else on every instance of the asset.
int32_t QXAL_AudioPlay(const QXALPlayRequest* request, int32_t* out_id);
int32_t QXAL_AudioStop(int32_t id);
int32_t QXAL_AudioStopAll(int32_t immediate);
int32_t QXAL_AudioPause(int32_t id);
int32_t QXAL_AudioResume(int32_t id);
int32_t QXAL_AudioPauseAll();
int32_t QXAL_AudioResumeAll();
int32_t QXAL_AudioIsPlaying(int32_t id, uint8_t* out);
int32_t QXAL_AudioIsPaused(int32_t id, uint8_t* out);
int32_t QXAL_AudioExists(int32_t id, uint8_t* out);
int32_t QXAL_AudioGetAsset(int32_t id, int32_t* out);
int32_t QXAL_AudioSetGain(int32_t id, float gain, int32_t milliseconds);
int32_t QXAL_AudioGetGain(int32_t id, float* out);
int32_t QXAL_AudioSetPitch(int32_t id, float pitch);
int32_t QXAL_AudioGetPitch(int32_t id, float* out);
int32_t QXAL_AudioSetLoopState(int32_t id, int32_t loop);
int32_t QXAL_AudioGetLoopState(int32_t id, uint8_t* out);
int32_t QXAL_AudioSetLoopStart(int32_t id, double seconds);
int32_t QXAL_AudioGetLoopStart(int32_t id, double* out);
int32_t QXAL_AudioSetLoopEnd(int32_t id, double seconds);
int32_t QXAL_AudioGetLoopEnd(int32_t id, double* out);
int32_t QXAL_AudioSetPlaybackPosition(int32_t id, float seconds);
int32_t QXAL_AudioGetPlaybackPosition(int32_t id, float* out);
int32_t QXAL_AudioSetListenerMask(int32_t id, uint32_t mask);
int32_t QXAL_AudioGetListenerMask(int32_t id, uint32_t* out);
int32_t QXAL_AudioPollEnded(QXALEndedSound* out);  // 8 when none
int32_t QXAL_ListenerSetGain(int32_t listener, float gain);
int32_t QXAL_ListenerGetGain(int32_t listener, float* out);

// ---- Listener and emitters

// The one listener is index 0; the calls need a started engine (2) and index 0 (5).
struct QXALListenerData {
  float position[3];
  float velocity[3];
  float at[3];
  float up[3];
};
struct QXALListenerInfo {
  const char* name;
  uint32_t mask;
  int32_t index;
};
int32_t QXAL_ListenerSetPosition(int32_t listener, double x, double y, double z);
int32_t QXAL_ListenerSetVelocity(int32_t listener, double x, double y, double z);
int32_t QXAL_ListenerSetOrientation(int32_t listener, double at_x, double at_y, double at_z, double up_x,
                                    double up_y, double up_z);
int32_t QXAL_ListenerGetData(int32_t listener, QXALListenerData* out);
int32_t QXAL_ListenerGetInfo(int32_t listener, QXALListenerInfo* out);
int32_t QXAL_ListenerGetCount(int32_t* out);
// The mask new sound instances and new or reused emitters take.
int32_t QXAL_EngineGetListenerMask(uint32_t* out);
int32_t QXAL_EngineSetListenerMask(uint32_t mask);

// Emitters: positioned origins whose sounds follow them. Indices are reused after QXAL_EmitterFree.
int32_t QXAL_EmitterCreate(int32_t* out_index);
int32_t QXAL_EmitterFree(int32_t emitter);
int32_t QXAL_EmitterExists(int32_t emitter, uint8_t* out);
int32_t QXAL_EmitterSetPosition(int32_t emitter, double x, double y, double z);
int32_t QXAL_EmitterGetPosition(int32_t emitter, float* out_xyz);
int32_t QXAL_EmitterSetVelocity(int32_t emitter, double x, double y, double z);
int32_t QXAL_EmitterGetVelocity(int32_t emitter, float* out_xyz);
int32_t QXAL_EmitterSetFalloff(int32_t emitter, double reference_distance, double max_distance,
                               double falloff_factor);
int32_t QXAL_EmitterSetGain(int32_t emitter, double gain, int32_t milliseconds);
int32_t QXAL_EmitterGetGain(int32_t emitter, float* out);
int32_t QXAL_EmitterSetPitch(int32_t emitter, double pitch);
int32_t QXAL_EmitterGetPitch(int32_t emitter, float* out);
int32_t QXAL_EmitterSetListenerMask(int32_t emitter, uint32_t mask);
int32_t QXAL_EmitterGetListenerMask(int32_t emitter, uint32_t* out);
int32_t QXAL_EmitterSetBus(int32_t emitter, int32_t bus);
int32_t QXAL_EmitterGetBus(int32_t emitter, int32_t* out_bus);

// ---- Sync groups and streams

// Sync groups play their tracks together on linked voices. States: 0 stopped, 1 playing, 2 paused,
// 3 stopping. A group's own misuse is logged and still answers 0.
int32_t QXAL_SyncGroupCreate(int32_t loop, int32_t* out_index);
int32_t QXAL_SyncGroupFree(int32_t group);
int32_t QXAL_SyncGroupAddAsset(int32_t group, int32_t asset, int32_t* out_track);
int32_t QXAL_SyncGroupPlay(int32_t group);
int32_t QXAL_SyncGroupStop(int32_t group);
int32_t QXAL_SyncGroupPause(int32_t group);
int32_t QXAL_SyncGroupResume(int32_t group);
int32_t QXAL_SyncGroupGetPosition(int32_t group, float* out_seconds);
int32_t QXAL_SyncGroupIsPlaying(int32_t group, uint8_t* out);
int32_t QXAL_SyncGroupIsPaused(int32_t group, uint8_t* out);
// Streams (ids from 300,000) decode a file named at run time while they play; compressed: Ogg Vorbis,
// else WAV. A path already registered answers its existing id.
int32_t QXAL_StreamCreate(const char* path, int32_t compressed, int32_t* out_id);
int32_t QXAL_StreamFree(int32_t id, int32_t wait);

// ---- Buffer sounds and play queues

// Buffer sounds (ids from 100,000) play PCM bytes the caller owns, from data + offset, until freed. Format 1
// is unsigned 8-bit, else signed 16-bit; channels 1 is stereo, else mono.
int32_t QXAL_BufferSoundCreate(const void* data, int32_t user_value, int32_t format, int32_t sample_rate,
                               int32_t offset, int32_t length, int32_t channels, int32_t* out_id);
int32_t QXAL_BufferSoundFree(int32_t id, int32_t* out_user_value);
// Play queues (ids from 200,000) play queued buffers one after another on one voice; each played buffer is
// freed and, with the events flag, reported as a queue event (shutdown 1 when QXAL_QueueFree released it).
struct QXALQueueEvent {
  int32_t queue_id;
  int32_t buffer_id;  // the buffer's user value; -1 when none matched
  uint8_t shutdown;
};
int32_t QXAL_QueueCreate(int32_t format, int32_t sample_rate, int32_t channels, int32_t events,
                         int32_t* out_id);
int32_t QXAL_QueueFree(int32_t queue);
int32_t QXAL_QueueBuffer(int32_t queue, const void* data, int32_t user_value, int32_t offset, int32_t length,
                         int32_t* out_sound_id);
int32_t QXAL_QueueGetNumBuffers(int32_t queue, int32_t* out);
int32_t QXAL_QueueGetEventCount(int32_t* out);
int32_t QXAL_QueueGetEvents(QXALQueueEvent* out);  // sized by the event count; empties the list

// ---- Buses and effects

// Buses are named by id (the main bus is made by QXAL_Init); each has eight effect slots run in slot order.
// Bus parameters: 0 bypass (any value other than 0 bypasses), 1 gain (at least 0).
int32_t QXAL_BusCreate(int32_t* out_bus);
int32_t QXAL_BusFree(int32_t bus);  // its emitters go to the main bus
int32_t QXAL_BusGetParameter(int32_t bus, int32_t parameter, double* out);
int32_t QXAL_BusSetParameter(int32_t bus, int32_t parameter, double value);
int32_t QXAL_BusGetEffect(int32_t bus, int32_t slot, int32_t* out_effect);  // -1 for an empty slot
int32_t QXAL_BusSetEffect(int32_t bus, int32_t slot, int32_t effect);
int32_t QXAL_BusClearEffect(int32_t bus, int32_t slot);
int32_t QXAL_BusGetNumEmitters(int32_t bus, int32_t* out);
// Writes the emitter indices routed to the bus, at most capacity of them.
int32_t QXAL_BusGetEmitters(int32_t bus, int32_t* out, int32_t capacity);
int32_t QXAL_BusClearEmitters(int32_t bus);  // moves them to the main bus

// Effects of kinds 0 - 11 (AudioEffectType order). The block holds the kind's parameters as doubles in index
// order, index 0 being bypass: 0 Bitcrusher 5, 1 Delay 4, 2 Gain 2, 3 HPF2 3, 4 LPF2 3, 5 Reverb1 4,
// 6 Tremolo 5, 7 PeakEQ 4, 8 HiShelf 4, 9 LoShelf 4, 10 EQ 1, 11 Compressor 7.
int32_t QXAL_EffectCreate(int32_t kind, const double* parameters, int32_t* out_effect);
int32_t QXAL_EffectFree(int32_t effect);  // a bus slot holding it keeps it running
int32_t QXAL_EffectSetParameter(int32_t effect, int32_t index, double value);
// Slot 0 - 7 of an EQ effect runs the sub-effect (none when that id names no effect).
int32_t QXAL_EffectSetSubEffect(int32_t eq_effect, int32_t slot, int32_t sub_effect);

// Makes the audio world of the installed runtime (the program's start-up does it in layer order).
void MakeAudioWorld();

// The context of the engine object, and its output device; null without them.
ALCcontext_struct* qxalGetCurrentContext();
ALCdevice_struct* qxalGetOutputDevice();
void qxalDistanceModel(uint32_t model);
void qxalSetPlayListenerMask(uint32_t mask);
void qxalPauseDevice();
void qxalResumeDevice();

// Sources: voices addressed by name (never 0).
void qxalGenSources(int32_t n, uint32_t* names);
void qxalDeleteSources(int32_t n, const uint32_t* names);
void qxalSourcePlay(uint32_t name);
void qxalSourcePause(uint32_t name);
void qxalSourcePlayv(int32_t n, const uint32_t* names);
void qxalSourcePausev(int32_t n, const uint32_t* names);
void qxalSourceStop(uint32_t name, uint8_t* stopped_now);  // 1: stopped at once, 0: fading out
void qxalSourceStopv(int32_t n, const uint32_t* names, uint8_t* stopped_now);
void qxalSourceStopNow(uint32_t name);
void qxalSourceStopNowv(int32_t n, const uint32_t* names);
void qxalSourceFlush(uint32_t name);
void qxalSourceQueueBuffers(uint32_t name, int32_t n, const uint32_t* buffers);
void qxalSourceSetListenerMask(uint32_t name, uint32_t mask);
void qxalSourcei(uint32_t name, int32_t property, int32_t value);
void qxalSourcef(uint32_t name, int32_t property, float value);
void qxalSource3f(uint32_t name, int32_t property, float x, float y, float z);  // position, velocity, direction
void qxalGetSourcei(uint32_t name, int32_t property, int32_t* out);
void qxalGetSourcef(uint32_t name, int32_t property, float* out);

// AL buffers: blocks of PCM samples the sources read.
void qxalGenBuffers(int32_t n, uint32_t* names);
void qxalDeleteBuffers(int32_t n, const uint32_t* names);
bool qxalIsBuffer(uint32_t name);
void qxalBufferData(uint32_t name, uint32_t format, const void* data, int32_t size, int32_t frequency);
void qxalBufferDataFromBlock(const BufferQueueBlock* block);
void qxalBufferOwnData(uint32_t name);
void qxalBufferSetName(uint32_t name, const char* text);

// Device queries.
void qxalcGetIntegerv(ALCdevice_struct* device, int32_t parameter, int32_t size, int32_t* out);
void qxalcCaptureSamples(ALCdevice_struct* device, void* buffer, int32_t n);

}  // namespace zt
