// The socket table behind the network builtins: scripts see sockets as slot numbers of a 1,024-slot table of
// qxSocket records. Each record owns the stack of transports its script socket type is made of, or a
// listening server; handlers installed on the dispatcher turn connections, data and disconnects into async
// network events. Everything here runs on the main thread, inside builtins or dispatch passes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/net_buffer.h"
#include "net/socket.h"

namespace zt::net {

class SocketDispatcher;

// What a record is: every accepted connection is TCP, whatever its server's kind.
enum class SocketKind : uint32_t { tcp = 0, udp = 1, ws = 2, wss = 3 };

struct qxSocket {
  // Shared by a listening socket and every connection it accepted.
  struct qxServer {
    uint32_t socket_id = 0;
    int32_t max_clients = 0;
    int32_t client_count = 0;
  };

  qxSocket(uint32_t slot, SocketKind socket_kind) : id(slot), kind(socket_kind) {}
  ~qxSocket();
  qxSocket(const qxSocket&) = delete;
  qxSocket& operator=(const qxSocket&) = delete;

  // The dispatcher's callbacks. on_error and on_connect may destroy the record (an accepted connection's
  // disconnect): nothing of it is touched afterwards.
  void on_connect();
  void on_receive(std::unique_ptr<NetBuffer>& buffer);
  void on_error(const std::string& text);
  void handle_connection(std::unique_ptr<Socket> stream);
  void on_server_error(const std::string& text);

  // Registers the transport with the three handlers; std::runtime_error when the poll has no room left, the
  // transport then unregistered.
  void watch_transport();
  // Unregisters and closes the transport, if any.
  void drop_transport();

  uint32_t id;
  SocketKind kind;
  bool raw = false;
  std::optional<std::string> websocket_protocol;
  int32_t message_size_limit = 0;  // 0: the transports' own limits
  std::string host;
  uint16_t port = 0;
  std::unique_ptr<Socket> transport;  // top of the connection stack
  TCPSocket* stream = nullptr;        // accepted connections: the TCP socket under the stack
  bool connect_pending = false;
  std::unique_ptr<Server> server;
  std::shared_ptr<qxServer> server_info;
  bool connect_posted = false;
  // Clients: the transport reached connected, so that its loss is announced.
  bool connected = false;
};

class SocketTable {
 public:
  static constexpr int32_t kSlots = 1024;

  // The lowest empty slot, -1 when all are filled.
  int32_t FreeSlot() const;
  // The record of a valid id (below 1,024, slot filled), else null.
  qxSocket* Find(int32_t id) const;
  void Store(std::unique_ptr<qxSocket> record);
  // Empties the slot, destroying its record.
  void Clear(uint32_t id);
  // Empties every slot.
  void Reset();

 private:
  std::array<std::unique_ptr<qxSocket>, kSlots> slots_;
};

// Process-wide settings of network_set_config.
struct NetworkSettings {
  int32_t connect_timeout_ms = 50000;
  bool use_non_blocking = false;
  // How long an accepted connection has for its handshakes; no builtin changes it.
  int64_t accept_handshake_ns = int64_t{60} * 1000000000;
  // How long a WebSocket server's connection has to send its whole upgrade request: a browser sends it at
  // once, and a peer that holds a client place without one is closed at this limit. ZT_NET_UPGRADE_LIMIT_MS
  // in the environment sets it (tests that wait it out make it small).
  int64_t websocket_upgrade_ns = int64_t{10} * 1000000000;
};

// Script socket types.
inline constexpr int32_t kScriptSocketTCP = 0;
inline constexpr int32_t kScriptSocketUDP = 1;
inline constexpr int32_t kScriptSocketWS = 6;
inline constexpr int32_t kScriptSocketWSS = 7;

// Async network event codes, in the "type" key of subtype-68 maps.
inline constexpr int32_t kNetworkTypeConnect = 1;
inline constexpr int32_t kNetworkTypeDisconnect = 2;
inline constexpr int32_t kNetworkTypeData = 3;
inline constexpr int32_t kNetworkTypeNonBlockingConnect = 4;
inline constexpr int32_t kAsyncNetworking = 68;

// How long one step may spend on the network.
inline constexpr int64_t kStepBudgetNanoseconds = int64_t{32} * 1000000;

// Socket id or -1.
int32_t CreateSocket(int32_t type, int32_t port);
int32_t CreateServer(int32_t type, int32_t port, int32_t max_clients, bool raw);
// 0 or -1; `builtin` names the caller in log texts. A blocking connect runs dispatch passes until the
// transport connects or fails.
int32_t ConnectSocket(qxSocket& socket, std::string_view url, int32_t port, bool raw, bool non_blocking,
                      std::string_view builtin);
void DestroySocket(int32_t id);
// The per-step hook: dispatch passes until nothing arrives or the budget is spent.
void ProcessNetwork();

SocketTable& GetSocketTable();
SocketDispatcher& GetSocketDispatcher();
NetworkSettings& GetNetworkSettings();

}  // namespace zt::net
