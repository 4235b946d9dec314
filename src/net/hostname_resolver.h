// Host names turned into one IP address off the main thread. IPv6 literals are answered at once; everything
// else goes to c-ares on the resolver thread, which calls the completion callback there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "net/address.h"
#include "net/system_errors.h"

namespace zt::net {

class HostnameResolver {
 public:
  virtual ~HostnameResolver() = default;
  // Finished, successfully or not.
  virtual bool is_complete() = 0;
  // A result is present (family not 0).
  virtual bool succeeded() = 0;
  // Why the lookup failed; empty otherwise.
  virtual std::string error_text() = 0;
  // 0 (none yet, or failed), 4 or 6.
  virtual int32_t family() = 0;
  // std::logic_error when failed, IPv6 or incomplete, tested in that order.
  virtual uint32_t result_ipv4() = 0;
  // std::logic_error when failed, IPv4 or incomplete, tested in that order.
  virtual IPv6Address result_ipv6() = 0;
  // Blocks the calling thread until the lookup has finished.
  virtual void wait() = 0;

  // The result as sockets connect and send to it: an IPv4 result IPv4-mapped, an IPv6 one with its scope.
  // std::logic_error while pending or when failed.
  IPv6Address result_ipv6_mapped();
};

class CaresService;

// Holds the process's c-ares channel open: the first user opens it (std::runtime_error when that fails),
// the last one closes it, failing the lookups still in flight. Main thread.
class CaresUser {
 public:
  CaresUser();
  ~CaresUser();
  CaresUser(const CaresUser&) = delete;
  CaresUser& operator=(const CaresUser&) = delete;
  CaresService& service() { return *service_; }

 private:
  SocketLibraryUser socket_library_;
  CaresService* service_;
};

class HostnameResolver_cares final : public HostnameResolver {
 public:
  // Runs once, when the lookup completes, on the resolver thread (or at once on the creating thread for an
  // IPv6 literal), under the resolver's lock: it must be short and thread-safe. Never runs after the
  // resolver is destroyed.
  using Callback = std::function<void(HostnameResolver*)>;
  struct Context;

  // Starts the lookup of `host`; the callback may be empty. std::runtime_error when the channel cannot open.
  static std::unique_ptr<HostnameResolver> create(std::string_view host, Callback callback);
  ~HostnameResolver_cares() override;

  bool is_complete() override;
  bool succeeded() override;
  std::string error_text() override;
  int32_t family() override;
  uint32_t result_ipv4() override;
  IPv6Address result_ipv6() override;
  void wait() override;

 private:
  HostnameResolver_cares() = default;

  CaresUser user_;
  // Shared with the lookup in flight, which may outlive the resolver.
  std::shared_ptr<Context> context_;
};

// The program's hooks: start-up opens the channel for the whole run (a failure is logged and start-up goes
// on), shutdown gives it back.
void StartHostnameResolution();
void StopHostnameResolution();

}  // namespace zt::net
