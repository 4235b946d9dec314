// TCP sockets and servers against python3 peers over loopback: connecting, the receive family, sending,
// the peer's close, refusals and time-outs, and accepting. Names the sandbox's DNS stub answers late or not
// at all run in the namespace sandbox.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

#include "core/runtime.h"
#include "net/net.h"
#include "net_test_support.h"
#include "peer_process.h"

namespace zt::net {
namespace {

using namespace testing;  // NOLINT: the socket test helpers

// A loopback port nothing listens on.
uint16_t ClosedPort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  return ntohs(address.sin_port);
}

// Calls connect until it throws; its text.
std::string ConnectError(Socket& socket) {
  std::string error;
  Until(socket, [&] {
    error = ErrorOf([&] { socket.connect(); });
    return error != "no error";
  });
  return error;
}

std::unique_ptr<Socket> AcceptOne(Server& server) {
  std::unique_ptr<Socket> accepted;
  for (int i = 0; i < 2000 && accepted == nullptr; ++i) {
    accepted = server.accept();
    if (accepted == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return accepted;
}

TEST(TCPSocket, ConnectsSendsReceivesAndDeliversWhatCameBeforeThePeersClose) {
  RuntimeScope runtime;
  PeerProcess peer("listen", {"raw:68656c6c6f", "read:4", "raw:2121", "close"});
  TCPSocket_Posix socket(To("127.0.0.1", peer.port), std::nullopt);
  EXPECT_EQ(socket.status(), Socket::Status::connecting);
  ASSERT_TRUE(Until(socket, [&] { return socket.connect(); }));
  EXPECT_EQ(socket.remote_address().host, "127.0.0.1");
  EXPECT_EQ(socket.local_address().host, "127.0.0.1");
  ASSERT_TRUE(Until(socket, [&] { return socket.peek(5) != nullptr; }));
  EXPECT_EQ(socket.recv(6), nullptr);  // too few: null, and the bytes stay
  const std::unique_ptr<NetBuffer> hello = socket.recv(5);
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(Text(*hello), "hello");
  EXPECT_TRUE(socket.send(Bytes("ping")));
  EXPECT_EQ(peer.Line(), "raw 70696e67");
  const std::unique_ptr<NetBuffer> last = Receive(socket);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(Text(*last), "!!");
  std::string error;
  Until(socket, [&] {
    error = ErrorOf([&] { socket.recv(); });
    return error != "no error";
  });
  EXPECT_EQ(error, "Connection to 127.0.0.1 closed by remote host");
  EXPECT_EQ(socket.status(), Socket::Status::closed);
  EXPECT_TRUE(socket.poll_request().count == 0 && !socket.poll_request().immediate);
  EXPECT_EQ(ErrorOf([&] { socket.connect(); }),
            "Invalid call to zt::net::TCPSocket::connect() on disconnected socket");
  EXPECT_EQ(peer.Finish(), 0);
}

TEST(TCPSocket, BytesBufferedBeforeTheCloseServeTheCallThatFindsIt) {
  RuntimeScope runtime;
  PeerProcess peer("listen", {"raw:616263646566", "close"});
  TCPSocket_Posix socket(To("127.0.0.1", peer.port), std::nullopt);
  ASSERT_TRUE(Until(socket, [&] { return socket.connect(); }));
  // Asking for more than will ever come reaches the close with six bytes buffered.
  std::string error;
  Until(socket, [&] {
    error = ErrorOf([&] { socket.peek(100); });
    return error != "no error";
  });
  EXPECT_EQ(error, "Connection to 127.0.0.1 closed by remote host");
  const std::unique_ptr<NetBuffer> four = socket.recv(4);  // served although the read finds the close again
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(Text(*four), "abcd");
  const std::unique_ptr<NetBuffer> rest = socket.recv();
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(Text(*rest), "ef");
  EXPECT_EQ(ErrorOf([&] { socket.recv(); }), "Connection to 127.0.0.1 closed by remote host");
  EXPECT_EQ(socket.status(), Socket::Status::closed);
}

TEST(TCPSocket, ALargeSendIsFlushedAsThePeerReads) {
  RuntimeScope runtime;
  const size_t size = 8 << 20;
  PeerProcess peer("listen", {"read-pattern:" + std::to_string(size)});
  TCPSocket_Posix socket(To("127.0.0.1", peer.port), std::nullopt);
  ASSERT_TRUE(Until(socket, [&] { return socket.connect(); }));
  auto buffer = std::make_unique<NetBuffer>(size);
  for (size_t i = 0; i < size; ++i) buffer->data[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
  EXPECT_FALSE(socket.send(std::move(buffer)));  // more than the system takes at once
  EXPECT_NE(socket.poll_request().events_of(socket.poll_request().entries[0].fd) & kWritable, 0u);
  ASSERT_TRUE(Until(socket, [&] { return socket.flush(); }));
  EXPECT_EQ(socket.poll_request().entries[0].events, kReadable);
  EXPECT_EQ(peer.Line(), "pattern matches");
}

TEST(TCPSocket, SizedReceivesOfAFastPeerKeepTheBufferSmall) {
  RuntimeScope runtime;
  PeerProcess peer("listen", {"fill:1048576", "hold"});  // 1 MiB
  TCPSocket_Posix socket(To("127.0.0.1", peer.port), std::nullopt);
  ASSERT_TRUE(Until(socket, [&] { return socket.connect(); }));
  size_t taken = 0;
  size_t largest = 0;
  while (taken < (1u << 20)) {
    std::unique_ptr<NetBuffer> part;
    ASSERT_TRUE(Until(socket, [&] { return (part = socket.recv(1000)) != nullptr || taken + 1000 > (1u << 20); }));
    if (part == nullptr) break;
    taken += part->size();
    const NetBuffer* held = socket.peek(1);
    largest = std::max(largest, held == nullptr ? 0 : held->size());
  }
  EXPECT_EQ(taken, 1048000u);
  // A call the buffer serves reads nothing more: the buffer holds at most one read beyond a call's need.
  EXPECT_LE(largest, 1000u + 8192u);
}

TEST(TCPSocket, LingerOnResetsTheConnectionAtCloseAndOffClosesItGracefully) {
  RuntimeScope runtime;
  struct Case {
    bool linger;
    const char* peer_saw;
  };
  for (const Case& c : {Case{true, "reset"}, Case{false, "raw 6279"}}) {
    SCOPED_TRACE(c.linger);
    PeerProcess peer("listen", {"read:2", "read-to-close"});
    auto socket = std::make_unique<TCPSocket_Posix>(To("127.0.0.1", peer.port), std::nullopt);
    ASSERT_TRUE(Until(*socket, [&] { return socket->connect(); }));
    socket->send(Bytes("hi"));
    EXPECT_EQ(peer.Line(), "raw 6869");
    socket->send(Bytes("by"));
    // What was sent last is still unread when the socket goes: a reset drops it, a graceful close delivers it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    socket->set_linger(c.linger);
    socket.reset();
    EXPECT_EQ(peer.Line(), c.peer_saw);
  }
}

TEST(TCPSocket, RefusedAndMisusedSocketsSayWhy) {
  RuntimeScope runtime;
  TCPSocket_Posix socket(To("127.0.0.1", ClosedPort()), std::nullopt);
  EXPECT_EQ(ConnectError(socket), "Connection to 127.0.0.1 failed (Connection refused (111))");
  EXPECT_EQ(socket.status(), Socket::Status::closed);
  EXPECT_EQ(ErrorOf([&] { socket.connect(); }),
            "Invalid call to zt::net::TCPSocket::connect() on disconnected socket");
  EXPECT_EQ(ErrorOf([&] { socket.sendto(Bytes("x"), To("127.0.0.1", 1)); }),
            "Invalid call to ZTTCPSocket::sendto() - this isn't a UDP socket");
}

TEST(TCPSocket, AnIPv6LiteralConnectsInTheFirstCall) {
  RuntimeScope runtime;
  const std::unique_ptr<Server> server = create_tcp_server(To("::", 0));
  TCPSocket_Posix socket(To("::1", server->local_address().port), std::nullopt);
  // No resolution to wait for: the first call is already connecting (or connected).
  const bool connected = socket.connect();
  EXPECT_TRUE(connected || (socket.poll_request().entries[0].events & kWritable) != 0);
  ASSERT_TRUE(Until(socket, [&] { return socket.connect(); }));
  const std::unique_ptr<Socket> accepted = AcceptOne(*server);
  ASSERT_NE(accepted, nullptr);
  EXPECT_EQ(static_cast<TCPSocket&>(*accepted).remote_address().host, "::1");
}

TEST(TCPSocket, AConnectThatHangsTimesOutAtItsDeadlineInEveryPass) {
  RuntimeScope runtime;
  PeerProcess peer("backlog", {"hold"});
  TCPSocket_Posix socket(To("127.0.0.1", peer.port), SteadyClockNanoseconds() + 200'000'000);
  SocketDispatcher dispatcher(std::make_unique<SocketPoll_poll>(), SteadyClockNanoseconds);
  std::vector<std::string> errors;
  dispatcher.add_socket(&socket, {[] {}, [](std::unique_ptr<NetBuffer>&) {},
                                  [&](const std::string& error) { errors.push_back(error); }});
  const int64_t give_up = SteadyClockNanoseconds() + 5'000'000'000;
  while (errors.empty() && SteadyClockNanoseconds() < give_up) {
    dispatcher.dispatch();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(errors, std::vector<std::string>{"Connection to 127.0.0.1 timed out"});
  // The owner has not closed it: the time-out comes again with each pass.
  for (int pass = 0; pass < 3; ++pass) dispatcher.dispatch();
  EXPECT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors.back(), "Connection to 127.0.0.1 timed out");
  dispatcher.remove_socket(&socket);
}

TEST(NetSandboxTCP, NamesThatResolveLateOrNotAtAllFailTheConnect) {
  ZT_REQUIRE_NET_SANDBOX();
  RuntimeScope runtime;
  // The stub holds "slow.test" until it is asked "release.test".
  TCPSocket_Posix slow(To("slow.test", 80), SteadyClockNanoseconds() + 200'000'000);
  EXPECT_FALSE(slow.connect());
  EXPECT_TRUE(slow.poll_request().has_deadline);  // the dispatcher calls again in time
  EXPECT_EQ(ConnectError(slow), "Connection to slow.test failed (DNS resolution took too long)");
  TCPSocket_Posix missing(To("nonexistent.invalid", 80), std::nullopt);
  EXPECT_EQ(ConnectError(missing), "Connection to nonexistent.invalid failed (Domain name not found)");
  // A name that resolves connects to what it resolves to.
  const std::unique_ptr<Server> server = create_tcp_server(To("0.0.0.0", 0));
  TCPSocket_Posix named(To("hosts.test", server->local_address().port), std::nullopt);
  ASSERT_TRUE(Until(named, [&] { return named.connect(); }));
  const std::unique_ptr<Socket> accepted = AcceptOne(*server);
  ASSERT_NE(accepted, nullptr);
  EXPECT_EQ(static_cast<TCPSocket&>(*accepted).local_address().host, "127.0.0.10");
}

// ---- Servers.

TEST(TCPServer, ListensOnTheChosenPortAndAcceptsIPv4ClientsAsDottedText) {
  RuntimeScope runtime;
  const std::unique_ptr<Server> server = create_tcp_server(To("0.0.0.0", 0));
  const Address bound = server->local_address();
  EXPECT_EQ(bound.host, "::");
  EXPECT_NE(bound.port, 0);
  EXPECT_EQ(server->accept(), nullptr);  // nothing waiting: empty, no error
  PeerProcess peer("connect:" + std::to_string(bound.port), {"raw:6869", "read:2"});
  const std::unique_ptr<Socket> accepted = AcceptOne(*server);
  ASSERT_NE(accepted, nullptr);
  auto& tcp = static_cast<TCPSocket&>(*accepted);
  EXPECT_EQ(tcp.remote_address().host, "127.0.0.1");
  EXPECT_EQ(accepted->status(), Socket::Status::connected);
  EXPECT_TRUE(accepted->connect());
  const std::unique_ptr<NetBuffer> hi = Receive(*accepted);
  ASSERT_NE(hi, nullptr);
  EXPECT_EQ(Text(*hi), "hi");
  accepted->send(Bytes("ok"));
  EXPECT_EQ(peer.Line(), "raw 6f6b");
  EXPECT_EQ(peer.Finish(), 0);
}

TEST(TCPServer, SetUpFailuresNameTheRequestedPort) {
  RuntimeScope runtime;
  const std::unique_ptr<Server> first = create_tcp_server(To("127.0.0.1", 0));
  const uint16_t port = first->local_address().port;
  EXPECT_EQ(ErrorOf([&] { create_tcp_server(To("0.0.0.0", port)); }),
            "Unable to set up TCP server on port " + std::to_string(port) +
                " (error code Address already in use (98))");
  // An address this machine does not have.
  EXPECT_EQ(ErrorOf([&] { create_tcp_server(To("192.0.2.1", 0)); }),
            "Unable to set up TCP server on port 0 (error code Cannot assign requested address (99))");
  EXPECT_EQ(ErrorOf([&] { create_tcp_server(To("localhost", 0)); }),
            "Invalid IP address (localhost) in zt::net::Address object");
  EXPECT_EQ(SocketLibraryUsers(), 1);  // the failed servers gave theirs back
}

}  // namespace
}  // namespace zt::net
