// The stream file registry: path entries, asynchronous opens through the host and counted closes.
#include "audio_engine/stream_registry.h"

#include <mutex>

namespace zt {

// Maps paths to stream ids and counts the files open on each, so that a path can be withdrawn
// while opens are still in flight. OpenFileAsync hands a Request to the host, and OnFileOpened or
// OnOpenFailed later answers the requester and deletes it. CloseFile lowers the count that
// OnFileOpened raised and wakes a waiting Remove.
struct AudioStreamRegistry::Request {
  std::string path;
  AudioStreamRegistry* registry;
  void* requester;
  OpenedFn on_opened;
  FailedFn on_failed;
};

AudioStreamRegistry::AudioStreamRegistry(const HostHooks& hooks,
                                         std::vector<std::pair<std::string, int32_t>>& early_paths)
    : hooks_(hooks), lock_{&hooks, hooks.mutex.create()} {
  entries_.max_load_factor(1.0f);
  entries_.rehash(8);
  for (const auto& [path, id] : early_paths) Register(path, id);
  early_paths.clear();
}

AudioStreamRegistry::~AudioStreamRegistry() { hooks_.mutex.destroy(lock_.mutex); }

void AudioStreamRegistry::Register(const std::string& path, int32_t id) {
  std::lock_guard guard(lock_);
  entries_.try_emplace(path, AudioStreamRegistryEntry{id, 0, 0});
}

int32_t AudioStreamRegistry::Find(const std::string& path) {
  std::lock_guard guard(lock_);
  const auto it = entries_.find(path);
  return it == entries_.end() ? -1 : it->second.stream_asset_id;
}

void AudioStreamRegistry::Remove(const std::string& path, bool wait) {
  std::unique_lock guard(lock_);
  auto it = entries_.find(path);
  if (it == entries_.end()) return;
  // Marking the entry first makes new opens fail and late completions close their own file, so the
  // count can only fall during the wait.
  if (wait) {
    it->second.removing = 1;
    wake_.wait(guard, [&] {
      // Waiting releases the lock, so the entry may be erased meanwhile; the old iterator cannot
      // be trusted and the path is looked up afresh.
      it = entries_.find(path);
      return it == entries_.end() || it->second.open_files <= 0;
    });
    if (it == entries_.end()) return;
  }
  entries_.erase(it);
}

void AudioStreamRegistry::OpenFileAsync(const std::string& path, void* requester, OpenedFn on_opened,
                                        FailedFn on_failed) {
  bool openable = false;
  {
    std::lock_guard guard(lock_);
    const auto it = entries_.find(path);
    openable = it != entries_.end() && !it->second.removing;
  }
  if (!openable) return on_failed(requester);
  auto* request = new Request{path, this, requester, on_opened, on_failed};
  // The lock is released by now because the host may complete the open inside this call, and
  // OnFileOpened locks again.
  hooks_.filesystem.open(request->path.c_str(), request, OnFileOpened, OnOpenFailed);
}

int32_t AudioStreamRegistry::OnFileOpened(void* host_file, void* context) {
  auto* request = static_cast<Request*>(context);
  AudioStreamRegistry& registry = *request->registry;
  bool counted = false;
  {
    std::lock_guard guard(registry.lock_);
    const auto it = registry.entries_.find(request->path);
    if (it != registry.entries_.end() && !it->second.removing) {
      // Counted before on_opened runs, so a requester that closes the handle inside its callback
      // still balances the count.
      ++it->second.open_files;
      counted = true;
    }
  }
  if (counted) {
    auto* handle = new StreamFileHandle{request->path, host_file, &registry};
    request->on_opened(handle, request->requester);
  } else {
    // A late open for a path that is gone or going: nobody will close this file but us.
    registry.hooks_.filesystem.close(host_file);
    request->on_failed(request->requester);
  }
  delete request;
  return 0;
}

int32_t AudioStreamRegistry::OnOpenFailed(void* context) {
  auto* request = static_cast<Request*>(context);
  request->on_failed(request->requester);
  delete request;
  return 0;
}

int32_t AudioStreamRegistry::CloseFile(StreamFileHandle* handle) {
  hooks_.filesystem.close(handle->file);
  {
    std::lock_guard guard(lock_);
    const auto it = entries_.find(handle->path);
    // Uncounting follows the host close, so a waiting Remove cannot return while this file is
    // open. With two files open, the first close leaves 1 and the second reaches 0 and wakes it.
    // An entry already erased is skipped.
    if (it != entries_.end() && --it->second.open_files == 0 && it->second.removing) wake_.notify_all();
  }
  delete handle;
  return 0;
}

}  // namespace zt
