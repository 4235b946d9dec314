// Launch settings parsed from the command line, and the argument list the program keeps for its whole run.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "window/framework.h"

namespace zt {

// Bits of LaunchSettings::launch_flags. A bit says only that its option was on the command line.
using LaunchFlags = uint32_t;
inline constexpr LaunchFlags kLaunchProfiling = 0x1;
inline constexpr LaunchFlags kLaunchProfilingConsole = 0x2;
inline constexpr LaunchFlags kLaunchNoWad = 0x4;   // no archives, no framework, no loop
inline constexpr LaunchFlags kLaunchNoLoop = 0x8;  // exactly one frame

struct LaunchSettings {
  bool dump_version = false;
  std::string help_text;  // set when --help or -h was given: the program prints it and exits

  LaunchFlags launch_flags = 0;
  bool nogen = false;
  int32_t test_index = -1;
  bool debugger = false;
  std::vector<std::string> wad_paths;
  std::string interpret_path;
  std::string working_directory;
  PlatformSettings platform;
};

// Parses the process arguments (UTF-8, entry 0 the program path as typed) into launch settings, and keeps
// entry 0 and every word the option parser did not consume, in command-line order, as the program's
// argument list. Unrecognised options are kept, not rejected. Throws the parser's exception (a
// std::exception) for a missing value, a value of the wrong type or a malformed option; the kept list then
// holds the whole command line.
LaunchSettings ParseLaunchOptions(int argc, const char* const* argv);

}  // namespace zt
