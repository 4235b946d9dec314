// The socket table and the network builtins, called as scripts call them, against ztk_peer.py and
// ws_peer.py on loopback: slots, the async event maps of servers and clients, sends, datagrams, settings,
// names, and hostile peers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "net/net_test_support.h"
#include "net/peer_process.h"
#include "net/socket_table_support.h"

namespace zt::net::testing {
namespace {

// A port nothing listens on: bound, then closed.
uint16_t ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in the zeroed address is 0, so the system picks a free one, which getsockname() then
  // reports.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // The socket was bound but did not listen, and now it is gone, so a connect to this port is
  // refused.
  close(fd);
  return ntohs(address.sin_port);
}

std::string Hex(const std::string& bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string text;
  // Read as unsigned, because a byte above 7f could otherwise be negative and index in front of
  // the digit table. "hi" gives "6869".
  for (const unsigned char c : bytes) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

using SocketTable_ = SocketTableTest;

TEST_F(SocketTable_, SlotsAreTheLowestFreeAndRunOutAt1024) {
  EXPECT_EQ(Int("network_create_socket", {Num(0)}), 0);
  EXPECT_EQ(Int("network_create_socket", {Num(6)}), 1);
  EXPECT_EQ(Int("network_create_socket", {Num(7)}), 2);
  // Slot 1 is freed while 3 and up are still unused; the next create takes 1, the lowest free
  // slot, and not the next one in line.
  Call("network_destroy", {Num(1)});
  EXPECT_EQ(Int("network_create_socket", {Num(0)}), 1);
  // Slots 0 to 2 are taken, so this fills 3 to 1023, and each create must give exactly the next
  // number.
  for (int32_t i = 3; i < 1024; ++i) ASSERT_EQ(Int("network_create_socket", {Num(0)}), i);
  EXPECT_EQ(Int("network_create_socket", {Num(0)}), -1);
  // Servers draw their slots from the same table as plain sockets, so this fails as well and
  // writes the second of the two lines below.
  EXPECT_EQ(Int("network_create_server", {Num(0), Num(0), Num(4)}), -1);
  EXPECT_EQ(LinesWith("Cannot allocate any more sockets"),
            (std::vector<std::string>{"2: Cannot allocate any more sockets\n", "2: Cannot allocate any more sockets\n"}));

  // The first destroy of 500 is valid and writes nothing. The second finds the slot empty, and
  // 1024 and -1 lie just outside the range 0 to 1023, so three lines result.
  Call("network_destroy", {Num(500)});
  Call("network_destroy", {Num(500)});
  Call("network_destroy", {Num(1024)});
  Call("network_destroy", {Num(-1)});
  EXPECT_EQ(LinesWith("network_destroy"),
            (std::vector<std::string>{"5: network_destroy: Specified socket 500 is invalid\n",
                                      "5: network_destroy: Specified socket 1024 is invalid\n",
                                      "5: network_destroy: Specified socket -1 is invalid\n"}));
  // The table was full before, so 500 is the only slot this can get.
  EXPECT_EQ(Int("network_create_socket", {Num(0)}), 500);
}

TEST_F(SocketTable_, AServerWhoseTableIsFullRefusesClientsUntilASlotFrees) {
  // The server itself takes slot 0 and allows 8 clients, so its own limit is not what refuses the
  // first one. Port 0 lets the system choose, and ServerPort() reads the choice back.
  const int32_t server = Int("network_create_server_raw", {Num(0), Num(0), Num(8)});
  const std::string port = std::to_string(ServerPort(server));
  // Fills slots 1 to 1023, leaving none for an accepted connection.
  for (int32_t i = 1; i < 1024; ++i) ASSERT_EQ(Int("network_create_socket", {Num(0)}), i);
  PeerProcess refused("connect:" + port, {"read-to-close"});
  // An answer with no bytes after "raw " means that the server closed the connection without
  // sending anything.
  EXPECT_EQ(LineOf(refused), "raw ");
  // An absent event cannot be waited for, so the network is stepped a little longer to give a
  // wrong one time to show.
  Settle(100);
  EXPECT_TRUE(Fired().empty());
  EXPECT_EQ(LinesWith("Client Refused"), std::vector<std::string>{"5: Client Refused: 127.0.0.1\n"});
  // A refused client does not use up one of the server's places.
  EXPECT_EQ(GetSocketTable().Find(server)->server_info->client_count, 0);

  // With one slot free the same server accepts again, and the new connection gets just that slot.
  Call("network_destroy", {Num(700)});
  PeerProcess taken("connect:" + port, {"hold"});
  ASSERT_TRUE(PumpEvents(1));
  EXPECT_EQ(Fired()[0].at("type"), "1");
  EXPECT_EQ(Fired()[0].at("socket"), "700");
}

TEST_F(SocketTable_, TypesWithoutSocketsAreRefused) {
  const std::pair<const char*, std::vector<ztval>> calls[] = {
      {"network_create_socket", {Num(3)}},          {"network_create_socket", {Num(2)}},
      {"network_create_socket_ext", {Num(5), Num(0)}}, {"network_create_server", {Num(7), Num(0), Num(1)}},
      {"network_create_server_raw", {Num(4), Num(0), Num(1)}}, {"network_create_socket", {Num(-1)}}};
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(name);
    // Cleared for each call, so the comparison below sees that call's line and no other.
    logs_.Clear();
    EXPECT_EQ(Int(name, args), -1);
    // The type is the first argument in each of these calls, whatever follows it, and the line
    // names it.
    const int32_t type = ValueToInt32(args[0]);
    EXPECT_EQ(logs_.lines(), std::vector<std::string>{"2: Socket type " + std::to_string(type) + " not implemented\n"});
  }
  // Nothing took a slot.
  EXPECT_EQ(Int("network_create_socket", {Num(0)}), 0);
}

TEST_F(SocketTable_, RawServerAnnouncesCarriesAndClosesConnections) {
  // A limit of one client, so the second peer below meets a full server.
  const int32_t server = Int("network_create_server_raw", {Num(0), Num(0), Num(1)});
  ASSERT_EQ(server, 0);
  const std::string port = std::to_string(ServerPort(server));
  auto first = std::make_unique<PeerProcess>("connect:" + port,
                                             std::vector<std::string>{"raw:68656c6c6f", "read:3", "hold"});
  ASSERT_TRUE(PumpEvents(2));
  // A copy, because later events are appended to the same vector and can move its elements.
  const Event connect = Fired()[0];
  // The peer's port is picked by its system, so it is taken from the event and then expected
  // unchanged in the later ones.
  const std::string client_port = connect.at("port");
  // In a connect event, id is the listening server's slot and socket is the slot of the new
  // connection.
  EXPECT_EQ(connect, (Event{{"type", "1"}, {"id", "0"}, {"ip", "127.0.0.1"}, {"port", client_port}, {"socket", "1"}}));
  const Event data = Fired()[1];
  EXPECT_EQ(data.at("type"), "3");
  // A data event carries the connection's own slot as id, unlike the connect and disconnect events
  // of a server.
  EXPECT_EQ(data.at("id"), "1");
  EXPECT_EQ(data.at("bytes"), Hex("hello"));
  EXPECT_EQ(data.at("size"), "5");
  // A script reading the buffer starts at the first byte.
  EXPECT_EQ(data.at("cursor"), "0");
  EXPECT_EQ(data.at("ip"), "127.0.0.1");
  EXPECT_EQ(data.at("port"), client_port);
  EXPECT_EQ(data.size(), 8u) << "type, id, buffer, size, ip, port and the two the fixture adds";
  EXPECT_EQ(GetBuffer(std::stoi(data.at("buffer"))), nullptr) << "the event's buffer goes with the event";

  // The send answers the number of bytes taken, and the script addresses the client by its slot.
  EXPECT_EQ(Int("network_send_raw", {Num(1), Num(BufferWith("abc")), Num(3)}), 3);
  EXPECT_EQ(LineOf(*first), "raw " + Hex("abc"));

  // A second client finds the only place taken: it is closed without an event.
  PeerProcess refused("connect:" + port, {"read-to-close"});
  EXPECT_EQ(LineOf(refused), "raw ");
  // Time for a wrongly fired event to appear; the count of 2 shows that the refusal was silent
  // towards the script.
  Settle(100);
  EXPECT_EQ(Fired().size(), 2u);
  EXPECT_EQ(LinesWith("Client Refused"), std::vector<std::string>{"5: Client Refused: 127.0.0.1\n"});

  // The first leaves: a disconnect under the server's id, its slot freed, and the next client is taken.
  first->Finish();
  ASSERT_TRUE(PumpEvents(3));
  // The disconnect mirrors the connect event: the same server id, address, port and socket, with
  // only the type changed from 1 to 2.
  EXPECT_EQ(Fired()[2],
            (Event{{"type", "2"}, {"id", "0"}, {"ip", "127.0.0.1"}, {"port", client_port}, {"socket", "1"}}));
  EXPECT_EQ(GetSocketTable().Find(1), nullptr);
  PeerProcess third("connect:" + port, {"read-to-close"});
  ASSERT_TRUE(PumpEvents(4));
  EXPECT_EQ(Fired()[3].at("type"), "1");
  // The freed slot and the freed place are both used again, so the new client gets number 1 like
  // the first.
  EXPECT_EQ(Fired()[3].at("socket"), "1");

  // Destroying the server closes its connection without an event.
  Call("network_destroy", {Num(server)});
  EXPECT_EQ(LineOf(third), "raw ");
  Settle(100);
  EXPECT_EQ(Fired().size(), 4u);
  EXPECT_EQ(GetSocketTable().Find(0), nullptr);
  EXPECT_EQ(GetSocketTable().Find(1), nullptr);
}

TEST_F(SocketTable_, PacketServerAnnouncesAClientOnlyAfterItsHandshake) {
  // Only one client is allowed, so a failed handshake that kept its place would shut out the good
  // client below.
  const int32_t server = Int("network_create_server", {Num(0), Num(0), Num(1)});
  const std::string port = std::to_string(ServerPort(server));
  {
    // A client that answers the greeting with garbage fails its handshake: no event, and its place at the
    // server (the only one) and its slot come back at once.
    PeerProcess garbage("connect:" + port, {"expect-greet", "raw:00112233445566778899aabbccddeeff", "read-to-close"});
    EXPECT_EQ(LineOf(garbage), "raw ");
    Settle(100);
  }
  EXPECT_TRUE(Fired().empty());
  EXPECT_EQ(GetSocketTable().Find(1), nullptr);

  // The steps before "packet" are the handshake. The packet follows the acknowledgement directly,
  // so this also checks that the connect event still comes ahead of the data.
  PeerProcess client("connect:" + port, {"expect-greet", "login", "expect-ack", "packet:0102", "read-packet", "hold"});
  ASSERT_TRUE(PumpEvents(2));
  EXPECT_EQ(Fired()[0].at("type"), "1");
  EXPECT_EQ(Fired()[0].at("socket"), "1");
  EXPECT_EQ(Fired()[1].at("type"), "3");
  EXPECT_EQ(Fired()[1].at("bytes"), "0102");
  EXPECT_EQ(Int("network_send_packet", {Num(1), Num(BufferWith("xyz")), Num(3)}), 3);
  EXPECT_EQ(LineOf(client), "packet " + Hex("xyz"));
  // A packet socket refuses raw bytes: nothing reaches the transport.
  EXPECT_EQ(Int("network_send_raw", {Num(1), Num(BufferWith("xyz")), Num(3)}), -1);
  EXPECT_EQ(LinesWith("NON-RAW").size(), 1u);

  // Destroying the connection gives its place back: a new client is announced.
  Call("network_destroy", {Num(1)});
  PeerProcess next("connect:" + port, {"expect-greet", "login", "expect-ack", "hold"});
  // The third event is already the next client's connect, so the script's own destroy raised no
  // disconnect event.
  ASSERT_TRUE(PumpEvents(3));
  EXPECT_EQ(Fired()[2].at("type"), "1");
}

TEST_F(SocketTable_, ClientsHearTheirConnectsDataAndLoss) {
  // A non-blocking connect to a closed port fails with the host and port it was given.
  const int32_t refused = Int("network_create_socket", {Num(0)});
  const uint16_t closed = ClosedPort();
  // 0 means only that the attempt has started; its outcome comes later as an event of type 4.
  EXPECT_EQ(Int("network_connect_raw_async", {Num(refused), Str("127.0.0.1"), Num(closed)}), 0);
  ASSERT_TRUE(PumpEvents(1));
  EXPECT_EQ(Fired()[0], (Event{{"type", "4"}, {"id", "0"}, {"ip", "127.0.0.1"}, {"port", std::to_string(closed)},
                               {"succeeded", "0"}}));
  // A blocking one answers -1.
  EXPECT_EQ(Int("network_connect_raw", {Num(refused), Str("127.0.0.1"), Num(closed)}), -1);
  EXPECT_EQ(LinesWith("Connection refused").size(), 2u);

  // A blocking packet connect returns once the handshake is done; the peer's packet arrives as data, and its
  // close as a disconnect under the client's own id.
  PeerProcess peer("listen", {"greet", "expect-login", "ack", "packet:abcd", "read-packet", "close"});
  const int32_t client = Int("network_create_socket", {Num(0)});
  // Clears the event of the failed connect, so the indexes below start at this client's first
  // event.
  Fired().clear();
  ASSERT_EQ(Int("network_connect", {Num(client), Str("127.0.0.1"), Num(peer.port)}), 0);
  // The peer closes only after it has read a packet, so this send has to happen before the
  // disconnect can arrive.
  EXPECT_EQ(Int("network_send_packet", {Num(client), Num(BufferWith("hi")), Num(2)}), 2);
  EXPECT_EQ(LineOf(peer), "packet " + Hex("hi"));
  ASSERT_TRUE(PumpEvents(2));
  const std::string port = std::to_string(peer.port);
  EXPECT_EQ(Fired()[0].at("bytes"), "abcd");
  EXPECT_EQ(Fired()[0].at("ip"), "127.0.0.1");
  EXPECT_EQ(Fired()[0].at("port"), port);
  // A client has no server above it, so id and socket both name its own slot.
  EXPECT_EQ(Fired()[1],
            (Event{{"type", "2"}, {"id", "1"}, {"ip", "127.0.0.1"}, {"port", port}, {"socket", "1"}}));
  // It stays in the table, disconnected.
  EXPECT_EQ(Int("network_send_packet", {Num(client), Num(BufferWith("hi")), Num(2)}), -1);
  EXPECT_EQ(LinesWith("called on disconnected socket").size(), 1u);

  // A non-blocking connect that succeeds reports the host and port.
  PeerProcess raw_peer("listen", {"hold"});
  Fired().clear();
  // The disconnected socket can connect again, this time as raw although its first connection used
  // packets.
  ASSERT_EQ(Int("network_connect_raw_async", {Num(client), Str("127.0.0.1"), Num(raw_peer.port)}), 0);
  ASSERT_TRUE(PumpEvents(1));
  EXPECT_EQ(Fired()[0], (Event{{"type", "4"}, {"id", "1"}, {"succeeded", "1"}, {"ip", "127.0.0.1"},
                               {"port", std::to_string(raw_peer.port)}}));
}

TEST_F(SocketTable_, MessageSizeLimitReachesThePacketTransport) {
  // A client limited to 4 bytes refuses a 5-byte packet before it is buffered, and hears its loss.
  PeerProcess peer("listen", {"greet", "expect-login", "ack", "packet:01020304", "packet:0102030405", "hold"});
  const int32_t client = Int("network_create_socket", {Num(0)});
  // Set before the connect, so the limit holds from the first packet. The peer's packet of 4 bytes
  // just fits, and the one of 5 is over it.
  Call("network_set_config", {Num(8), Num(client), Num(4)});
  ASSERT_EQ(Int("network_connect", {Num(client), Str("127.0.0.1"), Num(peer.port)}), 0);
  // The blocking connect reports through its return value and raises no event, so the first event
  // is the data and the second the loss.
  ASSERT_TRUE(PumpEvents(2));
  EXPECT_EQ(Fired()[0].at("bytes"), "01020304");
  EXPECT_EQ(Fired()[1].at("type"), "2");
  EXPECT_EQ(LinesWith("Error on socket 0: Received invalid data from server").size(), 1u);

  // A listening socket's limit holds for the connections it accepts.
  const int32_t server = Int("network_create_server", {Num(0), Num(0), Num(2)});
  // Set on the listening socket before any client has come. The connection it accepts takes 2
  // bytes and ends at the packet of 3.
  Call("network_set_config", {Num(8), Num(server), Num(2)});
  PeerProcess sender("connect:" + std::to_string(ServerPort(server)),
                     {"expect-greet", "login", "expect-ack", "packet:0102", "packet:010203", "hold"});
  // Two events came from the client above; connect, data and disconnect from this connection make
  // five.
  ASSERT_TRUE(PumpEvents(5));
  EXPECT_EQ(Fired()[2].at("type"), "1");
  EXPECT_EQ(Fired()[3].at("bytes"), "0102");
  EXPECT_EQ(Fired()[4].at("type"), "2");
  EXPECT_EQ(LinesWith("Received invalid data from client").size(), 1u);
}

TEST_F(SocketTable_, ConnectRefusals) {
  const int32_t udp = Int("network_create_socket", {Num(1)});
  const std::pair<const char*, std::string> cases[] = {
      {"network_connect", "5: network_connect: Specified socket 1024 is invalid\n"},
      {"network_connect_raw", "5: network_connect_raw: Specified socket 1024 is invalid\n"},
      {"network_connect_async", "5: network_connect_async: Specified socket 1024 is invalid\n"},
      {"network_connect_raw_async", "5: network_connect_raw_async: Specified socket 1024 is invalid\n"}};
  for (const auto& [name, line] : cases) {
    SCOPED_TRACE(name);
    logs_.Clear();
    // 1024 is one past the last slot, so the slot check answers first and the address is not
    // tried.
    EXPECT_EQ(Int(name, {Num(1024), Str("127.0.0.1"), Num(80)}), -1);
    EXPECT_EQ(logs_.lines(), std::vector<std::string>{line});
    logs_.Clear();
    EXPECT_EQ(Int(name, {Num(udp), Str("127.0.0.1"), Num(80)}), -1);
    // The line carries the name the script called, so the shared checks have to know which of the
    // four connects is running.
    EXPECT_EQ(logs_.lines(), std::vector<std::string>{"2: " + std::string(name) + "() called on a UDP socket - unsupported\n"});
  }
  const int32_t ws = Int("network_create_socket", {Num(6)});
  logs_.Clear();
  // A WebSocket socket takes its host from a URL, and an http one is refused before anything is
  // sent out. The blocking call answers -1 with one line.
  EXPECT_EQ(Int("network_connect", {Num(ws), Str("http://127.0.0.1/"), Num(0)}), -1);
  EXPECT_EQ(logs_.lines(), std::vector<std::string>{"2: Error connecting to http://127.0.0.1/ port 0: Badly formatted IP address\n"});
}

TEST_F(SocketTable_, ConnectTimeoutSettingEndsAHungConnect) {
  // This peer leaves the connect hanging, so it neither succeeds nor is refused, and only the time
  // limit can end it.
  PeerProcess backlog("backlog", {"hold"});
  const int32_t client = Int("network_create_socket", {Num(0)});
  // No socket is named: the setting of 1000 milliseconds holds for connects made after it.
  Call("network_set_config", {Num(0), Num(1000)});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Int("network_connect_raw", {Num(client), Str("127.0.0.1"), Num(backlog.port)}), -1);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(LinesWith("timed out").size(), 1u);
  // The measured time is recorded and not asserted, because a loaded machine can stretch it. The
  // exact limit is checked through the deadline below.
  RecordProperty("hung_connect_seconds", std::to_string(seconds));
  // The deadline a connect gives its transport is one second after the call, not the 50 s default.
  const int64_t before = SteadyClockNanoseconds();
  ASSERT_EQ(Int("network_connect_async", {Num(client), Str("127.0.0.1"), Num(backlog.port)}), 0);
  const int64_t after = SteadyClockNanoseconds();
  // The pending connect exposes its deadline in the request it gives the poll, so the test need
  // not wait for it to pass.
  const PollRequest request = GetSocketTable().Find(client)->transport->poll_request();
  ASSERT_TRUE(request.has_deadline);
  EXPECT_GE(request.deadline, before + 1'000'000'000);
  EXPECT_LE(request.deadline, after + 1'000'000'000);
}

TEST_F(SocketTable_, SendsCheckTheirArgumentsAndClipTheSize) {
  PeerProcess peer("listen", {"read:5", "hold"});
  const int32_t client = Int("network_create_socket", {Num(0)});
  ASSERT_EQ(Int("network_connect_raw", {Num(client), Str("127.0.0.1"), Num(peer.port)}), 0);
  const int32_t buffer = BufferWith("hello");

  // A negative size is treated as nothing to send: the answer is 0 and not -1, but a line is still
  // written.
  EXPECT_EQ(Int("network_send_raw", {Num(client), Num(buffer), Num(-5)}), 0);
  // The buffer holds 5 bytes, so 100 is cut to 5 and the send goes through. The peer waits for
  // exactly 5.
  EXPECT_EQ(Int("network_send_raw", {Num(client), Num(buffer), Num(100)}), 5);
  EXPECT_EQ(LineOf(peer), "raw " + Hex("hello"));
  EXPECT_EQ(LinesWith("passed to network_send_raw"),
            (std::vector<std::string>{"5: Negative size (-5) passed to network_send_raw()\n",
                                      "5: Size passed to network_send_raw() is larger than buffer size (100 vs 5)\n"}));

  // The buffer is tested before the options; the options before the socket's state.
  EXPECT_EQ(Int("network_send_raw", {Num(client), Num(999), Num(1), Num(3)}), -1);
  EXPECT_EQ(LinesWith("Invalid buffer"), std::vector<std::string>{"2: Invalid buffer 999 passed to network_send_raw()\n"});
  // Options 1 and 2 exclude each other and 3 sets both. Wrong options raise a script error, while
  // a wrong buffer or socket gives a line and -1.
  EXPECT_EQ(Raised("network_send_raw", {Num(client), Num(buffer), Num(1), Num(3)}),
            "network_send_raw() - Invalid combined use of network_send_binary and network_send_text");
  EXPECT_EQ(Raised("network_send_raw", {Num(client), Num(buffer), Num(1), Num(4)}),
            "network_send_raw() - Invalid 'options' parameter");

  // Sends whose bytes reach no transport answer -1 after their line.
  const int32_t udp = Int("network_create_socket", {Num(1)});
  // A socket that has made no connection counts as packet style: the packet send finds it
  // disconnected, while the raw send complains about mixing the two styles.
  const int32_t unconnected = Int("network_create_socket", {Num(0)});
  struct Case {
    const char* name;
    std::vector<ztval> args;
    std::string line;
  };
  const Case cases[] = {
      {"network_send_packet", {Num(udp), Num(buffer), Num(5)}, "5: network_send_packet() called on UDP socket - unsupported\n"},
      {"network_send_packet", {Num(client), Num(buffer), Num(5)},
       "2: network_send_packet() called on RAW socket - you appear to be mixing raw/non-raw APIs.\n"},
      {"network_send_packet", {Num(unconnected), Num(buffer), Num(5)}, "5: network_send_packet() called on disconnected socket\n"},
      {"network_send_packet", {Num(77), Num(buffer), Num(5)}, "2: Invalid socket 77 passed to network_send_packet()\n"},
      {"network_send_raw", {Num(udp), Num(buffer), Num(5)}, "5: network_send_raw() called on UDP socket - unsupported\n"},
      {"network_send_raw", {Num(unconnected), Num(buffer), Num(5)},
       "2: network_send_raw() called on NON-RAW socket - you appear to be mixing raw/non-raw APIs.\n"},
      {"network_send_udp", {Num(client), Str("127.0.0.1"), Num(9), Num(buffer), Num(5)},
       "2: network_send_udp() called on NON-UDP socket\n"},
      {"network_send_udp_raw", {Num(client), Str("127.0.0.1"), Num(9), Num(buffer), Num(5)},
       "2: network_send_udp_raw() called on NON-UDP socket\n"},
      {"network_send_udp", {Num(udp), Str("127.0.0.1"), Num(9), Num(-1), Num(5)},
       "2: Invalid buffer -1 passed to network_send_udp()\n"},
      {"network_send_broadcast", {Num(client), Num(9), Num(buffer), Num(5)},
       "2: network_send_broadcast() called on NON-UDP socket\n"},
      {"network_send_broadcast", {Num(1024), Num(9), Num(buffer), Num(5)},
       "2: Invalid socket 1024 passed to network_send_broadcast()\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Each case must write exactly its one line, so those of the case before are dropped first.
    logs_.Clear();
    EXPECT_EQ(Int(c.name, c.args), -1);
    EXPECT_EQ(logs_.lines(), std::vector<std::string>{c.line});
  }
}

TEST_F(SocketTable_, DatagramsLoseOnlyAMatchingHeader) {
  const int32_t udp = Int("network_create_socket", {Num(1)});
  // A UDP socket has its port from creation on, so the peer can be told where to send before the
  // script does anything more.
  const std::string port = std::to_string(UdpPort(udp));
  // Header: magic DEADC0DE, size 12, length 2 (little-endian words).
  const std::string framed = "dec0adde0c00000002000000abcd";
  // The same datagram with a length of 3 while two bytes follow. It does not match, so it is
  // passed on whole, header included.
  const std::string wrong_length = "dec0adde0c00000003000000abcd";
  PeerProcess peer("udp", {"udp-send:" + port + ":" + framed, "udp-send:" + port + ":" + wrong_length,
                           "udp-send:" + port + ":0102", "udp-recv", "udp-recv", "hold"});
  ASSERT_TRUE(PumpEvents(3));
  const std::string peer_port = std::to_string(peer.port);
  // The third datagram is shorter than a header and also arrives unchanged.
  const std::string wanted[] = {"abcd", wrong_length, "0102"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Fired()[i].at("bytes"), wanted[i]);
    EXPECT_EQ(Fired()[i].at("id"), std::to_string(udp));
    EXPECT_EQ(Fired()[i].at("ip"), "127.0.0.1");
    EXPECT_EQ(Fired()[i].at("port"), peer_port);
  }
  const int32_t buffer = BufferWith("xy");
  // The answer counts the payload's 2 bytes, although 14 go out with the header in front.
  EXPECT_EQ(Int("network_send_udp", {Num(udp), Str("127.0.0.1"), Num(peer.port), Num(buffer), Num(2)}), 2);
  // The condition holds at once, so this steps the network exactly one time.
  ASSERT_TRUE(Pump([] { return true; }));
  EXPECT_EQ(LineOf(peer), "datagram dec0adde0c00000002000000" + Hex("xy"));
  // The raw variant sends the same buffer without a header, and the peer sees just its two bytes.
  EXPECT_EQ(Int("network_send_udp_raw", {Num(udp), Str("127.0.0.1"), Num(peer.port), Num(buffer), Num(2)}), 2);
  ASSERT_TRUE(Pump([] { return true; }));
  EXPECT_EQ(LineOf(peer), "datagram " + Hex("xy"));
}

TEST_F(SocketTable_, SettingsTheirErrorsAndLines) {
  // These take slots 0 to 3 in this order, and the lines expected below name them by number.
  const int32_t tcp = Int("network_create_socket", {Num(0)});
  const int32_t ws = Int("network_create_socket", {Num(6)});
  const int32_t ws_server = Int("network_create_server", {Num(6), Num(0), Num(1)});
  const int32_t udp = Int("network_create_socket", {Num(1)});

  // Some misuses raise a script error and are listed here; others only write a line and are in the
  // table further down.
  EXPECT_EQ(Raised("network_set_config", {Num(2), Num(0)}), "Reliable UDP is not implemented in ZTRT");
  EXPECT_EQ(Raised("network_set_config", {Num(5), Num(ws)}), "network_set_config: Missing WebSocket protocol argument");
  // A number in the protocol's place is accepted without an error; the call with "chat" below then
  // decides the stored value.
  EXPECT_EQ(Raised("network_set_config", {Num(5), Num(ws), Num(3)}), "no error");
  EXPECT_EQ(Raised("network_set_config", {Num(5), Num(tcp), Str("chat")}),
            "Attempt to set WebSocket protocol on a non-WebSocket socket");
  // The socket has the WebSocket type, but it listens, and the protocol can be set only on a
  // client.
  EXPECT_EQ(Raised("network_set_config", {Num(5), Num(ws_server), Str("chat")}),
            "Attempt to set WebSocket protocol on a WebSocket server");
  EXPECT_EQ(Raised("network_set_config", {Num(5), Num(ws), Str("chat")}), "no error");
  EXPECT_EQ(GetSocketTable().Find(ws)->websocket_protocol.value_or("<unset>"), "chat");
  EXPECT_EQ(Raised("network_set_config", {Num(8), Num(tcp), Num(4096)}), "no error");
  // The limit is kept in the slot even though this socket has no connection yet.
  EXPECT_EQ(GetSocketTable().Find(tcp)->message_size_limit, 4096);

  struct Case {
    std::vector<ztval> args;
    std::string line;
  };
  const Case cases[] = {
      {{Num(99), Num(0)}, "2: network_set_config: Unrecognised config_value parameter 99\n"},
      {{Num(-1), Num(0)}, "2: network_set_config: Unrecognised config_value parameter -1\n"},
      {{Num(4), Num(tcp)}, "3: Invalid use of network_config_avoid_time_wait on socket 0\n"},
      {{Num(4), Num(900)}, "5: network_set_config: Specified socket 900 is invalid\n"},
      {{Num(6), Num(tcp)}, "3: Invalid use of network_config_enable_multicast on socket 0\n"},
      {{Num(7), Num(ws)}, "3: Invalid use of network_config_disable_multicast on socket 1\n"},
      {{Num(8), Num(udp)}, "5: network_set_config: network_config_message_size_limit requires an argument\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    logs_.Clear();
    // The builtin returns undefined even when it refuses the setting, so a script can learn of the
    // refusal only from the log.
    EXPECT_TRUE(Is(zt::testing::CallBuiltinOrFail("network_set_config", c.args), ValueKind::Undefined));
    EXPECT_EQ(logs_.lines(), std::vector<std::string>{c.line});
  }
  logs_.Clear();
  // The same two settings that were refused for the TCP and WebSocket sockets above are taken
  // without a line on a UDP socket.
  Call("network_set_config", {Num(6), Num(udp)});
  Call("network_set_config", {Num(7), Num(udp)});
  Call("network_set_config", {Num(3), Num(0)});
  // The timeout call is accepted for a valid socket and has nothing to report.
  Call("network_set_timeout", {Num(tcp), Num(1), Num(2)});
  EXPECT_TRUE(logs_.lines().empty());
}

TEST_F(SocketTable_, AvoidTimeWaitResetsAnAcceptedConnection) {
  const int32_t server = Int("network_create_server_raw", {Num(0), Num(0), Num(4)});
  PeerProcess client("connect:" + std::to_string(ServerPort(server)), {"raw:01", "read-to-close"});
  ASSERT_TRUE(PumpEvents(2));
  // The first event is the connect, whose socket entry is the slot of the accepted connection.
  const int32_t connection = std::stoi(Fired()[0].at("socket"));
  logs_.Clear();
  Call("network_set_config", {Num(4), Num(connection)});
  // The setting fits an accepted connection but not the listening socket, so the one expected line
  // names socket 0.
  Call("network_set_config", {Num(4), Num(server)});
  EXPECT_EQ(logs_.lines(), std::vector<std::string>{"3: Invalid use of network_config_avoid_time_wait on socket 0\n"});
  Call("network_destroy", {Num(connection)});
  // An orderly close would show the peer the end of the stream. A reset drops the connection at
  // once, so no TIME_WAIT state stays behind on the side that closed.
  EXPECT_EQ(LineOf(client), "reset");
}

TEST_F(SocketTable_, WebSocketClientAndServerAgainstPythonWebsockets) {
  PeerProcess echo("server", {}, ZT_NET_WS_PEER);
  const int32_t client = Int("network_create_socket", {Num(6)});
  // Port argument 0 leaves the port in the URL in force.
  ASSERT_EQ(Int("network_connect_raw_async", {Num(client), Str("ws://127.0.0.1:" + std::to_string(echo.port) + "/"), Num(0)}),
            0);
  ASSERT_TRUE(PumpEvents(1));
  // The connect event of a WebSocket client carries an empty ip and port 0, and its data events
  // below do the same.
  EXPECT_EQ(Fired()[0], (Event{{"type", "4"}, {"id", "0"}, {"succeeded", "1"}, {"ip", ""}, {"port", "0"}}));
  // Option 2 sends the message as text and option 1 as binary. The echo brings each back with the
  // same number in message_type.
  EXPECT_EQ(Int("network_send_raw", {Num(client), Num(BufferWith("hey")), Num(3), Num(2)}), 3);
  EXPECT_EQ(Int("network_send_raw", {Num(client), Num(BufferWith("\x01\x02")), Num(2), Num(1)}), 2);
  ASSERT_TRUE(PumpEvents(3));
  // The buffer's number is not known in advance, so the expected map takes it from the event
  // itself; all other entries are compared with fixed values.
  EXPECT_EQ(Fired()[1], (Event{{"type", "3"}, {"id", "0"}, {"buffer", Fired()[1].at("buffer")}, {"size", "3"},
                               {"message_type", "2"}, {"ip", ""}, {"port", "0"}, {"bytes", Hex("hey")}, {"cursor", "0"}}));
  EXPECT_EQ(Fired()[2].at("message_type"), "1");
  EXPECT_EQ(Fired()[2].at("bytes"), "0102");

  // The port argument replaces the URL's; a failed non-blocking connect reports the URL text.
  const int32_t refused = Int("network_create_socket", {Num(6)});
  Fired().clear();
  // The URL names port 1 and the argument another closed port. The event must still show the URL
  // as the script wrote it.
  ASSERT_EQ(Int("network_connect_async", {Num(refused), Str("ws://127.0.0.1:1/"), Num(ClosedPort())}), 0);
  ASSERT_TRUE(PumpEvents(1));
  EXPECT_EQ(Fired()[0].at("succeeded"), "0");
  EXPECT_EQ(Fired()[0].at("ip"), "ws://127.0.0.1:1/");

  // A raw WebSocket server: a websockets client's messages arrive whole; the server echoes one back.
  const int32_t server = Int("network_create_server_raw", {Num(6), Num(0), Num(2)});
  const std::string url = "ws://127.0.0.1:" + std::to_string(ServerPort(server)) + "/";
  PeerProcess ws_client("connect:" + url, {"text:hello there", "recv", "close"}, ZT_NET_WS_PEER);
  // Events are recorded only while the test pumps, so clearing after the peer has started loses
  // none of its events.
  Fired().clear();
  ASSERT_TRUE(PumpEvents(2));
  EXPECT_EQ(Fired()[0].at("type"), "1");
  const int32_t connection = std::stoi(Fired()[0].at("socket"));
  EXPECT_EQ(Fired()[1].at("bytes"), Hex("hello there"));
  EXPECT_EQ(Int("network_send_raw", {Num(connection), Num(BufferWith("back")), Num(4), Num(2)}), 4);
  // The peer closes after it has received the echo, so the third event also shows that "back" was
  // delivered.
  ASSERT_TRUE(PumpEvents(3));
  EXPECT_EQ(LineOf(ws_client), "text:back");
  EXPECT_EQ(Fired()[2].at("type"), "2");
}

// ---- Hostile peers

TEST_F(SocketTable_, AFloodOfConnectionsIsRefusedWithoutHarm) {
  // The limit of 2000 is above the 1100 clients, so a refusal must come from lack of room
  // elsewhere and not from this number.
  const int32_t server = Int("network_create_server_raw", {Num(0), Num(0), Num(2000)});
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(ServerPort(server));
  std::vector<int> clients;
  for (int i = 0; i < 1100; ++i) {
    // Non-blocking, so that connect() returns at once even when the server has not accepted
    // anything yet.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    // The result is ignored: a non-blocking connect normally answers that it is still in progress.
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    clients.push_back(fd);
    // Stepping the server after each fiftieth client lets it work off its queue of waiting
    // connections between the bursts.
    if (i % 50 == 0) Settle(5);
  }
  // The server takes clients until its poll is full and refuses the rest, however slowly a loaded machine
  // lets it accept them.
  EXPECT_TRUE(Pump([this] { return !LinesWith("Client Refused").empty(); })) << "no client was refused";
  // Lets the accepting come to rest, so the count taken next covers as many clients as possible.
  Settle(200);
  // No client has left yet, so the number of events is the number of connects.
  const size_t announced = Fired().size();
  RecordProperty("announced", std::to_string(announced));
  EXPECT_GT(announced, 0u);
  EXPECT_LT(announced, 1100u) << "the poll has room for fewer descriptors than that";
  for (const int fd : clients) close(fd);
  // Connections still queued when the count was taken may be announced while the rest leave (on a loaded
  // machine the accepting falls behind): every announced client, then or later, leaves.
  const auto of_type = [](const char* type) {
    return std::count_if(Fired().begin(), Fired().end(), [type](const Event& e) { return e.at("type") == type; });
  };
  // Two conditions, because clients may be announced after the count: at least the counted ones
  // have left, and the disconnects have caught up with all connects so far.
  const auto all_left = [&] { return of_type("2") >= static_cast<std::ptrdiff_t>(announced) && of_type("2") == of_type("1"); };
  ASSERT_TRUE(Pump(all_left)) << "every announced client leaves";
  // Connections that were still queued may come in during this time, so the same condition has to
  // hold once more afterwards.
  Settle(200);
  ASSERT_TRUE(Pump(all_left)) << "every announced client leaves";
  // The server is whole: the next client is announced.
  const size_t before = Fired().size();
  PeerProcess late("connect:" + std::to_string(ServerPort(server)), {"hold"});
  // Counted from the events already there, since the flood left an unknown number of them.
  ASSERT_TRUE(PumpEvents(before + 1));
  EXPECT_EQ(Fired().back().at("type"), "1");
}

TEST_F(SocketTable_, SilentHandshakersAreFreedAtTheirDeadline) {
  // 300'000'000 nanoseconds are 0.3 seconds. It is set before the clients connect, so both of
  // their handshakes run under the short limit.
  GetNetworkSettings().accept_handshake_ns = 300'000'000;
  const int32_t server = Int("network_create_server", {Num(6), Num(0), Num(2)});
  const std::string port = std::to_string(ServerPort(server));
  PeerProcess silent("connect:" + port, {"hold"});
  // One client sends nothing and the other sends a few bytes and then stops. Both are ended, so a
  // partial request does not keep a connection alive.
  PeerProcess half_request("connect:" + port, {"raw:474554202f20485454502f312e310d0a", "hold"});
  ASSERT_TRUE(Pump([&] { return LinesWith("Error on socket").size() == 2; }));
  // A client is announced after its handshake, so these two leave without a connect or a
  // disconnect event.
  EXPECT_TRUE(Fired().empty());
  EXPECT_EQ(GetSocketTable().Find(1), nullptr);
  EXPECT_EQ(GetSocketTable().Find(2), nullptr);
  // Both places are given back along with the slots, so silent clients cannot use up the server's
  // limit of two.
  EXPECT_EQ(GetSocketTable().Find(server)->server_info->client_count, 0);
  EXPECT_FALSE(LinesWith("Timeout while waiting for connection request from client").empty());
}

TEST_F(SocketTable_, GarbageAndHalfPacketsEndInLinesAndEvents) {
  const int32_t server = Int("network_create_server", {Num(0), Num(0), Num(8)});
  const std::string port = std::to_string(ServerPort(server));
  {
    // Sends 8 of the 12 header bytes and closes, so the packet can never be completed.
    PeerProcess half("connect:" + port, {"expect-greet", "login", "expect-ack", "raw:dec0adde0c000000", "close"});
    PeerProcess bad_magic("connect:" + port, {"expect-greet", "login", "expect-ack", "header:0x12345678,12,4", "close"});
    // Announces a payload of 2147483647 bytes and stays connected. Its disconnect can come only
    // from the server refusing the size, not from the peer closing.
    PeerProcess huge("connect:" + port, {"expect-greet", "login", "expect-ack", "header:0xDEADC0DE,12,0x7fffffff", "hold"});
    PeerProcess midway("connect:" + port, {"expect-greet", "raw:545a", "close"});
    // The three that finished their handshake each give a disconnect. The fourth leaves during its
    // handshake and must not add one.
    ASSERT_TRUE(Pump([] {
      size_t disconnects = 0;
      // The comparison adds 1 for a disconnect and 0 for any other event.
      for (const Event& e : Fired()) disconnects += e.at("type") == "2";
      return disconnects == 3;
    }));
    // Gives a wrong event for the fourth client time to appear before the connects are counted.
    Settle(200);
  }
  size_t connects = 0;
  for (const Event& e : Fired()) connects += e.at("type") == "1";
  EXPECT_EQ(connects, 3u) << "the client that left mid-handshake is never announced";
  EXPECT_FALSE(LinesWith("Error on socket").empty());
  // At most four connections were accepted, so slots 1 to 7 cover all that could have been left
  // behind.
  for (int32_t id = 1; id < 8; ++id) EXPECT_EQ(GetSocketTable().Find(id), nullptr) << id;
}

// ---- Names, in the sandbox's DNS

TEST_F(SocketTable_, NamesOfLiterals) {
  // An address given as text comes back unchanged, for IPv4 as well as IPv6.
  const std::pair<const char*, const char*> cases[] = {{"127.0.0.1", "127.0.0.1"}, {"::1", "::1"}};
  for (const auto& [name, address] : cases) {
    SCOPED_TRACE(name);
    const QXString* got = ValueAsString(zt::testing::CallBuiltinOrFail("network_resolve", {Str(name)}));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->view(), address);
  }
}

// Adds nothing to the fixture. It gives these tests a suite name of their own, which a test filter
// can select.
class NetSandboxSocketTable : public SocketTableTest {};

TEST_F(NetSandboxSocketTable, ResolvesStubNamesAndReportsFailures) {
  ZT_REQUIRE_NET_SANDBOX();
  const QXString* found = ValueAsString(zt::testing::CallBuiltinOrFail("network_resolve", {Str("game.test")}));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->view(), "127.0.0.7");
  // A name that cannot be resolved gives an empty string and a line, not a script error.
  const QXString* missing = ValueAsString(zt::testing::CallBuiltinOrFail("network_resolve", {Str("nonexistent.invalid")}));
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->view(), "");
  // The text stops at the opening parenthesis, so the resolver's own wording of the reason is not
  // fixed here.
  const std::vector<std::string> lines = LinesWith("Error resolving 'nonexistent.invalid' in network_resolve (");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("2: ")) << lines[0];
}

TEST_F(NetSandboxSocketTable, ResolvingGivesUpAfterTenSeconds) {
  ZT_REQUIRE_NET_SANDBOX();
  // The stub holds its answer for this name until another name is asked.
  const QXString* held = ValueAsString(zt::testing::CallBuiltinOrFail("network_resolve", {Str("slow.test")}));
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->view(), "");
  // The line gives the time limit as the reason, which tells this case apart from a name that does
  // not exist.
  EXPECT_EQ(LinesWith("slow.test"),
            std::vector<std::string>{"2: Error resolving 'slow.test' in network_resolve (DNS resolution took too long)\n"});
}

TEST_F(NetSandboxSocketTable, AGameHearsItsOwnBroadcast) {
  ZT_REQUIRE_NET_SANDBOX();
  const int32_t udp = Int("network_create_socket_ext", {Num(1), Num(0)});
  const uint16_t port = UdpPort(udp);
  // The broadcast goes to the port this very socket is bound to, so the sender is also the
  // receiver.
  EXPECT_EQ(Int("network_send_broadcast", {Num(udp), Num(port), Num(BufferWith("all")), Num(3)}), 3);
  ASSERT_TRUE(PumpEvents(1));
  // Only the three payload bytes arrive in the event, and its port is that of the sending socket,
  // here the game's own.
  EXPECT_EQ(Fired()[0].at("bytes"), Hex("all"));
  EXPECT_EQ(Fired()[0].at("port"), std::to_string(port));
}

}  // namespace
}  // namespace zt::net::testing
