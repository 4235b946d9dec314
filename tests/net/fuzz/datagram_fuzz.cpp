// Fuzzes what a UDP socket of the socket table does with the datagrams it receives: runs of datagrams of any
// size and content, many of them behind packet headers whose fields are fuzzed, handed to the record's receive
// handler as the dispatcher hands them over, with the async list fired between runs. No datagram may throw;
// each must become exactly one data event whose bytes are the datagram without its header when the header
// announces exactly the rest, else the whole datagram; and every event's buffer must be gone once it fired.
//
//   cmake --build build/fuzz --target net_datagram_fuzz
//   build/fuzz/tests/net/net_datagram_fuzz -max_total_time=300 /tmp/datagram_corpus tests/net/fuzz/datagram_corpus
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/runtime.h"
#include "files/buffer.h"
#include "files/files.h"
#include "net/net.h"
#include "net/socket_table.h"
#include "script/registry.h"
#include "script/vm.h"
#include "jobs/async_queue.h"
#include "stdlib/ds_structures.h"

namespace {

using zt::net::NetBuffer;

void Check(bool holds) {
  if (!holds) std::abort();
}

struct Fired {
  std::vector<uint8_t> bytes;
  int32_t buffer = -1;
  int32_t size = -1;
};

std::deque<Fired>& Events() {
  static std::deque<Fired> events;
  return events;
}

int32_t IntOf(zt::CDS_Map* map, std::string_view key) {
  int32_t value = -1;
  map->ForEach([&](const zt::DSMapEntry& e) {
    const zt::QXString* name = zt::ValueAsString(e.key);
    if (name != nullptr && name->view() == key) value = zt::ValueToInt32(e.value);
  });
  return value;
}

void Record(int32_t) {
  zt::CDS_Map* map = zt::GetCurrentAsyncPayload();
  Fired fired;
  fired.buffer = IntOf(map, "buffer");
  fired.size = IntOf(map, "size");
  const zt::IBuffer* buffer = zt::GetBuffer(fired.buffer);
  Check(buffer != nullptr);
  fired.bytes.assign(buffer->data, buffer->data + buffer->used_size);
  Events().push_back(std::move(fired));
}

// The runtime the socket table lives in, made once for every input.
struct Table {
  Table() {
    zt::InitScriptVM(0, false, 1);
    zt::GetAsyncHandlerList();
    zt::GetBuffer(0);
    zt::MakeNetWorld();
    zt::RegisterBuiltinFamily(zt::kBufferFamily);
  }
  zt::RuntimeScope runtime;
};

// The bytes an independent reading of the datagram expects in its event.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& datagram) {
  if (datagram.size() >= 12) {
    uint32_t words[3];
    std::memcpy(words, datagram.data(), 12);
    const auto length = static_cast<int32_t>(words[2]);
    if (words[0] == zt::net::kZTKPacketMagic && words[1] == 12 && length >= 0 &&
        static_cast<uint64_t>(length) + 12 == datagram.size())
      return std::vector<uint8_t>(datagram.begin() + 12, datagram.end());
  }
  return datagram;
}

void FireAndCheck(std::deque<std::vector<uint8_t>>& expected) {
  zt::PollAsyncHandlers(Record);
  Check(Events().size() == expected.size());
  while (!expected.empty()) {
    const Fired& fired = Events().front();
    Check(fired.bytes == expected.front());
    Check(fired.size == static_cast<int32_t>(expected.front().size()));
    Check(zt::GetBuffer(fired.buffer) == nullptr);  // the event owned its buffer
    Events().pop_front();
    expected.pop_front();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Table table;
  FuzzedDataProvider input(data, size);
  zt::net::qxSocket udp(0, zt::net::SocketKind::udp);
  std::deque<std::vector<uint8_t>> expected;
  while (input.remaining_bytes() > 0) {
    std::vector<uint8_t> datagram;
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:  // anything, the empty datagram included
        datagram = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 2048));
        break;
      case 1: {  // a header whose length may or may not match what follows
        const std::vector<uint8_t> payload = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 256));
        uint32_t words[3] = {zt::net::kZTKPacketMagic, 12, static_cast<uint32_t>(payload.size())};
        if (input.ConsumeBool()) words[input.ConsumeIntegralInRange<int>(0, 2)] = input.ConsumeIntegral<uint32_t>();
        datagram.resize(12);
        std::memcpy(datagram.data(), words, 12);
        datagram.insert(datagram.end(), payload.begin(), payload.end());
        break;
      }
      case 2:  // a header cut short
        datagram.resize(input.ConsumeIntegralInRange<size_t>(1, 11));
        std::memcpy(datagram.data(), "\xde\xc0\xad\xde\x0c\0\0\0\0\0\0", datagram.size());
        break;
      case 3:
        FireAndCheck(expected);
        continue;
    }
    auto buffer = std::make_unique<NetBuffer>(datagram.data(), datagram.size());
    buffer->peer.host = "127.0.0.1";
    buffer->peer.port = 9;
    expected.push_back(Expected(datagram));
    udp.on_receive(buffer);
    Check(buffer == nullptr);  // the handler takes every datagram
  }
  FireAndCheck(expected);
  return 0;
}
