// Hostname resolution over c-ares: the resolver, its shared context, and the channel with its thread and
// answer cache.
#include "net/hostname_resolver.h"

#include <ares.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/log.h"
#include "net/cares_service.h"
#include "net/event_socket.h"
#include "net/net_world.h"

namespace zt::net {

// A lookup's state, shared by the resolver and the lookup in flight.
struct HostnameResolver_cares::Context {
  // A deliberate ownership cycle: it keeps the context alive until Complete() breaks it, even if
  // the resolver is destroyed first.
  std::shared_ptr<Context> self;  // set while the lookup is in flight
  // Recursive because Complete() runs the callback with it held, and the callback may call the
  // resolver's getters, which lock it again.
  std::recursive_mutex mutex;
  // Cleared together with the callback when the resolver is destroyed, so a late answer reaches
  // nobody.
  HostnameResolver_cares* owner = nullptr;
  Callback callback;
  bool pending = true;
  // 4 or 6 once an address is known. 0 means either pending or failed; `pending` and `error_text`
  // tell the two apart.
  int32_t family = 0;
  uint32_t ipv4 = 0;
  IPv6Address ipv6;
  std::string error_text;
  std::mutex wait_mutex;
  std::condition_variable waiters;
};

namespace {

using Context = HostnameResolver_cares::Context;
using Clock = std::chrono::steady_clock;

struct Answer {
  int32_t family = 0;
  uint32_t ipv4 = 0;
  IPv6Address ipv6;
  std::string error_text;
};

// Stores the answer, calls the owner's callback (if the owner still lives) and wakes the waiters.
void Complete(const std::shared_ptr<Context>& context, const Answer& answer) {
  // Takes over the context's reference to itself, so that reference is dropped on return, after
  // the mutex is unlocked and the waiters are notified.
  std::shared_ptr<Context> keep;
  {
    const std::lock_guard lock(context->mutex);
    context->pending = false;
    context->family = answer.family;
    context->ipv4 = answer.ipv4;
    context->ipv6 = answer.ipv6;
    context->error_text = answer.error_text;
    if (context->callback) context->callback(context->owner);
    keep = std::move(context->self);
  }
  { const std::lock_guard lock(context->wait_mutex); }
  // Taking wait_mutex for a moment closes a gap: a waiter that has just seen `pending` as true
  // holds that mutex until it sleeps, so this notification cannot fall between its check and its
  // sleep. The context's own mutex is released first, because wait() takes the two in the opposite
  // order.
  context->waiters.notify_all();
}

// Leaves the family at 0, which is what succeeded() reads as failure.
Answer Failure(int status) {
  Answer answer;
  answer.error_text = ares_strerror(status);
  return answer;
}

}  // namespace

class CaresChannel {
 public:
  CaresChannel();
  ~CaresChannel();
  void Submit(std::string host, std::shared_ptr<Context> context);

 private:
  // A lookup still waiting in the queue, not yet known to c-ares.
  struct Request {
    std::string host;
    std::shared_ptr<Context> context;
  };
  // The argument handed through c-ares to OnAddrInfo. It carries its own copy of the host, which
  // becomes the cache key when the answer arrives.
  struct Lookup {
    CaresChannel* channel;
    std::string host;
    std::shared_ptr<Context> context;
  };
  struct CachedAnswer {
    Answer answer;
    // On the steady clock, so changes to the system time neither prolong nor shorten an answer's
    // life.
    Clock::time_point expires;
  };
  // The size at which expired answers are swept out, not a limit: entries still valid stay, and
  // the cache may grow past it.
  static constexpr size_t kCacheSweepSize = 256;

  void Run();
  void Start(Request& request);
  void Remember(const std::string& host, const Answer& answer, int ttl);
  static void OnSocketState(void* data, ares_socket_t fd, int readable, int writable);
  static void OnAddrInfo(void* data, int status, int timeouts, ares_addrinfo* result);

  ares_channel channel_ = nullptr;
  std::unique_ptr<EventSocket_eventfd> wake_;
  // Guards queue_ and stopping_, the state the resolver thread shares with its callers.
  std::mutex queue_mutex_;
  std::vector<Request> queue_;
  bool stopping_ = false;
  // Resolver thread only: the channel's sockets with the poll events c-ares wants, and the answer cache.
  std::map<int, short> sockets_;
  std::unordered_map<std::string, CachedAnswer> cache_;
  // Declared last, so every other member is initialised before the constructor starts the thread.
  std::thread thread_;
};

CaresChannel::CaresChannel() {
  const auto fail = [](const std::string& why) {
    return std::runtime_error("Unable to initialise c-ares DNS resolver (" + why + ")");
  };
  int status = ares_library_init(ARES_LIB_INIT_ALL);
  if (status != ARES_SUCCESS) throw fail(ares_strerror(status));
  ares_options options{};
  options.sock_state_cb = OnSocketState;
  // c-ares keeps this pointer, so the object must stay at one address for as long as the channel
  // is open.
  options.sock_state_cb_data = this;
  status = ares_init_options(&channel_, &options, ARES_OPT_SOCK_STATE_CB);
  if (status != ARES_SUCCESS) {
    ares_library_cleanup();
    throw fail(ares_strerror(status));
  }
  try {
    wake_ = std::make_unique<EventSocket_eventfd>();
    thread_ = std::thread(&CaresChannel::Run, this);
  } catch (const std::exception& error) {
    // A constructor that throws gets no destructor call, so the channel and the library are given
    // back here by hand.
    ares_destroy(channel_);
    ares_library_cleanup();
    throw fail(error.what());
  }
  pthread_setname_np(thread_.native_handle(), "DNS Resolver");
}

CaresChannel::~CaresChannel() {
  {
    const std::lock_guard lock(queue_mutex_);
    // Set before the signal, so that the thread finds it once it wakes.
    stopping_ = true;
  }
  wake_->signal();
  // After the join no other thread runs the channel, so the rest may touch the queue without the
  // lock and call c-ares from here.
  thread_.join();
  // These requests never reached c-ares, so destroying the channel would not complete them and
  // anyone waiting for them would wait forever.
  for (Request& request : queue_) Complete(request.context, Failure(ARES_EDESTRUCTION));
  queue_.clear();
  // Completes the lookups in flight as failed, on this thread.
  ares_destroy(channel_);
  ares_library_cleanup();
}

void CaresChannel::Submit(std::string host, std::shared_ptr<Context> context) {
  {
    const std::lock_guard lock(queue_mutex_);
    queue_.push_back({std::move(host), std::move(context)});
  }
  wake_->signal();
}

void CaresChannel::Run() {
  std::vector<pollfd> fds;
  std::vector<Request> batch;
  for (;;) {
    // Lowered before the queue is read, so that a request queued after the read raises it again.
    wake_->reset();
    {
      const std::lock_guard lock(queue_mutex_);
      if (stopping_) return;
      batch.swap(queue_);
    }
    // Runs without the queue lock: a cached answer calls its callback right here, and that
    // callback may submit another lookup, which takes the lock.
    for (Request& request : batch) Start(request);
    batch.clear();

    fds.clear();
    fds.push_back({wake_->fd(), POLLIN, 0});
    // The list is a snapshot. Processing one socket can make OnSocketState change sockets_, which
    // must not happen while that map is being walked.
    for (const auto& [fd, events] : sockets_) fds.push_back({fd, events, 0});
    timeval limit{};
    const timeval* next = ares_timeout(channel_, nullptr, &limit);
    // Without a pending time-out the wait is endless, until a socket or the wake-up descriptor is
    // ready. Microseconds round up, so 1500 become 2 ms; rounding down would wake the loop before
    // the time-out is due and make it spin.
    const int wait = next == nullptr ? -1 : static_cast<int>(next->tv_sec * 1000 + (next->tv_usec + 999) / 1000);
    if (::poll(fds.data(), fds.size(), wait) < 0) {
      // Interrupted: look again. Any other failure is the system's lack of resources: wait a little, so
      // that the time-outs still run without spinning.
      if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ares_process_fd(channel_, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
      continue;
    }

    bool any = false;
    // Entry 0 is the wake-up descriptor, which the reset at the top of the loop deals with.
    for (size_t i = 1; i < fds.size(); ++i) {
      const short revents = fds[i].revents;
      if (revents == 0) continue;
      any = true;
      // An error or hang-up counts as both readable and writable, so c-ares tries the socket and
      // meets the failure itself.
      const bool in = revents & (POLLIN | POLLERR | POLLHUP);
      const bool out = revents & (POLLOUT | POLLERR | POLLHUP);
      ares_process_fd(channel_, in ? fds[i].fd : ARES_SOCKET_BAD, out ? fds[i].fd : ARES_SOCKET_BAD);
    }
    // Time-outs and retries.
    if (!any) ares_process_fd(channel_, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
  }
}

void CaresChannel::Start(Request& request) {
  // A fresh answer completes the request without touching c-ares; an expired one is erased and
  // looked up anew.
  if (const auto cached = cache_.find(request.host); cached != cache_.end()) {
    if (Clock::now() < cached->second.expires) {
      Complete(request.context, cached->second.answer);
      return;
    }
    cache_.erase(cached);
  }
  ares_addrinfo_hints hints{};
  hints.ai_flags = 8;  // c-ares 1.18's ARES_AI_NUMERICSERV
  // Asks for IPv4 and IPv6 addresses alike; OnAddrInfo then takes the first one returned.
  hints.ai_family = AF_UNSPEC;
  // Owned by c-ares until OnAddrInfo takes it back. That may happen inside the call below, so
  // nothing here may use the lookup afterwards.
  auto* lookup = new Lookup{this, request.host, std::move(request.context)};
  ares_getaddrinfo(channel_, lookup->host.c_str(), "1", &hints, OnAddrInfo, lookup);
}

void CaresChannel::Remember(const std::string& host, const Answer& answer, int ttl) {
  const Clock::time_point now = Clock::now();
  if (cache_.size() >= kCacheSweepSize) std::erase_if(cache_, [now](const auto& entry) { return entry.second.expires <= now; });
  // A time to live of 3600 is kept for 300 seconds, one of 60 for 60.
  const int64_t seconds = std::min<int64_t>(ttl, CaresService::kCacheSeconds);
  cache_[host] = {answer, now + std::chrono::seconds(seconds)};
}

void CaresChannel::OnSocketState(void* data, ares_socket_t fd, int readable, int writable) {
  auto* channel = static_cast<CaresChannel*>(data);
  // c-ares no longer wants any event on this socket, so it must leave the poll set before its
  // descriptor number can be reused.
  if (!readable && !writable) {
    channel->sockets_.erase(fd);
  } else {
    channel->sockets_[fd] = static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
  }
}

void CaresChannel::OnAddrInfo(void* data, int status, int, ares_addrinfo* result) {
  // Takes ownership back from c-ares, so the lookup is freed on every path out.
  const std::unique_ptr<Lookup> lookup(static_cast<Lookup*>(data));
  Answer answer;
  int ttl = 0;
  if (status != ARES_SUCCESS) {
    answer = Failure(status);
  } else if (result == nullptr || result->nodes == nullptr) {
    answer = Failure(ARES_ENODATA);
  } else {
    // The first address alone, in c-ares's own order.
    const ares_addrinfo_node& node = *result->nodes;
    ttl = node.ai_ttl;
    if (node.ai_family == AF_INET6 && node.ai_addr != nullptr) {
      sockaddr_in6 in6;
      std::memcpy(&in6, node.ai_addr, sizeof in6);
      std::memcpy(answer.ipv6.bytes.data(), &in6.sin6_addr, 16);
      answer.ipv6.scope_id = in6.sin6_scope_id;
      answer.family = 6;
    } else if (node.ai_family == AF_INET && node.ai_addr != nullptr) {
      sockaddr_in in4;
      std::memcpy(&in4, node.ai_addr, sizeof in4);
      answer.ipv4 = ntohl(in4.sin_addr.s_addr);
      answer.family = 4;
    } else {
      answer.error_text = "Unrecognised address family in result";
    }
  }
  if (result != nullptr) ares_freeaddrinfo(result);
  // Failures and answers with a time to live of 0 are not remembered, so the next request for that
  // host asks again.
  if (answer.family != 0 && ttl > 0) lookup->channel->Remember(lookup->host, answer, ttl);
  Complete(lookup->context, answer);
}

CaresService::CaresService() = default;
CaresService::~CaresService() = default;

void CaresService::acquire() {
  const std::lock_guard lock(mutex_);
  if (channel_ == nullptr) {
    log::GetDefaultLogger()->Log(log::Level::Verbose, "Initialising c-ares DNS resolver...\n");
    // The reason is cleared as it is used, so only one opening fails.
    if (!fail_next_open.empty())
      throw std::runtime_error("Unable to initialise c-ares DNS resolver (" + std::exchange(fail_next_open, {}) + ")");
    channel_ = std::make_unique<CaresChannel>();
  }
  // Counted only after the channel is open: a failed opening throws before this, and the next user
  // tries again.
  ++users_;
}

void CaresService::release() {
  std::unique_ptr<CaresChannel> closing;
  {
    const std::lock_guard lock(mutex_);
    // The pointer is moved out under the lock, so a new user arriving meanwhile finds no channel
    // and opens another.
    if (--users_ == 0) closing = std::move(channel_);
  }
  // Outside the lock: the lookups it fails call their callbacks.
  closing.reset();
}

void CaresService::submit(std::string host, std::shared_ptr<Context> context) {
  // Reads channel_ without the lock, which holds because the caller's own use keeps the channel
  // from being closed.
  channel_->Submit(std::move(host), std::move(context));
}

// If acquire() throws, the object was never built and its destructor does not run, so the count
// stays balanced.
CaresUser::CaresUser() : service_(GetNetWorld().resolver_service.get()) { service_->acquire(); }
CaresUser::~CaresUser() { service_->release(); }

IPv6Address HostnameResolver::result_ipv6_mapped() {
  // Checked first, because a pending request has family 0 too and would otherwise be reported as
  // failed.
  if (!is_complete())
    throw std::logic_error("zt::net::HostnameResolver::result_ipv6_mapped() called for a pending request");
  if (!succeeded()) throw std::logic_error("zt::net::HostnameResolver::result_ipv6_mapped() called for a failed request");
  return family() == 4 ? ipv4_mapped(result_ipv4()) : result_ipv6();
}

std::unique_ptr<HostnameResolver> HostnameResolver_cares::create(std::string_view host, Callback callback) {
  std::unique_ptr<HostnameResolver_cares> resolver(new HostnameResolver_cares());
  auto context = std::make_shared<Context>();
  context->owner = resolver.get();
  context->callback = std::move(callback);
  context->self = context;
  // Set before the lookup begins, since the callback may run at once and reach the context through
  // the resolver's getters.
  resolver->context_ = context;

  // An IPv6 literal needs no lookup and keeps its scope. Its callback runs on this thread, before
  // create() has returned the resolver. Everything else, dotted IPv4 included, goes to the
  // resolver thread.
  std::optional<IPv6Address> literal;
  try {
    literal.emplace(host);
  } catch (const bad_address&) {
  }
  if (literal) {
    Answer answer;
    answer.family = 6;
    answer.ipv6 = *literal;
    Complete(context, answer);
  } else {
    resolver->user_.service().submit(std::string(host), std::move(context));
  }
  return resolver;
}

HostnameResolver_cares::~HostnameResolver_cares() {
  if (context_ == nullptr) return;  // creation failed before the lookup began
  {
    // Waits for a callback running on another thread to finish; once the lock is released, none
    // can start.
    const std::lock_guard lock(context_->mutex);
    context_->owner = nullptr;
    context_->callback = nullptr;
  }
  context_.reset();
}

bool HostnameResolver_cares::is_complete() {
  const std::lock_guard lock(context_->mutex);
  return !context_->pending;
}

bool HostnameResolver_cares::succeeded() {
  const std::lock_guard lock(context_->mutex);
  return context_->family != 0;
}

std::string HostnameResolver_cares::error_text() {
  const std::lock_guard lock(context_->mutex);
  return context_->error_text;
}

int32_t HostnameResolver_cares::family() {
  const std::lock_guard lock(context_->mutex);
  return context_->family;
}

uint32_t HostnameResolver_cares::result_ipv4() {
  const std::lock_guard lock(context_->mutex);
  // A failed request also has family 0, so the error text is checked first to keep it apart from
  // one still pending.
  if (!context_->error_text.empty())
    throw std::logic_error("zt::net::HostnameResolver::result_ipv4() called for a failed request");
  if (context_->family == 6) throw std::logic_error("zt::net::HostnameResolver::result_ipv4() called for an IPv6 result");
  if (context_->family == 0)
    throw std::logic_error("zt::net::HostnameResolver::result_ipv4() called for an incomplete request");
  return context_->ipv4;
}

IPv6Address HostnameResolver_cares::result_ipv6() {
  const std::lock_guard lock(context_->mutex);
  if (!context_->error_text.empty())
    throw std::logic_error("zt::net::HostnameResolver::result_ipv6() called for a failed request");
  if (context_->family == 4) throw std::logic_error("zt::net::HostnameResolver::result_ipv6() called for an IPv4 result");
  if (context_->family == 0)
    throw std::logic_error("zt::net::HostnameResolver::result_ipv6() called for an incomplete request");
  return context_->ipv6;
}

void HostnameResolver_cares::wait() {
  Context& context = *context_;
  std::unique_lock lock(context.wait_mutex);
  context.waiters.wait(lock, [&context] {
    const std::lock_guard state(context.mutex);
    return !context.pending;
  });
}

void StartHostnameResolution() {
  NetWorld& world = GetNetWorld();
  // A repeated call changes nothing, so the world holds at most one use of the service.
  if (world.resolver_hold) return;
  try {
    world.resolver_hold.emplace();
  } catch (const std::runtime_error& error) {
    // A failure is logged, not passed on, and leaves the hold empty, so a later call tries again.
    log::LogError("Error initialising c-ares DNS resolver: {}\n", error.what());
  }
}

// Gives up only this hold; the channel stays open while any resolver still uses it.
void StopHostnameResolution() { GetNetWorld().resolver_hold.reset(); }

}  // namespace zt::net
