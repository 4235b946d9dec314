// UDPSocket over POSIX sockets: a bound dual-stack IPv6 datagram socket. Every datagram goes to a host name
// resolved for it off the main thread; the broadcast destination name reaches the IPv4 broadcast address and,
// with multicast on, the link-local all-nodes group of every interface.
#pragma once

#include <deque>
#include <list>
#include <memory>
#include <string_view>
#include <vector>

#include "net/event_socket.h"
#include "net/hostname_resolver.h"
#include "net/multicast_scopes.h"
#include "net/socket.h"
#include "net/system_errors.h"

namespace zt::net {

// The destination host of a datagram meant for everyone on the local networks. ".invalid" never resolves.
inline constexpr std::string_view kBroadcastHost = "broadcast.zt.invalid";

class UDPSocket_Posix final : public UDPSocket {
 public:
  static constexpr size_t kMaxDatagram = 65536;

  // Binds to `local`, whose host must be an IP text (0.0.0.0 binds the any address of both families; port 0
  // lets the system choose). std::runtime_error when the system refuses, std::invalid_argument for a host
  // that is no IP text.
  explicit UDPSocket_Posix(const Address& local);
  ~UDPSocket_Posix() override;
  UDPSocket_Posix(const UDPSocket_Posix&) = delete;
  UDPSocket_Posix& operator=(const UDPSocket_Posix&) = delete;

  bool connect() override;
  std::unique_ptr<NetBuffer> recv(size_t size) override;
  std::unique_ptr<NetBuffer> recv() override;
  NetBuffer* peek(size_t size) override;
  NetBuffer* peek() override;
  bool send(std::unique_ptr<NetBuffer> buffer) override;
  bool sendto(std::unique_ptr<NetBuffer> buffer, const Address& destination) override;
  bool flush() override;
  PollRequest poll_request() override;
  Status status() override { return Status::connected; }

  Address local_address() override { return local_; }
  void enable_multicast(bool on) override;
  // Leaves the joined groups the sorted list lacks, then joins the ones it adds. Failures are logged.
  void refresh_multicast_groups(const std::vector<IPv6Address>& groups);

  const std::vector<IPv6Address>& joined_groups() const { return joined_; }

 private:
  struct SendQueueEntry {
    std::unique_ptr<NetBuffer> datagram;
    Address destination;
    std::unique_ptr<HostnameResolver> resolver;  // started when the entry is made
  };

  void receive_step();
  void queue(std::unique_ptr<NetBuffer> datagram, Address destination);

  SocketLibraryUser user_;
  Address local_;
  int fd_ = -1;
  std::unique_ptr<NetBuffer> receive_buffer_;
  std::deque<std::unique_ptr<NetBuffer>> received_;  // at most one
  // Signalled by the resolvers of the send queue, which go before it.
  std::unique_ptr<EventSocket> resolved_;
  std::list<SendQueueEntry> send_queue_;
  bool multicast_ = false;
  std::unique_ptr<MulticastAddressEnumerator> scopes_;
  std::vector<IPv6Address> joined_;  // sorted
};

}  // namespace zt::net
