// SocketPoll over poll(2).
#include "net/socket_poll.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "net/socket.h"
#include "net/system_errors.h"

namespace zt::net {
namespace {

constexpr uint32_t kKinds[3] = {kReadable, kWritable, kPollError};
constexpr const char* kFullTexts[3] = {
    "Unable to add requested file descriptor to zt::net::SocketPoll (readfds is full)",
    "Unable to add requested file descriptor to zt::net::SocketPoll (writefds is full)",
    "Unable to add requested file descriptor to zt::net::SocketPoll (exceptfds is full)",
};

[[noreturn]] void ThrowPollFailure(int code) {
  throw std::runtime_error("select() call failed (" + FormatSystemError(code) + ")");
}

// The kinds a poll answer makes ready, as select would report them: a hang-up or an error makes a
// descriptor readable and writable (the next call on it reports what happened), and urgent data or an error
// fills the error kind.
uint32_t ReadyKinds(short revents, uint32_t registered) {
  uint32_t ready = 0;
  if (revents & (POLLIN | POLLHUP | POLLERR)) ready |= kReadable;
  if (revents & (POLLOUT | POLLHUP | POLLERR)) ready |= kWritable;
  if (revents & (POLLPRI | POLLERR)) ready |= kPollError;
  return ready & registered;
}

}  // namespace

class SocketPoll_poll::ReadyIteratorImpl final : public ReadyIterator {
 public:
  explicit ReadyIteratorImpl(const std::vector<std::pair<int, uint32_t>>& ready) : ready_(ready) {}
  bool valid() const override { return at_ < ready_.size(); }
  int fd() const override { return ready_[at_].first; }
  uint32_t events() const override { return ready_[at_].second; }
  void next() override { ++at_; }
  void reset() { at_ = 0; }

 private:
  const std::vector<std::pair<int, uint32_t>>& ready_;
  size_t at_ = 0;
};

SocketPoll_poll::SocketPoll_poll() : iterator_(std::make_unique<ReadyIteratorImpl>(ready_)) {}
SocketPoll_poll::~SocketPoll_poll() = default;

void SocketPoll_poll::add(int fd, uint32_t events) {
  const uint32_t had = events_of(fd);
  for (int kind = 0; kind < 3; ++kind) {
    if ((events & kKinds[kind]) && !(had & kKinds[kind]) && counts_[kind] >= kMaxDescriptorsPerKind)
      throw std::runtime_error(kFullTexts[kind]);
  }
  const uint32_t added = events & ~had & (kReadable | kWritable | kPollError);
  if (added == 0) return;
  for (int kind = 0; kind < 3; ++kind) {
    if (added & kKinds[kind]) ++counts_[kind];
  }
  registered_[fd] = had | added;
}

void SocketPoll_poll::remove(int fd, uint32_t events) {
  const auto found = registered_.find(fd);
  if (found == registered_.end()) return;
  const uint32_t removed = found->second & events;
  for (int kind = 0; kind < 3; ++kind) {
    if (removed & kKinds[kind]) --counts_[kind];
  }
  found->second &= ~removed;
  if (found->second == 0) registered_.erase(found);
}

uint32_t SocketPoll_poll::events_of(int fd) const {
  const auto found = registered_.find(fd);
  return found == registered_.end() ? 0 : found->second;
}

SocketPoll::ReadyIterator& SocketPoll_poll::poll(int milliseconds) {
  ready_.clear();
  iterator_->reset();
  if (registered_.empty()) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return *iterator_;
  }
  std::vector<pollfd>& fds = fds_;
  fds.clear();
  for (const auto& [fd, events] : registered_) {
    short wanted = 0;
    if (events & kReadable) wanted |= POLLIN;
    if (events & kWritable) wanted |= POLLOUT;
    if (events & kPollError) wanted |= POLLPRI;
    fds.push_back({fd, wanted, 0});
  }
  // A signal that interrupts the wait restarts it with the time that is left.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
  int result;
  for (int wait = milliseconds;;) {
    result = ::poll(fds.data(), fds.size(), wait);
    if (result >= 0 || errno != EINTR) break;
    if (milliseconds > 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
  }
  if (result < 0) ThrowPollFailure(errno);
  for (const pollfd& entry : fds) {
    // select refuses a set that holds a descriptor that is not open.
    if (entry.revents & POLLNVAL) ThrowPollFailure(EBADF);
  }
  for (size_t i = 0; i < fds.size(); ++i) {
    const uint32_t ready = ReadyKinds(fds[i].revents, registered_.at(fds[i].fd));
    if (ready != 0) ready_.emplace_back(fds[i].fd, ready);
  }
  return *iterator_;
}

}  // namespace zt::net
