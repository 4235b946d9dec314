// Hostname resolution. IPv6 literals and the start-up failure run anywhere; lookups that reach c-ares run in
// the namespace sandbox, where the hosts file and resolver configuration are the test's own and a DNS stub
// on 127.0.0.1 answers (see net_sandbox_test.py for its names).
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "core/runtime.h"
#include "net/cares_service.h"
#include "net/net.h"
#include "net/net_world.h"
#include "hooks/hook_lists.h"
#include "net_test_support.h"

namespace zt::net {
namespace {

template <class F>
std::string LogicErrorOf(F&& call) {
  try {
    call();
  } catch (const std::logic_error& error) {
    return error.what();
  }
  return "no error";
}

TEST(HostnameResolver, LiteralsCompleteBeforeCreationReturns) {
  RuntimeScope runtime;
  struct Case {
    const char* host;
    const char* bytes;
    uint32_t scope;
  };
  for (const Case& c : {Case{"::1", "::1", 0}, Case{"fe80::1%4", "fe80::1", 4}}) {
    SCOPED_TRACE(c.host);
    int calls = 0;
    bool complete_in_callback = false;
    HostnameResolver* called_with = nullptr;
    const std::unique_ptr<HostnameResolver> resolver =
        HostnameResolver_cares::create(c.host, [&](HostnameResolver* done) {
          ++calls;
          called_with = done;
          complete_in_callback = done->is_complete();
        });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(called_with, resolver.get());
    EXPECT_TRUE(complete_in_callback);
    EXPECT_TRUE(resolver->succeeded());
    EXPECT_EQ(resolver->family(), 6);
    EXPECT_EQ(resolver->error_text(), "");
    IPv6Address expected;
    ASSERT_EQ(inet_pton(AF_INET6, c.bytes, expected.bytes.data()), 1);
    expected.scope_id = c.scope;
    EXPECT_EQ(resolver->result_ipv6(), expected);
    EXPECT_EQ(resolver->result_ipv6_mapped(), expected);
    EXPECT_EQ(LogicErrorOf([&] { resolver->result_ipv4(); }),
              "zt::net::HostnameResolver::result_ipv4() called for an IPv6 result");
    resolver->wait();  // complete: returns at once
  }
}

TEST(HostnameResolver, AStartFailureIsLoggedAndALaterResolverTriesAgain) {
  RuntimeScope runtime;
  testing::CapturedLog log;
  GetNetWorld().resolver_service->fail_next_open = "no channel";
  StartHostnameResolution();
  EXPECT_EQ(log.Take(), (std::vector<std::string>{
                            "Initialising c-ares DNS resolver...\n",
                            "Error initialising c-ares DNS resolver: Unable to initialise c-ares DNS resolver (no channel)\n"}));
  EXPECT_FALSE(GetNetWorld().resolver_hold.has_value());
  // Start-up went on without a channel; the next user opens one.
  const std::unique_ptr<HostnameResolver> resolver = HostnameResolver_cares::create("::1", nullptr);
  EXPECT_TRUE(resolver->succeeded());
  EXPECT_EQ(log.Take(), std::vector<std::string>{"Initialising c-ares DNS resolver...\n"});
  StopHostnameResolution();
}

TEST(HostnameResolver, TheProgramHooksHoldTheChannelFromStartToShutdown) {
  RuntimeScope runtime;
  MakeNetWorld();
  testing::CapturedLog log;
  GetHookLists().start.Run();
  const std::unique_ptr<HostnameResolver> first = HostnameResolver_cares::create("::1", nullptr);
  const std::unique_ptr<HostnameResolver> second = HostnameResolver_cares::create("::2", nullptr);
  GetHookLists().shutdown.Run();
  // One channel for the whole run: opened once by the start hook.
  std::vector<std::string> opened;
  for (const std::string& line : log.Take()) {
    if (line == "Initialising c-ares DNS resolver...\n") opened.push_back(line);
  }
  EXPECT_EQ(opened.size(), 1u);
}

// ---- In the sandbox.

std::string Mapped(HostnameResolver& resolver) { return resolver.result_ipv6_mapped().to_string(); }

TEST(NetSandboxResolver, NamesAndDottedTextResolveThroughCares) {
  ZT_REQUIRE_NET_SANDBOX();
  RuntimeScope runtime;
  struct Case {
    const char* host;
    uint32_t ipv4;
    const char* mapped;
  };
  const Case cases[] = {
      {"127.0.0.1", 0x7F000001, "::ffff:7f00:1"},   // dotted text goes through c-ares too
      {"game.test", 0x7F000007, "::ffff:7f00:7"},   // from the DNS stub
      {"hosts.test", 0x7F00000A, "::ffff:7f00:a"},  // from the hosts file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    std::atomic<int> calls{0};
    const std::unique_ptr<HostnameResolver> resolver =
        HostnameResolver_cares::create(c.host, [&calls](HostnameResolver*) { ++calls; });
    resolver->wait();
    EXPECT_EQ(calls.load(), 1);
    ASSERT_TRUE(resolver->succeeded()) << resolver->error_text();
    EXPECT_EQ(resolver->family(), 4);
    EXPECT_EQ(resolver->result_ipv4(), c.ipv4);
    EXPECT_EQ(Mapped(*resolver), c.mapped);
    EXPECT_EQ(LogicErrorOf([&] { resolver->result_ipv6(); }),
              "zt::net::HostnameResolver::result_ipv6() called for an IPv4 result");
  }
}

TEST(NetSandboxResolver, AFailedLookupHasItsTextAndRefusesResults) {
  ZT_REQUIRE_NET_SANDBOX();
  RuntimeScope runtime;
  const std::unique_ptr<HostnameResolver> resolver = HostnameResolver_cares::create("nonexistent.invalid", nullptr);
  resolver->wait();
  EXPECT_TRUE(resolver->is_complete());
  EXPECT_FALSE(resolver->succeeded());
  EXPECT_EQ(resolver->family(), 0);
  EXPECT_EQ(resolver->error_text(), "Domain name not found");
  EXPECT_EQ(LogicErrorOf([&] { resolver->result_ipv6_mapped(); }),
            "zt::net::HostnameResolver::result_ipv6_mapped() called for a failed request");
  EXPECT_EQ(LogicErrorOf([&] { resolver->result_ipv4(); }),
            "zt::net::HostnameResolver::result_ipv4() called for a failed request");
  EXPECT_EQ(LogicErrorOf([&] { resolver->result_ipv6(); }),
            "zt::net::HostnameResolver::result_ipv6() called for a failed request");
}

TEST(NetSandboxResolver, APendingLookupRefusesResultsAndADestroyedOneCallsNothing) {
  ZT_REQUIRE_NET_SANDBOX();
  RuntimeScope runtime;
  // The stub holds every "slow.test" question until it is asked "release.test", then answers them in the
  // order they came, before that one.
  std::atomic<int> destroyed_calls{0};
  std::unique_ptr<HostnameResolver> destroyed =
      HostnameResolver_cares::create("slow.test", [&destroyed_calls](HostnameResolver*) { ++destroyed_calls; });
  const std::unique_ptr<HostnameResolver> kept = HostnameResolver_cares::create("slow.test", nullptr);
  EXPECT_FALSE(kept->is_complete());
  EXPECT_EQ(LogicErrorOf([&] { kept->result_ipv6_mapped(); }),
            "zt::net::HostnameResolver::result_ipv6_mapped() called for a pending request");
  EXPECT_EQ(LogicErrorOf([&] { kept->result_ipv4(); }),
            "zt::net::HostnameResolver::result_ipv4() called for an incomplete request");
  EXPECT_EQ(LogicErrorOf([&] { kept->result_ipv6(); }),
            "zt::net::HostnameResolver::result_ipv6() called for an incomplete request");
  destroyed.reset();
  const std::unique_ptr<HostnameResolver> release = HostnameResolver_cares::create("release.test", nullptr);
  release->wait();
  kept->wait();
  EXPECT_EQ(kept->result_ipv4(), 0x7F000008u);
  EXPECT_EQ(destroyed_calls.load(), 0);
}

TEST(NetSandboxResolver, ClosingTheChannelFailsTheLookupsInFlight) {
  ZT_REQUIRE_NET_SANDBOX();
  RuntimeScope runtime;
  std::atomic<int> calls{0};
  std::unique_ptr<HostnameResolver> destroyed =
      HostnameResolver_cares::create("slow.test", [&calls](HostnameResolver*) { ++calls; });
  destroyed.reset();  // the last user: the channel closes with the lookup in flight
  EXPECT_EQ(calls.load(), 0);
  // A channel opened afterwards works.
  const std::unique_ptr<HostnameResolver> later = HostnameResolver_cares::create("game.test", nullptr);
  later->wait();
  EXPECT_EQ(later->result_ipv4(), 0x7F000007u);
}

TEST(NetSandboxResolver, AnswersAreKeptForTheirTimeToLive) {
  ZT_REQUIRE_NET_SANDBOX();
  RuntimeScope runtime;
  // The stub gives "seq.test" (time to live 60 s) and "seq0.test" (0 s) a new address at every question.
  const auto resolve = [](const char* host) {
    const std::unique_ptr<HostnameResolver> resolver = HostnameResolver_cares::create(host, nullptr);
    resolver->wait();
    return resolver->result_ipv4();
  };
  const CaresUser hold;  // one channel, and so one cache, for the whole test
  const uint32_t first = resolve("seq.test");
  EXPECT_EQ(resolve("seq.test"), first);
  const uint32_t uncached = resolve("seq0.test");
  EXPECT_NE(resolve("seq0.test"), uncached);
}

}  // namespace
}  // namespace zt::net
