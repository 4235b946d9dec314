// The program's state in the runtime: the backend the sequence calls, the launch flags, the extra
// registration steps, the registration steps that have run and whether shutdown collects everything.
#pragma once

#include <span>
#include <vector>

#include "app/launch_options.h"
#include "app/program.h"
#include "core/runtime.h"

namespace zt {

struct AppWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::App;
  RuntimeProgramBackend runtime_backend;
  ProgramBackend* backend = nullptr;  // null: the runtime's
  LaunchFlags launch_flags = 0;
  // Registered after the composition's steps (RunTessalune's extra steps).
  std::span<const RegistrationStep> extra_steps;
  std::vector<const char*> steps_run;
  // The VM's shutdown at the end of the run collects everything (a host that runs the program more than
  // once in a process asks for it, so that a torn-down runtime leaves nothing behind).
  bool final_collection_at_shutdown = false;
};

inline AppWorld& GetAppWorld() { return GetWorld<AppWorld>(); }
inline void MakeAppWorld() { GetAppWorld(); }

}  // namespace zt
