// The IDE debugger link is attached only when the VM has a debugger state, and replaces the link it held. In
// process: a busy preferred port, and a window closed before the wait, which ends debugging instead of
// waiting for the IDE. The link's traffic is checked against the program in link_program_test.py.
#include "debugger/debugger_link.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "debugger/debug_world.h"
#include "net/net_test_support.h"
#include "script/debug_state.h"
#include "script/interpreter.h"
#include "script/vm.h"

namespace zt {
namespace {

struct CountedLink : DebuggerInterface {
  explicit CountedLink(int* deleted) : deleted_(deleted) {}
  ~CountedLink() override { ++*deleted_; }
  int* deleted_;
};

TEST(DebuggerLinkTest, WithoutTheDebugFlagNothingIsAttached) {
  InitScriptVM(0, false, 1);
  AttachDebuggerLink();
  EXPECT_EQ(GetInterpreter().debug_state, nullptr);
  ShutdownScriptVM(true);
}

TEST(DebuggerLinkTest, WithTheDebugFlagTheLinkReplacesTheOneBefore) {
  InitScriptVM(0, true, 1);
  InterpreterDebugState* state = GetInterpreter().debug_state.get();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->debugger_interface(), nullptr);
  int deleted = 0;
  state->SetInterface(std::make_unique<CountedLink>(&deleted));
  AttachDebuggerLink();
  EXPECT_EQ(deleted, 1);
  EXPECT_NE(dynamic_cast<CompatibilityDebugger*>(state->debugger_interface()), nullptr);
  ShutdownScriptVM(true);
}

// Listens on 127.0.0.1:6502 while it lives, when it can.
struct PortHolder {
  PortHolder() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    // As the link's server does: a port left in TIME_WAIT by an earlier run can still be bound.
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(6502);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    held = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 1) == 0;
  }
  ~PortHolder() { close(fd); }
  int fd;
  bool held;
};

TEST(DebuggerLinkTest, ABusyPortGivesAnotherAndAClosedWindowEndsTheWait) {
  InitScriptVM(0, true, 1);
  InterpreterDebugState& state = *GetInterpreter().debug_state;
  const PortHolder holder;
  GetDebugWorld().window_closed = true;
  CompatibilityDebugger link(ZT_QXDEBUG_FIXTURES);
  net::testing::CapturedLog log;
  ::testing::internal::CaptureStdout();
  link.Poll(state);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The first file by name; the wait ended at the first idle step, with the game resumed and debugging over.
  const std::string path = std::string(ZT_QXDEBUG_FIXTURES) + "/duplicate.qxdebug";
  EXPECT_EQ(out, "[Debugger]target=127.0.0.1,qxdebug=\"" + path + "\"\n[DbgServer]" + std::to_string(link.port()) + "\n");
  EXPECT_NE(link.port(), 0);
  EXPECT_NE(link.port(), 6502);
  EXPECT_FALSE(state.paused());
  EXPECT_TRUE(state.stop_requested());
  EXPECT_FALSE(link.connected());
  const std::vector<std::string> lines = log.Take();
  const std::string busy = "ZTRT Debugger: failed to listen on preferred port 6502, using another.\n";
  EXPECT_NE(std::find(lines.begin(), lines.end(), busy), lines.end()) << (holder.held ? "held here" : "held elsewhere");
  GetDebugWorld().window_closed = false;
  ShutdownScriptVM(true);
}

// Every service looks for the file again, and says so once: the line comes back only when the failure changes.
TEST(DebuggerLinkTest, WithoutADebugInformationFileTheFailureIsLoggedOnceAndTheGameStaysPaused) {
  InitScriptVM(0, true, 1);
  InterpreterDebugState& state = *GetInterpreter().debug_state;
  std::string folder = ::testing::TempDir() + "zt_no_qxdebug_XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  CompatibilityDebugger link(folder);
  net::testing::CapturedLog log;
  for (int i = 0; i < 3; ++i) link.Poll(state);
  EXPECT_TRUE(state.paused());
  const std::string line = "ZTRT Debugger connection failed: Debugger could not be started; no .qxdebug file was found in directory '" +
                           folder + "'\n";
  EXPECT_EQ(log.Take(), (std::vector<std::string>{line}));

  // A file that is no debug-information file is another failure.
  const std::string path = folder + "/game.qxdebug";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("QXDB\1\0\0\0SCPX", file);
  std::fclose(file);
  link.Poll(state);
  link.Poll(state);
  const std::vector<std::string> lines = log.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("ZTRT Debugger connection failed: ")) << lines[0];
  EXPECT_NE(lines[0], line);

  // Once the file reads, the server starts; a closed window ends the wait for the IDE.
  std::filesystem::copy_file(std::string(ZT_QXDEBUG_FIXTURES) + "/player.qxdebug", path,
                             std::filesystem::copy_options::overwrite_existing);
  GetDebugWorld().window_closed = true;
  ::testing::internal::CaptureStdout();
  link.Poll(state);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(out.starts_with("[Debugger]target=127.0.0.1,qxdebug=\"" + path + "\"\n")) << out;
  EXPECT_TRUE(state.stop_requested());
  GetDebugWorld().window_closed = false;
  ShutdownScriptVM(true);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zt
