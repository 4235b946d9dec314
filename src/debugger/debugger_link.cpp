// The IDE debugger link: server start, the handshake, request framing and the service the interpreter
// calls. Everything runs on the main thread over non-blocking sockets.
#include "debugger/debugger_link.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/wad_loader.h"
#include "core/log.h"
#include "debugger/debug_requests.h"
#include "debugger/debug_world.h"
#include "debugger/link_socket.h"
#include "input/input.h"
#include "script/debug_state.h"
#include "sandbox/filesystem.h"

namespace zt {

namespace {

constexpr char kLinkHost[] = "127.0.0.1";
constexpr int64_t kIdleSleepMicros = 10'000;

std::string ExecutableFolder() { return platform::ProgramFilePath().parent_path().string(); }

uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void StoreU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

std::unique_ptr<net::NetBuffer> Bytes(const void* bytes, size_t length) {
  return std::make_unique<net::NetBuffer>(bytes, length);
}

std::unique_ptr<net::NetBuffer> Acknowledgement() {
  uint8_t block[12];
  std::memcpy(block, &kLinkAckMagic, 8);
  StoreU32(block + 8, kLinkAckSize);
  return Bytes(block, sizeof block);
}

// The error's text without its own line end: the log line ends with one.
std::string_view TextOf(const std::exception& e) {
  std::string_view text = e.what()[0] ? e.what() : "Unknown exception";
  while (text.ends_with('\n')) text.remove_suffix(1);
  return text;
}

// The debug-information file of the folder's listing: the one named after an archive of the game (ztpack
// names it so), the first archive first, else the listing's first.
const std::string& ChooseDebugInfoFile(const std::vector<std::string>& names) {
  for (const std::string& archive : LoadedWadPaths()) {
    const std::string wanted = std::filesystem::path(archive).stem().string() + ".qxdebug";
    for (const std::string& name : names) {
      if (name == wanted) return name;
    }
  }
  return names.front();
}

void IdleStep(InterpreterDebugState& state) {
  DispatchInputFrameBegin();
  PumpSDLEvents(true);
  DispatchInputFrameEnd();
  if (GetDebugWorld().window_closed) {
    state.Resume();
    state.RequestStop();
  }
  PlatformClock::SleepMicros(kIdleSleepMicros);
}

}  // namespace

CompatibilityDebugger::CompatibilityDebugger() : CompatibilityDebugger(ExecutableFolder()) {}

CompatibilityDebugger::CompatibilityDebugger(std::string program_folder) : program_folder_(std::move(program_folder)) {
  clock_.Init();
  reply_.reserve(4096);
}

// Releases in the order the link was built up, newest state first.
CompatibilityDebugger::~CompatibilityDebugger() {
  reply_ = {};
  payload_.reset();
  client_.reset();
  server_.reset();
  info_.reset();
}

uint16_t CompatibilityDebugger::port() const { return server_ ? server_->local_address().port : 0; }

void CompatibilityDebugger::Poll(InterpreterDebugState& state) {
  if (!server_) {
    if (first_run_) {
      first_run_ = false;
      state.Pause();  // the game starts paused and waits for the IDE's start
    }
    try {
      StartServer(state);
    } catch (const std::runtime_error& e) {
      // Every service tries again; the same failure is logged once, until it changes or the server starts.
      if (TextOf(e) != last_failure_) {
        last_failure_ = TextOf(e);
        log::GetDefaultLogger()->Log(log::Level::Error, "ZTRT Debugger connection failed: {}\n", last_failure_);
      }
      server_.reset();
      return;
    }
  }
  try {
    AcceptConnections(state);
    ServeRequests(state);
  } catch (const std::runtime_error& e) {
    log::GetDefaultLogger()->Log(log::Level::Error, "ZTRT Debugger disconnected: {}\n", TextOf(e));
    client_.reset();
    payload_.reset();
    header_received_ = false;
    state.RemoveAllBreakpoints();
    return;
  }
  if (client_) {
    try {
      client_->flush();
    } catch (const std::runtime_error& e) {
      log::GetDefaultLogger()->Log(log::Level::Error, "ZTRT Debugger disconnected: {}\n", TextOf(e));
      client_.reset();
      state.RemoveAllBreakpoints();
    }
  }
}

void CompatibilityDebugger::Wait(InterpreterDebugState& state) { IdleStep(state); }

void CompatibilityDebugger::StartServer(InterpreterDebugState& state) {
  if (debug_info_path_.empty()) {
    std::vector<std::string> names;
    platform::Filesystem::ListFiles(program_folder_, "*.qxdebug", &names);
    if (names.empty()) {
      throw std::runtime_error(log::Format(
          "Debugger could not be started; no .qxdebug file was found in directory '{}'\n", program_folder_));
    }
    debug_info_path_ = (std::filesystem::path(program_folder_) / ChooseDebugInfoFile(names)).string();
  }
  if (!info_) {
    DebugInfoResult read = ReadDebugInfo(debug_info_path_);
    if (!read.info) throw std::runtime_error(read.error);
    info_ = std::move(read.info);
  }
  if (!server_) {
    try {
      server_ = std::make_unique<LinkServer>(kLinkHost, kPreferredDebuggerPort);
    } catch (const std::runtime_error&) {
      log::GetDefaultLogger()->Log(log::Level::Verbose,
                                   "ZTRT Debugger: failed to listen on preferred port {}, using another.\n",
                                   kPreferredDebuggerPort);
      server_ = std::make_unique<LinkServer>(kLinkHost, 0);
    }
    last_failure_.clear();
    std::printf("[Debugger]target=%s,qxdebug=\"%s\"\n", kLinkHost, debug_info_path_.c_str());
    std::printf("[DbgServer]%u\n", static_cast<unsigned>(server_->local_address().port));
    std::fflush(stdout);
  }
  // Blocks, keeping the window serviced, until the IDE has connected and logged in, or the debugger is
  // told to stop.
  for (;;) {
    AcceptConnections(state);
    if (client_ || state.stop_requested()) return;
    IdleStep(state);
  }
}

void CompatibilityDebugger::AcceptConnections(InterpreterDebugState& state) {
  while (std::unique_ptr<net::Socket> incoming = server_->accept()) {
    if (client_) {
      log::GetDefaultLogger()->Log(log::Level::Error,
                                   "ZTRT Debugger: already have client; discarding incoming connection\n");
      continue;  // closed as it goes out of scope, without a greeting
    }
    Handshake(*incoming, state);
    if (state.stop_requested()) return;
    log::GetDefaultLogger()->Log(log::Level::Info, "Connected to debugger!\n");
    client_ = std::move(incoming);
  }
}

void CompatibilityDebugger::Handshake(net::Socket& socket, InterpreterDebugState& state) {
  socket.send(Bytes(kLinkGreeting, sizeof kLinkGreeting));
  const int64_t deadline = clock_.NowMicros() + kLoginWaitMicros;
  std::unique_ptr<net::NetBuffer> login;
  for (;;) {
    login = socket.recv(sizeof kLinkLogin);
    IdleStep(state);  // one idle step follows even the attempt that succeeds
    if (login || state.stop_requested()) break;
    if (clock_.NowMicros() > deadline) throw std::runtime_error("Malformed handshake packet");
  }
  if (!login) return;
  for (size_t i = 0; i < kLinkLogin.size(); ++i) {
    if (LoadU32(login->data.data() + 4 * i) != kLinkLogin[i]) throw std::runtime_error("Malformed handshake packet");
  }
  socket.send(Acknowledgement());
}

bool CompatibilityDebugger::ReadRequest() {
  if (!client_) return false;
  if (!header_received_) {
    const std::unique_ptr<net::NetBuffer> header = client_->recv(kRequestHeaderSize);
    if (!header) return false;
    for (size_t i = 0; i < 4; ++i) header_[i] = LoadU32(header->data.data() + 4 * i);
    if (header_[0] != kRequestMagic || header_[2] < kRequestHeaderSize || header_[2] > kMaxRequestSize) {
      throw std::runtime_error("Malformed request header");
    }
    header_received_ = true;
  }
  if (header_[2] == kRequestHeaderSize) {
    payload_ = std::make_unique<net::NetBuffer>();
    return true;
  }
  payload_ = client_->recv(header_[2] - kRequestHeaderSize);
  return payload_ != nullptr;
}

// An IDE that sends requests without reading the replies is held back: while a reply is still queued
// no further request is read, so the queue never holds more than one reply.
void CompatibilityDebugger::ServeRequests(InterpreterDebugState& state) {
  if (state.stop_requested()) return;
  if (client_ && !client_->flush()) return;
  while (ReadRequest()) {
    ReplyWriter writer(reply_);
    RequestReader reader(payload_->data);
    RequestContext context{state, *info_};
    bool sent_whole = true;
    if (DispatchRequest(header_[3], reader, writer, context)) {
      StoreU32(reply_.data(), kRequestMagic);
      StoreU32(reply_.data() + 4, static_cast<uint32_t>(writer.cursor()));
      sent_whole = client_->send(Bytes(reply_.data(), writer.cursor()));
    }
    payload_.reset();
    header_received_ = false;
    if (state.stop_requested() || !sent_whole) return;
  }
}

void AttachDebuggerLink() { SetDebuggerLink(std::make_unique<CompatibilityDebugger>()); }

}  // namespace zt
