// Our WebSocket client against python3's websockets server (not ours): ws and wss (a certificate signed by a
// test CA made with openssl), refused upgrades, silent servers and server closes; and the response checks
// over a scripted stream.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "net/net.h"
#include "net_test_support.h"
#include "peer_process.h"
#include "scripted_stream.h"

namespace zt::net::websocket_client_tests {
namespace {

using namespace zt::net::testing;  // NOLINT: the socket test helpers

// Drives connect until it answers true or throws; the exception's text, or empty.
std::string Connect(WebSocket_Client& client) {
  // Until's own result is dropped, so an empty string says only that connect threw nothing. Tests
  // that go on to use the connection also check the status, a message or a peer line.
  std::string error;
  Until(client, [&] {
    try {
      return client.connect();
    } catch (const std::exception& e) {
      error = e.what();
      // A throw ends the polling as surely as success does. Without this, connect would be called
      // again on a client that has already failed.
      return true;
    }
  });
  return error;
}

// Null comes back when no message arrived before Until ended, so callers assert on the pointer
// first. An exception from recv is not caught here. Flushing on each turn lets a large earlier
// send drain while its echo is awaited.
std::unique_ptr<NetBuffer> ReceiveMessage(WebSocket_Client& client) {
  std::unique_ptr<NetBuffer> got;
  Until(client, [&] {
    client.flush();
    return (got = client.recv()) != nullptr;
  });
  return got;
}

std::unique_ptr<NetBuffer> TextBuffer(const std::string& text) {
  auto buffer = Bytes(text);
  // Type 1 marks a text message. A buffer straight from Bytes goes out as binary, which the peer
  // confirms below with "got binary:70000".
  buffer->message_type = 1;
  return buffer;
}

// A CA, and a server certificate it signs for "localhost" alone; SSL_CERT_FILE names the CA.
struct TestCertificates {
  TestCertificates() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char folder_template[] = "/tmp/zt_ws_tls_XXXXXX";
    folder = mkdtemp(folder_template);
    const std::string f = folder;
    // The && chain stops at the first command that fails. The subject alternative name goes
    // through a file because openssl x509 takes extensions with -extfile, and the client's host
    // check is made against that name.
    const std::string commands =
        "cd " + f + " && printf 'subjectAltName=DNS:localhost\\n' > ext && "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem "
        "-days 2 -subj /CN=ZT-Test-CA && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr "
        "-subj /CN=localhost && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile ext";
    // The parentheses run the whole chain in a subshell, so the redirection silences every command
    // and the cd does not leak. The exit status is zero only if all steps succeeded.
    made = std::system(("(" + commands + ") > /dev/null 2>&1").c_str()) == 0;
    // OpenSSL looks at this variable when it loads its default CA locations, so the object has to
    // exist before the client connects. The environment belongs to the whole process: two of these
    // alive at once would overwrite each other's CA.
    setenv("SSL_CERT_FILE", (f + "/ca.pem").c_str(), 1);
  }
  ~TestCertificates() {
    unsetenv("SSL_CERT_FILE");
    std::system(("rm -rf " + folder).c_str());
  }
  std::string folder;
  bool made = false;
};

// Deadlines are absolute steady-clock nanoseconds: 300 becomes the current reading plus
// 300,000,000. The time starts running at this call, not at the first connect.
int64_t InMilliseconds(int64_t ms) { return SteadyClockNanoseconds() + ms * 1'000'000; }

TEST(WebSocketClientPeer, MessagesArriveWholeWithTheirKindAndSendsGoOutInOrder) {
  TestCertificates certificates;
  ASSERT_TRUE(certificates.made);
  // Both passes use a new peer and client and must meet the same expectations, so TLS may not
  // change anything a caller can see.
  for (const bool secure : {false, true}) {
    SCOPED_TRACE(secure ? "wss" : "ws");
    std::vector<std::string> args;
    if (secure) args = {certificates.folder + "/server.pem", certificates.folder + "/server.key"};
    PeerProcess peer("server", args, ZT_NET_WS_PEER);
    // The name has to be localhost, as the test certificate covers no other. An address here would
    // fail the wss pass.
    const std::string url = std::string(secure ? "wss" : "ws") + "://localhost:" + std::to_string(peer.port) + "/big";
    WebSocket_Client client(Address(url, Address::Protocol::ws), {{"Sec-WebSocket-Protocol", "chat"}},
                            InMilliseconds(10000));
    EXPECT_EQ(client.status(), Socket::Status::connecting);
    ASSERT_EQ(Connect(client), "");
    EXPECT_EQ(client.status(), Socket::Status::connected);
    EXPECT_EQ(peer.Line(), "request /big agent=Tessalune protocol=chat");

    std::unique_ptr<NetBuffer> text = ReceiveMessage(client);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Text(*text), std::string(10000, 't'));
    EXPECT_EQ(text->message_type, 1u);
    std::unique_ptr<NetBuffer> binary = ReceiveMessage(client);
    ASSERT_NE(binary, nullptr);
    ASSERT_EQ(binary->size(), 10000u);
    EXPECT_EQ(binary->message_type, 0u);
    // The pattern is compared over 39 full runs of 0 to 255, as 39 * 256 = 9984.
    for (size_t i = 0; i < 9984; ++i) ASSERT_EQ(binary->data[i], static_cast<uint8_t>(i % 256));

    // The server refuses unmasked client frames, so the echoes prove the masking too.
    client.send(TextBuffer("one"));
    // 70000 is above 65535, so this frame needs the 64-bit length form. It is sent before the
    // first echo is read, which lets the two echoes show that order is kept.
    client.send(Bytes(std::string(70000, 'b')));
    std::unique_ptr<NetBuffer> first = ReceiveMessage(client);
    std::unique_ptr<NetBuffer> second = ReceiveMessage(client);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Text(*first), "one");
    EXPECT_EQ(first->message_type, 1u);
    EXPECT_EQ(Text(*second), std::string(70000, 'b'));
    EXPECT_EQ(second->message_type, 0u);
    EXPECT_EQ(peer.Line(), "got text:one");
    EXPECT_EQ(peer.Line(), "got binary:70000");
  }
}

TEST(WebSocketClientPeer, ARefusedUpgradeLogsTheBodyThenThrowsTheStatus) {
  CapturedLog log;
  PeerProcess peer("server", {}, ZT_NET_WS_PEER);
  WebSocket_Client client(Address("ws://127.0.0.1:" + std::to_string(peer.port) + "/404", Address::Protocol::ws), {},
                          InMilliseconds(10000));
  EXPECT_EQ(Connect(client), "Bad HTTP response code from server (404)");
  // A refused upgrade leaves the status at connecting, so the status alone does not tell a failed
  // client from one still trying.
  EXPECT_EQ(client.status(), Socket::Status::connecting);
  std::vector<std::string> lines = log.Take();
  // The resolver's start-up line comes with whichever test resolves first.
  std::erase(lines, "Initialising c-ares DNS resolver...\n");
  EXPECT_EQ(lines, (std::vector<std::string>{"WebSocket connection to 127.0.0.1 failed, response body follows:\n",
                                                  "> first line\n", "> second line\n", "> third line\n"}));
  // The failure is remembered: another call throws the same text and does not start a new attempt.
  EXPECT_EQ(ErrorOf([&] { client.connect(); }), "Bad HTTP response code from server (404)");
}

TEST(WebSocketClientPeer, ASilentServerRunsIntoTheDeadline) {
  TestCertificates certificates;
  PeerProcess peer("silent", {}, ZT_NET_WS_PEER);
  const std::string port = std::to_string(peer.port);
  // Plain: no response; TLS: the handshake stalls after the client's hello.
  for (const std::string& url : {"ws://127.0.0.1:" + port + "/", "wss://localhost:" + port + "/"}) {
    SCOPED_TRACE(url);
    // The deadline is computed inside the loop, so the TLS case gets its own 300 ms and not what
    // the plain case left over.
    WebSocket_Client client(Address(url, Address::Protocol::ws), {}, InMilliseconds(300));
    EXPECT_EQ(Connect(client), "Timeout while connecting to " + url);
  }
}

TEST(WebSocketClientPeer, AServerCloseIsReportedAsALostConnection) {
  CapturedLog log;
  PeerProcess peer("server", {}, ZT_NET_WS_PEER);
  WebSocket_Client client(Address("ws://127.0.0.1:" + std::to_string(peer.port) + "/close", Address::Protocol::ws),
                          {}, InMilliseconds(10000));
  ASSERT_EQ(Connect(client), "");
  client.send(TextBuffer("x"));
  std::string error;
  // A recv that returns normally, with or without a message, gives "no error" and polling goes on.
  // Only the exception raised once the close has been seen ends the loop.
  Until(client, [&] {
    client.flush();
    error = ErrorOf([&] { client.recv(); });
    return error != "no error";
  });
  EXPECT_EQ(error, "Connection closed");
  const std::vector<std::string> lines = log.Take();
  // The line is searched for and the log not compared whole, because the resolver's start-up line
  // may be in it as well.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Lost connection to 127.0.0.1\n"), lines.end());
  // The status stays connected after the loss. Callers learn of it from the exceptions, which recv
  // and peek repeat on later calls, while send has a text of its own.
  EXPECT_EQ(client.status(), Socket::Status::connected);
  EXPECT_EQ(ErrorOf([&] { client.recv(); }), "Connection closed");
  EXPECT_EQ(ErrorOf([&] { client.peek(); }), "Connection closed");
  EXPECT_EQ(ErrorOf([&] { client.send(Bytes("y")); }), "Attempted to send data on a closed connection");
  EXPECT_EQ(peer.Line(), "request /close agent=Tessalune protocol=");
  EXPECT_EQ(peer.Line(), "got text:x");
}

TEST(WebSocketClientPeer, AnIPv6LiteralGoesInBracketsAndConnects) {
  PeerProcess peer("server", {}, ZT_NET_WS_PEER);
  const std::string port = std::to_string(peer.port);
  WebSocket_Client client(Address("ws://[::1]:" + port + "/v6", Address::Protocol::ws), {}, InMilliseconds(10000));
  // The request text can be read before anything is sent. The brackets keep the colons of the
  // address apart from the one before the port.
  EXPECT_NE(client.request_text().find("\r\nHost: [::1]:" + port + "\r\n"), std::string::npos);
  ASSERT_EQ(Connect(client), "");
  client.send(TextBuffer("six"));
  std::unique_ptr<NetBuffer> echo = ReceiveMessage(client);
  ASSERT_NE(echo, nullptr);
  EXPECT_EQ(Text(*echo), "six");
}

TEST(WebSocketClientPeer, ACertificateForAnotherNameIsRefused) {
  TestCertificates certificates;
  ASSERT_TRUE(certificates.made);
  PeerProcess peer("server", {certificates.folder + "/server.pem", certificates.folder + "/server.key"},
                   ZT_NET_WS_PEER);
  WebSocket_Client client(Address("wss://127.0.0.1:" + std::to_string(peer.port) + "/", Address::Protocol::ws), {},
                          InMilliseconds(10000));
  // SSL_CERT_FILE names the signing CA, so the chain verifies and what fails is the name: the
  // certificate lists localhost and the URL asks for 127.0.0.1.
  EXPECT_EQ(Connect(client), "WebSocket connection failed (IP address mismatch)");
}

// ---- The response checks, over a scripted stream.

TEST(WebSocketClientResponse, TheRequestAndTheChecksOfTheUpgradeResponse) {
  struct Case {
    const char* name;
    std::string response;  // "{accept}" stands for the right value
    std::string error;
  };
  // The wrong accept value is the one that belongs to the sample key of the transport tests. The
  // oversized case has no blank line at all, so it must be refused while the header block is still
  // incomplete.
  const Case cases[] = {
      {"right", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: WebSocket\r\nConnection: upgrade\r\nSec-WebSocket-Accept: {accept}\r\n\r\n", ""},
      {"wrong accept", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n",
       "WebSocket upgrade failed (wrong Sec-WebSocket-Accept)"},
      {"no upgrade", "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: {accept}\r\n\r\n",
       "WebSocket upgrade failed (the response does not upgrade to websocket)"},
      {"not http", "SSH-2.0-OpenSSH\r\n\r\n", "WebSocket connection failed (bad response)"},
      {"oversized", "HTTP/1.1 101 " + std::string(9000, 'x'), "WebSocket connection failed (response too large)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto script = std::make_shared<ScriptedStream::Script>();
    script->status = Socket::Status::connecting;
    WebSocket_Client client(Address("ws://example.com/chat?x=1", Address::Protocol::ws), {{"X-One", "1"}}, std::nullopt,
                            std::make_unique<ScriptedStream>(script));
    // With nothing incoming yet, the first call can only write the request and answer false. That
    // leaves the key in the script for the test to read.
    EXPECT_FALSE(client.connect());
    const std::string request(script->outgoing.begin(), script->outgoing.end());
    EXPECT_EQ(request, client.request_text());
    // 19 is the length of "Sec-WebSocket-Key: " with its space, so key_at points at the first
    // character of the value.
    const size_t key_at = request.find("Sec-WebSocket-Key: ") + 19;
    const std::string key = request.substr(key_at, request.find("\r\n", key_at) - key_at);
    // A key of 16 bytes is 24 characters in base64, padding included.
    EXPECT_EQ(key.size(), 24u);
    // The default port is left out of Host, and the caller's own headers follow the fixed ones.
    EXPECT_EQ(request, "GET /chat?x=1 HTTP/1.1\r\nHost: example.com\r\nUser-Agent: Tessalune\r\nUpgrade: websocket\r\n"
                       "Connection: Upgrade\r\nSec-WebSocket-Key: " + key + "\r\nSec-WebSocket-Version: 13\r\nX-One: 1\r\n\r\n");
    // The response is completed only now because the right accept value depends on the key the
    // client has just sent.
    std::string response = c.response;
    if (const size_t at = response.find("{accept}"); at != std::string::npos)
      response.replace(at, 8, WebSocketAcceptValue(key));
    script->incoming.assign(response.begin(), response.end());
    // A frame right behind the response is the first message.
    const uint8_t frame[] = {0x81, 0x02, 'o', 'k'};
    script->incoming.insert(script->incoming.end(), frame, frame + 4);
    if (c.error.empty()) {
      EXPECT_TRUE(client.connect());
      // No further bytes are fed after connect, so the frame must have survived the reading of the
      // header block.
      std::unique_ptr<NetBuffer> message = client.recv();
      ASSERT_NE(message, nullptr);
      EXPECT_EQ(Text(*message), "ok");
      // Every frame the client sends is masked.
      script->outgoing.clear();
      client.send(TextBuffer("abc"));
      // Two header bytes, four of masking key and three of payload. 0x83 is the mask bit 0x80 plus
      // length 3, the key sits at offsets 2 to 5, and XOR with it gives "abc" back from offset 6.
      ASSERT_EQ(script->outgoing.size(), 2u + 4u + 3u);
      EXPECT_EQ(script->outgoing[0], 0x81);
      EXPECT_EQ(script->outgoing[1], 0x83);
      for (size_t i = 0; i < 3; ++i) EXPECT_EQ(script->outgoing[6 + i] ^ script->outgoing[2 + i], "abc"[i]);
    } else {
      EXPECT_EQ(ErrorOf([&] { client.connect(); }), c.error);
      // A failed upgrade counts as a closed connection for send, with the same text as after a
      // real close.
      EXPECT_EQ(ErrorOf([&] { client.send(Bytes("z")); }), "Attempted to send data on a closed connection");
    }
  }
}

}  // namespace
}  // namespace zt::net::websocket_client_tests
