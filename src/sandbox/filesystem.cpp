// The logged file-system calls over the platform file layer. Paths are UTF-8 byte strings throughout.
#include "sandbox/filesystem.h"

#include <ext/stdio_filebuf.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "core/log.h"

namespace zt::platform {
namespace fs = std::filesystem;
namespace {

// A path with a NUL byte would name a different, shorter path at the system call: it names nothing.
bool IsUsable(std::string_view path) { return path.find('\0') == std::string_view::npos; }

fs::path NativePath(std::string_view path) { return fs::path(std::string(path)); }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A path's components: the root (when it starts with a separator), then its non-empty names, and whether a
// separator ends it.
struct PathParts {
  bool rooted = false;
  std::vector<std::string_view> names;
  bool trailing = false;

  // The root counts as one component, so "/" has size 1 and can serve as a base, while "" has size
  // 0.
  size_t size() const { return names.size() + (rooted ? 1 : 0); }
};

// The names are views into path, so its text must outlive the result. "/a//b/" gives rooted, the
// names a and b, and trailing; "/" is rooted and trailing with no names.
PathParts SplitPath(std::string_view path) {
  PathParts parts;
  parts.rooted = !path.empty() && IsSeparator(path.front());
  parts.trailing = !path.empty() && IsSeparator(path.back());
  size_t start = 0;
  while (start < path.size()) {
    while (start < path.size() && IsSeparator(path[start])) ++start;
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > start) parts.names.push_back(path.substr(start, end - start));
    start = end;
  }
  return parts;
}

// How many leading components base and path share, the root counting as one; base_count gets base's count.
size_t SharedComponents(const PathParts& path, const PathParts& base) {
  if (path.rooted != base.rooted) return 0;
  size_t shared = base.rooted ? 1 : 0;
  for (size_t i = 0; i < base.names.size() && i < path.names.size() && path.names[i] == base.names[i]; ++i) ++shared;
  return shared;
}

}  // namespace

// Works over a stack of kept names: a plain name is pushed, ".." pops one, "." does nothing. With
// base "/a/b", "../c/." becomes "/a/b/../c/."; b is popped, c pushed, and the result is "/a/c/".
std::string Filesystem::MakeAbsolute(std::string_view path, std::string_view base) {
  if (path.empty()) return {};
  // parts and kept hold views into joined, so it must stay unchanged until out is built.
  std::string joined = IsSeparator(path.front()) ? std::string(path) : JoinPath(base, path);
  const PathParts parts = SplitPath(joined);
  std::vector<std::string_view> kept;
  bool ends_as_folder = parts.trailing;
  for (const std::string_view name : parts.names) {
    // Reset for each name, so only the last one decides: "a/../b" gets no trailing '/', "b/.."
    // does.
    ends_as_folder = parts.trailing;
    if (name == ".") {
      ends_as_folder = true;
    } else if (name == "..") {
      ends_as_folder = true;
      // A ".." with nothing to pop is dropped after the root but kept in a relative result. A kept
      // ".." is not popped by the next one, so both survive in "../..".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!parts.rooted) {
        kept.push_back(name);
      }
    } else {
      kept.push_back(name);
    }
  }
  std::string out = parts.rooted ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  if (out.empty()) return ".";
  // Without the check on kept, the bare root would come out as "//".
  if (ends_as_folder && !kept.empty()) out += '/';
  return out;
}

// Expects both paths normalised, as MakeAbsolute leaves them: ".." is compared like any other
// name, so "/a/../b" would count as under "/a".
bool Filesystem::IsUnder(std::string_view path, std::string_view base) {
  const PathParts base_parts = SplitPath(base);
  if (base_parts.size() == 0) return false;
  return SharedComponents(SplitPath(path), base_parts) == base_parts.size();
}

std::string Filesystem::RelativeTo(std::string_view path, std::string_view base) {
  const PathParts path_parts = SplitPath(path);
  const size_t shared = SharedComponents(path_parts, SplitPath(base));
  // shared counts the root but names does not hold it. For "/s/a/b" under "/s", shared is 2,
  // first_name is 1 and the result is "a/b".
  const size_t first_name = shared - (path_parts.rooted && shared > 0 ? 1 : 0);
  std::string out;
  for (size_t i = first_name; i < path_parts.names.size(); ++i) {
    if (!out.empty()) out += '/';
    out += path_parts.names[i];
  }
  if (path_parts.trailing && !out.empty()) out += '/';
  return out;
}

std::string Filesystem::GetCurrentDirectory() {
  std::error_code error;
  fs::path current = fs::current_path(error);
  if (error) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Error: Failed to get current directory: {}\n", error.message());
    return {};
  }
  return current.string();
}

bool Filesystem::CreateDirectory(std::string_view path) {
  std::error_code error;
  if (IsUsable(path) && !path.empty()) fs::create_directory(NativePath(path), error);
  // create_directory reports no error for a directory that is already there, so its success alone
  // says little; this check makes sure a directory stands at the path.
  if (!error && IsUsable(path) && !path.empty() && !fs::is_directory(NativePath(path), error)) {
    error = std::make_error_code(std::errc::file_exists);
  }
  if (!error && (path.empty() || !IsUsable(path))) error = std::make_error_code(std::errc::invalid_argument);
  if (error) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Error: Failed to create directory '{}': {}\n", path,
                                 error.message());
    return false;
  }
  return true;
}

bool Filesystem::CreateDirectories(std::string_view path) {
  // ParentPath gives the empty path for a bare relative name, so its result can be passed here as
  // it is; CreateDirectory refuses the empty path instead.
  if (path.empty()) return true;
  std::error_code error;
  if (!IsUsable(path)) {
    error = std::make_error_code(std::errc::invalid_argument);
  } else {
    fs::create_directories(NativePath(path), error);
    if (!error && !fs::is_directory(NativePath(path), error)) error = std::make_error_code(std::errc::file_exists);
  }
  if (error) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Error: Failed to create directories for '{}': {}\n", path,
                                 error.message());
    return false;
  }
  return true;
}

// Moving the istream base carries over the state but not the buffer pointer, which is set by hand.
// set_rdbuf keeps that state, where rdbuf would clear a failbit left by a failed open. other ends
// with no buffer and badbit set, so reads from it fail.
Filesystem::ifstream::ifstream(ifstream&& other) noexcept
    : std::istream(std::move(other)), buffer_(std::move(other.buffer_)), open_(other.open_) {
  other.open_ = false;
  other.set_rdbuf(nullptr);
  other.setstate(std::ios::badbit);
  set_rdbuf(buffer_.get());
}

void Filesystem::ifstream::open(std::string_view path, std::ios::openmode mode) {
  // Detached before the old buffer is freed, so the stream never points at a destroyed one. A null
  // buffer also sets badbit, which a failed open keeps.
  rdbuf(nullptr);
  buffer_.reset();
  open_ = false;
  // Only a regular file opens, and the open never waits on a named pipe.
  const int fd = IsUsable(path) ? OpenRegularFile(NativePath(path)) : -1;
  if (fd < 0) {
    setstate(std::ios::failbit);
    return;
  }
  // The buffer takes over the descriptor and closes it when destroyed. Adding the in flag makes
  // the file readable whatever mode the caller passed.
  buffer_ = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, mode | std::ios::in);
  rdbuf(buffer_.get());  // also clears the state
  open_ = true;
}

void Filesystem::ifstream::close() {
  open_ = false;
  rdbuf(nullptr);
  buffer_.reset();
}

bool Filesystem::Exists(std::string_view path) {
  if (!IsUsable(path)) return false;
  std::error_code error;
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
  return std::move(file.data);
}

bool Filesystem::WriteFile(std::string_view path, const void* data, size_t size) {
  if (!IsUsable(path)) return false;
  const std::error_code error = ReplaceWholeFile(NativePath(path), data, size);
  if (error) log::GetDefaultLogger()->Log(log::Level::Error, "Error: Failed to write '{}': {}\n", path, error.message());
  return !error;
}

void Filesystem::ListFiles(std::string_view root, std::string_view pattern, std::vector<std::string>* names) {
  if (!IsUsable(root)) return;
  // Only a leading "*" is special: "*.sav" looks for the ending ".sav", and a pattern without it,
  // such as "a.sav", is itself the ending, so "data.sav" matches too.
  const std::string_view suffix = pattern.starts_with('*') ? pattern.substr(1) : pattern;
  for (std::string& name : ListFolderNames(NativePath(root), suffix)) names->push_back(std::move(name));
}

bool Filesystem::Remove(std::string_view path) {
  if (!IsUsable(path)) return false;
  const std::error_code error = RemoveFile(NativePath(path));
  if (error) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Error: Failed to remove '{}': {}\n", path, error.message());
    return false;
  }
  return true;
}

std::string JoinPath(std::string_view base, std::string_view name) {
  if (!name.empty() && IsSeparator(name.front())) return std::string(name);
  std::string out(base);
  // An empty base gets no separator, which would turn the relative name into one from the root.
  if (!out.empty() && !IsSeparator(out.back())) out += '/';
  out += name;
  return out;
}

std::string ParentPath(std::string_view path) {
  const bool rooted = !path.empty() && IsSeparator(path.front());
  size_t end = path.size();
  if (end > 0 && IsSeparator(path[end - 1])) {
    while (end > 0 && IsSeparator(path[end - 1])) --end;  // drop the empty last component
  } else {
    while (end > 0 && !IsSeparator(path[end - 1])) --end;  // the last name
    while (end > 0 && IsSeparator(path[end - 1])) --end;   // the separators before it
  }
  // end is 0 when there was nothing before the last name but the root or nothing at all: "/a"
  // gives "/" and "a" gives "", while "/a/b" stops at 2 and gives "/a".
  if (end == 0) return rooted ? "/" : "";
  return std::string(path.substr(0, end));
}

}  // namespace zt::platform

namespace zt {

std::optional<std::string> GetMachineGuid() { return platform::MachineId(); }

}  // namespace zt
