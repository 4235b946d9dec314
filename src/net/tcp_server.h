// TCPServer over POSIX sockets: a non-blocking dual-stack listener whose accepted connections become
// TCPSocket_Posix objects.
#pragma once

#include <memory>

#include "net/socket.h"
#include "net/system_errors.h"

namespace zt::net {

class TCPServer_Posix final : public Server {
 public:
  static constexpr int kBacklog = 64;

  // Listens on `address`, whose host must be an IP text; port 0 lets the system choose. std::runtime_error
  // when the system refuses, std::invalid_argument for a host that is no IP text.
  explicit TCPServer_Posix(const Address& address);
  // Sockets handed out earlier stay open.
  ~TCPServer_Posix() override;
  TCPServer_Posix(const TCPServer_Posix&) = delete;
  TCPServer_Posix& operator=(const TCPServer_Posix&) = delete;

  // One waiting connection, or null when none waits. std::runtime_error for any other failure; the server
  // keeps listening.
  std::unique_ptr<Socket> accept() override;
  Address local_address() override { return bound_address_; }

 private:
  SocketLibraryUser user_;
  int listen_socket_ = -1;
  Address bound_address_;
};

// A listening TCP server on the address.
std::unique_ptr<Server> create_tcp_server(const Address& address);

}  // namespace zt::net
