// TCPSocket over POSIX sockets: a dual-stack IPv6 stream socket that resolves its host off the main thread,
// connects without blocking within an optional deadline, and buffers what it receives and what it could not
// send yet.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "net/event_socket.h"
#include "net/hostname_resolver.h"
#include "net/socket.h"
#include "net/system_errors.h"

namespace zt::net {

class TCPSocket_Posix final : public TCPSocket {
 public:
  // Outgoing: resolves `remote.host` and connects on the first connect(); `deadline` in steady-clock
  // nanoseconds. std::runtime_error when the system gives no socket.
  TCPSocket_Posix(Address remote, std::optional<int64_t> deadline);
  // Accepted: takes over the connected descriptor; connected from the start, without a deadline.
  TCPSocket_Posix(int fd, Address peer);
  ~TCPSocket_Posix() override;
  TCPSocket_Posix(const TCPSocket_Posix&) = delete;
  TCPSocket_Posix& operator=(const TCPSocket_Posix&) = delete;

  bool connect() override;
  std::unique_ptr<NetBuffer> recv(size_t size) override;
  std::unique_ptr<NetBuffer> recv() override;
  NetBuffer* peek(size_t size) override;
  NetBuffer* peek() override;
  bool send(std::unique_ptr<NetBuffer> buffer) override;
  bool sendto(std::unique_ptr<NetBuffer> buffer, const Address& destination) override;
  bool flush() override;
  PollRequest poll_request() override;
  Status status() override;

  Address remote_address() override { return remote_; }
  Address local_address() override;
  void set_linger(bool on) override;

 private:
  enum class State : int32_t { created = 0, resolving = 1, connecting = 2, connected = 3, closed = 4 };

  bool connect_resolved();
  bool check_connect_progress();
  bool deadline_passed() const;
  // One system receive of up to `want` bytes into the receive buffer; the bytes it got, 0 when there were
  // none yet. std::runtime_error when the connection is gone.
  size_t read_step(size_t want);
  // The reads for a call that needs `needed` bytes, whose error reaches the caller only when the buffered
  // bytes cannot serve the call. A sized call the buffer serves already makes none; one it does not reads
  // until it does, the system has nothing more, or the call's read budget is spent.
  void read_for(size_t needed, bool sized);

  SocketLibraryUser user_;
  Address remote_;
  // Only while resolving; the event socket is made first, so that a resolver completing at once can signal it,
  // and goes last.
  std::unique_ptr<EventSocket> resolved_;
  std::unique_ptr<HostnameResolver> resolver_;
  std::optional<int64_t> deadline_;
  int fd_ = -1;
  State state_ = State::created;
  std::unique_ptr<NetBuffer> received_ = std::make_unique<NetBuffer>();
  std::unique_ptr<NetBuffer> unsent_ = std::make_unique<NetBuffer>();
};

}  // namespace zt::net
