// Threads over std::thread, named with pthread_setname_np and prioritised through the nice value.
#include "platform/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zt {
namespace {

constexpr size_t kMaxThreadNameBytes = 15;  // the system keeps 16 bytes with the terminator

// The calling thread's nice value moved by the priority. Raising a priority needs privileges an
// ordinary process lacks, so a refusal is ignored.
void ApplyPriority(int32_t priority) {
  int delta;
  switch (priority) {
    case kThreadPriorityBelowNormal: delta = 2; break;
    case kThreadPriorityTimeCritical: delta = -5; break;
    default: return;
  }
  const id_t tid = static_cast<id_t>(gettid());
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, tid);
  if (current == -1 && errno != 0) return;
  setpriority(PRIO_PROCESS, tid, current + delta);
}

}  // namespace

PlatformThread::~PlatformThread() { Join(); }

bool PlatformThread::Start(Entry entry, void* argument, std::string_view name, int32_t priority) {
  entry_ = entry;
  argument_ = argument;
  running_.store(true, std::memory_order_release);
  try {
    thread_ = std::thread(&PlatformThread::Run, this, std::string(name.substr(0, kMaxThreadNameBytes)), priority);
  } catch (const std::system_error& error) {
    last_error_ = error.code().value();
    running_.store(false, std::memory_order_release);
    return false;
  }
  return true;
}

void PlatformThread::Join() {
  if (thread_.joinable()) thread_.join();
}

void PlatformThread::Run(std::string name, int32_t priority) {
  if (!name.empty()) pthread_setname_np(pthread_self(), name.c_str());
  ApplyPriority(priority);
  exit_code_ = entry_(pass_record_ ? static_cast<void*>(this) : argument_);
  running_.store(false, std::memory_order_release);
}

}  // namespace zt
