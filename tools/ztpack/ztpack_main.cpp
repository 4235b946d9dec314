// The ztpack command line: arguments, the field reference, progress on a terminal, and the exit status.
#include "ztpack/ztpack_main.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "archive/archive.h"
#include "core/log.h"
#include "core/runtime.h"
#include "platform/os_files.h"
#include "script/vm.h"
#include "ztpack/project.h"
#include "ztpack/project_fields.h"

namespace zt {

namespace {

constexpr const char* kUsage =
    "usage: ztpack PROJECT.json -o GAME.wad [--cache DIR] [--debug-info DIR] [--verbose]\n"
    "       ztpack --list-fields\n";

constexpr const char* kOptions =
    "\n"
    "  -o GAME.wad         the archive to write (its folder is made)\n"
    "  --cache DIR         the texture-page cache (default: GAME.wad.cache)\n"
    "  --debug-info DIR    also write DIR/GAME.qxdebug, the debugger link's debug-information file\n"
    "  --verbose           the texture-page compile's warnings and cached groups\n"
    "  --list-fields       every project field, as below\n"
    "\n"
    "Every field of a project file (tools/ztpack/README.md explains them):\n\n";

// The project's own sections, then the texture groups and the resource kinds.
void PrintEveryField(std::ostream& out, std::span<const ResourceKind* const> kinds) {
  PrintProjectFields(out);
  out << "\n";
  PrintFieldReference(out, kinds);
}

constexpr const char* kStageNames[] = {"hash",    "cache check", "load",  "duplicates", "trim",  "pack",
                                       "prepare", "shrink",      "compose", "write",    "read back", "cache"};

// One line on standard error, rewritten in place, while the texture pages compile; a new line after the
// last stage. Tasks report from the worker threads.
class TerminalProgress {
 public:
  void Report(int32_t stage, size_t done, size_t total) {
    std::scoped_lock lock(mutex_);
    const size_t percent = total == 0 ? 100 : done * 100 / total;
    if (stage == stage_ && percent == percent_) return;
    stage_ = stage;
    percent_ = percent;
    std::fprintf(stderr, "\rztpack: texture pages: stage %d of 12 (%s): %zu/%zu  ", stage,
                 kStageNames[(stage - 1) % 12], done, total);
    if (stage == 12 && done == total) std::fputc('\n', stderr);
    std::fflush(stderr);
  }

 private:
  std::mutex mutex_;
  int32_t stage_ = 0;
  size_t percent_ = 0;
};

}  // namespace

int RunZtpack(int argc, char** argv, std::span<const ResourceKind* const> kinds) {
  platform::FailWritesPastFileSizeLimit();
  std::string project;
  std::string output;
  std::string cache;
  std::string debug_info;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (arg == "--cache" && i + 1 < argc) {
      cache = argv[++i];
    } else if (arg == "--debug-info" && i + 1 < argc) {
      debug_info = argv[++i];
    } else if (arg == "--verbose") {
      verbose = true;
    } else if (arg == "--list-fields" && argc == 2) {
      PrintEveryField(std::cout, kinds);
      return 0;
    } else if (arg == "-h" || arg == "--help") {
      std::cout << kUsage << kOptions;
      PrintEveryField(std::cout, kinds);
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

  TextureBuild build;
  build.cache_dir = cache.empty() ? output + ".cache" : cache;
  const std::filesystem::path folder = std::filesystem::path(output).parent_path();
  build.assets_dir = folder.empty() ? "." : folder.string();
  // The compile's failures always; its warnings and counts of cached groups with --verbose.
  build.logger = std::make_shared<log::Logger>("ztpack");
  build.logger->AddSink(std::make_shared<log::ConsoleSink>());
  build.logger->set_threshold(static_cast<int32_t>(verbose ? log::Level::Info : log::Level::Error));
  TerminalProgress progress;
  if (isatty(STDERR_FILENO)) {
    build.progress = [&progress](int32_t stage, size_t done, size_t total) { progress.Report(stage, done, total); };
  }

  RuntimeScope runtime;
  // The options components are written by the archive's own component writers, from script objects.
  InitScriptVM(0, false, 0);
  RegisterArchiveBuiltins();
  struct VMEnd {
    ~VMEnd() { ShutdownScriptVM(true); }
  } vm_end;
  try {
    const PackedProject packed = LoadProject(project, kinds);
    for (const std::string& warning : packed.warnings) std::cerr << "ztpack: warning: " << warning << "\n";
    WriteArchive(packed, output, build);
    if (!debug_info.empty()) {
      // Named after the archive: the debugger link reads the ".qxdebug" file of the program's folder that is
      // named after the archive it plays.
      const std::string file =
          (std::filesystem::path(debug_info) / std::filesystem::path(output).stem()).string() + ".qxdebug";
      const std::string reason =
          WriteDebugInformationFile(DescribeDebugInformation(packed.sources, packed.objects), file);
      if (!reason.empty()) throw ProjectError(file + ": cannot write the debug information: " + reason);
    }
  } catch (const ProjectError& error) {
    // No archive from a project with an error, not even one left by an earlier build.
    std::error_code ignored;
    if (std::filesystem::is_regular_file(output, ignored)) std::filesystem::remove(output, ignored);
    std::cerr << "ztpack: " << error.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace zt
