// The socket table: slot allocation, the transport stacks of each script socket type, the handlers that
// turn what the transports report into async network events, and the per-step processing.
#include "net/socket_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "core/boxes.h"
#include "core/gc_heap.h"
#include "core/script_object.h"
#include "core/log.h"
#include "files/buffer.h"
#include "net/error_texts.h"
#include "net/net_world.h"
#include "net/socket_dispatcher.h"
#include "net/tcp_server.h"
#include "net/tcp_socket.h"
#include "net/udp_socket.h"
#include "net/websocket_client.h"
#include "net/websocket_transport.h"
#include "net/ztk_transport.h"
#include "jobs/async_queue.h"
#include "stdlib/ds_structures.h"

namespace zt::net {
namespace {

template <class... Args>
void Log(log::Level level, std::string_view format, const Args&... args) {
  log::GetDefaultLogger()->Log(level, format, args...);
}

std::function<int64_t()> SteadyClock() { return SteadyClockNanoseconds; }

}  // namespace

// The keys of the async network events' maps.
enum class EventKey : uint8_t { type, id, succeeded, ip, port, socket, buffer, size, message_type };
constexpr std::string_view kEventKeyTexts[] = {"type", "id", "succeeded", "ip", "port", "socket", "buffer", "size",
                                               "message_type"};
constexpr size_t kEventKeyCount = std::size(kEventKeyTexts);

// The strings of the event maps one step's processing posts: each key (hashed once) and each text is made
// once and shared by every map that holds it (strings never change), instead of new strings in every map.
// Rooted while the step runs; the maps keep what they hold alive afterwards. Outside a step every map makes
// its own.
class EventStrings {
 public:
  EventStrings() : previous_(GetNetWorld().event_strings) { GetNetWorld().event_strings = this; }
  ~EventStrings() {
    GetNetWorld().event_strings = previous_;
    for (const std::optional<CDS_Map::PreparedKey>& key : keys_) {
      if (key) RemoveValueRoot(key->key);
    }
    for (const Entry& entry : texts_) RemoveValueRoot(MakeStringValue(entry.string));
  }
  EventStrings(const EventStrings&) = delete;
  EventStrings& operator=(const EventStrings&) = delete;

  const CDS_Map::PreparedKey& Key(EventKey key) {
    std::optional<CDS_Map::PreparedKey>& made = keys_[static_cast<size_t>(key)];
    if (!made) {
      made = CDS_Map::Prepare(NewKeyString(key));
      AddValueRoot(made->key);
    }
    return *made;
  }

  QXString* Text(std::string_view text) {
    for (const Entry& entry : texts_) {
      if (entry.text == text) return entry.string;
    }
    QXString* string = QXString::FromStringView(text.data(), text.size());
    // A few hosts: a step that meets many hosts (datagrams from everywhere) keeps only the first.
    if (texts_.size() < kMaxTexts) {
      AddValueRoot(MakeStringValue(string));
      texts_.push_back({std::string(text), string});
    }
    return string;
  }

  // The current step's set, or null outside a step.
  static EventStrings* Current() { return GetNetWorld().event_strings; }
  static QXString* NewKeyString(EventKey key) {
    const std::string_view text = kEventKeyTexts[static_cast<size_t>(key)];
    return QXString::FromStringView(text.data(), text.size());
  }

 private:
  static constexpr size_t kMaxTexts = 24;
  struct Entry {
    std::string text;
    QXString* string;
  };
  EventStrings* previous_;
  std::array<std::optional<CDS_Map::PreparedKey>, kEventKeyCount> keys_;
  std::vector<Entry> texts_;
};

namespace {

// A new event map, rooted while it is filled (filling allocates); int32 values unless a text is given.
class EventMap {
 public:
  explicit EventMap(int32_t type)
      : map_(NewDSMapSized(8)), root_(MakeTaggedNativeValue(map_)), strings_(EventStrings::Current()) {
    Int(EventKey::type, type);
  }
  EventMap& Int(EventKey key, int64_t value) {
    Set(key, MakeInt32Value(static_cast<int32_t>(value)));
    return *this;
  }
  EventMap& Text(EventKey key, std::string_view value) {
    if (strings_ != nullptr) {
      Set(key, MakeStringValue(strings_->Text(value)));
    } else {
      // Made and rooted before the key is, which allocates too.
      const ScopedValueRoot text(MakeStringValueFromView(value.data(), value.size()));
      Set(key, text.value());
    }
    return *this;
  }
  void Post() { AddAsyncHandler(std::make_unique<AsyncEvent>(kAsyncNetworking, map_)); }
  // The event's buffer goes with the event.
  void Post(int32_t owned_buffer) {
    AddAsyncHandler(std::make_unique<BufferOwningAsyncEvent>(kAsyncNetworking, map_, owned_buffer));
  }

 private:
  void Set(EventKey key, ztval value) {
    if (strings_ != nullptr) {
      map_->SetValue(strings_->Key(key), value);
    } else {
      map_->SetValue(EventStrings::NewKeyString(key), value);
    }
  }

  CDS_Map* map_;
  ScopedValueRoot root_;
  EventStrings* strings_;
};

bool IsWebSocketKind(SocketKind kind) { return kind == SocketKind::ws || kind == SocketKind::wss; }

// A fixed buffer of the buffer table holding exactly the bytes, its cursor at the start. It takes the bytes
// over, so that a packet is not copied once more; the NetBuffer is left empty.
int32_t BufferOf(NetBuffer& bytes) { return BufferTable::CreateFixedFromBytes(std::move(bytes.data)); }

// One dispatch pass; true when it received data or accepted a connection. A socket that wants more
// descriptors than the poll has room for fails the pass, which is logged; the next pass goes on.
bool DispatchPass() {
  try {
    return GetSocketDispatcher().dispatch();
  } catch (const std::runtime_error& error) {
    Log(log::Level::Error, "{}\n", error.what());
    return false;
  }
}

}  // namespace

// ---- The table

int32_t SocketTable::FreeSlot() const {
  for (int32_t i = 0; i < kSlots; ++i) {
    if (slots_[static_cast<size_t>(i)] == nullptr) return i;
  }
  return -1;
}

qxSocket* SocketTable::Find(int32_t id) const {
  if (id < 0 || id >= kSlots) return nullptr;
  return slots_[static_cast<size_t>(id)].get();
}

void SocketTable::Store(std::unique_ptr<qxSocket> record) {
  const uint32_t id = record->id;
  ZT_ASSERT(id < kSlots && slots_[id] == nullptr);
  slots_[id] = std::move(record);
}

void SocketTable::Clear(uint32_t id) {
  // The record leaves its slot before it is destroyed, so that a destructor finds the slot empty.
  std::unique_ptr<qxSocket> record = std::move(slots_[id]);
}

void SocketTable::Reset() {
  for (std::unique_ptr<qxSocket>& slot : slots_) slot.reset();
}

SocketTable& GetSocketTable() { return GetNetWorld().sockets; }
SocketDispatcher& GetSocketDispatcher() { return *GetNetWorld().dispatcher; }
NetworkSettings& GetNetworkSettings() { return GetNetWorld().settings; }

// ---- Records

// DestroySocket and the error paths take the transport and server out of the dispatcher first; only the
// runtime's end destroys records the dispatcher still knows, and the dispatcher goes right after them.
qxSocket::~qxSocket() = default;

void qxSocket::watch_transport() {
  SocketDispatcher& dispatcher = GetSocketDispatcher();
  Socket* socket = transport.get();
  try {
    dispatcher.add_socket(socket, {[this] { on_connect(); },
                                   [this](std::unique_ptr<NetBuffer>& buffer) { on_receive(buffer); },
                                   [this](const std::string& text) { on_error(text); }});
  } catch (const std::runtime_error&) {
    // The poll was full: the registration made so far goes again.
    dispatcher.remove_socket(socket);
    throw;
  }
}

void qxSocket::drop_transport() {
  if (transport == nullptr) return;
  GetSocketDispatcher().remove_socket(transport.get());
  transport.reset();
  stream = nullptr;
}

void qxSocket::on_connect() {
  connected = true;
  if (connect_pending) {
    connect_pending = false;
    EventMap event(kNetworkTypeNonBlockingConnect);
    event.Int(EventKey::id, id).Int(EventKey::succeeded, 1);
    if (IsWebSocketKind(kind)) {
      event.Text(EventKey::ip, "").Int(EventKey::port, 0);
    } else {
      event.Text(EventKey::ip, host).Int(EventKey::port, port);
    }
    event.Post();
  }
  if (server_info != nullptr) {
    EventMap(kNetworkTypeConnect)
        .Int(EventKey::id, server_info->socket_id)
        .Text(EventKey::ip, host)
        .Int(EventKey::port, port)
        .Int(EventKey::socket, id)
        .Post();
    connect_posted = true;
  }
}

void qxSocket::on_receive(std::unique_ptr<NetBuffer>& buffer) {
  NetBuffer& bytes = *buffer;
  // A datagram that carries exactly one packet loses its header, whether the socket is raw or not.
  if (kind == SocketKind::udp) ZTK_Transport::unwrap_datagram(bytes);
  const auto size = static_cast<int64_t>(bytes.size());
  const int32_t buffer_id = BufferOf(bytes);
  EventMap event(kNetworkTypeData);
  event.Int(EventKey::id, id).Int(EventKey::buffer, buffer_id).Int(EventKey::size, size);
  if (IsWebSocketKind(kind)) {
    const uint32_t message_type = bytes.message_type.value_or(0);
    if (message_type == 0) event.Int(EventKey::message_type, 1);
    if (message_type == 1) event.Int(EventKey::message_type, 2);
    event.Text(EventKey::ip, "").Int(EventKey::port, 0);
  } else if (kind == SocketKind::udp) {
    event.Text(EventKey::ip, bytes.peer.host).Int(EventKey::port, bytes.peer.port);
  } else {
    event.Text(EventKey::ip, host).Int(EventKey::port, port);
  }
  event.Post(buffer_id);
  buffer.reset();
}

void qxSocket::on_error(const std::string& text) {
  Log(log::Level::Error, texts::kSocketError, id, text);
  if (transport == nullptr) return;
  drop_transport();
  if (connect_pending) {
    connect_pending = false;
    EventMap(kNetworkTypeNonBlockingConnect)
        .Int(EventKey::id, id)
        .Text(EventKey::ip, host)
        .Int(EventKey::port, port)
        .Int(EventKey::succeeded, 0)
        .Post();
  }
  if (server_info != nullptr) {
    // An accepted connection leaves the table at once; only one that was announced says so.
    server_info->client_count -= 1;
    if (connect_posted) {
      EventMap(kNetworkTypeDisconnect)
          .Int(EventKey::id, server_info->socket_id)
          .Text(EventKey::ip, host)
          .Int(EventKey::port, port)
          .Int(EventKey::socket, id)
          .Post();
    }
    GetSocketTable().Clear(id);
    return;
  }
  if (connected) {
    // A client that had connected hears of its loss under its own id; it stays in the table and can
    // connect again.
    connected = false;
    EventMap(kNetworkTypeDisconnect).Int(EventKey::id, id).Text(EventKey::ip, host).Int(EventKey::port, port).Int(EventKey::socket, id).Post();
  }
}

void qxSocket::on_server_error(const std::string& text) {
  Log(log::Level::Error, texts::kSocketError, id, text);
  if (server == nullptr) return;
  GetSocketDispatcher().remove_server(server.get());
  server.reset();
}

void qxSocket::handle_connection(std::unique_ptr<Socket> accepted) {
  SocketTable& table = GetSocketTable();
  const int32_t slot = table.FreeSlot();
  auto* tcp = dynamic_cast<TCPSocket*>(accepted.get());
  ZT_ASSERT(tcp != nullptr);
  const Address peer = tcp->remote_address();
  auto record = std::make_unique<qxSocket>(static_cast<uint32_t>(slot < 0 ? 0 : slot), SocketKind::tcp);
  record->raw = raw;
  record->host = peer.host;
  record->port = peer.port;
  record->stream = tcp;
  record->server_info = server_info;
  record->message_size_limit = message_size_limit;

  const int64_t now = SteadyClockNanoseconds();
  const int64_t deadline = now + GetNetworkSettings().accept_handshake_ns;
  const auto limit = static_cast<uint64_t>(message_size_limit > 0 ? message_size_limit : 0);
  std::unique_ptr<Socket> stack = std::move(accepted);
  if (kind == SocketKind::ws) {
    const int64_t upgrade_deadline = std::min(deadline, now + GetNetworkSettings().websocket_upgrade_ns);
    stack = std::make_unique<WebSocket_Transport>(std::move(stack), upgrade_deadline, SteadyClock(), limit);
  }
  if (!raw) {
    stack = std::make_unique<ZTK_Transport>(std::move(stack), true, deadline, SteadyClock(),
                                            static_cast<int64_t>(limit));
  }
  record->transport = std::move(stack);

  if (server_info->client_count >= server_info->max_clients || slot < 0) {
    Log(log::Level::Verbose, texts::kClientRefused, peer.host);
    return;  // the record goes, closing the connection
  }
  try {
    record->watch_transport();
  } catch (const std::runtime_error& error) {
    Log(log::Level::Error, texts::kSocketError, id, error.what());
    Log(log::Level::Verbose, texts::kClientRefused, peer.host);
    return;
  }
  qxSocket& stored = *record;
  table.Store(std::move(record));
  server_info->client_count += 1;
  if (stored.transport->status() == Socket::Status::connected) stored.on_connect();
}

// ---- Entry points

int32_t CreateSocket(int32_t type, int32_t port) {
  SocketTable& table = GetSocketTable();
  const int32_t slot = table.FreeSlot();
  if (slot < 0) {
    Log(log::Level::Error, texts::kNoFreeSlot);
    return -1;
  }
  const auto id = static_cast<uint32_t>(slot);
  switch (type) {
    case kScriptSocketTCP:
      table.Store(std::make_unique<qxSocket>(id, SocketKind::tcp));
      return slot;
    case kScriptSocketWS:
      table.Store(std::make_unique<qxSocket>(id, SocketKind::ws));
      return slot;
    case kScriptSocketWSS:
      table.Store(std::make_unique<qxSocket>(id, SocketKind::wss));
      return slot;
    case kScriptSocketUDP: {
      auto record = std::make_unique<qxSocket>(id, SocketKind::udp);
      try {
        Address local;
        local.host = "0.0.0.0";
        local.port = static_cast<uint16_t>(port);
        record->transport = std::make_unique<UDPSocket_Posix>(local);
        record->watch_transport();
      } catch (const std::exception& error) {
        Log(log::Level::Verbose, texts::kUdpCreateFailed, error.what());
        return -1;
      }
      table.Store(std::move(record));
      return slot;
    }
    default:
      Log(log::Level::Error, texts::kTypeNotImplemented, type);
      return -1;
  }
}

int32_t CreateServer(int32_t type, int32_t port, int32_t max_clients, bool raw) {
  if (type == kScriptSocketUDP) return CreateSocket(type, port);
  SocketTable& table = GetSocketTable();
  const int32_t slot = table.FreeSlot();
  if (slot < 0) {
    Log(log::Level::Error, texts::kNoFreeSlot);
    return -1;
  }
  if (type != kScriptSocketTCP && type != kScriptSocketWS) {
    Log(log::Level::Error, texts::kTypeNotImplemented, type);
    return -1;
  }
  const auto id = static_cast<uint32_t>(slot);
  auto record = std::make_unique<qxSocket>(id, type == kScriptSocketTCP ? SocketKind::tcp : SocketKind::ws);
  try {
    Address local;
    local.host = "0.0.0.0";
    local.port = static_cast<uint16_t>(port);
    record->server = std::make_unique<TCPServer_Posix>(local);
  } catch (const std::exception& error) {
    Log(log::Level::Verbose, texts::kServerCreateFailed, error.what());
    return -1;
  }
  record->server_info = std::make_shared<qxSocket::qxServer>(qxSocket::qxServer{id, max_clients, 0});
  record->raw = raw;
  qxSocket* self = record.get();
  GetSocketDispatcher().add_server(
      self->server.get(), {[self](std::unique_ptr<Socket> stream) { self->handle_connection(std::move(stream)); },
                           [self](const std::string& text) { self->on_server_error(text); }});
  table.Store(std::move(record));
  return slot;
}

int32_t ConnectSocket(qxSocket& socket, std::string_view url, int32_t port, bool raw, bool non_blocking,
                      std::string_view builtin) {
  const int64_t deadline =
      SteadyClockNanoseconds() + int64_t{GetNetworkSettings().connect_timeout_ms} * 1000000;
  if (socket.kind == SocketKind::udp) {
    Log(log::Level::Error, texts::kConnectOnUdp, builtin);
    return -1;
  }
  const auto limit = socket.message_size_limit > 0 ? socket.message_size_limit : 0;
  std::unique_ptr<Socket> stack;
  try {
    if (IsWebSocketKind(socket.kind)) {
      Address address(url, socket.kind == SocketKind::ws ? Address::Protocol::ws : Address::Protocol::wss);
      if (static_cast<uint16_t>(port) != 0) address.port = static_cast<uint16_t>(port);
      WebSocket_Client::Headers headers;
      if (socket.websocket_protocol) headers.emplace_back("Sec-WebSocket-Protocol", *socket.websocket_protocol);
      stack = std::make_unique<WebSocket_Client>(address, headers, deadline, nullptr, static_cast<uint64_t>(limit));
    } else {
      Address address;
      address.host = std::string(url);
      address.port = static_cast<uint16_t>(port);
      stack = std::make_unique<TCPSocket_Posix>(address, deadline);
    }
    if (!raw) stack = std::make_unique<ZTK_Transport>(std::move(stack), false, deadline, SteadyClock(), limit);
  } catch (const std::exception& error) {
    Log(log::Level::Error, texts::kConnectFailed, url, port, error.what());
    return -1;
  }
  socket.drop_transport();
  socket.transport = std::move(stack);
  socket.raw = raw;
  socket.host = std::string(url);
  socket.port = static_cast<uint16_t>(port);
  socket.connect_pending = non_blocking;
  socket.connected = false;
  try {
    socket.watch_transport();
  } catch (const std::runtime_error& error) {
    socket.transport.reset();
    socket.connect_pending = false;
    Log(log::Level::Error, texts::kConnectFailed, url, port, error.what());
    return -1;
  }
  if (non_blocking) return 0;

  // The frame waits here: the transports end the attempt at the deadline, so the loop needs no limit.
  while (socket.transport != nullptr && socket.transport->status() == Socket::Status::connecting) {
    if (!DispatchPass()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return socket.transport != nullptr && socket.transport->status() == Socket::Status::connected ? 0 : -1;
}

void DestroySocket(int32_t id) {
  SocketTable& table = GetSocketTable();
  qxSocket* record = table.Find(id);
  if (record == nullptr) {
    Log(log::Level::Verbose, texts::kDestroyInvalid, id);
    return;
  }
  record->drop_transport();
  if (record->server != nullptr) {
    GetSocketDispatcher().remove_server(record->server.get());
    for (int32_t other = 0; other < SocketTable::kSlots; ++other) {
      qxSocket* connection = table.Find(other);
      if (connection == nullptr || connection == record || connection->server_info != record->server_info) continue;
      connection->drop_transport();
      table.Clear(static_cast<uint32_t>(other));
    }
  } else if (record->server_info != nullptr) {
    // An accepted connection gives its place at the server back.
    record->server_info->client_count -= 1;
  }
  table.Clear(static_cast<uint32_t>(id));
}

void ProcessNetwork() {
  const EventStrings strings;
  const int64_t start = SteadyClockNanoseconds();
  while (true) {
    if (!DispatchPass()) return;
    if (SteadyClockNanoseconds() >= start + kStepBudgetNanoseconds) {
      Log(log::Level::Verbose, texts::kOverBudget);
      return;
    }
  }
}

}  // namespace zt::net
