// The program tests' fixture: a backend whose every step and an entry of each hook list record their names
// while a test watches, and a sink keeps what the default logger writes. Defined in program_test.cpp, shared
// with program_window_test.cpp.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "archive/wad_loader.h"
#include "core/log.h"
#include "rooms/rooms.h"
#include "hooks/hook_lists.h"

namespace zt::testing {

// Appends to the watching test's calls; nothing while no test watches.
void Record(std::string what);
// A flag as the records write it: "1" or "0".
std::string Flag(bool on);

// The steps of the test backend. Each records its call; a test replaces one to change its answer. An empty
// step is skipped; with no load_ir_file or load_all_wads the build has no such loader.
struct FakeSteps {
  std::function<void(bool nogen, bool debugger)> init_script_vm;
  std::function<void(bool final_collection)> shutdown_script_vm;
  std::function<void()> service_debugger;
  std::function<void()> process_deferred_instance_deletes;
  std::function<void()> process_resource_releases;
  std::function<void()> run_frame_gc;
  std::function<void()> run_cleanup_callbacks;
  std::function<void()> report_unhandled_script_exception;
  std::function<void()> register_all_builtins;
  std::function<bool(const std::string& path)> load_ir_file;
  std::function<void()> release_ir_module_loader;
  std::function<std::vector<SkippedWad>(std::span<const std::string> paths)> load_all_wads;
  std::function<void(int64_t delta)> advance_time_sources;
  std::function<void(int64_t budget)> time_source_step;
  ProjectInfo project;  // the project record the test backend answers
  std::function<void(bool on)> set_profiling_enabled;
  std::function<void(const char* name)> begin_profiler_scope;
  std::function<void()> end_profiler_scope;
  std::function<void(bool to_console)> end_profiler_frame;
  std::function<void(int32_t index)> run_test_script;
};
// The steps the test backend runs; the fixture installs the recording ones.
FakeSteps& Fakes();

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
