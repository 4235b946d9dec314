// Decoding tasks and the threads that run them: each task reads one sound's stream block by block into the
// buffer queue its voice plays, and takes loop, seek and close messages keyed by the sound id.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "audio_engine/engine.h"
#include "audio_engine/streams.h"

namespace zt {

class BufferQueue;

// Message kinds; the 16-byte payload holds the kind (u32 at byte 0) and the value (f64 at byte 8, or a
// byte there for the loop flag).
inline constexpr uint32_t kDecodeLoopFlag = 0;
inline constexpr uint32_t kDecodeLoopStart = 1;
inline constexpr uint32_t kDecodeLoopEnd = 2;
inline constexpr uint32_t kDecodeSeek = 3;
inline constexpr uint32_t kDecodeClose = 4;

struct DecodingPayload {
  uint8_t bytes[16] = {};
};
DecodingPayload MakeDecodingPayload(uint32_t kind, double value);

// Task states.
inline constexpr int32_t kTaskNew = 0;
inline constexpr int32_t kTaskOpening = 1;
inline constexpr int32_t kTaskStreaming = 2;
inline constexpr int32_t kTaskFinished = 3;

class DecodingTask {
 public:
  DecodingTask(std::unique_ptr<CompressedAudioStream> stream, BufferQueue* queue, int32_t sound_id);
  // Closes a stream still open and lets go of the producer side of a queue still held.
  ~DecodingTask();
  DecodingTask(const DecodingTask&) = delete;
  DecodingTask& operator=(const DecodingTask&) = delete;

  // Advances the task by one step of its state.
  void Step();

  std::unique_ptr<CompressedAudioStream> stream;
  BufferQueue* queue;
  int32_t state = kTaskNew;
  std::deque<DecodingPayload> messages;
  int32_t sound_id;

 private:
  void ApplyMessages();
  void Stream();
  void ReleaseProducer();
  void FinishProducer();
  bool producer_released_ = false;
};

// A decoding thread on a host thread of its own, waking every 16 ms.
class HostDecodingThread : public DecodingThread {
 public:
  explicit HostDecodingThread(const HostHooks& hooks);
  // Wakes the thread even while it is parked, then stops it; its tasks go with it.
  ~HostDecodingThread() override;

  int32_t Offer(int32_t sound_id, const uint8_t (&message)[16]) override;
  void Pause() override;
  void Resume() override;
  std::vector<DecodingTaskResult> TakeFinished() override;
  int32_t Load() override;
  void Add(std::unique_ptr<DecodingTask> task) override;

 private:
  struct Lockable {
    const HostHooks* hooks;
    void* mutex;
    void lock() { hooks->mutex.lock(mutex); }
    void unlock() { hooks->mutex.unlock(mutex); }
  };
  struct Message {
    int32_t sound_id;
    DecodingPayload payload;
  };
  static void Run(void* self);
  void Loop();
  // Waits while a pause is requested; false when the thread must stop.
  bool Park();
  bool Stopping() const;

  const HostHooks& hooks_;
  Lockable lock_;
  std::condition_variable_any wake_;
  std::vector<std::unique_ptr<DecodingTask>> active_;
  std::vector<std::unique_ptr<DecodingTask>> pending_;
  std::vector<std::unique_ptr<DecodingTask>> finished_;
  std::deque<Message> messages_;
  bool pause_ = false;
  bool parked_ = false;
  std::atomic<bool> stopping_{false};
  void* thread_ = nullptr;
};

// A decoding thread that the engine pumps on its own thread before each block it mixes: each pump takes a
// new task through its opening to streaming and fills every free block of each task's queue, so what the
// next block needs is decoded before it is mixed, however fast the mix's clock runs. Used from one thread
// only: no lock.
class SteppedDecodingThread : public DecodingThread {
 public:
  int32_t Offer(int32_t sound_id, const uint8_t (&message)[16]) override;
  void Pause() override { paused_ = true; }
  void Resume() override { paused_ = false; }
  std::vector<DecodingTaskResult> TakeFinished() override;
  int32_t Load() override { return static_cast<int32_t>(active_.size()); }
  void Add(std::unique_ptr<DecodingTask> task) override { active_.push_back(std::move(task)); }
  void Pump() override;

 private:
  std::vector<std::unique_ptr<DecodingTask>> active_;
  std::vector<std::unique_ptr<DecodingTask>> finished_;
  bool paused_ = false;
};

// Hands the task to the thread with the fewest active and pending tasks (the earlier one on a tie).
void AddDecodingTask(DecodingThreadPool& pool, std::unique_ptr<DecodingTask> task);

}  // namespace zt
