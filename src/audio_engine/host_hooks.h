// The host hooks the engine runs on: one copy of every table entry, and small helpers over them.
#pragma once

#include <cstddef>

#include "audio_engine/audio_engine.h"

namespace zt {

struct HostHooks {
  QXALAllocatorHooks allocator;
  QXALFilesystemHooks filesystem;
  QXALLogHooks log;
  QXALMutexHooks mutex;
  QXALThreadHooks thread;
};

// Every table filled with the C-runtime defaults.
HostHooks DefaultHostHooks();
QXALAllocatorHooks DefaultAllocatorHooks();
QXALFilesystemHooks DefaultFilesystemHooks();
QXALLogHooks DefaultLogHooks();
QXALMutexHooks DefaultMutexHooks();
QXALThreadHooks DefaultThreadHooks();

// Holds a host mutex for its scope.
class HostLock {
 public:
  HostLock(const HostHooks& hooks, void* mutex) : hooks_(hooks), mutex_(mutex) { hooks_.mutex.lock(mutex_); }
  ~HostLock() { hooks_.mutex.unlock(mutex_); }
  HostLock(const HostLock&) = delete;
  HostLock& operator=(const HostLock&) = delete;

 private:
  const HostHooks& hooks_;
  void* mutex_;
};

}  // namespace zt
