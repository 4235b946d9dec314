/*
 * Passes audio blocks between a producer and a consumer, and keeps the queues that carry them in a
 * reusable pool. A block goes from the free list to the producer, onto the filled list, to the
 * consumer, and back to the free list by its AL buffer name. Once either side sets its released
 * flag, no free block is given out and blocks handed in are recycled. Returning a queue to the
 * pool resets it for its next user.
 */
#include "audio_engine/buffer_queue.h"

#include <algorithm>

#include "audio_engine/conventions.h"

namespace zt {

// The initialisers of memory_ and lock_ use hooks_, so hooks_ must stay declared before them in
// the class.
BufferQueue::BufferQueue(BufferQueuePool& pool, ALCcontext_struct& context)
    : owner_(pool),
      context_(context),
      hooks_(pool.hooks()),
      memory_(static_cast<uint8_t*>(hooks_.allocator.alloc(2 * kQueueBlockBytes))),
      blocks_(2),
      lock_(hooks_.mutex.create()) {
  uint32_t names[2] = {};
  context_.GenBuffers(2, names);
  CheckALError(hooks_, "Generating buffers", "BufferQueue", "BufferQueue", 12);
  for (size_t i = 0; i < blocks_.size(); ++i) {
    blocks_[i].data = memory_ + i * kQueueBlockBytes;
    blocks_[i].al_buffer = names[i];
    free_.push_back(&blocks_[i]);
  }
}

BufferQueue::~BufferQueue() {
  const uint32_t names[2] = {blocks_[0].al_buffer, blocks_[1].al_buffer};
  context_.DeleteBuffers(2, names);
  CheckALError(hooks_, "Deleting buffers", "BufferQueue", "~BufferQueue", 34);
  hooks_.allocator.free(memory_);
  hooks_.mutex.destroy(lock_);
}

// The caller holds the lock and has made sure that the block is not on the free list yet; nothing
// here checks for a duplicate.
void BufferQueue::Recycle(BufferQueueBlock* block) {
  block->used = 0;
  block->markers.clear();
  free_.push_back(block);
}

uint32_t BufferQueue::flags() const {
  HostLock lock(hooks_, lock_);
  return flags_;
}

void BufferQueue::ClearFlags(uint32_t bits) {
  HostLock lock(hooks_, lock_);
  flags_ &= ~bits;
}

uint32_t BufferQueue::SetFlags(uint32_t bits) {
  HostLock lock(hooks_, lock_);
  const uint32_t before = flags_;
  flags_ |= bits;
  return before;
}

BufferQueueBlock* BufferQueue::TakeFreeBlock() {
  HostLock lock(hooks_, lock_);
  // flags() locks again under the lock already held, so the host mutex must be recursive.
  if ((flags() & (kQueueProducerReleased | kQueueConsumerReleased)) || free_.empty()) return nullptr;
  BufferQueueBlock* block = free_.front();
  free_.pop_front();
  return block;
}

void BufferQueue::HandIn(BufferQueueBlock* block) {
  HostLock lock(hooks_, lock_);
  if (flags() & (kQueueProducerReleased | kQueueConsumerReleased))
    Recycle(block);
  else
    filled_.push_back(block);
}

void BufferQueue::ReturnUnfilled(BufferQueueBlock* block) {
  HostLock lock(hooks_, lock_);
  Recycle(block);
}

// The released flags are not tested, so blocks filled earlier can still be drained after a
// release.
BufferQueueBlock* BufferQueue::TakeFilled() {
  HostLock lock(hooks_, lock_);
  if (filled_.empty()) return nullptr;
  BufferQueueBlock* block = filled_.front();
  filled_.pop_front();
  return block;
}

void BufferQueue::ReleaseByName(uint32_t al_buffer) {
  HostLock lock(hooks_, lock_);
  for (BufferQueueBlock& block : blocks_) {
    if (block.al_buffer != al_buffer) continue;
    // A block that is already free or filled is not put on the free list twice.
    if (std::find(free_.begin(), free_.end(), &block) != free_.end()) return;
    // The buffer may be released while its block still waits in filled_; left there, the block
    // would be in both lists. An unknown name changes nothing.
    std::erase(filled_, &block);
    Recycle(&block);
    return;
  }
}

void BufferQueue::DropFilled() {
  HostLock lock(hooks_, lock_);
  while (!filled_.empty()) {
    Recycle(filled_.front());
    filled_.pop_front();
  }
}

// Both blocks go back to the free list wherever they are, so neither side may still hold one.
void BufferQueue::Reset() {
  HostLock lock(hooks_, lock_);
  free_.clear();
  filled_.clear();
  for (BufferQueueBlock& block : blocks_) Recycle(&block);
  flags_ = 0;
}

BufferQueuePool::BufferQueuePool(const HostHooks& host_hooks, ALCcontext_struct& context)
    : hooks_(host_hooks), context_(context), lock_(hooks_.mutex.create()) {
  for (int32_t i = 0; i < kInitialQueues; ++i) {
    owned_.push_back(std::make_unique<BufferQueue>(*this, context_));
    free_.push_back(owned_.back().get());
  }
}

BufferQueuePool::~BufferQueuePool() {
  // Queue destructors use the hooks, so they run before the pool's own teardown goes on.
  owned_.clear();
  hooks_.mutex.destroy(lock_);
}

// New queues make and old ones delete their AL buffers under the context lock, which the render thread holds
// while it hands queues back (Return): the pool's lock is never held while a queue is made or destroyed.
BufferQueue* BufferQueuePool::Take() {
  {
    HostLock lock(hooks_, lock_);
    if (!free_.empty()) {
      BufferQueue* queue = free_.front();
      free_.pop_front();
      return queue;
    }
  }
  auto made = std::make_unique<BufferQueue>(*this, context_);
  BufferQueue* queue = made.get();
  HostLock lock(hooks_, lock_);
  // The new queue is owned but not put on the free list, as the caller has it; Return adds it
  // later.
  owned_.push_back(std::move(made));
  return queue;
}

void BufferQueuePool::Return(BufferQueue* queue) {
  // Reset comes before the queue is listed, so no other thread can take it with old blocks or
  // flags.
  queue->Reset();
  HostLock lock(hooks_, lock_);
  free_.push_back(queue);
}

// The free list is rebuilt from every owned queue, so none may be lent out during the call. Going
// from 5 to 3 moves two into surplus, which is destroyed after the lock is released.
void BufferQueuePool::Resize(int32_t n) {
  const size_t target = static_cast<size_t>(std::max(n, 0));
  std::vector<std::unique_ptr<BufferQueue>> surplus;
  size_t kept = 0;
  {
    HostLock lock(hooks_, lock_);
    free_.clear();
    while (owned_.size() > target) {
      surplus.push_back(std::move(owned_.back()));
      owned_.pop_back();
    }
    kept = owned_.size();
  }
  surplus.clear();
  std::vector<std::unique_ptr<BufferQueue>> made;
  for (size_t i = kept; i < target; ++i) made.push_back(std::make_unique<BufferQueue>(*this, context_));
  HostLock lock(hooks_, lock_);
  for (auto& queue : made) owned_.push_back(std::move(queue));
  // Cleared again because a Return may have added a queue while the lock was open, and it would be
  // listed twice.
  free_.clear();
  for (const auto& queue : owned_) free_.push_back(queue.get());
}

// 20 voices give 20 queues, 40 give 32, 64 give 32 and 100 give 50, so the size never drops as
// voices grow.
int32_t BufferQueuePool::SizeForVoices(int32_t voices) {
  if (voices >= 64) return voices / 2;
  return voices < 32 ? voices : 32;
}

}  // namespace zt
