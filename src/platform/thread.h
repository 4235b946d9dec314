// A thread started on an entry function with a name and a priority, owned by its user.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

namespace zt {

// Thread priorities. Best effort: they move the thread's nice value within what an unprivileged
// process may do; nothing asks for real-time scheduling.
inline constexpr int32_t kThreadPriorityBelowNormal = 0;
inline constexpr int32_t kThreadPriorityNormal = 1;
inline constexpr int32_t kThreadPriorityTimeCritical = 2;

class PlatformThread {
 public:
  using Entry = int32_t (*)(void* argument);

  PlatformThread() = default;
  PlatformThread(const PlatformThread&) = delete;
  PlatformThread& operator=(const PlatformThread&) = delete;
  // A thread still running is joined: the record never outlives its thread.
  ~PlatformThread();

  // Runs entry(argument) on a new thread, or entry(this) when pass_record is set. The name (cut to the
  // 15 bytes the system keeps) labels the thread for debuggers and tools; an empty name leaves the
  // default. False, with the error kept in last_error(), when the system refuses the thread.
  bool Start(Entry entry, void* argument, std::string_view name, int32_t priority);
  // Waits for the thread without a time limit; nothing when no thread was started or it was joined.
  void Join();

  // True from Start until the entry returns.
  bool running() const { return running_.load(std::memory_order_acquire); }
  bool joinable() const { return thread_.joinable(); }
  // True on the thread this record started.
  bool IsCallingThread() const { return thread_.get_id() == std::this_thread::get_id(); }
  int32_t last_error() const { return last_error_; }
  // The entry's result, once joined.
  int32_t exit_code() const { return exit_code_; }
  void set_pass_record(bool on) { pass_record_ = on; }

 private:
  void Run(std::string name, int32_t priority);

  std::thread thread_;
  int32_t last_error_ = 0;
  std::atomic<bool> running_{false};
  bool pass_record_ = false;
  void* argument_ = nullptr;
  Entry entry_ = nullptr;
  int32_t exit_code_ = 0;
};

}  // namespace zt
