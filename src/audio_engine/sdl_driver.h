// The desktop driver: one output device on the default playback endpoint and capture devices by name, both
// over the platform's queued audio. Each device runs a thread of the host's that keeps its queue moving.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio_engine/device.h"
#include "audio_engine/host_hooks.h"

namespace zt {

// Bytes moving from a capture thread to the reader. It holds at most size - 2 bytes: both sides move whole
// 16-bit samples only, so the positions stay even and no sample is ever split.
class CaptureRingBuffer {
 public:
  CaptureRingBuffer(const HostHooks& hooks, uint64_t size);
  ~CaptureRingBuffer();
  CaptureRingBuffer(const CaptureRingBuffer&) = delete;
  CaptureRingBuffer& operator=(const CaptureRingBuffer&) = delete;

  uint32_t Write(const void* data, uint32_t length);
  uint32_t Read(void* data, uint32_t length);
  uint32_t Available();

 private:
  const HostHooks& hooks_;
  void* lock_;
  uint8_t* data_;
  uint64_t size_;
  uint32_t read_ = 0;
  uint32_t write_ = 0;
};

namespace qxal::sdl {

inline constexpr int32_t kDriverSdl = 4;
inline constexpr int32_t kCaptureRate = 16000;
inline constexpr int32_t kCaptureRingSamples = 32000;
inline constexpr uint32_t kCaptureChunkBytes = 8192;

class Driver : public DriverConnection {
 public:
  explicit Driver(AudioEngine& engine);
  ~Driver() override;
  std::unique_ptr<ALCdevice_struct> CreateDevice() override;
  std::vector<std::string> GetCaptureDeviceNames() override;
  std::unique_ptr<ALCdevice_struct> OpenCaptureDevice(std::string name) override;

 private:
  AudioEngine& engine_;
  bool started_ = false;
};

// Plays the main mix: 48 kHz float stereo asked for, rate and channel count as the endpoint prefers.
class OutputDevice : public ALCdevice_struct {
 public:
  OutputDevice() : ALCdevice_struct(kDriverSdl) {}
  ~OutputDevice() override;
  bool Open(const std::string& name) override;
  void Close() override;
  void Prepare() override;
  void StartPlayback() override;
  void Pause() override;
  void Resume() override;
  uint32_t platform_id() const { return platform_id_; }

 private:
  static void RenderThread(void* device);
  uint32_t platform_id_ = 0;
};

// Records 16-bit mono at 16 kHz into its ring while open; silence while not recording.
class CaptureDevice : public ALCdevice_struct {
 public:
  CaptureDevice(const HostHooks& hooks, std::string name);
  ~CaptureDevice() override;
  bool opened() const { return platform_id_ != 0; }
  void CaptureOpen(int32_t rate, int32_t ring_samples) override;
  void CaptureClose() override;
  void CaptureStart() override;
  void CaptureStop() override;
  void CaptureSamples(void* buffer, int32_t n) override;
  int32_t CaptureAvailable() const override;

 private:
  static void CaptureThread(void* device);
  HostHooks hooks_;
  std::string name_;
  uint32_t platform_id_ = 0;
  std::unique_ptr<CaptureRingBuffer> ring_;
  std::atomic<uint8_t> recording_{0};
  uint8_t scratch_[kCaptureChunkBytes] = {};
};

// The float format of a channel count the endpoint opened with; 0 for 3, 5 or more than 8 channels.
uint32_t FloatFormatFor(int32_t channels);

}  // namespace qxal::sdl
}  // namespace zt
