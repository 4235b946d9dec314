// Path normalisation and containment for the file sources' sandbox.
#pragma once

#include <filesystem>
#include <optional>

namespace zt {

// The absolute path with ".", ".." and every symbolic link of its existing part resolved, which is the
// file the system would open; none when the path cannot be resolved (a link loop, an unreadable folder).
std::optional<std::filesystem::path> NormalisePath(const std::filesystem::path& path);

// True when the path is the folder or lies beneath it, comparing whole components: "/a/save" holds
// "/a/save/x" but not "/a/saved/x".
bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace zt
