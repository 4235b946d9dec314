// Readiness polling of descriptors: SocketPoll and its poll(2) implementation, which keeps at most 64
// descriptors per kind (readable, writable, error).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

struct pollfd;

namespace zt::net {

class SocketPoll {
 public:
  // The descriptors found ready by the last poll, by ascending descriptor; owned by the poll and reset by
  // every poll.
  class ReadyIterator {
   public:
    virtual ~ReadyIterator() = default;
    virtual bool valid() const = 0;
    virtual int fd() const = 0;
    virtual uint32_t events() const = 0;
    virtual void next() = 0;
  };

  virtual ~SocketPoll() = default;
  // Events are the bits kReadable, kWritable and kPollError.
  virtual void add(int fd, uint32_t events) = 0;
  virtual void remove(int fd, uint32_t events) = 0;
  virtual uint32_t events_of(int fd) const = 0;
  // Waits at most `milliseconds` (negative: without limit, 0: not at all) for a registered event.
  virtual ReadyIterator& poll(int milliseconds) = 0;
};

class SocketPoll_poll final : public SocketPoll {
 public:
  static constexpr int32_t kMaxDescriptorsPerKind = 64;

  SocketPoll_poll();
  ~SocketPoll_poll() override;
  // std::runtime_error naming the first full kind when a new descriptor would be the 65th of a kind;
  // nothing changes then.
  void add(int fd, uint32_t events) override;
  void remove(int fd, uint32_t events) override;
  uint32_t events_of(int fd) const override;
  // std::runtime_error "select() call failed (...)" when the system refuses, or a registered descriptor is
  // not open.
  ReadyIterator& poll(int milliseconds) override;

 private:
  class ReadyIteratorImpl;

  std::map<int, uint32_t> registered_;  // by descriptor, so a poll's answers come out sorted
  int32_t counts_[3] = {};              // descriptors registered per kind
  std::vector<std::pair<int, uint32_t>> ready_;
  std::vector<pollfd> fds_;  // kept between polls, so that a poll allocates nothing
  std::unique_ptr<ReadyIteratorImpl> iterator_;
};

}  // namespace zt::net
