// Start-up and shutdown in their fixed order, the working-directory rule and the frame loop.
#include "app/program.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "app/app_world.h"
#include "archive/wad_loader.h"
#include "core/core.h"
#include "core/error_texts.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "core/zt_instance.h"
#include "ecmascript/ecmascript.h"
#include "platform/os_files.h"
#include "rooms/rooms.h"
#include "scene3d/scene3d.h"
#include "script/script.h"
#include "script/vm.h"
#include "sandbox/file_sources.h"
#include "window/framework.h"
#include "window/runtime_framework.h"
#include "timing/game_timer.h"
#include "timing/profiler.h"
#include "hooks/hook_lists.h"
#include "jobs/job_manager.h"
#include "sandbox/sandbox.h"

namespace zt {
namespace fs = std::filesystem;
namespace {

// Paths here are byte strings, so UTF-8 text passes unchanged both ways.
fs::path PathFromUtf8(const std::string& text) { return fs::path(text); }

// The platform's "does not exist" answers of a status query; anything else is a real failure.
bool IsNotFound(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory ||
         error == std::errc::filename_too_long;
}

// True when the path is of the kind asked for and is not itself a symbolic link. A path that does not
// exist is simply not of the kind; other status failures throw.
bool IsRealEntryOfKind(const fs::path& path, fs::file_type kind) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error) {
    if (IsNotFound(error)) return false;
    throw fs::filesystem_error("status", path, error);
  }
  if (status.type() != kind) return false;
  const fs::file_status link_status = fs::symlink_status(path, error);
  if (error) throw fs::filesystem_error("status", path, error);
  return link_status.type() != fs::file_type::symlink;
}

// Paths made absolute against the launch directory: the working directory changes before the
// archives are read, and a relative path must still name the file the user meant.
std::vector<std::string> AbsolutePaths(const std::vector<std::string>& paths) {
  std::vector<std::string> absolute;
  for (const std::string& path : paths) {
    std::error_code error;
    const fs::path full = fs::absolute(PathFromUtf8(path), error);
    absolute.push_back(error ? path : full.string());
  }
  return absolute;
}

// The report of an unhandled script exception (the game's handler, else the error's text) ends the process
// with its exit code.
[[noreturn]] void ReportScriptException() {
  TraceStep("report_unhandled_script_exception");
  ReportUnhandledException();
}

// The module loader logs its own failures and answers whether the module was installed; nothing when the
// build has none.
std::optional<bool> LoadModule(const std::string& path) {
  if (IsTracing() && !GetProgramTrace().module_loader) return std::nullopt;
  TraceStep([&] { return "load_ir_file " + path; });
  return LoadModuleFile(path);
}

// With report_skipped, answers each input passed over without being read, with why, for the caller to log,
// and the loader logs none of its own about them; without it the loader's warnings stand and none is
// answered. Nothing when the build has no archive loader. May throw.
std::optional<std::vector<SkippedWad>> LoadWads(std::span<const std::string> paths, bool report_skipped) {
  std::vector<SkippedWad> skipped;
  if (!IsTracing()) {
    WADLoader::LoadAll(paths, GetBundleFolder(), report_skipped ? &skipped : nullptr);
    return skipped;
  }
  const ProgramTrace& trace = GetProgramTrace();
  if (!trace.wad_loader) return std::nullopt;
  Traced([&] {
    std::string line = "load_all_wads";
    for (const std::string& path : paths) line += " " + path;
    return line;
  });
  if (!trace.wad_failure.empty()) throw std::runtime_error(trace.wad_failure);
  if (trace.wad_script_failure) throw ZTScriptException();
  for (const SkippedWad& wad : trace.skipped_wads) {
    if (std::find(paths.begin(), paths.end(), wad.path) != paths.end()) skipped.push_back(wad);
  }
  return skipped;
}

}  // namespace

void RunDeferredInstanceDeletes() {
  TraceStep("process_deferred_instance_deletes");
  ProcessDeferredInstanceDeletes();
}

void RunResourceReleases() {
  TraceStep("process_resource_releases");
  ProcessResourceReleases();
}

void BeginProfilerScope(const char* name) {
  TraceStep([name] { return std::string("begin_profiler_scope ") + name; });
  Profiler::Get().BeginScope(name);
}

void EndProfilerScope() {
  TraceStep("end_profiler_scope");
  Profiler::Get().EndScope();
}

// With profiling to the console, the step's scopes go to standard output before they are cleared; nothing
// while profiling is off.
void EndProfilerFrame(bool console) {
  TraceStep([console] { return std::string("end_profiler_frame console=") + TraceFlag(console); });
  Profiler& profiler = Profiler::Get();
  if (!profiler.IsEnabled()) return;
  if (console) {
    StreamProfilerWriter writer(std::cout);
    profiler.WriteScopes(writer);
    std::cout.flush();
  }
  profiler.ResetFrame();
}

void SetFinalCollectionAtShutdown(bool on) { GetAppWorld().final_collection_at_shutdown = on; }

void LogUnhandledException(const char* what) {
  log::GetDefaultLogger()->Log(log::Level::Notice, "Unhandled exception:\n{}\n", what);
}

int ProgramMain(int argc, const char* const* argv) {
  platform::FailWritesPastFileSizeLimit();
  LaunchSettings settings;
  try {
    settings = ParseLaunchOptions(argc, argv);
  } catch (const std::exception& error) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Error: Invalid command line: {}\n", error.what());
    return 1;
  }
  try {
    return RunProgram(settings);
  } catch (const ZTScriptException&) {
    ReportScriptException();
  } catch (const std::bad_alloc&) {
    FatalOutOfMemory(0, kUncaughtBadAlloc.data());
  } catch (const std::exception& error) {
    LogUnhandledException(error.what());
    return 1;
  } catch (...) {
    LogUnhandledException("unknown exception");
    return 1;
  }
}

int RunProgram(const LaunchSettings& settings) {
  if (!settings.help_text.empty()) {
    std::fputs(settings.help_text.c_str(), stdout);
    std::fflush(stdout);
    return 0;
  }
  if (settings.dump_version) {
    std::fputs(kRuntimeVersion, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return 0;
  }
  const std::shared_ptr<log::Logger> logger = log::GetDefaultLogger();
  logger->Log(log::Level::Info, "Startup: ZTRT {}\n", kRuntimeVersion);

  TraceStep([&] {
    return std::string("init_script_vm nogen=") + TraceFlag(settings.nogen) + " debugger=" +
           TraceFlag(settings.debugger);
  });
  InitScriptVM(settings.nogen ? 1 : 0, settings.debugger, 1, ECMAScriptFamilies());

  // The working directory comes from the path as given (a bare file name derives none); the archives are
  // read by absolute path.
  const std::vector<std::string> wad_paths = AbsolutePaths(settings.wad_paths);
  // So is the module of --interpret: the working directory changes before it is read.
  const std::string interpret_path =
      settings.interpret_path.empty() ? std::string() : AbsolutePaths({settings.interpret_path}).front();
  std::string working_directory = settings.working_directory;
  if (working_directory.empty() && !settings.wad_paths.empty()) {
    working_directory = WorkingDirectoryFromWad(settings.wad_paths.front());
  }
  if (!working_directory.empty())
    logger->Log(log::Level::Info, "Startup: Initial working directory {}\n", working_directory);
  CoreInit(settings.launch_flags, PathFromUtf8(working_directory));
  // Every return from here on, the error paths included, leaves the job worker stopped and joined.
  struct StopJobsOnReturn {
    ~StopJobsOnReturn() { CoreShutdown(); }
  } stop_jobs_on_return;

  // This system has no test scripts: --test selects none.
  if (settings.test_index >= 0) TraceStep([&] { return "run_test_script " + std::to_string(settings.test_index); });
  GetHookLists().start.Run();
  // Traced, only the extra steps register: the composition's own steps register the framework, which the
  // tests register themselves where they want one.
  if (Traced("register_all_builtins")) {
    for (const RegistrationStep registration : GetAppWorld().extra_steps) registration();
  } else {
    RegisterAllBuiltins(GetAppWorld().extra_steps);
  }

  // A damaged archive must end the run with a report, not escape as an uncaught exception.
  try {
    if (!LoadInitialWads(wad_paths)) return 1;
  } catch (const ZTScriptException&) {
    ReportScriptException();
  } catch (const std::bad_alloc&) {
    throw;  // the fatal out-of-memory end, not a damaged archive
  } catch (const std::exception& error) {
    logger->Log(log::Level::Error, "Error: Failed to load the initial WADs: {}\n", error.what());
    return 1;
  }

  if (!interpret_path.empty()) {
    const std::optional<bool> installed = LoadModule(interpret_path);
    if (!installed) {
      logger->Log(log::Level::Error, "Error: No module loader in this build; '{}' was not loaded\n", interpret_path);
      return 1;
    }
    if (!*installed) return 1;
  }
  TraceStep("service_debugger");
  ServiceDebugger();

  try {
    RunFrameworkStart(settings.platform);
    TraceStep("release_ir_module_loader");
    RunModuleStartupFunctions();
    RunMainLoop();
  } catch (const ZTScriptException&) {
    ReportScriptException();
  } catch (const std::bad_alloc&) {
    throw;  // the fatal out-of-memory end
  } catch (const std::exception& error) {
    LogUnhandledException(error.what());
    return 1;
  }

  GetHookLists().shutdown.Run();
  const bool final_collection = GetAppWorld().final_collection_at_shutdown;
  TraceStep([&] { return std::string("shutdown_script_vm ") + TraceFlag(final_collection); });
  ShutdownScriptVM(final_collection);
  CoreShutdown();
  GetHookLists().exit.Run();
  return 0;
}

std::string WorkingDirectoryFromWad(const std::string& path) {
  const fs::path wad = PathFromUtf8(path);
  if (!IsRealEntryOfKind(wad, fs::file_type::regular)) return {};
  // The folder above the one holding the archive: G/assets/game.wad gives G. The root is its own parent.
  const fs::path archive_folder = wad.parent_path();
  fs::path folder = archive_folder.parent_path();
  std::error_code error;
  // Named from inside the game's folder (assets/game.wad), the archive's folder lies in the current one.
  if (folder.empty() && !archive_folder.empty() && archive_folder != "." && archive_folder != "..") {
    folder = fs::current_path(error);
    if (error) return {};
  }
  if (folder.empty()) return {};
  const bool exists = fs::exists(folder, error);
  if (error && !IsNotFound(error)) throw fs::filesystem_error("exists", folder, error);
  if (!exists || !IsRealEntryOfKind(folder, fs::file_type::directory)) return {};
  return folder.string();
}

void CoreInit(LaunchFlags flags, const fs::path& working_directory) {
  GetAppWorld().launch_flags = flags;
  // CoreInit runs once per process; the check only keeps a second run from doubling the hook.
  HookList<>& exit_hooks = GetHookLists().exit;
  if (!exit_hooks.Contains(RunDeferredInstanceDeletes)) exit_hooks.Append(RunDeferredInstanceDeletes);
  if (!exit_hooks.Contains(RunResourceReleases)) exit_hooks.Append(RunResourceReleases);
  InitTiming();
  // The job worker starts before any archive is read.
  JobManager::Create();
  SetWorkingDirectory(working_directory);
  if ((flags & (kLaunchProfiling | kLaunchProfilingConsole)) != 0) {
    TraceStep("set_profiling_enabled 1");
    Profiler::Get().SetEnabled(true);
  }
  BeginProfilerScope("Init");
}

std::vector<std::string> AutodetectWads() {
  std::vector<std::string> names;
  ListFilesInSource(kBundleSource, "*.wadlist.json", &names);
  if (names.empty()) ListFilesInSource(kBundleSource, "*.Default.wad", &names);
  return names;
}

bool LoadInitialWads(std::span<const std::string> paths) {
  const std::shared_ptr<log::Logger> logger = log::GetDefaultLogger();
  constexpr std::string_view kNoWadsWarning =
      "Warning: No initial WADs were given with --wad=<path to initial wad> and --nowad was not set\n";
  const bool named = !paths.empty();
  std::vector<std::string> found;
  if ((GetAppWorld().launch_flags & kLaunchNoWad) == 0 && paths.empty()) {
    found = AutodetectWads();
    if (found.empty()) {
      logger->Log(log::Level::Warning, kNoWadsWarning);
    } else {
      logger->Log(log::Level::Warning, "No initial WAD was given with --wad=<path to initial wad>, autodetected:\n");
      for (std::string& name : found) {
        logger->Log(log::Level::Warning, "\t{}\n", name);
        // The names are those of the bundle folder, which is not the current directory.
        name = (GetBundleFolder() / PathFromUtf8(name)).string();
      }
      paths = found;
    }
  }
  if (paths.empty()) return true;
  const std::optional<std::vector<SkippedWad>> skipped_or_none = LoadWads(paths, named);
  if (!skipped_or_none) {
    // Without an archive loader nothing is loaded, and the after-load hooks have nothing to fix up.
    logger->Log(log::Level::Warning, kNoWadsWarning);
    return true;
  }
  const std::vector<SkippedWad>& skipped = *skipped_or_none;
  // Autodetected archives that turn out unusable are passed over with the loader's own warnings; named ones
  // are the user's mistake to hear about, in one line each.
  if (named) {
    for (const SkippedWad& wad : skipped) {
      logger->Log(log::Level::Error, "Error: could not load the WAD '{}': {}\n", wad.path, wad.reason);
    }
    if (skipped.size() >= paths.size() && (GetAppWorld().launch_flags & kLaunchNoWad) == 0) {
      // With one archive named, its own line has said it all.
      if (paths.size() > 1) logger->Log(log::Level::Error, "Error: none of the WADs given with --wad could be loaded\n");
      return false;
    }
  }
  GetHookLists().after_load.Run();
  return true;
}

void RunFrameworkStart(const PlatformSettings& settings) {
  const ProjectInfo& project = IsTracing() ? GetProgramTrace().project : GetProjectInfo();
  // Copied: the framework's first step may load archives, whose project record replaces this one.
  const std::string project_name = project.name;
  if ((GetAppWorld().launch_flags & kLaunchNoWad) != 0) {
    SetupSaveArea(project_name);
    return;
  }
  if (IsFrameworkRegistered()) {
    // A game size of 0, or no record, means 640 x 480.
    const bool sized = project.game_width > 0 && project.game_height > 0;
    StartFramework(sized ? project.game_width : 640, sized ? project.game_height : 480, settings);
  }
  GetHookLists().framework_start.Run();
  SetupSaveArea(project_name);
}

void RunMainLoop() {
  EndProfilerScope();  // "Init"
  const LaunchFlags flags = GetAppWorld().launch_flags;
  if ((flags & kLaunchNoWad) != 0) {
    EndProfilerFrame((flags & kLaunchProfilingConsole) != 0);
    return;
  }
  GetHookLists().before_loop.Run();
  if (IsFrameworkRegistered()) {
    RunFrameLoop((flags & kLaunchNoLoop) != 0);
  } else {
    // Without --noloop this only ends when a step ends the process.
    do {
      DoStep();
      EndOfFrame();
    } while ((GetAppWorld().launch_flags & kLaunchNoLoop) == 0);
  }
  GetHookLists().after_loop.Run();
  TraceStep("run_cleanup_callbacks");
  RunCleanupCallbacks();
}

void CoreShutdown() {
  if (JobManager* jobs = JobManager::Get()) jobs->Stop();
}

LaunchFlags GetLaunchFlags() { return GetAppWorld().launch_flags; }

bool IsGameLoopActive() { return (GetAppWorld().launch_flags & (kLaunchNoWad | kLaunchNoLoop)) == 0; }

void SetFrameLoopActiveFromLaunchFlags() { SetFrameLoopActive(IsGameLoopActive()); }

}  // namespace zt
