// The debugger link's TCP ends on loopback: a listening server and the one accepted connection, both
// non-blocking. They implement the socket library's Server and Socket interfaces with the semantics the
// link relies on (a read takes exactly n buffered bytes or nothing; a connection failure throws
// std::runtime_error), so that the library's own TCP classes can take their place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "net/net.h"

namespace zt {

class LinkSocket final : public net::Socket {
 public:
  // Takes the connected descriptor.
  LinkSocket(int fd, net::Address peer);
  ~LinkSocket() override;
  LinkSocket(const LinkSocket&) = delete;
  LinkSocket& operator=(const LinkSocket&) = delete;

  bool connect() override { return true; }
  // Receives what the socket has (never more than the request still lacks), then hands out exactly
  // `size` bytes when that many are buffered, else null. A closed or failed connection throws
  // std::runtime_error unless the bytes were buffered already.
  std::unique_ptr<net::NetBuffer> recv(size_t size) override;
  std::unique_ptr<net::NetBuffer> recv() override;
  net::NetBuffer* peek(size_t size) override;
  net::NetBuffer* peek() override;
  // Queues the bytes and flushes; std::runtime_error "Error sending data to {} ({})" on failure.
  bool send(std::unique_ptr<net::NetBuffer> buffer) override;
  bool sendto(std::unique_ptr<net::NetBuffer> buffer, const net::Address& destination) override;
  bool flush() override;
  net::PollRequest poll_request() override;
  Status status() override { return fd_ < 0 ? Status::closed : Status::connected; }

 private:
  // Reads until `want` bytes are buffered, the socket would block, or the peer is gone.
  void Receive(size_t want);

  int fd_;
  net::Address peer_;
  net::NetBuffer received_;
  net::NetBuffer unsent_;
  std::string failure_;  // why the connection ended; empty while it lives
  net::SocketLibraryUser library_;
};

class LinkServer final : public net::Server {
 public:
  // Listens on the IPv4 address and port (0: the system's choice); std::runtime_error "Unable to set up
  // TCP server on port {} (error code {})" when it cannot.
  LinkServer(const std::string& host, uint16_t port);
  ~LinkServer() override;
  LinkServer(const LinkServer&) = delete;
  LinkServer& operator=(const LinkServer&) = delete;

  // The next waiting connection or null; std::runtime_error "Unable to accept TCP connection ({})".
  std::unique_ptr<net::Socket> accept() override;
  net::Address local_address() override;

 private:
  int fd_ = -1;
  net::SocketLibraryUser library_;
};

}  // namespace zt
