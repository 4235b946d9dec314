// Buffer queues: two fixed PCM blocks, each shown through its own AL buffer, that a producer fills and a
// streaming source consumes; and the pool that hands queues out without allocating.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "audio_engine/host_hooks.h"
#include "audio_engine/source_layer.h"

namespace zt {

class BufferQueuePool;

inline constexpr uint32_t kQueueProducerFinished = 1u << 0;
inline constexpr uint32_t kQueueProducerReleased = 1u << 1;
inline constexpr uint32_t kQueueConsumerReleased = 1u << 2;
inline constexpr int64_t kQueueBlockBytes = 16384;

struct BufferQueueBlock {
  uint8_t* data = nullptr;
  int64_t capacity = kQueueBlockBytes;
  int64_t used = 0;
  std::vector<StreamMarker> markers;
  uint32_t al_buffer = 0;
  int32_t rate = 0;
  int32_t format = -1;
};

class BufferQueue {
 public:
  BufferQueue(BufferQueuePool& pool, ALCcontext_struct& context);
  ~BufferQueue();
  BufferQueue(const BufferQueue&) = delete;
  BufferQueue& operator=(const BufferQueue&) = delete;

  BufferQueuePool& owner() const { return owner_; }
  // The oldest free block, or null when none is free or either side has let go.
  BufferQueueBlock* TakeFreeBlock();
  // A filled block goes to the filled list (or back to the free list once either side has let go).
  void HandIn(BufferQueueBlock* block);
  void ReturnUnfilled(BufferQueueBlock* block);
  // The oldest filled block, taken off the filled list; null when none.
  BufferQueueBlock* TakeFilled();
  void ReleaseByName(uint32_t al_buffer);
  void DropFilled();
  void Reset();

  uint32_t flags() const;
  // Sets flag bits under the lock and answers the flags as they were before.
  uint32_t SetFlags(uint32_t bits);
  void ClearFlags(uint32_t bits);
  void Lock() const { hooks_.mutex.lock(lock_); }
  void Unlock() const { hooks_.mutex.unlock(lock_); }
  size_t free_count() const { return free_.size(); }
  size_t filled_count() const { return filled_.size(); }

 private:
  void Recycle(BufferQueueBlock* block);

  BufferQueuePool& owner_;
  ALCcontext_struct& context_;
  const HostHooks& hooks_;
  uint8_t* memory_;
  std::deque<BufferQueueBlock*> free_;
  std::deque<BufferQueueBlock*> filled_;
  std::vector<BufferQueueBlock> blocks_;
  void* lock_;
  uint32_t flags_ = 0;
};

class BufferQueuePool {
 public:
  static constexpr int32_t kInitialQueues = 64;
  BufferQueuePool(const HostHooks& hooks, ALCcontext_struct& context);
  ~BufferQueuePool();
  BufferQueuePool(const BufferQueuePool&) = delete;
  BufferQueuePool& operator=(const BufferQueuePool&) = delete;

  BufferQueue* Take();
  void Return(BufferQueue* queue);
  void Resize(int32_t n);
  // The pool size for a voice count: half from 64 voices, the voice count below 32, else 32.
  static int32_t SizeForVoices(int32_t voices);

  const HostHooks& hooks() const { return hooks_; }
  size_t owned_count() const { return owned_.size(); }
  size_t free_count() const { return free_.size(); }

 private:
  const HostHooks& hooks_;
  ALCcontext_struct& context_;
  std::deque<BufferQueue*> free_;
  std::vector<std::unique_ptr<BufferQueue>> owned_;
  void* lock_;
};

}  // namespace zt
