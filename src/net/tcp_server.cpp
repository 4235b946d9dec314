// TCPServer over POSIX sockets.
#include "net/tcp_server.h"

#include <poll.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "net/socket_calls.h"
#include "net/tcp_socket.h"

namespace zt::net {

TCPServer_Posix::TCPServer_Posix(const Address& address) {
  const SocketAddress bound = sockaddr_from_address(address, true);
  listen_socket_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_socket_ < 0) throw std::runtime_error("Unable to create TCP socket (" + FormatSystemError(errno) + ")");
  SetSocketOption(listen_socket_, IPPROTO_IPV6, IPV6_V6ONLY, 0);
  SetNonBlocking(listen_socket_);
  // A restarted game can listen again at once on a port whose old connections are still in TIME_WAIT.
  SetSocketOption(listen_socket_, SOL_SOCKET, SO_REUSEADDR, 1);
  sockaddr_storage name{};
  socklen_t length = sizeof name;
  if (::bind(listen_socket_, bound.get(), static_cast<socklen_t>(bound.length)) != 0 ||
      ::listen(listen_socket_, kBacklog) != 0 ||
      getsockname(listen_socket_, reinterpret_cast<sockaddr*>(&name), &length) != 0) {
    const int error = errno;
    ::close(listen_socket_);
    throw std::runtime_error("Unable to set up TCP server on port " + std::to_string(address.port) +
                             " (error code " + FormatSystemError(error) + ")");
  }
  try {
    bound_address_ = address_from_sockaddr(*reinterpret_cast<const sockaddr*>(&name));
  } catch (...) {
    ::close(listen_socket_);
    throw;
  }
}

TCPServer_Posix::~TCPServer_Posix() { ::close(listen_socket_); }

std::unique_ptr<Socket> TCPServer_Posix::accept() {
  // Fast path: the dispatcher asks every pass, and a failing accept4 still makes and frees a socket in the
  // kernel; a poll that finds nothing waiting costs a fraction of that.
  pollfd waiting{listen_socket_, POLLIN, 0};
  if (::poll(&waiting, 1, 0) == 0) return nullptr;
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  const int accepted =
      ::accept4(listen_socket_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (accepted < 0) {
    const int error = errno;
    // A connection reset before it was taken is gone already: as if none had waited.
    if (WouldBlock(error) || error == ECONNABORTED) return nullptr;
    throw std::runtime_error("Unable to accept TCP connection (" + FormatSystemError(error) + ")");
  }
  try {
    Address address = address_from_sockaddr(*reinterpret_cast<const sockaddr*>(&peer));
    auto socket = std::make_unique<TCPSocket_Posix>(accepted, std::move(address));
    return socket;
  } catch (const std::exception& error) {
    ::close(accepted);
    throw std::runtime_error(std::string("Unable to accept TCP connection (") + error.what() + ")");
  }
}

std::unique_ptr<Server> create_tcp_server(const Address& address) {
  return std::make_unique<TCPServer_Posix>(address);
}

}  // namespace zt::net
