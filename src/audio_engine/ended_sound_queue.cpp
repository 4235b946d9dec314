/*
 * Keeps a queue of started sounds for each source name and turns ends into records to be popped.
 * Register adds a start, MarkStopped and SourcesEnded add the name to the pending ends, Drain
 * pairs each pending end with the oldest start of that name, and Pop hands the result out. One
 * mutex guards all the lists. A name never has more pending ends than starts, and Drain relies on
 * this.
 */
#include "audio_engine/ended_sound_queue.h"

#include <algorithm>

namespace zt {

EndedSoundQueue::EndedSoundQueue(const HostHooks& hooks, const std::vector<uint32_t>& voices)
    : hooks_(hooks), voices_(voices), mutex_(hooks.mutex.create()) {}

EndedSoundQueue::~EndedSoundQueue() { hooks_.mutex.destroy(mutex_); }

const uint32_t* EndedSoundQueue::SourceOf(int32_t voice) const {
  return voice >= 0 && static_cast<size_t>(voice) < voices_.size() ? &voices_[voice] : nullptr;
}

size_t EndedSoundQueue::PendingCount(uint32_t name) const {
  return static_cast<size_t>(std::count(pending_.begin(), pending_.end(), name));
}

void EndedSoundQueue::Register(int32_t voice, uint32_t sound_id, uint32_t asset_id) {
  HostLock lock(hooks_, mutex_);
  if (const uint32_t* name = SourceOf(voice)) records_[*name].push_back({sound_id, asset_id, 0});
}

void EndedSoundQueue::MarkStopped(int32_t voice) {
  HostLock lock(hooks_, mutex_);
  const uint32_t* name = SourceOf(voice);
  if (!name) return;
  const auto it = records_.find(*name);
  // Ignores an end that has no start left. With one start, a stop makes one pending end; a later
  // mixer report then finds 1 < 1 false and adds nothing.
  if (it == records_.end() || PendingCount(*name) >= it->second.size()) return;
  it->second.back().was_stopped = 1;
  pending_.push_back(*name);
}

void EndedSoundQueue::SourcesEnded(std::vector<uint32_t>& names) {
  HostLock lock(hooks_, mutex_);
  for (const uint32_t name : names) {
    const auto it = records_.find(name);
    if (it != records_.end() && PendingCount(name) < it->second.size()) pending_.push_back(name);
  }
  names.clear();
}

void EndedSoundQueue::Drain() {
  HostLock lock(hooks_, mutex_);
  while (!pending_.empty()) {
    auto& fifo = records_[pending_.front()];
    // The queue cannot be empty here, because ends are only added while starts outnumber them.
    output_.push_back(fifo.front());
    fifo.pop_front();
    pending_.pop_front();
  }
}

void EndedSoundQueue::Reset() {
  HostLock lock(hooks_, mutex_);
  for (auto& [name, fifo] : records_) {
    for (EndedSoundRecord record : fifo) {
      // Every start not yet drained comes out as stopped, even one whose natural end was pending.
      record.was_stopped = 1;
      output_.push_back(record);
    }
  }
  records_.clear();
  pending_.clear();
}

std::optional<EndedSoundRecord> EndedSoundQueue::Pop() {
  HostLock lock(hooks_, mutex_);
  if (output_.empty()) return std::nullopt;
  const EndedSoundRecord record = output_.front();
  output_.pop_front();
  return record;
}

}  // namespace zt
