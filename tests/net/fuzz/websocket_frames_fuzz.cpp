// Fuzzes the WebSocket server transport with sequences of well-formed frames: any opcode, FIN or not, payloads
// up to past the message limit, text whose characters run across fragments, control frames among fragments,
// and now and then what breaks the protocol (an unmasked frame, reserved bits, a continuation out of place, a
// byte that no UTF-8 text holds, a close code not to be sent), cut into chunks of any size and read the way the
// dispatcher reads (again while the transport asks to be called at once). Every message the transport hands
// over, every pong it sends and the close it ends with must be what an independent reading of the same frames
// finds.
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

// Whether the bytes are UTF-8 text, decoded one code point at a time; with `prefix`, whether they could begin
// one (a last character cut short counts when some continuation bytes would complete it).
bool IsUtf8(const Bytes& bytes, size_t from, bool prefix, size_t* boundary) {
  size_t i = from;
  while (i < bytes.size()) {
    const uint8_t lead = bytes[i];
    size_t n = 1;
    uint32_t point = lead;
    if (lead >= 0x80) {
      if ((lead & 0xE0) == 0xC0) {
        n = 2, point = lead & 0x1F;
      } else if ((lead & 0xF0) == 0xE0) {
        n = 3, point = lead & 0x0F;
      } else if ((lead & 0xF8) == 0xF0) {
        n = 4, point = lead & 0x07;
      } else {
        return false;
      }
    }
    if (i + n > bytes.size()) {
      if (!prefix) return false;
      // Every range a continuation byte may take holds 0x80, 0x90 or 0xA0.
      const size_t missing = i + n - bytes.size();
      for (size_t choice = 0; choice < size_t{1} << (2 * missing); ++choice) {
        Bytes completed(bytes.begin() + static_cast<ptrdiff_t>(i), bytes.end());
        for (size_t k = 0; k < missing; ++k) {
          const size_t pick = (choice >> (2 * k)) & 3;
          completed.push_back(pick == 0 ? 0x80 : pick == 1 ? 0x90 : 0xA0);
        }
        if (IsUtf8(completed, 0, false, nullptr)) return true;
      }
      return false;
    }
    for (size_t k = 1; k < n; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
      point = (point << 6) | (bytes[i + k] & 0x3F);
    }
    const uint32_t least = n == 1 ? 0 : n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += n;
    if (boundary != nullptr) *boundary = i;
  }
  return true;
}

// What the frames mean, read independently: whole messages, pongs owed, and how the connection ends.
struct Reading {
  uint64_t limit = 0;
  Bytes assembling;
  bool open = false;     // a data frame without FIN came
  bool text = false;
  size_t checked = 0;    // the assembled text's bytes that are whole characters
  std::deque<Bytes> messages;
  Bytes outgoing;  // the pongs and the final close, as the transport must write them
  bool ended = false;

  void Close(uint16_t code) {
    outgoing.insert(outgoing.end(), {0x88, 2, static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)});
    ended = true;
  }
  void Take(uint8_t first, const Bytes& payload, bool masked) {
    if (ended) return;
    const uint8_t opcode = first & 0x0F;
    const bool fin = (first & 0x80) != 0;
    const bool control = (opcode & 0x08) != 0;
    if (control && (payload.size() > 125 || !fin)) return Close(1002);
    if ((first & 0x70) != 0 || !masked) return Close(1002);
    if ((opcode == 0 && !open) || ((opcode == 1 || opcode == 2) && open)) return Close(1002);
    if (control) {
      if (payload.size() > limit) return Close(1009);
      if (opcode == 8) {
        if (payload.size() == 1) return Close(1002);
        if (payload.size() >= 2) {
          const int code = payload[0] << 8 | payload[1];
          const bool sendable = (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) ||
                                (code >= 3000 && code <= 4999);
          if (!sendable) return Close(1002);
          if (!IsUtf8(Bytes(payload.begin() + 2, payload.end()), 0, false, nullptr)) return Close(1007);
        }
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
    if (opcode != 0) {
      text = opcode == 1;
      checked = 0;
    }
    assembling.insert(assembling.end(), payload.begin(), payload.end());
    if (text && !IsUtf8(assembling, checked, !fin, &checked)) return Close(1007);
    open = !fin;
    if (fin) messages.push_back(std::exchange(assembling, {}));
  }
};

// Characters to build text from, and (rarely) sequences that no text may hold.
const std::vector<Bytes> kCharacters = {{'a'}, {0x7F}, {0xC3, 0xA9}, {0xDF, 0xBF}, {0xE2, 0x82, 0xAC}, {0xED, 0x9F, 0xBF},
                                        {0xEE, 0x80, 0x80}, {0xF0, 0x9F, 0x98, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF}};
const std::vector<Bytes> kBadSequences = {{0xFF}, {0xC0, 0xAF}, {0xE0, 0x80, 0xAF}, {0xED, 0xA0, 0x80},
                                          {0xF4, 0x90, 0x80, 0x80}, {0x80}, {0xE2, 0x82}};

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
  // Text still to be cut into the open text message's next fragment.
  Bytes carried;
  bool open = false;
  bool text = false;
  while (input.remaining_bytes() > 0) {
    // Mostly well-formed: a message opens, goes on and ends, with control frames among its fragments; now and
    // then a frame that breaks the protocol or ends the connection.
    static constexpr uint8_t kOpcodes[] = {0, 0, 0, 0, 0, 1, 1, 2, 2, 9, 9, 10, 8, 3, 11, 0};
    uint8_t opcode = kOpcodes[input.ConsumeIntegralInRange<size_t>(0, 15)];
    const bool keep_order = input.ConsumeIntegralInRange<int>(0, 31) != 0;
    if (keep_order && opcode == 0 && !open) opcode = input.ConsumeBool() ? 1 : 2;
    if (keep_order && (opcode == 1 || opcode == 2) && open) opcode = 0;
    const bool control = (opcode & 0x08) != 0;
    const bool fin = control ? input.ConsumeIntegralInRange<int>(0, 15) != 0 : input.ConsumeBool();
    const uint8_t reserved = input.ConsumeIntegralInRange<int>(0, 63) == 0 ? 0x40 >> input.ConsumeIntegralInRange<int>(0, 2) : 0;
    const uint8_t first = static_cast<uint8_t>((fin ? 0x80 : 0) | reserved | opcode);
    const size_t length = input.ConsumeIntegralInRange<int>(0, 15) == 0 ? input.ConsumeIntegralInRange<size_t>(0, 70001)
                                                                        : input.ConsumeIntegralInRange<size_t>(0, 130);
    if (opcode == 1 || opcode == 2) text = opcode == 1;
    Bytes payload;
    if (opcode == 8 && input.ConsumeBool()) {
      // A close that may be sent: a code of the protocol or of an application, and a text reason.
      static constexpr uint16_t kCodes[] = {1000, 1001, 1003, 1007, 1011, 1014, 3000, 4999};
      const uint16_t code = kCodes[input.ConsumeIntegralInRange<size_t>(0, 7)];
      payload = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
      payload.resize(2 + std::min<size_t>(length, 100), 'r');
    } else if ((opcode == 1 || (opcode == 0 && text)) && input.ConsumeIntegralInRange<int>(0, 7) != 0) {
      // Text whose characters run across fragments; a bad sequence now and then.
      while (carried.size() < length && input.remaining_bytes() > 0) {
        const bool bad = input.ConsumeIntegralInRange<int>(0, 255) == 0;
        const std::vector<Bytes>& from = bad ? kBadSequences : kCharacters;
        const Bytes& piece = from[input.ConsumeIntegralInRange<size_t>(0, from.size() - 1)];
        carried.insert(carried.end(), piece.begin(), piece.end());
      }
      const size_t take = fin ? carried.size() : std::min(length, carried.size());
      payload.assign(carried.begin(), carried.begin() + static_cast<ptrdiff_t>(take));
      carried.erase(carried.begin(), carried.begin() + static_cast<ptrdiff_t>(take));
    } else {
      payload = input.ConsumeBytes<uint8_t>(length);
      payload.resize(length, 0x5A);
    }
    if (!control && opcode <= 2) {
      open = !fin;
      if (fin) carried.clear();
    }
    uint8_t key[4] = {};
    const bool masked = input.ConsumeIntegralInRange<int>(0, 63) != 0;
    for (uint8_t& k : key) k = input.ConsumeIntegral<uint8_t>();
    const Bytes frame = Frame(first, payload, masked ? key : nullptr);
    stream.insert(stream.end(), frame.begin(), frame.end());
    reading.Take(first, payload, masked);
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
