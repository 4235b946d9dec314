// The logged file-system calls over the platform file layer. Paths are UTF-8 byte strings throughout.
#include "shell/filesystem.h"

#include <filesystem>
#include <system_error>

#include "core/log.h"

namespace zt::platform {
namespace fs = std::filesystem;
namespace {

// A path with a NUL byte would name a different, shorter path at the system call: it names nothing.
bool IsUsable(std::string_view path) { return path.find('\0') == std::string_view::npos; }

fs::path NativePath(std::string_view path) { return fs::path(std::string(path)); }

}  // namespace

bool Filesystem::Exists(std::string_view path) {
  if (!IsUsable(path)) return false;
  std::error_code error;
  // The error code separates a failed query, which is logged, from a plain missing path, which is
  // not.
  const bool exists = PathExists(NativePath(path), error);
  if (error) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Error: Failed to check existence of '{}': {}\n", path,
                                 error.message());
    return false;
  }
  return exists;
}

FileBlock Filesystem::ReadFile(std::string_view path, uint32_t* size) {
  *size = 0;
  if (!IsUsable(path)) return nullptr;
  WholeFile file = ReadWholeFile(NativePath(path));
  *size = file.size;
  // The switch only decides what is logged. A file that cannot be opened is passed over silently,
  // while size and read failures each get their own line.
  switch (file.failure) {
    case ReadFailure::None:
    case ReadFailure::Open:
      break;
    case ReadFailure::Size:
      log::GetDefaultLogger()->Log(log::Level::Error, "Error: Failed to read size of '{}'\n", path);
      break;
    case ReadFailure::Read:
      log::GetDefaultLogger()->Log(log::Level::Error, "Error: Failed to read from stream of '{}'\n", path);
      break;
  }
  // A member of a local is not moved implicitly on return, so the buffer's ownership is handed
  // over explicitly.
  return std::move(file.data);
}

bool Filesystem::WriteFile(std::string_view path, const void* data, size_t size) {
  if (!IsUsable(path)) return false;
  return WriteWholeFile(NativePath(path), data, size);
}

void Filesystem::ListFiles(std::string_view root, std::string_view pattern, std::vector<std::string>* names) {
  if (!IsUsable(root)) return;
  // Only a leading "*" is special: "*.png" looks for names ending in ".png", and "save" without a
  // star is also matched as an ending.
  const std::string_view suffix = pattern.starts_with('*') ? pattern.substr(1) : pattern;
  // Names are appended, so whatever the caller's list already holds stays in front.
  for (std::string& name : ListFolderNames(NativePath(root), suffix)) names->push_back(std::move(name));
}

bool Filesystem::Remove(std::string_view path) {
  if (!IsUsable(path)) return false;
  // A missing file counts as success here, so callers need not test for existence first.
  const std::error_code error = RemoveFile(NativePath(path));
  if (error) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Error: Failed to remove '{}': {}\n", path, error.message());
    return false;
  }
  return true;
}

}  // namespace zt::platform

namespace zt {

std::optional<std::string> GetMachineGuid() { return platform::MachineId(); }

}  // namespace zt
