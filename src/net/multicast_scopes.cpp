// Multicast scopes over getifaddrs, and the watch of address changes over a NETLINK_ROUTE socket.
#include "net/multicast_scopes.h"

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/log.h"
#include "net/net_world.h"

namespace zt::net {
namespace {

// Keeps a sorted list of ff02::1 groups, one for each link-local address found, and tells the live
// enumerators when it changes. The watch thread does nothing but set an atomic refresh flag when
// netlink reports an address change. RefreshMulticastScopes, run on each step, takes that flag,
// rescans, and calls back only if the new list differs. The list, the flag, the watch and the
// enumerators all live in NetWorld, so an enumerator has to be destroyed before it.
IPv6Address AllNodes(uint32_t interface_index) {
  IPv6Address group;
  group.bytes[0] = 0xFF;
  group.bytes[1] = 0x02;
  group.bytes[15] = 0x01;
  group.scope_id = interface_index;
  return group;
}

}  // namespace

MulticastAddressEnumerator::MulticastAddressEnumerator(ChangeCallback callback)
    : live_(&GetNetWorld().multicast.live), callback_(std::move(callback)) {
  live_->insert(live_->begin(), this);
}

MulticastAddressEnumerator::~MulticastAddressEnumerator() { std::erase(*live_, this); }

MulticastAddressEnumerator_netlink::MulticastAddressEnumerator_netlink(ChangeCallback callback)
    : MulticastAddressEnumerator(std::move(callback)) {}

// Returns a copy of the last refreshed list and scans nothing itself, so the result is empty until
// the first refresh has run.
std::vector<IPv6Address> MulticastAddressEnumerator_netlink::addresses() { return GetNetWorld().multicast.current; }

std::vector<IPv6Address> ScanMulticastScopes() {
  std::vector<IPv6Address> scopes;
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) {
    log::GetDefaultLogger()->Log(log::Level::Error,
                                 "Unable to refresh IPv6 multicast scopes (GetAdaptersAddresses() returned error code {})\n",
                                 errno);
    return scopes;
  }
  for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
    // getifaddrs lists an interface without an address with a null ifa_addr, so the null test has
    // to precede the family test.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET6) continue;
    sockaddr_in6 in6;
    std::memcpy(&in6, entry->ifa_addr, sizeof in6);
    IPv6Address address;
    std::memcpy(address.bytes.data(), &in6.sin6_addr, 16);
    if (!address.is_link_local()) continue;
    // A link-local address carries its interface's index as its scope.
    const uint32_t index = in6.sin6_scope_id != 0 ? in6.sin6_scope_id : if_nametoindex(entry->ifa_name);
    scopes.push_back(AllNodes(index));
  }
  freeifaddrs(interfaces);
  // The order of getifaddrs is not fixed; sorting lets RefreshMulticastScopes detect a change with
  // a plain comparison.
  std::sort(scopes.begin(), scopes.end());
  return scopes;
}

// A constructor that throws never gets its destructor run, so each failure path closes what was
// opened before it. errno is saved first because close may overwrite it.
InterfaceWatch::InterfaceWatch(std::atomic<bool>& refresh) : refresh_(refresh) {
  netlink_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (netlink_ < 0) throw errno;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_IPV6_IFADDR;
  if (bind(netlink_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    const int code = errno;
    close(netlink_);
    throw code;
  }
  stop_ = eventfd(0, EFD_CLOEXEC);
  if (stop_ < 0) {
    const int code = errno;
    close(netlink_);
    throw code;
  }
  // The thread starts last because Run reads both descriptors at once.
  try {
    thread_ = std::thread(&InterfaceWatch::Run, this);
  } catch (const std::system_error& error) {
    close(netlink_);
    close(stop_);
    throw error.code().value();
  }
  pthread_setname_np(thread_.native_handle(), "IPv6 Watch");
}

InterfaceWatch::~InterfaceWatch() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(stop_, &one, sizeof one);
  // Joining before the closes keeps Run from polling a descriptor that is already closed or
  // reused.
  thread_.join();
  close(netlink_);
  close(stop_);
}

void InterfaceWatch::Run() {
  pollfd fds[2] = {{netlink_, POLLIN, 0}, {stop_, POLLIN, 0}};
  char message[8192];
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;  // nothing left to watch with: the scopes are no longer refreshed on changes
    }
    // The stop event is tested first, so shutdown does not wait for pending netlink messages.
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    // The messages only say that something changed (an overrun says so too); the scan finds out what.
    while (recv(netlink_, message, sizeof message, MSG_DONTWAIT) > 0 || errno == ENOBUFS) {
    }
    refresh_.store(true);
  }
}

void StartMulticastScopeWatch() {
  MulticastScopes& scopes = GetNetWorld().multicast;
  if (scopes.watch == nullptr) {
    try {
      scopes.watch = std::make_unique<InterfaceWatch>(scopes.refresh);
    } catch (int code) {
      log::GetDefaultLogger()->Log(
          log::Level::Error,
          "NotifyIpInterfaceChange() call failed (error code {}), IPv6 multicast will not work reliably\n", code);
    }
  }
  // Set even when the watch failed, so the next step still makes the first scan.
  scopes.refresh.store(true);
}

void RefreshMulticastScopes() {
  MulticastScopes& scopes = GetNetWorld().multicast;
  // The flag is cleared before the scan: a change reported during the scan sets it again and
  // causes another scan on the next step.
  if (!scopes.refresh.exchange(false)) return;
  std::vector<IPv6Address> scanned = ScanMulticastScopes();
  if (scanned == scopes.current) return;
  scopes.current = std::move(scanned);
  // An enumerator that a callback destroys is not called after it.
  const std::vector<MulticastAddressEnumerator*> live = scopes.live;
  // The loop runs over a copy because callbacks may create or destroy enumerators; one created
  // here is first called at the next change.
  for (MulticastAddressEnumerator* enumerator : live) {
    if (std::find(scopes.live.begin(), scopes.live.end(), enumerator) != scopes.live.end())
      enumerator->callback_(scopes.current);
  }
}

void StopMulticastScopeWatch() { GetNetWorld().multicast.watch.reset(); }

void RequestMulticastRescan() { GetNetWorld().multicast.refresh.store(true); }

}  // namespace zt::net
