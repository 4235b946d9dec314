// The C-runtime defaults of the host hooks.
#include "audio_engine/hooks.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/clock.h"
#include "platform/os_files.h"

namespace zt {
namespace {

// The block comes back zero-filled. Bytes that CReAlloc adds when it grows a block do not, so
// callers must set those themselves.
void* CallocAlloc(size_t size) { return std::calloc(size, 1); }
void* CReAlloc(void* pointer, size_t size) { return std::realloc(pointer, size); }
void CFree(void* pointer) { std::free(pointer); }

// Exactly one of the two callbacks runs, before this returns, and its result becomes the result of
// the open. On success the stream is handed over open and stays so until FileClose.
int32_t FileOpen(const char* path, void* context, int32_t (*on_opened)(void*, void*), int32_t (*on_failed)(void*)) {
  FILE* const file = platform::OpenRegularFileStream(path ? path : "");
  return file ? on_opened(file, context) : on_failed(context);
}
void FileClose(void* file) { std::fclose(static_cast<FILE*>(file)); }
// Counts whole items, not bytes: with item_size 4 and 10 bytes left in the file the answer is 2.
size_t FileRead(void* buffer, size_t item_size, size_t item_count, void* file) {
  return std::fread(buffer, item_size, item_count, static_cast<FILE*>(file));
}
// A whence of 0 counts from the start, 1 from the current position and any other value from the
// end.
int32_t FileSeek(void* file, int64_t offset, int32_t whence) {
  const int origin = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
  return fseeko(static_cast<FILE*>(file), static_cast<off_t>(offset), origin) == 0 ? 0 : -1;
}
int64_t FileTell(void* file) { return ftello(static_cast<FILE*>(file)); }

// The text goes through "%s", so a percent sign in it is printed rather than read as a format. The
// first argument is ignored.
void PrintLog(int32_t, const char* text) { std::printf("%s", text); }

// std::recursive_mutex throws a system error when the platform lock fails or the recursion is too deep.
void* MutexCreate() { return new std::recursive_mutex; }
void MutexDestroy(void* mutex) { delete static_cast<std::recursive_mutex*>(mutex); }
// A thread that already holds the mutex may lock it again, but must then unlock it once for each
// lock.
void MutexLock(void* mutex) { static_cast<std::recursive_mutex*>(mutex)->lock(); }
void MutexUnlock(void* mutex) { static_cast<std::recursive_mutex*>(mutex)->unlock(); }

struct ThreadRecord {
  std::thread thread;
  std::atomic<bool> stop_requested{false};
};

void ThreadCreate(void** out, void (*function)(void*), void* argument) {
  auto* record = new ThreadRecord;
  *out = record;  // written before the thread can ask for its own handle
  // The new thread may run before this assignment is done. ThreadShouldStop reads only the flag,
  // so it does not touch the member being written.
  record->thread = std::thread(function, argument);
}
// Joining throws a system error for a record without a thread and for a thread joining itself.
void ThreadDestroy(void* thread) {
  auto* record = static_cast<ThreadRecord*>(thread);
  // The request must come before the join: a function that loops until ThreadShouldStop answers
  // true would otherwise never return. The record is deleted last because the thread may read the
  // flag until it ends.
  record->stop_requested.store(true);
  record->thread.join();
  delete record;
}
void ThreadSleep(uint32_t milliseconds) { SleepMillis(milliseconds); }
bool ThreadShouldStop(void* thread) { return static_cast<ThreadRecord*>(thread)->stop_requested.load(); }

}  // namespace

QXALAllocatorHooks DefaultAllocatorHooks() { return {CallocAlloc, CReAlloc, CFree}; }
QXALFilesystemHooks DefaultFilesystemHooks() { return {FileOpen, FileClose, FileRead, FileSeek, FileTell}; }
QXALLogHooks DefaultLogHooks() { return {PrintLog}; }
QXALMutexHooks DefaultMutexHooks() { return {MutexCreate, MutexDestroy, MutexLock, MutexUnlock}; }
QXALThreadHooks DefaultThreadHooks() { return {ThreadCreate, ThreadDestroy, ThreadSleep, ThreadShouldStop}; }

// Filled by position, so the tables must stand in the order of the fields of HostHooks.
HostHooks DefaultHostHooks() {
  return {DefaultAllocatorHooks(), DefaultFilesystemHooks(), DefaultLogHooks(), DefaultMutexHooks(),
          DefaultThreadHooks()};
}

}  // namespace zt
