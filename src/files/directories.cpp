// Folder tests, folder trees made and deleted.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "files/files.h"
#include "sandbox/filesystem.h"

namespace zt {
namespace {

// Deletes each entry after everything inside it. A link is removed itself, never followed (FTW_PHYS); the
// first entry that cannot be removed ends the walk.
int RemoveEntry(const char* path, const struct stat*, int kind, struct FTW*) {
  return (kind == FTW_DP ? ::rmdir(path) : ::unlink(path)) == 0 ? 0 : 1;
}

}  // namespace

bool DirectoryExists(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  struct stat info {};
  return ::stat(std::string(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateDirectoryTree(std::string& path) {
  if (path.empty()) return false;
  if (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  if (path == "/" || DirectoryExists(path)) return true;
  const size_t separator = path.find_last_of("/\\");
  // A relative text without a separator has no parent to build from.
  if (separator == std::string::npos) return false;
  std::string parent = separator == 0 ? std::string("/") : path.substr(0, separator);
  if (!CreateDirectoryTree(parent)) return false;
  return platform::Filesystem::CreateDirectory(path);
}

void DeleteDirectoryTree(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return;
  std::string text(path);
  while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
  struct stat info {};
  // Only a real folder is walked: a link given as the folder is left alone.
  if (::lstat(text.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  ::nftw(text.c_str(), RemoveEntry, 16, FTW_PHYS | FTW_DEPTH);
}

}  // namespace zt
