// The life of the process: entry, start-up in its fixed order, the main loop and shutdown.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/launch_options.h"
#include "window/framework.h"

namespace zt {

// With on, the VM's shutdown at the end of the run collects everything; off (the start of every runtime),
// the normal exit finalises nothing. Set by a registration step of a host that runs the program again.
void SetFinalCollectionAtShutdown(bool on);

// Makes every subsystem's world in the installed runtime in the fixed order, which its teardown reverses.
void MakeWorlds();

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

// ---- The frame driver (frame.cpp): the framework's start, the frame and the shutdown, calling the systems
// down in the frame's order

// Registers the runtime framework during builtin registration, with the audio start among the
// framework-start hooks (once however often it runs).
void RegisterRuntimeFramework();

// The framework's start at the game's size: the window (the framework's own part), then with rendering the
// cursor, the circle precision, the device, the window's surface, the debug overlay and input.
void StartFramework(int32_t width, int32_t height, const PlatformSettings& settings);
// The renderer's shutdown (not without rendering), then the window.
void FrameworkShutdown();

// A frame is EndFrame, the game step, RenderDrawData, the end-of-frame work, TickDevice. Without rendering
// the last three of the framework's own do nothing.
// The end of the previous frame: the renderer's frame end, the input frame around the window's events and
// the input pump, then the next frame's start. Returns whether the overlay draws.
bool EndFrame();
void RenderDrawData(bool draw_overlay);
void TickDevice();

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

// The program's steps shared by start-up, the frame and shutdown: the deferred instance deletes, the release
// of pooled 3D resources whose last holder went (after the deletes, whose handles queue releases), and the
// profiler's scopes and frame end (the frame's scopes to standard output first when asked; nothing while
// profiling is off).
void RunDeferredInstanceDeletes();
void RunResourceReleases();
void BeginProfilerScope(const char* name);
void EndProfilerScope();
void EndProfilerFrame(bool console);

// Level 1: "Unhandled exception:\n{}\n".
void LogUnhandledException(const char* what);

}  // namespace zt
