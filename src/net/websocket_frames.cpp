#include "net/websocket_frames.h"

#include <sys/random.h>

#include <cerrno>
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/log.h"
#include "files/files.h"

namespace zt::net {

namespace {

constexpr std::string_view kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

FrameHeaderResult ParseWebSocketFrameHeader(const uint8_t* bytes, size_t available, WebSocketFrameHeader& header,
                                            size_t& needed) {
  if (available < 2) {
    needed = 2;
    return FrameHeaderResult::need_more;
  }
  header.first_byte = bytes[0];
  header.fin = (bytes[0] & 0x80) != 0;
  header.opcode = bytes[0] & 0x0F;
  header.masked = (bytes[1] & 0x80) != 0;
  const uint8_t short_length = bytes[1] & 0x7F;
  size_t length_bytes = short_length == 126 ? 2 : short_length == 127 ? 8 : 0;
  if (available < 2 + length_bytes) {
    needed = 2 + length_bytes;
    return FrameHeaderResult::need_more;
  }
  if (length_bytes == 0) {
    header.length = short_length;
  } else {
    header.length = 0;
    for (size_t i = 0; i < length_bytes; ++i) header.length = (header.length << 8) | bytes[2 + i];
    if (header.length >> 63) return FrameHeaderResult::bad_length;
  }
  header.header_size = 2 + length_bytes + (header.masked ? 4 : 0);
  return FrameHeaderResult::complete;
}

std::unique_ptr<NetBuffer> BuildWebSocketFrame(uint8_t opcode, const uint8_t* payload, size_t length,
                                               const uint8_t* mask) {
  const size_t length_bytes = length <= 125 ? 0 : length <= 0xFFFF ? 2 : 8;
  const size_t header_size = 2 + length_bytes + (mask != nullptr ? 4 : 0);
  auto frame = std::make_unique<NetBuffer>(header_size + length);
  uint8_t* out = frame->data.data();
  out[0] = static_cast<uint8_t>(0x80 | (opcode & 0x0F));
  out[1] = static_cast<uint8_t>((mask != nullptr ? 0x80 : 0) |
                                (length_bytes == 0 ? length : length_bytes == 2 ? 126 : 127));
  for (size_t i = 0; i < length_bytes; ++i)
    out[2 + i] = static_cast<uint8_t>(static_cast<uint64_t>(length) >> (8 * (length_bytes - 1 - i)));
  uint8_t* body = out + header_size;
  if (mask != nullptr) {
    for (size_t i = 0; i < 4; ++i) out[2 + length_bytes + i] = mask[i];
    for (size_t i = 0; i < length; ++i) body[i] = static_cast<uint8_t>(payload[i] ^ mask[i & 3]);
  } else if (length > 0) {
    std::copy(payload, payload + length, body);
  }
  return frame;
}

std::string WebSocketAcceptValue(std::string_view key) {
  Sha1 sha;
  sha.Init();
  sha.Update(key.data(), key.size());
  sha.Update(kAcceptGuid.data(), kAcceptGuid.size());
  sha.Finish();
  return Base64Encode(sha.digest, sizeof sha.digest);
}

void FillRandom(uint8_t* bytes, size_t count) {
  size_t filled = 0;
  while (filled < count) {
    const ssize_t got = getrandom(bytes + filled, count - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("Unable to read random bytes");
    }
    filled += static_cast<size_t>(got);
  }
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool HeaderHasToken(std::string_view value, std::string_view token) {
  while (!value.empty()) {
    const size_t comma = value.find(',');
    std::string_view item = value.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (EqualsIgnoringCase(item, token)) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

WebSocketMessageReader::WebSocketMessageReader(bool mask_outgoing, uint64_t max_message)
    : mask_outgoing_(mask_outgoing), max_message_(max_message == 0 ? kWebSocketMaxMessage : max_message) {}

std::unique_ptr<NetBuffer> WebSocketMessageReader::take() {
  if (!message_ready_) return nullptr;
  message_ready_ = false;
  return std::exchange(message_, std::make_unique<NetBuffer>());
}

std::unique_ptr<NetBuffer> WebSocketMessageReader::frame_message(const NetBuffer& buffer) const {
  const uint8_t opcode = buffer.message_type == 1u ? kWsText : kWsBinary;
  uint8_t mask[4];
  if (mask_outgoing_) FillRandom(mask, sizeof mask);
  return BuildWebSocketFrame(opcode, buffer.data.data(), buffer.size(), mask_outgoing_ ? mask : nullptr);
}

void WebSocketMessageReader::send_control(Socket& inner, uint8_t opcode, const uint8_t* payload,
                                          size_t length) const {
  uint8_t mask[4];
  if (mask_outgoing_) FillRandom(mask, sizeof mask);
  inner.send(BuildWebSocketFrame(opcode, payload, length, mask_outgoing_ ? mask : nullptr));
}

void WebSocketMessageReader::fail(Socket& inner, uint16_t code) {
  closed_ = true;
  log::GetDefaultLogger()->Log(log::Level::Error, "WebSocket protocol error, closing with code {}\n", code);
  const uint8_t payload[2] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
  try {
    send_control(inner, kWsClose, payload, sizeof payload);
  } catch (const std::exception&) {
    // The connection is failing anyway; the close is a courtesy.
  }
  throw std::runtime_error("WebSocket connection closed");
}

void WebSocketMessageReader::read(Socket& inner) {
  if (closed_) throw std::runtime_error("WebSocket connection closed");
  while (!message_ready_) {
    const NetBuffer* buffered = inner.peek();
    if (buffered == nullptr) return;
    WebSocketFrameHeader header;
    size_t needed = 0;
    switch (ParseWebSocketFrameHeader(buffered->data.data(), buffered->size(), header, needed)) {
      case FrameHeaderResult::need_more:
        inner.peek(needed);
        return;
      case FrameHeaderResult::bad_length:
        fail(inner, kWsCloseProtocolError);
      case FrameHeaderResult::complete:
        break;
    }
    const bool control = (header.opcode & 0x08) != 0;
    if (control && (header.length > 125 || !header.fin)) fail(inner, kWsCloseProtocolError);
    // Data frames count against the message being assembled; the comparison is made before any sum, so that
    // no length can wrap the frame size.
    const uint64_t room = max_message_ - std::min<uint64_t>(max_message_, message_->size());
    if (header.length > (control ? max_message_ : room)) fail(inner, kWsCloseTooBig);
    const size_t frame_size = header.header_size + static_cast<size_t>(header.length);
    if (buffered->size() < frame_size) {
      inner.peek(frame_size);
      return;
    }
    std::unique_ptr<NetBuffer> payload = inner.recv(frame_size);
    if (payload == nullptr) return;
    if (header.masked) {
      const uint8_t* key = payload->data.data() + header.header_size - 4;
      const uint8_t mask[4] = {key[0], key[1], key[2], key[3]};
      payload->discard_front(header.header_size);
      for (size_t i = 0; i < payload->size(); ++i) payload->data[i] ^= mask[i & 3];
    } else {
      payload->discard_front(header.header_size);
    }
    switch (header.opcode) {
      case kWsContinuation:
      case kWsText:
      case kWsBinary: {
        const std::optional<uint32_t> kind = message_->message_type;
        message_->append(std::move(payload));
        message_->message_type = header.opcode == kWsText ? std::optional<uint32_t>(1)
                                 : header.opcode == kWsBinary ? std::optional<uint32_t>(0)
                                                              : kind;
        if (header.fin) message_ready_ = true;
        break;
      }
      case kWsClose: {
        closed_ = true;
        if (payload->size() < 2) {
          log::GetDefaultLogger()->Log(log::Level::Info, "WebSocket connection closed, no error.\n");
        } else {
          log::GetDefaultLogger()->Log(log::Level::Error, "WebSocket connection closed, error code {}\n",
                                       (payload->data[0] << 8) | payload->data[1]);
        }
        try {
          send_control(inner, kWsClose, payload->data.data(), std::min<size_t>(payload->size(), 2));
        } catch (const std::exception&) {
          // The peer may be gone already.
        }
        throw std::runtime_error("WebSocket connection closed");
      }
      case kWsPing:
        send_control(inner, kWsPong, payload->data.data(), payload->size());
        break;
      case kWsPong:
        break;
      default:
        log::GetDefaultLogger()->Log(log::Level::Warning, "Unknown WebSocket opcode {} (header is {}, length is {})\n",
                                     header.opcode, header.first_byte, header.length);
        break;
    }
  }
}

}  // namespace zt::net
