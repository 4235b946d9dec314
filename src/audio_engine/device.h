// Output and capture devices and the drivers that make them. An output device's render thread asks the
// mixer for blocks of frames; the null device does so in real time and throws the samples away.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio_engine/al_constants.h"

namespace zt {

struct AudioEngine;

inline constexpr int32_t kDriverNull = 0;

// Speaker roles, which are also the speaker ids of output channels.
enum SpeakerId : int32_t {
  kFrontLeft = 0, kFrontRight, kFrontCentre, kLowFrequency, kBackLeft, kBackRight, kBackCentre, kSideLeft,
  kSideRight,
};

struct PanningBlock {
  uint32_t flag = 0;
  int32_t channel_count = 0;
  float channel_matrix[9][9] = {};
  int32_t speaker_ids[9] = {};  // during set-up the panning order, then each output channel's speaker
  float table[512][9] = {};
};

struct ALCdevice_struct {
  explicit ALCdevice_struct(int32_t driver);
  virtual ~ALCdevice_struct();
  ALCdevice_struct(const ALCdevice_struct&) = delete;
  ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

  virtual void SetSpeakerLayout();
  // False when the device cannot be opened; the engine then tries the next one.
  virtual bool Open(const std::string& name) { return true; }
  virtual void Close() {}
  virtual void Prepare() {}
  virtual void StartPlayback() {}
  virtual void StopPlayback();
  virtual void Pause() {}
  virtual void Resume() {}
  virtual void CaptureOpen(int32_t rate, int32_t ring_samples) {}
  virtual void CaptureClose() {}
  virtual void CaptureStart() {}
  virtual void CaptureStop() {}
  virtual void CaptureSamples(void* buffer, int32_t n) {}
  virtual int32_t CaptureAvailable() const { return 0; }
  // The engine's tick, on the game thread: a device without a render thread mixes there.
  virtual void OnTick(int64_t now) {}
  // Around each block of update_size frames that RunDueNullBlocks mixes into block_buffer.
  virtual void BeforeBlock() {}
  virtual void BlockMixed() {}

  // Fills the panning block for the device format, ending with SetSpeakerLayout.
  void InitPanning();
  int32_t channels() const { return panning.channel_count; }
  bool IsMain() const { return listener_mask == 1; }

  uint32_t word = 0;
  uint32_t format = AL_FORMAT_STEREO16;
  uint32_t sample_rate = 48000;
  int32_t update_size = 1600;
  int32_t count = 1;
  float fraction = 0.25f;
  uint32_t listener_mask = 1;
  PanningBlock panning;
  bool catch_up_pending = false;
  int32_t driver_id;
  void* thread = nullptr;
  void* block_buffer = nullptr;
  // The engine the render thread mixes for; set when the engine opens the device.
  AudioEngine* engine = nullptr;
};

// Makes devices: an output device for the engine to open, and capture devices by name.
class DriverConnection {
 public:
  virtual ~DriverConnection() = default;
  virtual std::unique_ptr<ALCdevice_struct> CreateDevice() = 0;
  virtual std::vector<std::string> GetCaptureDeviceNames() = 0;
  virtual std::unique_ptr<ALCdevice_struct> OpenCaptureDevice(std::string name) = 0;
};

// Mixes in real time through the engine's clock and host sleep, producing nothing audible.
class ALCdevice_null : public ALCdevice_struct {
 public:
  ALCdevice_null() : ALCdevice_struct(kDriverNull) {}
  ~ALCdevice_null() override;
  void StartPlayback() override;
};

// Mixes on the engine's tick instead of a thread, every block due by the engine's clock, and appends each to
// a file: 32-bit float stereo at 48 kHz in blocks of 480 frames, the first covering the 10 ms from the start,
// so that a time in the file is that time of the game. The engine's decoding threads are stepped ones, pumped
// before each block: a sound decoded while it plays has its next blocks decoded before they are mixed,
// whatever the clock.
class ALCdevice_file : public ALCdevice_struct {
 public:
  explicit ALCdevice_file(std::string path);
  ~ALCdevice_file() override;
  // Creates (or empties) the file; false when it cannot be written.
  bool Open(const std::string& name) override;
  void Close() override;
  void StartPlayback() override;
  void OnTick(int64_t now) override;
  void BeforeBlock() override;
  void BlockMixed() override;

 private:
  std::string path_;
  void* file_ = nullptr;  // the stdio stream
  int64_t schedule_start_ = 0, schedule_period_ = 0;
  bool started_ = false;
};

// Records from a file of raw 16-bit mono samples at the capture rate instead of a microphone, for an engine
// whose output is a file: while it records, the samples fall due as the engine's clock passes, silence once
// the file has ended. As in a capture ring, at most as many wait to be read as the ring holds; what falls
// due beyond that is dropped.
class ALCdevice_capture_file : public ALCdevice_struct {
 public:
  ALCdevice_capture_file(AudioEngine& owner, std::string path);
  ~ALCdevice_capture_file() override;
  // Opens the file for reading; false, with the reason logged, when it cannot be read.
  bool Open(const std::string& name) override;
  void CaptureStart() override;
  void CaptureStop() override;
  void CaptureSamples(void* buffer, int32_t n) override;
  int32_t CaptureAvailable() const override;

 private:
  // Samples due and not yet read, the ring's limit left out.
  int64_t Waiting() const;

  std::string path_;
  void* file_ = nullptr;     // the stdio stream
  int64_t recorded_ns_ = 0;  // recording time before the current start
  int64_t started_at_ = -1;  // the clock at the current start; -1 while stopped
  int64_t taken_ = 0;        // samples read so far
};

class NullDriver : public DriverConnection {
 public:
  std::unique_ptr<ALCdevice_struct> CreateDevice() override { return std::make_unique<ALCdevice_null>(); }
  std::vector<std::string> GetCaptureDeviceNames() override { return {}; }
  std::unique_ptr<ALCdevice_struct> OpenCaptureDevice(std::string) override {
    return std::make_unique<ALCdevice_null>();
  }
};

// The null device's schedule: blocks of the update size fall due at a whole-microsecond period from start.
struct NullDeviceSchedule {
  int64_t start = 0;
  int64_t period = 0;
};
NullDeviceSchedule StartNullDeviceSchedule(const ALCdevice_struct& device, int64_t now);
// Mixes and advances every block due at now into the block buffer; returns how many it mixed.
int32_t RunDueNullBlocks(ALCdevice_struct& device, NullDeviceSchedule& schedule, int64_t now);
// The render thread's body: allocates the block buffer and runs due blocks until asked to stop.
void NullDeviceThread(void* device);

}  // namespace zt
