#include "net/websocket_frames.h"

#include <sys/random.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "core/log.h"
#include "files/files.h"

namespace zt::net {

namespace {

constexpr std::string_view kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Frame bytes one read call takes at most before it leaves the rest for the next call; a message of a few
// MiB is still taken in one call.
constexpr size_t kReadCallBudget = size_t{4} << 20;

// Masks or unmasks a frame's payload in place: byte i with key byte i mod 4, eight bytes at a time.
void ApplyMask(uint8_t* bytes, size_t length, const uint8_t* key) {
  uint8_t doubled[8];
  for (size_t i = 0; i < 8; ++i) doubled[i] = key[i & 3];
  uint64_t mask = 0;
  std::memcpy(&mask, doubled, sizeof mask);
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + i, sizeof word);
    word ^= mask;
    std::memcpy(bytes + i, &word, sizeof word);
  }
  for (; i < length; ++i) bytes[i] ^= key[i & 3];
}

// Appends the payload, unmasked with the key when there is one.
void AppendUnmasked(NetBuffer& to, const uint8_t* payload, size_t length, const uint8_t* key) {
  const size_t start = to.size();
  to.data.insert(to.data.end(), payload, payload + length);
  if (key != nullptr) ApplyMask(to.data.data() + start, length, key);
}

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
  if (length > 0) std::copy(payload, payload + length, body);
  if (mask != nullptr) {
    for (size_t i = 0; i < 4; ++i) out[2 + length_bytes + i] = mask[i];
    ApplyMask(body, length, mask);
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

bool IsValidCloseCode(uint16_t code) {
  return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

bool Utf8Checker::Feed(const uint8_t* bytes, size_t count) {
  size_t i = 0;
  while (i < count) {
    if (needed_ == 0) {
      // Fast path: eight ASCII bytes at a time.
      if (count - i >= 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + i, sizeof word);
        if ((word & 0x8080808080808080ULL) == 0) {
          i += 8;
          continue;
        }
      }
      const uint8_t lead = bytes[i++];
      if (lead < 0x80) continue;
      // The ranges of the well-formed sequences: the second byte's narrows after E0 (no overlong form), ED (no
      // surrogate), F0 (no overlong form) and F4 (nothing past U+10FFFF).
      lower_ = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
      upper_ = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
      if (lead >= 0xC2 && lead <= 0xDF) {
        needed_ = 1;
      } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed_ = 2;
      } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed_ = 3;
      } else {
        return false;
      }
      continue;
    }
    const uint8_t next = bytes[i++];
    if (next < lower_ || next > upper_) return false;
    --needed_;
    lower_ = 0x80;
    upper_ = 0xBF;
  }
  return true;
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
  more_buffered_ = false;
  if (message_ready_) return;
  // Frames are read where the inner socket buffers them; `offset` counts the bytes at its front taken as
  // frames in this call, which go back to the socket in one piece (not one shift of its buffer per frame).
  const NetBuffer* buffered = nullptr;
  size_t offset = 0;
  const auto give_back = [&] {
    if (offset > 0) inner.recv(offset);
    offset = 0;
  };
  // Whether `count` bytes past the taken ones are buffered. When they are not, the taken bytes go back first,
  // so that the socket is never asked for more than one frame.
  const auto have = [&](size_t count) {
    if (buffered != nullptr && buffered->size() - offset >= count) return true;
    give_back();
    buffered = inner.peek(count);
    return buffered != nullptr;
  };
  size_t taken = 0;
  while (!message_ready_) {
    if (taken >= kReadCallBudget) {
      more_buffered_ = true;
      break;
    }
    if (!have(2)) break;
    WebSocketFrameHeader header;
    size_t needed = 0;
    FrameHeaderResult parsed =
        ParseWebSocketFrameHeader(buffered->data.data() + offset, buffered->size() - offset, header, needed);
    if (parsed == FrameHeaderResult::need_more) {
      if (!have(needed)) break;
      parsed = ParseWebSocketFrameHeader(buffered->data.data() + offset, buffered->size() - offset, header, needed);
    }
    if (parsed == FrameHeaderResult::bad_length) fail(inner, kWsCloseProtocolError);
    const bool control = (header.opcode & 0x08) != 0;
    if (control && (header.length > 125 || !header.fin)) fail(inner, kWsCloseProtocolError);
    // A client masks every frame and a server none; no extension gives the reserved bits a meaning.
    if ((header.first_byte & 0x70) != 0 || header.masked == mask_outgoing_) fail(inner, kWsCloseProtocolError);
    if ((header.opcode == kWsContinuation && !fragmented_) ||
        ((header.opcode == kWsText || header.opcode == kWsBinary) && fragmented_))
      fail(inner, kWsCloseProtocolError);
    // Data frames count against the message being assembled; the comparison is made before any sum, so that
    // no length can wrap the frame size.
    const uint64_t room = max_message_ - std::min<uint64_t>(max_message_, message_->size());
    if (header.length > (control ? max_message_ : room)) fail(inner, kWsCloseTooBig);
    const size_t frame_size = header.header_size + static_cast<size_t>(header.length);
    if (!have(frame_size)) break;
    const uint8_t* frame = buffered->data.data() + offset;
    const uint8_t* key = header.masked ? frame + header.header_size - 4 : nullptr;
    const uint8_t* payload = frame + header.header_size;
    const auto length = static_cast<size_t>(header.length);
    offset += frame_size;
    taken += frame_size;
    switch (header.opcode) {
      case kWsContinuation:
      case kWsText:
      case kWsBinary: {
        const size_t start = message_->size();
        AppendUnmasked(*message_, payload, length, key);
        if (header.opcode != kWsContinuation) {
          message_->message_type = header.opcode == kWsText ? 1u : 0u;
          text_ = header.opcode == kWsText;
          text_check_.Reset();
        }
        // Text is checked as it comes, so that a bad fragment fails the connection before the rest arrives.
        if (text_ && (!text_check_.Feed(message_->data.data() + start, length) ||
                      (header.fin && !text_check_.AtBoundary())))
          fail(inner, kWsCloseInvalidPayload);
        fragmented_ = !header.fin;
        if (header.fin) message_ready_ = true;
        break;
      }
      case kWsClose: {
        NetBuffer close;
        AppendUnmasked(close, payload, length, key);
        if (close.size() == 1) fail(inner, kWsCloseProtocolError);
        if (close.size() >= 2 && !IsValidCloseCode(static_cast<uint16_t>((close.data[0] << 8) | close.data[1])))
          fail(inner, kWsCloseProtocolError);
        Utf8Checker reason;
        if (close.size() > 2 && (!reason.Feed(close.data.data() + 2, close.size() - 2) || !reason.AtBoundary()))
          fail(inner, kWsCloseInvalidPayload);
        closed_ = true;
        NetBuffer code(close.data.data(), std::min<size_t>(close.size(), 2));
        if (code.size() < 2) {
          log::GetDefaultLogger()->Log(log::Level::Info, "WebSocket connection closed, no error.\n");
        } else {
          log::GetDefaultLogger()->Log(log::Level::Error, "WebSocket connection closed, error code {}\n",
                                       (code.data[0] << 8) | code.data[1]);
        }
        try {
          send_control(inner, kWsClose, code.data.data(), code.size());
        } catch (const std::exception&) {
          // The peer may be gone already.
        }
        throw std::runtime_error("WebSocket connection closed");
      }
      case kWsPing: {
        NetBuffer echo;
        AppendUnmasked(echo, payload, length, key);
        try {
          send_control(inner, kWsPong, echo.data.data(), echo.size());
        } catch (...) {
          // The frames taken are not given back: the connection cannot go on.
          closed_ = true;
          throw;
        }
        break;
      }
      case kWsPong:
        break;
      default:
        log::GetDefaultLogger()->Log(log::Level::Warning, "Unknown WebSocket opcode {} (header is {}, length is {})\n",
                                     header.opcode, header.first_byte, header.length);
        break;
    }
  }
  give_back();
}

}  // namespace zt::net
