// The network subsystem's state in the runtime: the socket-library user count, the c-ares service and the
// hold start-up keeps on it, the IPv6 multicast scopes with their interface watch and live enumerators, the
// script sockets' table, dispatcher and settings, and the hook nodes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/runtime.h"
#include "net/address.h"
#include "net/hostname_resolver.h"
#include "net/multicast_scopes.h"
#include "net/socket_dispatcher.h"
#include "net/socket_table.h"
#include "hooks/hook_lists.h"

namespace zt::net {

class CaresService;
class EventStrings;

struct SocketLibraryCount {
  std::mutex mutex;
  int32_t users = 0;
  int32_t startups = 0;
};

// Watches the system's IPv6 address changes on a thread of its own, which only raises the refresh flag.
class InterfaceWatch {
 public:
  // Throws the system's error code (int) when the watch cannot be set up.
  explicit InterfaceWatch(std::atomic<bool>& refresh);
  ~InterfaceWatch();
  InterfaceWatch(const InterfaceWatch&) = delete;
  InterfaceWatch& operator=(const InterfaceWatch&) = delete;

 private:
  void Run();

  std::atomic<bool>& refresh_;
  int netlink_ = -1;
  int stop_ = -1;
  std::thread thread_;
};

struct MulticastScopes {
  std::vector<IPv6Address> current;  // sorted; changed only by the per-step refresh
  std::atomic<bool> refresh{false};
  std::unique_ptr<InterfaceWatch> watch;
  std::vector<MulticastAddressEnumerator*> live;  // newest first
};

struct NetWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Net;
  NetWorld();
  ~NetWorld() override;

  SocketLibraryCount socket_library;
  std::unique_ptr<CaresService> resolver_service;
  std::optional<CaresUser> resolver_hold;  // from the start hook to the shutdown hook
  MulticastScopes multicast;
  // The one dispatcher of the script sockets, and the table whose records own them.
  std::unique_ptr<SocketDispatcher> dispatcher;
  SocketTable sockets;
  NetworkSettings settings;
  // The strings the event maps of the running step share (socket_table.cpp); null outside a step.
  EventStrings* event_strings = nullptr;
  std::unique_ptr<HookNode> start_node;
  std::unique_ptr<HookNode> step_node;
  std::unique_ptr<HookNode> network_node;
  std::unique_ptr<HookNode> shutdown_node;
};

NetWorld& GetNetWorld();

}  // namespace zt::net
