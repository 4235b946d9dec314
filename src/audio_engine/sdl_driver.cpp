// The desktop driver's devices: the output's render thread keeps one to two periods queued, the capture
// thread drains captured samples into the ring.
#include "audio_engine/sdl_driver.h"

#include <algorithm>
#include <cstring>

#include "audio_engine/conventions.h"
#include "audio_engine/engine.h"
#include "audio_engine/mixer.h"
#include "platform/audio_backend.h"

namespace zt {

// Carries sound between the platform's audio queues and the engine on two kinds of thread. For
// output, RenderThread mixes a block, queues it and advances the sources; for capture,
// CaptureThread dequeues recorded bytes and passes them through a CaptureRingBuffer to
// CaptureSamples, which runs on its caller's thread. Driver starts the platform audio system first
// and makes devices only if that worked. A platform_id_ of 0 means that a device is not open. The
// ring serves one writer and one reader, which exchange their positions under a host mutex.
CaptureRingBuffer::CaptureRingBuffer(const HostHooks& hooks, uint64_t size)
    : hooks_(hooks),
      lock_(hooks.mutex.create()),
      data_(static_cast<uint8_t*>(hooks.allocator.alloc(size))),
      size_(size) {}

CaptureRingBuffer::~CaptureRingBuffer() {
  hooks_.allocator.free(data_);
  hooks_.mutex.destroy(lock_);
}

// Accepts what fits and returns that many bytes; the rest is not stored. One byte is kept free so
// that equal positions mean empty. With size 64000, read 10 and write 63990, room is 19, so at
// most 18 bytes go in: 10 at the end, 8 at the start, and write_ becomes 8.
uint32_t CaptureRingBuffer::Write(const void* data, uint32_t length) {
  uint64_t read, write;
  {
    HostLock lock(hooks_, lock_);
    read = read_;
    write = write_;
  }
  const uint64_t room = (size_ + read - write - 1) % size_;
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(room, length)) & ~1u;
  if (n == 0) return 0;
  // The positions read earlier still hold: only this side moves write_, and a Read in between can
  // only add room.
  HostLock lock(hooks_, lock_);
  const uint32_t first = static_cast<uint32_t>(std::min<uint64_t>(n, size_ - write));
  std::memcpy(data_ + write, data, first);
  std::memcpy(data_, static_cast<const uint8_t*>(data) + first, n - first);
  write_ = static_cast<uint32_t>((write + n) % size_);
  return n;
}

// The mirror of Write: the snapshot can only go out of date by more bytes arriving, so at least n
// are there. Returns the bytes copied, 0 when the ring is empty; the rest of data stays as it was.
uint32_t CaptureRingBuffer::Read(void* data, uint32_t length) {
  uint64_t read, write;
  {
    HostLock lock(hooks_, lock_);
    read = read_;
    write = write_;
  }
  const uint64_t available = (size_ + write - read) % size_;
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(available, length)) & ~1u;
  if (n == 0) return 0;
  HostLock lock(hooks_, lock_);
  const uint32_t first = static_cast<uint32_t>(std::min<uint64_t>(n, size_ - read));
  std::memcpy(data, data_ + read, first);
  std::memcpy(static_cast<uint8_t*>(data) + first, data_, n - first);
  read_ = static_cast<uint32_t>((read + n) % size_);
  return n;
}

// Adding size_ before subtracting keeps the result right after write_ has wrapped: with size
// 64000, write 8 and read 63990, 18 bytes wait.
uint32_t CaptureRingBuffer::Available() {
  HostLock lock(hooks_, lock_);
  return static_cast<uint32_t>((size_ + write_ - read_) % size_);
}

namespace qxal::sdl {
namespace {

constexpr platform::AudioDeviceSpec kOutputRequest{48000, 2, 1024};

}  // namespace

uint32_t FloatFormatFor(int32_t channels) {
  switch (channels) {
    case 1: return AL_FORMAT_MONO_FLOAT32;
    case 2: return AL_FORMAT_STEREO_FLOAT32;
    case 4: return AL_FORMAT_QUAD32;
    case 6: return AL_FORMAT_51CHN32;
    case 7: return AL_FORMAT_61CHN32;
    case 8: return AL_FORMAT_71CHN32;
    default: return 0;
  }
}

Driver::Driver(AudioEngine& engine) : engine_(engine) {
  started_ = platform::StartAudioSystem();
  if (!started_) LogMessage(engine_.hooks, 2, "Error: %s\n", platform::AudioError().c_str());
}

Driver::~Driver() {
  if (started_) platform::StopAudioSystem();
}

std::unique_ptr<ALCdevice_struct> Driver::CreateDevice() {
  if (!started_) return nullptr;
  return std::make_unique<OutputDevice>();
}

std::vector<std::string> Driver::GetCaptureDeviceNames() {
  if (!started_) return {};
  return platform::AudioDeviceNames(true);
}

std::unique_ptr<ALCdevice_struct> Driver::OpenCaptureDevice(std::string name) {
  const std::vector<std::string> names = GetCaptureDeviceNames();
  // With the audio system not started the name list is empty, so the name is refused here before a
  // device is made.
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    LogMessage(engine_.hooks, 2, "could not find device %s\n", name.c_str());
    return nullptr;
  }
  auto device = std::make_unique<CaptureDevice>(engine_.hooks, std::move(name));
  // 32000 samples at 16000 Hz give the ring two seconds of sound, in 64000 bytes.
  device->CaptureOpen(kCaptureRate, kCaptureRingSamples);
  if (!device->opened()) return nullptr;
  return device;
}

// RenderThread uses platform_id_ until it stops, so playback stops before the device is closed.
OutputDevice::~OutputDevice() {
  StopPlayback();
  Close();
}

bool OutputDevice::Open(const std::string&) {
  platform::AudioDeviceSpec have;
  platform_id_ = platform::OpenAudioOutput(kOutputRequest, true, &have);
  if (platform_id_ != 0 && FloatFormatFor(have.channels) == 0) {
    // No speaker layout for this count: the endpoint downmixes stereo for us.
    platform::CloseAudioDevice(platform_id_);
    platform_id_ = platform::OpenAudioOutput(kOutputRequest, false, &have);
  }
  if (platform_id_ == 0) {
    LogMessage(engine->hooks, 2, "Error: %s\n", platform::AudioError().c_str());
    return false;
  }
  sample_rate = static_cast<uint32_t>(have.rate);
  format = FloatFormatFor(have.channels);
  update_size = have.frames;
  count = 1;
  return true;
}

void OutputDevice::Close() {
  if (platform_id_ == 0) return;
  platform::CloseAudioDevice(platform_id_);
  platform_id_ = 0;
}

void OutputDevice::Prepare() {
  catch_up_pending = engine->device_flags && engine->device_flags->default_unchanged.load() == 0;
}

void OutputDevice::StartPlayback() {
  if (platform_id_ == 0) return;
  // The thread is created before the device is unpaused, so mixing can start ahead of playback.
  engine->hooks.thread.create(&thread, RenderThread, this);
  platform::PauseAudioDevice(platform_id_, false);
}

void OutputDevice::Pause() {
  if (platform_id_ != 0) platform::PauseAudioDevice(platform_id_, true);
}

void OutputDevice::Resume() {
  if (platform_id_ != 0) platform::PauseAudioDevice(platform_id_, false);
}

void OutputDevice::RenderThread(void* argument) {
  auto& device = *static_cast<OutputDevice*>(argument);
  AudioEngine& engine = *device.engine;
  const int32_t frames = device.update_size;
  const uint32_t bytes = static_cast<uint32_t>(frames * device.channels()) * sizeof(float);
  std::vector<float> block(static_cast<size_t>(frames) * device.channels());
  while (!engine.hooks.thread.should_stop(device.thread)) {
    if (platform::GetAudioDeviceStatus(device.platform_id_) == platform::AudioDeviceStatus::Stopped) {
      LogMessage(engine.hooks, 2, "Error: Audio output device stopped: %s\n", platform::AudioError().c_str());
      if (engine.device_flags) engine.device_flags->MarkChanged();
      return;
    }
    // At 1024 stereo frames a block is 8192 bytes: with more than that queued the thread waits,
    // otherwise it adds one, so the queue stays at 16384 bytes or less.
    if (platform::QueuedAudioBytes(device.platform_id_) > bytes) {
      engine.hooks.thread.sleep(1);
      continue;
    }
    CatchUpSources(engine, device, frames);
    MixDevicePass(engine, device, block.data(), frames, true);
    AdvanceSources(engine, device, frames);
    if (!platform::QueueAudio(device.platform_id_, block.data(), bytes)) {
      LogMessage(engine.hooks, 2, "Error: Failed to queue audio: %s\n", platform::AudioError().c_str());
      return;
    }
  }
}

CaptureDevice::CaptureDevice(const HostHooks& hooks, std::string name)
    : ALCdevice_struct(kDriverSdl), hooks_(hooks), name_(std::move(name)) {}

// CaptureThread uses the platform device, ring_ and scratch_, so the thread goes first, before the
// device is closed and the members are destroyed.
CaptureDevice::~CaptureDevice() {
  if (thread) hooks_.thread.destroy(thread);
  thread = nullptr;
  if (platform_id_ != 0) platform::CloseAudioDevice(platform_id_);
}

void CaptureDevice::CaptureOpen(int32_t rate, int32_t ring_samples) {
  platform_id_ = platform::OpenAudioCapture(name_, {rate, 1, 1024});
  if (platform_id_ == 0) {
    LogMessage(hooks_, 2, "Error: %s\n", platform::AudioError().c_str());
    return;
  }
  sample_rate = static_cast<uint32_t>(rate);
  format = AL_FORMAT_MONO16;
  // CaptureThread writes to ring_ without a check, so the ring exists before the thread is
  // created.
  ring_ = std::make_unique<CaptureRingBuffer>(hooks_, static_cast<uint64_t>(ring_samples) * 2);
  if (thread) hooks_.thread.destroy(thread);
  hooks_.thread.create(&thread, CaptureThread, this);
  platform::PauseAudioDevice(platform_id_, false);
}

// Pauses the stream rather than closing it, so that a later start picks up where it stopped.
void CaptureDevice::CaptureClose() {
  if (platform_id_ != 0) platform::PauseAudioDevice(platform_id_, true);
}

void CaptureDevice::CaptureStart() {
  recording_.store(1);
  if (platform_id_ != 0) platform::PauseAudioDevice(platform_id_, false);
}

// The stream keeps running; from here on CaptureThread writes zeros in place of the dequeued
// samples.
void CaptureDevice::CaptureStop() { recording_.store(0); }

void CaptureDevice::CaptureSamples(void* buffer, int32_t n) {
  if (ring_ && n > 0) ring_->Read(buffer, static_cast<uint32_t>(n) * 2);
}

int32_t CaptureDevice::CaptureAvailable() const { return ring_ ? static_cast<int32_t>(ring_->Available() / 2) : 0; }

void CaptureDevice::CaptureThread(void* argument) {
  auto& device = *static_cast<CaptureDevice*>(argument);
  const HostHooks& hooks = device.hooks_;
  while (!hooks.thread.should_stop(device.thread)) {
    // Whole samples only: an odd byte stays queued until its partner arrives.
    const uint32_t waiting = std::min(platform::QueuedAudioBytes(device.platform_id_), kCaptureChunkBytes) & ~1u;
    if (waiting == 0) {
      hooks.thread.sleep(10);
      continue;
    }
    const uint32_t n = platform::DequeueAudio(device.platform_id_, device.scratch_, waiting) & ~1u;
    if (device.recording_.load() == 0) std::memset(device.scratch_, 0, n);
    // Write's result is ignored: samples that find the ring full are dropped.
    device.ring_->Write(device.scratch_, n);
  }
}

}  // namespace qxal::sdl
}  // namespace zt
