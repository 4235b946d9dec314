// The life of the process: entry, start-up in its fixed order, the main loop and shutdown.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/launch_options.h"
#include "archive/wad_loader.h"

namespace zt {

struct ProjectInfo;
class ZTScriptException;

// What start-up, the frame and shutdown ask of the subsystems, one call per step, made at the step's fixed
// point of the sequence. The runtime's backend (RuntimeProgramBackend) calls the subsystems directly; the
// sequence's test puts a recorder in its place.
class ProgramBackend {
 public:
  virtual ~ProgramBackend() = default;

  // Script VM: heap, realm, GC thread and debugger state; shutdown (a final collection only when the host
  // asked for one: the normal exit finalises nothing); the IDE service.
  virtual void InitScriptVM(bool nogen, bool debugger) = 0;
  virtual void ShutdownScriptVM(bool final_collection) = 0;
  virtual void ServiceDebugger() = 0;
  virtual void ProcessDeferredInstanceDeletes() = 0;
  // The pooled 3D resources whose last holder went (the deletes above release holders): freed.
  virtual void ProcessResourceReleases() = 0;
  virtual void RunFrameGC() = 0;
  virtual void RunCleanupCallbacks() = 0;
  // Writes the report and ends the process itself; if it ever returns, the run ends with code 1.
  virtual void ReportUnhandledScriptException(const ZTScriptException& exception) = 0;

  // Script execution: every registration step in the fixed order; the module loader, which logs its own
  // failures and answers whether the module was installed (nothing: this build has no loader); the
  // modules' start-up functions.
  virtual void RegisterAllBuiltins() = 0;
  virtual std::optional<bool> LoadModuleFile(const std::string& path) = 0;
  virtual void RunModuleStartupFunctions() = 0;

  // Archives: may throw; the sequence turns that into exit code 1. With report_skipped, answers each input
  // passed over without being read, with why, for the caller to log, and the loader logs none of its own
  // about them; without it the loader's warnings stand and none is answered. Nothing when this build has no
  // archive loader.
  virtual std::optional<std::vector<SkippedWad>> LoadAllWads(std::span<const std::string> paths,
                                                             bool report_skipped) = 0;

  // Time sources. Before the frame wait the global and call-later roots advance by the frame delta;
  // after it, the time-source step: their pending deltas, the game root by the budget, the expiry passes.
  virtual void AdvanceTimeSources(int64_t delta_micros) = 0;
  virtual void TimeSourceStep(int64_t budget_micros) = 0;

  // Rooms: the project record of the loaded archives; its name names the save area, its game size (0
  // without a record) the first window.
  virtual const ProjectInfo& Project() = 0;

  // Profiler. EndProfilerFrame writes the frame's scopes to standard output when asked, then resets the
  // frame; it does nothing while profiling is off. Without a profiler each does nothing.
  virtual void SetProfilingEnabled(bool) {}
  virtual void BeginProfilerScope(const char*) {}
  virtual void EndProfilerScope() {}
  virtual void EndProfilerFrame(bool) {}

  // The test script selected by --test; this system has none.
  virtual void RunTestScript(int32_t) {}
};

// The runtime's backend: every step calls its subsystem. Registration runs the composition's order, then
// the extra steps RunTessalune was given.
class RuntimeProgramBackend : public ProgramBackend {
 public:
  void InitScriptVM(bool nogen, bool debugger) override;
  void ShutdownScriptVM(bool final_collection) override;
  void ServiceDebugger() override;
  void ProcessDeferredInstanceDeletes() override;
  void ProcessResourceReleases() override;
  void RunFrameGC() override;
  void RunCleanupCallbacks() override;
  void ReportUnhandledScriptException(const ZTScriptException& exception) override;
  void RegisterAllBuiltins() override;
  std::optional<bool> LoadModuleFile(const std::string& path) override;
  void RunModuleStartupFunctions() override;
  std::optional<std::vector<SkippedWad>> LoadAllWads(std::span<const std::string> paths,
                                                     bool report_skipped) override;
  void AdvanceTimeSources(int64_t delta_micros) override;
  void TimeSourceStep(int64_t budget_micros) override;
  const ProjectInfo& Project() override;

 private:
  void SetProfilingEnabled(bool enabled) override;
  void BeginProfilerScope(const char* name) override;
  void EndProfilerScope() override;
  void EndProfilerFrame(bool console) override;
};

// The backend the sequence calls: the one set last, else the runtime's own. Read at every step, so a
// backend set during the run (by a registration step) takes the steps after it.
ProgramBackend& GetProgramBackend();
// Null puts the runtime's own back; the backend must outlive its use.
void SetProgramBackend(ProgramBackend* backend);

// With on, the VM's shutdown at the end of the run collects everything; off (the start of every runtime),
// the normal exit finalises nothing. Set by a registration step of a host that runs the program again.
void SetFinalCollectionAtShutdown(bool on);

// Every registration step of the composition in the fixed order, then the extra ones.
void RegisterAllBuiltins(std::span<const RegistrationStep> extra_steps);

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

// Stores the flags, starts the clocks and the job worker, sets the working directory and the profiler.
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

// One game step, inside the profiler scope "DoStep": the timer tick, the time sources' advance by the
// delta, the inline jobs, the debugger service, the frame wait, the time-source step with the budget the
// inline jobs left, the step callbacks and the step hooks; then the profiler frame ends.
void DoStep();

// One frame of the registered framework: the end of the previous frame with the platform events, one game
// step, the draw and submit, the end-of-frame work and the device tick.
void RunFrame();
// One frame with no_loop; otherwise frames until one ends with the quit flag set. Then the framework's
// shutdown.
void RunFrameLoop(bool no_loop);

// The end-of-frame work: the deferred deletes around the frame's collection, then the resource releases.
void EndOfFrame();

// Level 1: "Unhandled exception:\n{}\n".
void LogUnhandledException(const char* what);

}  // namespace zt
