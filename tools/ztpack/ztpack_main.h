// The ztpack command line, shared by the program and by builds of it that add resource kinds (tests).
#pragma once

#include <span>

#include "ztpack/resource_kinds.h"

namespace zt {

// Runs ztpack with the given resource kinds; returns the exit status (0 done, 1 an error in the project,
// 2 bad arguments).
int RunZtpack(int argc, char** argv, std::span<const ResourceKind* const> kinds);

}  // namespace zt
