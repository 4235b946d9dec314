// The project's included files: read whole when the project loads, written beside the archive.
#include "ztpack/included_files.h"

#include <fstream>
#include <optional>
#include <set>

#include "archive/wad_writer.h"
#include "platform/os_files.h"
#include "ztpack/project_assets.h"
#include "ztpack/project_fields.h"

namespace zt {

namespace fs = std::filesystem;

namespace {
// Loads the project's included files into memory, then later copies those bytes into the game's
// assets folder. Loading checks each entry's target path, duplicates, file name and readability,
// and reports a problem against the entry's own field. Writing works from the loaded list alone,
// so the source files are not read again, and it repeats the path check against the real
// destination.
std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }
}  // namespace

std::vector<IncludedFile> LoadIncludedFiles(JsonObject& root, const fs::path& folder) {
  std::vector<IncludedFile> files;
  std::optional<JsonArray> list = root.OptionalArray("included_files");
  if (!list) return files;
  std::set<std::string> paths;
  for (size_t i = 0; i < list->size(); ++i) {
    JsonObject entry = list->ObjectAt(i);
    entry.Expect(ProjectFields().included_files);
    const std::string file = entry.String("file");
    // Without a `path`, the source folders are dropped: "data/levels/one.json" becomes "one.json".
    std::string path = entry.OptionalString("path").value_or(fs::path(file).filename().string());
    // Done before the checks below, so that both spellings of a separator count as the same path.
    for (char& c : path) c = c == '\\' ? '/' : c;
    if (!AudioGroupWadPath("assets/x", path)) entry.Fail("path", Quoted(path) + ": a path inside the bundle folder");
    // Compares normalised paths, so "a/./b.txt" and "a/b.txt" collide; the entry keeps its path as
    // written.
    if (!paths.insert(fs::path(path).lexically_normal().string()).second) {
      entry.Fail("path", Quoted(path) + " is included twice");
    }
    if (std::string reason = CheckProjectFileName(file); !reason.empty()) entry.Fail("file", reason);
    const fs::path full = folder / fs::path(file).lexically_normal();
    const platform::WholeFile read = platform::ReadWholeFile(full);
    if (read.failure != platform::ReadFailure::None) {
      entry.Fail("file", Quoted(file) + ": cannot read " + full.string() + ": " + read.reason);
    }
    entry.RejectUnread();
    files.push_back({path, std::vector<uint8_t>(read.data.get(), read.data.get() + read.size)});
  }
  return files;
}

void WriteIncludedFiles(const std::vector<IncludedFile>& files, const std::string& archive_path) {
  const fs::path archive_folder = fs::path(archive_path).parent_path();
  // Both "out/game.wad" and "out/assets/game.wad" lead to "out/assets".
  const fs::path folder = archive_folder.filename() == "assets" ? archive_folder : archive_folder / "assets";
  for (const IncludedFile& file : files) {
    const std::optional<fs::path> path = AudioGroupWadPath((folder / "x").string(), file.path);
    if (!path) throw ProjectError(Quoted(file.path) + ": an included file's path leaves the bundle folder");
    std::error_code ec;
    // `ec` is not examined: if the folder cannot be made, the stream fails to open and the test of
    // `out` reports it.
    fs::create_directories(path->parent_path(), ec);
    std::ofstream out(*path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
    if (!out) throw ProjectError(path->string() + ": cannot write the included file");
  }
}

}  // namespace zt
