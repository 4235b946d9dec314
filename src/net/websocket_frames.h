// The WebSocket frame layer shared by the server transport and the client: frame headers, outgoing frames,
// the accept value of the upgrade handshake, and the reader that assembles whole messages from frames and
// answers pings and closes. Every size read from the wire is checked against the message limit before any
// of its bytes are asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/socket.h"

namespace zt::net {

// A message (and so a frame) larger than this is refused unless the socket sets a limit of its own.
inline constexpr uint64_t kWebSocketMaxMessage = uint64_t{256} << 20;
// The largest header block of an upgrade request or response.
inline constexpr size_t kWebSocketMaxHeaderBlock = 8192;

enum WebSocketOpcode : uint8_t {
  kWsContinuation = 0,
  kWsText = 1,
  kWsBinary = 2,
  kWsClose = 8,
  kWsPing = 9,
  kWsPong = 10,
};

// Close codes sent when a peer breaks the protocol.
inline constexpr uint16_t kWsCloseProtocolError = 1002;
inline constexpr uint16_t kWsCloseInvalidPayload = 1007;
inline constexpr uint16_t kWsCloseTooBig = 1009;

// Whether a close frame may carry the code: the protocol's own codes that are sent (1000-1003, 1007-1014;
// 1004-1006 and 1015 never go on the wire) and those of applications and libraries (3000-4999).
bool IsValidCloseCode(uint16_t code);

// Checks text arriving in pieces for well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF); a piece may end inside a character, which the next one completes.
class Utf8Checker {
 public:
  // False at the first byte that no well-formed text could hold there.
  bool Feed(const uint8_t* bytes, size_t count);
  // Whether the text so far ends between characters.
  bool AtBoundary() const { return needed_ == 0; }
  void Reset() { needed_ = 0; }

 private:
  uint8_t needed_ = 0;  // continuation bytes still to come
  uint8_t lower_ = 0x80;  // the range of the next continuation byte
  uint8_t upper_ = 0xBF;
};

struct WebSocketFrameHeader {
  uint8_t first_byte = 0;  // FIN, reserved bits and opcode as received
  bool fin = false;
  uint8_t opcode = 0;
  bool masked = false;
  uint64_t length = 0;     // payload length
  size_t header_size = 0;  // 2, 4 or 10, plus 4 with a masking key
};

enum class FrameHeaderResult { need_more, complete, bad_length };

// Reads the header at the front of the bytes. need_more sets `needed` to the byte count that decides it;
// bad_length: a 64-bit length with its top bit set.
FrameHeaderResult ParseWebSocketFrameHeader(const uint8_t* bytes, size_t available, WebSocketFrameHeader& header,
                                            size_t& needed);

// One frame with FIN set and the length in its shortest form; masked with `mask` when it is not null.
std::unique_ptr<NetBuffer> BuildWebSocketFrame(uint8_t opcode, const uint8_t* payload, size_t length,
                                               const uint8_t* mask);

// base64 of the SHA-1 digest of the key followed by the protocol's fixed GUID.
std::string WebSocketAcceptValue(std::string_view key);

// Four (or any count of) bytes from the system's random source.
void FillRandom(uint8_t* bytes, size_t count);

// ASCII case-insensitive comparison, and whether a comma-separated header value holds the token.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
bool HeaderHasToken(std::string_view value, std::string_view token);

// Assembles one message at a time from the frames an inner stream socket buffers. Pings are answered with a
// pong carrying their payload, a close with a close of the same code; frames of other opcodes are logged and
// dropped. A client masks what it sends, a server does not, and each refuses frames masked the other way.
// What fails the connection (closed with 1002, or 1007 for text that is not UTF-8): reserved bits set (no
// extension is ever agreed), a continuation with no message open or a new message inside an open one, a
// text message or close reason that is not UTF-8, a close payload of one byte or with a code not to be sent.
class WebSocketMessageReader {
 public:
  WebSocketMessageReader(bool mask_outgoing, uint64_t max_message);

  // Takes frames from the inner socket until a message is whole, the bytes it has run out, or the call has
  // taken a few MiB of frames. After a close frame or a protocol error (answered with close 1002, 1007 or 1009),
  // std::runtime_error "WebSocket connection closed", now and on every later call.
  void read(Socket& inner);

  bool message_ready() const { return message_ready_; }
  // The last read stopped at its budget: more frames may be buffered, which no descriptor poll reports.
  bool more_buffered() const { return more_buffered_; }
  NetBuffer* message() { return message_ready_ ? message_.get() : nullptr; }
  // The ready message; a new empty one takes its place.
  std::unique_ptr<NetBuffer> take();
  bool closed() const { return closed_; }

  // The buffer's bytes as one frame: text when its message type is 1, else binary.
  std::unique_ptr<NetBuffer> frame_message(const NetBuffer& buffer) const;

 private:
  // Sends a close with the code (none for 0) and fails the connection.
  [[noreturn]] void fail(Socket& inner, uint16_t code);
  void send_control(Socket& inner, uint8_t opcode, const uint8_t* payload, size_t length) const;

  bool mask_outgoing_;
  uint64_t max_message_;
  std::unique_ptr<NetBuffer> message_ = std::make_unique<NetBuffer>();
  bool message_ready_ = false;
  bool more_buffered_ = false;
  bool closed_ = false;
  bool fragmented_ = false;  // a data frame without FIN came: continuations follow
  bool text_ = false;        // the message being assembled is text
  Utf8Checker text_check_;
};

}  // namespace zt::net
