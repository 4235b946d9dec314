// The audio bridge: the only caller of the audio engine. It hands the engine its host services, starts,
// ticks and stops it, applies one policy to every result code, turns the engine's notices into async
// events, and reads audio-group files for the engine.
#include "audio_script/audio_bridge.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "archive/resource.h"
#include "core/conversions.h"
#include "core/core.h"
#include "core/function.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/zt_instance.h"
#include "platform/os_files.h"
#include "platform/thread.h"
#include "jobs/async_queue.h"
#include "sandbox/file_sources.h"
#include "timing/game_timer.h"
#include "audio_script/audio_buses.h"
#include "audio_script/sound_world.h"
#include "stdlib/ds_structures.h"

namespace zt {

// The state changes first, so a bridge call guarded by Ready() does nothing while the buses are
// deleted. Both bus fields are emptied before the first delete, which keeps the world from
// pointing at a bus that is already gone.
SoundWorld::~SoundWorld() {
  // Buses still held when the runtime ends without its after-loop hook (a test, an exit) go now, without the
  // engine, which has gone or will; the effect structs they release are deleted with them.
  state = kAudioShutDown;
  std::vector<AudioBusStruct*> held;
  if (main_bus) held.push_back(main_bus);
  for (const auto& [handle, bus] : buses) held.push_back(bus);
  main_bus = nullptr;
  buses.clear();
  for (AudioBusStruct* bus : held) delete bus;
  if (!held.empty()) ProcessDeferredInstanceDeletes();
  // A record holds its block as a raw pointer, so destroying the record would leave the bytes
  // allocated; a null block is harmless to delete[].
  for (PendingGroupFile* file = pending_files.get(); file; file = file->next.get()) delete[] file->block;
  // Unlink the long chain iteratively.
  while (pending_files) pending_files = std::move(pending_files->next);
}

SoundWorld& GetSoundWorld() { return GetWorld<SoundWorld>(); }
void MakeSoundWorld() { GetSoundWorld(); }

namespace AudioInterface {
namespace {

constexpr int32_t kAsyncAudioPlaybackEnded = 80;
constexpr int32_t kAsyncSaveLoad = 72;

// The text goes in as an argument to "{}", never as the format itself, so braces in an engine
// message are printed as they are.
void Log(log::Level level, std::string_view text) { log::GetDefaultLogger()->Log(level, "{}", text); }
void LogError(std::string_view text) { log::GetDefaultLogger()->Log(log::Level::Error, "Error: {}", text); }

// Reports plain text through the policy's raise-or-log path.
void ReportText(const char* text) {
  SoundWorld& world = GetSoundWorld();
  if (world.throw_on_error && world.builtin_depth > 0) RaiseScriptError(ErrorKind::Error, text);
  LogError(text);
}

// True from Init until Shutdown. The state after Shutdown is kAudioShutDown, not
// kAudioNotInitialised, so it turns true only once in a world's life.
bool Ready() { return GetSoundWorld().state == kAudioInitialised; }

// ---- Host services handed to the engine

void* HostAlloc(size_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, true); }
void* HostAllocIgnoringFirst(void*, size_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, true); }
void HostFree(void* block) { MemoryManager::Free(block); }

// Stream files open only as regular files, so a named pipe in the save area can neither block the
// opening thread nor be read as sound.
int32_t HostOpen(const char* path, void* context, int32_t (*on_opened)(void*, void*), int32_t (*on_failed)(void*)) {
  std::string reason;
  std::FILE* file = platform::OpenRegularFileStream(std::filesystem::u8path(path ? path : ""), &reason);
  if (file != nullptr) return on_opened(file, context);
  log::GetDefaultLogger()->Log(log::Level::Error, "Error: Failed to open stream file '{}': {}\n", path ? path : "",
                               reason);
  return on_failed(context);
}
void HostClose(void* file) { std::fclose(static_cast<std::FILE*>(file)); }
// The result counts whole items, not bytes: with size 4, count 10 and 22 bytes left in the file,
// it is 5.
size_t HostRead(void* buffer, size_t size, size_t count, void* file) {
  return size == 0 ? 0 : std::fread(buffer, size, count, static_cast<std::FILE*>(file));
}
// Origins 0, 1 and 2 mean start, current position and end; any other value is refused before the
// file is touched. The result is 0 or -1.
int32_t HostSeek(void* file, int64_t offset, int32_t origin) {
  if (origin < 0 || origin > 2) return -1;
  const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  return ::fseeko(static_cast<std::FILE*>(file), static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}
int64_t HostTell(void* file) { return static_cast<int64_t>(::ftello(static_cast<std::FILE*>(file))); }

// The level is cast without translation, so the engine's level numbers have to agree with
// log::Level. A null text becomes an empty one, since a string_view must not be built from a null
// pointer.
void HostLog(int32_t level, const char* text) {
  log::GetDefaultLogger()->Log(static_cast<log::Level>(level), "{}", std::string_view(text ? text : ""));
}

void* HostMutexCreate() { return new Mutex(""); }
void HostMutexDestroy(void* mutex) { delete static_cast<Mutex*>(mutex); }
void HostMutexLock(void* mutex) { static_cast<Mutex*>(mutex)->Lock(); }
void HostMutexUnlock(void* mutex) { static_cast<Mutex*>(mutex)->Unlock(); }

// A thread the engine asked for: its stop flag under its own lock, and the platform thread.
struct HostThread {
  bool stop = false;
  Mutex term_mutex{"TermMutex"};
  PlatformThread thread;
  void (*entry)(void*) = nullptr;
  void* argument = nullptr;
};

// Fits the engine's entry, which returns nothing, to the platform thread's signature. The result
// is 0 whatever the entry did.
int32_t RunHostThread(void* record) {
  auto* host = static_cast<HostThread*>(record);
  host->entry(host->argument);
  return 0;
}

// The handle is stored before the thread starts: the engine's threads ask should_stop with it from their
// first pass, and a handle still unset there reads as a request to stop.
void HostThreadCreate(void** out, void (*entry)(void*), void* argument) {
  auto* host = new HostThread;
  host->entry = entry;
  host->argument = argument;
  *out = host;
  // After a failed start the handle goes back to null, which the other hooks accept:
  // HostThreadJoin returns at once and HostShouldStop answers true.
  if (!host->thread.Start(RunHostThread, host, "", kThreadPriorityNormal)) {
    LogError("Failed to start an audio thread\n");
    *out = nullptr;
    delete host;
  }
}
void HostThreadJoin(void* thread) {
  auto* host = static_cast<HostThread*>(thread);
  if (!host) return;
  {
    std::scoped_lock lock(host->term_mutex);
    host->stop = true;
  }
  // The lock has been released by now. The thread takes the same mutex in HostShouldStop, so
  // holding it across the join would leave both sides waiting. The record may go only after the
  // join, because the thread reads it until it ends.
  host->thread.Join();
  delete host;
}
void HostSleep(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
bool HostShouldStop(void* thread) {
  auto* host = static_cast<HostThread*>(thread);
  if (!host) return true;
  std::scoped_lock lock(host->term_mutex);
  return host->stop;
}

// These tables are filled by position, so the functions must stay in the order of the struct's
// fields. They live as long as the program, so the addresses given to the engine in Init stay
// valid.
const QXALAllocatorHooks kAllocatorHooks = {HostAlloc, HostAllocIgnoringFirst, HostFree};
const QXALFilesystemHooks kFilesystemHooks = {HostOpen, HostClose, HostRead, HostSeek, HostTell};
const QXALLogHooks kLogHooks = {HostLog};
const QXALMutexHooks kMutexHooks = {HostMutexCreate, HostMutexDestroy, HostMutexLock, HostMutexUnlock};
const QXALThreadHooks kThreadHooks = {HostThreadCreate, HostThreadJoin, HostSleep, HostShouldStop};

// ---- Events

void PostSoundEnded(const QXALEndedSound& ended) {
  CDS_Map* map = NewDSMapSized(3);
  map->SetReal("sound_id", ended.sound_id);
  map->SetReal("asset_id", ended.asset_id);
  map->SetReal("was_stopped", ended.was_stopped ? 1.0 : 0.0);
  AddAsyncHandler(std::make_unique<AsyncEvent>(kAsyncAudioPlaybackEnded, map));
}

// The "type" entry names the kind of notice carried by this event, and "group_id" tells the script
// which group has finished loading.
void PostGroupLoaded(int32_t group) {
  CDS_Map* map = NewDSMapSized(2);
  map->SetString("type", "audiogroup_load");
  map->SetReal("group_id", group);
  AddAsyncHandler(std::make_unique<AsyncEvent>(kAsyncSaveLoad, map));
}

// ---- Group files

uint32_t ReadWord(const uint8_t* block, uint64_t at) {
  uint32_t value = 0;
  std::memcpy(&value, block + at, 4);
  return value;
}

// The checks a group file passes before the engine sees it: a first chunk "AUDO" of non-zero size that
// lies inside the file, an entry table inside the chunk, and every entry (length field and bytes) inside
// the chunk. The reason goes to the log.
bool CheckFile(const PendingGroupFile& file) { return CheckGroupFile(file.block, file.size, file.path); }

}  // namespace

// Positions count from the start of the file: tag at 8, chunk size at 12, chunk body from 16. The
// body opens with the entry count, followed from 20 by one offset per entry. The temporary record
// only groups the arguments; the block is not written to or freed, so the const_cast changes
// nothing for the caller.
bool CheckGroupFile(const uint8_t* block, uint32_t file_size, const std::string& path) {
  const PendingGroupFile file{nullptr, path, 0, const_cast<uint8_t*>(block), file_size, -1};
  const uint64_t size = file.size;
  // Files under 16 bytes give zeros here, so the error line can be logged without reading past the
  // end. The limit of 20 below also covers the count word at 16.
  const uint32_t id = size >= 16 ? ReadWord(file.block, 8) : 0;
  const uint32_t chunk_size = size >= 16 ? ReadWord(file.block, 12) : 0;
  if (size < 20 || std::memcmp(file.block + 8, "AUDO", 4) != 0 || chunk_size == 0) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Format error loading {}, id={:08x}, size={:08x}\n", file.path,
                                 id, chunk_size);
    return false;
  }
  // The sums use 64 bits so that huge values cannot wrap: a chunk size of 0xFFFFFFFF gives
  // 4294967311, not 15. With a chunk size of 100 the chunk ends at 116, so 24 entries fit exactly
  // (20 + 96) and 25 do not.
  const uint64_t chunk_end = 16 + uint64_t{chunk_size};
  const uint32_t count = ReadWord(file.block, 16);
  bool fits = chunk_end <= size && 20 + 4 * uint64_t{count} <= chunk_end;
  // Testing fits in the loop condition ends the scan at the first bad entry, and keeps the table
  // from being read at all when it does not lie inside the chunk.
  for (uint64_t i = 0; fits && i < count; ++i) {
    const uint64_t offset = ReadWord(file.block, 20 + 4 * i);
    // A zero offset marks an entry without data; HandOver passes null for it.
    if (offset == 0) continue;
    // The left side must come first, since it proves that the length word can be read. An entry at
    // 100 with length 12 needs a chunk end of at least 116.
    fits = offset + 4 <= chunk_end && offset + 4 + ReadWord(file.block, offset) <= chunk_end;
  }
  if (!fits) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Format error loading {}: its entries lie outside its chunk\n",
                                 file.path);
  }
  return fits;
}

namespace {

// A group file beside the archive that holds the group's record.
platform::FileBlock ReadBesideArchive(int32_t group, const std::string& path, uint32_t* size) {
  const auto& folders = GetSoundWorld().group_folders;
  const auto found = folders.find(group);
  if (found == folders.end() || path.empty()) return nullptr;
  platform::WholeFile file = platform::ReadWholeFile(std::filesystem::path(found->second) / path);
  if (file.failure != platform::ReadFailure::None || file.size > INT32_MAX) return nullptr;
  *size = file.size;
  return std::move(file.data);
}

// Hands a checked file to the engine, which owns the block from then on.
void HandOver(PendingGroupFile& file) {
  const QxalApi& api = Api();
  const uint32_t count = ReadWord(file.block, 16);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = ReadWord(file.block, 20 + 4 * uint64_t{i});
    // The engine gets a pointer into the block, at the entry's length word rather than its first
    // data byte. The block must therefore stay in place while the group is loaded.
    CheckResult(api.GroupSetAssetData(file.group, static_cast<int32_t>(i), offset ? file.block + offset : nullptr));
  }
  // If the engine refuses the block, it is still ours and is freed here. If it accepts, the block
  // comes back through GroupPopReleasedData and Tick frees it.
  if (CheckResult(api.GroupLoad(file.group, file.block)) != kQXALOk) delete[] file.block;
  file.block = nullptr;
}

}  // namespace

// The world's api pointer must be set before any call into the bridge that reaches the engine, as
// it is dereferenced without a test.
const QxalApi& Api() { return *GetSoundWorld().api; }
bool IsInitialised() { return Ready(); }

// ---- The result policy

int32_t CheckResult(int32_t code) {
  switch (code) {
    case kQXALOk:
    case kQXALNothingMore:
      return code;
    case kQXALFailed:
    case kQXALMissing:
    case kQXALNullArgument:
    case kQXALUnknownInstance:
      LogError(Api().GetLastError());
      return code;
    case kQXALNotAllowed:
    case kQXALUnknownHandle:
    case kQXALOutOfRange:
      ReportText(Api().GetLastError());
      return code;
    default:
      ReportText("Unknown qxal error - please report this as a bug!\n");
      return code;
  }
}

// Messages longer than 1023 characters are cut. The finished text is then treated as plain text,
// so a percent sign that came in through an argument is not expanded again.
void ReportError(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  ReportText(text);
}

// ---- Life cycle

namespace {

// The game's time in nanoseconds: the engine's clock while the game steps on the frame clock.
int64_t GameTimeNanos() {
  const GameTimer* timer = GetGameTimer();
  // The timer counts in microseconds, hence the factor: 16667 becomes 16667000. Without a timer
  // the clock stands at 0.
  return timer != nullptr ? timer->game_time() * 1000 : 0;
}

}  // namespace

void Init() {
  SoundWorld& world = GetSoundWorld();
  // Also refuses a start after Shutdown, since the state never returns to kAudioNotInitialised.
  if (world.state != kAudioNotInitialised) {
    Log(log::Level::Warning, "Prevented call into an already initialised QXAL");
    return;
  }
  const QxalApi& api = Api();
  // The hooks are installed before the engine starts, so that memory, files, locks and threads it
  // needs while starting already come from the host.
  CheckResult(api.SetAllocatorFunctions(&kAllocatorHooks));
  CheckResult(api.SetFilesystemFunctions(&kFilesystemHooks));
  CheckResult(api.SetLogFunction(&kLogHooks));
  CheckResult(api.SetMutexFunctions(&kMutexHooks));
  CheckResult(api.SetThreadFunctions(&kThreadHooks));
  // ZT_AUDIO_FILE=path: the mix goes to that file, mixed as each step's time passes (the step count's on the
  // frame clock), so that a test reads what the game played whatever the machine's load; with it,
  // ZT_AUDIO_FILE_IN=path is the one recording device, whose samples come from that file as the time passes.
  const char* output_file = std::getenv("ZT_AUDIO_FILE");
  // An empty variable counts as unset, and an engine table without SetSteppedOutput is accepted.
  // The output is chosen before api.Init. The clock is passed only when the timer runs on the
  // frame clock.
  if (!world.no_audio && output_file != nullptr && *output_file != '\0' && api.SetSteppedOutput != nullptr) {
    const GameTimer* timer = GetGameTimer();
    const char* input_file = std::getenv("ZT_AUDIO_FILE_IN");
    api.SetSteppedOutput(output_file, input_file != nullptr && *input_file != '\0' ? input_file : nullptr,
                         timer != nullptr && timer->frame_clock() ? GameTimeNanos : nullptr);
  }
  // Zero flags start the engine without a device. No-audio mode asks for that from the outset, so
  // it gets no second try and does not count as silent below.
  const uint32_t flags = world.no_audio ? 0 : 8;
  // A start that fails with a device is tried once more without one, so the game runs silent.
  const bool started = CheckResult(api.Init(flags, 0)) == kQXALOk;
  if (!started && flags != 0) CheckResult(api.Init(0, 0));
  // The engine stands its silent null device in for a device that would not open; the log then says so
  // rather than report a success after the device's error.
  uint8_t fallback = 0;
  // The fallback question is put only after a successful start with a device. It bypasses
  // CheckResult, so an engine that cannot answer causes no error report.
  const bool silent = flags != 0 && (!started || (api.DeviceIsFallback != nullptr &&
                                                  api.DeviceIsFallback(&fallback) == kQXALOk && fallback != 0));
  // Set before the main bus is made, so that calls guarded by Ready() take effect while
  // CreateMainBus runs.
  world.state = kAudioInitialised;
  CreateMainBus();
  if (silent) {
    Log(log::Level::Warning,
        "Audio system initialised on the silent output: no audio device could be opened. No audio will be played.\n");
  } else {
    Log(log::Level::Info, "Audio system initialised successfully.\n");
  }
  if (world.no_audio) Log(log::Level::Warning, "Audio system is running in no-audio mode. No audio will be played.\n");
}

// The engine advances first and its notices are collected afterwards, so what this tick produced
// can go out as events in the same step. Each pop loop runs until the engine returns something
// other than kQXALOk.
void Tick() {
  SoundWorld& world = GetSoundWorld();
  if (world.state != kAudioInitialised) return;
  const QxalApi& api = Api();
  CheckResult(api.Tick());
  QXALEndedSound ended{};
  while (world.state == kAudioInitialised && CheckResult(api.PopEndedSound(&ended)) == kQXALOk) PostSoundEnded(ended);
  // The loop above also ends when the state changes, so the state is tested again before the
  // engine is called further.
  if (world.state != kAudioInitialised) return;
  DrainQueueNotifications();
  DrainGroupFiles();
  int32_t group = -1;
  while (CheckResult(api.GroupPopLoaded(&group)) == kQXALOk) PostGroupLoaded(group);
  // These are group file blocks that HandOver gave away and the engine no longer needs. They were
  // allocated as byte arrays, so delete[] is the matching release, not HostFree.
  void* block = nullptr;
  while (CheckResult(api.GroupPopReleasedData(&block)) == kQXALOk) delete[] static_cast<uint8_t*>(block);
  PollRecordings();
}

// The state changes last, so Ready() still holds while the engine shuts down. A second call finds
// another state and does nothing.
void Shutdown() {
  SoundWorld& world = GetSoundWorld();
  if (world.state != kAudioInitialised) return;
  CheckResult(Api().Shutdown());
  world.silent_queues.clear();
  world.state = kAudioShutDown;
}

// Stops recording inputs first, then the device, then the engine; OnWindowResume goes through them
// in reverse. Ready() is asked before each step, so the rest are skipped if audio stops being
// initialised in between.
void OnWindowPause() {
  const QxalApi& api = Api();
  if (Ready()) CheckResult(api.InputPauseAll());
  if (Ready()) CheckResult(api.DevicePause());
  if (Ready()) CheckResult(api.EnginePause());
}

void OnWindowResume() {
  const QxalApi& api = Api();
  if (Ready()) CheckResult(api.EngineResume());
  if (Ready()) CheckResult(api.DeviceResume());
  if (Ready()) CheckResult(api.InputResumeAll());
}

// ---- Assets and groups

int32_t AddSoundAsset(const SoundAssetDesc& desc) {
  int32_t id = -1;
  return CheckResult(Api().AssetCreate(&desc, &id)) == kQXALOk ? id : -1;
}
// The code is returned without CheckResult, here and in FreeGroup, so a failure is neither logged
// nor raised unless the caller sees to it.
int32_t FreeSoundAsset(int32_t id) { return Api().AssetFree(id); }
int32_t SetGroupAssetData(int32_t group, int32_t index, const void* data) {
  return CheckResult(Api().GroupSetAssetData(group, index, data));
}
int32_t SetAssetData(int32_t id, const void* data) { return CheckResult(Api().AssetSetData(id, data)); }
int32_t CreateGroup(const char* name, const char* path) {
  int32_t id = -1;
  return CheckResult(Api().GroupCreate(name, path, &id)) == kQXALOk ? id : -1;
}
int32_t FreeGroup(int32_t group) { return Api().GroupFree(group); }

// ---- Playback

double ClampGain(double gain) { return std::isnan(gain) ? 0.0 : std::max(gain, 0.0); }
// Exactly -1 passes through as a special value; other negatives become 0, so -0.5 and -1.5 both
// give 0.
double ClampOffset(double offset) {
  if (offset == -1.0) return offset;
  return std::isnan(offset) ? 0.0 : std::max(offset, 0.0);
}
double ClampPitch(double pitch) {
  // For a double, min() is the smallest positive normal value, not the most negative one. Zero,
  // negative and NaN pitches therefore all end just above zero.
  constexpr double kMin = std::numeric_limits<double>::min();
  return std::isnan(pitch) ? kMin : std::max(pitch, kMin);
}

void InitPlayParams(SoundPlayParams& params) { params = SoundPlayParams{}; }

// The parameters are reset first and a key that is unset leaves its default alone, so nothing
// survives from an earlier use of the same struct.
void ReadPlayParams(QXObjectBase* options, SoundPlayParams& params) {
  InitPlayParams(params);
  const auto read = [options](const char* key, auto&& apply) {
    const ztval value = options->GetOwnValue(InternName(key));
    if (!Is(value, ValueKind::Unset)) apply(value);
  };
  // The sound may be given as a resource reference or as a plain number.
  read("sound", [&](ztval v) {
    const ZTResource* resource = ValueToResource(v);
    params.sound = resource ? resource->index() : ValueToInt32(v);
  });
  read("priority", [&](ztval v) { params.priority = ValueToReal(v); });
  read("loop", [&](ztval v) { params.loop = ValueToBool(v); });
  read("gain", [&](ztval v) { params.gain = ClampGain(ValueToReal(v)); });
  read("offset", [&](ztval v) { params.offset = ClampOffset(ValueToReal(v)); });
  read("pitch", [&](ztval v) { params.pitch = ClampPitch(ValueToReal(v)); });
  bool emitter = false;
  // An emitter takes precedence: once the key is set, "position" is not read at all. The emitter's
  // own listener mask is adopted if the engine knows the emitter; an unknown one is kept in the
  // parameters without a report from here.
  read("emitter", [&](ztval v) {
    emitter = true;
    params.kind = 2;
    params.emitter = ValueToInt32(v);
    bool exists = false;
    uint32_t mask = 0;
    const QxalApi& api = Api();
    if (Ready() && api.EmitterExists(params.emitter, &exists) == kQXALOk && exists &&
        CheckResult(api.EmitterGetListenerMask(params.emitter, &mask)) == kQXALOk) {
      params.listener_mask = static_cast<int32_t>(mask);
    }
  });
  if (!emitter) {
    // The kind becomes 1 even if some coordinates are absent; those keep their defaults.
    read("position", [&](ztval v) {
      QXObjectBase* position = RequireObject(v);
      params.kind = 1;
      const auto coordinate = [position](const char* key, float& field) {
        const ztval value = position->GetOwnValue(InternName(key));
        if (!Is(value, ValueKind::Unset)) field = static_cast<float>(ValueToReal(value));
      };
      coordinate("x", params.x);
      coordinate("y", params.y);
      coordinate("z", params.z);
      coordinate("falloff_ref", params.falloff_ref);
      coordinate("falloff_max", params.falloff_max);
      coordinate("falloff_fac", params.falloff_factor);
    });
  }
  // Read last so that an explicit mask replaces the emitter's: with 1 from the emitter and 3 in
  // the options, the result is 3.
  read("listener_mask", [&](ztval v) { params.listener_mask = ValueToInt32(v); });
}

// Returns -1 when audio is not running or a streamed file cannot be found; otherwise the id the
// engine wrote, which starts out as -1.
int32_t PlaySound(const SoundPlayParams& params) {
  if (!Ready()) return -1;
  SoundWorld& world = GetSoundWorld();
  const QxalApi& api = Api();
  const char* path = nullptr;
  CheckResult(api.AudioGetStreamPath(params.sound, &path));
  // A non-null path marks a streamed sound. Its file is looked up until it has been found once,
  // then the sound is remembered and later plays skip the search. A missing file is not
  // remembered, so the next play looks again.
  if (path && !world.streamed_sounds.contains(params.sound)) {
    if (!FileExistsInSources(path)) {
      ReportError("Failed to find streamed sound with path '%s'\n", path);
      return -1;
    }
    world.streamed_sounds.insert(params.sound);
  }
  int32_t id = -1;
  CheckResult(api.AudioPlay(&params, &id));
  return id;
}

void StopSound(int32_t id) {
  if (Ready()) CheckResult(Api().AudioStop(id));
}
void PauseSound(int32_t id) {
  if (Ready()) CheckResult(Api().AudioPause(id));
}
void ResumeSound(int32_t id) {
  if (Ready()) CheckResult(Api().AudioResume(id));
}
void SetGain(int32_t id, float gain, int32_t milliseconds) {
  if (Ready()) CheckResult(Api().AudioSetGain(id, gain, milliseconds));
}
// Answers false while audio is not running, as does IsPaused, so a false from both does not prove
// that the sound has ended.
bool IsPlaying(int32_t id) {
  bool out = false;
  if (Ready()) CheckResult(Api().AudioIsPlaying(id, &out));
  return out;
}
bool IsPaused(int32_t id) {
  bool out = false;
  if (Ready()) CheckResult(Api().AudioIsPaused(id, &out));
  return out;
}

// ---- Audio groups

bool LoadGroup(int32_t group) {
  if (!Ready()) return false;
  const QxalApi& api = Api();
  int32_t count = 0;
  CheckResult(api.EngineGetNumGroups(&count));
  // Group 0 is never loaded from a file. With a count of 3, only groups 1 and 2 get past this line
  // among the non-negative numbers.
  if (group == 0 || group >= count) return false;
  int32_t state = 0;
  if (CheckResult(api.GroupGetState(group, &state)) != kQXALOk) return false;
  // Only state 0 allows a load to begin, which prevents a second read of a group that is loading,
  // loaded or unloading.
  if (state != 0) {
    const char* name = "";
    if (api.GroupGetName(group, &name) != kQXALOk || !name) name = "";
    const char* text = state == 1   ? "currently loading"
                       : state == 2 ? "already loaded"
                       : state == 3 ? "currently unloading"
                                    : "in an unknown state";
    log::GetDefaultLogger()->Log(log::Level::Verbose, "audio_group_load() -> Group '{}' is {}\n", name, text);
    return false;
  }
  auto file = std::make_unique<PendingGroupFile>();
  file->group = group;
  const char* path = nullptr;
  CheckResult(api.GroupGetFilePath(group, &path));
  file->path = path ? path : "";
  platform::FileBlock bytes = ReadFileFromSources(file->path, &file->size);
  if (!bytes) bytes = ReadBesideArchive(group, file->path, &file->size);
  if (!bytes) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Failed to load {}\n", file->path);
    return false;
  }
  // From here the block is a raw pointer that the record does not free, so each way out must
  // delete it or pass it on.
  file->block = bytes.release();
  if (!CheckFile(*file)) {
    delete[] file->block;
    return false;
  }
  // Must be set before the drain, which skips records in any other state. New records go to the
  // front of the list, so the newest file is handed over first.
  file->state = kGroupFileReady;
  SoundWorld& world = GetSoundWorld();
  file->next = std::move(world.pending_files);
  world.pending_files = std::move(file);
  DrainGroupFiles();
  return true;
}

void DrainGroupFiles() {
  // Points at the unique_ptr that owns the current record, either the list head or the previous
  // record's next field. A finished record is removed by moving its successor into that place,
  // with no special case for the head; a skipped one just moves the link on.
  std::unique_ptr<PendingGroupFile>* link = &GetSoundWorld().pending_files;
  while (*link) {
    PendingGroupFile& file = **link;
    if (file.state != kGroupFileReady) {
      link = &file.next;
      continue;
    }
    // HandOver relies on this check for its reads. A file that fails is dropped together with its
    // block, and the remaining records are still handled.
    if (CheckFile(file)) {
      HandOver(file);
    } else {
      delete[] file.block;
      file.block = nullptr;
    }
    *link = std::move(file.next);  // frees the record
  }
}

std::vector<int32_t> GetGroupAssets(int32_t group) {
  std::vector<int32_t> assets;
  if (!Ready()) return assets;
  const QxalApi& api = Api();
  int32_t count = 0;
  if (CheckResult(api.GroupGetNumAssets(group, &count)) != kQXALOk || count <= 0) return assets;
  assets.resize(static_cast<size_t>(count));
  // The list was already sized and filled with zeros, so it is emptied on failure rather than
  // returned as if 0 were an asset id. Sorting makes the result ascending whatever order the
  // engine uses.
  if (CheckResult(api.GroupGetAssets(group, assets.data(), count)) != kQXALOk) assets.clear();
  std::sort(assets.begin(), assets.end());
  return assets;
}

}  // namespace AudioInterface
}  // namespace zt
