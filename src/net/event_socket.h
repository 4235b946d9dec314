// EventSocket: a flag that any thread can raise and that the dispatcher sees as a readable descriptor, so
// that work finished on another thread wakes the main thread's poll.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "net/socket.h"
#include "net/system_errors.h"

namespace zt::net {

class EventSocket {
 public:
  virtual ~EventSocket() = default;
  // Raises the flag and makes the descriptor readable; nothing more when already raised. Any thread.
  virtual void signal() = 0;
  // Lowers the flag and drains the descriptor.
  virtual void reset() = 0;
  // Blocks until the flag is raised.
  virtual void wait() = 0;
  virtual bool is_signalled() const = 0;
  // The descriptor, for readable.
  virtual PollRequest poll_request() const = 0;
};

// Over an eventfd counter: at most one count is ever pending on it.
class EventSocket_eventfd final : public EventSocket {
 public:
  // std::runtime_error when the system gives no descriptor.
  EventSocket_eventfd();
  ~EventSocket_eventfd() override;
  EventSocket_eventfd(const EventSocket_eventfd&) = delete;
  EventSocket_eventfd& operator=(const EventSocket_eventfd&) = delete;

  void signal() override;
  void reset() override;
  void wait() override;
  bool is_signalled() const override { return signalled_.load(); }
  PollRequest poll_request() const override;
  int fd() const { return fd_; }

 private:
  SocketLibraryUser user_;
  std::mutex mutex_;
  std::atomic<bool> signalled_{false};
  std::condition_variable waiters_;
  int fd_ = -1;
};

}  // namespace zt::net
