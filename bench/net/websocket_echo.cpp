// One process echoes WebSocket messages over loopback: our client (WebSocket_Client, masking every frame) sends
// MESSAGES binary messages of BYTES bytes to our server transport (WebSocket_Transport over an accepted
// TCPSocket_Posix), which sends each back; both are driven by one dispatcher, which waits on the sockets'
// descriptors between passes that did no work, as a game waits for its next frame. Prints the CPU and wall
// time from the upgrade to the last echo as JSON. websocket_bench.py runs it beside python3-websockets and
// node's ws package doing the same.
//
//   net_websocket_echo [messages] [bytes]
#include <poll.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "net/net.h"

namespace {

using namespace zt::net;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool WaitsToWrite(Socket& socket) {
  const PollRequest request = socket.poll_request();
  for (size_t i = 0; i < request.count; ++i) {
    if (request.entries[i].events & kWritable) return true;
  }
  return false;
}

// Waits up to 10 ms for any descriptor the sockets wait on.
void Wait(const std::vector<Socket*>& sockets) {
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

}  // namespace

int main(int argc, char** argv) {
  const long messages = argc > 1 ? std::atol(argv[1]) : 100000;
  const size_t bytes = argc > 2 ? static_cast<size_t>(std::atol(argv[2])) : 1024;
  zt::RuntimeScope runtime;
  Address local;
  local.host = "127.0.0.1";
  const std::unique_ptr<Server> server = create_tcp_server(local);
  SocketDispatcher dispatcher(std::make_unique<SocketPoll_poll>(), SteadyClockNanoseconds);

  std::unique_ptr<WebSocket_Transport> accepted;
  bool failed = false;
  const auto on_error = [&failed](const std::string& error) {
    std::fprintf(stderr, "%s\n", error.c_str());
    failed = true;
  };
  dispatcher.add_server(server.get(), {[&](std::unique_ptr<Socket> socket) {
                                         accepted = std::make_unique<WebSocket_Transport>(std::move(socket), std::nullopt,
                                                                                          SteadyClockNanoseconds);
                                         WebSocket_Transport* echo = accepted.get();
                                         dispatcher.add_socket(echo, {[] {},
                                                                      [&dispatcher, echo](std::unique_ptr<NetBuffer>& message) {
                                                                        if (!echo->send(std::move(message)))
                                                                          dispatcher.signal_socket(echo);
                                                                      },
                                                                      on_error});
                                       },
                                       on_error});

  const Address remote("ws://127.0.0.1:" + std::to_string(server->local_address().port) + "/", Address::Protocol::ws);
  WebSocket_Client client(remote, {}, std::nullopt);
  bool connected = false;
  long echoed = 0;
  size_t echoed_bytes = 0;
  dispatcher.add_socket(&client, {[&connected] { connected = true; },
                                  [&](std::unique_ptr<NetBuffer>& message) {
                                    ++echoed;
                                    echoed_bytes += message->size();
                                  },
                                  on_error});

  // The upgrade, untimed: the peers start their clocks once connected too.
  while (!connected && !failed) {
    if (!dispatcher.dispatch()) Wait({&client});
  }
  const int64_t wall_start = SteadyClockNanoseconds();
  const double cpu_start = CpuSeconds();
  long sent = 0;
  while (echoed < messages && !failed) {
    if (sent < messages && !WaitsToWrite(client)) {
      // Writes until the system's buffer is full, then waits for it to drain.
      while (sent < messages) {
        ++sent;
        if (!client.send(std::make_unique<NetBuffer>(bytes))) break;
      }
      dispatcher.signal_socket(&client);
    }
    if (!dispatcher.dispatch()) {
      std::vector<Socket*> sockets = {&client};
      if (accepted != nullptr) sockets.push_back(accepted.get());
      Wait(sockets);
    }
  }
  const double cpu = CpuSeconds() - cpu_start;
  const double wall = static_cast<double>(SteadyClockNanoseconds() - wall_start) / 1e9;
  std::printf("{\"messages\": %ld, \"bytes\": %zu, \"cpu_seconds\": %.4f, \"wall_seconds\": %.4f}\n", echoed,
              echoed_bytes, cpu, wall);
  return failed || echoed_bytes != static_cast<size_t>(messages) * bytes ? 1 : 0;
}
