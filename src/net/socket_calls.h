// Small wrappers over the socket calls the TCP and UDP sockets and the TCP server share.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "net/address.h"

namespace zt::net {

inline bool SetSocketOption(int fd, int level, int name, int value) {
  return setsockopt(fd, level, name, &value, sizeof value) == 0;
}

inline bool SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// EAGAIN and EWOULDBLOCK may differ; EINTR also means "nothing now" to a socket that never waits.
inline bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// The IPv6 socket address of a resolved address (IPv4 results come IPv4-mapped).
inline sockaddr_in6 SocketAddressOf(const IPv6Address& address, uint16_t port) {
  sockaddr_in6 result{};
  result.sin6_family = AF_INET6;
  result.sin6_port = htons(port);
  std::memcpy(&result.sin6_addr, address.bytes.data(), 16);
  result.sin6_scope_id = address.scope_id;
  return result;
}

}  // namespace zt::net
