// WebSocket_Client: the client side of ws:// and wss:// connections, our own over a TCP socket (with the TLS
// layer for wss). It sends the upgrade request with a random key, checks the server's accept value, then
// carries whole messages in masked frames through the frame layer the server transport uses.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/websocket_transport.h"

namespace zt::net {

class WebSocket_Client final : public WebSocket {
 public:
  using Headers = std::vector<std::pair<std::string, std::string>>;

  // `address` has protocol ws or wss; `headers` are added to the request in order (a subprotocol goes in as
  // "Sec-WebSocket-Protocol"); `deadline` in steady-clock nanoseconds bounds the connection and the upgrade.
  // `inner` replaces the TCP connection (tests); it must not be connected yet.
  WebSocket_Client(Address address, Headers headers, std::optional<int64_t> deadline,
                   std::unique_ptr<Socket> inner = nullptr, uint64_t max_message = 0);

  // Advances the connection and the upgrade; true once upgraded. Failures and the deadline throw
  // std::runtime_error, and keep throwing the same text.
  bool connect() override;
  // One whole message at a time; after the server closed, "Connection closed".
  std::unique_ptr<NetBuffer> recv(size_t size) override;
  std::unique_ptr<NetBuffer> recv() override;
  NetBuffer* peek(size_t size) override;
  NetBuffer* peek() override;
  // One message in one masked frame; whole frames go out in order.
  bool send(std::unique_ptr<NetBuffer> buffer) override;
  bool sendto(std::unique_ptr<NetBuffer> buffer, const Address& destination) override;
  bool flush() override;
  PollRequest poll_request() override;
  // Connecting until connect has reported success; a lost connection stays connected until a receive
  // reports it, and a failed one stays connecting until connect throws.
  Status status() override;

  // The request as sent (tests).
  const std::string& request_text() const { return request_; }

 private:
  enum class Stage { connecting, awaiting_response, reading_body, upgraded, failed };

  void build_request(const Headers& headers);
  // Reads the response header block; true once it is whole.
  bool read_response();
  // Waits for the body of a refused upgrade, then logs it and fails.
  bool read_body();
  [[noreturn]] void fail(std::string text);
  void receive_step();

  Address address_;
  std::optional<int64_t> deadline_;
  std::unique_ptr<Socket> inner_;
  Stage stage_ = Stage::connecting;
  bool request_sent_ = false;
  bool connect_reported_ = false;
  bool connection_lost_ = false;
  std::string key_;
  std::string request_;
  std::string error_text_;
  std::optional<size_t> body_length_;  // Content-Length of a refused upgrade
  std::string body_;
  WebSocketMessageReader reader_;
};

}  // namespace zt::net
