// Fuzzes the WebSocket server transport with sequences of well-formed frames: any opcode, FIN or not, masked or
// not, payloads up to past the message limit, control frames among fragments, cut into chunks of any size and
// read the way the dispatcher reads (again while the transport asks to be called at once). Every message the
// transport hands over, every pong it sends and the close it ends with must be what an independent reading of
// the same frames finds.
//
//   cmake --build build/fuzz --target net_websocket_frames_fuzz
//   build/fuzz/tests/net/net_websocket_frames_fuzz -max_total_time=300 /tmp/frames tests/net/fuzz/websocket_frames_corpus
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/websocket_transport.h"
#include "scripted_stream.h"

namespace {

using zt::net::NetBuffer;
using zt::net::testing::ScriptedStream;
using Bytes = std::vector<uint8_t>;

void Check(bool holds) {
  if (!holds) std::abort();
}

Bytes Frame(uint8_t first, const Bytes& payload, const uint8_t* key) {
  Bytes frame = {first};
  const uint8_t mask = key != nullptr ? 0x80 : 0;
  const uint64_t n = payload.size();
  if (n < 126) {
    frame.push_back(static_cast<uint8_t>(mask | n));
  } else if (n < 65536) {
    frame.insert(frame.end(), {static_cast<uint8_t>(mask | 126), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  } else {
    frame.push_back(mask | 127);
    for (int i = 7; i >= 0; --i) frame.push_back(static_cast<uint8_t>(n >> (8 * i)));
  }
  if (key != nullptr) frame.insert(frame.end(), key, key + 4);
  for (size_t i = 0; i < payload.size(); ++i) frame.push_back(payload[i] ^ (key != nullptr ? key[i % 4] : 0));
  return frame;
}

// What the frames mean, read independently: whole messages, pongs owed, and how the connection ends.
struct Reading {
  uint64_t limit = 0;
  Bytes assembling;
  std::deque<Bytes> messages;
  Bytes outgoing;  // the pongs and the final close, as the transport must write them
  bool ended = false;

  void Close(uint16_t code) {
    outgoing.insert(outgoing.end(), {0x88, 2, static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)});
    ended = true;
  }
  void Take(uint8_t first, const Bytes& payload) {
    if (ended) return;
    const uint8_t opcode = first & 0x0F;
    const bool fin = (first & 0x80) != 0;
    if (opcode & 0x08) {
      if (payload.size() > 125 || !fin) return Close(1002);
      if (payload.size() > limit) return Close(1009);
      if (opcode == 8) {
        outgoing.insert(outgoing.end(), {0x88, static_cast<uint8_t>(std::min<size_t>(payload.size(), 2))});
        outgoing.insert(outgoing.end(), payload.begin(), payload.begin() + std::min<size_t>(payload.size(), 2));
        ended = true;
      } else if (opcode == 9) {
        outgoing.insert(outgoing.end(), {0x8A, static_cast<uint8_t>(payload.size())});
        outgoing.insert(outgoing.end(), payload.begin(), payload.end());
      }
      return;
    }
    if (payload.size() > limit - assembling.size()) return Close(1009);
    if (opcode > 2) return;  // an unknown data opcode is dropped
    assembling.insert(assembling.end(), payload.begin(), payload.end());
    if (fin) messages.push_back(std::exchange(assembling, {}));
  }
};

const std::string kRequest =
    "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const uint64_t limit = input.ConsumeIntegralInRange<uint64_t>(1, 70000);
  auto script = std::make_shared<ScriptedStream::Script>();
  zt::net::WebSocket_Transport transport(std::make_unique<ScriptedStream>(script), std::nullopt,
                                         [] { return int64_t{0}; }, limit);
  script->incoming.assign(kRequest.begin(), kRequest.end());
  Check(!transport.connect() && transport.connect());
  script->outgoing.clear();

  Reading reading;
  reading.limit = limit;
  Bytes stream;
  while (input.remaining_bytes() > 0) {
    // Mostly fragments and pings with FIN set, now and then what ends the connection.
    static constexpr uint8_t kOpcodes[] = {0, 0, 0, 0, 0, 1, 1, 2, 2, 9, 9, 10, 8, 3, 11, 0};
    const uint8_t opcode = kOpcodes[input.ConsumeIntegralInRange<size_t>(0, 15)];
    const bool control = (opcode & 0x08) != 0;
    const bool fin = control ? input.ConsumeIntegralInRange<int>(0, 15) != 0 : input.ConsumeBool();
    const uint8_t first = static_cast<uint8_t>((fin ? 0x80 : 0) | opcode);
    const size_t length = input.ConsumeIntegralInRange<int>(0, 15) == 0 ? input.ConsumeIntegralInRange<size_t>(0, 70001)
                                                                        : input.ConsumeIntegralInRange<size_t>(0, 130);
    Bytes payload = input.ConsumeBytes<uint8_t>(length);
    payload.resize(length, 0x5A);
    uint8_t key[4] = {};
    const bool masked = input.ConsumeBool();
    for (uint8_t& k : key) k = input.ConsumeIntegral<uint8_t>();
    const Bytes frame = Frame(first, payload, masked ? key : nullptr);
    stream.insert(stream.end(), frame.begin(), frame.end());
    reading.Take(first, payload);
  }

  // The stream in chunks, read after each as the dispatcher reads: again while a call is asked for at once.
  FuzzedDataProvider cuts(data, size);
  size_t fed = 0;
  bool closed = false;
  std::deque<Bytes> received;
  while (fed < stream.size() && !closed) {
    const size_t chunk = std::min(stream.size() - fed, cuts.ConsumeIntegralInRange<size_t>(1, 1 << 17));
    script->incoming.insert(script->incoming.end(), stream.begin() + static_cast<ptrdiff_t>(fed),
                            stream.begin() + static_cast<ptrdiff_t>(fed + chunk));
    fed += chunk;
    try {
      do {
        while (std::unique_ptr<NetBuffer> message = transport.recv())
          received.emplace_back(message->data.begin(), message->data.end());
      } while (transport.poll_request().immediate);
    } catch (const std::runtime_error& error) {
      Check(std::string(error.what()) == "WebSocket connection closed");
      closed = true;
    }
  }
  Check(closed == reading.ended);
  Check(received == reading.messages);
  Check(script->outgoing == reading.outgoing);
  // The transport never asks the stream for more than one frame.
  Check(script->largest_unserved <= limit + 14);
  return 0;
}
