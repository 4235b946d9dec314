// IPv6 multicast scopes. The rescan rules run anywhere over the machine's own interfaces; the scan itself
// and the watch of address changes run in the namespace sandbox, whose interfaces the test makes.
#include <gtest/gtest.h>
#include <net/if.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime.h"
#include "net/net.h"
#include "hooks/hook_lists.h"
#include "net/net_world.h"
#include "net_test_support.h"

namespace zt::net {
namespace {

IPv6Address AllNodes(uint32_t index) {
  IPv6Address group("ff02::1");
  group.scope_id = index;
  return group;
}

TEST(MulticastScopes, AnUnchangedRescanCallsNoCallback) {
  RuntimeScope runtime;
  GetNetWorld().multicast.current = ScanMulticastScopes();
  int calls = 0;
  MulticastAddressEnumerator_netlink enumerator([&calls](const std::vector<IPv6Address>&) { ++calls; });
  RequestMulticastRescan();
  RefreshMulticastScopes();
  EXPECT_EQ(calls, 0);
}

TEST(MulticastScopes, AChangeReachesEveryLiveEnumeratorNewestFirst) {
  RuntimeScope runtime;
  // A list no scan gives (no interface has that index), so the next scan is a change.
  GetNetWorld().multicast.current = {AllNodes(0xFFFFFFF0)};
  std::vector<std::string> order;
  std::vector<IPv6Address> told;
  MulticastAddressEnumerator_netlink older([&](const std::vector<IPv6Address>& list) {
    order.push_back("older");
    told = list;
  });
  auto gone = std::make_unique<MulticastAddressEnumerator_netlink>(
      [&](const std::vector<IPv6Address>&) { order.push_back("gone"); });
  MulticastAddressEnumerator_netlink newer([&](const std::vector<IPv6Address>&) { order.push_back("newer"); });
  EXPECT_EQ(newer.addresses(), std::vector<IPv6Address>{AllNodes(0xFFFFFFF0)});
  gone.reset();
  RefreshMulticastScopes();  // nothing asked for a rescan yet
  EXPECT_TRUE(order.empty());
  RequestMulticastRescan();
  RefreshMulticastScopes();
  EXPECT_EQ(order, (std::vector<std::string>{"newer", "older"}));
  EXPECT_EQ(told, ScanMulticastScopes());
  EXPECT_EQ(older.addresses(), told);
}

TEST(MulticastScopes, TheStartHookAsksForTheFirstScan) {
  RuntimeScope runtime;
  MakeNetWorld();
  GetNetWorld().multicast.current = {AllNodes(0xFFFFFFF0)};
  int calls = 0;
  MulticastAddressEnumerator_netlink enumerator([&calls](const std::vector<IPv6Address>&) { ++calls; });
  GetHookLists().start.Run();
  GetHookLists().step_callbacks.Run();
  EXPECT_EQ(calls, 1);
  GetHookLists().shutdown.Run();
  EXPECT_EQ(GetNetWorld().multicast.watch, nullptr);
}

// ---- In the sandbox, which made the veth pair za/zb and names their indexes in ZT_NET_LINK_LOCAL_INDEXES
// (read from iproute2's listing of their fe80:: addresses).

std::vector<IPv6Address> ExpectedFromEnvironment() {
  std::vector<IPv6Address> expected;
  std::stringstream indexes(std::getenv("ZT_NET_LINK_LOCAL_INDEXES"));
  for (std::string index; std::getline(indexes, index, ',');) expected.push_back(AllNodes(std::stoul(index)));
  return expected;
}

TEST(NetSandboxScopes, AVethPairGivesOneScopePerInterfaceSorted) {
  ZT_REQUIRE_NET_SANDBOX();
  RuntimeScope runtime;
  const std::vector<IPv6Address> expected = ExpectedFromEnvironment();
  ASSERT_EQ(expected.size(), 2u);
  const std::vector<IPv6Address> scanned = ScanMulticastScopes();
  EXPECT_EQ(scanned, expected);
  EXPECT_LT(scanned[0], scanned[1]);
  EXPECT_EQ(scanned[0].scope_id, if_nametoindex("za") < if_nametoindex("zb") ? if_nametoindex("za") : if_nametoindex("zb"));
}

TEST(NetSandboxScopes, ANewInterfaceIsSeenByTheWatchAndToldNewestFirst) {
  ZT_REQUIRE_NET_SANDBOX();
  RuntimeScope runtime;
  MakeNetWorld();
  GetHookLists().start.Run();
  GetHookLists().step_callbacks.Run();  // the first scan
  ASSERT_EQ(GetNetWorld().multicast.current, ExpectedFromEnvironment());

  std::vector<std::string> order;
  std::vector<IPv6Address> told;
  MulticastAddressEnumerator_netlink older([&](const std::vector<IPv6Address>& list) {
    order.push_back("older");
    told = list;
  });
  MulticastAddressEnumerator_netlink newer([&](const std::vector<IPv6Address>&) { order.push_back("newer"); });
  GetHookLists().step_callbacks.Run();
  EXPECT_TRUE(order.empty());  // nothing changed

  ASSERT_EQ(std::system("ip link add zc type veth peer name zd && ip link set zc up && ip link set zd up"), 0);
  // Steps until the address change is seen; bounded so that a missed change fails instead of hanging.
  for (int step = 0; step < 1000 && order.empty(); ++step) {
    GetHookLists().step_callbacks.Run();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"newer", "older"}));
  std::vector<IPv6Address> expected = ExpectedFromEnvironment();
  for (const char* name : {"zc", "zd"}) expected.push_back(AllNodes(if_nametoindex(name)));
  std::sort(expected.begin(), expected.end());
  // Each of the new interfaces' addresses may arrive in its own change: the last list told has all four.
  for (int step = 0; step < 1000 && told != expected; ++step) {
    GetHookLists().step_callbacks.Run();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(told, expected);
  GetHookLists().shutdown.Run();
  ASSERT_EQ(std::system("ip link del zc"), 0);
}

}  // namespace
}  // namespace zt::net
