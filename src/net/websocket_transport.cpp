#include "net/websocket_transport.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace zt::net {

WebSocket_Transport::WebSocket_Transport(std::unique_ptr<Socket> inner, std::optional<int64_t> deadline,
                                         std::function<int64_t()> clock, uint64_t max_message)
    : inner_(std::move(inner)),
      deadline_(deadline),
      clock_(std::move(clock)),
      reader_(/*mask_outgoing=*/false, max_message) {}

bool WebSocket_Transport::connect() {
  switch (state_) {
    case State::connecting: {
      bool connected = false;
      try {
        connected = inner_->status() != Status::connecting || inner_->connect();
      } catch (const std::exception&) {
        state_ = State::failed;
        throw;
      }
      if (connected) {
        state_ = State::awaiting_request;
        return false;
      }
      if (deadline_ && clock_() >= *deadline_) {
        state_ = State::failed;
        throw std::runtime_error("Timeout while waiting for socket connection");
      }
      return false;
    }
    case State::awaiting_request:
      if (deadline_ && clock_() >= *deadline_) {
        state_ = State::failed;
        throw std::runtime_error("Timeout while waiting for connection request from client");
      }
      process_request();
      return state_ == State::open;
    case State::open:
      return true;
    case State::failed:
      break;
  }
  throw std::logic_error("Call to zt::net::WebSocket_Transport::connect() when handshake has already failed");
}

void WebSocket_Transport::refuse(const char* status_text, const char* body) {
  const std::string_view body_text(body);
  std::string reply = std::string("HTTP/1.1 ") + status_text + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                      std::to_string(body_text.size()) + "\r\n\r\n" + std::string(body_text);
  state_ = State::failed;
  inner_->send(std::make_unique<NetBuffer>(reply.data(), reply.size()));
  throw std::runtime_error("WebSocket client sent an invalid connection request");
}

void WebSocket_Transport::process_request() {
  const NetBuffer* buffered = inner_->peek();
  if (buffered == nullptr) return;
  static constexpr char kBlankLine[] = "\r\n\r\n";
  const size_t end = buffered->find(kBlankLine, 4, 0);
  if (end == buffered->size()) {
    if (buffered->size() >= kWebSocketMaxHeaderBlock) refuse("413 Entity Too Large", "Request too large");
    // The read that found the peer's end kept what came before it: the request can never be whole now, and
    // no later poll would report the socket again.
    if (inner_->status() == Status::closed) {
      state_ = State::failed;
      throw std::runtime_error("WebSocket client ended the connection during its upgrade request");
    }
    return;
  }
  const std::string_view block(reinterpret_cast<const char*>(buffered->data.data()), end);
  size_t line_end = block.find("\r\n");
  const std::string_view request_line = block.substr(0, line_end);
  static constexpr std::string_view kVersion = " HTTP/1.1";
  if (request_line.size() < 14 || request_line.substr(0, 4) != "GET " ||
      request_line.substr(request_line.size() - kVersion.size()) != kVersion)
    refuse("400 Bad Request", "This service can only respond to HTTP/1.1 GET requests");

  std::string_view upgrade, connection, key;
  while (line_end != std::string_view::npos) {
    const size_t start = line_end + 2;
    line_end = block.find("\r\n", start);
    const std::string_view line = block.substr(start, line_end == std::string_view::npos ? line_end : line_end - start);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (EqualsIgnoringCase(name, "Upgrade")) upgrade = value;
    else if (EqualsIgnoringCase(name, "Connection")) connection = value;
    else if (EqualsIgnoringCase(name, "Sec-WebSocket-Key")) key = value;
  }
  // Browsers send lists ("keep-alive, Upgrade") and vary the case of both values.
  if (!EqualsIgnoringCase(upgrade, "websocket") || !HeaderHasToken(connection, "Upgrade"))
    refuse("426 Upgrade Required", "This service requires the use of the WebSocket protocol");
  if (key.empty()) refuse("400 Bad Request", "Sec-WebSocket-Key header missing in request");

  const std::string reply = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Accept: " + WebSocketAcceptValue(key) + "\r\n\r\n";
  const size_t request_size = end + 4;
  inner_->send(std::make_unique<NetBuffer>(reply.data(), reply.size()));
  inner_->recv(request_size);
  state_ = State::open;
}

std::unique_ptr<NetBuffer> WebSocket_Transport::recv(size_t size) {
  reader_.read(*inner_);
  if (reader_.message_ready() && reader_.message()->size() != size)
    throw std::runtime_error("Packet size mismatch in zt::net::WebSocket_Transport::recv(size_t)");
  return reader_.take();
}

std::unique_ptr<NetBuffer> WebSocket_Transport::recv() {
  reader_.read(*inner_);
  return reader_.take();
}

NetBuffer* WebSocket_Transport::peek(size_t size) {
  reader_.read(*inner_);
  NetBuffer* message = reader_.message();
  if (message != nullptr && message->size() < size)
    throw std::runtime_error("Packet size mismatch in zt::net::WebSocket_Transport::peek(size_t)");
  return message;
}

NetBuffer* WebSocket_Transport::peek() {
  reader_.read(*inner_);
  return reader_.message();
}

bool WebSocket_Transport::send(std::unique_ptr<NetBuffer> buffer) {
  std::unique_ptr<NetBuffer> frame = reader_.frame_message(*buffer);
  buffer.reset();
  return inner_->send(std::move(frame));
}

bool WebSocket_Transport::sendto(std::unique_ptr<NetBuffer>, const Address&) {
  throw std::logic_error("Invalid call to zt::net::WebSocket_Transport::sendto() - this isn't a UDP socket");
}

bool WebSocket_Transport::flush() { return inner_->flush(); }

PollRequest WebSocket_Transport::poll_request() {
  PollRequest request = inner_->poll_request();
  // A message already assembled and frames left buffered are not seen by a descriptor poll.
  if (reader_.message_ready() || reader_.more_buffered()) request.immediate = true;
  if (state_ != State::open && state_ != State::failed && deadline_ &&
      (!request.has_deadline || *deadline_ < request.deadline))
    request.set_deadline(*deadline_);
  return request;
}

Socket::Status WebSocket_Transport::status() {
  const Status inner = inner_->status();
  if (inner != Status::connected) return inner;
  return state_ == State::open ? Status::connected : state_ == State::failed ? Status::closed : Status::connecting;
}

}  // namespace zt::net
