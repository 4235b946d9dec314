// PollRequest and the steady clock: what every socket hands the dispatcher.
#include <chrono>
#include <stdexcept>

#include "net/socket.h"

namespace zt::net {

void PollRequest::add(int fd, uint32_t events) {
  for (size_t i = 0; i < count; ++i) {
    if (entries[i].fd == fd) {
      entries[i].events |= events;
      return;
    }
  }
  if (count == kMaxEntries) throw std::logic_error("zt::net::PollRequest holds at most four descriptors");
  entries[count++] = {fd, events};
}

void PollRequest::merge(const PollRequest& other) {
  for (size_t i = 0; i < other.count; ++i) add(other.entries[i].fd, other.entries[i].events);
  immediate = immediate || other.immediate;
  if (other.has_deadline && (!has_deadline || other.deadline < deadline)) set_deadline(other.deadline);
}

uint32_t PollRequest::events_of(int fd) const {
  for (size_t i = 0; i < count; ++i) {
    if (entries[i].fd == fd) return entries[i].events;
  }
  return 0;
}

int64_t SteadyClockNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace zt::net
