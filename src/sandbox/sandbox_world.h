// The file sandbox's state in the runtime: the working directory and the save area, the file sources and
// the sandbox's allow-lists. Private to sandbox/; other subsystems reach parts of it through the accessors
// of the public headers.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>

#include "core/runtime.h"
#include "sandbox/file_sandbox.h"
#include "sandbox/file_sources.h"

namespace zt {

// The working directory and the save area: the roots of file sources 1 and 0.
struct FileFolders {
  // The working directory the program was started in, before SetWorkingDirectory first changed it.
  std::filesystem::path launch_directory;
  std::filesystem::path working_directory;
  std::filesystem::path save_area;
  std::string project_name;  // as the save area was set up with it
};

// The file sandbox's lists and the assets folder relative names are read from; every resolution holds the
// lock, so the zip worker's resolutions and the main thread's never overlap.
struct SandboxState {
  std::mutex mutex;
  std::string assets_directory;  // with its trailing '/'
  PathAllowList read_allow_list;
  PathAllowList write_allow_list;
};

struct SandboxWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Sandbox;

  FileFolders folders;
  FileSourceRegistry file_sources;
  SandboxState sandbox;
};

inline SandboxWorld& GetSandboxWorld() { return GetWorld<SandboxWorld>(); }

}  // namespace zt
