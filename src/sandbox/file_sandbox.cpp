// The two resolution layers of the file sandbox and their allow-lists. Both layers follow one rule set:
// map a name into its root, else accept an allowed or sandbox-lifted absolute path, else refuse.
#include "sandbox/file_sandbox.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <system_error>

#include "core/log.h"
#include "sandbox/file_sources.h"
#include "sandbox/filesystem.h"
#include "shell/shell.h"
#include "shell/shell_world.h"

namespace zt {
namespace fs = std::filesystem;
using platform::Filesystem;
namespace {

SandboxState& Sandbox() { return GetShellWorld().sandbox; }

// A script's name as a path: '\' separates like '/'. A NUL byte would cut the name into another one at the
// system call, so such a name names nothing.
// The longest name one folder entry may have on the platform's file systems.
constexpr size_t kMaxEntryName = 255;

// A name no file can have is refused with a line that says so, rather than as a sandbox refusal: one part
// between separators longer than an entry's name may be, or a whole name longer than a resolved path.
bool TooLong(const std::string& text) {
  size_t longest = 0;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    longest = std::max(longest, end - start);
    start = end + 1;
  }
  if (longest <= kMaxEntryName && text.size() < kResolvedPathSize) return false;
  const std::string shown = text.size() > 48 ? text.substr(0, 48) + "..." : text;
  log::GetDefaultLogger()->Log(log::Level::Error,
                               "File name too long: '{}' has {} bytes; a file system allows {} bytes between "
                               "separators and {} in all\n",
                               shown, text.size(), kMaxEntryName, kResolvedPathSize - 1);
  return true;
}

std::optional<std::string> ScriptPath(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  std::string text(name);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  if (TooLong(text)) return std::nullopt;
  return text;
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// The path with its links resolved as far as it exists: the file the system would open.
std::optional<std::string> RealPath(const std::string& path) {
  std::error_code error;
  fs::path real = fs::weakly_canonical(fs::path(path), error);
  if (error) return std::nullopt;
  return real.string();
}

// A mapped path must stay inside its root once links are followed, unless the file it reaches was allowed.
bool StaysInside(const std::string& path, const std::string& root, const PathAllowList& allowed) {
  const std::optional<std::string> real = RealPath(path);
  const std::optional<std::string> real_root = RealPath(root);
  if (!real || !real_root) return false;
  return Filesystem::IsUnder(*real, *real_root) || allowed.IsPathAllowed(*real);
}

std::string FolderText(const fs::path& folder) {
  if (folder.empty()) return {};
  std::string text = folder.string();
  if (text.back() != '/') text += '/';
  return text;
}

struct Mapping {
  std::string result;
  bool mapped = false;
};

// A path already inside the target is itself; otherwise the first of the roots that holds it gives the path
// beneath the target. The target is tested first: a save area inside the working directory (a game beside
// the user's home folder) would otherwise take its own files in again, one level deeper each time.
Mapping MapInto(const std::string& path, std::initializer_list<std::string_view> roots, const std::string& target) {
  if (Filesystem::IsUnder(path, target)) return {path, true};
  for (const std::string_view root : roots) {
    if (Filesystem::IsUnder(path, root)) return {platform::JoinPath(target, Filesystem::RelativeTo(path, root)), true};
  }
  return {};
}

// A null format refuses without a line.
void LogRefusal(const char* format, const std::string& path) {
  if (format != nullptr) log::GetDefaultLogger()->Log(log::Level::Error, format, path);
}

void LogRedirect(const std::string& path) {
  log::GetDefaultLogger()->Log(log::Level::Warning, "Save location - redirected to: '{}'\n", path);
}

// The save rule of both layers. lift_before_mapping: the LoadSave layer maps nothing once the sandbox is
// lifted, while the file source still maps names under its folders.
std::string ResolveForWriting(std::string_view name, const std::string& base, std::initializer_list<std::string_view> roots,
                              const std::string& save_root, const PathAllowList& allow_list, bool lifted,
                              bool lift_before_mapping, const char* refusal) {
  const std::optional<std::string> text = ScriptPath(name);
  if (!text) return {};
  const std::string path = Filesystem::MakeAbsolute(*text, base);
  // A relative name with no folder to take it in names nothing yet.
  if (!IsAbsolute(path)) {
    LogRefusal(refusal, path);
    return {};
  }
  const bool allowed = allow_list.IsPathAllowed(path);
  // Without a save area nothing maps: a write never lands beside the game.
  if (!save_root.empty() && !(lifted && lift_before_mapping)) {
    Mapping mapping = MapInto(path, roots, save_root);
    if (mapping.mapped && (lifted || StaysInside(mapping.result, save_root, allow_list))) {
      if (allowed) LogRedirect(mapping.result);
      return mapping.result;
    }
  }
  if (allowed || lifted) return path;
  LogRefusal(refusal, path);
  return {};
}

std::string ResolveForReading(std::string_view name, const std::string& root, const PathAllowList& allow_list,
                              bool lifted) {
  const std::optional<std::string> text = ScriptPath(name);
  if (!text) return {};
  const std::string path = Filesystem::MakeAbsolute(*text, root);
  if (!IsAbsolute(path)) return {};
  if (Filesystem::IsUnder(path, root) && (lifted || StaysInside(path, root, allow_list))) return path;
  return lifted || allow_list.IsPathAllowed(path) ? path : std::string();
}

int32_t CopyOut(const std::string& path, char* out, size_t out_size) {
  if (out_size == 0) return -1;
  out[0] = '\0';
  if (path.size() >= out_size) return -1;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return 0;
}

// A result that would not fit the callers' buffers is refused whole.
std::string Fitted(std::string path) { return path.size() < kResolvedPathSize ? path : std::string(); }

constexpr const char* kSaveRefusal = "Not allowing file operation with filename '{}'.\n";
constexpr const char* kSourceRefusal = "Not allowing file operation with filename '{}'\n";

}  // namespace

// ---- Allow-lists

void PathAllowList::AllowPath(std::string_view path, AllowKind kind) {
  entries_.push_back({Filesystem::MakeAbsolute(path, "/"), kind});
}

bool PathAllowList::IsPathAllowed(std::string_view path) const {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  const std::string normal = Filesystem::MakeAbsolute(path, "/");
  for (const Entry& entry : entries_) {
    if (entry.kind == AllowKind::Prefix ? Filesystem::IsUnder(normal, entry.path) : normal == entry.path) return true;
  }
  return false;
}

// ---- The file builtins' layer

namespace LoadSave {

void Init() {
  const std::lock_guard lock(Sandbox().mutex);
  // Before the shell has a working directory there is no assets folder, and relative names read nothing.
  Sandbox().assets_directory = GetWorkingDirectory().empty() ? std::string() : FolderText(GetBundleFolder());
}

std::string GetAssetsDirectory() {
  const std::lock_guard lock(Sandbox().mutex);
  return Sandbox().assets_directory;
}

std::string GetSaveDirectory() { return FolderText(GetSaveArea()); }

namespace {

std::string SavePath(std::string_view name, const char* refusal) {
  SandboxState& sandbox = Sandbox();
  const std::lock_guard lock(sandbox.mutex);
  const std::string save = GetSaveDirectory();
  // Relative names are taken in the save directory; without one, in the assets folder (and then refused).
  const std::string& base = save.empty() ? sandbox.assets_directory : save;
  return Fitted(ResolveForWriting(name, base, {sandbox.assets_directory}, save, sandbox.write_allow_list,
                                  GetOsSettings().path_sandbox_lifted, true, refusal));
}

}  // namespace

std::string MakeSavePath(std::string_view name) { return SavePath(name, kSaveRefusal); }

std::string FindSavePath(std::string_view name) { return SavePath(name, nullptr); }

std::string MakeBundlePath(std::string_view name) {
  SandboxState& sandbox = Sandbox();
  const std::lock_guard lock(sandbox.mutex);
  return Fitted(ResolveForReading(name, sandbox.assets_directory, sandbox.read_allow_list,
                                  GetOsSettings().path_sandbox_lifted));
}

int32_t MakeSavePath(char* out, size_t out_size, std::string_view name) {
  return CopyOut(MakeSavePath(name), out, out_size);
}

int32_t MakeBundlePath(char* out, size_t out_size, std::string_view name) {
  return CopyOut(MakeBundlePath(name), out, out_size);
}

PathAllowList& ReadAllowList() { return Sandbox().read_allow_list; }
PathAllowList& WriteAllowList() { return Sandbox().write_allow_list; }

void AllowWritePrefix(std::string_view folder) {
  const std::lock_guard lock(Sandbox().mutex);
  Sandbox().write_allow_list.AllowPath(folder, AllowKind::Prefix);
}

void AllowChosenPath(std::string_view path, bool for_writing) {
  const std::lock_guard lock(Sandbox().mutex);
  PathAllowList& list = for_writing ? Sandbox().write_allow_list : Sandbox().read_allow_list;
  if (path.empty() || list.IsPathAllowed(path)) return;
  list.AllowPath(path);
  // An open dialog's file may be read through both sources, a save dialog's written through the save area.
  for (const int32_t id : {kBundleSource, kSaveAreaSource}) {
    if (for_writing && id == kBundleSource) continue;
    if (FileSource* source = GetFileSource(id)) source->AllowPath(path, false);
  }
}

}  // namespace LoadSave

// ---- The file sources' layer

int32_t ResolveSavePath(const FileSource& source, char* out, size_t out_size, std::string_view name) {
  SandboxState& sandbox = Sandbox();
  const std::lock_guard lock(sandbox.mutex);
  const std::string root = source.root().string();
  const std::string& base = sandbox.assets_directory.empty() ? root : sandbox.assets_directory;
  const std::string working = GetWorkingDirectory().string();
  return CopyOut(ResolveForWriting(name, base, {base, working}, root, source.allow_list(),
                                   GetOsSettings().source_sandbox_lifted, false, kSourceRefusal),
                 out, out_size);
}

int32_t ResolveBundlePath(const FileSource& source, char* out, size_t out_size, std::string_view name) {
  const std::lock_guard lock(Sandbox().mutex);
  return CopyOut(ResolveForReading(name, source.root().string(), source.allow_list(),
                                   GetOsSettings().source_sandbox_lifted),
                 out, out_size);
}

}  // namespace zt
