// The resource-kind frame: the texture group fields, the kinds of the ztpack program, the field reference,
// and the helpers kind writers share.
#include "ztpack/resource_kinds.h"

#include <algorithm>
#include <array>

#include "images/image_codecs.h"

#include "ztpack/layer_effect_kinds.h"
#include "ztpack/font_kinds.h"
#include "ztpack/particle_kinds.h"
#include "ztpack/path_kinds.h"
#include "ztpack/shader_kinds.h"
#include "ztpack/sound_kinds.h"
#include "ztpack/ui_layer_kinds.h"
#include "ztpack/sprite_kinds.h"

namespace zt {

namespace {

// Each row gives name, type, default and meaning, with the allowed words last for a Choice. A
// default of nullopt makes DefaultText print "required", while an empty string is a real default
// and prints as a quoted empty text, so the two are not interchangeable.
constexpr FieldSpec kTextureGroupSpecs[] = {
    {"name", FieldType::String, std::nullopt, "unique among the groups; resources name their group by it"},
    {"directory", FieldType::String, "", "the folder, beside the archive, of a group whose pages are files"},
    {"loadType", FieldType::Integer, "0",
     "0 stores the group's pages inside the archive; any other value writes them as files beside it, "
     "`<directory>/<name>_<n>.<extension>`, loaded while the game runs"},
    {"compressFormat", FieldType::Choice, "png", "the encoding of the group's page images", "png qoi bz2"},
    {"mipsToGenerate", FieldType::Integer, "0", "recorded with each page"},
};

constexpr FieldTable kTextureGroupTable = {
    "texture_groups",
    "Texture groups: the images of resources are packed onto the pages of their group. A group named "
    "\"Default\" (stored in the archive, PNG pages) is added first unless the project declares one.",
    kTextureGroupSpecs};

// The kinds of the ztpack program, in chunk order; each resource kind adds its row here.
constexpr std::array<const ResourceKind*, 8> kBuiltinKinds{&kSpriteKind, &kTilesetKind, &kFontKind, &kShaderKind,
                                                            &kPathKind, &kParticleSystemKind,
                                                            &kEffectKind, &kUILayerKind};

// Gives the type column of the printed reference. A spec's own type_text wins over the wording
// derived from its type.
std::string TypeText(const FieldSpec& wanted) {
  if (!wanted.type_text.empty()) return std::string(wanted.type_text);
  switch (wanted.type) {
    case FieldType::Name: return "name";
    case FieldType::String: return "string";
    case FieldType::Integer: return "integer";
    case FieldType::Number: return "number";
    case FieldType::Bool: return "bool";
    case FieldType::Image: return "PNG file";
    case FieldType::ImageList: return "array of PNG files";
    case FieldType::TextureGroup: return "texture group name";
    case FieldType::File: return "file";
    case FieldType::PointList: return "array of points `{x, y, speed}` (numbers; `speed` 100 when absent)";
    case FieldType::NineSlice: return "nine-slice object (below)";
    case FieldType::Skeleton: return "object `{json, atlas, pages}` (files; `pages` an array of PNG files)";
    case FieldType::Sequence: return "sequence description (a `sequences` entry's `data`, below)";
    case FieldType::Colour: return "colour word (an integer or a `\"0x\"` hexadecimal text, 0 to 0xFFFFFFFF)";
    case FieldType::Json: return "JSON object";
    case FieldType::Reference: return "a name of the project's `" + std::string(wanted.refers) + "`, or an archive-local index";
    // The items pointer is followed unchecked, so an ObjectList field with no type_text of its own
    // must name its element table.
    case FieldType::ObjectList: return "array of objects (`" + std::string(wanted.items->key) + "`, below)";
    case FieldType::Choice: {
      std::string out = "one of";
      std::string_view rest = wanted.choices;
      while (!rest.empty()) {
        // With no space left, find gives npos and the minimum turns it into the rest's length, so
        // the last word is taken whole.
        const size_t space = std::min(rest.find(' '), rest.size());
        // The length 6 is that of "one of", so only the first word is joined by a plain space and
        // later ones by a comma. "png qoi bz2" becomes: one of `"png"`, `"qoi"`, `"bz2"`.
        // Rewording the opening text means changing the 6 too.
        out += std::string(out.size() == 6 ? " " : ", ") + "`\"" + std::string(rest.substr(0, space)) + "\"`";
        // Drops the word and its space. For the final "bz2" the count would be 4 of 3 characters,
        // and remove_prefix past the end is undefined, hence the minimum.
        rest.remove_prefix(std::min(space + 1, rest.size()));
      }
      return out;
    }
  }
  return "";
}

// The order of the tests matters: default_text overrides everything, then a missing default means
// required, and only after that may default_value be dereferenced.
std::string DefaultText(const FieldSpec& wanted) {
  if (!wanted.default_text.empty()) return std::string(wanted.default_text);
  if (!wanted.default_value) return "required";
  switch (wanted.type) {
    case FieldType::Integer:
    case FieldType::Reference:
    case FieldType::Number:
    case FieldType::Bool:
    case FieldType::Colour:
      return "`" + std::string(*wanted.default_value) + "`";
    case FieldType::ObjectList:
      return "`[]`";
    case FieldType::NineSlice:
    case FieldType::Sequence:
      return "none";
    default:
      return "`\"" + std::string(*wanted.default_value) + "\"`";
  }
}

}  // namespace

// Prints one table as Markdown, then the tables its fields refer to, depth first. The table is
// recorded before the recursion, so tables that refer to each other, or to themselves, still end.
void PrintFieldTables(std::ostream& out, const FieldTable& table, std::vector<const FieldTable*>& printed) {
  printed.push_back(&table);
  out << "### `" << table.key << "`\n\n" << table.summary << "\n\n";
  out << "| field | type | default | meaning |\n|---|---|---|---|\n";
  for (const FieldSpec& wanted : table.fields) {
    // Texts go out unescaped, so a vertical bar or line break in a meaning would break the row.
    out << "| `" << wanted.name << "` | " << TypeText(wanted) << " | " << DefaultText(wanted) << " | " << wanted.meaning
        << " |\n";
  }
  // A second pass, because a nested table printed during the first would split this table's rows.
  // Tables are matched by address, not by key.
  for (const FieldSpec& wanted : table.fields) {
    if (wanted.items != nullptr && std::find(printed.begin(), printed.end(), wanted.items) == printed.end()) {
      out << "\n";
      PrintFieldTables(out, *wanted.items, printed);
    }
  }
}

std::span<const ResourceKind* const> BuiltinResourceKinds() {
  return kBuiltinKinds;
}

const FieldTable& TextureGroupFields() { return kTextureGroupTable; }

void PrintFieldReference(std::ostream& out, std::span<const ResourceKind* const> kinds) {
  // Shared by all the calls below, so an element table used by several kinds is printed once,
  // under the first that reaches it.
  std::vector<const FieldTable*> printed;
  PrintFieldTables(out, kTextureGroupTable, printed);
  for (const ResourceKind* kind : kinds) {
    out << "\n";
    PrintFieldTables(out, kind->table, printed);
  }
  for (const FieldTable* table : {&AudioGroupFields(), &SoundFields()}) {
    out << "\n";
    PrintFieldTables(out, *table, printed);
  }
}

// Returns the first group with exactly this name, or null. The manager keeps ownership.
TextureGroup* FindTextureGroup(TexturePageManager& manager, std::string_view name) {
  for (const auto& group : manager.groups()) {
    if (group->name == name) return group.get();
  }
  return nullptr;
}

// Decodes the PNG anew on every call; nothing is cached here. The bytes must be set.
std::shared_ptr<VexaImage> ImageAsset::Decode() const {
  return LoadPNGFromBuffer(bytes->data(), bytes->size());
}

// Registers the image by its known size and opaque bounds, leaving the pixels to a callback that
// decodes them. The callback holds its own copy of the bytes handle, not a reference to the asset.
TexturePageEntry* AddImageEntry(TexturePageManager& manager, const ImageAsset& asset, std::string_view resource,
                                TextureEntryFlags flags) {
  TexturePageEntry* entry =
      manager.AddDecodableEntry(asset.path, resource, flags, asset.width, asset.height, asset.opaque_bounds,
                                [bytes = asset.bytes] { return LoadPNGFromBuffer(bytes->data(), bytes->size()); });
  // A null entry is passed on to the caller, who must check for it. Otherwise the asset's hash is
  // stored and flagged as given.
  if (entry != nullptr) {
    entry->imageHash = asset.hash;
    entry->hash_given = true;
  }
  return entry;
}

}  // namespace zt
