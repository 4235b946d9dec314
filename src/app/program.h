// The life of the process: entry, start-up in its fixed order, the main loop and shutdown.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "app/launch_options.h"

namespace zt {

class ZTScriptException;

// The steps of start-up, the frame and shutdown that other subsystems carry out. The sequence calls each
// one at its fixed point; a step left empty is skipped (where skipping changes what the user sees, the
// sequence says so in the log). The program entry fills them in before RunProgram.
struct ProgramSteps {
  // Script VM.
  void (*init_script_vm)(bool nogen, bool debugger) = nullptr;  // heap, realm, GC thread, debugger state
  void (*shutdown_script_vm)(int32_t flag) = nullptr;           // the shell passes 0
  void (*service_debugger)() = nullptr;                         // Interpreter::ServiceDebugger
  void (*process_deferred_instance_deletes)() = nullptr;
  void (*run_frame_gc)() = nullptr;
  void (*run_cleanup_callbacks)() = nullptr;
  // Writes the report and ends the process itself; if it ever returns, the run ends with code 1.
  void (*report_unhandled_script_exception)(const ZTScriptException& exception) = nullptr;

  // Script execution.
  std::function<void()> register_all_builtins;
  // IRModuleLoader::LoadFile: logs its own failures and answers whether the module was installed.
  bool (*load_ir_file)(const std::string& path) = nullptr;
  void (*release_ir_module_loader)() = nullptr;             // IRModuleLoader::Release: runs start-up functions

  // Archives: WADLoader::LoadAll. May throw; the sequence turns that into exit code 1. Answers one line per
  // input passed over without being read ("'path': why").
  std::vector<std::string> (*load_all_wads)(std::span<const std::string> paths) = nullptr;

  // Time sources. Before the frame wait the global and call-later roots advance by the frame delta;
  // after it, the time-source step: their pending deltas, the game root by the budget, the expiry passes.
  void (*advance_time_sources)(int64_t delta_micros) = nullptr;
  void (*time_source_step)(int64_t budget_micros) = nullptr;

  // Rooms: the game's initial width and height, and the project name (it names the save area), from the
  // project record.
  void (*initial_game_size)(int32_t* width, int32_t* height) = nullptr;
  std::string (*project_name)() = nullptr;

  // Profiler. end_profiler_frame writes the frame's scopes to standard output when asked, then resets the
  // frame; it does nothing while profiling is off.
  void (*set_profiling_enabled)(bool on) = nullptr;
  void (*begin_profiler_scope)(const char* name) = nullptr;
  void (*end_profiler_scope)() = nullptr;
  void (*end_profiler_frame)(bool to_console) = nullptr;

  // The test script selected by --test; this system has none.
  void (*run_test_script)(int32_t index) = nullptr;
};

// The steps the sequence uses (the runtime's; empty until the entry fills them in).
ProgramSteps& GetProgramSteps();
// Fills them in with the runtime's subsystems (all but register_all_builtins, which the composition gives).
void InstallProgramSteps();

// The version the runtime reports.
inline constexpr const char* kRuntimeVersion = "0.20.0";

// The process entry: parses the arguments and runs the program. Any exception that escapes is logged and
// gives exit code 1.
int ProgramMain(int argc, const char* const* argv);

// The whole life of the process; the result is the exit code.
int RunProgram(const LaunchSettings& settings);

// The folder above the folder holding a regular-file archive, when that folder is a real directory; empty
// otherwise. A status failure other than "not found" throws std::filesystem::filesystem_error.
std::string WorkingDirectoryFromWad(const std::string& path);

// Stores the flags, clears the framework's start and loop callbacks, starts the clocks and the job worker,
// sets the working directory and the profiler.
void CoreInit(LaunchFlags flags, const std::filesystem::path& working_directory);

// Loads the archives named on the command line, or those autodetected when none were named (and --nowad
// is absent). A named archive that is passed over is an error naming it; false when every named archive
// was passed over, which ends the run with exit code 1.
bool LoadInitialWads(std::span<const std::string> paths);
// Archive lists ("*.wadlist.json") in the bundle file source, else default archives ("*.Default.wad").
std::vector<std::string> AutodetectWads();

void RunFrameworkStart(const PlatformSettings& settings);
void RunMainLoop();
void CoreShutdown();

LaunchFlags GetLaunchFlags();
// False with --nowad or --noloop: ending the game then ends the process at once.
bool IsGameLoopActive();
// game_end and game_restart are applied by a frame loop when the launch flags run one.
void SetFrameLoopActiveFromLaunchFlags();
void RunFrameworkShutdown();

// One game step, inside the profiler scope "DoStep": the timer tick, the time sources' advance by the
// delta, the inline jobs, the debugger service, the frame wait, the time-source step with the budget the
// inline jobs left, the step callbacks and the step hooks; then the profiler frame ends.
void DoStep();

// The functions handed to the framework: one game step, and the end-of-frame work.
void RunStep();
void EndOfFrame();

// Level 1: "Unhandled exception:\n{}\n".
void LogUnhandledException(const char* what);

}  // namespace zt
