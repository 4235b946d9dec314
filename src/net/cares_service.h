// The process's c-ares channel and its resolver thread: c-ares 1.18 channels are not thread-safe, so every
// call on the channel happens on that thread, which waits on the channel's sockets and on a wake-up
// descriptor. It keeps answers for their time to live, at most 300 seconds, keyed by host text.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "net/hostname_resolver.h"

namespace zt::net {

class CaresChannel;

class CaresService {
 public:
  static constexpr int64_t kCacheSeconds = 300;

  CaresService();
  // Closes a channel that users left open.
  ~CaresService();

  // Opens the channel for the first user; std::runtime_error "Unable to initialise c-ares DNS resolver (...)".
  void acquire();
  // Closes the channel after the last user: lookups in flight complete as failed.
  void release();
  // Hands a lookup to the resolver thread. Only while a user is held.
  void submit(std::string host, std::shared_ptr<HostnameResolver_cares::Context> context);

  // When not empty, the next opening fails with this reason instead of opening: c-ares itself almost never
  // refuses, and exhausting the process's descriptors breaks the sanitizers' own checks.
  std::string fail_next_open;

 private:
  std::mutex mutex_;
  int32_t users_ = 0;
  std::unique_ptr<CaresChannel> channel_;
};

}  // namespace zt::net
