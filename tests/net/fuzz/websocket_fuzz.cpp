// Fuzzes the WebSocket upgrade parsers and frame reader over a scripted stream: the server transport fed a
// hostile client's request and frames, and the client fed a hostile server's response, in chunks of any size.
// Runtime and logic errors are the expected refusals. A crash is any other exception, a sanitizer report, a
// receive size asked of the stream beyond what it buffers and one frame header and the message limit, or a
// message over the limit.
//
//   cmake --build build/fuzz --target net_websocket_fuzz
//   build/fuzz/tests/net/net_websocket_fuzz -max_total_time=300 /tmp/ws_corpus tests/net/fuzz/websocket_corpus
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "net/websocket_client.h"
#include "net/websocket_transport.h"
#include "scripted_stream.h"

namespace {

using zt::net::NetBuffer;
using zt::net::Socket;
using zt::net::testing::ScriptedStream;

void Check(bool holds) {
  if (!holds) std::abort();
}

// Feeds the rest of the input in chunks, calling `step` after each; stops at the first refusal.
template <class Step>
void Feed(FuzzedDataProvider& input, ScriptedStream::Script& script, Step&& step) {
  try {
    while (input.remaining_bytes() > 0) {
      const size_t chunk = input.ConsumeIntegralInRange<size_t>(1, 4096);
      const std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(chunk);
      script.incoming.insert(script.incoming.end(), bytes.begin(), bytes.end());
      step();
    }
    step();
  } catch (const std::runtime_error&) {
  } catch (const std::logic_error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const bool as_server = input.ConsumeBool();
  const uint64_t max_message = input.ConsumeIntegralInRange<uint64_t>(1, 4096);
  auto script = std::make_shared<ScriptedStream::Script>();
  if (as_server) {
    zt::net::WebSocket_Transport transport(std::make_unique<ScriptedStream>(script), std::nullopt,
                                           [] { return int64_t{0}; }, max_message);
    Feed(input, *script, [&] {
      if (!transport.connect()) return;
      while (std::unique_ptr<NetBuffer> message = transport.recv()) Check(message->size() <= max_message);
    });
  } else {
    script->status = Socket::Status::connecting;
    zt::net::Address address("ws://example.com/", zt::net::Address::Protocol::ws);
    zt::net::WebSocket_Client client(address, {}, std::nullopt, std::make_unique<ScriptedStream>(script), max_message);
    Feed(input, *script, [&] {
      if (!client.connect()) return;
      while (std::unique_ptr<NetBuffer> message = client.recv()) Check(message->size() <= max_message);
    });
  }
  Check(script->largest_unserved <= std::max<size_t>(max_message + 14, zt::net::kWebSocketMaxHeaderBlock));
  return 0;
}
