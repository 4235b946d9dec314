// Sounds made at run time (buffer sounds, play queues, streams), recording, sync groups, emitters and the
// listener: the bridge operations and the builtins over them. A script buffer that a buffer sound or a
// queued region reads from is pinned (its reference count raised) until the engine lets it go.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <set>
#include <vector>

#include "core/log.h"
#include "core/script_errors.h"
#include "files/buffer.h"
#include "platform/os_files.h"
#include "script/binding.h"
#include "jobs/async_queue.h"
#include "sandbox/file_sources.h"
#include "audio_script/audio_bridge.h"
#include "audio_script/audio_rows.h"
#include "audio_script/sound_world.h"
#include "stdlib/ds_structures.h"

namespace zt {

namespace AudioInterface {
namespace {

// Carries script audio calls to the engine through the function table that Api() returns, and
// hands its answers back as numbers, maps or async events. The AudioInterface functions validate
// their input and keep the sound world's sets of silent queues, streamed sounds and open
// recordings in step with what the engine accepted. A pin is taken when the engine accepts a
// buffer and released when the buffer sound is freed or a queue notice is drained.
// DrainQueueNotifications and PollRecordings handle just what is waiting at the time, so they have
// to be called repeatedly. The audio_rows functions are thin script-facing wrappers with a
// fallback answer for when audio is not initialised.
constexpr int32_t kAsyncAudioRecording = 73;
constexpr int32_t kAsyncAudioPlayback = 74;
// Both rate bounds, in hertz, are inclusive: 8000 and 48000 pass, 7999 and 48001 are refused.
constexpr int32_t kMinRate = 8000;
constexpr int32_t kMaxRate = 48000;

bool Ready() { return IsInitialised(); }

// Takes an id rather than a pointer because the engine's reports carry only the id. An id that no
// longer resolves to a buffer is ignored.
void Unpin(int32_t buffer_id) {
  IBuffer* buffer = GetBuffer(buffer_id);
  if (buffer == nullptr) return;
  if (buffer->reference_count <= 0) {
    log::GetDefaultLogger()->Log(log::Level::Verbose, "Decrementing buffer ref count to less than zero\n");
  }
  --buffer->reference_count;
}

// The checks a buffer region passes before the engine reads it, in order; the first failure is reported
// under the builtin's name and ends the call. Offset and length are added in 64 bits.
IBuffer* CheckRegion(const char* builtin, const char* verb, int32_t buffer_id, int32_t offset, int32_t length,
                     int32_t format, bool check_format_and_rate, int32_t rate, int32_t channels) {
  IBuffer* buffer = GetBuffer(buffer_id);
  if (buffer == nullptr) {
    ReportError("%s: invalid buffer id: %d\n", builtin, buffer_id);
    return nullptr;
  }
  if (buffer->type == kBufferGrow) {
    ReportError("%s: unsupported buffer type (buffer_grow)\n", builtin);
    return nullptr;
  }
  // Regions are measured against used_size, the bytes actually written, and not against the
  // buffer's allocated size.
  if (buffer->used_size == 0) {
    ReportError("%s: buffer with index %d is empty\n", builtin, buffer_id);
    return nullptr;
  }
  // QueueSound passes false here, with zeros for format, rate and channels, because its queue
  // already fixed those when it was created. Only the region itself is then checked.
  if (check_format_and_rate) {
    if (format != kBufferU8 && format != kBufferS16) {
      ReportError("%s: unsupported format (use buffer_u8 or buffer_s16)\n", builtin);
      return nullptr;
    }
    if (rate < kMinRate || rate > kMaxRate) {
      ReportError("%s: unsupported sample rate (use a value between 8kHz and 48kHz)\n", builtin);
      return nullptr;
    }
  }
  if (offset < 0) {
    ReportError("%s: offset cannot be a negative value\n", builtin);
    return nullptr;
  }
  // With used_size 150, offset 100 and length 50 reach exactly the end and pass, while length 51
  // is refused. In 32 bits, offset 2147483647 plus length 1 would overflow; here it is 2147483648
  // and fails the test as it should.
  if (int64_t{offset} + int64_t{length} > int64_t{buffer->used_size}) {
    if (check_format_and_rate) {
      ReportError("%s: not enough data in buffer to %s sound with offset %d length %d\n", builtin, verb, offset,
                  length);
    } else {
      ReportError("%s: not enough data in buffer to %s sound with offset %d and length %d\n", builtin, verb, offset,
                  length);
    }
    return nullptr;
  }
  // The unsigned cast folds two tests into one: -1 becomes 4294967295 and is refused along with 3
  // and above, leaving 0, 1 and 2.
  if (check_format_and_rate && static_cast<uint32_t>(channels) > 2) {
    ReportError("%s: channels should be audio_mono, audio_stereo, or audio_3d\n", builtin);
    return nullptr;
  }
  // A negative length can slip through the sum above, since offset 10 with length -5 gives 5, so
  // this test is what stops it before the engine sees the region.
  if (length <= 0) {
    ReportError("%s: length must be greater than zero\n", builtin);
    return nullptr;
  }
  return buffer;
}

// Any format other than kBufferS16 counts as one byte, so callers must have limited the format to
// the two supported ones first.
int32_t BytesPerSample(int32_t format) { return format == kBufferS16 ? 2 : 1; }

// Turns one engine notice into a playback event whose map holds the queue, the buffer and a 1.0 or
// 0.0 shutdown flag. Unpinning is left to the caller, because it must happen for silent queues
// too.
void PostQueueNotice(const SoundQueueNotice& notice) {
  CDS_Map* map = NewDSMapSized(3);
  map->SetReal("queue_id", notice.queue_id);
  map->SetReal("buffer_id", notice.buffer_id);
  map->SetReal("queue_shutdown", notice.shutdown ? 1.0 : 0.0);
  AddAsyncHandler(std::make_unique<AsyncEvent>(kAsyncAudioPlayback, map));
}

// A stream's decoder follows its file's first bytes: "OggS" is compressed, anything else (a RIFF file)
// is not.
int32_t IsCompressedFile(const char* path) {
  std::FILE* file = platform::OpenRegularFileStream(path ? path : "");
  if (file == nullptr) return 0;
  char magic[4] = {};
  const size_t got = std::fread(magic, 1, 4, file);
  std::fclose(file);
  // A file shorter than four bytes, like one that could not be opened, counts as not compressed.
  // The test on got comes first, so a partial read never reaches the comparison.
  return got == 4 && std::memcmp(magic, "OggS", 4) == 0 ? 1 : 0;
}

}  // namespace

int32_t CreateBufferSound(int32_t buffer_id, int32_t format, int32_t rate, int32_t offset, int32_t length,
                          int32_t channels) {
  if (!Ready()) return -1;
  IBuffer* buffer = CheckRegion("audio_create_buffer_sound", "create", buffer_id, offset, length, format, true, rate,
                                channels);
  if (buffer == nullptr) return -1;
  // The id starts at -1 and is what decides success below, so a refused creation returns -1 and
  // leaves the buffer's count untouched.
  int32_t id = -1;
  // The engine receives the buffer's own data pointer together with its id. The id comes back from
  // BufferSoundFree, which is how the matching pin is found again.
  CheckResult(Api().BufferSoundCreate(buffer->data, buffer_id, BytesPerSample(format), rate, offset, length,
                                      channels, &id));
  if (id != -1) ++buffer->reference_count;
  return id;
}

bool FreeBufferSound(int32_t id) {
  if (!Ready()) return false;
  // The engine fills this in with the buffer the sound was reading from. If it is still -1
  // afterwards there is no pin to release, and the call answers false.
  int32_t buffer_id = -1;
  CheckResult(Api().BufferSoundFree(id, &buffer_id));
  if (buffer_id == -1) return false;
  Unpin(buffer_id);
  return true;
}

// Checks channels, then rate, then format, and reports only the first failure. Every region queued
// later is read with the values fixed here.
int32_t CreatePlayQueue(int32_t format, int32_t rate, int32_t channels, int32_t notify) {
  if (!Ready()) return -1;
  if (static_cast<uint32_t>(channels) > 2) {
    ReportError("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d\n");
    return -1;
  }
  if (rate < kMinRate || rate > kMaxRate) {
    ReportError("audio_create_play_queue: unsupported sample rate (use a value between 8kHz and 48kHz)\n");
    return -1;
  }
  if (format != kBufferU8 && format != kBufferS16) {
    ReportError("audio_create_play_queue: unsupported format (use buffer_u8 or buffer_s16)\n");
    return -1;
  }
  // The engine always reports finished regions, since each one unpins its buffer; without notify the
  // reports post no script event.
  int32_t id = -1;
  CheckResult(Api().QueueCreate(BytesPerSample(format), rate, channels, 1, &id));
  // The set holds the exceptions, the queues created with notify 0; a queue that is not in it
  // posts events.
  if (id != -1 && notify == 0) GetSoundWorld().silent_queues.insert(id);
  return id;
}

// Pins the buffer once per accepted region. Queuing the same buffer three times raises its count
// by three, and it takes three notices in DrainQueueNotifications to bring it back down.
int32_t QueueSound(int32_t queue, int32_t buffer_id, int32_t offset, int32_t length) {
  if (!Ready()) return -1;
  IBuffer* buffer = CheckRegion("audio_queue_sound", "queue", buffer_id, offset, length, 0, false, 0, 0);
  if (buffer == nullptr) return -1;
  int32_t id = -1;
  CheckResult(Api().QueueBuffer(queue, buffer->data, buffer_id, offset, length, &id));
  if (id != -1) ++buffer->reference_count;
  return id;
}

// Fetches the waiting notices of all queues in one batch, releases one pin for each and then posts
// the script events. Until this runs, buffers of finished regions stay pinned.
void DrainQueueNotifications() {
  if (!Ready()) return;
  const QxalApi& api = Api();
  int32_t count = 0;
  if (CheckResult(api.QueueGetEventCount(&count)) != kQXALOk || count <= 0) return;
  // The engine writes into this array without being given its length, so it must have room for the
  // count just reported.
  std::vector<SoundQueueNotice> notices(static_cast<size_t>(count));
  CheckResult(api.QueueGetEvents(notices.data()));
  const std::set<int32_t>& silent = GetSoundWorld().silent_queues;
  for (const SoundQueueNotice& notice : notices) {
    // Unpinning comes before the silent test and does not depend on it. Skipping it for silent
    // queues would leave their buffers pinned for good.
    Unpin(notice.buffer_id);
    if (!silent.contains(notice.queue_id)) PostQueueNotice(notice);
  }
}

bool FreePlayQueue(int32_t queue) {
  if (!Ready()) return false;
  if (CheckResult(Api().QueueFree(queue)) != kQXALOk) return false;
  // The drain has to run while the queue is still listed as silent. If the erase came first, its
  // last notices would be posted to scripts that never asked for them.
  DrainQueueNotifications();
  GetSoundWorld().silent_queues.erase(queue);
  return true;
}

// Zero can mean an empty queue, a queue the engine refuses or audio that is not initialised; the
// caller cannot tell them apart.
int32_t GetQueueLength(int32_t queue) {
  int32_t count = 0;
  if (Ready()) CheckResult(Api().QueueGetNumBuffers(queue, &count));
  return count;
}

int32_t CreateStream(const char* name) {
  if (!Ready()) return -1;
  char path[1024];
  // Two conditions must hold: the name resolves to a path that fits the 1024-byte array, and a
  // file of that name exists in the sources. Either failure gives the same message.
  if (ResolvePathInSources(path, sizeof(path), name) != 0 || !FileExistsInSources(name)) {
    ReportError("audio_create_stream: could not find file '%s'\n", name);
    return -1;
  }
  // Only a regular file streams: a folder, a named pipe or a device is refused here, before the engine
  // would open it.
  std::string reason;
  // The descriptor serves only as a test and is closed straight away, since the engine is given
  // the path and not the descriptor.
  const int fd = platform::OpenRegularFile(path, &reason);
  if (fd < 0) {
    ReportError("audio_create_stream: could not open file '%s': %s\n", name, reason.c_str());
    return -1;
  }
  ::close(fd);
  int32_t id = -1;
  // The decoder choice reads the file's first bytes before the engine call is made. The id joins
  // streamed_sounds only on success, so the set never gains the -1 of a refused stream.
  if (CheckResult(Api().StreamCreate(path, IsCompressedFile(path), &id)) == kQXALOk) {
    GetSoundWorld().streamed_sounds.insert(id);
  }
  return id;
}

// Answers 1 on success and -1 otherwise. When the engine refuses, the id stays in streamed_sounds,
// because the stream may still exist there.
int32_t DestroyStream(int32_t id) {
  if (!Ready()) return -1;
  if (CheckResult(Api().StreamFree(id, 0)) != kQXALOk) return -1;
  GetSoundWorld().streamed_sounds.erase(id);
  return 1;
}

// The engine's handle is unsigned and is stored that way in recordings. The signed value returned
// has the same bits, so the cast in StopRecording finds the same entry again.
int32_t StartRecording(int32_t device) {
  if (!Ready()) return -1;
  uint32_t handle = 0;
  if (CheckResult(Api().InputOpen(device, &handle)) != kQXALOk) return -1;
  GetSoundWorld().recordings.insert(handle);
  return static_cast<int32_t>(handle);
}

// Success is 0 here, unlike DestroyStream, which answers 1. A handle the engine refuses to close
// stays in the set.
int32_t StopRecording(int32_t handle) {
  if (!Ready()) return -1;
  if (CheckResult(Api().InputClose(static_cast<uint32_t>(handle))) != kQXALOk) return -1;
  GetSoundWorld().recordings.erase(static_cast<uint32_t>(handle));
  return 0;
}

// Moves the waiting input of each open recording into a new buffer of its own and posts one
// recording event per buffer. A recording with nothing available produces no buffer and no event.
void PollRecordings() {
  if (!Ready()) return;
  const QxalApi& api = Api();
  // A copy: a handle the engine no longer knows (its device went away) is dropped from the set.
  const std::set<uint32_t> handles = GetSoundWorld().recordings;
  // Walking the copy is what makes the erase below possible; erasing the current element of the
  // set being walked would invalidate the loop's iterator.
  for (const uint32_t handle : handles) {
    int32_t available = 0;
    const int32_t code = CheckResult(api.InputGetAvailable(handle, &available));
    if (code == kQXALUnknownHandle) GetSoundWorld().recordings.erase(handle);
    if (code != kQXALOk || available <= 0) continue;
    const int32_t buffer_id = BufferTable::Create(available, kBufferFast, 0);
    IBuffer* buffer = GetBuffer(buffer_id);
    if (CheckResult(api.InputRead(handle, buffer->data, available)) != kQXALOk) {
      log::GetDefaultLogger()->Log(log::Level::Verbose, "Error: Failed to fetch data for audio input handle {}\n",
                                   handle);
      // No event will carry this buffer's id, so it has to be freed here or nothing would release
      // it. The return also ends this poll for the handles after it.
      BufferTable::Free(buffer_id);
      return;
    }
    // The engine wrote straight into the data, so the used size is set by hand. CheckRegion
    // measures against it, and refuses a buffer whose used size is 0 as empty.
    buffer->used_size = std::min(static_cast<uint32_t>(available), buffer->size);
    CDS_Map* map = NewDSMapSized(3);
    map->SetReal("buffer_id", buffer_id);
    map->SetReal("channel_index", handle);
    map->SetReal("data_len", available);
    // The buffer's id goes to the event as well as into the map, so this function does not free it
    // after a successful read.
    AddAsyncHandler(std::make_unique<BufferOwningAsyncEvent>(kAsyncAudioRecording, map, buffer_id));
  }
}

}  // namespace AudioInterface

namespace audio_rows {
namespace {

using namespace AudioInterface;

// Arguments the script left out read as undefined, so callers can treat a missing argument and an
// explicit undefined alike.
ztval Arg(int32_t argc, const ztval* argv, int32_t i) { return i < argc ? argv[i] : kUndefinedValue; }

// A call that only reports through the policy.
template <auto Call, class... A>
void Engine(A... args) {
  // Call is a pointer to a member of the engine's function table, fixed at compile time. The
  // arguments are forwarded in order, so each wrapper must list them as the engine expects.
  if (Ready()) CheckResult((Api().*Call)(args...));
}

// A getter: the default when not initialised or when the engine refuses.
template <class T, auto Call, class... A>
T EngineGet(T fallback, A... args) {
  // The result starts as the fallback and its address is passed as the last argument. Whatever the
  // engine does not overwrite is therefore the fallback.
  T out = fallback;
  if (Ready()) CheckResult((Api().*Call)(args..., &out));
  return out;
}

}  // namespace

// ---- Buffer sounds, play queues and streams

double audio_create_buffer_sound(AssetId buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                 int32_t channels) {
  return CreateBufferSound(buffer.value, format, rate, offset, length, channels);
}
double audio_free_buffer_sound(AssetId id) {
  return FreeBufferSound(id.value) ? 1.0 : 0.0;
}
// Queues made by scripts always ask for events; notify 0 can only come from callers of
// CreatePlayQueue itself.
double audio_create_play_queue(int32_t format, int32_t rate, int32_t channels) {
  return CreatePlayQueue(format, rate, channels, 1);
}
double audio_free_play_queue(AssetId queue) {
  return FreePlayQueue(queue.value) ? 1.0 : 0.0;
}
double audio_queue_sound(AssetId queue, AssetId buffer, int32_t offset, int32_t length) {
  const int32_t queue_id = queue.value;
  return QueueSound(queue_id, buffer.value, offset, length);
}
// The view is copied into a string to get a terminated one. That temporary lives until the whole
// call has returned, so the pointer stays valid throughout CreateStream.
double audio_create_stream(QXString* filename) {
  return CreateStream(std::string(filename->view()).c_str());
}
double audio_destroy_stream(AssetId id) {
  return DestroyStream(id.value);
}

// ---- Recording

double audio_get_recorder_count() {
  return EngineGet<int32_t, &QxalApi::InputGetDeviceCount>(0);
}

// Only the name and index depend on the device; format, rate and channels are the same fixed
// values for each one. A device the engine refuses gives null instead of a map.
ztval audio_get_recorder_info(AssetId device) {
  const int32_t index = device.value;
  const char* name = nullptr;
  if (!Ready() || CheckResult(Api().InputGetDeviceName(index, &name)) != kQXALOk) return kNullValue;
  CDS_Map* map = NewDSMapSized(5);
  map->SetString("name", name ? name : "");
  map->SetReal("index", index);
  map->SetReal("data_format", kBufferS16);
  map->SetReal("sample_rate", 16000);
  map->SetReal("channels", 0);
  return MakeTaggedNativeValue(map);
}

double audio_start_recording(AssetId device) {
  return StartRecording(device.value);
}
double audio_stop_recording(AssetId handle) {
  return StopRecording(handle.value);
}

// ---- Sync groups

double audio_create_sync_group(bool looping) {
  return EngineGet<int32_t, &QxalApi::SyncGroupCreate>(-1, looping ? 1 : 0);
}
void audio_destroy_sync_group(AssetId group) {
  Engine<&QxalApi::SyncGroupFree>(group.value);
}
double audio_play_in_sync_group(ztval group, ztval sound) {
  // The sound is converted before the group, so if both are bad, the sound's conversion is the one
  // that fails first.
  const int32_t asset = RawId(sound);
  return EngineGet<int32_t, &QxalApi::SyncGroupAddAsset>(-1, RawId(group), asset);
}
void audio_start_sync_group(AssetId group) {
  Engine<&QxalApi::SyncGroupPlay>(group.value);
}
void audio_stop_sync_group(AssetId group) {
  Engine<&QxalApi::SyncGroupStop>(group.value);
}
void audio_pause_sync_group(AssetId group) {
  Engine<&QxalApi::SyncGroupPause>(group.value);
}
void audio_resume_sync_group(AssetId group) {
  Engine<&QxalApi::SyncGroupResume>(group.value);
}
double audio_sync_group_get_track_pos(AssetId group) {
  return EngineGet<float, &QxalApi::SyncGroupGetPosition>(0.0f, group.value);
}
bool audio_sync_group_is_playing(AssetId group) {
  return EngineGet<bool, &QxalApi::SyncGroupIsPlaying>(false, group.value);
}
bool audio_sync_group_is_paused(AssetId group) {
  return EngineGet<bool, &QxalApi::SyncGroupIsPaused>(false, group.value);
}
void audio_sync_group_debug(ztval) {}

// ---- Emitters

double audio_emitter_create() {
  return EngineGet<int32_t, &QxalApi::EmitterCreate>(-1);
}
void audio_emitter_free(AssetId emitter) {
  Engine<&QxalApi::EmitterFree>(emitter.value);
}
bool audio_emitter_exists(AssetId emitter) {
  return EngineGet<bool, &QxalApi::EmitterExists>(false, emitter.value);
}
void audio_emitter_position(AssetId emitter, double x, double y, double z) {
  Engine<&QxalApi::EmitterSetPosition>(emitter.value, x, y, z);
}
void audio_emitter_velocity(AssetId emitter, double vx, double vy, double vz) {
  Engine<&QxalApi::EmitterSetVelocity>(emitter.value, vx, vy, vz);
}
ztval audio_emitter_gain(int32_t argc, const ztval* argv) {
  // The arguments are converted from last to first, which decides which one fails first when
  // several are bad. A missing or undefined time becomes 0.
  const ztval time_word = Arg(argc, argv, 2);
  const int32_t time = Is(time_word, ValueKind::Undefined) ? 0 : ValueToInt32(time_word);
  const double gain = ValueToReal(Arg(argc, argv, 1));
  const int32_t emitter = RawId(Arg(argc, argv, 0));
  Engine<&QxalApi::EmitterSetGain>(emitter, gain, time);
  return kUndefinedValue;
}
void audio_emitter_pitch(AssetId emitter, double pitch) {
  Engine<&QxalApi::EmitterSetPitch>(emitter.value, pitch);
}
void audio_emitter_falloff(AssetId emitter, double falloff_ref, double falloff_max, double falloff_factor) {
  Engine<&QxalApi::EmitterSetFalloff>(emitter.value, falloff_ref, falloff_max, falloff_factor);
}
double audio_emitter_get_gain(AssetId emitter) {
  return EngineGet<float, &QxalApi::EmitterGetGain>(0.0f, emitter.value);
}
double audio_emitter_get_pitch(AssetId emitter) {
  // The fallback is 1.0, unlike the 0.0 used for gain, so without audio an emitter reads as having
  // unchanged pitch.
  return EngineGet<float, &QxalApi::EmitterGetPitch>(1.0f, emitter.value);
}
template <int Axis>
double audio_emitter_get_position(AssetId emitter) {
  // The engine fills all three components in one call and Axis picks one: 0 is x, 1 is y, 2 is z.
  // Without audio the answer is 0.
  float xyz[3] = {};
  if (Ready()) CheckResult(Api().EmitterGetPosition(emitter.value, xyz));
  return xyz[Axis];
}
template <int Axis>
double audio_emitter_get_velocity(AssetId emitter) {
  float xyz[3] = {};
  if (Ready()) CheckResult(Api().EmitterGetVelocity(emitter.value, xyz));
  return xyz[Axis];
}
// The template bodies are visible only in this source file, so each axis used elsewhere must be
// instantiated here or the program will not link.
template double audio_emitter_get_position<0>(AssetId);
template double audio_emitter_get_position<1>(AssetId);
template double audio_emitter_get_position<2>(AssetId);
template double audio_emitter_get_velocity<0>(AssetId);
template double audio_emitter_get_velocity<1>(AssetId);
template double audio_emitter_get_velocity<2>(AssetId);

double audio_emitter_get_listener_mask(AssetId emitter) {
  return EngineGet<uint32_t, &QxalApi::EmitterGetListenerMask>(1u, emitter.value);
}
void audio_emitter_set_listener_mask(AssetId emitter, int32_t mask) {
  // The cast keeps the bits, so a script's -1 becomes 4294967295 with all 32 bits set. The getters
  // return masks as unsigned values, so such a mask reads back as 4294967295 and not -1.
  Engine<&QxalApi::EmitterSetListenerMask>(emitter.value, static_cast<uint32_t>(mask));
}

// ---- The listener

void audio_listener_position(double x, double y, double z) {
  // The calls without a listener argument act on listener 0; the audio_listener_set_ forms below
  // reach any listener by index.
  Engine<&QxalApi::ListenerSetPosition>(0, x, y, z);
}
void audio_listener_velocity(double vx, double vy, double vz) {
  Engine<&QxalApi::ListenerSetVelocity>(0, vx, vy, vz);
}
void audio_listener_orientation(double lookat_x, double lookat_y, double lookat_z, double up_x, double up_y,
                                double up_z) {
  Engine<&QxalApi::ListenerSetOrientation>(0, lookat_x, lookat_y, lookat_z, up_x, up_y, up_z);
}
void audio_listener_set_position(AssetId listener, double x, double y, double z) {
  Engine<&QxalApi::ListenerSetPosition>(listener.value, x, y, z);
}
void audio_listener_set_velocity(AssetId listener, double vx, double vy, double vz) {
  Engine<&QxalApi::ListenerSetVelocity>(listener.value, vx, vy, vz);
}
void audio_listener_set_orientation(AssetId listener, double lookat_x, double lookat_y, double lookat_z,
                                    double up_x, double up_y, double up_z) {
  Engine<&QxalApi::ListenerSetOrientation>(listener.value, lookat_x, lookat_y, lookat_z, up_x, up_y, up_z);
}

ztval audio_listener_get_data(AssetId listener) {
  const int32_t index = listener.value;
  SoundListenerData data;
  if (!Ready() || CheckResult(Api().ListenerGetData(index, &data)) != kQXALOk) return kNullValue;
  // The key order must match the order of the engine's values array: position, velocity, look-at,
  // up. The loop pairs them purely by index, so values[3] is stored as "vx".
  static constexpr const char* kKeys[12] = {"x",        "y",        "z",        "vx",   "vy",   "vz",
                                            "lookat_x", "lookat_y", "lookat_z", "up_x", "up_y", "up_z"};
  CDS_Map* map = NewDSMapSized(12);
  for (int i = 0; i < 12; ++i) map->SetReal(kKeys[i], data.values[i]);
  return MakeTaggedNativeValue(map);
}

ztval audio_get_listener_info(AssetId listener) {
  const int32_t index = listener.value;
  const char* name = nullptr;
  uint32_t mask = 0;
  int32_t reported = 0;
  if (!Ready() || CheckResult(Api().ListenerGetInfo(index, &name, &mask, &reported)) != kQXALOk) return kNullValue;
  CDS_Map* map = NewDSMapSized(3);
  map->SetString("name", name ? name : "");
  map->SetReal("mask", mask);
  // This is the index the engine reports, not the one the script asked with.
  map->SetReal("index", reported);
  return MakeTaggedNativeValue(map);
}

double audio_get_listener_mask() {
  return EngineGet<uint32_t, &QxalApi::EngineGetListenerMask>(0u);
}
void audio_set_listener_mask(int32_t mask) {
  Engine<&QxalApi::EngineSetListenerMask>(static_cast<uint32_t>(mask));
}
double audio_get_listener_count() {
  return EngineGet<int32_t, &QxalApi::ListenerGetCount>(0);
}
void audio_falloff_set_model(int32_t model) {
  Engine<&QxalApi::EngineSetFalloffModel>(static_cast<uint32_t>(model));
}

}  // namespace audio_rows
}  // namespace zt
