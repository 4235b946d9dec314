// Comparing pictures with ImageMagick's compare.
#include "support/frame_compare.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

namespace zt::testing {

std::string PixelsDiffering(const std::string& actual, const std::string& expected, std::string_view fuzz) {
  // ImageMagick's own program, not a wrapper earlier on the path; it prints the count on its error stream.
  const std::string program = std::filesystem::exists("/usr/bin/compare") ? "/usr/bin/compare" : "compare";
  const std::string command = program + " -metric AE -fuzz " + std::string(fuzz) + " '" + actual + "' '" +
                              expected + "' null: 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "could not run " + command;
  std::string out;
  char buffer[256];
  while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  const int status = ::pclose(pipe);
  // 0: alike, 1: different; anything else is a failure to compare, whatever was printed.
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) out += " (compare failed: status " + std::to_string(status) + ")";
  return out;
}

}  // namespace zt::testing
