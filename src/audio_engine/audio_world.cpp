// The audio world, the hook setters and the flat source-layer calls, which reach the engine's context.
#include "audio_engine/audio_world.h"

#include <ctime>

#include "audio_engine/buses.h"
#include "audio_engine/conventions.h"
#include "audio_engine/device.h"
#include "audio_engine/error_texts.h"
#include "audio_engine/stream_registry.h"

namespace zt {

// The hooks start as the default set, so an engine can be built before any setter has been called.
AudioWorld::AudioWorld() : hooks(DefaultHostHooks()) {}
AudioWorld::~AudioWorld() {
  // Capture devices and the output device run threads on the engine's hooks: they go first.
  capture.entries.clear();
  // Members are destroyed in reverse order of declaration, which would end sounds,
  // early_stream_paths and listener ahead of the engine. The explicit reset ends the engine while
  // they still exist.
  engine.reset();
}

AudioWorld& GetAudioWorld() { return GetWorld<AudioWorld>(); }
void MakeAudioWorld() { GetAudioWorld(); }
AudioEngine* GetAudioEngine() { return GetAudioWorld().engine.get(); }

// The returned reference, like a pointer from GetAudioEngine, is good until the next
// StartAudioEngine or StopAudioEngine. The clock comes from the argument; world.clock is not
// consulted here.
AudioEngine& StartAudioEngine(SteadyClockFn clock) {
  AudioWorld& world = GetAudioWorld();
  // The old engine is ended before the new one is built. With the assignment alone, make_unique
  // would construct the second engine while the first still existed, both over the same hooks and
  // counters.
  world.engine.reset();
  world.engine = std::make_unique<AudioEngine>(world.hooks, world.counters, clock);
  // The flags live in the world and the engine gets a pointer to them, so what they hold survives
  // a restart.
  world.engine->device_flags = &world.device_flags;
  world.engine->stepped_output = world.stepped_output;
  world.engine->stepped_input = world.stepped_input;
  // The file device mixes on the tick and pumps its decoders before each block.
  if (!world.stepped_output.empty()) world.engine->decoding_factory = MakeSteppedDecodingThread;
  // The registry is built last because it takes the hooks from the engine object just installed.
  world.engine->stream_registry = std::make_unique<AudioStreamRegistry>(world.engine->hooks, world.early_stream_paths);
  return *world.engine;
}

// Only the engine ends. The installed hooks, id counters and stepped paths stay in the world for
// the next StartAudioEngine.
void StopAudioEngine() { GetAudioWorld().engine.reset(); }

// StartAudioEngine reads both paths while building an engine, so set them before it runs. The text
// is copied into the world, and the caller's strings may go afterwards.
void SetSteppedAudioOutput(const char* path, const char* input, int64_t (*clock)()) {
  AudioWorld& world = GetAudioWorld();
  world.stepped_output = path != nullptr ? path : "";
  // An input counts only together with an output: a null path with input "a.wav" leaves both
  // strings empty.
  world.stepped_input = path != nullptr && input != nullptr ? input : "";
  world.clock = clock != nullptr ? clock : SteadyClockNow;
}

// Nanoseconds on the monotonic clock, which setting the wall clock does not move. Only differences
// between two readings mean anything.
int64_t SteadyClockNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The cast comes before the multiplication so that the product is 64-bit even where tv_sec is
  // narrower. For example, 3 s and 5 ns give 3000000005.
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int32_t QXAL_SetAllocatorHooks(const QXALAllocatorHooks* table) {
  QXALAllocatorHooks& installed = GetAudioWorld().hooks.allocator;
  if (!table) {
    const QXALAllocatorHooks defaults = DefaultAllocatorHooks();
    installed.alloc = defaults.alloc;
    installed.free = defaults.free;
    return kQXALOk;
  }
  // The table is checked before anything is copied, so a refused one leaves the installed hooks as
  // they were. The other setters keep to the same order.
  if (!table->alloc || !table->realloc || !table->free) return ReportError(kQXALNullArgument, audio_texts::kNoAllocator);
  installed = *table;
  return kQXALOk;
}

int32_t QXAL_SetFilesystemHooks(const QXALFilesystemHooks* table) {
  QXALFilesystemHooks& installed = GetAudioWorld().hooks.filesystem;
  if (!table) {
    // A null table puts the whole default set back; it is not an error.
    installed = DefaultFilesystemHooks();
    return kQXALOk;
  }
  if (!table->open || !table->close || !table->read || !table->seek || !table->tell)
    return ReportError(kQXALNullArgument, audio_texts::kNoFilesystem);
  // The struct is copied, so the caller's table may go after the call, but the functions it points
  // to must stay callable.
  installed = *table;
  return kQXALOk;
}

int32_t QXAL_SetLogHook(const QXALLogHooks* table) {
  QXALLogHooks& installed = GetAudioWorld().hooks.log;
  if (!table) {
    installed = DefaultLogHooks();
    return kQXALOk;
  }
  if (!table->log) return ReportError(kQXALNullArgument, audio_texts::kNoLogging);
  installed = *table;
  return kQXALOk;
}

int32_t QXAL_SetMutexHooks(const QXALMutexHooks* table) {
  QXALMutexHooks& installed = GetAudioWorld().hooks.mutex;
  if (!table) {
    installed = DefaultMutexHooks();
    return kQXALOk;
  }
  // BufferQueue takes its lock a second time while already holding it, so the mutexes supplied
  // here must let the owning thread lock again.
  if (!table->create || !table->destroy || !table->lock || !table->unlock)
    return ReportError(kQXALNullArgument, audio_texts::kNoMutex);
  installed = *table;
  return kQXALOk;
}

int32_t QXAL_SetThreadHooks(const QXALThreadHooks* table) {
  QXALThreadHooks& installed = GetAudioWorld().hooks.thread;
  if (!table) {
    installed = DefaultThreadHooks();
    return kQXALOk;
  }
  if (!table->create || !table->destroy || !table->sleep || !table->should_stop)
    return ReportError(kQXALNullArgument, audio_texts::kNoThread);
  installed = *table;
  return kQXALOk;
}

// Null both when no engine runs and when the engine has no context. The flat calls below test for
// it and then do nothing, without reporting an error.
ALCcontext_struct* qxalGetCurrentContext() {
  AudioEngine* engine = GetAudioEngine();
  return engine ? engine->context.get() : nullptr;
}

ALCdevice_struct* qxalGetOutputDevice() {
  ALCcontext_struct* context = qxalGetCurrentContext();
  return context ? context->output_device : nullptr;
}

void qxalDistanceModel(uint32_t model) {
  if (ALCcontext_struct* c = qxalGetCurrentContext()) c->DistanceModel(model);
}
void qxalSetPlayListenerMask(uint32_t mask) {
  // The mask is stored atomically but relaxed: a reader on another thread gets a whole value, with
  // no promise about the order of other writes around it.
  if (ALCcontext_struct* c = qxalGetCurrentContext()) c->play_listener_mask.store(mask, std::memory_order_relaxed);
}
void qxalPauseDevice() {
  if (ALCdevice_struct* device = qxalGetOutputDevice()) device->Pause();
}
void qxalResumeDevice() {
  if (ALCdevice_struct* device = qxalGetOutputDevice()) device->Resume();
}

// Without a context, names is left unwritten, so a caller that may run before the engine should
// clear the array first.
void qxalGenSources(int32_t n, uint32_t* names) {
  if (ALCcontext_struct* c = qxalGetCurrentContext()) c->GenSources(n, names);
}
void qxalDeleteSources(int32_t n, const uint32_t* names) {
  if (ALCcontext_struct* c = qxalGetCurrentContext()) c->DeleteSources(n, names);
}
void qxalSourcePlay(uint32_t name) {
  if (ALCcontext_struct* c = qxalGetCurrentContext()) c->SourcePlay(name);
}
void qxalSourcePause(uint32_t name) {
  if (ALCcontext_struct* c = qxalGetCurrentContext()) c->SourcePause(name);
}
// The sources are started one after another in array order, each through its own context lookup,
// so the group does not start as a single step. A zero or negative n does nothing.
void qxalSourcePlayv(int32_t n, const uint32_t* names) {
  for (int32_t i = 0; i < n; ++i) qxalSourcePlay(names[i]);
}
void qxalSourcePausev(int32_t n, const uint32_t* names) {
  for (int32_t i = 0; i < n; ++i) qxalSourcePause(names[i]);
}
void qxalSourceStop(uint32_t name, uint8_t* stopped_now) {
  if (ALCcontext_struct* c = qxalGetCurrentContext()) c->SourceStop(name, stopped_now);
}
// stopped_now needs room for n entries, entry i belonging to names[i]. Without a context none of
// them is written.
void qxalSourceStopv(int32_t n, const uint32_t* names, uint8_t* stopped_now) {
  for (int32_t i = 0; i < n; ++i) qxalSourceStop(names[i], &stopped_now[i]);
}
void qxalSourceStopNow(uint32_t name) {
  if (ALCcontext_struct* c = qxalGetCurrentContext()) c->SourceStopNow(name);
}
void qxalSourceStopNowv(int32_t n, const uint32_t* names) {
  for (int32_t i = 0; i < n; ++i) qxalSourceStopNow(names[i]);
}
void qxalSourceFlush(uint32_t name) {
  if (ALCcontext_struct* c = qxalGetCurrentContext()) c->SourceFlush(name);
}
void qxalSourceQueueBuffers(uint32_t name, int32_t n, const uint32_t* buffers) {
  if (ALCcontext_struct* c = qxalGetCurrentContext()) c->SourceQueueBuffers(name, n, buffers);
}
void qxalSourceSetListenerMask(uint32_t name, uint32_t mask) {
  if (ALCcontext_struct* c = qxalGetCurrentContext()) c->SourceSetListenerMask(name, mask);
}
void qxalSourcei(uint32_t name, int32_t property, int32_t value) {
  if (ALCcontext_struct* c = qxalGetCurrentContext()) c->Sourcei(name, property, value);
}
void qxalSourcef(uint32_t name, int32_t property, float value) {
  if (ALCcontext_struct* c = qxalGetCurrentContext()) c->Sourcef(name, property, value);
}
void qxalSource3f(uint32_t name, int32_t property, float x, float y, float z) {
  if (ALCcontext_struct* c = qxalGetCurrentContext()) c->Source3f(name, property, x, y, z);
}
// Without a context, out keeps the value it had, so preset it if the result is used regardless.
void qxalGetSourcei(uint32_t name, int32_t property, int32_t* out) {
  if (ALCcontext_struct* c = qxalGetCurrentContext()) c->GetSourcei(name, property, out);
}
void qxalGetSourcef(uint32_t name, int32_t property, float* out) {
  if (ALCcontext_struct* c = qxalGetCurrentContext()) c->GetSourcef(name, property, out);
}

void qxalGenBuffers(int32_t n, uint32_t* names) {
  if (ALCcontext_struct* c = qxalGetCurrentContext()) c->GenBuffers(n, names);
}
void qxalDeleteBuffers(int32_t n, const uint32_t* names) {
  if (ALCcontext_struct* c = qxalGetCurrentContext()) c->DeleteBuffers(n, names);
}
// With no context every name answers false, even one that was generated under an earlier engine.
bool qxalIsBuffer(uint32_t name) {
  const ALCcontext_struct* c = qxalGetCurrentContext();
  return c && c->IsBuffer(name);
}
void qxalBufferData(uint32_t name, uint32_t format, const void* data, int32_t size, int32_t frequency) {
  if (ALCcontext_struct* c = qxalGetCurrentContext()) c->BufferData(name, format, data, size, frequency);
}
void qxalBufferDataFromBlock(const BufferQueueBlock* block) {
  // The block is passed on by reference, so a null one has to be stopped here.
  if (ALCcontext_struct* c = qxalGetCurrentContext(); c && block) c->BufferDataFromBlock(*block);
}
void qxalBufferOwnData(uint32_t name) {
  if (ALCcontext_struct* c = qxalGetCurrentContext()) c->BufferOwnData(name);
}
void qxalBufferSetName(uint32_t name, const char* text) {
  if (ALCcontext_struct* c = qxalGetCurrentContext()) c->BufferSetName(name, text);
}

// The device comes from the caller, not from the current context. An unsupported parameter is
// logged and leaves out untouched, as does a null device or a size below 1.
void qxalcGetIntegerv(ALCdevice_struct* device, int32_t parameter, int32_t size, int32_t* out) {
  if (parameter != ALC_CAPTURE_SAMPLES) {
    LogMessage(GetAudioWorld().hooks, 1, audio_texts::kUnsupportedDeviceQuery, parameter);
    return;
  }
  // One integer is written however large size is.
  if (device && out && size > 0) *out = device->CaptureAvailable();
}

void qxalcCaptureSamples(ALCdevice_struct* device, void* buffer, int32_t n) {
  if (device) device->CaptureSamples(buffer, n);
}

}  // namespace zt
