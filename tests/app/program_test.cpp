#include "app/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/app_world.h"
#include "app/program_test_support.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "script/vm.h"
#include "script/ztir_assembler.h"
#include "script/ztir_module.h"
#include "sandbox/file_sources.h"
#include "window/runtime_framework.h"
#include "timing/game_timer.h"
#include "hooks/hook_lists.h"
#include "jobs/job_manager.h"
#include "sandbox/sandbox.h"

// The fixture of program_test_support.h: the program's step trace and the hook entries that record into it
// (appended once to the runtime's lists).
namespace zt::testing {
namespace fs = std::filesystem;

bool g_worker_ran_in_step = false;
const char* g_step_failure = nullptr;
bool (*g_check_at_exit)(const std::vector<std::string>& calls) = nullptr;

namespace {

// The watching test's calls.
std::vector<std::string>* g_calls = nullptr;

// Entries of the runtime's plain hook lists, appended once as subsystems append theirs.
void AppendRecordingHooks() {
  HookLists& hooks = GetHookLists();
  constexpr HookList<>::Function kStepHook = [] {
    Record("StepHooks");
    g_worker_ran_in_step = JobManager::Get()->IsWorkerThreadRunning();
    if (g_step_failure != nullptr) throw std::runtime_error(g_step_failure);
  };
  if (hooks.step.Contains(kStepHook)) return;
  hooks.after_load.Append([] { Record("AfterLoadHooks"); });
  hooks.framework_start.Append([] { Record("FrameworkStartHooks"); });
  hooks.before_loop.Append([] { Record("BeforeLoopHooks"); });
  hooks.after_loop.Append([] { Record("AfterLoopHooks"); });
  hooks.exit.Append([] { Record("ExitHooks"); });
  hooks.step.Append(kStepHook);
}

}  // namespace

void WatchTheProcessExit() {
  std::atexit([] {
    if (g_check_at_exit != nullptr && g_calls != nullptr && !g_check_at_exit(*g_calls)) _exit(2);
  });
}

void Record(std::string what) {
  if (g_calls != nullptr) g_calls->push_back(std::move(what));
}

void PrintTo(const LogLine& line, std::ostream* out) {
  *out << line.level << ":" << ::testing::PrintToString(line.text);
}

RecordingSink& Logs() {
  static const std::shared_ptr<RecordingSink> sink = [] {
    auto made = std::make_shared<RecordingSink>();
    log::GetDefaultLogger()->AddSink(made);
    return made;
  }();
  return *sink;
}

fs::path ExecutableFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// A run that ended before the shutdown left its VM up, as a process end would leave it; it goes with the
// runtime here.
void ShutDownALiveVM() {
  if (IsScriptVMRunning()) ShutdownScriptVM(true);
}

void ProgramTest::FreshRuntime() {
  step_callback_.reset();
  shutdown_hook_.reset();
  start_hook_.reset();
  if (runtime_) ShutDownALiveVM();
  runtime_.reset();
  runtime_.emplace();
  MakeWorlds();
  GetProgramTrace().lines = &calls_;
  AppendRecordingHooks();
  start_hook_.emplace(GetHookLists().start, 0, [] { Record("StartHooks"); });
  shutdown_hook_.emplace(GetHookLists().shutdown, 0, [] { Record("ShutdownHooks"); });
  step_callback_.emplace(GetHookLists().step_callbacks, 0, [] { Record("StepCallbacks"); });
}

void ProgramTest::SetUp() {
  saved_cwd_ = fs::current_path();
  std::string pattern = (fs::temp_directory_path() / "zt_app_test_XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  // The program writes its steps among the hooks' records, and the steps it leaves to the trace answer as a
  // build with every loader does.
  FreshRuntime();
  // Each run here is a process start of its own: the file sources and the save area begin unset.
  SetSaveLocation({});
  Logs().lines.clear();
  g_calls = &calls_;
}

void ProgramTest::TearDown() {
  g_calls = nullptr;
  step_callback_.reset();
  shutdown_hook_.reset();
  start_hook_.reset();
  ShutDownALiveVM();
  runtime_.reset();
  fs::current_path(saved_cwd_);
  fs::remove_all(root_);
}

int ProgramTest::Run(const std::vector<std::string>& words) {
  ProgramTrace answers = GetProgramTrace();
  const std::span<const RegistrationStep> extra_steps = GetAppWorld().extra_steps;
  const bool final_collection = GetAppWorld().final_collection_at_shutdown;
  FreshRuntime();
  answers.lines = &calls_;
  GetProgramTrace() = answers;
  GetAppWorld().extra_steps = extra_steps;
  SetFinalCollectionAtShutdown(final_collection || host_collects_);
  SetSaveLocation({});
  std::vector<const char*> argv{"tessalune"};
  for (const std::string& word : words) argv.push_back(word.c_str());
  return RunProgram(ParseLaunchOptions(static_cast<int>(argv.size()), argv.data()));
}

std::string ProgramTest::MakeFile(const std::string& relative) {
  const fs::path path = root_ / relative;
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "FORM";
  return path.string();
}

std::string ProgramTest::WriteModule(const std::string& name) {
  ZtirResult<ZtirModule> assembled = AssembleZtir(R"(
.function start ztl
.reg %self
.reg %other
.reg %global
.const #zero int32 0
.block @entry
  ldc %self, #zero
  ret %self
)");
  EXPECT_TRUE(assembled.ok()) << assembled.error().Text();
  const std::vector<uint8_t> bytes = WriteZtirModule(assembled.value());
  const fs::path path = fs::current_path() / name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
  return path.string();
}

bool ProgramTest::Called(const std::string& name) const {
  return std::find(calls_.begin(), calls_.end(), name) != calls_.end();
}

}  // namespace zt::testing

namespace zt {
namespace {
namespace fs = std::filesystem;
using namespace testing;

TEST_F(ProgramTest, NoWadRunsStartUpAndShutdownWithoutArchivesFrameworkOrLoop) {
  EXPECT_EQ(Run({"--nowad", "--test", "2"}), 0);
  const std::vector<std::string> want = {
      "init_script_vm nogen=0 debugger=0",
      "begin_profiler_scope Init",
      "run_test_script 2",
      "StartHooks",
      "register_all_builtins",
      "service_debugger",
      "release_ir_module_loader",
      "end_profiler_scope",
      "end_profiler_frame console=0",
      "ShutdownHooks",
      "shutdown_script_vm 1",
      "ExitHooks",
      "process_deferred_instance_deletes",
      "process_resource_releases",
  };
  EXPECT_EQ(calls_, want);
  EXPECT_EQ(Logs().lines, (std::vector<LogLine>{{4, "Startup: ZTRT 0.20.0\n"}}));
  EXPECT_EQ(fs::current_path(), ExecutableFolder());
  ASSERT_NE(GetFileSource(kBundleSource), nullptr);
  EXPECT_EQ(GetFileSource(kBundleSource)->root(), ExecutableFolder() / "assets");
  EXPECT_EQ(GetFileSource(kSaveAreaSource), nullptr);  // no project name, so no save area
}

// A host that runs the program again asks for the final collection; the VM's shutdown is told so. Without
// it the run's end leaves the heap to the process's end, so that case ends its own process as the program's
// does.
TEST_F(ProgramTest, TheFinalCollectionAtShutdownIsTheHostsChoice) {
  host_collects_ = false;
  SetFinalCollectionAtShutdown(true);
  EXPECT_EQ(Run({"--nowad"}), 0);
  EXPECT_TRUE(Called("shutdown_script_vm 1"));
  EXPECT_FALSE(Called("shutdown_script_vm 0"));

  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FreshRuntime();  // the choice as every runtime starts it
  calls_.clear();
  EXPECT_EXIT(
      {
        const int code = Run({"--nowad"});
        _exit(code == 0 && Called("shutdown_script_vm 0") && !Called("shutdown_script_vm 1") ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The save area is set up after the framework start, also without archives, under the user's data folder.
TEST_F(ProgramTest, SaveAreaIsTheProjectFolderInTheUserDataFolder) {
  const char* saved_data_home = std::getenv("XDG_DATA_HOME");
  const std::string restore = saved_data_home ? saved_data_home : "";
  setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  GetProgramTrace().project.name = "Orchard";
  log::GetDefaultLogger()->set_threshold(5);
  const int code = Run({"--nowad", "--wd", root_.string()});
  log::GetDefaultLogger()->set_threshold(log::Logger::kDefaultThreshold);
  if (saved_data_home) {
    setenv("XDG_DATA_HOME", restore.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  EXPECT_EQ(code, 0);
  ASSERT_NE(GetFileSource(kSaveAreaSource), nullptr);
  EXPECT_EQ(GetFileSource(kSaveAreaSource)->root(), root_ / "data" / "Orchard");
  EXPECT_EQ(GetFileSource(kBundleSource)->root(), root_ / "assets");
  EXPECT_TRUE(Called("release_ir_module_loader"));
  const LogLine save_line{5, "SavePrePend = " + (root_ / "data" / "Orchard").string() + "\n"};
  EXPECT_NE(std::find(Logs().lines.begin(), Logs().lines.end(), save_line), Logs().lines.end());
}

TEST_F(ProgramTest, NoLoopWithoutFrameworkRunsOneBarePass) {
  const std::string wad = MakeFile("G/assets/g.wad");
  // The module's path is made absolute against the launch directory before the working directory changes.
  fs::current_path(root_);
  const std::string module = WriteModule("m.ztir");
  EXPECT_EQ(Run({"--noloop", "--nogen", "--debugger", "--wad", wad, "--interpret", "m.ztir"}), 0);
  const std::vector<std::string> want = {
      "init_script_vm nogen=1 debugger=1",
      "begin_profiler_scope Init",
      "StartHooks",
      "register_all_builtins",
      "load_all_wads " + wad,
      "AfterLoadHooks",
      "load_ir_file " + module,
      "service_debugger",
      "FrameworkStartHooks",
      "release_ir_module_loader",
      "end_profiler_scope",
      "BeforeLoopHooks",
      "begin_profiler_scope DoStep",
      "advance_time_sources",
      "service_debugger",
      "time_source_step",
      "StepCallbacks",
      "StepHooks",
      "end_profiler_scope",
      "end_profiler_frame console=0",
      "process_deferred_instance_deletes",
      "run_frame_gc",
      "process_deferred_instance_deletes",
      "process_resource_releases",
      "AfterLoopHooks",
      "run_cleanup_callbacks",
      "ShutdownHooks",
      "shutdown_script_vm 1",
      "ExitHooks",
      "process_deferred_instance_deletes",
      "process_resource_releases",
  };
  EXPECT_EQ(calls_, want);
  const std::string working_directory_line = "Startup: Initial working directory " + (root_ / "G").string() + "\n";
  EXPECT_EQ(Logs().lines, (std::vector<LogLine>{{4, "Startup: ZTRT 0.20.0\n"}, {4, working_directory_line}}));
  EXPECT_EQ(fs::current_path(), root_ / "G");
  // The pass went through the game timer: one tick, one paced frame at the initial 60 per second.
  ASSERT_NE(GetGameTimer(), nullptr);
  EXPECT_EQ(GetGameTimer()->tick_count(), 1);
  EXPECT_EQ(GetGameTimer()->target_rate(), 60.0);
}

// With no inline jobs queued the time-source step gets the whole frame delta as its budget.
TEST_F(ProgramTest, WithoutInlineJobsTheGameRootGetsTheWholeDelta) {
  EXPECT_EQ(Run({"--noloop", "--wd", root_.string()}), 0);
  ASSERT_NE(GetGameTimer(), nullptr);
  const int64_t budget = GetProgramTrace().time_source_budget;
  EXPECT_EQ(budget, GetGameTimer()->GetDelta());
  EXPECT_GT(budget, 0);
}

TEST_F(ProgramTest, StandardExceptionFromTheLoopEndsTheRunWithoutShutdown) {
  g_step_failure = "step failed";
  EXPECT_EQ(Run({"--noloop", "--wd", root_.string()}), 1);
  g_step_failure = nullptr;
  EXPECT_EQ(calls_.back(), "StepHooks");
  // The worker ran during the step and is joined although the shutdown steps were skipped.
  EXPECT_TRUE(g_worker_ran_in_step);
  EXPECT_FALSE(JobManager::Get()->IsWorkerThreadRunning());
  EXPECT_FALSE(Called("ShutdownHooks"));
  EXPECT_FALSE(Called("ExitHooks"));
  EXPECT_EQ(Logs().lines.back(), (LogLine{1, "Unhandled exception:\nstep failed\n"}));
}

// A damaged archive ends start-up with a report and exit code 1, never an uncaught exception.
TEST_F(ProgramTest, FailedInitialLoadEndsTheRunWithCode1) {
  const std::string wad = MakeFile("G/assets/g.wad");
  GetProgramTrace().wad_failure = "truncated record";
  EXPECT_EQ(Run({"--wad", wad}), 1);
  EXPECT_EQ(calls_.back(), "load_all_wads " + wad);
  EXPECT_EQ(Logs().lines.back(), (LogLine{2, "Error: Failed to load the initial WADs: truncated record\n"}));

  // A script exception goes to the unhandled report, which ends the process.
  calls_.clear();
  GetProgramTrace().wad_failure.clear();
  GetProgramTrace().wad_script_failure = true;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  g_check_at_exit = [](const std::vector<std::string>& calls) {
    return calls.back() == "report_unhandled_script_exception" &&
           std::find(calls.begin(), calls.end(), "AfterLoadHooks") == calls.end();
  };
  EXPECT_EXIT(
      {
        WatchTheProcessExit();
        Run({"--wad", wad});
      },
      ::testing::ExitedWithCode(1), "Unhandled exception");
  g_check_at_exit = nullptr;
}

// An archive named on the command line that the loader passes over is an error naming it; when all were
// passed over the run ends with code 1, unless --nowad says the game needs none. With one archive named, its
// own line is the only one; with several, a last line says none could be loaded.
TEST_F(ProgramTest, NamedArchivesPassedOverAreErrors) {
  const std::string bad = MakeFile("G/assets/bad.wad");
  const std::string bad2 = MakeFile("G/assets/also_bad.wad");
  const std::string good = MakeFile("G/assets/good.wad");
  GetProgramTrace().skipped_wads = {{bad, "the file is empty"}, {bad2, "the file is empty"}};
  const LogLine passed_over{2, "Error: could not load the WAD '" + bad + "': the file is empty\n"};
  const LogLine none_loaded{2, "Error: none of the WADs given with --wad could be loaded\n"};
  const auto errors = [] {
    std::vector<LogLine> lines;
    for (const LogLine& line : Logs().lines) {
      if (line.level == 2) lines.push_back(line);
    }
    return lines;
  };

  EXPECT_EQ(Run({"--wad", bad}), 1);
  EXPECT_EQ(errors(), (std::vector<LogLine>{passed_over}));
  EXPECT_FALSE(Called("AfterLoadHooks"));

  Logs().lines.clear();
  calls_.clear();
  EXPECT_EQ(Run({"--wad", bad, "--wad", bad2}), 1);
  const LogLine passed_over2{2, "Error: could not load the WAD '" + bad2 + "': the file is empty\n"};
  EXPECT_EQ(errors(), (std::vector<LogLine>{passed_over, passed_over2, none_loaded}));
  EXPECT_FALSE(Called("AfterLoadHooks"));

  Logs().lines.clear();
  calls_.clear();
  EXPECT_EQ(Run({"--noloop", "--wad", bad, "--wad", good}), 0);
  EXPECT_EQ(errors(), (std::vector<LogLine>{passed_over}));
  EXPECT_TRUE(Called("AfterLoadHooks"));

  Logs().lines.clear();
  calls_.clear();
  EXPECT_EQ(Run({"--nowad", "--noloop", "--wad", bad}), 0);
  EXPECT_EQ(errors(), (std::vector<LogLine>{passed_over}));
}

struct AutodetectCase {
  const char* name;
  std::vector<std::string> files;  // in the bundle folder
  std::vector<std::string> words;  // besides --noloop --wd root
  std::vector<std::string> loaded;  // names handed to load_all_wads: given ones from the launch
                                    // directory, autodetected ones from the bundle folder
  std::vector<LogLine> logs;       // level 3 lines
};

TEST_F(ProgramTest, InitialArchivesAreGivenOrAutodetected) {
  const std::string kNoWads =
      "Warning: No initial WADs were given with --wad=<path to initial wad> and --nowad was not set\n";
  const std::string kFound = "No initial WAD was given with --wad=<path to initial wad>, autodetected:\n";
  const AutodetectCase cases[] = {
      {"an archive list is preferred",
       {"x.wadlist.json", "x.Default.wad", "notes.txt"},
       {},
       {"x.wadlist.json"},
       {{3, kFound}, {3, "\tx.wadlist.json\n"}}},
      {"default archives by name",
       {"b.Default.wad", "a.Default.wad", "c.wad"},
       {},
       {"a.Default.wad", "b.Default.wad"},
       {{3, kFound}, {3, "\ta.Default.wad\n"}, {3, "\tb.Default.wad\n"}}},
      {"nothing found", {"c.wad", "Default.wad.bak"}, {}, {}, {{3, kNoWads}}},
      {"given paths are not autodetected", {"x.wadlist.json"}, {"--wad", "given.wad"}, {"given.wad"}, {}},
      {"no-WAD mode looks for nothing", {"x.wadlist.json"}, {"--nowad"}, {}, {}},
      {"no-WAD mode still loads given paths", {}, {"--nowad", "--wad=a.wad,b.wad"}, {"a.wad", "b.wad"}, {}},
  };
  for (const AutodetectCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "assets");
    fs::create_directories(root_ / "assets");
    for (const std::string& file : c.files) MakeFile("assets/" + file);
    calls_.clear();
    Logs().lines.clear();

    std::vector<std::string> words = {"--noloop", "--wd", root_.string()};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const bool given = std::any_of(c.words.begin(), c.words.end(), [](const std::string& w) {
      return w.starts_with("--wad");
    });
    const fs::path folder = given ? fs::current_path() : root_ / "assets";
    std::string loaded = "load_all_wads";
    for (const std::string& name : c.loaded) loaded += " " + (folder / name).string();
    EXPECT_EQ(Run(words), 0);

    std::vector<std::string> loads;
    for (const std::string& call : calls_) {
      if (call.starts_with("load_all_wads")) loads.push_back(call);
    }
    EXPECT_EQ(loads, c.loaded.empty() ? std::vector<std::string>{} : std::vector<std::string>{loaded});
    EXPECT_EQ(Called("AfterLoadHooks"), !c.loaded.empty());
    std::vector<LogLine> warnings;
    for (const LogLine& line : Logs().lines) {
      if (line.level == 3) warnings.push_back(line);
    }
    EXPECT_EQ(warnings, c.logs);
  }
}

TEST_F(ProgramTest, WithoutAnArchiveLoaderNothingLoadsAndTheWarningIsLogged) {
  GetProgramTrace().wad_loader = false;
  const std::string wad = MakeFile("G/assets/g.wad");
  EXPECT_EQ(Run({"--noloop", "--wad", wad}), 0);
  EXPECT_FALSE(Called("AfterLoadHooks"));
  EXPECT_EQ(Logs().lines.back().level, 3);
  EXPECT_EQ(Logs().lines.back().text,
            "Warning: No initial WADs were given with --wad=<path to initial wad> and --nowad was not set\n");
}

// A module that is not installed (unreadable, refused, or no loader at all) ends the run with code 1.
TEST_F(ProgramTest, AModuleThatIsNotInstalledEndsTheRunWithCode1) {
  fs::current_path(root_);
  std::ofstream("refused.ztir") << "not a module";
  for (const char* name : {"refused.ztir", "missing.ztir"}) {
    SCOPED_TRACE(name);
    calls_.clear();
    fs::current_path(root_);  // each run moves to the program's folder
    EXPECT_EQ(Run({"--nowad", "--interpret", name}), 1);
    EXPECT_TRUE(Called("load_ir_file " + (root_ / name).string()));
    EXPECT_FALSE(Called("FrameworkStartHooks"));
  }
  // The same place with a module the loader takes goes on to the framework's start.
  calls_.clear();
  fs::current_path(root_);
  EXPECT_EQ(Run({"--nowad", "--interpret", WriteModule("good.ztir")}), 0);
  EXPECT_TRUE(Called("release_ir_module_loader"));

  GetProgramTrace().module_loader = false;
  const std::string module = (std::filesystem::current_path() / "m.ztir").string();
  EXPECT_EQ(Run({"--nowad", "--interpret", "m.ztir"}), 1);
  EXPECT_EQ(Logs().lines.back(), (LogLine{2, "Error: No module loader in this build; '" + module + "' was not loaded\n"}));
}

TEST_F(ProgramTest, ProfilingIsSwitchedOnByEitherFlag) {
  EXPECT_EQ(Run({"--nowad", "--profiling-console"}), 0);
  EXPECT_TRUE(Called("set_profiling_enabled 1"));
  EXPECT_TRUE(Called("end_profiler_frame console=1"));
  calls_.clear();
  EXPECT_EQ(Run({"--nowad", "--profiling=false"}), 0);
  EXPECT_TRUE(Called("set_profiling_enabled 1"));
  EXPECT_TRUE(Called("end_profiler_frame console=0"));
  calls_.clear();
  EXPECT_EQ(Run({"--nowad"}), 0);
  EXPECT_FALSE(Called("set_profiling_enabled 1"));
}

TEST_F(ProgramTest, DumpVersionStartsNothing) {
  EXPECT_EQ(Run({"--dump-version", "--noloop", "--wad", "x.wad"}), 0);
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(Logs().lines.empty());
}

TEST_F(ProgramTest, WorkingDirectoryFromWadTakesTheFolderAboveARegularFilesFolder) {
  const std::string wad = MakeFile("G/assets/g.wad");
  MakeFile("g.wad");
  fs::create_directories(root_ / "G/assets/dir.wad");
  fs::create_symlink(root_ / "G/assets/g.wad", root_ / "G/assets/link.wad");
  fs::create_directory_symlink(root_ / "G", root_ / "L");
  fs::current_path(root_);

  const std::pair<std::string, std::string> cases[] = {
      {wad, (root_ / "G").string()},
      {"G/assets/g.wad", "G"},  // relative to the current directory
      {"G/assets/../assets/g.wad", "G/assets/.."},
      {"g.wad", ""},                    // no folder part
      {"./g.wad", ""},                  // the folder above "." is not in the path
      {"G/assets/dir.wad", ""},         // a directory
      {"G/assets/none.wad", ""},        // missing
      {"G/assets/g.wad/x", ""},         // through a file
      {"G/assets/link.wad", ""},        // a symbolic link, even to a regular file
      {"L/assets/g.wad", ""},           // the folder above is a symbolic link
      {"", ""},
  };
  for (const auto& [path, want] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(WorkingDirectoryFromWad(path), want);
  }
  // From inside the game's folder the archive's folder is in the current one, which is the game's folder.
  fs::current_path(root_ / "G");
  EXPECT_EQ(WorkingDirectoryFromWad("assets/g.wad"), fs::current_path().string());
  EXPECT_EQ(WorkingDirectoryFromWad("./assets/g.wad"), ".") << "a folder part names the folder above";
}

TEST_F(ProgramTest, WorkingDirectoryStatusFailureOtherThanNotFoundThrows) {
  fs::create_symlink(root_ / "loop_a", root_ / "loop_b");
  fs::create_symlink(root_ / "loop_b", root_ / "loop_a");
  try {
    WorkingDirectoryFromWad((root_ / "loop_a").string());
    FAIL() << "no exception";
  } catch (const fs::filesystem_error& error) {
    EXPECT_NE(std::string(error.what()).find("status"), std::string::npos) << error.what();
  }

  // Before any handler of the sequence: the entry reports it and ends with code 1.
  const std::string loop = (root_ / "loop_a").string();
  const char* argv[] = {"tessalune", "--nowad", "--wad", loop.c_str()};
  EXPECT_EQ(ProgramMain(4, argv), 1);
  ASSERT_FALSE(Logs().lines.empty());
  EXPECT_EQ(Logs().lines.back().level, 1);
  EXPECT_TRUE(Logs().lines.back().text.starts_with("Unhandled exception:\n")) << Logs().lines.back().text;
  EXPECT_EQ(calls_, std::vector<std::string>{"init_script_vm nogen=0 debugger=0"});  // core start-up never ran
}

TEST_F(ProgramTest, WorkingDirectoryRuleInTheSequence) {
  const std::string wad = MakeFile("G/assets/g.wad");
  fs::create_directories(root_ / "W");
  MakeFile("g.wad");
  fs::current_path(root_);

  // A bare file name derives nothing: the program's own folder, and no line.
  EXPECT_EQ(Run({"--nowad", "--wad", "g.wad"}), 0);
  EXPECT_EQ(fs::current_path(), ExecutableFolder());
  EXPECT_EQ(Logs().lines, (std::vector<LogLine>{{4, "Startup: ZTRT 0.20.0\n"}}));
  // The archive is still the one named from the launch directory.
  EXPECT_TRUE(Called("load_all_wads " + (root_ / "g.wad").string()));

  // --wd wins over the archive's folder.
  Logs().lines.clear();
  EXPECT_EQ(Run({"--nowad", "--wd", (root_ / "W").string(), "--wad", wad}), 0);
  EXPECT_EQ(fs::current_path(), root_ / "W");
  EXPECT_EQ(Logs().lines[1], (LogLine{4, "Startup: Initial working directory " + (root_ / "W").string() + "\n"}));

  // A folder that cannot be entered is reported and start-up goes on.
  Logs().lines.clear();
  calls_.clear();
  FileSources() = FileSourceRegistry();
  const fs::path missing = root_ / "missing";
  EXPECT_EQ(Run({"--nowad", "--wd", missing.string()}), 0);
  const std::string failure = "Error: Failed to set current directory to '" + missing.string() + "': ";
  EXPECT_EQ(Logs().lines[2], (LogLine{2, failure + "No such file or directory"}));
  EXPECT_EQ(GetBundleFolder(), missing / "assets");
  ASSERT_NE(GetFileSource(kBundleSource), nullptr);
  EXPECT_EQ(GetFileSource(kBundleSource)->root(), missing / "assets");
}

TEST_F(ProgramTest, GameLoopIsActiveUnlessNoWadOrNoLoop) {
  const std::pair<LaunchFlags, bool> cases[] = {
      {0, true},
      {kLaunchProfiling | kLaunchProfilingConsole, true},
      {kLaunchNoWad, false},
      {kLaunchNoLoop, false},
      {kLaunchNoWad | kLaunchNoLoop, false},
  };
  for (const auto& [flags, active] : cases) {
    SCOPED_TRACE(flags);
    CoreInit(flags, root_);
    EXPECT_EQ(GetLaunchFlags(), flags);
    EXPECT_EQ(IsGameLoopActive(), active);
  }
}

}  // namespace
}  // namespace zt

