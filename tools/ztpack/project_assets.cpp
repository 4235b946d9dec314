// Reading a project's texture groups and kind resources with their image files, and writing them through
// the texture-page manager attached to the archive writer.
#include "ztpack/project_assets.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "archive/texture_chunks.h"
#include "gfx/image_codecs.h"
#include "platform/files.h"

namespace zt {

namespace fs = std::filesystem;

namespace {

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

int32_t FormatCode(std::string_view text) {
  if (text == "qoi") return 1;
  if (text == "bz2") return 2;
  return 0;
}

bool IsChoice(std::string_view choices, std::string_view text) {
  while (!choices.empty()) {
    const size_t space = std::min(choices.find(' '), choices.size());
    if (choices.substr(0, space) == text) return true;
    choices.remove_prefix(std::min(space + 1, choices.size()));
  }
  return false;
}

// Width and height from a PNG's header chunk, which must come first; nullopt when the bytes do not start
// like a PNG.
std::optional<std::pair<uint32_t, uint32_t>> PngHeaderSize(const std::string& bytes) {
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

  PackedAssets Load(JsonObject& root, std::span<const ResourceKind* const> kinds) {
    LoadTextureGroups(root);
    LoadEmbeddedImages(root);
    for (const ResourceKind* kind : kinds) {
      ZT_ASSERT(!kind->table.fields.empty() && kind->table.fields[0].name == "name" &&
                kind->table.fields[0].type == FieldType::Name);
      KindResources& out = out_.kinds.emplace_back();
      out.kind = kind;
      auto list = root.OptionalArray(kind->table.key);
      if (!list) continue;
      std::set<std::string> names;
      for (size_t i = 0; i < list->size(); ++i) {
        JsonObject element = list->ObjectAt(i);
        KindResource resource;
        ReadFields(element, kind->table, resource.fields);
        resource.name = resource.fields.String("name");
        if (kind->check != nullptr) kind->check(resource.fields, element, {kTexturePageSize, lookup_});
        element.RejectUnread();
        out.resources.push_back(std::move(resource));
      }
    }
    return std::move(out_);
  }

 private:
  // "embedded_images": {"name": "file.png", ...}.
  void LoadEmbeddedImages(JsonObject& root) {
    const rapidjson::Value* map = root.Find("embedded_images");
    if (map == nullptr || map->IsNull()) return;
    if (!map->IsObject()) root.Fail("embedded_images", "expected an object of image names and PNG files");
    JsonObject images = root.Object("embedded_images");
    for (auto it = map->MemberBegin(); it != map->MemberEnd(); ++it) {
      const std::string name(it->name.GetString(), it->name.GetStringLength());
      if (name.empty()) images.Fail(name, "an embedded image needs a name");
      const std::string file = images.String(name);
      out_.embedded_images.push_back(
          {name, ReadImage(file, [&](std::string_view reason) { images.Fail(name, reason); }), nullptr});
    }
  }

  void LoadTextureGroups(JsonObject& root) {
    auto list = root.OptionalArray("texture_groups");
    std::map<std::string, std::string> file_names;  // group file name -> group name
    bool has_default = false;
    std::vector<TextureGroupRecord> declared;
    if (list) {
      out_.groups_declared = true;
      for (size_t i = 0; i < list->size(); ++i) {
        JsonObject element = list->ObjectAt(i);
        FieldValues values;
        ReadFields(element, TextureGroupFields(), values);
        element.RejectUnread();
        TextureGroupRecord group{values.String("name"), values.String("directory"), values.Int("loadType"),
                                 FormatCode(values.String("compressFormat")), values.Int("mipsToGenerate")};
        // The runtime reads a page beside the archive as "<directory>/<name>_<n>.<extension>".
        if (group.loadType != 0 && TextureGroupFileName(group.name) != group.name) {
          element.Fail("name", Quoted(group.name) +
                                   ": a group whose pages are files needs a name of letters, digits and '_'");
        }
        if (group.loadType != 0 && !group.directory.empty()) {
          if (std::string reason = CheckProjectFileName(group.directory); !reason.empty()) {
            element.Fail("directory", reason);
          }
        }
        // Groups keep their cache files and page files under a name with ':', '.' and '-' made '_'.
        auto [it, added] = file_names.emplace(TextureGroupFileName(group.name), group.name);
        if (!added) {
          element.Fail("name", it->second == group.name
                                   ? Quoted(group.name) + " is already the name of a texture group"
                                   : Quoted(group.name) + " would share its files with texture group " +
                                         Quoted(it->second));
        }
        has_default = has_default || group.name == kDefaultTextureGroup;
        declared.push_back(std::move(group));
      }
    }
    if (!has_default) {
      if (file_names.contains(TextureGroupFileName(kDefaultTextureGroup))) {
        root.Fail("texture_groups", "a group's files would clash with those of the \"Default\" group");
      }
      out_.texture_groups.push_back({std::string(kDefaultTextureGroup), "", 0, 0, 0});
      group_names_.insert(std::string(kDefaultTextureGroup));
    }
    for (TextureGroupRecord& group : declared) {
      group_names_.insert(group.name);
      out_.texture_groups.push_back(std::move(group));
    }
  }

  void ReadFields(JsonObject& where, const FieldTable& table, FieldValues& values) {
    for (const FieldSpec& wanted : table.fields) ReadField(where, table, wanted, values);
  }

  void ReadField(JsonObject& where, const FieldTable& table, const FieldSpec& wanted, FieldValues& values) {
    const std::string_view key = wanted.name;
    const bool present = where.Has(key);
    if (!present && !wanted.default_value) where.Fail(key, "missing field");
    const std::string_view fallback = wanted.default_value.value_or("");
    switch (wanted.type) {
      case FieldType::Name: {
        std::string name = where.String(key);
        if (name.empty()) where.Fail(key, "a name may not be empty");
        claim_(name, "resource " + Quoted(name) + " of " + std::string(table.key), where, key);
        values.Set(key, std::move(name));
        return;
      }
      case FieldType::String:
        values.Set(key, present ? where.String(key) : std::string(fallback));
        return;
      case FieldType::Integer: {
        int32_t parsed = 0;
        std::from_chars(fallback.data(), fallback.data() + fallback.size(), parsed);
        values.Set(key, where.Int(key, parsed));
        return;
      }
      case FieldType::Number:
        values.Set(key, static_cast<double>(where.Float(key, std::strtof(std::string(fallback).c_str(), nullptr))));
        return;
      case FieldType::Bool:
        values.Set(key, where.Bool(key, fallback == "true"));
        return;
      case FieldType::Choice: {
        std::string text = present ? where.String(key) : std::string(fallback);
        if (!IsChoice(wanted.choices, text)) {
          where.Fail(key, Quoted(text) + " is not one of: " + std::string(wanted.choices));
        }
        values.Set(key, std::move(text));
        return;
      }
      case FieldType::TextureGroup: {
        std::string group = present ? where.String(key) : std::string(fallback);
        if (!group_names_.contains(group)) where.Fail(key, "no texture group is named " + Quoted(group));
        values.Set(key, std::move(group));
        return;
      }
      case FieldType::Image: {
        // An optional image that is absent gives no image, whatever its default text.
        FieldValues::Images images;
        if (present) {
          images.push_back(ReadImage(where.String(key), [&](std::string_view reason) { where.Fail(key, reason); }));
        }
        values.Set(key, std::move(images));
        return;
      }
      case FieldType::File: {
        std::shared_ptr<const ProjectFile> file;
        if (present) file = ReadFile(where.String(key), [&](std::string_view reason) { where.Fail(key, reason); });
        values.Set(key, std::move(file));
        return;
      }
      case FieldType::ImageList: {
        FieldValues::Images images;
        if (present) {
          JsonArray list = where.Array(key);
          if (list.size() == 0) where.Fail(key, "expected at least one image");
          for (size_t i = 0; i < list.size(); ++i) {
            const std::string name = list.StringAt(i);
            images.push_back(ReadImage(name, [&](std::string_view reason) { list.Fail(i, reason); }));
          }
        }
        values.Set(key, std::move(images));
        return;
      }
      case FieldType::PointList: {
        FieldValues::Points points;
        if (present) {
          JsonArray list = where.Array(key);
          for (size_t i = 0; i < list.size(); ++i) {
            JsonObject point = list.ObjectAt(i);
            for (const char* axis : {"x", "y"}) {
              if (!point.Has(axis)) point.Fail(axis, "missing field");
            }
            points.push_back({point.Float("x", 0), point.Float("y", 0), point.Float("speed", 100)});
            point.RejectUnread();
          }
        }
        values.Set(key, std::move(points));
        return;
      }
      case FieldType::NineSlice: {
        std::optional<NineSliceValue> settings;
        if (present) settings = ReadNineSlice(where.Object(key));
        values.Set(key, std::move(settings));
        return;
      }
      case FieldType::Skeleton: {
        std::shared_ptr<SkeletonFiles> files;
        if (present) {
          files = std::make_shared<SkeletonFiles>();
          JsonObject block = where.Object(key);
          for (const char* part : {"json", "atlas", "pages"}) {
            if (!block.Has(part)) block.Fail(part, "missing field");
          }
          files->json = ReadFile(block.String("json"), [&](std::string_view reason) { block.Fail("json", reason); });
          files->atlas = ReadFile(block.String("atlas"), [&](std::string_view reason) { block.Fail("atlas", reason); });
          JsonArray list = block.Array("pages");
          for (size_t i = 0; i < list.size(); ++i) {
            files->pages.push_back(ReadImage(list.StringAt(i), [&](std::string_view reason) { list.Fail(i, reason); }));
          }
          block.RejectUnread();
        }
        values.Set(key, std::shared_ptr<const SkeletonFiles>(std::move(files)));
        return;
      }
      case FieldType::Sequence:
        values.Set(key, present ? read_sequence_(where, key) : std::shared_ptr<const RecordWriter>());
        return;
      case FieldType::Reference: {
        if (const rapidjson::Value* v = where.Find(key); v != nullptr && v->IsString()) {
          const std::string name(v->GetString(), v->GetStringLength());
          const std::optional<int32_t> index = lookup_(wanted.refers, name);
          if (!index) where.Fail(key, "no entry of the project's " + std::string(wanted.refers) + " is named " + Quoted(name));
          values.Set(key, *index);
          return;
        }
        int32_t parsed = -1;
        std::from_chars(fallback.data(), fallback.data() + fallback.size(), parsed);
        const int32_t index = where.Int(key, parsed);
        if (index < -1) where.Fail(key, "expected a name of the project's " + std::string(wanted.refers) +
                                            ", an archive-local index, or -1 for none");
        values.Set(key, index);
        return;
      }
      case FieldType::Colour: {
        const uint32_t parsed = static_cast<uint32_t>(std::strtoul(std::string(fallback).c_str(), nullptr, 0));
        values.Set(key, static_cast<int32_t>(where.Colour(key, parsed)));
        return;
      }
      case FieldType::Json: {
        const rapidjson::Value* value = where.Find(key);
        if (value == nullptr || !value->IsObject()) where.Fail(key, "expected a JSON object");
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        value->Accept(writer);
        values.Set(key, std::string(text.GetString(), text.GetSize()));
        return;
      }
      case FieldType::ObjectList: {
        auto objects = std::make_shared<std::vector<FieldValues>>();
        if (present) {
          JsonArray list = where.Array(key);
          for (size_t i = 0; i < list.size(); ++i) {
            JsonObject item = list.ObjectAt(i);
            ReadFields(item, *wanted.items, objects->emplace_back());
            item.RejectUnread();
          }
        }
        values.Set(key, FieldValues::Objects(std::move(objects)));
        return;
      }
    }
  }

  // Insets of 0 or more, the switch (off unless given, as for the archive-writing builtin) and five tile
  // modes, each 0 (stretch) to 4 (hide).
  static NineSliceValue ReadNineSlice(JsonObject nine) {
    NineSliceValue out;
    int32_t* insets[] = {&out.left, &out.top, &out.right, &out.bottom};
    const char* names[] = {"left", "top", "right", "bottom"};
    for (size_t i = 0; i < 4; ++i) {
      *insets[i] = nine.Int(names[i], 0);
      if (*insets[i] < 0) nine.Fail(names[i], "expected 0 or more");
    }
    out.enabled = nine.Bool("enabled", false);
    if (std::optional<JsonArray> modes = nine.OptionalArray("tileMode")) {
      if (modes->size() != out.tileMode.size()) nine.Fail("tileMode", "expected 5 tile modes");
      for (size_t i = 0; i < out.tileMode.size(); ++i) {
        const uint32_t mode = modes->WordAt(i);
        if (mode > 4) modes->Fail(i, "expected a tile mode from 0 to 4");
        out.tileMode[i] = static_cast<int32_t>(mode);
      }
    }
    nine.RejectUnread();
    return out;
  }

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

}  // namespace

bool PackedAssets::UsesTexturePages() const {
  if (groups_declared || !embedded_images.empty()) return true;
  for (const KindResources& kind : kinds) {
    if (!kind.resources.empty()) return true;
  }
  return false;
}

std::string CheckProjectFileName(const std::string& name) {
  const fs::path relative = fs::path(name).lexically_normal();
  if (name.empty() || relative.is_absolute() || relative.has_root_name() ||
      (!relative.empty() && *relative.begin() == "..")) {
    return Quoted(name) + ": files are named relative to the project's folder, inside it";
  }
  return {};
}

PackedAssets LoadAssets(JsonObject& root, const fs::path& folder, std::span<const ResourceKind* const> kinds,
                        const NameClaim& claim, const SequenceFieldReader& read_sequence,
                        const ResourceLookup& lookup) {
  return AssetReader(folder, claim, read_sequence, lookup).Load(root, kinds);
}

void WriteAssets(WAD& wad, const PackedAssets& assets, const TextureBuild& build) {
  if (!assets.UsesTexturePages()) return;
  TexturePageManager& manager = wad.AttachTexturePageManager(build.logger);
  manager.set_release_images(true);
  manager.set_progress(build.progress);
  for (const TextureGroupRecord& group : assets.texture_groups) {
    // Names and file names were checked unique when the project was read.
    [[maybe_unused]] TextureGroup* added =
        manager.AddGroup(group.name, group.directory, group.loadType, group.format, group.mipsToGenerate);
    ZT_ASSERT(added != nullptr);
  }
  for (const KindResources& kind : assets.kinds) {
    if (!kind.resources.empty()) kind.kind->write(wad, kind.resources);
  }
  if (!assets.embedded_images.empty()) {
    TextureGroup* group = FindTextureGroup(manager, kDefaultTextureGroup);
    std::vector<EmbeddedImageEntry> entries;
    for (const EmbeddedImageAsset& image : assets.embedded_images) {
      if (group != nullptr) manager.AddResource(group, "embed", image.name);
      TextureEntryFlags flags;
      flags.trim_to_opaque = 1;
      if (image.image != nullptr) {
        entries.push_back({image.name, AddImageEntry(manager, *image.image, image.name, flags)});
        continue;
      }
      const std::shared_ptr<const VexaImage> drawn = image.drawn;
      TexturePageEntry* entry = manager.AddDecodableEntry(
          "ztpack:" + image.name, image.name, flags, drawn->width(), drawn->height(), drawn->GetOpaqueBounds(),
          [drawn] { return VexaImage::FromPixels(drawn->pixels(), drawn->width(), drawn->height()); });
      if (entry != nullptr) {
        entry->imageHash = TextureSourceHash({drawn->pixels(), drawn->byte_size()});
        entry->hash_given = true;
      }
      entries.push_back({image.name, entry});
    }
    WriteEMBIChunk(wad, entries);
  }
  if (!manager.Compile(build.cache_dir, build.assets_dir)) {
    throw ProjectError("the texture pages could not be compiled (see the log lines above)");
  }
  WriteTPAGChunk(wad);
  WriteTXTRChunk(wad);
  WriteTGINChunk(wad);
}

}  // namespace zt
