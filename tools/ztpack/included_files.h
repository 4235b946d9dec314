// Files a game reads by name at run time (scene files, data): copied unchanged into its bundle folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ztpack/json_fields.h"

namespace zt {

struct IncludedFile {
  std::string path;  // where in the bundle folder, '/'-separated
  std::vector<uint8_t> bytes;
};

// The project's "included_files": [{"file": <path from the project's folder>, "path": <path in the bundle>}].
std::vector<IncludedFile> LoadIncludedFiles(JsonObject& root, const std::filesystem::path& folder);

// Copies each file into the bundle the game plays with: the archive's own folder when it is named "assets",
// else the "assets" folder beside it. A path that leaves that folder throws a ProjectError.
void WriteIncludedFiles(const std::vector<IncludedFile>& files, const std::string& archive_path);

}  // namespace zt
