// The program tests' fixture: the program's step trace and an entry of each hook list record their names
// in one list while a test watches, and a sink keeps what the default logger writes. Defined in
// program_test.cpp, shared with program_window_test.cpp and frame_test.cpp.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/log.h"
#include "hooks/hook_lists.h"

namespace zt::testing {

// Appends to the watching test's calls; nothing while no test watches.
void Record(std::string what);

// Whether the job worker thread was up while the last step ran.
extern bool g_worker_ran_in_step;
// When set, the step hook throws a standard exception with this text.
extern const char* g_step_failure;

struct LogLine {
  int32_t level;
  std::string text;
  bool operator==(const LogLine&) const = default;
};
void PrintTo(const LogLine& line, std::ostream* out);

class RecordingSink : public log::Sink {
 public:
  void Log(const log::Message& m) override { lines.push_back({m.level, std::string(m.text, m.length)}); }
  void Flush() override {}
  std::vector<LogLine> lines;
};

// The sink on the default logger, added on first use.
RecordingSink& Logs();

std::filesystem::path ExecutableFolder();

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  int Run(const std::vector<std::string>& words);
  // Makes root/relative holding a few bytes; returns its path.
  std::string MakeFile(const std::string& relative);
  bool Called(const std::string& name) const;

  std::filesystem::path saved_cwd_;
  std::filesystem::path root_;
  std::vector<std::string> calls_;
  HookNode start_hook_{GetHookLists().start, 0, [] { Record("StartHooks"); }};
  HookNode shutdown_hook_{GetHookLists().shutdown, 0, [] { Record("ShutdownHooks"); }};
  HookNode step_callback_{GetHookLists().step_callbacks, 0, [] { Record("StepCallbacks"); }};
};

}  // namespace zt::testing
