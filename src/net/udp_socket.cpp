// UDPSocket over POSIX sockets: binding, the receive queue, per-datagram resolution and sending, broadcast and
// the multicast groups.
#include "net/udp_socket.h"

#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/log.h"
#include "net/socket_calls.h"

namespace zt::net {

UDPSocket_Posix::UDPSocket_Posix(const Address& local) {
  // Converted before the socket exists, so that a host that cannot be converted throws with no
  // descriptor to close.
  const SocketAddress bound = sockaddr_from_address(local, true);
  receive_buffer_ = std::make_unique<NetBuffer>(kMaxDatagram);
  fd_ = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("Unable to create UDP socket (" + FormatSystemError(errno) + ")");
  // Turning IPV6_V6ONLY off lets this one IPv6 socket carry IPv4 too, as mapped addresses; flush()
  // depends on it.
  SetSocketOption(fd_, IPPROTO_IPV6, IPV6_V6ONLY, 0);
  SetNonBlocking(fd_);
  // Without it the system refuses datagrams to 255.255.255.255 (EACCES).
  SetSocketOption(fd_, SOL_SOCKET, SO_BROADCAST, 1);
  // The name is read back after the bind because port 0 lets the system choose; local_ then holds
  // the real port.
  sockaddr_storage name{};
  socklen_t length = sizeof name;
  if (::bind(fd_, bound.get(), static_cast<socklen_t>(bound.length)) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&name), &length) != 0) {
    // Saved first, since close() may overwrite errno.
    const int error = errno;
    ::close(fd_);
    throw std::runtime_error("Unable to set up UDP socket on port " + std::to_string(local.port) + " (" +
                             FormatSystemError(error) + ")");
  }
  // A constructor that throws never runs its destructor, so the descriptor has to be closed by
  // hand here.
  try {
    local_ = address_from_sockaddr(*reinterpret_cast<const sockaddr*>(&name));
    resolved_ = std::make_unique<EventSocket_eventfd>();
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

// The groups go with the descriptor; they are not left one by one.
UDPSocket_Posix::~UDPSocket_Posix() {
  ::close(fd_);
  // joined_ is declared after scopes_ and would be destroyed before it, so the enumerator whose
  // callback edits that list is ended here.
  scopes_.reset();
  send_queue_.clear();
}

bool UDPSocket_Posix::connect() { throw std::logic_error("Invalid call to zt::net::UDPSocket::connect()"); }

// A datagram needs a destination, which only sendto() takes.
bool UDPSocket_Posix::send(std::unique_ptr<NetBuffer>) {
  throw std::logic_error("Invalid call to zt::net::UDPSocket::send()");
}

void UDPSocket_Posix::receive_step() {
  // Reading only when nothing is held keeps the queue at one datagram, and a pointer from peek()
  // good until recv() takes the datagram.
  if (!received_.empty()) return;
  sockaddr_storage sender{};
  socklen_t length = sizeof sender;
  const ssize_t got = ::recvfrom(fd_, receive_buffer_->data.data(), receive_buffer_->size(), 0,
                                 reinterpret_cast<sockaddr*>(&sender), &length);
  // Zero is no end of stream here: an empty datagram is queued like any other, with size 0.
  if (got < 0) {
    const int error = errno;
    // A refusal answers an earlier datagram of ours; it says nothing about this socket.
    if (WouldBlock(error) || error == ECONNREFUSED) return;
    throw std::runtime_error("Error reading from socket (" + FormatSystemError(error) + ")");
  }
  // The filled buffer is handed on whole and a new one takes its place; the resize then cuts it to
  // what arrived, so 12 bytes received give a size of 12, not 65536.
  std::unique_ptr<NetBuffer> datagram = std::exchange(receive_buffer_, std::make_unique<NetBuffer>(kMaxDatagram));
  datagram->data.resize(static_cast<size_t>(got));
  datagram->peer = address_from_sockaddr(*reinterpret_cast<const sockaddr*>(&sender));
  received_.push_back(std::move(datagram));
}

std::unique_ptr<NetBuffer> UDPSocket_Posix::recv() {
  receive_step();
  if (received_.empty()) return nullptr;
  std::unique_ptr<NetBuffer> datagram = std::move(received_.front());
  received_.pop_front();
  return datagram;
}

std::unique_ptr<NetBuffer> UDPSocket_Posix::recv(size_t size) {
  receive_step();
  if (received_.empty()) return nullptr;
  // The size must match exactly. The throw comes before the pop, so the datagram stays queued and
  // a later recv() can still take it.
  if (received_.front()->size() != size)
    throw std::runtime_error("Packet size mismatch in zt::net::UDPSocket::recv(size_t)");
  return recv();
}

NetBuffer* UDPSocket_Posix::peek() {
  receive_step();
  return received_.empty() ? nullptr : received_.front().get();
}

NetBuffer* UDPSocket_Posix::peek(size_t size) {
  receive_step();
  if (received_.empty()) return nullptr;
  // A longer datagram is fine for a peek. A shorter one throws instead of waiting, because later
  // bytes never join a datagram.
  if (received_.front()->size() < size)
    throw std::runtime_error("Packet size mismatch in zt::net::UDPSocket::peek(size_t)");
  return received_.front().get();
}

void UDPSocket_Posix::queue(std::unique_ptr<NetBuffer> datagram, Address destination) {
  // The callback captures the event itself, so it must outlive every resolver in send_queue_.
  EventSocket* resolved = resolved_.get();
  // Made before the entry, so that a resolver that cannot start leaves no entry without one.
  std::unique_ptr<HostnameResolver> resolver =
      HostnameResolver_cares::create(destination.host, [resolved](HostnameResolver*) { resolved->signal(); });
  // The destination may be moved only now, after its host has been read for the resolver.
  send_queue_.push_back({std::move(datagram), std::move(destination), std::move(resolver)});
}

bool UDPSocket_Posix::sendto(std::unique_ptr<NetBuffer> buffer, const Address& destination) {
  if (destination.host != kBroadcastHost) {
    queue(std::move(buffer), destination);
    return flush();
  }
  // Each entry owns its buffer, so each group gets a separate one. With three groups joined, one
  // broadcast makes four entries.
  if (multicast_) {
    for (const IPv6Address& group : joined_) {
      Address to;
      to.host = group.to_string();
      to.port = destination.port;
      queue(std::make_unique<NetBuffer>(buffer->data.data(), buffer->size()), std::move(to));
    }
  }
  Address everyone;
  everyone.host = "255.255.255.255";
  everyone.port = destination.port;
  // The original is moved last, because the loop above still reads from it.
  queue(std::move(buffer), std::move(everyone));
  return flush();
}

bool UDPSocket_Posix::flush() {
  // Reset before the scan: a resolver that finishes during it signals again and wakes the next
  // poll. A reset afterwards could wipe out that signal.
  resolved_->reset();
  for (auto at = send_queue_.begin(); at != send_queue_.end();) {
    HostnameResolver& resolver = *at->resolver;
    if (!resolver.is_complete()) {
      // An unresolved entry does not hold up the ones behind it, so datagrams may leave in another
      // order than they were queued.
      ++at;
      continue;
    }
    if (resolver.succeeded()) {
      const sockaddr_in6 target = SocketAddressOf(resolver.result_ipv6_mapped(), at->destination.port);
      const ssize_t sent = ::sendto(fd_, at->datagram->data.data(), at->datagram->size(), MSG_NOSIGNAL,
                                    reinterpret_cast<const sockaddr*>(&target), sizeof target);
      if (sent < 0) {
        const int error = errno;
        // The entry stays queued with its finished resolver, which makes poll_request() ask for
        // writability and so brings the retry.
        if (WouldBlock(error)) return false;
        log::GetDefaultLogger()->Log(log::Level::Error, "Sending UDP packet to {} failed (error code {})\n",
                                     at->destination.host, error);
      }
    } else {
      log::GetDefaultLogger()->Log(log::Level::Error, "Address resolution of {} failed ({})\n",
                                   at->destination.host, resolver.error_text());
    }
    // Reached after a send, a failed send and a failed resolution alike, so a true result means
    // that nothing is waiting, not that everything was sent.
    at = send_queue_.erase(at);
  }
  return send_queue_.empty();
}

PollRequest UDPSocket_Posix::poll_request() {
  PollRequest request;
  request.add(fd_, kReadable);
  // A UDP socket is writable nearly all the time, so asking for that while only unresolved entries
  // wait would wake the caller over and over. Those wait on the event instead.
  const bool sendable = std::any_of(send_queue_.begin(), send_queue_.end(),
                                    [](const SendQueueEntry& entry) { return entry.resolver->is_complete(); });
  if (sendable) {
    request.add(fd_, kWritable);
  } else {
    request.merge(resolved_->poll_request());
  }
  return request;
}

void UDPSocket_Posix::enable_multicast(bool on) {
  if (on == multicast_) return;
  if (on) {
    scopes_ = std::make_unique<MulticastAddressEnumerator_netlink>(
        [this](const std::vector<IPv6Address>& groups) { refresh_multicast_groups(groups); });
    // Applying a list twice is harmless, since groups already joined are skipped.
    refresh_multicast_groups(scopes_->addresses());
  } else {
    // The enumerator goes first, so that its callback cannot join groups again after the empty
    // list has left them.
    scopes_.reset();
    refresh_multicast_groups({});
  }
  // Set last, so that an exception above leaves the old state and the call can be repeated.
  multicast_ = on;
}

// Both `groups` and joined_ must be sorted, as the searches are binary. With A and C joined and A,
// B, D given, the first loop leaves C and the second joins B and D.
void UDPSocket_Posix::refresh_multicast_groups(const std::vector<IPv6Address>& groups) {
  // The interface index is part of the membership, because a link-local group is joined on each
  // interface separately.
  const auto membership = [](const IPv6Address& group) {
    ipv6_mreq request{};
    std::memcpy(&request.ipv6mr_multiaddr, group.bytes.data(), 16);
    request.ipv6mr_interface = group.scope_id;
    return request;
  };
  log::Logger& logger = *log::GetDefaultLogger();
  for (auto at = joined_.begin(); at != joined_.end();) {
    if (std::binary_search(groups.begin(), groups.end(), *at)) {
      ++at;
      continue;
    }
    const std::string text = at->to_string();
    logger.Log(log::Level::Verbose, "Leaving multicast group {}\n", text);
    const ipv6_mreq request = membership(*at);
    if (setsockopt(fd_, IPPROTO_IPV6, IPV6_LEAVE_GROUP, &request, sizeof request) != 0) {
      logger.Log(log::Level::Error, "Unable to leave multicast group {} (error code {})\n", text, errno);
      // A group that could not be left stays listed, so the next refresh tries again.
      ++at;
      continue;
    }
    at = joined_.erase(at);
  }
  for (const IPv6Address& group : groups) {
    // One search tells whether the group is present and where it belongs, so inserting at `place`
    // keeps the order.
    const auto place = std::lower_bound(joined_.begin(), joined_.end(), group);
    if (place != joined_.end() && *place == group) continue;
    const std::string text = group.to_string();
    logger.Log(log::Level::Verbose, "Joining multicast group {}\n", text);
    const ipv6_mreq request = membership(group);
    if (setsockopt(fd_, IPPROTO_IPV6, IPV6_JOIN_GROUP, &request, sizeof request) != 0) {
      logger.Log(log::Level::Error, "Unable to join multicast group {} (error code {})\n", text, errno);
      // Not recorded, so the next refresh tries to join it again.
      continue;
    }
    joined_.insert(place, group);
  }
}

}  // namespace zt::net
