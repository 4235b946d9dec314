// The socket interfaces the dispatcher drives, and the poll request through which a socket says what it waits
// for. Sockets never block: the dispatcher polls the descriptors of every request at once and then calls the
// socket's methods.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "net/address.h"
#include "net/net_buffer.h"

namespace zt::net {

// Event bits of a descriptor.
inline constexpr uint32_t kReadable = 1;
inline constexpr uint32_t kWritable = 2;
inline constexpr uint32_t kPollError = 4;

// What a socket waits for before it wants to be called again: up to four descriptors with their events, a
// call in the coming pass without waiting, and a steady-clock deadline in nanoseconds.
struct PollRequest {
  struct Entry {
    int fd = -1;
    uint32_t events = 0;
  };
  static constexpr size_t kMaxEntries = 4;

  // ORs the events into the descriptor's slot, or fills the next free one; std::logic_error past four.
  void add(int fd, uint32_t events);
  // Every slot of the other request, its immediate flag, and the earlier deadline.
  void merge(const PollRequest& other);
  uint32_t events_of(int fd) const;
  void set_deadline(int64_t at) {
    deadline = at;
    has_deadline = true;
  }

  std::array<Entry, kMaxEntries> entries{};
  size_t count = 0;
  bool immediate = false;
  int64_t deadline = 0;
  bool has_deadline = false;
};

class Socket {
 public:
  // connecting: the dispatcher calls connect; connected: flush, then recv; closed: nothing.
  enum class Status : int32_t { connecting = 0, connected = 1, closed = 2 };

  virtual ~Socket() = default;
  // Advances connecting; true once connected.
  virtual bool connect() = 0;
  // The next `size` bytes (stream) or the next datagram of exactly `size` bytes; null when not there yet.
  virtual std::unique_ptr<NetBuffer> recv(size_t size) = 0;
  // Everything received so far (stream) or the next datagram; null when nothing is there.
  virtual std::unique_ptr<NetBuffer> recv() = 0;
  virtual NetBuffer* peek(size_t size) = 0;
  virtual NetBuffer* peek() = 0;
  // Queues the bytes and flushes; true when nothing is left unsent.
  virtual bool send(std::unique_ptr<NetBuffer> buffer) = 0;
  virtual bool sendto(std::unique_ptr<NetBuffer> buffer, const Address& destination) = 0;
  virtual bool flush() = 0;
  virtual PollRequest poll_request() = 0;
  virtual Status status() = 0;
};

// Byte streams: TCP sockets and the message transports stacked on them.
class StreamSocket : public Socket {};
// Datagram sockets.
class DatagramSocket : public Socket {};

class TCPSocket : public StreamSocket {
 public:
  virtual Address remote_address() = 0;
  virtual Address local_address() = 0;
  // On: closing resets the connection at once instead of lingering.
  virtual void set_linger(bool on) = 0;
};

// Whole messages over a stream: recv yields one message, send sends one.
class MessageSocket : public StreamSocket {};

class UDPSocket : public DatagramSocket {
 public:
  virtual Address local_address() = 0;
  // While on, the socket is a member of the link-local all-nodes group of every interface, and a datagram to
  // the broadcast destination name goes to each group as well.
  virtual void enable_multicast(bool on) = 0;
};

// Steady-clock nanoseconds: the clock of every connect and handshake deadline.
int64_t SteadyClockNanoseconds();

// A listening socket: accept takes at most one waiting connection, null when none waits.
class Server {
 public:
  virtual ~Server() = default;
  virtual std::unique_ptr<Socket> accept() = 0;
  virtual Address local_address() = 0;
};

}  // namespace zt::net
