// Fuzzes the packet transport over a scripted stream: hostile peers sending random bytes, half headers, huge
// lengths, or stopping mid-handshake, in either role, with calls in any order. The runtime errors and logic
// errors of the transport are the expected refusals. A crash is any other exception, a sanitizer report, a
// receive size asked of the stream beyond one header and the payload limit, or a packet that differs from
// the next one an independent reading of the same bytes finds.
//
//   cmake --build build/fuzz --target net_ztk_transport_fuzz
//   build/fuzz/tests/net/net_ztk_transport_fuzz -max_total_time=300 /tmp/ztk_corpus tests/net/fuzz/ztk_corpus
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "net/ztk_transport.h"
#include "scripted_stream.h"

namespace {

using zt::net::NetBuffer;
using zt::net::ZTK_Transport;
using zt::net::testing::ScriptedStream;
using HandshakeState = ZTK_Transport::HandshakeState;

void Check(bool holds) {
  if (!holds) std::abort();
}

uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t word = 0;
  std::memcpy(&word, bytes.data() + at, 4);
  return word;
}

// The packets of the established stream, read the plain way.
struct Reading {
  std::vector<uint8_t> stream;
  size_t offset = 0;

  // The next packet's payload must be what the transport delivered.
  void Expect(const NetBuffer& packet) {
    Check(stream.size() - offset >= 12);
    Check(Word(stream, offset) == zt::net::kZTKPacketMagic && Word(stream, offset + 4) == 12);
    const uint32_t length = Word(stream, offset + 8);
    Check(length == packet.size() && stream.size() - offset - 12 >= length);
    Check(std::memcmp(stream.data() + offset + 12, packet.data.data(), length) == 0);
    offset += 12 + length;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const bool is_server = input.ConsumeBool();
  const int64_t max_payload = input.ConsumeBool() ? input.ConsumeIntegralInRange<int64_t>(1, 4096) : 0;
  const int64_t limit = max_payload > 0 ? max_payload : zt::net::kZTKMaxPayload;
  const bool with_deadline = input.ConsumeBool();
  auto script = std::make_shared<ScriptedStream::Script>();
  int64_t now = 0;
  ZTK_Transport transport(std::make_unique<ScriptedStream>(script), is_server,
                          with_deadline ? std::optional<int64_t>(1000) : std::nullopt, [&now] { return now; },
                          max_payload);
  Reading reading;
  bool established = false;
  while (input.remaining_bytes() > 0) {
    try {
      switch (input.ConsumeIntegralInRange<int>(0, 8)) {
        case 0: {
          const std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 64));
          script->incoming.insert(script->incoming.end(), bytes.begin(), bytes.end());
          if (established) reading.stream.insert(reading.stream.end(), bytes.begin(), bytes.end());
          break;
        }
        case 1: {  // the blocks the transport waits for, so that runs reach the packets
          std::vector<uint8_t> blocks;
          if (is_server) {
            for (uint32_t word : zt::net::kZTKLoginWords)
              for (int i = 0; i < 4; ++i) blocks.push_back(static_cast<uint8_t>(word >> (8 * i)));
          } else {
            blocks.assign(zt::net::kZTKGreeting.begin(), zt::net::kZTKGreeting.end());
            for (int i = 0; i < 8; ++i) blocks.push_back(static_cast<uint8_t>(zt::net::kZTKAcknowledgementWord >> (8 * i)));
            for (int i = 0; i < 4; ++i) blocks.push_back(static_cast<uint8_t>(zt::net::kZTKAcknowledgementSize >> (8 * i)));
          }
          script->incoming.insert(script->incoming.end(), blocks.begin(), blocks.end());
          if (established) reading.stream.insert(reading.stream.end(), blocks.begin(), blocks.end());
          break;
        }
        case 2: {  // a header with a chosen length, then nothing
          uint8_t header[12];
          const uint32_t words[3] = {zt::net::kZTKPacketMagic, 12, input.ConsumeIntegral<uint32_t>()};
          std::memcpy(header, words, 12);
          script->incoming.insert(script->incoming.end(), header, header + 12);
          if (established) reading.stream.insert(reading.stream.end(), header, header + 12);
          break;
        }
        case 3:
          if (transport.connect() && !established) {
            established = true;
            reading.stream = script->incoming;
          }
          break;
        // Packets are read once the handshake is done, as the dispatcher reads them.
        case 4:
          if (!established) break;
          if (auto packet = transport.recv()) reading.Expect(*packet);
          break;
        case 5:
          if (!established) break;
          if (auto packet = transport.recv(input.ConsumeIntegralInRange<size_t>(0, 64))) reading.Expect(*packet);
          break;
        case 6:
          if (!established) break;
          if (input.ConsumeBool()) {
            transport.peek(input.ConsumeIntegralInRange<size_t>(0, 64));
          } else {
            transport.peek();
          }
          break;
        case 7: {
          const std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 32));
          transport.send(std::make_unique<NetBuffer>(bytes.data(), bytes.size()));
          break;
        }
        case 8:
          now += input.ConsumeIntegralInRange<int64_t>(0, 600);
          transport.poll_request();
          transport.status();
          break;
      }
    } catch (const std::runtime_error&) {
    } catch (const std::logic_error&) {
    }
    // Memory stays bounded: nothing beyond the greeting, or one header and the limit, is asked of the stream.
    Check(script->largest_request <= std::max<size_t>(zt::net::kZTKGreeting.size(), static_cast<size_t>(12 + limit)));
    Check(established == (transport.state() == HandshakeState::established));
  }
  return 0;
}
