// The program's state in the runtime: the steps the sequence calls, the launch flags and the registration
// steps that have run.
#pragma once

#include <vector>

#include "app/launch_options.h"
#include "app/program.h"
#include "core/runtime.h"

namespace zt {

struct AppWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::App;
  ProgramSteps steps;
  LaunchFlags launch_flags = 0;
  std::vector<const char*> steps_run;
  KeptArguments kept_arguments;
};

inline AppWorld& GetAppWorld() { return GetWorld<AppWorld>(); }
inline void MakeAppWorld() { GetAppWorld(); }

}  // namespace zt
