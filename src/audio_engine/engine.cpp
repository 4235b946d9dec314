// The engine object: start-up and shutdown of its parts, output-device bring-up through the drivers with the
// null device as the last resort, suspension, the voice count, sync groups and the decoding threads.
#include "audio_engine/engine.h"

#include <algorithm>
#include <cstring>

#include "audio_engine/buffer_queue.h"
#include "audio_engine/buses.h"
#include "audio_engine/conventions.h"
#include "audio_engine/device.h"
#include "audio_engine/ended_sound_queue.h"
#include "audio_engine/group_loading.h"
#include "audio_engine/sdl_driver.h"
#include "audio_engine/stream_registry.h"

namespace zt {
namespace {

// Answers 0 to every message, so SendDecodingMessage moves on to the next thread and finally logs
// that the task was not found.
class IdleDecodingThread : public DecodingThread {
 public:
  int32_t Offer(int32_t, const uint8_t (&)[16]) override { return 0; }
  void Pause() override {}
  void Resume() override {}
  std::vector<DecodingTaskResult> TakeFinished() override { return {}; }
};

// Only adds what is missing up to the fixed count, so a full pool is left alone. The pool must
// exist and have its factory set before the call.
void FillDecodingThreads(AudioEngine& engine) {
  auto& threads = engine.decoding->threads;
  while (threads.size() < DecodingThreadPool::kThreadCount) threads.push_back(engine.decoding->factory(engine));
}

}  // namespace

std::unique_ptr<DecodingThread> MakeIdleDecodingThread(AudioEngine&) { return std::make_unique<IdleDecodingThread>(); }

AudioEngine::AudioEngine(const HostHooks& host_hooks, AudioIdCounters& id_counters, SteadyClockFn clock_fn)
    : hooks(host_hooks), counters(id_counters), clock(clock_fn) {
  context = std::make_unique<ALCcontext_struct>(hooks);
  context->distance_model = AL_INVERSE_DISTANCE;
  bus_manager = std::make_unique<AudioBusManager>(hooks, counters);
  // The queue keeps a reference to voices, so that vector must live as long as the queue does.
  ended_sounds = std::make_unique<EndedSoundQueue>(hooks, voices);
  queue_pool = std::make_unique<BufferQueuePool>(hooks, *context);
  for (auto& snapshot : snapshots) snapshot = std::make_unique<AudioBuffer>(hooks);
  snapshot_lock = hooks.mutex.create();
}

// The order matters: whatever works in the context goes before it. The device is closed before the
// drivers and the queues are released, and the context goes last because the queue pool was built
// on a reference to it.
AudioEngine::~AudioEngine() {
  group_loaders.clear();  // their threads make buffers in the context
  CloseOutputDevice();
  drivers.clear();
  hooks.mutex.destroy(snapshot_lock);
  decoding.reset();
  queue_pool.reset();
  ended_sounds.reset();
  bus_manager.reset();
  context.reset();
}

// Adds to the voices already there. With 128 present and n = 4, the new names land at indices 128
// to 131 and the pool is sized for 132.
void AudioEngine::MakeVoices(int32_t n) {
  const size_t first = voices.size();
  voices.resize(first + n);
  context->GenSources(n, voices.data() + first);
  queue_pool->Resize(BufferQueuePool::SizeForVoices(static_cast<int32_t>(voices.size())));
}

void AudioEngine::OpenOutputDevice(std::unique_ptr<ALCdevice_struct> device) {
  CloseOutputDevice();
  output_device = std::move(device);
  // The engine pointer is set before Open, and the context is linked before StartPlayback, so the
  // device is fully wired when it begins to play.
  output_device->engine = this;
  output_device->Open("");
  output_device->InitPanning();
  output_device->Prepare();
  context->output_device = output_device.get();
  output_device->StartPlayback();
}

// Does nothing without a device, so it may be called repeatedly. Playback stops first, and the
// context drops its plain pointer before the device is destroyed.
void AudioEngine::CloseOutputDevice() {
  if (!output_device) return;
  output_device->StopPlayback();
  output_device->Close();
  if (context) context->output_device = nullptr;
  output_device.reset();
}

bool AudioEngine::Init(uint32_t driver) {
  // The old device's render thread and any group-loading thread work in the context about to go.
  group_loaders.clear();
  CloseOutputDevice();
  decoding.reset();
  // The pool refers to the context, so it is released before the context is replaced and built
  // again on the new one.
  queue_pool.reset();
  // The names belonged to the old context. No new voices are made here; that is left to
  // MakeVoices.
  voices.clear();
  context = std::make_unique<ALCcontext_struct>(hooks);
  context->distance_model = AL_INVERSE_DISTANCE;
  queue_pool = std::make_unique<BufferQueuePool>(hooks, *context);
  queue_pool->Resize(BufferQueuePool::SizeForVoices(static_cast<int32_t>(voice_count)));
  decoding = std::make_unique<DecodingThreadPool>();
  decoding->factory = decoding_factory;
  FillDecodingThreads(*this);
  // Kept apart from driver_id, which records the device that really opened. ReopenDriverId and
  // OnNullFallback compare the request with what is playing.
  requested_driver_id = driver;
  OpenOutputDevice(driver);
  state.exchange(kEngineRunning);
  return true;
}

bool AudioEngine::OpenOutputDevice(uint32_t driver) {
  CloseOutputDevice();
  std::vector<std::unique_ptr<ALCdevice_struct>> devices;
  if (!stepped_output.empty()) devices.push_back(std::make_unique<ALCdevice_file>(stepped_output));
  // kDriverAny tries ids 0 to 7; any other value gives a loop of one step, so 4 runs from 4 to 4.
  // GetDriver answers null for ids without a driver.
  for (uint32_t id = driver == kDriverAny ? 0 : driver; id <= (driver == kDriverAny ? 7 : driver); ++id) {
    if (DriverConnection* connection = GetDriver(id))
      if (auto device = connection->CreateDevice()) devices.push_back(std::move(device));
  }
  // The output file comes first, then the real devices, the null device last.
  std::stable_partition(devices.begin() + (stepped_output.empty() ? 0 : 1), devices.end(),
                        [](const auto& d) { return d->driver_id != kDriverNull; });
  // The first device that opens is kept and moved into the engine; the others are destroyed when
  // the list goes out of scope.
  for (auto& device : devices) {
    device->engine = this;
    if (!device->Open("null")) continue;
    device->InitPanning();
    device->Prepare();
    output_device = std::move(device);
    context->output_device = output_device.get();
    driver_id = static_cast<uint32_t>(output_device->driver_id);
    output_device->StartPlayback();
    return true;
  }
  LogMessage(hooks, 3, "Warning: No playback devices found for the specified driver (%d)\n", static_cast<int>(driver));
  LogMessage(hooks, 4, "Note: Falling back to null device");
  // Only the argument changes to the null driver. requested_driver_id keeps the original request,
  // so a later reopen can try that driver again.
  return OpenOutputDevice(static_cast<uint32_t>(kDriverNull));
}

// The cast gives null when there is no device, so the answer is then false. A request for any
// driver that ended on the null device counts as a fallback too.
bool AudioEngine::OnNullFallback() const {
  return dynamic_cast<const ALCdevice_null*>(output_device.get()) != nullptr &&
         requested_driver_id != static_cast<uint32_t>(kDriverNull);
}

// With 4 requested and the null device playing, the answer is 4. With any driver requested (8) and
// a device of driver 4 playing, it is also 4, this time from driver_id.
uint32_t AudioEngine::ReopenDriverId() const {
  const bool on_fallback = output_device && output_device->driver_id == kDriverNull;
  return on_fallback && requested_driver_id != static_cast<uint32_t>(kDriverNull) ? requested_driver_id : driver_id;
}

// Answers the state before the shutdown. The bus manager, the ended-sound queue and the drivers
// stay, and Init can build the rest again.
int32_t AudioEngine::Shutdown() {
  group_loaders.clear();
  CloseOutputDevice();
  decoding.reset();
  queue_pool.reset();
  voices.clear();
  context.reset();
  return state.exchange(kEngineClosed);
}

void AudioEngine::Suspend() {
  int32_t running = kEngineRunning;
  // Only a running engine is suspended. The compare and the change are one atomic step, so of two
  // calls at once only one pauses the threads.
  if (!state.compare_exchange_strong(running, kEngineSuspended)) return;
  if (decoding)
    for (auto& thread : decoding->threads) thread->Pause();
}

// In any other state nothing happens and that state is the answer. The threads are resumed before
// the state reads running.
int32_t AudioEngine::Resume() {
  if (state.load() != kEngineSuspended) return state.load();
  if (decoding)
    for (auto& thread : decoding->threads) thread->Resume();
  state.store(kEngineRunning);
  return kEngineRunning;
}

void AudioEngine::SetNumVoices(int32_t n) {
  // The threads are removed before the pool is resized and made anew afterwards, so none of them
  // is there during the change. No sources are made; only the count is stored.
  if (decoding) decoding->threads.clear();
  if (queue_pool) queue_pool->Resize(BufferQueuePool::SizeForVoices(n));
  if (decoding) FillDecodingThreads(*this);
  voice_count = static_cast<uint32_t>(n);
}

// Offers the message to each thread in turn until one knows the sound: 1 means taken, 2 means too
// late, and anything else passes it to the next thread.
void AudioEngine::SendDecodingMessage(int32_t sound_id, const uint8_t (&message)[16]) {
  if (decoding) {
    for (auto& thread : decoding->threads) {
      const int32_t answer = thread->Offer(sound_id, message);
      if (answer == 1) return;
      if (answer == 2) {
        LogMessage(hooks, 3,
                   "Warning: Message for sound with id %d was rejected as it has finished and is waiting to "
                   "deinitialise\n",
                   sound_id);
        return;
      }
    }
  }
  LogMessage(hooks, 2, "Error: Could not find decoding task for sound with id %d\n", sound_id);
}

void AudioEngine::PumpDecoding() {
  if (decoding)
    for (auto& thread : decoding->threads) thread->Pump();
}

int32_t AudioEngine::CreateSyncGroup(uint8_t flag) {
  auto group = std::make_unique<SyncGroup>();
  group->flag = flag;
  // Reuses the first empty slot so that the indices of other groups never shift: with slots used,
  // empty, used the new group gets 1.
  for (size_t i = 0; i < sync_groups.size(); ++i) {
    if (!sync_groups[i]) {
      sync_groups[i] = std::move(group);
      return static_cast<int32_t>(i);
    }
  }
  sync_groups.push_back(std::move(group));
  return static_cast<int32_t>(sync_groups.size() - 1);
}

// An index out of range reaches the shared empty slot, so it answers false just like a group
// already destroyed. A group that is playing, paused or stopping is stopped while it still exists.
bool AudioEngine::DestroySyncGroup(int32_t index) {
  std::unique_ptr<SyncGroup>& slot = GetSyncGroupSlot(index);
  if (!slot) return false;
  if (slot->state != 0) slot->ForceStop(*this);
  slot.reset();
  return true;
}

// The reference points into the table, so it must not be kept across CreateSyncGroup, which may
// grow the vector.
std::unique_ptr<SyncGroup>& AudioEngine::GetSyncGroupSlot(int32_t index) {
  if (index >= 0 && static_cast<size_t>(index) < sync_groups.size()) return sync_groups[index];
  // The shared empty slot: whatever a caller stored there is gone before the next caller sees it.
  empty_sync_slot.reset();
  return empty_sync_slot;
}

// Each call replaces the driver of that id, so a pointer from an earlier call for the same id is
// no longer valid.
DriverConnection* AudioEngine::GetDriver(uint32_t id) {
  std::unique_ptr<DriverConnection> made;
  if (id == static_cast<uint32_t>(kDriverNull)) made = std::make_unique<NullDriver>();
  else if (id == static_cast<uint32_t>(qxal::sdl::kDriverSdl)) made = std::make_unique<qxal::sdl::Driver>(*this);
  // Leaves before the map is touched, so an unknown id gets no entry.
  if (!made) return nullptr;
  // The new driver comes up before the old one goes, so a subsystem they share stays up in between.
  std::unique_ptr<DriverConnection>& slot = drivers[id];
  slot.swap(made);
  made.reset();
  return slot.get();
}

std::vector<std::string> AudioEngine::GetCaptureDeviceNames(uint32_t driver) {
  // An engine that mixes into a file records from one, named by its path, or from nothing.
  if (!stepped_output.empty()) return stepped_input.empty() ? std::vector<std::string>{} : std::vector{stepped_input};
  std::vector<std::string> names;
  for (uint32_t id = driver == kDriverAny ? 0 : driver; id <= (driver == kDriverAny ? 7 : driver); ++id) {
    // Looks up with find and creates nothing: only drivers already made through GetDriver are
    // asked.
    const auto found = drivers.find(id);
    if (found == drivers.end() || !found->second) continue;
    for (std::string& name : found->second->GetCaptureDeviceNames()) names.push_back(std::move(name));
  }
  return names;
}

std::unique_ptr<ALCdevice_struct> AudioEngine::OpenCaptureDevice(uint32_t driver, const std::string& name) {
  if (!stepped_output.empty()) {
    // The file's path is the only name accepted, and it must match exactly.
    if (stepped_input.empty() || name != stepped_input) return nullptr;
    auto device = std::make_unique<ALCdevice_capture_file>(*this, stepped_input);
    if (!device->Open(name)) return nullptr;
    return device;
  }
  // kDriverAny finds nothing here, as no driver is stored under it; the caller has to name one
  // driver.
  const auto found = drivers.find(driver);
  if (found == drivers.end() || !found->second) return nullptr;
  return found->second->OpenCaptureDevice(name);
}

// The samples are copied outside the lock, which covers only the flip. With no reader (-1) the
// writer index switches between 0 and 1; while a reader holds a buffer it stays, so the next pass
// overwrites the same copy.
void AudioEngine::WriteSnapshot(const float* samples, int32_t channels, int32_t frames) {
  AudioBuffer& copy = *snapshots[snapshot_writer];
  copy.Resize(channels, frames);
  std::memcpy(copy.data(), samples, sizeof(float) * static_cast<size_t>(channels) * frames);
  HostLock lock(hooks, snapshot_lock);
  if (snapshot_reader == -1) snapshot_writer ^= 1;
}

}  // namespace zt
