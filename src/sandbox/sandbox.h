// The file sandbox: where the game's files may be read and written. The file sources (the save area and the
// bundle), their resolvers and allow-lists, the working directory and save-area folders they are rooted in,
// and the logged file-system calls under them. The services stand in the public headers beside this one:
//
//   file_sources.h  the save area (0) and the bundle (1), their resolvers, allow-lists and reads
//   file_sandbox.h  the resolvers of the file builtins and the file sources, and their allow-lists
//   filesystem.h    the logged file-system calls and the path operations on path texts
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zt {

// Makes the sandbox's world in the installed runtime; the program makes the worlds in layer order.
void MakeSandboxWorld();

// ---- The working directory, the bundle folder beneath it and the save area: the roots of file sources 1
// and 0.

// An empty path means the program's own folder. Makes the folder absolute and the process current
// directory (a failure is logged and start-up goes on), keeps it, and registers the bundle file source on
// its "assets" subfolder.
void SetWorkingDirectory(const std::filesystem::path& path);
// The working directory the program was started in: relative paths given on its command line or in its
// environment are read from there.
const std::filesystem::path& GetLaunchDirectory();
const std::filesystem::path& GetWorkingDirectory();
std::filesystem::path GetBundleFolder();  // the working directory's "assets" subfolder

// Chooses the save area before start-up picks one.
void SetSaveLocation(const std::filesystem::path& folder);
// Without a chosen save area, a known project name gives the user's data folder joined with that name (a
// name that is not a single folder name is refused with a level-2 line). Registers the save-area file
// source on the save area, when there is one.
void SetupSaveArea(std::string_view project_name);
const std::filesystem::path& GetSaveArea();  // empty until there is one
const std::string& GetProjectName();         // the name the save area was set up with

}  // namespace zt
