// The program's step trace: a test's view of start-up, the frame and shutdown in their order. Off unless a
// test points it at its record. While on, each step writes its line; the script VM, the profiler, the time
// sources, the debugger service, the collection, the releases, the module loader and the unhandled report
// run as always. The steps still left to the trace (the composition's registration, the archive loader, the
// project record and the systems above the window) write their line in place of running and answer with
// what the test put in the trace. Private to app/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/wad_loader.h"
#include "rooms/rooms.h"

namespace zt {

struct ProgramTrace {
  std::vector<std::string>* lines = nullptr;  // null: off
  // The answers of the steps left to the trace.
  ProjectInfo project;
  bool wad_loader = true;                   // false: a build without an archive loader
  std::vector<SkippedWad> skipped_wads;      // those among the paths loaded are passed over
  std::string wad_failure;                  // not empty: the loader throws a std::runtime_error with it
  bool wad_script_failure = false;          // the loader throws a script exception
  bool module_loader = true;                // false: a build without a module loader
  bool device_script_failure = false;       // the device's creation throws a script exception
  bool overlay_draws = true;                // the renderer's answer at the frame's end
  int64_t time_source_budget = -1;          // recorded: the last time-source step's budget
};

}  // namespace zt
