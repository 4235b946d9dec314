// The working directory, the bundle folder beneath it and the save area: the roots of file sources 1 and 0.
#pragma once

#include <filesystem>
#include <string_view>

namespace zt {

// An empty path means the program's own folder. Makes the folder absolute and the process current
// directory (a failure is logged and start-up goes on), keeps it, and registers the bundle file source on
// its "assets" subfolder.
void SetWorkingDirectory(const std::filesystem::path& path);
const std::filesystem::path& GetWorkingDirectory();
std::filesystem::path GetBundleFolder();  // the working directory's "assets" subfolder

// Chooses the save area before start-up picks one.
void SetSaveLocation(const std::filesystem::path& folder);
// Without a chosen save area, a known project name gives the user's data folder joined with that name (a
// name that is not a single folder name is refused with a level-2 line). Registers the save-area file
// source on the save area, when there is one.
void SetupSaveArea(std::string_view project_name);
const std::filesystem::path& GetSaveArea();  // empty until there is one

}  // namespace zt
