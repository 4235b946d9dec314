// The file sandbox: the two resolution layers that turn a script's file name into a path inside the save
// area or the bundle (or a path the player chose), and their allow-lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

class FileSource;

// Paths the player chose in the file dialogs, and folders a game named for its buffer saves. Lists only
// grow.
enum class AllowKind : int32_t {
  Exact = 0,   // the path itself
  Prefix = 1,  // the folder and everything beneath it, whole components only
};

class PathAllowList {
 public:
  void AllowPath(std::string_view path, AllowKind kind = AllowKind::Exact);
  // Compares lexically normal absolute forms, case counting: "/a/./b" and "/a/b" are one entry.
  bool IsPathAllowed(std::string_view path) const;
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string path;
    AllowKind kind;
  };
  std::vector<Entry> entries_;  // newest last; the order decides nothing
};

// The resolution layer of the file builtins. Names are UTF-8; '\' separates like '/'. A relative name is
// taken against the assets folder (the bundle's reads) or the save directory (writes); nothing here changes
// the process's current directory, and every resolution holds one lock, so a name maps alike on any
// thread and in any order of calls.
namespace LoadSave {

// Takes the working directory the shell was given: the assets folder is its "assets" subfolder.
void Init();
// "<working directory>/assets/", the folder relative names are read from.
std::string GetAssetsDirectory();
// The save directory with its trailing '/', empty while the game has no save area.
std::string GetSaveDirectory();

// The path to write a name to: inside the save area (a name under the assets folder or the working
// directory moves there, keeping its relative part), or a path on the write allow-list, or any path when
// the sandbox is lifted. A refusal is the empty text, with the level-2 line "Not allowing file operation
// with filename '<path>'.". Links inside the save area that lead out of it are refused too.
std::string MakeSavePath(std::string_view name);
// The same path without the refusal's line, for a caller that only looks whether the save area holds a file
// before it reads the bundle: a name the save area refuses is no fault there.
std::string FindSavePath(std::string_view name);
// The path to read a name from: inside the assets folder, or a path on the read allow-list, or any path when
// the sandbox is lifted; the empty text, silently, otherwise.
std::string MakeBundlePath(std::string_view name);
// The same into a caller's buffer of out_size bytes, NUL-terminated: 0, or -1 with an empty buffer when the
// result does not fit (a path is refused whole, never cut).
int32_t MakeSavePath(char* out, size_t out_size, std::string_view name);
int32_t MakeBundlePath(char* out, size_t out_size, std::string_view name);

// What the open dialogs returned may be read, what the save dialogs returned written.
PathAllowList& ReadAllowList();
PathAllowList& WriteAllowList();
// A folder a game may write beneath, by prefix.
void AllowWritePrefix(std::string_view folder);
// A path the player chose in a dialog, added once: an open dialog's to the read list and both file
// sources' lists, a save dialog's to the write list and the save area's.
void AllowChosenPath(std::string_view path, bool for_writing);

}  // namespace LoadSave

// The resolvers of the two file sources, with the same rules against each source's root; the save area's
// refusal line has no full stop.
int32_t ResolveSavePath(const FileSource& source, char* out, size_t out_size, std::string_view name);
int32_t ResolveBundlePath(const FileSource& source, char* out, size_t out_size, std::string_view name);

}  // namespace zt
