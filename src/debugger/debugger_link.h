// The IDE debugger link: a loopback TCP server that announces itself on standard output, takes one IDE
// connection through the handshake, and serves the IDE's framed requests whenever the interpreter services
// its debugger.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debugger/debugger.h"
#include "debugger/debug_info.h"
#include "net/net.h"
#include "platform/clock.h"
#include "script/script.h"

namespace zt {

// The handshake blocks, shared with the socket library's packet transport except for the login's last word.
inline constexpr char kLinkGreeting[] = "Tessalune-ZTK/1.0";  // sent with its NUL: 18 bytes
static_assert(sizeof kLinkGreeting == 18);
inline constexpr std::array<uint32_t, 4> kLinkLogin = {0x4B545A54, 1, 12, 1};
inline constexpr uint64_t kLinkAckMagic = 0x000000014B545A54ull;
inline constexpr uint32_t kLinkAckSize = 12;
// Framing.
inline constexpr uint32_t kRequestMagic = 0xBE11C0DE;
inline constexpr uint32_t kRequestHeaderSize = 16;
inline constexpr uint32_t kMaxRequestSize = 64u << 20;
inline constexpr uint16_t kPreferredDebuggerPort = 6502;
// How long a connected IDE may take to send its login.
inline constexpr int64_t kLoginWaitMicros = 10'000'000;

class CompatibilityDebugger : public DebuggerInterface {
 public:
  // The debug-information file is looked for in the program's folder.
  CompatibilityDebugger();
  // ... or in the given folder.
  explicit CompatibilityDebugger(std::string program_folder);
  ~CompatibilityDebugger() override;

  // Starts the server and waits for the IDE on first use (the first call pauses the game), accepts
  // connections and serves every complete request.
  void Poll(InterpreterDebugState& state) override;
  // One idle step: input drained, the window-close flag honoured, 10 ms asleep.
  void Wait(InterpreterDebugState& state) override;

  bool connected() const { return client_ != nullptr; }
  // The bound port, 0 without a server.
  uint16_t port() const;

 private:
  void StartServer(InterpreterDebugState& state);
  void AcceptConnections(InterpreterDebugState& state);
  void Handshake(net::Socket& socket, InterpreterDebugState& state);
  void ServeRequests(InterpreterDebugState& state);
  // True once a whole request (header and payload) has arrived.
  bool ReadRequest();

  std::string program_folder_;
  std::string debug_info_path_;
  std::unique_ptr<DebugInfo> info_;
  std::unique_ptr<net::Server> server_;
  std::unique_ptr<net::Socket> client_;
  std::array<uint32_t, 4> header_{};  // magic, a word kept as is, total size, type
  bool header_received_ = false;
  std::unique_ptr<net::NetBuffer> payload_;
  std::vector<uint8_t> reply_;
  PlatformClock clock_;
  bool first_run_ = true;
  // The text of the last connection failure logged; empty once a server has started.
  std::string last_failure_;
};

}  // namespace zt
