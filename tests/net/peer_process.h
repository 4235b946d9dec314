// Helpers of the socket tests, and a python3 peer (ztk_peer.py) run beside a test: its steps come from the test, its port and what it received
// come back as lines on its standard output. It ends when its steps are done; a "hold" step waits for the
// test to close its standard input.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "net/net.h"

extern char** environ;

namespace zt::net::testing {

class PeerProcess {
 public:
  // Starts `ztk_peer.py mode steps...` (or another peer script, under python3 unless another interpreter is
  // named); a listening or binding peer has its port read at once.
  PeerProcess(const std::string& mode, const std::vector<std::string>& steps, const char* script = ZT_NET_PEER,
              const char* interpreter = nullptr) {
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) ADD_FAILURE() << "pipe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    std::vector<std::string> words = interpreter != nullptr ? std::vector<std::string>{interpreter, script, mode}
                                                            : std::vector<std::string>{ZT_NET_PYTHON, "-B", script, mode};
    words.insert(words.end(), steps.begin(), steps.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) ADD_FAILURE() << "spawn";
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    stdin_ = to_child[1];
    stdout_ = from_child[0];
    if (mode != "connect" && mode.rfind("connect:", 0) != 0) port = static_cast<uint16_t>(std::stoi(Line()));
  }
  ~PeerProcess() { Finish(); }

  // The next line of output without its line feed; empty when the peer ended or a minute passed (a loaded
  // machine can keep a peer that checks megabytes busy for seconds).
  std::string Line() {
    std::string line;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
      pollfd entry{stdout_, POLLIN, 0};
      if (::poll(&entry, 1, 100) <= 0) continue;
      char c = 0;
      if (read(stdout_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }

  // Closes its standard input and waits for it; its exit code.
  int Finish() {
    if (pid_ <= 0) return exit_code_;
    close(stdin_);
    int status = 0;
    waitpid(pid_, &status, 0);
    close(stdout_);
    pid_ = -1;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return exit_code_;
  }

  uint16_t port = 0;

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  int exit_code_ = -1;
};

// ---- Helpers of the socket tests.

inline Address To(const std::string& host, uint16_t port) {
  Address address;
  address.host = host;
  address.port = port;
  return address;
}

inline std::string HexOf(const NetBuffer& buffer) {
  static const char* kDigits = "0123456789abcdef";
  std::string text;
  for (const uint8_t byte : buffer.data) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

inline std::unique_ptr<NetBuffer> Bytes(const std::string& text) { return std::make_unique<NetBuffer>(text.data(), text.size()); }
inline std::string Text(const NetBuffer& buffer) { return std::string(buffer.data.begin(), buffer.data.end()); }

template <class F>
std::string ErrorOf(F&& call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "no error";
}

// Calls `step` until it answers true, waiting on the socket's poll request in between; false after 10 s.
template <class F>
bool Until(Socket& socket, F&& step) {
  const int64_t give_up = SteadyClockNanoseconds() + 10'000'000'000;
  while (SteadyClockNanoseconds() < give_up) {
    if (step()) return true;
    const PollRequest request = socket.poll_request();
    pollfd entries[PollRequest::kMaxEntries];
    for (size_t i = 0; i < request.count; ++i) {
      entries[i] = {request.entries[i].fd, 0, 0};
      if (request.entries[i].events & kReadable) entries[i].events |= POLLIN;
      if (request.entries[i].events & kWritable) entries[i].events |= POLLOUT;
    }
    ::poll(entries, request.count, request.immediate ? 0 : 5);
  }
  return false;
}

inline std::unique_ptr<NetBuffer> Receive(Socket& socket) {
  std::unique_ptr<NetBuffer> got;
  Until(socket, [&] { return (got = socket.recv()) != nullptr; });
  return got;
}

}  // namespace zt::net::testing
