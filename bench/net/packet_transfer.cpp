// One process sends 100,000 packets of 1 KiB from a packet-transport client to a packet-transport server over
// loopback TCP, both driven by one dispatcher, and prints the CPU and wall time of the transfer as JSON.
// Between passes that did no work it waits on the sockets' descriptors, as a game waits for its next frame.
// packet_bench.py runs it beside node's net module doing the same framing.
//
//   net_packet_transfer [packets] [payload bytes]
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

// Unsent bytes are queued: the dispatcher flushes them once the socket is writable.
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
  const long packets = argc > 1 ? std::atol(argv[1]) : 100000;
  const size_t payload = argc > 2 ? static_cast<size_t>(std::atol(argv[2])) : 1024;
  zt::RuntimeScope runtime;
  Address local;
  local.host = "127.0.0.1";
  const std::unique_ptr<Server> server = create_tcp_server(local);
  SocketDispatcher dispatcher(std::make_unique<SocketPoll_poll>(), SteadyClockNanoseconds);

  std::unique_ptr<ZTK_Transport> accepted;
  long received = 0;
  size_t received_bytes = 0;
  bool failed = false;
  const auto on_error = [&failed](const std::string& error) {
    std::fprintf(stderr, "%s\n", error.c_str());
    failed = true;
  };
  dispatcher.add_server(server.get(), {[&](std::unique_ptr<Socket> socket) {
                                         accepted = std::make_unique<ZTK_Transport>(std::move(socket), true, std::nullopt,
                                                                                    SteadyClockNanoseconds);
                                         dispatcher.add_socket(accepted.get(),
                                                               {[] {},
                                                                [&](std::unique_ptr<NetBuffer>& packet) {
                                                                  ++received;
                                                                  received_bytes += packet->size();
                                                                },
                                                                on_error});
                                       },
                                       on_error});

  Address remote = local;
  remote.port = server->local_address().port;
  ZTK_Transport client(std::make_unique<TCPSocket_Posix>(remote, std::nullopt), false, std::nullopt,
                       SteadyClockNanoseconds);
  bool connected = false;
  dispatcher.add_socket(&client, {[&connected] { connected = true; }, [](std::unique_ptr<NetBuffer>&) {}, on_error});

  // The handshake, untimed: node's side starts its clock once connected too.
  while (!connected && !failed) {
    if (!dispatcher.dispatch()) Wait({&client});
  }
  const int64_t wall_start = SteadyClockNanoseconds();
  const double cpu_start = CpuSeconds();
  long sent = 0;
  while (received < packets && !failed) {
    if (connected && !WaitsToWrite(client)) {
      // Writes until the system's buffer is full, then waits for it to drain.
      while (sent < packets) {
        ++sent;
        if (!client.send(std::make_unique<NetBuffer>(payload))) break;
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
  std::printf("{\"packets\": %ld, \"bytes\": %zu, \"cpu_seconds\": %.4f, \"wall_seconds\": %.4f}\n", received,
              received_bytes, cpu, wall);
  return failed || received_bytes != static_cast<size_t>(packets) * payload ? 1 : 0;
}
