// The program's state in the runtime: the launch flags, the extra registration steps, the registration
// steps that have run, whether shutdown collects everything and the step trace tests read.
#pragma once

#include <concepts>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/launch_options.h"
#include "app/program.h"
#include "app/program_trace.h"
#include "core/runtime.h"

namespace zt {

struct AppWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::App;
  LaunchFlags launch_flags = 0;
  // Registered after the composition's steps (RunTessalune's extra steps).
  std::span<const RegistrationStep> extra_steps;
  std::vector<const char*> steps_run;
  // The VM's shutdown at the end of the run collects everything (a host that runs the program more than
  // once in a process asks for it, so that a torn-down runtime leaves nothing behind).
  bool final_collection_at_shutdown = false;
  ProgramTrace trace;
};

inline AppWorld& GetAppWorld() { return GetWorld<AppWorld>(); }
inline void MakeAppWorld() { GetAppWorld(); }
inline ProgramTrace& GetProgramTrace() { return GetAppWorld().trace; }

// Writes the step's line while a test traces the program; the step runs either way. Fast path: one load
// and compare when off.
inline void TraceStep(std::string_view line) {
  std::vector<std::string>* lines = GetProgramTrace().lines;
  if (lines == nullptr) [[likely]] return;
  lines->emplace_back(line);
}
// The same with a line that is only made while tracing.
template <typename MakeLine>
  requires std::invocable<MakeLine>
void TraceStep(MakeLine&& make_line) {
  std::vector<std::string>* lines = GetProgramTrace().lines;
  if (lines == nullptr) [[likely]] return;
  lines->push_back(make_line());
}
// The steps still left to the trace (the loaders, the systems above the window, the unhandled report): while
// a test traces the program, the line is written and the caller leaves the step out.
inline bool Traced(std::string_view line) {
  if (GetProgramTrace().lines == nullptr) [[likely]] return false;
  TraceStep(line);
  return true;
}
template <typename MakeLine>
  requires std::invocable<MakeLine>
bool Traced(MakeLine&& make_line) {
  if (GetProgramTrace().lines == nullptr) [[likely]] return false;
  TraceStep(std::forward<MakeLine>(make_line));
  return true;
}
inline bool IsTracing() { return GetProgramTrace().lines != nullptr; }
// A flag as trace lines write it.
inline const char* TraceFlag(bool on) { return on ? "1" : "0"; }


}  // namespace zt
