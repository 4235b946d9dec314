// The network world and the program's hooks.
#include "net/net_world.h"

#include <cstdlib>

#include "net/cares_service.h"
#include "net/net.h"

namespace zt {

void MakeNetWorld() {
  net::NetWorld& world = net::GetNetWorld();
  if (const char* limit = std::getenv("ZT_NET_UPGRADE_LIMIT_MS"); limit != nullptr) {
    char* end = nullptr;
    const long long ms = std::strtoll(limit, &end, 10);
    if (end != limit && *end == '\0' && ms > 0 && ms <= 3'600'000)
      world.settings.websocket_upgrade_ns = static_cast<int64_t>(ms) * 1000000;
  }
  HookLists& hooks = GetHookLists();
  world.start_node = std::make_unique<HookNode>(hooks.start, 0, [] {
    net::StartHostnameResolution();
    net::StartMulticastScopeWatch();
  });
  world.step_node = std::make_unique<HookNode>(hooks.step_callbacks, 0, [] { net::RefreshMulticastScopes(); });
  world.network_node = std::make_unique<HookNode>(hooks.step_callbacks, 0, [] { net::ProcessNetwork(); });
  world.shutdown_node = std::make_unique<HookNode>(hooks.shutdown, 0, [] {
    net::StopHostnameResolution();
    net::StopMulticastScopeWatch();
  });
}

}  // namespace zt

namespace zt::net {

NetWorld::NetWorld()
    : resolver_service(std::make_unique<CaresService>()),
      dispatcher(std::make_unique<SocketDispatcher>(std::make_unique<SocketPoll_poll>(), SteadyClockNanoseconds)) {}

// The script sockets close first, while the services their resolvers use are there. The threads stop before
// the state they reach goes: the interface watch with the scopes, the resolver thread with the service.
NetWorld::~NetWorld() {
  sockets.Reset();
  multicast.watch.reset();
  resolver_hold.reset();
  resolver_service.reset();
}

NetWorld& GetNetWorld() { return GetWorld<NetWorld>(); }

}  // namespace zt::net
