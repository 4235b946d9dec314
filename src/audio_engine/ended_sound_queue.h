// Pairs the starts of sound instances on voices with their ends, so that every start yields exactly one
// ended notice, even when a stop and the mixer's own end report meet.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "audio_engine/host_hooks.h"

namespace zt {

struct EndedSoundRecord {
  uint32_t sound_id = 0;
  uint32_t asset_id = 0;
  uint8_t was_stopped = 0;
};

class EndedSoundQueue {
 public:
  // voices maps a voice index to its source name; it belongs to the engine.
  EndedSoundQueue(const HostHooks& hooks, const std::vector<uint32_t>& voices);
  ~EndedSoundQueue();
  EndedSoundQueue(const EndedSoundQueue&) = delete;
  EndedSoundQueue& operator=(const EndedSoundQueue&) = delete;

  void Register(int32_t voice, uint32_t sound_id, uint32_t asset_id);
  void MarkStopped(int32_t voice);
  // The mixer's report of stopped sources (render thread); empties the list.
  void SourcesEnded(std::vector<uint32_t>& names);
  void Drain();
  void Reset();
  // The oldest ended record, if any.
  std::optional<EndedSoundRecord> Pop();

 private:
  const uint32_t* SourceOf(int32_t voice) const;
  size_t PendingCount(uint32_t name) const;

  const HostHooks& hooks_;
  const std::vector<uint32_t>& voices_;
  std::map<uint32_t, std::deque<EndedSoundRecord>> records_;
  std::deque<uint32_t> pending_;
  std::deque<EndedSoundRecord> output_;
  void* mutex_;
};

}  // namespace zt
