// The program itself: launch options, the start-up and shutdown sequence over the lower layers' services, and the
// composition that plugs every subsystem into it. What the program's entry and the programs built for
// tests use of it is declared here; launch options and the program's steps are private to app/.
#pragma once

#include <span>
#include <vector>

namespace zt {

struct BuiltinFamily;

// ---- The program with every subsystem plugged in

// One subsystem's registration of its builtins, archive readers and hooks.
using RegistrationStep = void (*)();

// Runs the program with every subsystem plugged in, registering them in the fixed order; extra steps
// register after it (programs built for tests use them).
int RunTessalune(int argc, char** argv, std::span<const RegistrationStep> extra_steps = {});

// The fixed registration order: each step's name, whether its subsystem is built yet, and the builtin
// families the step registers, in order.
struct RegistrationStepInfo {
  const char* name;
  bool built;
  std::span<const BuiltinFamily* const> families;
};
std::vector<RegistrationStepInfo> RegistrationOrder();
// The names of the registration steps that have run in this process, in the order they ran.
std::span<const char* const> RegistrationStepsRun();

}  // namespace zt
