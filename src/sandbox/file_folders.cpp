// The roots of the file sources: the working directory with its bundle folder, and the save area.
#include "jobs/async_queue.h"
#include "timing/date_values.h"
#include "stdlib/ds_structures.h"
#include "extensions/extensions.h"
#include "extensions/external_libraries.h"
#include "sandbox/filesystem.h"
#include "window/framework.h"
#include "timing/game_timer.h"
#include "hooks/hook_lists.h"
#include "jobs/job_manager.h"
#include "hooks/platform_events.h"
#include "window/runtime_framework.h"
#include "shell/shell.h"
#include "timing/time_sources.h"
#include "timing/timer_builtins.h"
#include "window/window_queries.h"

#include <string>
#include <system_error>

#include "core/log.h"
#include "platform/os_files.h"
#include "sandbox/file_sandbox.h"
#include "sandbox/file_sources.h"
#include "shell/shell_world.h"

namespace zt {
namespace fs = std::filesystem;
namespace {

FileFolders& Folders() { return GetShellWorld().folders; }

// Falls back to the current directory when the platform reports no program path.
fs::path ProgramFolder() {
  const fs::path program = platform::ProgramFilePath();
  if (!program.empty()) return program.parent_path();
  std::error_code error;
  return fs::current_path(error);
}

// The project name comes from the archive: it must name one folder, not climb out of the data folder.
bool IsSingleFolderName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

// The first call fixes the answer, unless SetWorkingDirectory has already recorded it; later
// directory changes do not alter it.
const fs::path& GetLaunchDirectory() {
  if (Folders().launch_directory.empty()) {
    std::error_code error;
    Folders().launch_directory = fs::current_path(error);
  }
  return Folders().launch_directory;
}

// An empty path selects the program's folder.
void SetWorkingDirectory(const fs::path& path) {
  fs::path folder = path.empty() ? ProgramFolder() : path;
  std::error_code error;
  // Absolute, so that the bundle folder stays right after the current directory changes.
  fs::path absolute = fs::absolute(folder, error);
  // If no absolute form can be had, the folder is used as given.
  if (!error) folder = std::move(absolute);
  // This must precede the change of directory below, or the launch directory would be lost.
  if (Folders().launch_directory.empty()) Folders().launch_directory = fs::current_path(error);
  fs::current_path(folder, error);
  if (error) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Error: Failed to set current directory to '{}': {}",
                                 folder.string(), error.message());
  }
  // The folder is recorded even when the change failed, so the bundle folder follows the requested
  // path and not the process's directory.
  Folders().working_directory = folder;
  // Registered on each call, because the bundle root is derived from the folder just stored.
  RegisterFileSource(kBundleSource, ResolveBundlePath, GetBundleFolder());
}

const fs::path& GetWorkingDirectory() { return Folders().working_directory; }

fs::path GetBundleFolder() { return Folders().working_directory / "assets"; }

// Registers no source by itself. Call it before SetupSaveArea, which keeps a folder set here and
// registers it.
void SetSaveLocation(const fs::path& folder) { Folders().save_area = folder; }

void SetupSaveArea(std::string_view project_name) {
  FileFolders& folders = Folders();
  // The name is stored even if it is refused as a folder name below.
  folders.project_name = project_name;
  // A save area already set wins, so a second call with another name keeps the first folder.
  if (folders.save_area.empty() && !project_name.empty()) {
    const fs::path data_folder = platform::UserDataFolder();
    if (!IsSingleFolderName(project_name)) {
      log::GetDefaultLogger()->Log(log::Level::Error, "Error: The project name '{}' cannot name a save folder\n",
                                   project_name);
    } else if (data_folder.empty()) {
      log::GetDefaultLogger()->Log(log::Level::Error, "Error: No user data folder for the save area of '{}'\n",
                                   project_name);
    } else {
      // With the data folder /data, the project Demo gets /data/Demo. The path is only composed
      // here; no folder is created.
      folders.save_area = data_folder / std::string(project_name);
      log::GetDefaultLogger()->Log(log::Level::Verbose, "SavePrePend = {}\n", folders.save_area.string());
    }
  }
  // Without a save area no save source is registered by this call.
  if (!folders.save_area.empty()) RegisterFileSource(kSaveAreaSource, ResolveSavePath, folders.save_area);
}

const fs::path& GetSaveArea() { return Folders().save_area; }

const std::string& GetProjectName() { return Folders().project_name; }

}  // namespace zt
