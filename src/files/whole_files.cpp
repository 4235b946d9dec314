// Whole files read and written through the sandbox's resolvers, file attributes, path texts and the
// environment.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/utf8.h"
#include "files/files.h"
#include "files/files_world.h"
#include "platform/os_files.h"
#include "sandbox/filesystem.h"

namespace zt {
namespace {

bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

std::vector<std::string> ListFolder(std::string_view folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.empty() ? "." : std::string(folder).c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  // By byte value, so that every machine lists a folder in the same order.
  std::sort(names.begin(), names.end());
  return names;
}

// The attributes of one entry: read-only when its owner may not write it, hidden when its name starts with
// '.', archive for every regular file; never system or volume id.
int32_t AttributesOf(const std::string& path, std::string_view name) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 && ::lstat(path.c_str(), &info) != 0) return 0;
  int32_t bits = 0;
  if ((info.st_mode & S_IWUSR) == 0) bits |= 0x01;
  if (name.starts_with('.')) bits |= 0x02;
  if (S_ISDIR(info.st_mode)) bits |= 0x10;
  if (S_ISREG(info.st_mode)) bits |= 0x20;
  return bits;
}

bool HasWildcard(std::string_view mask) { return mask.find_first_of("*?[") != std::string_view::npos; }

// "*.*" names every entry, as it does where every name was taken to have an extension.
bool MatchesMask(std::string_view mask, const std::string& name) {
  if (mask == "*.*") return true;
  return ::fnmatch(std::string(mask).c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

}  // namespace

bool IsReadableFile(std::string_view path) {
  if (path.empty() || HasNul(path)) return false;
  const int fd = platform::OpenRegularFile(std::string(path));
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

FileStream OpenFileUtf8(std::string_view path, std::string_view mode) {
  if (path.empty() || HasNul(path) || HasNul(mode)) return nullptr;
  // Reading opens only regular files and never waits on a named pipe.
  if (mode.starts_with('r') && mode.find('+') == std::string_view::npos) {
    return FileStream(platform::OpenRegularFileStream(std::string(path)));
  }
  return FileStream(std::fopen(std::string(path).c_str(), std::string(mode).c_str()));
}

bool DeleteFileUtf8(std::string_view path) {
  if (path.empty() || HasNul(path)) return false;
  return ::unlink(std::string(path).c_str()) == 0;
}

namespace LoadSave {

platform::FileBlock ReadWholeFile(std::string_view path, int32_t* size) {
  if (path.empty() || HasNul(path)) return nullptr;
  platform::WholeFile file = platform::ReadWholeFile(std::string(path));
  // Sizes are 32-bit signed: a file of 2 GiB or more is not read.
  if (file.failure != platform::ReadFailure::None || file.size > 0x7FFFFFFFu) return nullptr;
  if (size != nullptr) *size = static_cast<int32_t>(file.size);
  return std::move(file.data);
}

platform::FileBlock ReadSaveFile(std::string_view name, int32_t* size) { return ReadWholeFile(MakeSavePath(name), size); }

platform::FileBlock ReadBundleFile(std::string_view name, int32_t* size) {
  return ReadWholeFile(MakeBundlePath(name), size);
}

bool WriteFile(std::string_view name, const void* bytes, int32_t count) {
  const std::string path = MakeSavePath(name);
  if (path.empty()) return false;
  if (!CreateMissingParents(path)) return false;
  return platform::Filesystem::WriteFile(path, bytes, count > 0 ? static_cast<size_t>(count) : 0);
}

bool SaveFileExists(std::string_view name) { return IsReadableFile(MakeSavePath(name)); }

bool BundleFileExists(std::string_view name) { return IsReadableFile(MakeBundlePath(name)); }

bool DeleteSaveFile(std::string_view name) { return DeleteFileUtf8(MakeSavePath(name)); }

FileStream OpenFile(std::string_view path, std::string_view mode) { return OpenFileUtf8(path, mode); }

int32_t GetFileAttributes(std::string_view path) {
  if (path.empty() || HasNul(path)) return 0;
  const std::string folder = platform::ParentPath(path);
  const std::string mask = GetPathFileName(path);
  if (!HasWildcard(mask)) return AttributesOf(std::string(path), mask) & 0x37;
  for (const std::string& name : ListFolder(folder)) {
    if (name != "." && name != ".." && MatchesMask(mask, name)) return AttributesOf(platform::JoinPath(folder, name), name) & 0x37;
  }
  return 0;
}

}  // namespace LoadSave

void CollectFileFindList(std::string_view save_pattern, std::string_view bundle_pattern, double filter) {
  const int64_t f = filter > -9e18 && filter < 9e18 ? static_cast<int64_t>(filter) : 0;
  FileFindList& list = GetFilesWorld().find_list;
  for (const std::string_view pattern : {save_pattern, bundle_pattern}) {
    if (pattern.empty() || HasNul(pattern)) continue;
    const std::string folder = platform::ParentPath(pattern);
    const std::string mask = GetPathFileName(pattern);
    for (const std::string& name : ListFolder(folder)) {
      if (name == "." || name == ".." || !MatchesMask(mask, name)) continue;
      const int32_t bits = AttributesOf(platform::JoinPath(folder, name), name);
      const bool taken = (bits & 0x10) != 0 ? (f & 0x10) != 0 : f == 0 || f == 0x10 || (f & bits & 0x27) != 0;
      if (taken) list.Add(name);
    }
  }
}

std::string GetPathDrive(std::string_view path) {
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return drive ? std::string(path.substr(0, 2)) : std::string();
}

std::string GetPathFileName(std::string_view path) {
  const std::string text(path.substr(0, path.find('\0')));
  const char* separator = Utf8FindLastOfEither(text.c_str(), '/', '\\');
  return separator == nullptr ? text : std::string(separator + 1);
}

std::string GetPathExtension(std::string_view path) {
  const size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string GetEnvironmentVariableUtf8(std::string_view name) {
  if (name.empty() || HasNul(name)) return {};
  const char* value = std::getenv(std::string(name).c_str());
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace zt
