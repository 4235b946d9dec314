// The packet transfer of net_packet_transfer, made through the socket table: a script packet server and a
// script client socket in one process, and every packet the server receives delivered as an async
// networking event with its buffer, as a game's frames deliver them (ProcessNetwork, the async poll, then
// the collector's end-of-frame step, which frees the events' maps).
// Prints the CPU and wall time of the transfer as JSON; beside net_packet_transfer's figures it gives what
// the table, the buffers and the events cost per packet. The client writes through its transport as
// network_send_packet does, without the script call.
//
//   net_socket_table_transfer [packets] [payload bytes]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/gc_heap.h"
#include "core/runtime.h"
#include "files/files.h"
#include "net/net.h"
#include "net/socket_table.h"
#include "transfer_support.h"
#include "script/registry.h"
#include "script/vm.h"
#include "jobs/async_queue.h"
#include "stdlib/ds_structures.h"

namespace {

using namespace zt::net;
using namespace zt::net::bench;

long g_data_events = 0;
size_t g_data_bytes = 0;

void CountEvent(int32_t) {
  zt::GetCurrentAsyncPayload()->ForEach([](const zt::DSMapEntry& entry) {
    const zt::QXString* key = zt::ValueAsString(entry.key);
    if (key != nullptr && key->view() == "size") {
      ++g_data_events;
      g_data_bytes += static_cast<size_t>(zt::ValueToInt32(entry.value));
    }
  });
}

// The transports of the table's records.
std::vector<Socket*> TableSockets() {
  std::vector<Socket*> sockets;
  for (int32_t id = 0; id < SocketTable::kSlots; ++id) {
    const qxSocket* record = GetSocketTable().Find(id);
    if (record != nullptr && record->transport != nullptr) sockets.push_back(record->transport.get());
  }
  return sockets;
}

}  // namespace

int main(int argc, char** argv) {
  const long packets = argc > 1 ? std::atol(argv[1]) : 100000;
  const size_t payload = argc > 2 ? static_cast<size_t>(std::atol(argv[2])) : 1024;
  zt::RuntimeScope runtime;
  zt::InitScriptVM(0, false, 1);
  zt::GetAsyncHandlerList();
  zt::MakeNetWorld();
  zt::RegisterBuiltinFamily(zt::kBufferFamily);

  const int32_t server = CreateServer(0, 0, 4, false);
  const int32_t client_id = CreateSocket(0, 0);
  if (server < 0 || client_id < 0) return 1;
  qxSocket& client = *GetSocketTable().Find(client_id);
  const uint16_t port = GetSocketTable().Find(server)->server->local_address().port;
  // The handshake, untimed, as net_packet_transfer's.
  if (ConnectSocket(client, "127.0.0.1", port, false, false, "net_socket_table_transfer") != 0) return 1;

  const int64_t wall_start = SteadyClockNanoseconds();
  const double cpu_start = CpuSeconds();
  long sent = 0;
  const int64_t give_up = wall_start + int64_t{120} * 1000000000;
  while (g_data_bytes < static_cast<size_t>(packets) * payload && SteadyClockNanoseconds() < give_up) {
    if (client.transport != nullptr) SendUntilFull(*client.transport, GetSocketDispatcher(), sent, packets, payload);
    const size_t before = g_data_bytes;
    ProcessNetwork();
    zt::PollAsyncHandlers(CountEvent);
    zt::RunFrameGC();
    if (g_data_bytes == before) Wait(TableSockets());
  }
  PrintTransfer("packets", g_data_events, g_data_bytes, cpu_start, wall_start);
  zt::ShutdownScriptVM(true);
  return g_data_bytes != static_cast<size_t>(packets) * payload ? 1 : 0;
}
