// The program's composition: every subsystem plugged into the start-up, frame and shutdown sequence.
#pragma once

#include <span>

namespace zt {

// One subsystem's registration of its builtins, archive readers and hooks.
using RegistrationStep = void (*)();

// Runs the program with every subsystem plugged in, registering them in the fixed order; extra steps
// register after it (programs built for tests use them).
int RunTessalune(int argc, char** argv, std::span<const RegistrationStep> extra_steps = {});

}  // namespace zt
