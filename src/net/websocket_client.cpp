/*
 * Opens a client connection, performs the HTTP upgrade and then exchanges messages, without
 * blocking in its own steps. The constructor only prepares the stream and the request text; the
 * caller repeats connect() until it returns true, waiting on poll_request() in between. connect()
 * moves stage_ from connecting through awaiting_response to upgraded, or through reading_body to
 * failed when the status is not 101. From then on the recv and peek calls go through
 * receive_step(), where reader_ turns bytes from inner_ into messages, and send() passes frames to
 * the same inner_. A failed stage and a lost connection are final.
 */
#include "net/websocket_client.h"

#include <stdexcept>
#include <string_view>

#include "core/log.h"
#include "files/files.h"
#include "net/tcp_socket.h"
#include "net/tls_stream.h"

namespace zt::net {

namespace {

// Neither a host name nor an IPv4 text contains a colon, so one colon is enough to tell.
bool IsIPv6Literal(const std::string& host) { return host.find(':') != std::string::npos; }

}  // namespace

WebSocket_Client::WebSocket_Client(Address address, Headers headers, std::optional<int64_t> deadline,
                                   std::unique_ptr<Socket> inner, uint64_t max_message)
    : address_(std::move(address)), deadline_(deadline), reader_(/*mask_outgoing=*/true, max_message) {
  // `address` has been moved from by now, so the code below reads address_.
  if (address_.protocol == Address::Protocol::none)
    throw std::logic_error("WebSocket_Client needs a ws:// or wss:// address");
  if (inner == nullptr) {
    Address remote;
    remote.host = address_.host;
    remote.port = address_.port;
    inner = std::make_unique<TCPSocket_Posix>(remote, deadline_);
  }
  // TLS wraps whichever stream is in use, including one passed in by the caller.
  if (address_.protocol == Address::Protocol::wss)
    inner = std::make_unique<TLSStream_OpenSSL>(std::move(inner), address_.host);
  inner_ = std::move(inner);
  // A fresh key for each connection ties the server's accept value to this very request. The 16
  // bytes become 24 Base64 characters.
  uint8_t key_bytes[16];
  FillRandom(key_bytes, sizeof key_bytes);
  key_ = Base64Encode(key_bytes, sizeof key_bytes);
  build_request(headers);
}

void WebSocket_Client::build_request(const Headers& headers) {
  // The brackets keep the colons of the address apart from the port: "::1" with port 9000 gives
  // "[::1]:9000". A default port is left out.
  std::string host = IsIPv6Literal(address_.host) ? "[" + address_.host + "]" : address_.host;
  const uint16_t default_port = address_.protocol == Address::Protocol::wss ? 443 : 80;
  if (address_.port != default_port) host += ":" + std::to_string(address_.port);
  request_ = "GET " + (address_.path.empty() ? std::string("/") : address_.path) + " HTTP/1.1\r\n" +
             "Host: " + host + "\r\n" + "User-Agent: Tessalune\r\n" + "Upgrade: websocket\r\n" +
             "Connection: Upgrade\r\n" + "Sec-WebSocket-Key: " + key_ + "\r\n" + "Sec-WebSocket-Version: 13\r\n";
  for (const auto& [name, value] : headers) request_ += name + ": " + value + "\r\n";
  request_ += "\r\n";
}

void WebSocket_Client::fail(std::string text) {
  // Stage and text are stored before the throw, so that later connect() calls can repeat the same
  // error.
  stage_ = Stage::failed;
  error_text_ = std::move(text);
  throw std::runtime_error(error_text_);
}

bool WebSocket_Client::connect() {
  if (stage_ == Stage::failed) throw std::runtime_error(error_text_);
  // Checked before the deadline, so a connection already reported cannot time out here.
  if (connect_reported_) return true;
  if (deadline_ && SteadyClockNanoseconds() >= *deadline_) fail("Timeout while connecting to " + address_.to_url());
  try {
    if (stage_ == Stage::connecting) {
      if (inner_->status() == Status::connecting && !inner_->connect()) return false;
      if (!request_sent_) {
        request_sent_ = true;
        inner_->send(std::make_unique<NetBuffer>(request_.data(), request_.size()));
      }
      stage_ = Stage::awaiting_response;
    }
    // One call may pass through several stages if the data is there; a false return leaves stage_
    // where the next call resumes.
    if (stage_ == Stage::awaiting_response && !read_response()) return false;
    // read_body() either returns false to wait or throws, so a refused upgrade never reports
    // success.
    if (stage_ == Stage::reading_body) return read_body();
  } catch (const std::runtime_error& error) {
    // An error raised by fail() already has its final text and must not be wrapped again; only
    // errors from below get the prefix.
    if (stage_ == Stage::failed) throw;
    fail(std::string("WebSocket connection failed (") + error.what() + ")");
  }
  connect_reported_ = stage_ == Stage::upgraded;
  return connect_reported_;
}

bool WebSocket_Client::read_response() {
  // Peeking leaves an incomplete block in inner_, so the next call searches it again from its
  // start.
  const NetBuffer* buffered = inner_->peek();
  if (buffered == nullptr) return false;
  const size_t end = buffered->find("\r\n\r\n", 4, 0);
  if (end == buffered->size()) {
    // Bounds what a server can make us buffer by never ending its header.
    if (buffered->size() >= kWebSocketMaxHeaderBlock) fail("WebSocket connection failed (response too large)");
    return false;
  }
  const std::string block(buffered->data.begin(), buffered->data.begin() + static_cast<ptrdiff_t>(end));
  size_t line_end = block.find("\r\n");
  const std::string status_line = block.substr(0, line_end);
  int code = 0;
  // In "HTTP/1.1 101" the space is at index 8 and the code at 9 to 11, hence the minimum of 12
  // characters.
  if (status_line.rfind("HTTP/1.", 0) != 0 || status_line.size() < 12 || status_line[8] != ' ')
    fail("WebSocket connection failed (bad response)");
  for (size_t i = 9; i < 12; ++i) {
    if (status_line[i] < '0' || status_line[i] > '9') fail("WebSocket connection failed (bad response)");
    code = code * 10 + (status_line[i] - '0');
  }
  std::string upgrade, connection, accept, content_length;
  // The block was cut before its final line break, so the last header line ends at npos, which
  // also ends the loop. If a header is repeated, the last value wins.
  while (line_end != std::string::npos) {
    const size_t start = line_end + 2;
    line_end = block.find("\r\n", start);
    const std::string_view line =
        std::string_view(block).substr(start, line_end == std::string::npos ? line_end : line_end - start);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (EqualsIgnoringCase(name, "Upgrade")) upgrade = value;
    else if (EqualsIgnoringCase(name, "Connection")) connection = value;
    else if (EqualsIgnoringCase(name, "Sec-WebSocket-Accept")) accept = value;
    else if (EqualsIgnoringCase(name, "Content-Length")) content_length = value;
  }
  // Takes the header and its blank line only. Bytes behind them stay in inner_, as the first
  // frames or the body. `buffered` must not be used after this, but `block` is a copy.
  inner_->recv(end + 4);
  if (code != 101) {
    error_text_ = "Bad HTTP response code from server (" + std::to_string(code) + ")";
    // At most nine digits, so std::stoul cannot overflow. Any other value leaves the length unset,
    // and the body then ends at the close or the size cap.
    if (!content_length.empty() && content_length.size() < 10 &&
        content_length.find_first_not_of("0123456789") == std::string::npos)
      body_length_ = std::stoul(content_length);
    stage_ = Stage::reading_body;
    return true;
  }
  // Connection may be a list such as "keep-alive, Upgrade", so it is searched for the token.
  if (!EqualsIgnoringCase(upgrade, "websocket") || !HeaderHasToken(connection, "Upgrade"))
    fail("WebSocket upgrade failed (the response does not upgrade to websocket)");
  if (accept != WebSocketAcceptValue(key_)) fail("WebSocket upgrade failed (wrong Sec-WebSocket-Accept)");
  stage_ = Stage::upgraded;
  return true;
}

bool WebSocket_Client::read_body() {
  bool ended = false;
  try {
    if (std::unique_ptr<NetBuffer> got = inner_->recv()) body_.append(got->data.begin(), got->data.end());
  } catch (const std::runtime_error&) {
    ended = true;  // the server closed after the body
  }
  // Bytes past the announced length are cut off. A length of 0 ends the body at once, even if
  // nothing was read.
  if (body_length_ && body_.size() >= *body_length_) {
    body_.resize(*body_length_);
    ended = true;
  }
  if (!ended && body_.size() < kWebSocketMaxHeaderBlock) return false;
  auto logger = log::GetDefaultLogger();
  logger->Log(log::Level::Error, "WebSocket connection to {} failed, response body follows:\n", address_.host);
  std::string_view rest(body_);
  while (!rest.empty()) {
    // "a\nb" logs two lines, and so does "a\nb\n", since nothing remains after the last line feed.
    const size_t feed = rest.find('\n');
    logger->Log(log::Level::Error, "> {}\n", rest.substr(0, feed));
    if (feed == std::string_view::npos) break;
    rest.remove_prefix(feed + 1);
  }
  // Passing error_text_ to its own setter works because fail() takes the text by value.
  fail(error_text_);
}

void WebSocket_Client::receive_step() {
  if (connection_lost_) throw std::runtime_error("Connection closed");
  // Until the upgrade, the bytes in inner_ belong to the HTTP response and the frame reader must
  // not consume them; callers just get no message.
  if (stage_ != Stage::upgraded) return;
  try {
    reader_.read(*inner_);
  } catch (const std::runtime_error&) {
    // Remembered so that later receives and sends fail without touching the stream. A close frame
    // and a protocol error end here too.
    connection_lost_ = true;
    log::GetDefaultLogger()->Log(log::Level::Error, "Lost connection to {}\n", address_.host);
    throw std::runtime_error("Connection closed");
  }
}

std::unique_ptr<NetBuffer> WebSocket_Client::recv(size_t size) {
  receive_step();
  // Thrown before take(), so the message stays ready for another call.
  if (reader_.message_ready() && reader_.message()->size() != size)
    throw std::runtime_error("Packet size mismatch in zt::net::WebSocket::recv(size_t)");
  return reader_.take();
}

std::unique_ptr<NetBuffer> WebSocket_Client::recv() {
  receive_step();
  return reader_.take();
}

NetBuffer* WebSocket_Client::peek(size_t size) {
  receive_step();
  NetBuffer* message = reader_.message();
  if (message != nullptr && message->size() < size)
    throw std::runtime_error("Packet size mismatch in zt::net::WebSocket::peek(size_t)");
  return message;
}

NetBuffer* WebSocket_Client::peek() {
  receive_step();
  return reader_.message();
}

bool WebSocket_Client::send(std::unique_ptr<NetBuffer> buffer) {
  if (stage_ != Stage::upgraded || connection_lost_ || reader_.closed())
    throw std::runtime_error("Attempted to send data on a closed connection");
  std::unique_ptr<NetBuffer> frame = reader_.frame_message(*buffer);
  // The frame holds its own copy of the payload, so the original is freed before the send instead
  // of after it.
  buffer.reset();
  return inner_->send(std::move(frame));
}

bool WebSocket_Client::sendto(std::unique_ptr<NetBuffer>, const Address&) {
  throw std::logic_error("Invalid call to ZTWebSocket::sendto() - this isn't a UDP socket");
}

bool WebSocket_Client::flush() { return inner_->flush(); }

PollRequest WebSocket_Client::poll_request() {
  PollRequest request = inner_->poll_request();
  // A message already assembled and frames left buffered are not seen by a descriptor poll.
  if (reader_.message_ready() || reader_.more_buffered()) request.immediate = true;
  // The earlier deadline wins: 300 here against 500 from the inner socket gives 300. Once
  // connect() has succeeded, ours no longer counts.
  if (deadline_ && !connect_reported_ && (!request.has_deadline || *deadline_ < request.deadline))
    request.set_deadline(*deadline_);
  return request;
}

Socket::Status WebSocket_Client::status() {
  if (stage_ == Stage::failed) return Status::connecting;
  if (connection_lost_) return Status::connected;
  return connect_reported_ ? Status::connected : Status::connecting;
}

}  // namespace zt::net
