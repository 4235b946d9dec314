// The operating system's file calls the runtime needs: whole-file reads and writes, folder listings, the
// program's own path, the machine identity and the user's data folder. No logging here: failures come back
// as results, and the file layer above decides what to report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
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
  std::string reason;  // why, in words, when failure is not None
};

// Opens a file for reading without ever blocking: the open itself is non-blocking, so a named pipe with no
// writer cannot hang the caller, and only a regular file is kept (a folder, pipe, socket or device is
// refused). The descriptor comes back blocking, for the caller to close. -1 on failure, with why in words
// ("there is no such file", "it is a folder", "it is not a regular file (a pipe, socket or device)" or the
// system's message) when reason is given.
int OpenRegularFile(const std::filesystem::path& path, std::string* reason = nullptr);
// The same as a buffered binary stream for reading; null on failure.
std::FILE* OpenRegularFileStream(const std::filesystem::path& path, std::string* reason = nullptr);

// Reads a regular file whole. Files of 4 GiB or more fail at Size: their length has no 32-bit form.
WholeFile ReadWholeFile(const std::filesystem::path& path);

// Creates the missing parent folders, then replaces the file with the bytes through ReplaceWholeFile.
// False on any failure.
bool WriteWholeFile(const std::filesystem::path& path, const void* data, size_t size);

// Replaces a file whole and atomically: the bytes go to a temporary file in the same folder, which is
// synced to the disk and then renamed over the path. A crash, a kill or a full disk at any moment leaves
// either the old file or the new one, never a mix; a failure removes the temporary and leaves the old file
// as it was. Creates missing parent folders. The system's error, or none.
std::error_code ReplaceWholeFile(const std::filesystem::path& path, const void* data, size_t size);

// A file written by a streaming encoder in the same way: the stream writes to a temporary file beside the
// path, and Commit syncs it and renames it over the path. Destroyed uncommitted, it removes the temporary, so
// an encoder that fails halfway leaves the old file untouched. Every writer has a temporary of its own, so
// writers of one path at once each replace the file whole (the last to commit wins); the temporaries that
// killed writers of the path left behind are removed when the next writer of that path starts.
class FileReplacement {
 public:
  explicit FileReplacement(std::filesystem::path path);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // The stream to write to; null when the temporary could not be made (error() says why).
  std::FILE* stream() const { return stream_; }
  // Writes bytes to the stream; every 8 MiB a thread of the writer's own syncs what was written so far to the
  // disk while the writing goes on, so that the sync at Commit has little left to wait for. The count written
  // (short on a failed write).
  size_t Write(const void* bytes, size_t count);
  std::error_code error() const { return error_; }
  // Flushes, syncs, closes and renames; the first error met, or none.
  std::error_code Commit();

 private:
  std::filesystem::path path_;
  std::filesystem::path temporary_;
  static constexpr size_t kStreamBufferBytes = size_t{256} << 10;
  std::FILE* stream_ = nullptr;
  std::unique_ptr<char[]> stream_buffer_;  // the stream's, until it is closed
  std::error_code error_;
  uint64_t written_ = 0;         // bytes written through Write
  uint64_t synced_request_ = 0;  // bytes written when the last background sync was asked for
  struct BackgroundSync;
  std::unique_ptr<BackgroundSync> background_sync_;  // made at the first 8 MiB; none when no thread could start
};

// Makes a write past the process's file-size limit (RLIMIT_FSIZE) fail with EFBIG, which every writer above
// reports, instead of ending the process with SIGXFSZ. The programs call it once as they start.
void FailWritesPastFileSizeLimit();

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
