// The socket-table tests' fixture: a runtime with a VM, the buffer and network families registered, the
// subtype-68 events captured as plain text maps (a data event's buffer read while it fires), and helpers that
// call the builtins as scripts do and pump the network and the async list.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/runtime.h"
#include "files/buffer.h"
#include "files/files.h"
#include "net/net.h"
#include "net/peer_process.h"
#include "net/socket_table.h"
#include "script/registry.h"
#include "script/vm.h"
#include "jobs/async_queue.h"
#include "shell/shell_test_support.h"
#include "stdlib/ds_structures.h"
#include "support/builtin_calls.h"

namespace zt::net::testing {

// One event's map: numbers in decimal, texts as they are; a data event adds "bytes", the hex of its buffer
// as the event saw it.
using Event = std::map<std::string, std::string>;

inline std::vector<Event>& Fired() {
  static std::vector<Event> events;
  return events;
}

inline std::string WordText(ztval v) {
  if (const QXString* s = ValueAsString(v)) return std::string(s->view());
  return std::to_string(ValueToInt32(v));
}

inline void RecordNetworkEvent(int32_t subtype) {
  EXPECT_EQ(subtype, kAsyncNetworking);
  Event event;
  GetCurrentAsyncPayload()->ForEach([&](const DSMapEntry& e) { event[WordText(e.key)] = WordText(e.value); });
  if (event.count("buffer")) {
    const IBuffer* buffer = GetBuffer(std::stoi(event["buffer"]));
    std::string hex;
    static const char* kDigits = "0123456789abcdef";
    for (uint32_t i = 0; buffer != nullptr && i < buffer->used_size; ++i) {
      hex += kDigits[buffer->data[i] >> 4];
      hex += kDigits[buffer->data[i] & 15];
    }
    event["bytes"] = buffer ? hex : "<no buffer>";
    if (buffer) event["cursor"] = std::to_string(buffer->cursor);
  }
  Fired().push_back(std::move(event));
}

class SocketTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScriptVM(0, false, 1);
    // The worlds the network's events and buffers live in go before the network's own.
    GetAsyncHandlerList();
    GetBuffer(0);
    MakeNetWorld();
    RegisterBuiltinFamily(kBufferFamily);
    RegisterBuiltinFamily(kNetworkFamily);
    Fired().clear();
  }
  void TearDown() override {
    Fired().clear();
    ShutdownScriptVM(true);
  }

  static ztval Str(std::string_view text) { return MakeStringValue(QXString::FromStringView(text.data(), text.size())); }
  static ztval Num(double v) { return MakeRealValue(v); }
  static ztval Call(std::string_view name, std::vector<ztval> args) {
    return zt::testing::CallBuiltinOrFail(name, std::move(args));
  }
  static int32_t Int(std::string_view name, std::vector<ztval> args) {
    return ValueToInt32(zt::testing::CallBuiltinOrFail(name, std::move(args)));
  }
  static std::string Raised(std::string_view name, std::vector<ztval> args) {
    return zt::testing::ThrownBy(name, std::move(args)).value_or("no error");
  }
  // A grow buffer holding the bytes, its used size their count.
  static int32_t BufferWith(const std::string& bytes) {
    const int32_t id = BufferTable::Create(static_cast<int32_t>(bytes.size()), kBufferGrow, 1);
    BufferTable::WriteBytes(id, bytes.data(), static_cast<int32_t>(bytes.size()));
    return id;
  }
  static uint16_t ServerPort(int32_t id) { return GetSocketTable().Find(id)->server->local_address().port; }
  static uint16_t UdpPort(int32_t id) {
    return dynamic_cast<UDPSocket&>(*GetSocketTable().Find(id)->transport).local_address().port;
  }

  // Steps the network and the async list, as the frame does, until the condition holds; false after a minute.
  static bool Pump(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < give_up) {
      ProcessNetwork();
      PollAsyncHandlers(RecordNetworkEvent);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  static bool PumpEvents(size_t count) {
    return Pump([count] { return Fired().size() >= count; });
  }
  // Steps the network for a while without waiting for anything.
  static void Settle(int milliseconds = 200) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
      ProcessNetwork();
      PollAsyncHandlers(RecordNetworkEvent);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // The peer's next line, while the network and the async list are stepped.
  static std::string LineOf(PeerProcess& peer) {
    std::string line;
    std::atomic<bool> done{false};
    std::thread reader([&] {
      line = peer.Line();
      done = true;
    });
    Pump([&] { return done.load(); });
    reader.join();
    return line;
  }
  // The captured lines that contain the text.
  std::vector<std::string> LinesWith(const std::string& text) const {
    std::vector<std::string> found;
    for (const std::string& line : logs_.lines()) {
      if (line.find(text) != std::string::npos) found.push_back(line);
    }
    return found;
  }

  RuntimeScope runtime_;
  zt::testing::LogRecorder logs_;
};

}  // namespace zt::net::testing
