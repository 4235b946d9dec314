// TCPSocket over POSIX sockets: connecting in steps, the read step and the receive family, send and flush.
#include "net/tcp_socket.h"

#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "core/log.h"
#include "net/socket_calls.h"

namespace zt::net {
namespace {

// A read step asks for at least this much room, and at most this much at once, unless a sized call needs more.
constexpr size_t kMinimumRead = 1024;
constexpr size_t kMaximumRead = 8192;
// A sized call that needs more than one read step reads what it lacks, in system reads of at most
// kLargestRead and at most kCallReadBudget in all, so that a large message arrives as fast as the peer sends
// it while one call's work stays bounded.
constexpr size_t kLargestRead = size_t{256} << 10;
constexpr size_t kCallReadBudget = size_t{4} << 20;

// The size of one system read for a call that lacks `lacking` bytes (0 for an unsized call): the spare room
// when that is a fair read, else kMaximumRead; a larger lack is read whole, up to kLargestRead at once.
size_t ReadSize(size_t lacking, size_t spare) {
  if (lacking > kMaximumRead) return std::min(lacking, kLargestRead);
  return spare >= kMinimumRead && spare <= kMaximumRead ? spare : kMaximumRead;
}

}  // namespace

TCPSocket_Posix::TCPSocket_Posix(Address remote, std::optional<int64_t> deadline)
    : remote_(std::move(remote)), deadline_(deadline) {
  fd_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("Unable to create TCP socket (" + FormatSystemError(errno) + ")");
  // Dual stack whatever the system's default (a sysctl decides it); the results are not needed.
  SetSocketOption(fd_, IPPROTO_TCP, TCP_NODELAY, 1);
  SetSocketOption(fd_, IPPROTO_IPV6, IPV6_V6ONLY, 0);
  SetNonBlocking(fd_);
}

TCPSocket_Posix::TCPSocket_Posix(int fd, Address peer)
    : remote_(std::move(peer)), fd_(fd), state_(State::connected) {
  SetSocketOption(fd_, IPPROTO_TCP, TCP_NODELAY, 1);
  SetNonBlocking(fd_);
}

TCPSocket_Posix::~TCPSocket_Posix() {
  if (::close(fd_) != 0)
    log::GetDefaultLogger()->Log(log::Level::Error, "Unable to close TCP socket (error code {})\n", errno);
}

bool TCPSocket_Posix::deadline_passed() const { return deadline_ && SteadyClockNanoseconds() >= *deadline_; }

bool TCPSocket_Posix::connect() {
  switch (state_) {
    case State::connected:
      return true;
    case State::closed:
      throw std::logic_error("Invalid call to zt::net::TCPSocket::connect() on disconnected socket");
    case State::created: {
      resolved_ = std::make_unique<EventSocket_eventfd>();
      EventSocket* resolved = resolved_.get();
      resolver_ = HostnameResolver_cares::create(remote_.host, [resolved](HostnameResolver*) { resolved->signal(); });
      state_ = State::resolving;
      return connect_resolved();
    }
    case State::resolving:
      return connect_resolved();
    case State::connecting:
      return check_connect_progress();
  }
  return false;
}

bool TCPSocket_Posix::connect_resolved() {
  if (!resolver_->is_complete()) {
    if (!deadline_passed()) return false;
    throw std::runtime_error("Connection to " + remote_.host + " failed (DNS resolution took too long)");
  }
  if (!resolver_->succeeded())
    throw std::runtime_error("Connection to " + remote_.host + " failed (" + resolver_->error_text() + ")");
  const sockaddr_in6 target = SocketAddressOf(resolver_->result_ipv6_mapped(), remote_.port);
  resolver_.reset();
  resolved_.reset();
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
    state_ = State::connected;
    return true;
  }
  const int error = errno;
  if (error != EINPROGRESS && !WouldBlock(error)) {
    state_ = State::closed;
    throw std::runtime_error("Connection to " + remote_.host + " failed (" + FormatSystemError(error) + ")");
  }
  state_ = State::connecting;
  return check_connect_progress();
}

// A connect in progress, polled without waiting. A failed connect shows as an error (and as writable), a
// finished one as writable alone; the pending error tells them apart.
bool TCPSocket_Posix::check_connect_progress() {
  pollfd entry{fd_, POLLOUT | POLLPRI, 0};
  if (::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
      state_ = State::closed;
      throw std::runtime_error("Connection to " + remote_.host + " failed (unknown error)");
    }
    if (error != 0) {
      state_ = State::closed;
      throw std::runtime_error("Connection to " + remote_.host + " failed (" + FormatSystemError(error) + ")");
    }
    state_ = State::connected;
    return true;
  }
  // The state stays: until the owner closes the socket, every later call reports the time-out again.
  if (deadline_passed()) throw std::runtime_error("Connection to " + remote_.host + " timed out");
  return false;
}

size_t TCPSocket_Posix::read_step(size_t want) {
  std::vector<uint8_t>& data = received_->data;
  const size_t held = data.size();
  data.resize(held + want);
  const ssize_t got = ::recv(fd_, data.data() + held, want, 0);
  if (got < 0) {
    const int error = errno;
    data.resize(held);
    if (WouldBlock(error)) return 0;
    state_ = State::closed;
    throw std::runtime_error("Connection to " + remote_.host + " lost (" + FormatSystemError(error) + ")");
  }
  if (got == 0) {
    data.resize(held);
    state_ = State::closed;
    throw std::runtime_error("Connection to " + remote_.host + " closed by remote host");
  }
  data.resize(held + static_cast<size_t>(got));
  return static_cast<size_t>(got);
}

void TCPSocket_Posix::read_for(size_t needed, bool sized) {
  // Fast path: a sized call the buffer already serves makes no system call. Reading on regardless let a
  // reader that takes one packet per call buffer everything the peer sent, and each packet taken then moved
  // the whole rest.
  if (sized && received_->size() >= needed) return;
  try {
    if (!sized) {
      read_step(ReadSize(0, received_->data.capacity() - received_->size()));
      return;
    }
    // A large need is read to its end or until the system has nothing more; the bytes past it stay in the
    // system, so the buffer holds at most one read step beyond the call's need.
    const size_t reserve = std::min(needed, received_->size() + kCallReadBudget);
    if (reserve > received_->data.capacity()) received_->data.reserve(reserve);
    size_t read = 0;
    while (received_->size() < needed && read < kCallReadBudget) {
      const size_t want = ReadSize(needed - received_->size(), received_->data.capacity() - received_->size());
      const size_t got = read_step(want);
      read += got;
      // A short read emptied the system's queue.
      if (got < want) break;
    }
  } catch (const std::runtime_error&) {
    // The closed state is set already: what is buffered is still served, and the socket reports closed.
    if (received_->size() < needed) throw;
  }
}

std::unique_ptr<NetBuffer> TCPSocket_Posix::recv(size_t size) {
  read_for(size, true);
  if (received_->size() < size) return nullptr;
  return received_->split_front(size);
}

std::unique_ptr<NetBuffer> TCPSocket_Posix::recv() {
  read_for(1, false);
  if (received_->size() == 0) return nullptr;
  return std::exchange(received_, std::make_unique<NetBuffer>());
}

NetBuffer* TCPSocket_Posix::peek(size_t size) {
  read_for(size, true);
  return received_->size() < size ? nullptr : received_.get();
}

NetBuffer* TCPSocket_Posix::peek() {
  read_for(1, false);
  return received_->size() == 0 ? nullptr : received_.get();
}

bool TCPSocket_Posix::send(std::unique_ptr<NetBuffer> buffer) {
  unsent_->append(std::move(buffer));
  return flush();
}

bool TCPSocket_Posix::sendto(std::unique_ptr<NetBuffer>, const Address&) {
  throw std::logic_error("Invalid call to ZTTCPSocket::sendto() - this isn't a UDP socket");
}

bool TCPSocket_Posix::flush() {
  if (unsent_->size() == 0) return true;
  const ssize_t sent = ::send(fd_, unsent_->data.data(), unsent_->size(), MSG_NOSIGNAL);
  if (sent < 0) {
    const int error = errno;
    if (WouldBlock(error)) return false;
    throw std::runtime_error("Error sending data to " + remote_.host + " (" + FormatSystemError(error) + ")");
  }
  unsent_->discard_front(static_cast<size_t>(sent));
  return unsent_->size() == 0;
}

PollRequest TCPSocket_Posix::poll_request() {
  PollRequest request;
  switch (state_) {
    case State::created:
      request.immediate = true;
      break;
    case State::resolving:
      request = resolved_->poll_request();
      if (deadline_) request.set_deadline(*deadline_);
      break;
    case State::connecting:
      request.add(fd_, kWritable | kPollError);
      if (deadline_) request.set_deadline(*deadline_);
      break;
    case State::connected:
      request.add(fd_, unsent_->size() == 0 ? kReadable : kReadable | kWritable);
      break;
    case State::closed:
      break;
  }
  return request;
}

Socket::Status TCPSocket_Posix::status() {
  switch (state_) {
    case State::connected:
      return Status::connected;
    case State::closed:
      return Status::closed;
    default:
      return Status::connecting;
  }
}

Address TCPSocket_Posix::local_address() {
  sockaddr_storage name{};
  socklen_t length = sizeof name;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&name), &length) != 0)
    throw std::runtime_error("Unable to determine local TCP socket address (" + FormatSystemError(errno) + ")");
  return address_from_sockaddr(*reinterpret_cast<const sockaddr*>(&name));
}

void TCPSocket_Posix::set_linger(bool on) {
  const linger value{on ? 1 : 0, 0};
  if (setsockopt(fd_, SOL_SOCKET, SO_LINGER, &value, sizeof value) != 0)
    throw std::runtime_error("Unable to set SO_LINGER option on TCP socket (" + FormatSystemError(errno) + ")");
}

}  // namespace zt::net
