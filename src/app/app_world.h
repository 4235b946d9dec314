// The program's state in the runtime: the backend the sequence calls, the launch flags, the extra
// registration steps and the registration steps that have run.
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
};

inline AppWorld& GetAppWorld() { return GetWorld<AppWorld>(); }
inline void MakeAppWorld() { GetAppWorld(); }

}  // namespace zt
