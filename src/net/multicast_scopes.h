// IPv6 multicast scopes: one link-local all-nodes group (ff02::1) per interface that has a link-local
// address, kept sorted and up to date by a per-step rescan whenever the system reports an address change,
// and pushed to every live enumerator.
#pragma once

#include <functional>
#include <vector>

#include "net/address.h"

namespace zt::net {

class MulticastAddressEnumerator {
 public:
  using ChangeCallback = std::function<void(const std::vector<IPv6Address>&)>;

  virtual ~MulticastAddressEnumerator();
  MulticastAddressEnumerator(const MulticastAddressEnumerator&) = delete;
  MulticastAddressEnumerator& operator=(const MulticastAddressEnumerator&) = delete;

  // The current scope list, sorted.
  virtual std::vector<IPv6Address> addresses() = 0;

 protected:
  // Joins the live enumerators at the front: the newest is told of a change first. Main thread.
  explicit MulticastAddressEnumerator(ChangeCallback callback);

 private:
  friend void RefreshMulticastScopes();
  std::vector<MulticastAddressEnumerator*>* live_;
  ChangeCallback callback_;
};

class MulticastAddressEnumerator_netlink final : public MulticastAddressEnumerator {
 public:
  explicit MulticastAddressEnumerator_netlink(ChangeCallback callback);
  std::vector<IPv6Address> addresses() override;
};

// The system's interfaces now: ff02::1 scoped to each interface with a link-local address, once per such
// address, sorted. A failure is logged and gives an empty list.
std::vector<IPv6Address> ScanMulticastScopes();

// The program's hooks. Start: watch the system's address changes (a failure is logged) and ask for a first
// scan. Every step: rescan when asked to, and tell every live enumerator when the list changed. Shutdown:
// stop watching.
void StartMulticastScopeWatch();
void RefreshMulticastScopes();
void StopMulticastScopeWatch();
// Asks the next step to rescan, as an address change does.
void RequestMulticastRescan();

}  // namespace zt::net
