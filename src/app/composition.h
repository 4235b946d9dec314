// The program's composition: every subsystem plugged into the start-up, frame and shutdown sequence.
#pragma once

#include <span>
#include <vector>

namespace zt {

// One subsystem's registration of its builtins, archive readers and hooks.
using RegistrationStep = void (*)();

// Runs the program with every subsystem plugged in, registering them in the fixed order; extra steps
// register after it (programs built for tests use them).
int RunTessalune(int argc, char** argv, std::span<const RegistrationStep> extra_steps = {});

// The fixed registration order: each step's name and whether its subsystem is built yet.
struct RegistrationStepInfo {
  const char* name;
  bool built;
};
std::vector<RegistrationStepInfo> RegistrationOrder();
// The names of the registration steps that have run in this process, in the order they ran.
std::span<const char* const> RegistrationStepsRun();

}  // namespace zt
