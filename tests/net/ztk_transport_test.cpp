// The packet transport: its header helpers and handshake rules over a scripted stream, then both roles and
// packets both ways against ztk_peer.py, a peer written from the wire format alone, over loopback TCP.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "core/runtime.h"
#include "net/net.h"
#include "peer_process.h"
#include "scripted_stream.h"

namespace zt::net {
namespace {

using namespace testing;  // NOLINT: the socket test helpers
using HandshakeState = ZTK_Transport::HandshakeState;

std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The handshake blocks as the peer writes them (see ztk_peer.py).
const std::vector<uint8_t> kGreeting = Hex("54657373616c756e652d5a544b2f312e3000");
const std::vector<uint8_t> kLogin = Hex("545a544b010000000c00000000000000");
const std::vector<uint8_t> kAck = Hex("545a544b010000000c000000");

// ---- The header helpers.

TEST(ZTKHeader, PacketSizeAndStripHeaderJudgeTheHeaderTheSameWay) {
  struct Case {
    const char* name;
    std::string bytes;  // hex
    int64_t size;
  };
  const Case cases[] = {
      {"short", "dec0adde0c000000", 0},
      {"empty payload", "dec0adde0c00000000000000", 12},
      {"three bytes", "dec0adde0c00000003000000616263", 15},
      {"longer than one packet", "dec0adde0c00000001000000616263", 13},
      {"bad magic", "dec0addf0c00000000000000", -1},
      {"bad header size", "dec0adde0d00000000000000", -1},
      {"negative length", "dec0adde0c00000000000080", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = Hex(c.bytes);
    NetBuffer buffer(bytes.data(), bytes.size());
    EXPECT_EQ(ZTK_Transport::packet_size(buffer), c.size);
    if (c.size > 0 && static_cast<size_t>(c.size) == bytes.size()) {
      ZTK_Transport::strip_header(buffer);
      EXPECT_EQ(buffer.size(), bytes.size() - 12);
    } else {
      EXPECT_EQ(ErrorOf([&] { ZTK_Transport::strip_header(buffer); }),
                "Invalid ZTK packet passed to zt::net::ZTK_Transport::strip_header()");
      EXPECT_EQ(buffer.size(), bytes.size());
    }
  }
}

TEST(ZTKHeader, AddHeaderWritesLittleEndianWordsInFront) {
  NetBuffer buffer("abc", 3);
  ZTK_Transport::add_header(buffer);
  EXPECT_EQ(HexOf(buffer), "dec0adde0c00000003000000616263");
  NetBuffer empty;
  ZTK_Transport::add_header(empty);
  EXPECT_EQ(HexOf(empty), "dec0adde0c00000000000000");
}

// ---- The handshake and packet reading over a scripted stream, on a clock the test sets.

class ScriptedTransport : public ::testing::Test {
 protected:
  std::unique_ptr<ZTK_Transport> Make(bool is_server, std::optional<int64_t> deadline, int64_t max_payload = 0) {
    return std::make_unique<ZTK_Transport>(std::make_unique<ScriptedStream>(script_), is_server, deadline,
                                           [this] { return now_; }, max_payload);
  }
  void Feed(const std::vector<uint8_t>& bytes) { script_->incoming.insert(script_->incoming.end(), bytes.begin(), bytes.end()); }
  void FeedHeader(uint32_t magic, uint32_t size, uint32_t length) {
    uint8_t header[12];
    std::memcpy(header, &magic, 4);
    std::memcpy(header + 4, &size, 4);
    std::memcpy(header + 8, &length, 4);
    Feed(std::vector<uint8_t>(header, header + 12));
  }
  // A client whose handshake is done.
  std::unique_ptr<ZTK_Transport> Established(bool is_server, int64_t max_payload = 0) {
    auto transport = Make(is_server, std::nullopt, max_payload);
    EXPECT_FALSE(transport->connect());
    Feed(is_server ? kLogin : kGreeting);
    if (!is_server) {
      EXPECT_FALSE(transport->connect());
      Feed(kAck);
    }
    EXPECT_TRUE(transport->connect());
    script_->outgoing.clear();
    return transport;
  }

  std::shared_ptr<ScriptedStream::Script> script_ = std::make_shared<ScriptedStream::Script>();
  int64_t now_ = 1000;
};

TEST_F(ScriptedTransport, EachRoleSendsItsBlocksOnlyAfterThePeersAndKeepsWhatFollows) {
  auto client = Make(false, std::nullopt);
  EXPECT_FALSE(client->connect());
  EXPECT_EQ(client->state(), HandshakeState::awaiting_greeting);
  EXPECT_TRUE(script_->outgoing.empty());  // the client never speaks first
  Feed(std::vector<uint8_t>(kGreeting.begin(), kGreeting.end() - 1));
  EXPECT_FALSE(client->connect());  // 17 bytes: not yet
  EXPECT_TRUE(script_->outgoing.empty());
  Feed({0});
  EXPECT_FALSE(client->connect());
  EXPECT_EQ(script_->outgoing, kLogin);
  EXPECT_EQ(client->status(), Socket::Status::connecting);
  Feed(kAck);
  FeedHeader(0xDEADC0DE, 12, 2);
  Feed({'h', 'i'});
  EXPECT_TRUE(client->connect());
  EXPECT_EQ(client->status(), Socket::Status::connected);
  const std::unique_ptr<NetBuffer> first = client->recv();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Text(*first), "hi");

  script_ = std::make_shared<ScriptedStream::Script>();
  auto server = Make(true, std::nullopt);
  EXPECT_FALSE(server->connect());
  EXPECT_EQ(script_->outgoing, kGreeting);
  Feed(kLogin);
  FeedHeader(0xDEADC0DE, 12, 0);  // sent right after the login
  EXPECT_TRUE(server->connect());
  EXPECT_EQ(script_->outgoing.size(), kGreeting.size() + kAck.size());
  EXPECT_TRUE(std::equal(kAck.begin(), kAck.end(), script_->outgoing.begin() + 18));
  const std::unique_ptr<NetBuffer> empty = server->recv();
  ASSERT_NE(empty, nullptr);  // a 0-byte payload is a packet
  EXPECT_EQ(empty->size(), 0u);
}

TEST_F(ScriptedTransport, EveryWaitingStepTimesOutWithItsOwnTextAndFails) {
  struct Case {
    bool is_server;
    std::vector<std::vector<uint8_t>> fed;  // before the deadline
    bool inner_connected;
    const char* text;
  };
  const Case cases[] = {
      {false, {}, false, "Connection handshake failed (timeout while waiting for connection)"},
      {false, {}, true, "Connection handshake failed (timeout while waiting for banner from server)"},
      {false, {kGreeting}, true, "Connection handshake failed (timeout while waiting for ack from server)"},
      {true, {}, true, "Connection handshake failed (timeout while waiting for login from client)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    script_ = std::make_shared<ScriptedStream::Script>();
    script_->status = c.inner_connected ? Socket::Status::connected : Socket::Status::connecting;
    script_->connect_result = false;
    now_ = 1000;
    auto transport = Make(c.is_server, 2000);
    EXPECT_FALSE(transport->connect());
    for (const auto& bytes : c.fed) {
      Feed(bytes);
      EXPECT_FALSE(transport->connect());
    }
    now_ = 1999;
    EXPECT_FALSE(transport->connect());
    now_ = 2000;
    EXPECT_EQ(ErrorOf([&] { transport->connect(); }), c.text);
    EXPECT_EQ(transport->state(), HandshakeState::failed);
    EXPECT_EQ(ErrorOf([&] { transport->connect(); }),
              "Call to zt::net::ZTK_Transport::connect() when handshake has already failed");
  }
}

TEST_F(ScriptedTransport, WrongBlocksFailTheHandshakeAndInnerErrorsPassThrough) {
  auto client = Make(false, std::nullopt);
  client->connect();
  std::vector<uint8_t> other = kGreeting;
  other[0] = 'X';
  Feed(other);
  EXPECT_EQ(ErrorOf([&] { client->connect(); }), "Connection handshake failed (unexpected data from server)");
  EXPECT_EQ(client->status(), Socket::Status::closed);

  script_ = std::make_shared<ScriptedStream::Script>();
  auto server = Make(true, std::nullopt);
  server->connect();
  std::vector<uint8_t> debugger_login = kLogin;
  debugger_login[12] = 1;  // the debugger link's login differs in its last word
  Feed(debugger_login);
  EXPECT_EQ(ErrorOf([&] { server->connect(); }), "Connection handshake failed (unexpected data from client)");

  // A lost connection while waiting passes through and leaves the step as it was.
  script_ = std::make_shared<ScriptedStream::Script>();
  auto lost = Make(false, std::nullopt);
  lost->connect();
  script_->recv_error = "Connection to 127.0.0.1 lost (Connection reset by peer (104))";
  EXPECT_EQ(ErrorOf([&] { lost->connect(); }), script_->recv_error);
  EXPECT_EQ(lost->state(), HandshakeState::awaiting_greeting);

  // A failing inner connect fails the handshake and is rethrown unchanged.
  script_ = std::make_shared<ScriptedStream::Script>();
  script_->status = Socket::Status::connecting;
  script_->connect_error = "Connection to 127.0.0.1 failed (Connection refused (111))";
  auto refused = Make(false, std::nullopt);
  EXPECT_EQ(ErrorOf([&] { refused->connect(); }), script_->connect_error);
  EXPECT_EQ(refused->state(), HandshakeState::failed);
}

TEST_F(ScriptedTransport, PollRequestsCarryTheDeadlineUntilEstablishedAndWakeANewServer) {
  script_->request.add(7, kReadable);
  script_->request.set_deadline(5000);
  auto server = Make(true, 3000);
  PollRequest request = server->poll_request();
  EXPECT_TRUE(request.immediate);  // connected already: the greeting goes out at once
  EXPECT_EQ(request.events_of(7), kReadable);
  EXPECT_TRUE(request.has_deadline);
  EXPECT_EQ(request.deadline, 3000);  // the earlier one
  server->connect();
  EXPECT_FALSE(server->poll_request().immediate);
  Feed(kLogin);
  server->connect();
  EXPECT_EQ(server->poll_request().deadline, 5000);  // established: the inner request alone

  script_ = std::make_shared<ScriptedStream::Script>();
  auto client = Make(false, std::nullopt);
  client->connect();
  EXPECT_FALSE(client->poll_request().has_deadline);
  now_ = std::numeric_limits<int64_t>::max();
  EXPECT_FALSE(client->connect());  // no deadline: no time-out
}

TEST_F(ScriptedTransport, PacketsComeOneAtATimeAndSizeMismatchesKeepThem) {
  auto client = Established(false);
  FeedHeader(0xDEADC0DE, 12, 12);
  Feed(std::vector<uint8_t>(7, 'x'));
  EXPECT_EQ(client->recv(), nullptr);  // not whole yet
  Feed(std::vector<uint8_t>(5, 'y'));
  FeedHeader(0xDEADC0DE, 12, 1);
  Feed({'z'});
  EXPECT_EQ(ErrorOf([&] { client->recv(10); }), "Packet size mismatch in zt::net::ZTK_Transport::recv(size_t)");
  NetBuffer* peeked = client->peek(10);  // at least 10: enough
  ASSERT_NE(peeked, nullptr);
  EXPECT_EQ(peeked->size(), 12u);
  EXPECT_EQ(ErrorOf([&] { client->peek(13); }), "Packet size mismatch in zt::net::ZTK_Transport::peek(size_t)");
  const std::unique_ptr<NetBuffer> twelve = client->recv(12);
  ASSERT_NE(twelve, nullptr);
  EXPECT_EQ(Text(*twelve), "xxxxxxxyyyyy");
  const std::unique_ptr<NetBuffer> one = client->recv();
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(Text(*one), "z");
  EXPECT_EQ(client->recv(), nullptr);
}

TEST_F(ScriptedTransport, BadHeadersAndOverlongLengthsAreRefusedBeforeThePayloadIsAskedFor) {
  struct Case {
    const char* name;
    bool is_server;
    int64_t max_payload;
    uint32_t magic, size, length;
    const char* text;  // nullptr: accepted, waiting for the payload
  };
  const Case cases[] = {
      {"bad magic", false, 0, 0x12345678, 12, 4, "Received invalid data from server"},
      {"bad magic at a server", true, 0, 0x12345678, 12, 4, "Received invalid data from client"},
      {"bad header size", false, 0, 0xDEADC0DE, 16, 4, "Received invalid data from server"},
      {"negative length", false, 0, 0xDEADC0DE, 12, 0x80000000, "Received invalid data from server"},
      {"over the ceiling", false, 0, 0xDEADC0DE, 12, (256u << 20) + 1, "Received invalid data from server"},
      {"at the ceiling", false, 0, 0xDEADC0DE, 12, 256u << 20, nullptr},
      {"over the socket's limit", true, 1000, 0xDEADC0DE, 12, 1001, "Received invalid data from client"},
      {"at the socket's limit", true, 1000, 0xDEADC0DE, 12, 1000, nullptr},
      {"a limit above the ceiling keeps the ceiling", false, int64_t{1} << 40, 0xDEADC0DE, 12, (256u << 20) + 1,
       "Received invalid data from server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script_ = std::make_shared<ScriptedStream::Script>();
    auto transport = Established(c.is_server, c.max_payload);
    script_->largest_request = 0;
    FeedHeader(c.magic, c.size, c.length);
    Feed(std::vector<uint8_t>(100, 'p'));
    if (c.text == nullptr) {
      EXPECT_EQ(transport->recv(), nullptr);
      EXPECT_EQ(script_->largest_request, 12u + c.length);
      continue;
    }
    EXPECT_EQ(ErrorOf([&] { transport->recv(); }), c.text);
    EXPECT_EQ(script_->largest_request, 12u);  // the length was never asked for
    EXPECT_EQ(script_->incoming.size(), 112u);  // nothing consumed: the next read fails the same way
    EXPECT_EQ(ErrorOf([&] { transport->peek(); }), c.text);
  }
}

// ---- Against ztk_peer.py over loopback TCP.

std::unique_ptr<ZTK_Transport> ClientTo(uint16_t port, std::optional<int64_t> deadline = std::nullopt) {
  Address remote;
  remote.host = "127.0.0.1";
  remote.port = port;
  return std::make_unique<ZTK_Transport>(std::make_unique<TCPSocket_Posix>(remote, std::nullopt), false, deadline,
                                         SteadyClockNanoseconds);
}

TEST(ZTKPeer, AClientShakesHandsThenPacketsFlowBothWays) {
  RuntimeScope runtime;
  PeerProcess peer("listen", {"greet", "expect-login", "ack", "packet:68656c6c6f", "packet:", "two:6f6e65,74776f",
                              "bytewise:" + HexOf(NetBuffer(std::string(40, 'b').data(), 40)),
                              "packet:7477656c7665206279746573", "echo-packet", "read-packet"});
  auto client = ClientTo(peer.port, SteadyClockNanoseconds() + 10'000'000'000);
  ASSERT_TRUE(Until(*client, [&] { return client->connect(); }));
  EXPECT_EQ(client->status(), Socket::Status::connected);
  // A 0-byte payload is an empty packet; two packets in one segment are two; one sent byte by byte comes
  // once, whole.
  std::vector<std::string> got;
  for (size_t i = 0; i < 5; ++i) {
    const std::unique_ptr<NetBuffer> packet = Receive(*client);
    ASSERT_NE(packet, nullptr) << "packet " << i;
    got.push_back(Text(*packet));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"hello", "", "one", "two", std::string(40, 'b')}));
  ASSERT_TRUE(Until(*client, [&] { return client->peek() != nullptr; }));
  EXPECT_EQ(ErrorOf([&] { client->recv(10); }), "Packet size mismatch in zt::net::ZTK_Transport::recv(size_t)");
  EXPECT_NE(client->peek(10), nullptr);
  const std::unique_ptr<NetBuffer> kept = client->recv(12);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(Text(*kept), "twelve bytes");

  client->send(Bytes("ping"));
  const std::unique_ptr<NetBuffer> echoed = Receive(*client);
  ASSERT_NE(echoed, nullptr);
  EXPECT_EQ(Text(*echoed), "ping");
  const std::string large(300000, 'q');  // more than one send takes
  const bool sent = client->send(Bytes(large));
  EXPECT_TRUE(sent || Until(*client, [&] { return client->flush(); }));
  EXPECT_EQ(peer.Line(), "packet " + HexOf(NetBuffer(large.data(), large.size())));
  EXPECT_EQ(peer.Finish(), 0);
}

TEST(ZTKPeer, AServerShakesHandsAndKeepsThePacketSentRightAfterTheLogin) {
  RuntimeScope runtime;
  Address any;
  any.host = "0.0.0.0";
  const std::unique_ptr<Server> server = create_tcp_server(any);
  PeerProcess peer("connect:" + std::to_string(server->local_address().port),
                   {"expect-greet", "login", "packet:6561726c79", "expect-ack", "read-packet"});
  std::unique_ptr<Socket> accepted;
  for (int i = 0; i < 2000 && accepted == nullptr; ++i) {
    accepted = server->accept();
    if (accepted == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_NE(accepted, nullptr);
  ZTK_Transport transport(std::move(accepted), true, SteadyClockNanoseconds() + 10'000'000'000,
                          SteadyClockNanoseconds);
  EXPECT_TRUE(transport.poll_request().immediate);
  ASSERT_TRUE(Until(transport, [&] { return transport.connect(); }));
  const std::unique_ptr<NetBuffer> early = Receive(transport);
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(Text(*early), "early");
  transport.send(Bytes("reply"));
  EXPECT_EQ(peer.Line(), "packet 7265706c79");
  EXPECT_EQ(peer.Finish(), 0);
}

TEST(ZTKPeer, WrongGreetingsAndBadHeadersFromARealPeer) {
  RuntimeScope runtime;
  {
    SCOPED_TRACE("wrong greeting");
    PeerProcess peer("listen", {"raw:" + HexOf(NetBuffer("Tessalune-ZTK/2.0", 18)), "hold"});
    auto client = ClientTo(peer.port);
    std::string error;
    Until(*client, [&] {
      error = ErrorOf([&] { client->connect(); });
      return error != "no error";
    });
    EXPECT_EQ(error, "Connection handshake failed (unexpected data from server)");
    EXPECT_EQ(client->status(), Socket::Status::closed);
  }
  struct Case {
    const char* header;
    const char* name;
  };
  for (const Case& c : {Case{"header:0x12345678,12,4", "bad magic"}, Case{"header:0xDEADC0DE,12,0x80000000", "length 0x80000000"}}) {
    SCOPED_TRACE(c.name);
    PeerProcess peer("listen", {"greet", "expect-login", "ack", c.header, "raw:01020304", "hold"});
    auto client = ClientTo(peer.port);
    ASSERT_TRUE(Until(*client, [&] { return client->connect(); }));
    std::string error;
    Until(*client, [&] {
      error = ErrorOf([&] { client->recv(); });
      return error != "no error";
    });
    EXPECT_EQ(error, "Received invalid data from server");
    EXPECT_EQ(ErrorOf([&] { client->recv(); }), "Received invalid data from server");  // nothing consumed
  }
}

TEST(ZTKPeer, ASilentClientTimesOutAtTheServersDeadline) {
  RuntimeScope runtime;
  Address any;
  any.host = "127.0.0.1";
  const std::unique_ptr<Server> server = create_tcp_server(any);
  PeerProcess peer("connect:" + std::to_string(server->local_address().port), {"expect-greet", "hold"});
  std::unique_ptr<Socket> accepted;
  for (int i = 0; i < 2000 && accepted == nullptr; ++i) {
    accepted = server->accept();
    if (accepted == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_NE(accepted, nullptr);
  int64_t now = 0;
  ZTK_Transport transport(std::move(accepted), true, 1'000'000'000, [&now] { return now; });
  EXPECT_FALSE(transport.connect());  // the greeting goes out
  EXPECT_FALSE(transport.connect());
  now = 1'000'000'000;
  EXPECT_EQ(ErrorOf([&] { transport.connect(); }),
            "Connection handshake failed (timeout while waiting for login from client)");
  EXPECT_EQ(transport.status(), Socket::Status::closed);
}

// A client driven by the dispatcher, as the socket table drives it; what its callbacks saw.
struct DrivenClient {
  explicit DrivenClient(uint16_t port) : transport(ClientTo(port)) {
    dispatcher.add_socket(transport.get(),
                          {[this] { ++connects; },
                           [this](std::unique_ptr<NetBuffer>& packet) { received.push_back(Text(*packet)); },
                           [this](const std::string& error) {
                             errors.push_back(error);
                             dispatcher.remove_socket(transport.get());
                           }});
  }
  void RunUntilError() {
    const int64_t give_up = SteadyClockNanoseconds() + 10'000'000'000;
    while (errors.empty() && SteadyClockNanoseconds() < give_up) {
      if (!dispatcher.dispatch()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::unique_ptr<ZTK_Transport> transport;
  SocketDispatcher dispatcher{std::make_unique<SocketPoll_poll>(), SteadyClockNanoseconds};
  int connects = 0;
  std::vector<std::string> received;
  std::vector<std::string> errors;
};

TEST(ZTKPeer, PacketsSentBeforeThePeersCloseArriveBeforeTheClose) {
  RuntimeScope runtime;
  PeerProcess peer("listen", {"greet", "expect-login", "ack", "two:6f6e65,74776f", "packet:7468726565", "close"});
  DrivenClient client(peer.port);
  client.RunUntilError();
  EXPECT_EQ(client.connects, 1);
  EXPECT_EQ(client.received, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(client.errors, std::vector<std::string>{"Connection to 127.0.0.1 closed by remote host"});
}

TEST(ZTKPeer, HostilePeersEndTheConnectionWithAnErrorAndNothingDelivered) {
  RuntimeScope runtime;
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    int connects;
    const char* error;
  };
  const std::string half_greeting = "raw:" + HexOf(NetBuffer("Tessalune", 9));
  const Case cases[] = {
      {"closes mid-greeting", {half_greeting, "close"}, 0, "Connection to 127.0.0.1 closed by remote host"},
      {"closes before the acknowledgement", {"greet", "expect-login", "close"}, 0,
       "Connection to 127.0.0.1 closed by remote host"},
      {"random bytes", {"raw:" + std::string(64, 'e') + "0123456789abcdef"}, 0,
       "Connection handshake failed (unexpected data from server)"},
      {"half a header, then the close", {"greet", "expect-login", "ack", "raw:dec0adde0c00", "close"}, 1,
       "Connection to 127.0.0.1 closed by remote host"},
      {"a huge length", {"greet", "expect-login", "ack", "header:0xDEADC0DE,12,0x7FFFFFFF", "hold"}, 1,
       "Received invalid data from server"},
      {"a length the data never fills", {"greet", "expect-login", "ack", "header:0xDEADC0DE,12,100", "raw:0102", "close"}, 1,
       "Connection to 127.0.0.1 closed by remote host"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PeerProcess peer("listen", c.steps);
    DrivenClient client(peer.port);
    client.RunUntilError();
    EXPECT_EQ(client.connects, c.connects);
    EXPECT_TRUE(client.received.empty());
    EXPECT_EQ(client.errors, std::vector<std::string>{c.error});
  }
}

}  // namespace
}  // namespace zt::net
