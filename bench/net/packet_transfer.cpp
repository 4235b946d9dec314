// One process sends 100,000 packets of 1 KiB from a packet-transport client to a packet-transport server over
// loopback TCP, both driven by one dispatcher, and prints the CPU and wall time of the transfer as JSON.
// Between passes that did no work it waits on the sockets' descriptors, as a game waits for its next frame.
// packet_bench.py runs it beside node's net module doing the same framing.
//
//   net_packet_transfer [packets] [payload bytes]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "net/net.h"
#include "transfer_support.h"

using namespace zt::net;
using namespace zt::net::bench;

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
    if (connected) SendUntilFull(client, dispatcher, sent, packets, payload);
    PassOrWait(dispatcher, client, accepted.get());
  }
  PrintTransfer("packets", received, received_bytes, cpu_start, wall_start);
  return failed || received_bytes != static_cast<size_t>(packets) * payload ? 1 : 0;
}
