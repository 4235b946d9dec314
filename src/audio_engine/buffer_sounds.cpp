// Buffer sounds (PCM bytes the caller owns, played without a copy), play queues (buffer sounds played one
// after another on one voice, each reported once played) and streams (sound files named at run time, decoded
// while they play): their calls of the flat API, the tick step that reports played queue buffers, and what
// goes with the engine at shutdown.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "audio_engine/audio_engine.h"
#include "audio_engine/audio_world.h"
#include "audio_engine/conventions.h"
#include "audio_engine/error_texts.h"
#include "audio_engine/sound_instances.h"
#include "audio_engine/source_layer.h"
#include "audio_engine/stream_registry.h"
#include "audio_engine/streams.h"

namespace zt {
namespace {

// Each kind of asset has its own id range, and an id is the base plus the table slot: buffer sound
// slot 2 is id 100002, queue slot 0 is 200000. The bases are also what turns an id back into a
// slot, so the same constant must be used in both directions.
constexpr int32_t kBufferSoundBase = 100000;
constexpr int32_t kQueueBase = 200000;
constexpr int32_t kStreamBase = 300000;
constexpr const char* kUnknownBufferSound = "Index did not map to an existing buffer sound\n";
constexpr const char* kUnknownQueue = "Index did not map to an existing audio queue\n";
constexpr const char* kUnknownStream = "Index did not map to an existing audio stream\n";

SoundTables& Tables() { return GetAudioWorld().sounds; }
const HostHooks& Hooks() { return GetAudioWorld().hooks; }
int32_t NullOut() { return ReportError(kQXALNullArgument, audio_texts::kNullParameter); }

// The first empty slot of a table, else a new one at its end.
size_t TakeSlot(std::vector<std::unique_ptr<SoundAsset>>& table) {
  // Reusing the first hole means that a freed id comes back: after 100001 is freed, the next
  // buffer sound gets 100001 again. The slot is not reserved by this call; it stays null until the
  // caller stores a record in it, so a second call before that would return the same slot.
  for (size_t i = 0; i < table.size(); ++i)
    if (!table[i]) return i;
  table.emplace_back();
  return table.size() - 1;
}

// The record in a table for an id of its range; null for an id outside the table or an empty slot.
SoundAsset* InTable(std::vector<std::unique_ptr<SoundAsset>>& table, int32_t base, int32_t id) {
  // Widened to 64 bits because subtracting the base from a very negative id would overflow 32
  // bits. An id below the base then simply gives a negative slot and is refused.
  const int64_t slot = static_cast<int64_t>(id) - base;
  if (slot < 0 || slot >= static_cast<int64_t>(table.size()) || slot >= kAssetTableSpan) return nullptr;
  return table[static_cast<size_t>(slot)].get();
}

// Every sound instance of the asset ends at once.
void StopInstancesOf(int32_t asset_id) {
  AudioEngine* engine = GetAudioEngine();
  if (!engine) return;
  for (auto& instance : engine->instances)
    if (instance && instance->asset_id == asset_id) StopSoundInstance(*instance, true);
}

// An asset record's own resources: its AL buffer and its gain ramp.
void DestroyAsset(SoundAsset& asset) {
  // Queues and streams come through here too; a record whose al_buffer is 0 skips the AL calls.
  // Setting the name to 0 afterwards keeps a second call from deleting the buffer twice.
  if (asset.al_buffer != 0 && qxalIsBuffer(asset.al_buffer)) {
    qxalDeleteBuffers(1, &asset.al_buffer);
    CheckALError(Hooks(), "Deleting buffer", __FILE__, "DestroyAsset", __LINE__);
  }
  asset.al_buffer = 0;
  // The ramp is found by the address of the gain inside the record, so this has to run before the
  // record is freed, or the ramp list would keep a pointer into freed memory. Without an engine
  // there is no list to clear.
  if (AudioEngine* engine = GetAudioEngine()) engine->gain_ramps.remove(&asset.gain);
}

// Both arguments are codes, not sizes: format 1 selects 8-bit samples and any other value 16-bit,
// while channels 1 selects stereo and any other value mono. So format 0 with channels 1 gives
// AL_FORMAT_STEREO16. The frame arithmetic in QXAL_BufferSoundCreate must follow the same reading.
uint32_t BufferFormat(int32_t format, int32_t channels) {
  const bool eight_bit = format == 1;
  if (channels == 1) return eight_bit ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
  return eight_bit ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
}

}  // namespace

// Finds by table position, not by start time, and skips empty slots and finished records. The
// pointer belongs to the engine's instance table.
SoundInstanceRecord* FirstUnfinishedOf(AudioEngine& engine, int32_t asset_id) {
  for (auto& instance : engine.instances)
    if (instance && instance->asset_id == asset_id && !instance->finished) return instance.get();
  return nullptr;
}

// ---- Buffer sounds

int32_t QXAL_BufferSoundCreate(const void* data, int32_t user_value, int32_t format, int32_t sample_rate,
                               int32_t offset, int32_t length, int32_t channels, int32_t* out_id) {
  if (!out_id) return NullOut();
  // The slot is picked before anything can fail, so every failure after this point goes through
  // the fail lambda, which puts the table back.
  auto& table = Tables().buffer_sounds;
  const size_t slot = TakeSlot(table);
  const int32_t id = kBufferSoundBase + static_cast<int32_t>(slot);
  const auto fail = [&](const char* text) {
    table[slot].reset();
    // Only a slot at the very end is removed, so a failed call does not leave the table longer; a
    // hole in the middle just stays empty, because popping there would shift no ids but drop
    // someone else's record.
    if (slot + 1 == table.size()) table.pop_back();
    return ReportError(kQXALFailed, "%s", text);
  };
  uint32_t buffer = 0;
  qxalGenBuffers(1, &buffer);
  if (!data || offset < 0) {  // nothing a buffer could point into
    qxalDeleteBuffers(1, &buffer);
    CheckALError(Hooks(), "Deleting buffer", __FILE__, "QXAL_BufferSoundCreate", __LINE__);
    return fail("Failed to buffer the given data\n");
  }
  // Both tests are needed: the error check reports what AL raised, and the test for 0 catches a
  // name that was never written.
  if (CheckALError(Hooks(), "Generating buffer", __FILE__, "QXAL_BufferSoundCreate", __LINE__) != 0 || buffer == 0)
    return fail("Failed to generate an audio buffer for a buffer sound\n");
  const uint32_t al_format = BufferFormat(format, channels);
  // The AL buffer refers to the caller's bytes from offset on, so that memory has to stay valid
  // and in place until the buffer sound is freed.
  qxalBufferData(buffer, al_format, static_cast<const uint8_t*>(data) + offset, length, sample_rate);
  if (CheckALError(Hooks(), "Buffering data", __FILE__, "QXAL_BufferSoundCreate", __LINE__) != 0) {
    qxalDeleteBuffers(1, &buffer);
    CheckALError(Hooks(), "Deleting buffer", __FILE__, "QXAL_BufferSoundCreate", __LINE__);
    return fail("Failed to buffer the given data\n");
  }
  auto asset = std::make_unique<SoundAsset>();
  asset->al_buffer = buffer;
  asset->gain.Init(1.0f);
  // Turns the channels code into a real count, matching BufferFormat: code 1 becomes 2 channels,
  // anything else 1.
  asset->channel_count = channels == 1 ? 2 : 1;
  asset->sample_rate = sample_rate;
  const int32_t bytes_per_sample = format == 1 ? 1 : 2;
  // Length is in bytes and is divided by the size of one whole frame, dropping any incomplete
  // frame at the end. With 176400 bytes of 16-bit stereo at 44100 Hz, a frame is 4 bytes, which
  // gives 44100 frames and a duration of 1 second.
  const int32_t frames = length / (bytes_per_sample * asset->channel_count);
  asset->duration = static_cast<double>(static_cast<float>(frames) / static_cast<float>(sample_rate));
  asset->user_value = user_value;
  char name[32];
  std::snprintf(name, sizeof(name), "buffer sound: %d", id);
  asset->name = name;
  // The record enters the table only when it is complete, so the error paths above never leave a
  // half-filled one behind.
  table[slot] = std::move(asset);
  *out_id = id;
  return kQXALOk;
}

// Hands back the user value given at creation, which lets the caller find and release the memory
// it lent. CollectPlayedQueueBuffers relies on the same value to fill in its events.
int32_t QXAL_BufferSoundFree(int32_t id, int32_t* out_user_value) {
  if (!out_user_value) return NullOut();
  auto& table = Tables().buffer_sounds;
  SoundAsset* asset = InTable(table, kBufferSoundBase, id);
  if (!asset) return ReportError(kQXALUnknownHandle, "%s", kUnknownBufferSound);
  // Instances end first because OpenAL refuses to delete a buffer that is still attached to a
  // source.
  StopInstancesOf(id);
  *out_user_value = asset->user_value;
  DestroyAsset(*asset);
  // The subtraction needs no range check here, since InTable has already accepted the id. The slot
  // is emptied rather than erased, so that the ids of later slots stay the same.
  table[static_cast<size_t>(id - kBufferSoundBase)].reset();
  return kQXALOk;
}

// ---- Play queues

int32_t QXAL_QueueCreate(int32_t format, int32_t sample_rate, int32_t channels, int32_t events, int32_t* out_id) {
  if (!out_id) return NullOut();
  auto& table = Tables().queues;
  const size_t slot = TakeSlot(table);
  const int32_t id = kQueueBase + static_cast<int32_t>(slot);
  auto queue = std::make_unique<SoundAsset>();
  queue->gain.Init(1.0f);
  queue->sample_rate = sample_rate;
  queue->queue_format = format;
  // Format, rate and channels are kept as the raw codes and passed on to QXAL_BufferSoundCreate
  // for each buffer, so all buffers of one queue share a layout.
  queue->queue_channels = channels;
  queue->is_queue = true;
  // Only the lowest bit counts: 1 and 3 turn events on, 0 and 2 leave them off. Played buffers are
  // freed either way.
  queue->queue_events = (events & 1) != 0;
  table[slot] = std::move(queue);
  LogMessage(Hooks(), 5, "create queue %d\n", id);
  *out_id = id;
  return kQXALOk;
}

// Takes the names of the buffers a voice's source has finished with, frees the buffer sound behind
// each and, if the queue wants events, records one event per name in playing order. A null
// instance or a missing engine or context makes it do nothing, so callers can pass on a failed
// lookup unchecked.
void CollectPlayedQueueBuffers(SoundInstanceRecord* instance, int32_t queue_id, bool shutdown) {
  AudioEngine* engine = GetAudioEngine();
  if (!instance || !engine || !engine->context) return;
  const SoundAsset* asset = FindAnyAsset(instance->asset_id);
  const bool events = asset && asset->queue_events;
  ALCcontext_struct& context = *engine->context;
  // The FIFO table belongs to the context and is read and emptied under the context's mutex.
  HostLock lock(engine->hooks, context.mutex);
  std::deque<uint32_t> played;
  // Swapping the list into a local one empties the stored FIFO in the same step, so a name is
  // reported once even though this runs repeatedly.
  if (const auto found = context.processed_fifos.find(InstanceSource(*instance)); found != context.processed_fifos.end())
    played.swap(found->second);
  auto& buffer_sounds = Tables().buffer_sounds;
  for (const uint32_t name : played) {
    // The value stays -1 when no buffer sound owns the name; an event is still recorded, so the
    // count of events matches the count of played buffers.
    int32_t value = -1;
    for (size_t slot = 0; slot < buffer_sounds.size(); ++slot) {
      if (!buffer_sounds[slot] || buffer_sounds[slot]->al_buffer != name) continue;
      // Frees the record and writes its user value in one call. The break that follows is enough
      // because one AL buffer name belongs to one record.
      QXAL_BufferSoundFree(kBufferSoundBase + static_cast<int32_t>(slot), &value);
      break;
    }
    if (IsQueueId(instance->asset_id) && events)
      Tables().queue_events.push_back({queue_id, value, static_cast<uint8_t>(shutdown ? 1 : 0)});
  }
}

// Visits each live queue and collects from its unfinished voice. A queue that has none passes
// null, which the collecting call ignores.
void CollectPlayQueues(AudioEngine& engine) {
  auto& queues = Tables().queues;
  for (size_t slot = 0; slot < queues.size(); ++slot) {
    if (!queues[slot]) continue;
    const int32_t id = kQueueBase + static_cast<int32_t>(slot);
    CollectPlayedQueueBuffers(FirstUnfinishedOf(engine, id), id, false);
  }
}

int32_t QXAL_QueueFree(int32_t queue_id) {
  auto& table = Tables().queues;
  SoundAsset* queue = InTable(table, kQueueBase, queue_id);
  if (!queue) return ReportError(kQXALUnknownHandle, "%s", kUnknownQueue);
  if (SoundInstanceRecord* voice = queue->queue_voice) {
    // Playing then stopping at once counts every queued buffer as played.
    const uint32_t source = InstanceSource(*voice);
    qxalSourcePlay(source);
    CheckALError(Hooks(), "Playing source", __FILE__, "QXAL_QueueFree", __LINE__);
    // Must come after the play call, because in OpenAL a source that was never started does not
    // turn its queued buffers into processed ones when stopped.
    qxalSourceStopNow(source);
    CheckALError(Hooks(), "Stopping source", __FILE__, "QXAL_QueueFree", __LINE__);
    // Collected before the instance is ended, while the record still leads to its source. These
    // events carry 1 in their last field, where those from the tick carry 0.
    CollectPlayedQueueBuffers(voice, queue_id, true);
    StopSoundInstance(*voice, true);
  }
  DestroyAsset(*queue);
  table[static_cast<size_t>(queue_id - kQueueBase)].reset();
  return kQXALOk;
}

// Wraps the caller's bytes in a new buffer sound and appends it to the queue's voice, making that
// voice first when the queue has none or the last one has finished. The id written out is that of
// the playing instance, not of the buffer sound, so successive calls on one voice give the same
// id.
int32_t QXAL_QueueBuffer(int32_t queue_id, const void* data, int32_t user_value, int32_t offset, int32_t length,
                         int32_t* out_sound_id) {
  if (!out_sound_id) return NullOut();
  SoundAsset* queue = InTable(Tables().queues, kQueueBase, queue_id);
  if (!queue) return ReportError(kQXALUnknownHandle, "%s", kUnknownQueue);
  // The result of the create call is judged through this id: it stays -1 if creation fails, and
  // the lookup below then finds nothing.
  int32_t buffer_id = -1;
  QXAL_BufferSoundCreate(data, user_value, queue->queue_format, queue->sample_rate, offset, length,
                         queue->queue_channels, &buffer_id);
  const SoundAsset* buffer = FindAnyAsset(buffer_id);
  if (!buffer) return ReportError(kQXALFailed, "Failed to create a buffer sound from a given buffer\n");
  AudioEngine* engine = GetAudioEngine();
  // A finished record no longer plays for this queue, so it is replaced in the same way as a
  // missing one.
  if (!queue->queue_voice || queue->queue_voice->finished) {
    SoundPlayConfig config;
    config.Init(queue_id, 10.0, false);
    SoundInstanceRecord* record = engine ? GetSoundSourceToPlay(*engine, queue_id, config.priority) : nullptr;
    if (!record) return ReportError(kQXALFailed, "Failed to reserve a voice for an audio queue\n");
    CreateInstance(*engine, *record, config);
    queue->queue_voice = record;
  }
  const uint32_t source = InstanceSource(*queue->queue_voice);
  qxalSourceQueueBuffers(source, 1, &buffer->al_buffer);
  CheckALError(Hooks(), "Queueing source buffer", __FILE__, "QXAL_QueueBuffer", __LINE__);
  // Looping has to be off on a queue: a looping OpenAL source repeats its whole queue and does not
  // mark buffers as processed, so nothing would be collected.
  qxalSourcei(source, AL_LOOPING, 0);
  CheckALError(Hooks(), "Setting source loop state", __FILE__, "QXAL_QueueBuffer", __LINE__);
  *out_sound_id = queue->queue_voice->id;
  return kQXALOk;
}

// Counts what is attached to the voice's AL source at the moment. The result is 0 when the engine
// is absent or the queue has no unfinished voice.
int32_t QXAL_QueueGetNumBuffers(int32_t queue_id, int32_t* out) {
  if (!out) return NullOut();
  if (!FindAnyAsset(queue_id)) return ReportError(kQXALUnknownHandle, "%s", kUnknownQueue);
  *out = 0;
  AudioEngine* engine = GetAudioEngine();
  if (SoundInstanceRecord* instance = engine ? FirstUnfinishedOf(*engine, queue_id) : nullptr) {
    qxalGetSourcei(InstanceSource(*instance), AL_BUFFERS_QUEUED, out);
    CheckALError(Hooks(), "Getting source buffers queued", __FILE__, "QXAL_QueueGetNumBuffers", __LINE__);
  }
  return kQXALOk;
}

// Gives the number of entries that QXAL_QueueGetEvents will write, so call it first and size the
// array from it.
int32_t QXAL_QueueGetEventCount(int32_t* out) {
  if (!out) return NullOut();
  *out = static_cast<int32_t>(Tables().queue_events.size());
  return kQXALOk;
}

// Copies all waiting events, oldest first, with no capacity check: the array must hold the number
// given by QXAL_QueueGetEventCount. The list is emptied in any case, so passing null throws the
// events away.
int32_t QXAL_QueueGetEvents(QXALQueueEvent* out) {
  auto& events = Tables().queue_events;
  if (out) std::copy(events.begin(), events.end(), out);
  events.clear();
  return kQXALOk;
}

// ---- Streams

int32_t QXAL_StreamCreate(const char* path, int32_t compressed, int32_t* out_id) {
  if (!out_id || !path) return NullOut();
  AudioEngine* engine = GetAudioEngine();
  if (!engine || !engine->stream_registry) return ReportError(kQXALMissing, "Audio context has not been initialised\n");
  AudioStreamRegistry& registry = *engine->stream_registry;
  // One path has one stream: asking again for a registered path returns the id it already has, and
  // the compressed argument of the later call is ignored.
  if (const int32_t existing = registry.Find(path); existing >= 0) {
    *out_id = existing;
    return kQXALOk;
  }
  auto& table = Tables().streams;
  const size_t slot = TakeSlot(table);
  const int32_t id = kStreamBase + static_cast<int32_t>(slot);
  auto stream = std::make_unique<SoundAsset>();
  stream->gain.Init(1.0f);
  stream->streamed = true;
  stream->compressed = compressed != 0;
  stream->name = stream->path = path;
  stream->probe = std::make_shared<StreamInfo>();
  // The failure text is left for this function to report, which it does below from the probe's
  // error.
  stream->probe->caller_reports = true;
  // The reference stays valid after the move, since moving a unique_ptr changes the owner and not
  // the address of the record.
  SoundAsset& added = *stream;
  table[slot] = std::move(stream);
  // Registered before the probe starts, because the host may open the file at once and run the
  // probe before the call returns.
  registry.Register(path, id);
  if (added.compressed)
    ProbeVorbisFile(engine->hooks, &registry, path, added.probe);
  else
    ProbeWavFile(engine->hooks, &registry, path, added.probe);
  // A probe that has already failed (the host opened the file at once) means the file cannot stream: no id
  // is handed out for it.
  if (!added.probe->error.empty()) {
    // Copied because resetting the slot below drops the record's hold on the probe, and the text
    // is still needed for the report.
    const std::string error = added.probe->error;
    registry.Remove(path, false);
    DestroyAsset(added);
    table[slot].reset();
    return ReportError(kQXALFailed, "%s\n", error.c_str());
  }
  *out_id = id;
  return kQXALOk;
}

// Order matters: instances stop first, then the registry lets go of the path, and the record goes
// last because its path string is used until then. Only the lowest bit of wait counts.
int32_t QXAL_StreamFree(int32_t id, int32_t wait) {
  auto& table = Tables().streams;
  SoundAsset* stream = InTable(table, kStreamBase, id);
  if (!stream) return ReportError(kQXALUnknownHandle, "%s", kUnknownStream);
  StopInstancesOf(id);
  if (AudioEngine* engine = GetAudioEngine(); engine && engine->stream_registry) {
    // Stepped decoders close the stopped voices' files only when pumped: a wait for them must pump first.
    if ((wait & 1) != 0) engine->PumpDecoding();
    engine->stream_registry->Remove(stream->path, (wait & 1) != 0);
  }
  DestroyAsset(*stream);
  table[static_cast<size_t>(id - kStreamBase)].reset();
  return kQXALOk;
}

// Queues and emitters hold plain pointers to instance records that they do not own; this clears
// them so that none is followed after the records are gone. The queues and emitters themselves
// stay.
void ForgetInstanceRecords() {
  for (auto& queue : Tables().queues)
    if (queue) queue->queue_voice = nullptr;
  for (auto& emitter : Tables().emitters) emitter->instances.clear();
}

// Ramps are removed before the records whose gains they point to. DestroyAsset looks the engine up
// by itself, so the engine has to be reachable through GetAudioEngine while this runs, or the
// asset ramps would stay. Events not yet fetched are dropped, and ids start again from their
// bases.
void ReleaseEngineAssets(AudioEngine& engine) {
  SoundTables& tables = Tables();
  for (auto& emitter : tables.emitters) engine.gain_ramps.remove(&emitter->gain);
  tables.emitters.clear();
  for (auto* table : {&tables.buffer_sounds, &tables.queues, &tables.streams}) {
    for (auto& asset : *table)
      if (asset) DestroyAsset(*asset);
    table->clear();
  }
  tables.queue_events.clear();
}

}  // namespace zt
