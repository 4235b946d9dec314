// UDP sockets: binding, the receive family and sending against a python3 peer over loopback; per-datagram
// resolution, broadcast and the multicast groups in the namespace sandbox, whose veth pair za/zb carries
// 10.77.0.1 on za and the default route (see net_sandbox_test.py).
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "core/runtime.h"
#include "net/cares_service.h"
#include "net/net.h"
#include "net/net_world.h"
#include "net_test_support.h"
#include "peer_process.h"

namespace zt::net {
namespace {

using namespace testing;  // NOLINT: the socket test helpers

// Everything that arrives within the time, by repeated receives.
std::vector<std::unique_ptr<NetBuffer>> Collect(UDPSocket_Posix& socket, int milliseconds) {
  std::vector<std::unique_ptr<NetBuffer>> got;
  const int64_t end = SteadyClockNanoseconds() + int64_t{milliseconds} * 1'000'000;
  while (SteadyClockNanoseconds() < end) {
    socket.flush();
    if (auto datagram = socket.recv()) {
      got.push_back(std::move(datagram));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return got;
}

TEST(UDPSocket, BindsTheChosenPortAndRefusesStreamCalls) {
  RuntimeScope runtime;
  UDPSocket_Posix socket(To("0.0.0.0", 0));
  EXPECT_EQ(socket.local_address().host, "::");
  EXPECT_NE(socket.local_address().port, 0);
  EXPECT_EQ(socket.status(), Socket::Status::connected);
  EXPECT_EQ(socket.recv(), nullptr);
  EXPECT_EQ(ErrorOf([&] { socket.connect(); }), "Invalid call to zt::net::UDPSocket::connect()");
  EXPECT_EQ(ErrorOf([&] { socket.send(Bytes("x")); }), "Invalid call to zt::net::UDPSocket::send()");
  const uint16_t taken = socket.local_address().port;
  EXPECT_EQ(ErrorOf([&] { UDPSocket_Posix second(To("0.0.0.0", taken)); }),
            "Unable to set up UDP socket on port " + std::to_string(taken) + " (Address already in use (98))");
}

TEST(UDPSocket, SizedReceivesKeepTheDatagramOnAMismatchAndRepliesReachThePeer) {
  RuntimeScope runtime;
  UDPSocket_Posix socket(To("0.0.0.0", 0));
  PeerProcess peer("udp", {"udp-send:" + std::to_string(socket.local_address().port) + ":68656c6c6f", "udp-recv"});
  ASSERT_TRUE(Until(socket, [&] { return socket.peek() != nullptr; }));
  EXPECT_EQ(ErrorOf([&] { socket.recv(4); }), "Packet size mismatch in zt::net::UDPSocket::recv(size_t)");
  EXPECT_NE(socket.peek(3), nullptr);  // a longer datagram satisfies peek
  EXPECT_EQ(ErrorOf([&] { socket.peek(6); }), "Packet size mismatch in zt::net::UDPSocket::peek(size_t)");
  const std::unique_ptr<NetBuffer> hello = socket.recv(5);
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(Text(*hello), "hello");
  EXPECT_EQ(hello->peer.host, "127.0.0.1");
  EXPECT_EQ(hello->peer.port, peer.port);
  EXPECT_EQ(socket.recv(), nullptr);
  socket.sendto(Bytes("back"), hello->peer);
  ASSERT_TRUE(Until(socket, [&] { return socket.flush(); }));  // its resolution finishes off the main thread
  EXPECT_EQ(peer.Line(), "datagram 6261636b");
  EXPECT_EQ(peer.Finish(), 0);
}

TEST(UDPSocket, ADatagramWhoseResolverCannotStartIsRefusedAndTheQueueGoesOn) {
  RuntimeScope runtime;
  UDPSocket_Posix socket(To("0.0.0.0", 0));
  const uint16_t port = socket.local_address().port;
  GetNetWorld().resolver_service->fail_next_open = "no channel";
  EXPECT_EQ(ErrorOf([&] { socket.sendto(Bytes("refused"), To("::1", port)); }),
            "Unable to initialise c-ares DNS resolver (no channel)");
  socket.sendto(Bytes("sent"), To("::1", port));
  const auto got = Collect(socket, 300);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(Text(*got[0]), "sent");
  EXPECT_EQ(got[0]->peer.host, "::1");
}

TEST(NetSandboxUDP, AnUnresolvableDestinationIsLoggedAndLaterDatagramsStillGo) {
  ZT_REQUIRE_NET_SANDBOX();
  RuntimeScope runtime;
  const CaresUser channel;  // opened before the log is watched
  CapturedLog log;
  UDPSocket_Posix socket(To("0.0.0.0", 0));
  const uint16_t port = socket.local_address().port;
  socket.sendto(Bytes("lost"), To("nonexistent.invalid", port));
  socket.sendto(Bytes("kept"), To("game.test", port));  // the stub answers 127.0.0.7
  const auto got = Collect(socket, 500);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(Text(*got[0]), "kept");
  EXPECT_EQ(log.Take(), std::vector<std::string>{"Address resolution of nonexistent.invalid failed (Domain name not found)\n"});
}

std::vector<IPv6Address> SandboxGroups() {
  std::vector<IPv6Address> groups;
  std::stringstream indexes(std::getenv("ZT_NET_LINK_LOCAL_INDEXES"));
  for (std::string index; std::getline(indexes, index, ',');) {
    IPv6Address group("ff02::1");
    group.scope_id = static_cast<uint32_t>(std::stoul(index));
    groups.push_back(group);
  }
  return groups;
}

TEST(NetSandboxUDP, BroadcastGoesTo255AndWithMulticastOnToEveryJoinedGroup) {
  ZT_REQUIRE_NET_SANDBOX();
  RuntimeScope runtime;
  RequestMulticastRescan();
  RefreshMulticastScopes();
  UDPSocket_Posix socket(To("0.0.0.0", 0));
  const Address everyone = To(std::string(kBroadcastHost), socket.local_address().port);

  socket.sendto(Bytes("off"), everyone);
  const auto alone = Collect(socket, 400);
  ASSERT_EQ(alone.size(), 1u);  // looped back once, from the address of the default route's interface
  EXPECT_EQ(alone[0]->peer.host, "10.77.0.1");

  socket.enable_multicast(true);
  ASSERT_EQ(socket.joined_groups(), SandboxGroups());
  ASSERT_EQ(socket.joined_groups().size(), 2u);
  socket.sendto(Bytes("on"), everyone);
  // Three datagrams: one to 255.255.255.255, one out of each interface to its group. A group datagram comes
  // back twice (looped back, and through the veth peer), always from the link-local address it left from.
  size_t ipv4 = 0;
  std::set<std::string> group_sources;
  for (const auto& datagram : Collect(socket, 400)) {
    EXPECT_EQ(Text(*datagram), "on");
    const std::string& host = datagram->peer.host;
    if (host == "10.77.0.1") {
      ++ipv4;
    } else {
      EXPECT_EQ(host.rfind("fe80:", 0), 0u) << host;
      group_sources.insert(host.substr(0, host.find('%')));
    }
  }
  EXPECT_EQ(ipv4, 1u);
  EXPECT_EQ(group_sources.size(), 2u);
}

TEST(NetSandboxUDP, MulticastJoinsEachGroupOnceAndLeavesThemAll) {
  ZT_REQUIRE_NET_SANDBOX();
  RuntimeScope runtime;
  RequestMulticastRescan();
  RefreshMulticastScopes();
  CapturedLog log;
  UDPSocket_Posix socket(To("0.0.0.0", 0));
  socket.enable_multicast(true);
  socket.enable_multicast(true);
  const std::vector<IPv6Address> groups = SandboxGroups();
  std::vector<std::string> expected;
  for (const IPv6Address& group : groups) expected.push_back("Joining multicast group " + group.to_string() + "\n");
  EXPECT_EQ(log.Take(), expected);
  socket.enable_multicast(false);
  expected.clear();
  for (const IPv6Address& group : groups) expected.push_back("Leaving multicast group " + group.to_string() + "\n");
  EXPECT_EQ(log.Take(), expected);
  EXPECT_TRUE(socket.joined_groups().empty());
  // A scope list that changes while multicast is on moves the memberships with it.
  socket.enable_multicast(true);
  log.Take();
  socket.refresh_multicast_groups({groups[1]});
  EXPECT_EQ(log.Take(), std::vector<std::string>{"Leaving multicast group " + groups[0].to_string() + "\n"});
  EXPECT_EQ(socket.joined_groups(), std::vector<IPv6Address>{groups[1]});
}

}  // namespace
}  // namespace zt::net
