// WebSocket_Transport: the server side of a WebSocket connection over an owned stream socket. It answers the
// client's HTTP/1.1 upgrade request (or refuses it with a plain-text reply), then carries whole messages:
// recv yields one message, send sends one unmasked frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "net/socket.h"
#include "net/websocket_frames.h"

namespace zt::net {

// Whole WebSocket messages; the NetBuffer's message type is 1 for text, 0 or unset for binary.
class WebSocket : public MessageSocket {};

class WebSocket_Transport final : public WebSocket {
 public:
  enum class State : int32_t { connecting = 0, awaiting_request = 2, open = 3, failed = 4 };

  // Takes over the inner socket. `deadline` (on `clock`, steady-clock nanoseconds) bounds the handshake.
  // `max_message` above 0 lowers the message limit below kWebSocketMaxMessage.
  WebSocket_Transport(std::unique_ptr<Socket> inner, std::optional<int64_t> deadline,
                      std::function<int64_t()> clock, uint64_t max_message = 0);

  // Advances the handshake; true once the upgrade is answered.
  bool connect() override;
  // The next whole message; recv(size) needs exactly `size` bytes, peek(size) at least `size`. A mismatch
  // throws std::runtime_error and keeps the message.
  std::unique_ptr<NetBuffer> recv(size_t size) override;
  std::unique_ptr<NetBuffer> recv() override;
  NetBuffer* peek(size_t size) override;
  NetBuffer* peek() override;
  bool send(std::unique_ptr<NetBuffer> buffer) override;
  bool sendto(std::unique_ptr<NetBuffer> buffer, const Address& destination) override;
  bool flush() override;
  PollRequest poll_request() override;
  // The inner socket's status when it is not connected. The stream reports the peer's end only by a throw
  // from a sized read that lacks bytes, after serving every whole frame before it (the reader makes no other
  // reads), so every message sent before a close arrives before the end is reported.
  Status status() override;

  State state() const { return state_; }

 private:
  void process_request();
  [[noreturn]] void refuse(const char* status_text, const char* body);

  std::unique_ptr<Socket> inner_;
  State state_ = State::connecting;
  std::optional<int64_t> deadline_;
  std::function<int64_t()> clock_;
  WebSocketMessageReader reader_;
};

}  // namespace zt::net
