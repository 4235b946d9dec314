// SocketDispatcher: drives every registered socket and server from the main thread without blocking. Each
// pass polls the descriptors of all sockets' poll requests at once (without waiting), fires the deadlines
// that have passed, and calls the sockets whose turn it is and their owners' callbacks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/socket.h"
#include "net/socket_poll.h"

namespace zt::net {

class SocketDispatcher {
 public:
  // Every callback must be set.
  struct SocketCallbacks {
    std::function<void()> on_connect;
    // The callee may take the buffer; what it leaves is destroyed after the call.
    std::function<void(std::unique_ptr<NetBuffer>&)> on_receive;
    std::function<void(const std::string&)> on_error;
  };
  struct ServerCallbacks {
    std::function<void(std::unique_ptr<Socket>)> on_accept;
    std::function<void(const std::string&)> on_error;
  };

  // `clock`: steady-clock nanoseconds, the clock of the sockets' deadlines.
  SocketDispatcher(std::unique_ptr<SocketPoll> poll, std::function<int64_t()> clock);
  ~SocketDispatcher();
  SocketDispatcher(const SocketDispatcher&) = delete;
  SocketDispatcher& operator=(const SocketDispatcher&) = delete;

  // The socket stays the owner's; it must outlive its registration. Misuse (a duplicate, an unknown socket
  // or server) throws std::logic_error and changes nothing; remove_socket may be called from the socket's
  // own callbacks.
  void add_socket(Socket* socket, SocketCallbacks callbacks);
  void remove_socket(Socket* socket);
  // Registers the socket's poll request again, after the owner changed what it waits for.
  void signal_socket(Socket* socket);
  void add_server(Server* server, ServerCallbacks callbacks);
  void remove_server(Server* server);
  // One pass; true when a socket delivered data or a server accepted a connection.
  bool dispatch();

  const SocketPoll& poll() const { return *poll_; }

 private:
  struct WatchedSocket;
  struct WatchedServer;
  struct Registered;
  using WatchedSocketPtr = std::shared_ptr<WatchedSocket>;

  void update_socket(const WatchedSocketPtr& watched);
  void add_interest(int fd, const WatchedSocketPtr& watched, uint32_t events, Registered& registered);
  void remove_interest(int fd, const WatchedSocketPtr& watched, uint32_t events, Registered& registered);
  void queue(const WatchedSocketPtr& watched);
  void remove_timeout(const WatchedSocketPtr& watched);
  // Calls the socket by its status; true when it delivered data.
  bool handle(WatchedSocket& watched);

  std::unique_ptr<SocketPoll> poll_;
  std::function<int64_t()> clock_;
  std::map<Socket*, WatchedSocketPtr> sockets_;
  // The sockets the coming or running pass handles. During a pass a removed entry becomes null, so that
  // the walk's index stays on the socket it handles; the nulls go at the end of the pass.
  std::vector<WatchedSocketPtr> pending_;
  bool in_pass_ = false;
  // Per descriptor, the sockets waiting on it for readable, writable and error.
  std::map<int, std::array<std::vector<WatchedSocketPtr>, 3>> descriptors_;
  std::multimap<int64_t, WatchedSocketPtr> timeouts_;
  std::map<Server*, std::shared_ptr<WatchedServer>> servers_;
  std::vector<std::shared_ptr<WatchedServer>> servers_in_pass_;  // storage for dispatch's copy of servers_
};

}  // namespace zt::net
