// What the transfer benches share: the process's CPU time, whether a socket waits to write, and the wait
// between dispatch passes that did no work, as a game waits for its next frame.
#pragma once

#include <poll.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "net/net.h"

namespace zt::net::bench {

inline double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Unsent bytes are queued: the dispatcher flushes them once the socket is writable.
inline bool WaitsToWrite(Socket& socket) {
  const PollRequest request = socket.poll_request();
  for (size_t i = 0; i < request.count; ++i) {
    if (request.entries[i].events & kWritable) return true;
  }
  return false;
}

// Waits up to 10 ms for any descriptor the sockets wait on; not at all when one asks to be called at once.
inline void Wait(const std::vector<Socket*>& sockets) {
  std::vector<pollfd> entries;
  for (Socket* socket : sockets) {
    const PollRequest request = socket->poll_request();
    if (request.immediate) return;
    for (size_t i = 0; i < request.count; ++i) {
      short events = 0;
      if (request.entries[i].events & kReadable) events |= POLLIN;
      if (request.entries[i].events & kWritable) events |= POLLOUT;
      entries.push_back({request.entries[i].fd, events, 0});
    }
  }
  ::poll(entries.data(), entries.size(), 10);
}

// Sends messages of `bytes` zero bytes until `total` are sent or the system's buffer is full; the dispatcher
// flushes the rest once the socket is writable.
inline void SendUntilFull(Socket& socket, SocketDispatcher& dispatcher, long& sent, long total, size_t bytes) {
  if (sent >= total || WaitsToWrite(socket)) return;
  while (sent < total) {
    ++sent;
    if (!socket.send(std::make_unique<NetBuffer>(bytes))) break;
  }
  dispatcher.signal_socket(&socket);
}

// One pass; after a pass that did no work, the wait for the client's and (once there) the server side's
// descriptors.
inline void PassOrWait(SocketDispatcher& dispatcher, Socket& client, Socket* accepted) {
  if (dispatcher.dispatch()) return;
  std::vector<Socket*> sockets = {&client};
  if (accepted != nullptr) sockets.push_back(accepted);
  Wait(sockets);
}

// The transfer's figures as one JSON line: `unit` names what was counted.
inline void PrintTransfer(const char* unit, long count, size_t bytes, double cpu_start, int64_t wall_start) {
  const double cpu = CpuSeconds() - cpu_start;
  const double wall = static_cast<double>(SteadyClockNanoseconds() - wall_start) / 1e9;
  std::printf("{\"%s\": %ld, \"bytes\": %zu, \"cpu_seconds\": %.4f, \"wall_seconds\": %.4f}\n", unit, count, bytes,
              cpu, wall);
}

}  // namespace zt::net::bench
