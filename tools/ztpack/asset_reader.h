// The asset reader, shared by the two files that read the project's assets: project_assets.cpp reads the
// texture groups and embedded images, project_asset_fields.cpp the kinds' fields. Only ztpack's own
// sources include it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "images/image_codecs.h"
#include "platform/os_files.h"
#include "ztpack/project_assets.h"

namespace zt::asset_reading {

namespace fs = std::filesystem;

inline std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Width and height from a PNG's header chunk, which must come first; nullopt when the bytes do not start
// like a PNG.
inline std::optional<std::pair<uint32_t, uint32_t>> PngHeaderSize(const std::string& bytes) {
  static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 24 || bytes.compare(0, 8, reinterpret_cast<const char*>(kSignature), 8) != 0 ||
      bytes.compare(12, 4, "IHDR") != 0) {
    return std::nullopt;
  }
  auto word = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
  };
  return std::pair{word(16), word(20)};
}

class AssetReader {
 public:
  AssetReader(const fs::path& folder, const NameClaim& claim, const SequenceFieldReader& read_sequence,
              const ResourceLookup& lookup)
      : folder_(folder), claim_(claim), read_sequence_(read_sequence), lookup_(lookup) {}

  PackedAssets Load(JsonObject& root, std::span<const ResourceKind* const> kinds);

 private:
  // "embedded_images": {"name": "file.png", ...}.
  void LoadEmbeddedImages(JsonObject& root);

  void LoadTextureGroups(JsonObject& root);

  void ReadFields(JsonObject& where, const FieldTable& table, FieldValues& values);

  void ReadField(JsonObject& where, const FieldTable& table, const FieldSpec& wanted, FieldValues& values);

  // Insets of 0 or more, the switch (off unless given, as for the archive-writing builtin) and five tile
  // modes, each 0 (stretch) to 4 (hide).
  static NineSliceValue ReadNineSlice(JsonObject nine);

  // The bytes of a file of the project, which must lie inside its folder (also through links).
  template <class FailFn>
  std::string ReadBytes(const fs::path& relative, const std::string& name, FailFn&& fail) {
    const fs::path full = folder_ / relative;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(full, ec)) || (fs::is_symlink(fs::symlink_status(full, ec)) && !fs::exists(full, ec))) {
      fail(Quoted(name) + ": there is no such file (looked for " + full.string() + ")");
    }
    // A link inside the folder may still lead out of it.
    const fs::path real = fs::weakly_canonical(full, ec);
    const fs::path real_folder = fs::weakly_canonical(folder_.empty() ? fs::path(".") : folder_, ec);
    const fs::path inside = real.lexically_relative(real_folder);
    if (inside.empty() || *inside.begin() == "..") {
      fail(Quoted(name) + ": the file lies outside the project's folder");
    }
    const platform::WholeFile file = platform::ReadWholeFile(full);
    if (file.failure != platform::ReadFailure::None) fail(Quoted(name) + ": cannot read " + full.string() + ": " + file.reason);
    return std::string(reinterpret_cast<const char*>(file.data.get()), file.size);
  }

  template <class FailFn>
  std::shared_ptr<const ProjectFile> ReadFile(const std::string& name, FailFn&& fail) {
    if (std::string reason = CheckProjectFileName(name); !reason.empty()) fail(reason);
    const fs::path relative = fs::path(name).lexically_normal();
    if (auto it = files_.find(relative.generic_string()); it != files_.end()) return it->second;
    const std::string bytes = ReadBytes(relative, name, fail);
    auto file = std::make_shared<ProjectFile>();
    file->path = (folder_ / relative).generic_string();
    file->relative = relative.generic_string();
    file->bytes.assign(bytes.begin(), bytes.end());
    files_.emplace(file->relative, file);
    return file;
  }

  // Reads, hashes and decodes an image file of the project, once however often the project names it.
  template <class FailFn>
  std::shared_ptr<const ImageAsset> ReadImage(const std::string& name, FailFn&& fail) {
    if (std::string reason = CheckProjectFileName(name); !reason.empty()) fail(reason);
    const fs::path relative = fs::path(name).lexically_normal();
    if (auto it = images_.find(relative.generic_string()); it != images_.end()) return it->second;

    const fs::path full = folder_ / relative;
    const std::string bytes = ReadBytes(relative, name, fail);

    const auto size = PngHeaderSize(bytes);
    if (!size) fail(Quoted(name) + ": not a PNG file");
    if (size->first == 0 || size->second == 0) {
      fail(Quoted(name) + ": the image is " + std::to_string(size->first) + " x " + std::to_string(size->second) +
           " pixels; an image needs at least one");
    }
    if (size->first > static_cast<uint32_t>(kTexturePageSize) || size->second > static_cast<uint32_t>(kTexturePageSize)) {
      fail(Quoted(name) + ": the image is " + std::to_string(size->first) + " x " + std::to_string(size->second) +
           " pixels, larger than a texture page (" + std::to_string(kTexturePageSize) + " x " +
           std::to_string(kTexturePageSize) + ")");
    }
    auto asset = std::make_shared<ImageAsset>();
    asset->bytes = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
    try {
      // Decoded to check it and to measure it; the pixels are decoded again when they are needed.
      const std::shared_ptr<VexaImage> image = asset->Decode();
      asset->width = image->width();
      asset->height = image->height();
      asset->opaque_bounds = image->GetOpaqueBounds();
    } catch (const std::exception& e) {
      fail(Quoted(name) + ": not a readable PNG image (" + e.what() + ")");
    }
    asset->path = full.generic_string();
    asset->relative = relative.generic_string();
    asset->hash = TextureSourceHash({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    images_.emplace(asset->relative, asset);
    return asset;
  }

  fs::path folder_;
  const NameClaim& claim_;
  const SequenceFieldReader& read_sequence_;
  const ResourceLookup& lookup_;
  PackedAssets out_;
  std::set<std::string, std::less<>> group_names_;
  std::map<std::string, std::shared_ptr<const ImageAsset>> images_;  // by normalised relative name
  std::map<std::string, std::shared_ptr<const ProjectFile>> files_;   // likewise
};

}  // namespace zt::asset_reading
