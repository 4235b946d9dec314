// The asset side of a project: its texture groups and the resources of every kind, read and checked with
// the image files they name, and the texture-page pipeline that writes them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/texture_pages.h"
#include "archive/wad_writer.h"
#include "core/log.h"
#include "ztpack/json_fields.h"
#include "ztpack/resource_kinds.h"

namespace zt {

struct TextureGroupRecord {
  std::string name;
  std::string directory;
  int32_t loadType = 0;
  int32_t format = 0;  // 0 PNG, 1 QOI, 2 bzip2-compressed QOI
  int32_t mipsToGenerate = 0;
};

struct KindResources {
  const ResourceKind* kind = nullptr;
  std::vector<KindResource> resources;
};

struct EmbeddedImageAsset {
  std::string name;  // what the runtime looks it up by ("fallbacktexture": drawn while textures load)
  std::shared_ptr<const ImageAsset> image;  // a file of the project
  std::shared_ptr<const VexaImage> drawn;   // or, when image is null, an image ztpack drew
};

struct PackedAssets {
  std::vector<TextureGroupRecord> texture_groups;  // "Default" first unless the project declares it
  std::vector<KindResources> kinds;                 // every kind, in kind order
  std::vector<EmbeddedImageAsset> embedded_images;  // in the project's order, then ztpack's; on the "Default" group
  bool groups_declared = false;
  // Texture chunks are written when the project declares groups or has a resource of any kind.
  bool UsesTexturePages() const;
};

// Called for every resource name, in file order; throws through `where` when the name is taken.
using NameClaim = std::function<void(const std::string& name, std::string what, JsonObject& where,
                                     std::string_view key)>;

// Reads a Sequence field that is present; throws through `where` for a bad description.
using SequenceFieldReader =
    std::function<std::shared_ptr<const RecordWriter>(JsonObject& where, std::string_view key)>;

// Why a file name given by the project is refused: empty, absolute, or leaving the project's folder. Empty
// for an acceptable name.
std::string CheckProjectFileName(const std::string& name);

// Reads "texture_groups" and each kind's array from the project's top level. Every image is read once,
// hashed and decoded here, so a broken file is an error of the project before anything is written; only its
// bytes, size and opaque bounds are kept.
// Reference fields and kind checks find the project's other resources through `lookup`.
PackedAssets LoadAssets(JsonObject& root, const std::filesystem::path& folder,
                        std::span<const ResourceKind* const> kinds, const NameClaim& claim,
                        const SequenceFieldReader& read_sequence, const ResourceLookup& lookup);

struct TextureBuild {
  std::string cache_dir;   // the texture-page cache
  std::string assets_dir;  // where groups with a loadType other than 0 write their pages
  TexturePageManager::CompileProgress progress;
  std::shared_ptr<log::Logger> logger;  // the compile's log lines; the default logger when null
};

// The texture groups, each kind's chunk, the compile, then the TPAG, TXTR and TGIN chunks: the order the
// archive-writing builtins use. Throws a ProjectError when a compile task failed.
void WriteAssets(WAD& wad, const PackedAssets& assets, const TextureBuild& build);

}  // namespace zt
