// One process echoes WebSocket messages over loopback: our client (WebSocket_Client, masking every frame) sends
// MESSAGES binary messages of BYTES bytes to our server transport (WebSocket_Transport over an accepted
// TCPSocket_Posix), which sends each back; both are driven by one dispatcher, which waits on the sockets'
// descriptors between passes that did no work, as a game waits for its next frame. Prints the CPU and wall
// time from the upgrade to the last echo as JSON. websocket_bench.py runs it beside python3-websockets and
// node's ws package doing the same.
//
//   net_websocket_echo [messages] [bytes]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "net/net.h"
#include "transfer_support.h"

namespace {

using namespace zt::net;
using namespace zt::net::bench;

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
    SendUntilFull(client, dispatcher, sent, messages, bytes);
    PassOrWait(dispatcher, client, accepted.get());
  }
  PrintTransfer("messages", echoed, echoed_bytes, cpu_start, wall_start);
  return failed || echoed_bytes != static_cast<size_t>(messages) * bytes ? 1 : 0;
}
