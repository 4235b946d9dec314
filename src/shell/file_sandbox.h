// Path normalisation and containment for the file sources' sandbox.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

// The absolute path with ".", ".." and every symbolic link of its existing part resolved, which is the
// file the system would open; none when the path cannot be resolved (a link loop, an unreadable folder).
std::optional<std::filesystem::path> NormalisePath(const std::filesystem::path& path);

// True when the path is the folder or lies beneath it, comparing whole components: "/a/save" holds
// "/a/save/x" but not "/a/saved/x".
bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& folder);

// Paths the player chose in the file dialogs, kept for the file layer's own checks: what an open dialog
// returned may be read, what a save dialog returned may be written. Lists only grow; main thread only.
enum class AllowKind : int32_t {
  Exact = 0,   // the path itself
  Prefix = 1,  // the folder and everything beneath it, whole components only
};

class PathAllowList {
 public:
  void AllowPath(std::string_view path, AllowKind kind = AllowKind::Exact);
  // Compares normalised paths, so "/a/./b" and "/a/b" are the same entry.
  bool IsPathAllowed(std::string_view path) const;
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string path;  // normalised when it could be
    AllowKind kind;
  };
  std::vector<Entry> entries_;
};

PathAllowList& ReadAllowList();
PathAllowList& WriteAllowList();

}  // namespace zt
