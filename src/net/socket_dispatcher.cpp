// The dispatcher's registrations and its pass.
#include "net/socket_dispatcher.h"

#include <algorithm>
#include <stdexcept>

#include "core/core.h"
#include "core/log.h"

namespace zt::net {
namespace {

constexpr uint32_t kKinds[3] = {kReadable, kWritable, kPollError};

}  // namespace

// What is registered for a socket while its request changes, so that a failure leaves the socket's stored
// request equal to what the poll and the descriptor lists hold: the descriptors of the old and the new
// request, held in place (every change of a request passes here, so it allocates nothing).
struct SocketDispatcher::Registered {
  explicit Registered(const PollRequest& request) {
    for (size_t i = 0; i < request.count; ++i) (*this)[request.entries[i].fd] |= request.entries[i].events;
  }
  Registered() = default;

  uint32_t& operator[](int fd) {
    for (size_t i = 0; i < count; ++i) {
      if (entries[i].fd == fd) return entries[i].events;
    }
    ZT_ASSERT(count < entries.size());
    entries[count] = {fd, 0};
    return entries[count++].events;
  }
  // The descriptors that still have events, by ascending descriptor.
  PollRequest Kept() const {
    PollRequest kept;
    int after = -1;
    for (size_t taken = 0; taken < count; ++taken) {
      const PollRequest::Entry* next = nullptr;
      for (size_t i = 0; i < count; ++i) {
        if (entries[i].fd > after && (next == nullptr || entries[i].fd < next->fd)) next = &entries[i];
      }
      after = next->fd;
      if (next->events != 0) kept.add(next->fd, next->events);
    }
    return kept;
  }

  std::array<PollRequest::Entry, 2 * PollRequest::kMaxEntries> entries{};
  size_t count = 0;
};

struct SocketDispatcher::WatchedSocket {
  Socket* socket = nullptr;  // the owner's
  bool removed = false;
  bool queued = false;  // in pending_
  PollRequest request;  // as registered
  bool in_timeout_queue = false;
  SocketCallbacks callbacks;
};

struct SocketDispatcher::WatchedServer {
  Server* server = nullptr;  // the owner's
  bool removed = false;
  ServerCallbacks callbacks;
};

SocketDispatcher::SocketDispatcher(std::unique_ptr<SocketPoll> poll, std::function<int64_t()> clock)
    : poll_(std::move(poll)), clock_(std::move(clock)) {}

SocketDispatcher::~SocketDispatcher() = default;

void SocketDispatcher::add_socket(Socket* socket, SocketCallbacks callbacks) {
  if (sockets_.contains(socket))
    throw std::logic_error("zt::net::SocketDispatcher::add_socket() called with a duplicate socket");
  ZT_ASSERT(callbacks.on_connect && callbacks.on_receive && callbacks.on_error);
  auto watched = std::make_shared<WatchedSocket>();
  watched->socket = socket;
  watched->callbacks = std::move(callbacks);
  sockets_.emplace(socket, watched);
  update_socket(watched);
}

void SocketDispatcher::remove_socket(Socket* socket) {
  const auto found = sockets_.find(socket);
  if (found == sockets_.end())
    throw std::logic_error("zt::net::SocketDispatcher::remove_socket() called with a unknown socket");
  const WatchedSocketPtr watched = found->second;
  watched->removed = true;
  if (watched->queued) {
    const auto at = std::find(pending_.begin(), pending_.end(), watched);
    if (at != pending_.end()) {
      if (in_pass_) {
        at->reset();
      } else {
        pending_.erase(at);
      }
    }
    watched->queued = false;
  }
  Registered ignored;
  for (size_t i = 0; i < watched->request.count; ++i)
    remove_interest(watched->request.entries[i].fd, watched, watched->request.entries[i].events, ignored);
  remove_timeout(watched);
  sockets_.erase(found);
}

void SocketDispatcher::signal_socket(Socket* socket) {
  const auto found = sockets_.find(socket);
  if (found == sockets_.end())
    throw std::logic_error("zt::net::SocketDispatcher::signal_socket() called with a unknown socket");
  update_socket(found->second);
}

void SocketDispatcher::add_server(Server* server, ServerCallbacks callbacks) {
  if (servers_.contains(server))
    throw std::logic_error("zt::net::SocketDispatcher::add_server() called with a duplicate server");
  ZT_ASSERT(callbacks.on_accept && callbacks.on_error);
  auto watched = std::make_shared<WatchedServer>();
  watched->server = server;
  watched->callbacks = std::move(callbacks);
  servers_.emplace(server, std::move(watched));
}

void SocketDispatcher::remove_server(Server* server) {
  const auto found = servers_.find(server);
  if (found == servers_.end())
    throw std::logic_error("zt::net::SocketDispatcher::remove_server() called with a unknown server");
  found->second->removed = true;
  servers_.erase(found);
}

void SocketDispatcher::queue(const WatchedSocketPtr& watched) {
  if (watched->queued) return;
  watched->queued = true;
  pending_.push_back(watched);
}

void SocketDispatcher::remove_timeout(const WatchedSocketPtr& watched) {
  if (!watched->in_timeout_queue) return;
  const auto [first, last] = timeouts_.equal_range(watched->request.deadline);
  for (auto at = first; at != last; ++at) {
    if (at->second == watched) {
      timeouts_.erase(at);
      break;
    }
  }
  watched->in_timeout_queue = false;
}

void SocketDispatcher::add_interest(int fd, const WatchedSocketPtr& watched, uint32_t events, Registered& registered) {
  auto& lists = descriptors_[fd];
  for (int kind = 0; kind < 3; ++kind) {
    if (!(events & kKinds[kind])) continue;
    std::vector<WatchedSocketPtr>& list = lists[kind];
    list.push_back(watched);
    if (list.size() == 1) {
      try {
        poll_->add(fd, kKinds[kind]);
      } catch (...) {
        list.pop_back();
        if (lists[0].empty() && lists[1].empty() && lists[2].empty()) descriptors_.erase(fd);
        throw;
      }
    }
    registered[fd] |= kKinds[kind];
  }
}

void SocketDispatcher::remove_interest(int fd, const WatchedSocketPtr& watched, uint32_t events,
                                       Registered& registered) {
  const auto found = descriptors_.find(fd);
  if (found == descriptors_.end()) return;
  auto& lists = found->second;
  for (int kind = 0; kind < 3; ++kind) {
    if (!(events & kKinds[kind])) continue;
    std::vector<WatchedSocketPtr>& list = lists[kind];
    const auto at = std::find(list.begin(), list.end(), watched);
    if (at == list.end()) continue;
    if (list.size() == 1) poll_->remove(fd, kKinds[kind]);
    list.erase(at);
    registered[fd] &= ~kKinds[kind];
  }
  if (lists[0].empty() && lists[1].empty() && lists[2].empty()) descriptors_.erase(found);
}

void SocketDispatcher::update_socket(const WatchedSocketPtr& watched) {
  const PollRequest next = watched->socket->poll_request();
  if (next.immediate) queue(watched);
  PollRequest& old = watched->request;

  // Only the descriptors and kinds that changed touch the poll.
  Registered registered(old);
  try {
    for (size_t i = 0; i < old.count; ++i) {
      const PollRequest::Entry& entry = old.entries[i];
      remove_interest(entry.fd, watched, entry.events & ~next.events_of(entry.fd), registered);
    }
    for (size_t i = 0; i < next.count; ++i) {
      const PollRequest::Entry& entry = next.entries[i];
      add_interest(entry.fd, watched, entry.events & ~old.events_of(entry.fd), registered);
    }
  } catch (...) {
    const PollRequest kept = registered.Kept();
    old.entries = kept.entries;
    old.count = kept.count;
    throw;
  }

  if (old.has_deadline && (!next.has_deadline || next.deadline != old.deadline)) remove_timeout(watched);
  if (next.has_deadline) {
    const bool same = old.has_deadline && next.deadline == old.deadline;
    if (!same || !watched->in_timeout_queue) {
      if (same) {
        log::GetDefaultLogger()->Log(log::Level::Verbose,
                                     "re-queueing timeout for zt::net::Socket {}, this is probably a bug in that "
                                     "socket class or in zt::net::SocketDispatcher!\n",
                                     static_cast<const void*>(watched->socket));
      }
      timeouts_.emplace(next.deadline, watched);
      watched->in_timeout_queue = true;
    }
  }
  old = next;
}

bool SocketDispatcher::handle(WatchedSocket& watched) {
  Socket& socket = *watched.socket;
  switch (socket.status()) {
    case Socket::Status::connecting:
      try {
        if (!socket.connect()) return false;
      } catch (const std::runtime_error& error) {
        watched.callbacks.on_error(error.what());
        return false;
      }
      watched.callbacks.on_connect();
      if (watched.removed) return false;
      [[fallthrough]];
    case Socket::Status::connected: {
      std::unique_ptr<NetBuffer> buffer;
      try {
        socket.flush();
        buffer = socket.recv();
      } catch (const std::runtime_error& error) {
        watched.callbacks.on_error(error.what());
        return false;
      }
      if (buffer == nullptr) return false;
      watched.callbacks.on_receive(buffer);
      return true;
    }
    case Socket::Status::closed:
      break;
  }
  return false;
}

bool SocketDispatcher::dispatch() {
  // However the pass ends, it leaves no null entries behind.
  struct PassScope {
    SocketDispatcher& dispatcher;
    explicit PassScope(SocketDispatcher& d) : dispatcher(d) { dispatcher.in_pass_ = true; }
    ~PassScope() {
      dispatcher.in_pass_ = false;
      std::erase(dispatcher.pending_, nullptr);
    }
  } pass(*this);

  for (SocketPoll::ReadyIterator& ready = poll_->poll(0); ready.valid(); ready.next()) {
    const auto found = descriptors_.find(ready.fd());
    if (found == descriptors_.end()) continue;
    for (int kind = 0; kind < 3; ++kind) {
      if (!(ready.events() & kKinds[kind])) continue;
      for (const WatchedSocketPtr& watched : found->second[kind]) queue(watched);
    }
  }

  const int64_t now = clock_();
  while (!timeouts_.empty() && timeouts_.begin()->first <= now) {
    const WatchedSocketPtr watched = timeouts_.begin()->second;
    timeouts_.erase(timeouts_.begin());
    watched->in_timeout_queue = false;
    queue(watched);
  }

  bool work = false;
  for (size_t i = 0; i < pending_.size(); ++i) {
    const WatchedSocketPtr watched = pending_[i];
    if (watched == nullptr) continue;
    const bool received = handle(*watched);
    if (watched->removed) continue;
    update_socket(watched);
    if (received) {
      // Its next receive comes in the next pass, whether or not the poll reports it.
      work = true;
    } else if (!watched->request.immediate) {
      watched->queued = false;
      pending_[i] = nullptr;
    }
  }

  // The servers of this pass, held apart from servers_ (a callback may remove one); the vector is kept
  // between passes, so that a pass allocates nothing for it.
  std::vector<std::shared_ptr<WatchedServer>> servers = std::move(servers_in_pass_);
  servers.clear();
  for (const auto& [server, watched] : servers_) servers.push_back(watched);
  struct KeepStorage {
    std::vector<std::shared_ptr<WatchedServer>>& from;
    std::vector<std::shared_ptr<WatchedServer>>& into;
    ~KeepStorage() {
      from.clear();
      into = std::move(from);
    }
  } keep{servers, servers_in_pass_};
  for (const std::shared_ptr<WatchedServer>& watched : servers) {
    if (watched->removed) continue;
    std::unique_ptr<Socket> accepted;
    try {
      accepted = watched->server->accept();
    } catch (const std::runtime_error& error) {
      watched->callbacks.on_error(error.what());
      continue;
    }
    if (accepted != nullptr) {
      work = true;
      watched->callbacks.on_accept(std::move(accepted));
    }
  }
  return work;
}

}  // namespace zt::net
