// The operating system's file calls the runtime needs: whole-file reads and writes, folder listings, the
// program's own path, the machine identity and the user's data folder. No logging here: failures come back
// as results, and the file layer above decides what to report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zt::platform {

// A whole file in memory, followed by one zero byte that is not counted in its size.
using FileBlock = std::unique_ptr<uint8_t[]>;

// Where a whole-file read stopped. Open covers everything that makes the path unreadable as a file:
// missing, no permission, a directory, a pipe or a device.
enum class ReadFailure : uint8_t { None, Open, Size, Read };

struct WholeFile {
  FileBlock data;  // null unless failure is None
  uint32_t size = 0;
  ReadFailure failure = ReadFailure::None;
};

// Reads a regular file whole. Files of 4 GiB or more fail at Size: their length has no 32-bit form.
WholeFile ReadWholeFile(const std::filesystem::path& path);

// Creates the missing parent folders, then replaces the file with the bytes. False on any failure.
bool WriteWholeFile(const std::filesystem::path& path, const void* data, size_t size);

// Deletes a file; a missing file is no error.
std::error_code RemoveFile(const std::filesystem::path& path);

// Whether the path exists (following links); a failed query sets the error and answers false.
bool PathExists(const std::filesystem::path& path, std::error_code& error);

// Names of the folder's entries that end with the suffix, sorted by byte value so that every machine
// lists them in the same order. A folder that cannot be read gives no names.
std::vector<std::string> ListFolderNames(const std::filesystem::path& folder, std::string_view suffix);

// The running program's file, from /proc/self/exe; empty when the system does not say.
std::filesystem::path ProgramFilePath();

// The 32 lower-case hexadecimal digits of a machine-id file, or none when the file is missing, empty,
// "uninitialized" or not of that form.
std::optional<std::string> ReadMachineId(const std::filesystem::path& file);
// The machine identity: /etc/machine-id, else the D-Bus copy of it.
std::optional<std::string> MachineId();

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share (home from $HOME
// when absolute, else the password database). Empty when no home can be found.
std::filesystem::path UserDataFolder();

}  // namespace zt::platform
