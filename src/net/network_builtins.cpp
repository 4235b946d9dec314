// The network builtins: sockets and servers made, connected, configured, fed and destroyed through the
// socket table, and host names resolved. Data and connection changes reach scripts only as async events.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "files/buffer.h"
#include "net/error_texts.h"
#include "net/hostname_resolver.h"
#include "net/net.h"
#include "net/socket_dispatcher.h"
#include "net/socket_table.h"
#include "net/udp_socket.h"
#include "net/ztk_transport.h"
#include "script/binding.h"

namespace zt {
namespace {

using net::qxSocket;
using net::SocketKind;
namespace texts = net::texts;

// Implements the network builtins as thin checks in front of the socket table, the dispatcher and
// the resolver, and binds them to script names in one table at the end. A socket id is looked up
// afresh on each call that takes one, and the record found is used only during that call. The send
// builtins share a path: Prepare validates and copies the bytes, then Send runs a lambda that
// picks the transport call and turns its outcome into a size or -1. Misuse is mostly logged, while
// some wrong arguments raise a script error.
template <class... Args>
void Log(log::Level level, std::string_view format, const Args&... args) {
  log::GetDefaultLogger()->Log(level, format, args...);
}

// How long network_resolve lets the main thread wait.
constexpr auto kResolveWait = std::chrono::seconds(10);

// The network_set_config keys.
enum ConfigKey : int32_t {
  kConnectTimeout = 0,
  kUseNonBlockingSocket = 1,
  kEnableReliableUdp = 2,
  kDisableReliableUdp = 3,
  kAvoidTimeWait = 4,
  kWebSocketProtocol = 5,
  kEnableMulticast = 6,
  kDisableMulticast = 7,
  // Also the upper bound of the key check in network_set_config, so a key added after this one
  // needs that check changed too.
  kMessageSizeLimit = 8,
};

// network_send_raw's options: the two message kinds.
constexpr int32_t kSendBinary = 1;
// The two kinds are separate bits, so network_send_raw can recognise a request for both with a
// mask.
constexpr int32_t kSendText = 2;

// ---- Creating and destroying

int32_t network_create_socket(int32_t type) { return net::CreateSocket(type, 0); }
int32_t network_create_socket_ext(int32_t type, int32_t port) { return net::CreateSocket(type, port); }

// Raw is a template parameter so that one body gives the binding table two distinct functions with
// the same script parameters.
template <bool Raw>
int32_t CreateServerOf(int32_t type, int32_t port, int32_t max_client) {
  return net::CreateServer(type, port, max_client, Raw);
}

void network_destroy(int32_t socket) { net::DestroySocket(socket); }

// ---- Connecting

struct ConnectMode {
  const char* name;
  bool raw;
  // When false, the use_non_blocking setting decides at the time of the call.
  bool always_non_blocking;
};
// These constants are passed as reference template arguments, which need static storage; at
// namespace scope they have it.
constexpr ConnectMode kConnect{"network_connect", false, false};
constexpr ConnectMode kConnectRaw{"network_connect_raw", true, false};
constexpr ConnectMode kConnectAsync{"network_connect_async", false, true};
constexpr ConnectMode kConnectRawAsync{"network_connect_raw_async", true, true};

template <const ConnectMode& Mode>
int32_t ConnectWith(int32_t socket, std::string_view url, int32_t port) {
  qxSocket* record = net::GetSocketTable().Find(socket);
  if (record == nullptr) {
    Log(log::Level::Verbose, texts::kSpecifiedSocketInvalid, Mode.name, socket);
    return -1;
  }
  // For example, with use_non_blocking off, network_connect passes false and network_connect_async
  // still passes true.
  const bool non_blocking = Mode.always_non_blocking || net::GetNetworkSettings().use_non_blocking;
  return net::ConnectSocket(*record, url, port, Mode.raw, non_blocking, Mode.name);
}

// ---- Configuration

bool IsAcceptedConnection(const qxSocket& s) {
  // The stream test also protects the caller: kAvoidTimeWait calls record->stream->set_linger with
  // no further check.
  return s.kind != SocketKind::udp && s.transport != nullptr && s.server_info != nullptr && s.stream != nullptr;
}

// The checks run from the argument to the socket's state. A missing argument raises an error, but
// one for which ValueAsString gives null leaves the socket unchanged without a message. The
// protocol can be set only on a WebSocket socket that is neither a server nor already holding a
// transport.
void SetWebSocketProtocol(qxSocket& record, std::optional<ztval> third) {
  if (!third) RaiseError(texts::kMissingProtocol);
  const QXString* protocol = ValueAsString(*third);
  if (protocol == nullptr) return;
  if (record.kind == SocketKind::tcp || record.kind == SocketKind::udp) RaiseError(texts::kProtocolOnNonWebSocket);
  if (record.server != nullptr) RaiseError(texts::kProtocolOnServer);
  if (record.transport != nullptr) RaiseError(texts::kProtocolAfterConnect);
  record.websocket_protocol = std::string(protocol->view());
}

void SetMulticast(qxSocket& record, bool on) {
  // dynamic_cast of a null pointer gives null, so a UDP socket without a transport ends in the
  // same warning as a socket of another kind.
  auto* udp = record.kind == SocketKind::udp ? dynamic_cast<net::UDPSocket*>(record.transport.get()) : nullptr;
  if (udp == nullptr) {
    Log(log::Level::Warning, texts::kMulticastMisuse,
        on ? "network_config_enable_multicast" : "network_config_disable_multicast", record.id);
    return;
  }
  udp->enable_multicast(on);
}

// The meaning of `setting` depends on the key: for the keys of the first switch it is a value or
// is ignored, and for the rest it is a socket id. Global keys must therefore return before the
// lookup, or their value would be searched for as a socket.
void network_set_config(int32_t config_value, int32_t setting, std::optional<ztval> third) {
  if (config_value < 0 || config_value > kMessageSizeLimit) {
    Log(log::Level::Error, texts::kUnrecognisedConfig, config_value);
    return;
  }
  net::NetworkSettings& settings = net::GetNetworkSettings();
  switch (config_value) {
    case kConnectTimeout:
      settings.connect_timeout_ms = setting;
      return;
    case kUseNonBlockingSocket:
      settings.use_non_blocking = setting != 0;
      return;
    case kEnableReliableUdp:
      // No return follows, so this relies on RaiseError leaving the function by an exception.
      RaiseError(texts::kReliableUdp);
    case kDisableReliableUdp:
      return;
    default:
      break;
  }
  qxSocket* record = net::GetSocketTable().Find(setting);
  if (record == nullptr) {
    Log(log::Level::Verbose, texts::kSpecifiedSocketInvalid, "network_set_config", setting);
    return;
  }
  switch (config_value) {
    case kAvoidTimeWait:
      if (IsAcceptedConnection(*record)) {
        record->stream->set_linger(true);
      } else {
        Log(log::Level::Warning, texts::kAvoidTimeWaitMisuse, record->id);
      }
      return;
    case kWebSocketProtocol:
      SetWebSocketProtocol(*record, third);
      return;
    case kEnableMulticast:
    case kDisableMulticast:
      SetMulticast(*record, config_value == kEnableMulticast);
      return;
    case kMessageSizeLimit:
      if (!third) {
        Log(log::Level::Verbose, texts::kSizeLimitNeedsArgument);
        return;
      }
      record->message_size_limit = ValueToInt32(*third);
      return;
    default:
      return;
  }
}

void network_set_timeout(int32_t, int32_t, int32_t) {}

// ---- Sending

// What every send builtin checks before its own step: the socket, the buffer, and the size clipped to the
// buffer's used bytes, which are copied from its start.
struct Outgoing {
  // Borrowed from the socket table, not owned; it serves only the current builtin call.
  qxSocket* socket = nullptr;
  std::unique_ptr<net::NetBuffer> bytes;
  int32_t size = 0;
};

// An unknown socket or buffer ends the call, but a bad size is only corrected. With 10 used bytes,
// a size of 25 becomes 10 and the builtin later returns 10; a size of -3 becomes 0 and an empty
// buffer goes on to the transport.
std::optional<Outgoing> Prepare(std::string_view name, int32_t socket, int32_t bufferid, int32_t size) {
  Outgoing out;
  out.socket = net::GetSocketTable().Find(socket);
  if (out.socket == nullptr) {
    Log(log::Level::Error, texts::kSendInvalidSocket, socket, name);
    return std::nullopt;
  }
  const IBuffer* buffer = GetBuffer(bufferid);
  if (buffer == nullptr) {
    Log(log::Level::Error, texts::kSendInvalidBuffer, bufferid, name);
    return std::nullopt;
  }
  // This has to come before the unsigned comparison below, where -3 would turn into 4294967293 and
  // be clipped to the whole buffer instead of to nothing.
  if (size < 0) {
    Log(log::Level::Verbose, texts::kSendNegativeSize, size, name);
    size = 0;
  }
  if (static_cast<uint32_t>(size) > buffer->used_size) {
    Log(log::Level::Verbose, texts::kSendSizeClipped, name, size, buffer->used_size);
    // The cast cannot overflow: used_size is smaller here than a non-negative int32_t.
    size = static_cast<int32_t>(buffer->used_size);
  }
  out.size = size;
  // A size of 0 still yields a NetBuffer, so the steps can dereference the pointer without a test,
  // and buffer->data is not touched.
  out.bytes = size > 0 ? std::make_unique<net::NetBuffer>(buffer->data, static_cast<size_t>(size))
                       : std::make_unique<net::NetBuffer>();
  return out;
}

// Runs the builtin's own step, which answers whether the bytes reached a transport: the size when they did,
// else -1. A transport that could not write everything at once is signalled, so that the rest goes out
// when its socket becomes writable.
template <class Step>
int32_t Send(Outgoing& out, Step&& step) {
  net::Socket* transport = out.socket->transport.get();
  try {
    // The step has three answers: nullopt means refused, false means accepted but not fully
    // written, and true means fully written. Each step returns nullopt before using a null
    // transport, so `transport` is not null when it is signalled.
    const std::optional<bool> flushed = step(*out.socket, std::move(out.bytes));
    if (!flushed) return -1;
    if (!*flushed) net::GetSocketDispatcher().signal_socket(transport);
  } catch (const ZTScriptException&) {
    // Script errors must reach the script, so they pass through before the handler below can turn
    // them into a log line and -1.
    throw;
  } catch (const std::exception& error) {
    Log(log::Level::Verbose, texts::kSendFailed, out.socket->id, error.what());
    return -1;
  }
  // The size taken from the script's buffer, without the packet header that SendDatagram may have
  // added.
  return out.size;
}

bool IsConnected(const qxSocket& s) {
  return s.transport != nullptr && s.transport->status() == net::Socket::Status::connected;
}

int32_t network_send_packet(int32_t socket, int32_t bufferid, int32_t size) {
  std::optional<Outgoing> out = Prepare("network_send_packet", socket, bufferid, size);
  if (!out) return -1;
  return Send(*out, [](qxSocket& s, std::unique_ptr<net::NetBuffer> bytes) -> std::optional<bool> {
    if (s.kind == SocketKind::udp) {
      Log(log::Level::Verbose, texts::kPacketOnUdp);
      return std::nullopt;
    }
    if (!IsConnected(s)) {
      Log(log::Level::Verbose, texts::kSendDisconnected);
      return std::nullopt;
    }
    // Tested after the connection, so a raw socket that is not connected gets the disconnected
    // message here; network_send_raw tests the two in the opposite order.
    if (s.raw) {
      Log(log::Level::Error, texts::kPacketOnRaw);
      return std::nullopt;
    }
    return s.transport->send(std::move(bytes));
  });
}

int32_t network_send_raw(int32_t socket, int32_t bufferid, int32_t size, std::optional<int32_t> options) {
  std::optional<Outgoing> out = Prepare("network_send_raw", socket, bufferid, size);
  if (!out) return -1;
  // The mask is tested before the range, so 3 gets the "both kinds" error and 4 the "bad options"
  // one. Both tests follow Prepare, so an invalid socket or buffer returns -1 before the options
  // are looked at.
  if (options && (*options & (kSendBinary | kSendText)) == (kSendBinary | kSendText)) RaiseError(texts::kRawBothKinds);
  if (options && (*options < 0 || *options > 3)) RaiseError(texts::kRawBadOptions);
  return Send(*out, [options](qxSocket& s, std::unique_ptr<net::NetBuffer> bytes) -> std::optional<bool> {
    if (s.kind == SocketKind::udp) {
      Log(log::Level::Verbose, texts::kRawOnUdp);
      return std::nullopt;
    }
    if (!s.raw) {
      Log(log::Level::Error, texts::kRawOnPacketSocket);
      return std::nullopt;
    }
    if (!IsConnected(s)) {
      Log(log::Level::Verbose, texts::kSendDisconnected);
      return std::nullopt;
    }
    // An absent option equals neither constant. Like option 0, it leaves message_type unset, which
    // NetBuffer treats as binary.
    if (options == kSendBinary) bytes->message_type = 0;
    if (options == kSendText) bytes->message_type = 1;
    return s.transport->send(std::move(bytes));
  });
}

// Datagrams: the packet header goes in front when Framed.
template <bool Framed>
int32_t SendDatagram(std::string_view name, int32_t socket, const net::Address& to, int32_t bufferid, int32_t size) {
  std::optional<Outgoing> out = Prepare(name, socket, bufferid, size);
  if (!out) return -1;
  return Send(*out, [&](qxSocket& s, std::unique_ptr<net::NetBuffer> bytes) -> std::optional<bool> {
    if (s.kind != SocketKind::udp) {
      Log(log::Level::Error, texts::kUdpOnNonUdp, name);
      return std::nullopt;
    }
    // Datagrams need only an open transport, so the connected status is not asked for here.
    if (s.transport == nullptr) {
      Log(log::Level::Verbose, texts::kUdpOnClosed, name);
      return std::nullopt;
    }
    // The header goes into the private copy made by Prepare, so the script's buffer stays as it
    // was.
    if (Framed) net::ZTK_Transport::add_header(*bytes);
    return s.transport->sendto(std::move(bytes), to);
  });
}

net::Address Destination(std::string_view host, int32_t port) {
  net::Address to;
  to.host = std::string(host);
  to.port = static_cast<uint16_t>(port);
  return to;
}

int32_t network_send_udp(int32_t socket, std::string_view url, int32_t port, int32_t bufferid, int32_t size) {
  return SendDatagram<true>("network_send_udp", socket, Destination(url, port), bufferid, size);
}

int32_t network_send_udp_raw(int32_t socket, std::string_view url, int32_t port, int32_t bufferid, int32_t size) {
  return SendDatagram<false>("network_send_udp_raw", socket, Destination(url, port), bufferid, size);
}

int32_t network_send_broadcast(int32_t socket, int32_t port, int32_t bufferid, int32_t size) {
  std::optional<Outgoing> out = Prepare("network_send_broadcast", socket, bufferid, size);
  if (!out) return -1;
  // The lambda captures this by reference, which works because Send runs the step before it
  // returns.
  const net::Address to = Destination(net::kBroadcastHost, port);
  return Send(*out, [&](qxSocket& s, std::unique_ptr<net::NetBuffer> bytes) -> std::optional<bool> {
    if (s.kind != SocketKind::udp) {
      Log(log::Level::Error, texts::kUdpOnNonUdp, "network_send_broadcast");
      return std::nullopt;
    }
    if (s.transport == nullptr) return std::nullopt;
    return s.transport->sendto(std::move(bytes), to);
  });
}

// ---- Names

QXString* network_resolve(std::string_view url) {
  struct Completion {
    std::mutex lock;
    std::condition_variable done;
    bool complete = false;
  };
  // Shared with the callback, so the state stays alive for as long as either side holds it,
  // whichever finishes first.
  auto completion = std::make_shared<Completion>();
  std::unique_ptr<net::HostnameResolver> resolver;
  try {
    // For an IPv6 literal the callback runs inside create, on this thread. The completion lock
    // must therefore not be held here, or the callback would block on it forever.
    resolver = net::HostnameResolver_cares::create(url, [completion](net::HostnameResolver*) {
      std::scoped_lock lock(completion->lock);
      completion->complete = true;
      completion->done.notify_all();
    });
  } catch (const std::exception& error) {
    Log(log::Level::Error, texts::kResolveFailed, url, error.what());
    return QXString::Empty();
  }
  {
    // The braces release this lock before the resolver is read or destroyed. The callback takes it
    // while the resolver's own lock is held, so calling into the resolver with it held would
    // reverse the order and could deadlock.
    std::unique_lock lock(completion->lock);
    // The predicate covers spurious wake-ups and a callback that ran before the wait began, in
    // which case this returns at once.
    if (!completion->done.wait_for(lock, kResolveWait, [&] { return completion->complete; })) {
      lock.unlock();
      Log(log::Level::Error, texts::kResolveFailed, url, texts::kResolveTooSlow);
      return QXString::Empty();
    }
  }
  // The family picks the getter because the wrong one throws std::logic_error; 0 means the lookup
  // finished without a result.
  switch (resolver->family()) {
    case 4:
      return QXString::FromStdString(net::format_ipv4(resolver->result_ipv4()));
    case 6:
      return QXString::FromStdString(resolver->result_ipv6().to_string());
    default:
      Log(log::Level::Error, texts::kResolveFailed, url, resolver->error_text());
      return QXString::Empty();
  }
}

// The strings after each script name label the parameters in the order of the C++ function, so a
// changed signature needs its entry changed as well.
constexpr Builtin kNetworkBuiltins[] = {
    Bind<network_create_socket, "network_create_socket", "type">(),
    Bind<network_create_socket_ext, "network_create_socket_ext", "type", "port">(),
    Bind<CreateServerOf<false>, "network_create_server", "type", "port", "max_client">(),
    Bind<CreateServerOf<true>, "network_create_server_raw", "type", "port", "max_client">(),
    Bind<network_destroy, "network_destroy", "socket">(),
    Bind<ConnectWith<kConnect>, "network_connect", "socket", "url", "port">(),
    Bind<ConnectWith<kConnectRaw>, "network_connect_raw", "socket", "url", "port">(),
    Bind<ConnectWith<kConnectAsync>, "network_connect_async", "socket", "url", "port">(),
    Bind<ConnectWith<kConnectRawAsync>, "network_connect_raw_async", "socket", "url", "port">(),
    Bind<network_set_config, "network_set_config", "config_value", "setting", "value">(),
    Bind<network_set_timeout, "network_set_timeout", "socket", "read_timeout", "write_timeout">(),
    Bind<network_send_packet, "network_send_packet", "socket", "bufferid", "size">(),
    Bind<network_send_raw, "network_send_raw", "socket", "bufferid", "size", "options">(),
    Bind<network_send_udp, "network_send_udp", "socket", "url", "port", "bufferid", "size">(),
    Bind<network_send_udp_raw, "network_send_udp_raw", "socket", "url", "port", "bufferid", "size">(),
    Bind<network_send_broadcast, "network_send_broadcast", "socket", "port", "bufferid", "size">(),
    Bind<network_resolve, "network_resolve", "url">(),
};

}  // namespace

// A const at namespace scope is internal by default; extern, as in the net.h declaration, lets
// other sources link to it.
extern const BuiltinFamily kNetworkFamily = {"Network", FunctionLanguage::Script, nullptr, kNetworkBuiltins};

}  // namespace zt
