// EventSocket over eventfd.
#include "net/event_socket.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace zt::net {

EventSocket_eventfd::EventSocket_eventfd() {
  fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("Unable to create zt::net::EventSocket (" + FormatSystemError(errno) + ")");
}

EventSocket_eventfd::~EventSocket_eventfd() { close(fd_); }

void EventSocket_eventfd::signal() {
  {
    const std::lock_guard lock(mutex_);
    // Writing only while the flag is down keeps the counter at one, so a single read in reset()
    // empties it.
    if (!signalled_.load()) {
      const uint64_t one = 1;
      if (write(fd_, &one, sizeof one) != sizeof one) throw std::runtime_error("Unable to signal zt::net::EventSocket");
      // Set after the write, so a failed write leaves the flag down.
      signalled_.store(true);
    }
  }
  waiters_.notify_all();
}

void EventSocket_eventfd::reset() {
  const std::lock_guard lock(mutex_);
  // Reading an empty non-blocking eventfd fails, and would throw below.
  if (!signalled_.load()) return;
  uint64_t count = 0;
  if (read(fd_, &count, sizeof count) != sizeof count) throw std::runtime_error("Unable to reset zt::net::EventSocket");
  signalled_.store(false);
}

void EventSocket_eventfd::wait() {
  std::unique_lock lock(mutex_);
  // Waiting does not lower the flag: a signal raised earlier returns at once, and all waiters pass
  // until reset().
  waiters_.wait(lock, [this] { return signalled_.load(); });
}

PollRequest EventSocket_eventfd::poll_request() const {
  PollRequest request;
  request.add(fd_, kReadable);
  return request;
}

}  // namespace zt::net
