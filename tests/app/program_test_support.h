// The program tests' fixture: each test and each run of the program has a runtime of its own; the program's
// step trace and an entry of each hook list record their names in one list while a test watches, and a sink
// keeps what the default logger writes. Defined in
// program_test.cpp, shared with program_window_test.cpp and frame_test.cpp.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/runtime.h"
#include "hooks/hook_lists.h"

namespace zt::testing {

// Appends to the watching test's calls; nothing while no test watches.
void Record(std::string what);

// Whether the job worker thread was up while the last step ran.
extern bool g_worker_ran_in_step;
// When set, the step hook throws a standard exception with this text.
extern const char* g_step_failure;
// Looks at the watching test's calls when the process exits (a death test's child that the unhandled
// report ends): false ends the process with code 2 instead, failing the test's expected exit code.
extern bool (*g_check_at_exit)(const std::vector<std::string>& calls);
// Makes the process's exit run g_check_at_exit; called in the death test's child.
void WatchTheProcessExit();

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

  // Runs the program in a runtime of its own, as a process start does, set up as the test set up the one
  // before (the trace's answers, the extra registration steps, the final collection); the runtime stays
  // installed until the next run or the test's end, for the test to look at.
  int Run(const std::vector<std::string>& words);
  // A fresh runtime with the recording hooks on its lists.
  void FreshRuntime();
  // Makes root/relative holding a few bytes; returns its path.
  std::string MakeFile(const std::string& relative);
  // Writes a ZTIR module the loader installs (one function) in the current directory; returns its path.
  std::string WriteModule(const std::string& name);
  bool Called(const std::string& name) const;

  std::filesystem::path saved_cwd_;
  std::filesystem::path root_;
  std::vector<std::string> calls_;
  // The test process runs the program many times, so it asks for the final collection as such a host does,
  // leaving nothing of a torn-down runtime behind; false leaves the choice to the test.
  bool host_collects_ = true;
  std::optional<RuntimeScope> runtime_;
  std::optional<HookNode> start_hook_;
  std::optional<HookNode> shutdown_hook_;
  std::optional<HookNode> step_callback_;
};

}  // namespace zt::testing
