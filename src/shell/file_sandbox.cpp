// The sandbox resolver of the file sources: names stay inside the source's folder or on its allow-list.
#include "shell/file_sandbox.h"

#include <cstring>
#include <string>
#include <system_error>

#include "shell/file_sources.h"
#include "shell/shell_world.h"

namespace zt {
namespace fs = std::filesystem;

std::optional<fs::path> NormalisePath(const fs::path& path) {
  std::error_code error;
  // Made absolute first, because weakly_canonical can leave a relative path relative when none of
  // it exists. The error_code overloads turn failures into an empty result instead of an
  // exception.
  const fs::path absolute = fs::absolute(path, error);
  if (error) return std::nullopt;
  fs::path normal = fs::weakly_canonical(absolute, error);
  if (error) return std::nullopt;
  return normal;
}

// Purely lexical, so callers normalise both sides first. A path that ends before the folder does
// is not within it.
bool IsWithin(const fs::path& path, const fs::path& folder) {
  auto part = path.begin();
  for (const fs::path& folder_part : folder) {
    if (folder_part.empty()) continue;  // the trailing separator of "/a/save/"
    if (part == path.end() || *part != folder_part) return false;
    ++part;
  }
  return true;
}

int32_t ResolveInsideRoot(const FileSource& source, char* out, size_t out_size, std::string_view name) {
  if (out_size > 0) out[0] = '\0';
  // Too long or with a NUL byte: refused whole, never cut into some other valid name.
  if (name.empty() || name.size() >= kResolvedPathSize || name.find('\0') != std::string_view::npos) return -1;
  const std::optional<fs::path> root = NormalisePath(source.root());
  if (!root) return -1;
  const fs::path given{std::string(name)};
  // An absolute name is taken as it stands, yet still faces the check below. With root /a/save,
  // "../x" becomes /a/x, which passes only through the source's allow-list.
  const std::optional<fs::path> path = NormalisePath(given.is_absolute() ? given : *root / given);
  if (!path) return -1;
  const std::string text = path->string();
  if (!IsWithin(*path, *root) && !source.IsPathAllowed(text)) return -1;
  // The size excludes the terminator: 10 characters need a buffer of 11.
  if (text.size() >= out_size) return -1;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return 0;
}

namespace {
std::string NormalisedText(std::string_view path) {
  const std::optional<fs::path> normal = NormalisePath(fs::path(std::string(path)));
  // A path that cannot be resolved keeps its given spelling, so it can still match an entry with
  // the same spelling.
  return normal ? normal->string() : std::string(path);
}
}  // namespace

void PathAllowList::AllowPath(std::string_view path, AllowKind kind) { entries_.push_back({NormalisedText(path), kind}); }

bool PathAllowList::IsPathAllowed(std::string_view path) const {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  const fs::path normal(NormalisedText(path));
  for (const Entry& entry : entries_) {
    const fs::path allowed(entry.path);
    // Exact entries demand equality; a Prefix entry also admits everything beneath its folder.
    if (entry.kind == AllowKind::Prefix ? IsWithin(normal, allowed) : normal == allowed) return true;
  }
  return false;
}

PathAllowList& ReadAllowList() { return GetShellWorld().read_allow_list; }

PathAllowList& WriteAllowList() { return GetShellWorld().write_allow_list; }

}  // namespace zt
