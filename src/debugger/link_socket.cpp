// The link's loopback TCP ends over POSIX sockets.
#include "debugger/link_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "core/log.h"

namespace zt {

namespace {

// Reads are taken in pieces of at most this size, so that a request's payload is allocated as it
// arrives rather than as its header announces.
constexpr size_t kReceiveStep = 64 * 1024;

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

void SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

LinkSocket::LinkSocket(int fd, net::Address peer) : fd_(fd), peer_(std::move(peer)) {
  SetNonBlocking(fd_);
  const int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

LinkSocket::~LinkSocket() {
  if (fd_ >= 0) close(fd_);
}

void LinkSocket::Receive(size_t want) {
  while (fd_ >= 0 && received_.size() < want) {
    const size_t step = std::min(want - received_.size(), kReceiveStep);
    const size_t had = received_.size();
    received_.data.resize(had + step);
    const ssize_t got = ::recv(fd_, received_.data.data() + had, step, 0);
    received_.data.resize(had + (got > 0 ? static_cast<size_t>(got) : 0));
    if (got > 0) continue;
    if (got < 0 && WouldBlock(errno)) return;
    failure_ = got == 0 ? log::Format("Connection to {} closed by remote host", peer_.host)
                        : log::Format("Connection to {} failed ({})", peer_.host, net::FormatSystemError(errno));
    close(fd_);
    fd_ = -1;
  }
}

std::unique_ptr<net::NetBuffer> LinkSocket::recv(size_t size) {
  Receive(size);
  if (received_.size() >= size) return received_.split_front(size);
  if (!failure_.empty()) throw std::runtime_error(failure_);
  return nullptr;
}

std::unique_ptr<net::NetBuffer> LinkSocket::recv() {
  Receive(received_.size() + kReceiveStep);
  if (received_.size() != 0) return received_.split_front(received_.size());
  if (!failure_.empty()) throw std::runtime_error(failure_);
  return nullptr;
}

net::NetBuffer* LinkSocket::peek(size_t size) {
  Receive(size);
  return received_.size() >= size ? &received_ : nullptr;
}

net::NetBuffer* LinkSocket::peek() {
  Receive(received_.size() + kReceiveStep);
  return received_.size() != 0 ? &received_ : nullptr;
}

bool LinkSocket::send(std::unique_ptr<net::NetBuffer> buffer) {
  unsent_.append(std::move(buffer));
  return flush();
}

bool LinkSocket::sendto(std::unique_ptr<net::NetBuffer>, const net::Address&) {
  throw std::logic_error("Call to sendto on the debugger link's stream socket");
}

bool LinkSocket::flush() {
  while (unsent_.size() != 0) {
    if (fd_ < 0) throw std::runtime_error(failure_);
    const ssize_t sent = ::send(fd_, unsent_.data.data(), unsent_.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      unsent_.discard_front(static_cast<size_t>(sent));
      continue;
    }
    if (sent < 0 && WouldBlock(errno)) return false;
    failure_ = log::Format("Error sending data to {} ({})", peer_.host, net::FormatSystemError(errno));
    close(fd_);
    fd_ = -1;
    throw std::runtime_error(failure_);
  }
  return true;
}

net::PollRequest LinkSocket::poll_request() {
  net::PollRequest request;
  if (fd_ >= 0) request.add(fd_, unsent_.size() != 0 ? net::kReadable | net::kWritable : net::kReadable);
  return request;
}

LinkServer::LinkServer(const std::string& host, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(net::parse_ipv4(host));
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int one = 1;
  if (fd_ < 0 || setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd_, SOMAXCONN) != 0) {
    const int error = errno;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    throw std::runtime_error(
        log::Format("Unable to set up TCP server on port {} (error code {})", port, net::FormatSystemError(error)));
  }
}

LinkServer::~LinkServer() {
  if (fd_ >= 0) close(fd_);
}

std::unique_ptr<net::Socket> LinkServer::accept() {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  const int fd = accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
  if (fd < 0) {
    if (WouldBlock(errno) || errno == ECONNABORTED) return nullptr;
    throw std::runtime_error(log::Format("Unable to accept TCP connection ({})", net::FormatSystemError(errno)));
  }
  return std::make_unique<LinkSocket>(fd, net::address_from_sockaddr(*reinterpret_cast<const sockaddr*>(&peer)));
}

net::Address LinkServer::local_address() {
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
  return net::address_from_sockaddr(*reinterpret_cast<const sockaddr*>(&local));
}

}  // namespace zt
