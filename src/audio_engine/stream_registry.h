// The paths the engine may stream from: files open through the host's asynchronous open hook, counted per
// path, so that a path is removed only once none of its files is still open.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "audio_engine/host_hooks.h"

namespace zt {

class AudioStreamRegistry;

// One open stream file; made when a host open completes, destroyed by AudioStreamRegistry::CloseFile.
struct StreamFileHandle {
  std::string path;
  void* file = nullptr;  // the host's file object
  AudioStreamRegistry* registry = nullptr;
};

struct AudioStreamRegistryEntry {
  int32_t stream_asset_id = -1;
  int32_t open_files = 0;
  uint8_t removing = 0;
};

// Paths hash with 64-bit FNV-1a over their bytes.
struct PathHash {
  size_t operator()(const std::string& path) const {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const unsigned char c : path) h = (h ^ c) * 0x100000001b3ull;
    return static_cast<size_t>(h);
  }
};

// Used from the game thread, the decoding threads and whatever thread completes host opens. The lock is held
// only around map access, never across a host call or a requester's callback.
class AudioStreamRegistry {
 public:
  using OpenedFn = void (*)(StreamFileHandle* handle, void* requester);
  using FailedFn = void (*)(void* requester);

  // Registers the early paths in list order and empties the list.
  AudioStreamRegistry(const HostHooks& hooks, std::vector<std::pair<std::string, int32_t>>& early_paths);
  ~AudioStreamRegistry();
  AudioStreamRegistry(const AudioStreamRegistry&) = delete;
  AudioStreamRegistry& operator=(const AudioStreamRegistry&) = delete;

  // An existing entry, its id included, is left unchanged.
  void Register(const std::string& path, int32_t id);
  int32_t Find(const std::string& path);
  // With wait, blocks until every open file of the path has been closed; the decoders holding them must
  // already have been told to stop.
  void Remove(const std::string& path, bool wait);
  // Calls exactly one of on_opened and on_failed, now or later from the thread the host completes on.
  void OpenFileAsync(const std::string& path, void* requester, OpenedFn on_opened, FailedFn on_failed);
  // Closes the host file first, then uncounts it; destroys the handle. Answers 0 (the host close has no result).
  int32_t CloseFile(StreamFileHandle* handle);

  const HostHooks& hooks() const { return hooks_; }

 private:
  struct Request;
  static int32_t OnFileOpened(void* host_file, void* request);
  static int32_t OnOpenFailed(void* request);

  // Lockable over the host mutex, for the wake signal's waits.
  struct Lockable {
    const HostHooks* hooks;
    void* mutex;
    void lock() { hooks->mutex.lock(mutex); }
    void unlock() { hooks->mutex.unlock(mutex); }
  };

  const HostHooks& hooks_;
  std::unordered_map<std::string, AudioStreamRegistryEntry, PathHash> entries_;
  Lockable lock_;
  std::condition_variable_any wake_;
};

}  // namespace zt
