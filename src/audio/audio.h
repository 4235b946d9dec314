// The audio engine: a flat API of plain functions. QXAL_ functions return a result code and hand values back
// through out pointers; qxal functions are the source layer's calls, which return nothing and leave an error
// code in the thread's last-AL-error word instead. Everything runs on the game thread unless said otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/al_constants.h"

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
int32_t QXAL_Shutdown();
int32_t QXAL_EngineSetNumVoices(int32_t voices);
int32_t QXAL_EngineSetFalloffModel(uint32_t model);  // 0..8: none, inverse, ... exponent scaled
int32_t GetFalloffModel();  // the distance model of the stored falloff model
int32_t QXAL_EnginePause();
int32_t QXAL_EngineResume();
int32_t QXAL_DevicePause();
int32_t QXAL_DeviceResume();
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
