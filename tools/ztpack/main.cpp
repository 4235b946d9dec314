// ztpack: builds a game archive from a project file.
//
//   ztpack PROJECT.json -o GAME.wad
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "core/runtime.h"
#include "ztpack/project.h"

namespace {

constexpr const char* kUsage = "usage: ztpack PROJECT.json -o GAME.wad\n";

}  // namespace

int main(int argc, char** argv) {
  std::string project;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (project.empty() && !arg.starts_with('-')) {
      project = arg;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (project.empty() || output.empty()) {
    std::cerr << kUsage;
    return 2;
  }

  zt::RuntimeScope runtime;
  try {
    zt::WriteArchive(zt::LoadProject(project), output);
  } catch (const zt::ProjectError& error) {
    // No archive from a project with an error, not even one left by an earlier build.
    std::error_code ignored;
    if (std::filesystem::is_regular_file(output, ignored)) std::filesystem::remove(output, ignored);
    std::cerr << "ztpack: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
