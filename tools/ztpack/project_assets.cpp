// Reading a project's texture groups and kind resources with their image files, and writing them through
// the texture-page manager attached to the archive writer.

#include "ztpack/project_assets.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "archive/texture_chunks.h"
#include "ztpack/asset_reader.h"

namespace zt::asset_reading {

namespace {

// Reads a project's texture groups, embedded images and kind resources into one PackedAssets, and
// later writes that to the archive. AssetReader::Load takes the groups first, because fields read
// afterwards are checked against their names, and collects everything in out_, which it moves out
// at the end. WriteAssets then adds the groups to the texture-page manager, runs the kinds'
// writers, adds the embedded images, compiles the pages and writes the texture chunks. Names and
// paths are checked while reading, and writing relies on that.
int32_t FormatCode(std::string_view text) {
  if (text == "qoi") return 1;
  if (text == "bz2") return 2;
  // Any other text, the empty one included, means PNG.
  return 0;
}

}  // namespace

PackedAssets AssetReader::Load(JsonObject& root, std::span<const ResourceKind* const> kinds) {
  // Must come first: it fills group_names_, and a TextureGroup field read before that would find
  // no group.
  LoadTextureGroups(root);
  LoadEmbeddedImages(root);
  for (const ResourceKind* kind : kinds) {
    // With the name as first field, it is claimed before the resource's other fields are read, and
    // the String("name") below is sure to find it.
    ZT_ASSERT(!kind->table.fields.empty() && kind->table.fields[0].name == "name" &&
              kind->table.fields[0].type == FieldType::Name);
    // Added before the section is looked up, so a kind the project does not use still has an
    // entry, with no resources, and out_.kinds stays in step with the kinds passed in.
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
      // Runs when all fields of the resource have their values, so a kind can check them against
      // each other and, through lookup_, against the rest of the project.
      if (kind->check != nullptr) kind->check(resource.fields, element, {kTexturePageSize, lookup_});
      element.RejectUnread();
      out.resources.push_back(std::move(resource));
    }
  }
  // Empties out_, so a reader is good for one Load.
  return std::move(out_);
}

void AssetReader::LoadEmbeddedImages(JsonObject& root) {
  const rapidjson::Value* map = root.Find("embedded_images");
  // An explicit null counts as no embedded images.
  if (map == nullptr || map->IsNull()) return;
  if (!map->IsObject()) root.Fail("embedded_images", "expected an object of image names and PNG files");
  // The same object is held twice: map gives the member names, which are not known beforehand, and
  // images reads each member and reports errors with its place in the project.
  JsonObject images = root.Object("embedded_images");
  for (auto it = map->MemberBegin(); it != map->MemberEnd(); ++it) {
    const std::string name(it->name.GetString(), it->name.GetStringLength());
    if (name.empty()) images.Fail(name, "an embedded image needs a name");
    const std::string file = images.String(name);
    // The last member, drawn, is null because this image comes from a file.
    out_.embedded_images.push_back(
        {name, ReadImage(file, [&](std::string_view reason) { images.Fail(name, reason); }), nullptr});
  }
}

void AssetReader::LoadTextureGroups(JsonObject& root) {
  auto list = root.OptionalArray("texture_groups");
  std::map<std::string, std::string> file_names;  // group file name -> group name
  bool has_default = false;
  // Groups wait here until the whole list is read, since only then is it known whether the default
  // group has to go in front of them.
  std::vector<TextureGroupRecord> declared;
  if (list) {
    // Even an empty list counts as declared, and is enough for UsesTexturePages to ask for the
    // texture chunks.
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
      // The directory only matters for groups whose pages are files, and may be empty.
      if (group.loadType != 0 && !group.directory.empty()) {
        if (std::string reason = CheckProjectFileName(group.directory); !reason.empty()) {
          element.Fail("directory", reason);
        }
      }
      // Groups keep their cache files and page files under a name with ':', '.' and '-' made '_'.
      auto [it, added] = file_names.emplace(TextureGroupFileName(group.name), group.name);
      // The key is the file name, so distinct names can collide: "a.b" and "a-b" both become
      // "a_b", and the second is refused. Equal names get a message of their own.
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
    // No declared group has the default name at this point, so a hit means that a different name
    // leads to the same file name.
    if (file_names.contains(TextureGroupFileName(kDefaultTextureGroup))) {
      root.Fail("texture_groups", "a group's files would clash with those of the \"Default\" group");
    }
    // Goes in ahead of the declared groups and so gets index 0. A default group the project
    // declares keeps its own place in the list.
    out_.texture_groups.push_back({std::string(kDefaultTextureGroup), "", 0, 0, 0});
    group_names_.insert(std::string(kDefaultTextureGroup));
  }
  for (TextureGroupRecord& group : declared) {
    // The name is copied into the set before the next line moves the group away.
    group_names_.insert(group.name);
    out_.texture_groups.push_back(std::move(group));
  }
}

}  // namespace zt::asset_reading

namespace zt {

namespace fs = std::filesystem;

bool PackedAssets::UsesTexturePages() const {
  if (groups_declared || !embedded_images.empty()) return true;
  for (const KindResources& kind : kinds) {
    // Looks at the resources because kinds has an entry even for a kind the project does not use.
    if (!kind.resources.empty()) return true;
  }
  return false;
}

std::string CheckProjectFileName(const std::string& name) {
  // Folding the path first means a look at its first part is enough: "a/../b" becomes "b" and is
  // accepted, "a/../../b" becomes "../b" and is refused. This works on the text alone, so the file
  // need not exist.
  const fs::path relative = fs::path(name).lexically_normal();
  // The root name is tested separately because a Windows path such as "C:x" has a drive but is not
  // absolute.
  if (name.empty() || relative.is_absolute() || relative.has_root_name() ||
      (!relative.empty() && *relative.begin() == "..")) {
    return asset_reading::Quoted(name) + ": files are named relative to the project's folder, inside it";
  }
  return {};
}

PackedAssets LoadAssets(JsonObject& root, const fs::path& folder, std::span<const ResourceKind* const> kinds,
                        const NameClaim& claim, const SequenceFieldReader& read_sequence,
                        const ResourceLookup& lookup) {
  return asset_reading::AssetReader(folder, claim, read_sequence, lookup).Load(root, kinds);
}

void WriteAssets(WAD& wad, const PackedAssets& assets, const TextureBuild& build) {
  if (!assets.UsesTexturePages()) return;
  // The kinds' writers below are handed only the WAD, so the manager has to be attached to it, and
  // the groups added, before they run.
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
    // LoadTextureGroups makes sure a group of this name is in the list, declared or not.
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
      // The decoder below captures this pointer by value, so the pixels live for as long as the
      // manager may still call it, also after this loop has ended.
      const std::shared_ptr<const VexaImage> drawn = image.drawn;
      TexturePageEntry* entry = manager.AddDecodableEntry(
          "ztpack:" + image.name, image.name, flags, drawn->width(), drawn->height(), drawn->GetOpaqueBounds(),
          [drawn] { return VexaImage::FromPixels(drawn->pixels(), drawn->width(), drawn->height()); });
      if (entry != nullptr) {
        // A drawn image has no file to hash, so its pixel bytes stand in for one.
        entry->imageHash = TextureSourceHash({drawn->pixels(), drawn->byte_size()});
        entry->hash_given = true;
      }
      entries.push_back({image.name, entry});
    }
    WriteEMBIChunk(wad, entries);
  }
  // Comes after every entry has been added and before the chunks that describe the pages.
  if (!manager.Compile(build.cache_dir, build.assets_dir)) {
    // Some chunks are in the WAD by now, but the throw keeps the archive from being completed, so
    // the old file stays in place.
    throw ProjectError("the texture pages could not be compiled (see the log lines above)");
  }
  WriteTPAGChunk(wad);
  WriteTXTRChunk(wad);
  WriteTGINChunk(wad);
}

}  // namespace zt
