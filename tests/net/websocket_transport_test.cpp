// The WebSocket server transport: the upgrade request and its refusals, frames in and out and the limits on
// hostile lengths over a scripted stream, then a python3 websockets client (not ours) over loopback TCP.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "net/net.h"
#include "net_test_support.h"
#include "peer_process.h"
#include "scripted_stream.h"

namespace zt::net::websocket_server_tests {
namespace {

using namespace zt::net::testing;  // NOLINT: the socket test helpers
using State = WebSocket_Transport::State;

// Reads two digits at a time, so "82fe" becomes 0x82, 0xfe. An odd last digit is ignored, and
// std::stoi throws if a pair does not start with a hex digit.
std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}
// Declaring HexOf here hides the helper of the same name in testing from unqualified calls. That
// is why both overloads exist and why each names testing:: explicitly; without it the NetBuffer
// one would call itself.
std::string HexOf(const std::vector<uint8_t>& bytes) { return testing::HexOf(NetBuffer(bytes.data(), bytes.size())); }
std::string HexOf(const NetBuffer& buffer) { return testing::HexOf(buffer); }
std::vector<uint8_t> Raw(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A frame as RFC 6455 lays it out, written here independently of the transport's own writer.
std::vector<uint8_t> Frame(uint8_t first_byte, const std::string& payload, bool masked) {
  // The first byte goes in unchanged: 0x80 is the final-fragment bit, 0x70 the reserved bits and
  // the low four the opcode. Tests can therefore build frames that break the protocol.
  std::vector<uint8_t> frame = {first_byte};
  const uint8_t mask_bit = masked ? 0x80 : 0;
  if (payload.size() < 126) {
    frame.push_back(static_cast<uint8_t>(mask_bit | payload.size()));
  } else {
    // Only the 7-bit and 16-bit length forms are written, so a payload may have at most 65535
    // bytes. A length of 300 becomes 126 (with the mask bit if masked), then 0x01, 0x2c.
    frame.push_back(mask_bit | 126);
    frame.push_back(static_cast<uint8_t>(payload.size() >> 8));
    frame.push_back(static_cast<uint8_t>(payload.size()));
  }
  // A fixed key makes the frames the same on every run. Payload byte i is XORed with key[i % 4],
  // and the mask bit in the length byte announces the key.
  const uint8_t key[4] = {0x37, 0xfa, 0x21, 0x3d};
  if (masked) frame.insert(frame.end(), key, key + 4);
  for (size_t i = 0; i < payload.size(); ++i) frame.push_back(static_cast<uint8_t>(payload[i] ^ (masked ? key[i % 4] : 0)));
  return frame;
}
void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// The key here and the accept value in kSwitching belong together: changing one means recomputing
// the other.
const std::string kRequest =
    "GET /chat HTTP/1.1\r\nHost: server.example.com\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
const std::string kSwitching =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";

// Runs a transport over a scripted stream with a hand-driven clock. The test and the stream share
// the script: bytes put in incoming are what the transport reads, and what it writes collects in
// outgoing. The clock lambda holds this object's address, so a Fixture must not be copied or
// moved.
struct Fixture {
  explicit Fixture(uint64_t max_message = 0, std::optional<int64_t> deadline = std::nullopt)
      : script(std::make_shared<ScriptedStream::Script>()),
        transport(std::make_unique<ScriptedStream>(script), deadline, [this] { return now; }, max_message) {}
  // Feeds the request and answers it.
  void Open() {
    // The upgrade takes two calls: the first only passes the inner stream's connect, the second
    // reads the request and answers it. Clearing outgoing afterwards lets the frame tests compare
    // everything written from then on.
    Append(script->incoming, Raw(kRequest));
    EXPECT_FALSE(transport.connect());  // inner connected: now awaiting the request
    EXPECT_TRUE(transport.connect());
    script->outgoing.clear();
  }
  std::string Sent() { return std::string(script->outgoing.begin(), script->outgoing.end()); }

  // Time moves only when a test sets this, in the same units as the deadline given to the
  // constructor.
  int64_t now = 0;
  // Declared before transport because members are initialised in declaration order and the
  // transport's stream is built from this pointer.
  std::shared_ptr<ScriptedStream::Script> script;
  WebSocket_Transport transport;
};

// ---- The upgrade.

TEST(WebSocketHandshake, AcceptValueOfTheProtocolsSampleKey) {
  // Checks the accept computation alone, so that a failure here explains failures in the upgrade
  // tests, which use the same pair.
  EXPECT_EQ(WebSocketAcceptValue("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketHandshake, AcceptedRequestsAreAnsweredWithSwitchingProtocols) {
  const std::string key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  // Connection is a comma-separated list and must be searched for its upgrade token, with names
  // and these values compared without regard to case. Three of the four requests carry neither
  // Host nor Sec-WebSocket-Version and are still accepted.
  const std::pair<const char*, std::string> cases[] = {
      {"plain", kRequest},
      {"browser list and case", "GET / HTTP/1.1\r\nConnection: keep-alive, Upgrade\r\nUpgrade: WebSocket\r\n" + key + "\r\n"},
      {"header names in any case", "GET / HTTP/1.1\r\nupgrade: websocket\r\nCONNECTION: upgrade\r\nSEC-WEBSOCKET-KEY: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n"},
      {"later header replaces", "GET / HTTP/1.1\r\nUpgrade: h2c\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + key + "\r\n"},
  };
  for (const auto& [name, request] : cases) {
    SCOPED_TRACE(name);
    Fixture f;
    EXPECT_FALSE(f.transport.connect());
    // The header block arrives in two pieces; nothing is answered before the blank line.
    Append(f.script->incoming, Raw(request.substr(0, request.size() - 3)));
    // The three bytes held back are "\n\r\n", so the first piece ends just after a carriage return
    // and the blank line is not there yet.
    EXPECT_FALSE(f.transport.connect());
    EXPECT_TRUE(f.script->outgoing.empty());
    Append(f.script->incoming, Raw(request.substr(request.size() - 3)));
    Append(f.script->incoming, Frame(0x81, "hi", true));  // a first frame right behind the request
    EXPECT_TRUE(f.transport.connect());
    EXPECT_EQ(f.Sent(), kSwitching);
    EXPECT_EQ(f.transport.status(), Socket::Status::connected);
    // The frame was queued together with the end of the request. If the handshake consumed more
    // than the header block, this message would be lost.
    std::unique_ptr<NetBuffer> message = f.transport.recv();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(Text(*message), "hi");
  }
}

TEST(WebSocketHandshake, RefusedRequestsGetAPlainTextReplyAndFail) {
  const std::string key = "Sec-WebSocket-Key: x\r\n";
  const char* bad_get = "400 Bad Request|This service can only respond to HTTP/1.1 GET requests";
  const char* upgrade = "426 Upgrade Required|This service requires the use of the WebSocket protocol";
  const char* no_key = "400 Bad Request|Sec-WebSocket-Key header missing in request";
  // Most requests have a single defect. A key of nothing but spaces counts as missing, "Upgraded"
  // must not pass as the token "Upgrade", and the POST has valid upgrade headers, so it is refused
  // for its method alone.
  const std::pair<std::string, const char*> cases[] = {
      {"GET /chat HTTP/1.0\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + key + "\r\n", bad_get},
      {"GET  HTTP/1.1\r\n\r\n", bad_get},  // 13 characters
      {"POST / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + key + "\r\n", bad_get},
      {"get / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + key + "\r\n", bad_get},
      {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n", no_key},
      {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key:   \r\n\r\n", no_key},
      {"GET / HTTP/1.1\r\nUpgrade: h2c\r\nConnection: Upgrade\r\n" + key + "\r\n", upgrade},
      {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: keep-alive\r\n" + key + "\r\n", upgrade},
      {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgraded\r\n" + key + "\r\n", upgrade},
      {"GET / HTTP/1.1\r\n" + key + "\r\n", upgrade},
  };
  for (const auto& [request, refusal] : cases) {
    SCOPED_TRACE(request);
    const std::string text(refusal);
    // The expectation is split at the bar: "400 Bad Request|Sec-WebSocket-Key header missing in
    // request" gives the status line's text and then the body, whose size has to match
    // Content-Length.
    const std::string status = text.substr(0, text.find('|'));
    const std::string body = text.substr(text.find('|') + 1);
    Fixture f;
    EXPECT_FALSE(f.transport.connect());
    Append(f.script->incoming, Raw(request));
    // The reply is written before the exception leaves connect, so the client gets a reason
    // although the server side fails.
    EXPECT_EQ(ErrorOf([&] { f.transport.connect(); }), "WebSocket client sent an invalid connection request");
    EXPECT_EQ(f.Sent(), "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(f.transport.state(), State::failed);
    EXPECT_EQ(f.transport.status(), Socket::Status::closed);
    // The failed state is final: a later call throws a text of its own and does not read the
    // request again.
    EXPECT_EQ(ErrorOf([&] { f.transport.connect(); }),
              "Call to zt::net::WebSocket_Transport::connect() when handshake has already failed");
  }
}

TEST(WebSocketHandshake, AHeaderBlockWaitsUpTo8191BytesAndIsRefusedAt8192) {
  Fixture f;
  EXPECT_FALSE(f.transport.connect());
  // The fixed part is 19 bytes: 16 for the request line with its line end and 3 for "X: ". The
  // filler is then 8172, which makes 8191 in all with no blank line.
  Append(f.script->incoming, Raw("GET / HTTP/1.1\r\nX: " + std::string(8191 - 19, 'a')));
  ASSERT_EQ(f.script->incoming.size(), 8191u);
  EXPECT_FALSE(f.transport.connect());
  EXPECT_TRUE(f.script->outgoing.empty());
  // This byte brings the block to 8192 without ending it, the point at which the transport stops
  // waiting and answers 413.
  f.script->incoming.push_back('a');
  EXPECT_EQ(ErrorOf([&] { f.transport.connect(); }), "WebSocket client sent an invalid connection request");
  EXPECT_EQ(f.Sent(), "HTTP/1.1 413 Entity Too Large\r\nContent-Type: text/plain\r\nContent-Length: 17\r\n\r\nRequest too large");
}

TEST(WebSocketHandshake, DeadlinesFailTheHandshake) {
  Fixture silent(0, 100);
  // The first call moves on to awaiting the request, the second finds none. The clock is still at
  // 0, so neither is late.
  EXPECT_FALSE(silent.transport.connect());
  EXPECT_FALSE(silent.transport.connect());
  EXPECT_EQ(silent.transport.poll_request().deadline, 100);
  // The deadline itself already counts as late: 100 against 100 fails the handshake.
  silent.now = 100;
  EXPECT_EQ(ErrorOf([&] { silent.transport.connect(); }), "Timeout while waiting for connection request from client");
  EXPECT_EQ(silent.transport.state(), State::failed);

  Fixture unconnected(0, 100);
  // Here the inner stream never finishes connecting, so the deadline strikes one stage earlier,
  // and the text says so.
  unconnected.script->status = Socket::Status::connecting;
  unconnected.script->connect_result = false;
  EXPECT_FALSE(unconnected.transport.connect());
  unconnected.now = 150;
  EXPECT_EQ(ErrorOf([&] { unconnected.transport.connect(); }), "Timeout while waiting for socket connection");

  Fixture opened(0, 100);
  opened.Open();
  // Well past the deadline, yet nothing fails: the deadline covers the handshake only and is no
  // longer reported to the poller once the upgrade is done.
  opened.now = 1000;
  EXPECT_TRUE(opened.transport.connect());
  EXPECT_FALSE(opened.transport.poll_request().has_deadline);

  // A stream that found the peer's end while half a request was buffered reports closed and nothing more:
  // the read that found it fails the handshake at once.
  Fixture ended(0, 100);
  EXPECT_FALSE(ended.transport.connect());
  // The first 40 bytes end partway through the Host line, so the transport has part of a request
  // but no complete header block.
  Append(ended.script->incoming, Raw(kRequest.substr(0, 40)));
  EXPECT_FALSE(ended.transport.connect());
  ended.script->status = Socket::Status::closed;
  // The clock has not moved from 0, so this failure comes from the closed stream and not from the
  // deadline. Nothing is written to a peer that has gone.
  EXPECT_EQ(ErrorOf([&] { ended.transport.connect(); }), "WebSocket client ended the connection during its upgrade request");
  EXPECT_EQ(ended.transport.state(), State::failed);
  EXPECT_TRUE(ended.script->outgoing.empty());
}

// ---- Frames in.

TEST(WebSocketFrames, FragmentsAroundAPingMakeOneTextMessageAndThePongEchoesThePayload) {
  {
    const bool masked = true;
    Fixture f;
    f.Open();
    // 0x01 opens a text message without finishing it, 0x89 is a complete ping and 0x00 continues
    // the text. The ping comes between the fragments and must not disturb what has been gathered
    // so far.
    std::vector<uint8_t> bytes = Frame(0x01, "Hel", masked);
    Append(bytes, Frame(0x89, "are you there", masked));
    Append(bytes, Frame(0x00, "lo, ", masked));
    // Fed byte by byte: every partial header and payload must wait.
    const std::vector<uint8_t> last = Frame(0x80, std::string(300, 'w'), masked);
    for (const uint8_t byte : bytes) {
      f.script->incoming.push_back(byte);
      // Not even the complete ping may surface as a message: recv answers null until the final
      // fragment is whole.
      EXPECT_EQ(f.transport.recv(), nullptr);
    }
    // All but the last byte of the final frame. With 300 bytes of payload it also covers a 16-bit
    // length that arrives in pieces. peek drives the same reading as recv, so the test can switch
    // between them.
    for (size_t i = 0; i + 1 < last.size(); ++i) {
      f.script->incoming.push_back(last[i]);
      EXPECT_EQ(f.transport.peek(), nullptr);
    }
    f.script->incoming.push_back(last.back());
    std::unique_ptr<NetBuffer> message = f.transport.recv();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(Text(*message), "Hello, " + std::string(300, 'w'));
    EXPECT_EQ(message->message_type, 1u);
    // The pong is the only thing written in the whole exchange. It is unmasked, as frames from a
    // server have to be.
    EXPECT_EQ(HexOf(f.script->outgoing), HexOf(Frame(0x8a, "are you there", false)));
    // The next message starts empty and takes its own kind.
    Append(f.script->incoming, Frame(0x82, "\x01\x02", masked));
    message = f.transport.recv();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(HexOf(*message), "0102");
    EXPECT_EQ(message->message_type, 0u);
  }
}

TEST(WebSocketFrames, OneMessageAtATimeAndAWrongSizeKeepsIt) {
  Fixture f;
  f.Open();
  Append(f.script->incoming, Frame(0x81, "first", true));
  Append(f.script->incoming, Frame(0x81, "second", true));
  // "first" has five bytes, so recv(4) and peek(6) both throw. Neither may consume the message,
  // which recv(5) then delivers before "second".
  EXPECT_EQ(ErrorOf([&] { f.transport.recv(4); }), "Packet size mismatch in zt::net::WebSocket_Transport::recv(size_t)");
  EXPECT_EQ(ErrorOf([&] { f.transport.peek(6); }), "Packet size mismatch in zt::net::WebSocket_Transport::peek(size_t)");
  ASSERT_NE(f.transport.peek(5), nullptr);
  EXPECT_EQ(Text(*f.transport.recv(5)), "first");
  EXPECT_EQ(Text(*f.transport.recv()), "second");
  EXPECT_EQ(f.transport.recv(), nullptr);
}

TEST(WebSocketFrames, CloseFramesAreAnsweredWithTheirCodeLoggedAndEndTheConnection) {
  struct Case {
    std::string payload;
    std::string log;
    std::string reply;  // hex
  };
  // The code is the payload's first two bytes, high byte first: 0x03e8 is 1000 and 0x0fa1 is 4001.
  // The reply carries the code but not the reason. The literal is split before "bye" because a b
  // would otherwise be read as part of the hex escape.
  const Case cases[] = {
      {"\x03\xe8" "bye", "WebSocket connection closed, error code 1000\n", "880203e8"},
      {"\x0f\xa1", "WebSocket connection closed, error code 4001\n", "88020fa1"},
      {"", "WebSocket connection closed, no error.\n", "8800"},
  };
  for (const Case& c : cases) {
    CapturedLog log;
    Fixture f;
    f.Open();
    Append(f.script->incoming, Frame(0x88, c.payload, true));
    EXPECT_EQ(ErrorOf([&] { f.transport.recv(); }), "WebSocket connection closed");
    EXPECT_EQ(log.Take(), std::vector<std::string>{c.log});
    EXPECT_EQ(HexOf(f.script->outgoing), c.reply);
    // The close is remembered, so peek throws as well, without any new bytes.
    EXPECT_EQ(ErrorOf([&] { f.transport.peek(); }), "WebSocket connection closed");
  }
}

TEST(WebSocketFrames, UnknownOpcodesAndPongsAreDropped) {
  CapturedLog log;
  Fixture f;
  f.Open();
  Append(f.script->incoming, Frame(0x83, "odd", true));
  Append(f.script->incoming, Frame(0x8a, "late pong", true));
  Append(f.script->incoming, Frame(0x81, "ok", true));
  EXPECT_EQ(Text(*f.transport.recv()), "ok");
  // 131 is 0x83, the final bit plus opcode 3. The log holds this one line, so the pong was dropped
  // silently, and the message behind both frames still arrives.
  EXPECT_EQ(log.Take(), std::vector<std::string>{"Unknown WebSocket opcode 3 (header is 131, length is 3)\n"});
  EXPECT_TRUE(f.script->outgoing.empty());
}

// What the protocol says fails the connection: closed with 1002, or 1007 for text that is not UTF-8, and
// nothing of the message handed over.
TEST(WebSocketFrames, FramesThatBreakTheProtocolFailTheConnection) {
  // One connection per case. All frames are queued before the single recv, which has to find the
  // error itself and throw.
  struct Case {
    const char* name;
    std::vector<std::pair<uint8_t, std::string>> frames;  // first byte, payload; masked unless noted below
    uint16_t code;
    bool unmasked = false;
  };
  // In the split case 0xe2 0x82 needs a third byte and "(" is not a continuation byte, so the
  // check must carry over from one fragment to the next. 0xc1, 0xa2 and 0x99 each set one reserved
  // bit. Close codes are written as bytes: 0x03 0xed is 1005, 0x0b 0xb7 is 2999 and 0x13 0x88 is
  // 5000.
  const Case cases[] = {
      {"invalid byte in one text frame", {{0x81, "ok\xff"}}, 1007},
      {"overlong slash, two bytes", {{0x81, "\xc0\xaf"}}, 1007},
      {"overlong slash, three bytes", {{0x81, "\xe0\x80\xaf"}}, 1007},
      {"overlong slash, four bytes", {{0x81, "\xf0\x80\x80\xaf"}}, 1007},
      {"surrogate U+D800", {{0x81, "\xed\xa0\x80"}}, 1007},
      {"past U+10FFFF", {{0x81, "\xf4\x90\x80\x80"}}, 1007},
      {"lead byte F5", {{0x81, "\xf5\x80\x80\x80"}}, 1007},
      {"ends inside a character", {{0x81, "a\xe2\x82"}}, 1007},
      {"split across fragments", {{0x01, "\xe2\x82"}, {0x80, "("}}, 1007},
      {"a continuation byte after a whole fragment", {{0x01, "\xce\xba"}, {0x80, "\xba"}}, 1007},
      {"unmasked client frame", {{0x81, "hi"}}, 1002, true},
      {"orphan continuation", {{0x80, "hi"}}, 1002},
      {"a new text frame inside an open message", {{0x01, "one"}, {0x81, "two"}}, 1002},
      {"a new binary frame inside an open message", {{0x02, "one"}, {0x82, "two"}}, 1002},
      {"RSV1", {{0xc1, "hi"}}, 1002},
      {"RSV2", {{0xa2, "hi"}}, 1002},
      {"RSV3 on a ping", {{0x99, "hi"}}, 1002},
      {"close of one byte", {{0x88, "\x03"}}, 1002},
      {"close 1005", {{0x88, "\x03\xed"}}, 1002},
      {"close 1006", {{0x88, "\x03\xee"}}, 1002},
      {"close 1015", {{0x88, "\x03\xf7"}}, 1002},
      {"close 1004", {{0x88, "\x03\xec"}}, 1002},
      {"close 999", {{0x88, "\x03\xe7"}}, 1002},
      {"close 2999", {{0x88, "\x0b\xb7"}}, 1002},
      {"close 5000", {{0x88, "\x13\x88"}}, 1002},
      {"close reason not UTF-8", {{0x88, "\x03\xe8\xff"}}, 1007},
      {"close reason ending inside a character", {{0x88, "\x03\xe8\xce"}}, 1007},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CapturedLog log;
    Fixture f;
    f.Open();
    for (const auto& [first, payload] : c.frames) Append(f.script->incoming, Frame(first, payload, !c.unmasked));
    EXPECT_EQ(ErrorOf([&] { f.transport.recv(); }), "WebSocket connection closed");
    // The code goes out high byte first: 1007 is 0x03ef, so the expected output is 880203ef, with
    // no reason text and nothing before it.
    const std::string code = HexOf(std::vector<uint8_t>{static_cast<uint8_t>(c.code >> 8), static_cast<uint8_t>(c.code)});
    EXPECT_EQ(HexOf(f.script->outgoing), "8802" + code);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"WebSocket protocol error, closing with code " + std::to_string(c.code) + "\n"});
    EXPECT_EQ(ErrorOf([&] { f.transport.recv(); }), "WebSocket connection closed");
  }
}

TEST(WebSocketFrames, WellFormedTextAndCloseCodesAtTheEdgesAreTaken) {
  // Characters at the ends of the ranges, split across fragments anywhere, pings between them.
  const std::string text = "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf";
  // The text has 25 bytes, so there are 26 cuts. The first and last leave one fragment empty,
  // which must be accepted, and most of the others fall inside a character.
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE(cut);
    Fixture f;
    f.Open();
    Append(f.script->incoming, Frame(0x01, text.substr(0, cut), true));
    // An empty ping between the halves shows that a control frame does not reset the state of a
    // half-read character.
    Append(f.script->incoming, Frame(0x89, "", true));
    Append(f.script->incoming, Frame(0x80, text.substr(cut), true));
    const std::unique_ptr<NetBuffer> message = f.transport.recv();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(Text(*message), text);
    EXPECT_EQ(message->message_type, 1u);
  }
  // Binary messages are not text: any bytes.
  Fixture binary;
  binary.Open();
  Append(binary.script->incoming, Frame(0x82, "\xff\xc0", true));
  // The same bytes in a text message would end the connection with 1007.
  EXPECT_EQ(HexOf(*binary.transport.recv()), "ffc0");
  // These codes lie at or near the edges of what is accepted; their neighbours 999, 1004 to 1006,
  // 1015, 2999 and 5000 are refused in the test above.
  for (const uint16_t code : {1000, 1003, 1007, 1011, 1014, 3000, 4999}) {
    SCOPED_TRACE(code);
    Fixture f;
    f.Open();
    // The reason ends in a complete two-byte character, so it passes the UTF-8 check. The reply
    // repeats the first two bytes only.
    const std::string payload = {static_cast<char>(code >> 8), static_cast<char>(code & 0xff), 'o', '\xc3', '\xa9'};
    Append(f.script->incoming, Frame(0x88, payload, true));
    EXPECT_EQ(ErrorOf([&] { f.transport.recv(); }), "WebSocket connection closed");
    EXPECT_EQ(HexOf(f.script->outgoing), "8802" + HexOf(std::vector<uint8_t>(payload.begin(), payload.begin() + 2)));
  }
}

// ---- Hostile lengths and floods.

TEST(WebSocketFrames, HostileLengthsAreRefusedBeforeTheirBytesAreAskedFor) {
  struct Case {
    const char* name;
    std::string header;  // hex
    std::vector<std::string> fragments_before;
    uint16_t code;
  };
  // "82ff" is a binary frame with the mask bit and length marker 127, followed by eight length
  // bytes. A length with its top bit set breaks the protocol (1002), while 2^63 - 1 is well formed
  // and merely too large (1009). In the continuation case 600 + 401 = 1001 passes the limit of
  // 1000. "0980" is a ping without the final bit.
  const Case cases[] = {
      {"64-bit length 2^63", "82ff8000000000000000", {}, 1002},
      {"64-bit length 2^64 - 1", "82ffffffffffffffffff", {}, 1002},
      {"just over the limit", "82fe03e9", {}, 1009},                          // 1,001 bytes
      {"continuations past the limit", "80fe0191", {"01", "00", "00"}, 1009},  // 3 x 200, then 401
      {"control frame over 125", "89fe0080", {}, 1002},
      {"fragmented control frame", "0980", {}, 1002},
      {"largest 64-bit length below 2^63", "82ff7fffffffffffffff", {}, 1009},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CapturedLog log;
    Fixture f(1000);
    f.Open();
    for (const std::string& opcode : c.fragments_before) {
      // The opcodes 01, 00, 00 open a text message and continue it without ever setting the final
      // bit, so the 600 bytes stay pending when the header arrives.
      const uint8_t first = static_cast<uint8_t>(std::stoi(opcode, nullptr, 16));
      Append(f.script->incoming, Frame(first, std::string(200, 'x'), true));
    }
    // Only the header is fed, with no masking key or payload. A transport that waited for the rest
    // before judging the length would return null here and not throw.
    Append(f.script->incoming, Hex(c.header));
    EXPECT_EQ(ErrorOf([&] { f.transport.recv(); }), "WebSocket connection closed");
    const std::string code = HexOf(std::vector<uint8_t>{static_cast<uint8_t>(c.code >> 8), static_cast<uint8_t>(c.code)});
    EXPECT_EQ(HexOf(f.script->outgoing), "8802" + code);
    // 14 is the longest possible frame header: 2 bytes, 8 of extended length and 4 of masking key.
    // A read request may therefore never grow with the length the peer claims.
    EXPECT_LE(f.script->largest_request, 1000u + 14u);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"WebSocket protocol error, closing with code " + std::to_string(c.code) + "\n"});
  }
  // A frame of exactly the limit is fine.
  Fixture f(1000);
  f.Open();
  Append(f.script->incoming, Frame(0x82, std::string(1000, 'y'), true));
  // The limit is inclusive: 1000 bytes pass where 1001 were refused above.
  ASSERT_NE(f.transport.peek(), nullptr);
  EXPECT_EQ(f.transport.recv()->size(), 1000u);
}

TEST(WebSocketFrames, AFloodOfPingsIsAnsweredOnePongEach) {
  Fixture f;
  f.Open();
  const std::vector<uint8_t> ping = Frame(0x89, "p", true);
  // Fed a thousand at a time (the scripted stream copies what it buffers on every peek).
  for (int batch = 0; batch < 100; ++batch) {
    for (int i = 0; i < 1000; ++i) Append(f.script->incoming, ping);
    // One call works through the whole batch and then reports that there is no message. An empty
    // incoming shows that no ping was left for later.
    ASSERT_EQ(f.transport.recv(), nullptr);
    ASSERT_TRUE(f.script->incoming.empty());
  }
  Append(f.script->incoming, Frame(0x81, "end", true));
  EXPECT_EQ(Text(*f.transport.recv()), "end");
  // Each pong has three bytes, 0x8a, 0x01 and the echoed "p" (0x70), so 100,000 pings give 300,000
  // bytes.
  EXPECT_EQ(f.script->outgoing.size(), 100000u * 3);
  EXPECT_EQ(HexOf(std::vector<uint8_t>(f.script->outgoing.end() - 3, f.script->outgoing.end())), "8a0170");
}

TEST(WebSocketFrames, AReadStopsAfterAFewMebibytesAndAsksToBeCalledAgain) {
  Fixture f;
  f.Open();
  // A 6 MiB message in masked fragments of 1 KiB: more than one call takes, all of it buffered already.
  std::string piece(1024, '\0');
  // 13 is odd, so i * 13 + 5 takes every byte value once in each 256 positions. Shifted or wrongly
  // unmasked bytes would show up in the comparison.
  for (size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>(i * 13 + 5);
  const size_t fragments = 6 * 1024;
  for (size_t i = 0; i < fragments; ++i) {
    // The first fragment is 0x02, those in between 0x00 and the last 0x80. The final bit is set
    // once, so the whole 6 MiB count as one message.
    const uint8_t first = static_cast<uint8_t>((i == 0 ? 0x02 : 0x00) | (i + 1 == fragments ? 0x80 : 0));
    Append(f.script->incoming, Frame(first, piece, true));
  }
  // Null here does not mean that the input ran out: the call stopped at its own bound with the
  // rest of the message still buffered.
  EXPECT_EQ(f.transport.recv(), nullptr);
  EXPECT_FALSE(f.script->incoming.empty());
  // The poll request has to ask for an immediate return, or a caller sleeping on the descriptor
  // might never come back for these bytes.
  EXPECT_TRUE(f.transport.poll_request().immediate) << "no descriptor poll reports bytes already buffered";
  // The second call resumes where the first stopped and completes the message. Nothing was fed in
  // between.
  const std::unique_ptr<NetBuffer> message = f.transport.recv();
  ASSERT_NE(message, nullptr);
  ASSERT_EQ(message->size(), fragments * piece.size());
  std::string whole;
  for (size_t i = 0; i < fragments; ++i) whole += piece;
  // Compared inside EXPECT_TRUE so that a failure does not print two strings of 6 MiB.
  EXPECT_TRUE(Text(*message) == whole);
  EXPECT_TRUE(f.script->incoming.empty());
  EXPECT_FALSE(f.transport.poll_request().immediate);
}

// ---- Frames out.

TEST(WebSocketFrames, MessagesGoOutAsOneUnmaskedFrameInTheShortestLengthForm) {
  struct Case {
    size_t size;
    std::optional<uint32_t> type;
    std::string header;  // hex
  };
  // The sizes sit on both sides of each change of form: 125 fits the second byte, 126 to 65535
  // take two more bytes (0x007e is 126), and from 65536 there are eight (0x11170 is 70000). A
  // message without a type goes out as binary, 0x82.
  const Case cases[] = {
      {0, std::nullopt, "8200"},      {125, 1u, "817d"},       {126, 0u, "827e007e"},
      {65535, 1u, "817effff"},        {65536, 0u, "827f0000000000010000"}, {70000, 0u, "827f0000000000011170"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Fixture f;
    f.Open();
    auto buffer = std::make_unique<NetBuffer>(c.size);
    for (size_t i = 0; i < c.size; ++i) buffer->data[i] = static_cast<uint8_t>(i * 7);
    buffer->message_type = c.type;
    EXPECT_TRUE(f.transport.send(std::move(buffer)));
    // Two hex digits stand for one byte, so "827e007e" is a header of four bytes and the payload
    // starts at offset 4.
    const size_t header_size = c.header.size() / 2;
    ASSERT_EQ(f.script->outgoing.size(), header_size + c.size);
    EXPECT_EQ(HexOf(std::vector<uint8_t>(f.script->outgoing.begin(), f.script->outgoing.begin() + header_size)), c.header);
    for (size_t i = 0; i < c.size; ++i) ASSERT_EQ(f.script->outgoing[header_size + i], static_cast<uint8_t>(i * 7));
  }
}

// ---- Against python3's websockets client over loopback TCP.

// Serves one accepted connection: answers the upgrade, echoes every message, and stops once the peer has
// written `lines` lines (read on another thread) or ended. Returns the peer's lines in their order, then the
// server's own ("server: <error>"): the reader may take the peer's last lines after the server has ended.
std::vector<std::string> ServeOne(PeerProcess& peer, Server& server, size_t lines) {
  std::mutex mutex;
  std::vector<std::string> got;
  std::vector<std::string> server_lines;
  // Set by the reader and polled by the serving loops, hence atomic. It ends the accept loop too
  // if the peer finishes without ever connecting.
  std::atomic<bool> done = false;
  std::thread reader([&] {
    for (size_t i = 0; i < lines; ++i) {
      // The line is read before the lock is taken, so the mutex is never held while waiting for
      // the peer.
      std::string line = peer.Line();
      const std::lock_guard lock(mutex);
      got.push_back(line);
      // An empty line or one starting with "error" ends the reading early, but it is kept, so it
      // appears in the caller's comparison.
      if (line.empty() || line.rfind("error", 0) == 0) break;
    }
    done = true;
  });
  std::unique_ptr<Socket> accepted;
  // One limit of 20 seconds covers accepting and serving together, and the handshake has 10
  // seconds of its own from the moment of acceptance.
  const int64_t give_up = SteadyClockNanoseconds() + 20'000'000'000;
  while (accepted == nullptr && SteadyClockNanoseconds() < give_up && !done) {
    accepted = server.accept();
    if (accepted == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (accepted != nullptr) {
    WebSocket_Transport transport(std::move(accepted), SteadyClockNanoseconds() + 10'000'000'000, SteadyClockNanoseconds);
    while (!done && SteadyClockNanoseconds() < give_up) {
      try {
        // Calling connect on every turn is fine after the upgrade: it goes on answering true, as
        // the deadline test shows. Until then it moves the handshake forward.
        if (transport.connect()) {
          while (std::unique_ptr<NetBuffer> message = transport.recv()) transport.send(std::move(message));
          transport.flush();
        }
      } catch (const std::runtime_error& error) {
        // The client's close arrives here as an exception. It is recorded and ends the serving,
        // and the transport is destroyed with the block before the reader is joined.
        server_lines.push_back(std::string("server: ") + error.what());
        break;
      }
      Until(transport, [] { return true; });
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // After the join no other thread touches got, so the lines can be appended without the lock, and
  // the server's always come last.
  reader.join();
  got.insert(got.end(), server_lines.begin(), server_lines.end());
  return got;
}

TEST(WebSocketTransportPeer, APythonClientExchangesMessagesPingsAndStaysConnected) {
  // Port 0 lets the system choose a free port, which is then read back for the peer's URL.
  std::unique_ptr<Server> server = create_tcp_server(To("127.0.0.1", 0));
  const uint16_t port = server->local_address().port;
  PeerProcess peer("connect:ws://127.0.0.1:" + std::to_string(port) + "/chat",
                   {"text:hello", "recv", "binary:00ff10", "recv", "fragments:one,two,three", "recv", "stay:5",
                    "text:" + std::string(70000, 'z'), "recv", "close"},
                   ZT_NET_WS_PEER);
  std::vector<std::string> lines = ServeOne(peer, *server, 7);
  // The client's close is answered with the same code (its "closed 1000") and ends our side.
  ASSERT_EQ(lines.size(), 8u);
  // The three fragments come back as the single message "onetwothree". The server's line stands
  // last because ServeOne appends it, whatever the timing between the two sides.
  EXPECT_EQ(lines, (std::vector<std::string>{"text:hello", "binary:00ff10", "pong", "text:onetwothree", "still open",
                                             "text:70000", "closed 1000", "server: WebSocket connection closed"}));
}

// The same exchange with Node's ws package as the client.
TEST(WebSocketTransportPeer, ANodeClientExchangesMessagesPingsAndStaysConnected) {
  std::unique_ptr<Server> server = create_tcp_server(To("127.0.0.1", 0));
  const uint16_t port = server->local_address().port;
  // Set before the peer is created, because a child process takes its environment at the start.
  setenv("ZT_NODE_WS", ZT_NET_NODE_WS, 1);
  PeerProcess peer("connect:ws://127.0.0.1:" + std::to_string(port) + "/chat",
                   {"text:hello", "recv", "binary:00ff10", "recv", "fragments:one,two,three", "recv", "stay:5",
                    "text:" + std::string(70000, 'z'), "recv", "close"},
                   ZT_NET_NODE_PEER, ZT_NET_NODE);
  std::vector<std::string> lines = ServeOne(peer, *server, 7);
  // Seven lines from the peer and one from the server. Checking the count first keeps a run that
  // ended early from looking like a difference in content.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines, (std::vector<std::string>{"text:hello", "binary:00ff10", "pong", "text:onetwothree", "still open",
                                             "text:70000", "closed 1000", "server: WebSocket connection closed"}));
}

}  // namespace
}  // namespace zt::net::websocket_server_tests
