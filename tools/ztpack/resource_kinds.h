// The frame that resource kinds plug into. A kind declares its project fields once (name, type, default,
// meaning); ztpack reads and checks them from the project, reads the asset files they name (each once,
// hashed and decoded), and hands the kind its resources to write through the archive writer, the same
// writer code the archive-writing builtins call. The field reference (`ztpack --list-fields`) is printed
// from the same declarations.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "archive/texture_pages.h"
#include "core/core.h"
#include "archive/wad_writer.h"
#include "images/vexa_image.h"
#include "ztpack/json_fields.h"

namespace zt {

enum class FieldType : uint8_t {
  Name,          // a string naming the resource; unique among the project's names, it becomes a global
  String,
  Integer,
  Number,
  Bool,
  Choice,        // one of the texts listed in the field's choices
  Image,         // a PNG file named relative to the project's folder; absent and optional: none
  ImageList,     // a non-empty array of PNG files; absent and optional: none
  TextureGroup,  // the name of a group of "texture_groups", or "Default"
  File,          // any file named relative to the project's folder, read whole; absent and optional: none
  PointList,     // an array of point objects {x, y, speed}; speed 100 when absent
  NineSlice,     // an object of nine-slice settings {left, top, right, bottom, enabled, tileMode}; absent: none
  Skeleton,      // an object {json, atlas, pages}: two files and the PNG files of the atlas pages, in order
  Sequence,      // a sequence description, as a "sequences" entry's "data"; absent: none
  Colour,        // a 32-bit word: an integer from 0 to 4294967295 or a "0x" hexadecimal string; read with Int
  ObjectList,    // an array of objects, each with the fields of this field's `items` table; absent: none
  Json,          // a JSON object, kept as its compact text; read with String
  Reference,     // a name of the project section `refers` names, or an archive-local index (-1 none); read
                 // with Int, the index
};

// A Sequence field: writes the record at the writer's position.
using RecordWriter = std::function<void(WAD&)>;

// One point of a PointList field.
struct PointValue {
  float x = 0, y = 0, speed = 100;
};

// The value of a NineSlice field: the insets, the switch and the five tile modes (left, top, right, bottom,
// centre), each 0 to 4.
struct NineSliceValue {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool enabled = false;
  std::array<int32_t, 5> tileMode{};
};

struct FieldTable;

struct FieldSpec {
  std::string_view name;
  FieldType type;
  std::optional<std::string_view> default_value;  // none: the field is required
  std::string_view meaning;
  std::string_view choices = {};  // Choice: the accepted texts, separated by spaces
  const FieldTable* items = nullptr;  // ObjectList: the fields of each element
  std::string_view refers = {};       // Reference: the project section the name is looked up in ("sprites")
  // For the reference only, in place of the texts the type and default give ("object name", "none").
  std::string_view type_text = {};
  std::string_view default_text = {};
  // Integer: the values accepted.
  int32_t min = std::numeric_limits<int32_t>::min();
  int32_t max = std::numeric_limits<int32_t>::max();
};

// An Integer field that accepts only min to max.
constexpr FieldSpec IntegerFrom(std::string_view name, std::string_view default_value, std::string_view meaning,
                                int32_t min, int32_t max) {
  FieldSpec field{name, FieldType::Integer, default_value, meaning};
  field.min = min;
  field.max = max;
  return field;
}

// A project section: the array under `key` holds objects with these fields, each read by FieldSpec.
struct FieldTable {
  std::string_view key;
  std::string_view summary;
  std::span<const FieldSpec> fields;
};

// An image file of the project. The bytes were read once; hash is their MD5. They were decoded when the
// project was read, to check them and take the image's size and opaque bounds; the pixels are not kept:
// Decode gives them again from the bytes, and the texture-page compile decodes each image only while it
// composes its page.
struct ImageAsset {
  std::string path;      // the project's folder joined with the name the project gives
  std::string relative;  // the name the project gives, normalised
  std::array<uint8_t, 16> hash{};
  int32_t width = 0, height = 0;
  std::array<float, 4> opaque_bounds{};  // VexaImage::GetOpaqueBounds of the pixels
  std::shared_ptr<const std::vector<uint8_t>> bytes;  // the file

  // The pixels, decoded again; throws std::runtime_error when the bytes do not decode.
  std::shared_ptr<VexaImage> Decode() const;
};

// A file of the project, read once.
struct ProjectFile {
  std::string path;      // the project's folder joined with the name the project gives
  std::string relative;  // the name the project gives, normalised
  std::vector<uint8_t> bytes;
};

// A Skeleton field: the description and atlas texts and the page images.
struct SkeletonFiles {
  std::shared_ptr<const ProjectFile> json, atlas;
  std::vector<std::shared_ptr<const ImageAsset>> pages;
};

// The values of one resource's fields, defaults filled in. Asking for a field the kind did not declare,
// or with the wrong type, is a programming error (asserted).
class FieldValues {
 public:
  using Images = std::vector<std::shared_ptr<const ImageAsset>>;
  using Points = std::vector<PointValue>;
  using Objects = std::shared_ptr<const std::vector<FieldValues>>;
  using Value = std::variant<std::string, int32_t, double, bool, Images, std::shared_ptr<const ProjectFile>, Points,
                             std::optional<NineSliceValue>, std::shared_ptr<const SkeletonFiles>,
                             std::shared_ptr<const RecordWriter>, Objects>;

  void Set(std::string_view name, Value value) { values_.insert_or_assign(std::string(name), std::move(value)); }
  // Name, String, Choice, TextureGroup and File fields.
  const std::string& String(std::string_view name) const { return Get<std::string>(name); }
  // Integer and Colour fields.
  int32_t Int(std::string_view name) const { return Get<int32_t>(name); }
  double Number(std::string_view name) const { return Get<double>(name); }
  bool Bool(std::string_view name) const { return Get<bool>(name); }
  // Image (one element) and ImageList fields.
  const Images& ImagesOf(std::string_view name) const { return Get<Images>(name); }
  // File fields; null for an optional file that is absent.
  const ProjectFile* FileOf(std::string_view name) const { return Get<std::shared_ptr<const ProjectFile>>(name).get(); }
  // PointList fields.
  const Points& PointsOf(std::string_view name) const { return Get<Points>(name); }
  // NineSlice fields; empty when absent.
  const std::optional<NineSliceValue>& NineSliceOf(std::string_view name) const {
    return Get<std::optional<NineSliceValue>>(name);
  }
  // Skeleton fields; null when absent.
  const SkeletonFiles* SkeletonOf(std::string_view name) const {
    return Get<std::shared_ptr<const SkeletonFiles>>(name).get();
  }
  // ObjectList fields: each element's values (empty when absent).
  const std::vector<FieldValues>& ObjectsOf(std::string_view name) const { return *Get<Objects>(name); }
  // Sequence fields; null when absent.
  const RecordWriter* RecordOf(std::string_view name) const {
    return Get<std::shared_ptr<const RecordWriter>>(name).get();
  }

 private:
  template <class T>
  const T& Get(std::string_view name) const;

  std::map<std::string, Value, std::less<>> values_;
};

// The archive-local index of the entry named `name` in a section of the project ("sprites", "objects",
// "sequences", "fonts"); nullopt when no entry of the section has that name.
using ResourceLookup = std::function<std::optional<int32_t>(std::string_view section, std::string_view name)>;

// What a kind's check may use besides the resource's own fields.
struct KindCheckContext {
  int32_t max_page_size;
  const ResourceLookup& lookup;
};

struct KindResource {
  std::string name;  // the kind's first field, of type Name
  FieldValues fields;
};

// A resource kind. Its first field is `name`, of type Name.
struct ResourceKind {
  FieldTable table;
  // Checks beyond the field types, failing through `where` with the field's name; may be null. A check may
  // replace a field's value with its resolved form (names made indexes) for the writer.
  void (*check)(FieldValues& values, JsonObject& where, const KindCheckContext& context) = nullptr;
  // Writes the kind's chunk. Runs after the texture groups are set up and before the texture pages are
  // compiled, as the archive-writing builtins order it: entries added to the attached texture-page manager
  // are referenced with WAD::WritePointerTo and placed by the TPAG chunk written after the compile.
  void (*write)(WAD& wad, std::span<const KindResource> resources) = nullptr;
};

// The resource kinds of the ztpack program, in the order their chunks are written.
std::span<const ResourceKind* const> BuiltinResourceKinds();

// The texture groups section of a project.
const FieldTable& TextureGroupFields();
// The name of the group an entry lands in when its resource names none; ztpack adds it when the project
// does not declare it.
inline constexpr std::string_view kDefaultTextureGroup = "Default";
// The page size of the texture-page managers archive writers attach.
inline constexpr int32_t kTexturePageSize = 2048;

// The field reference of the texture groups and every kind, as Markdown tables.
void PrintFieldReference(std::ostream& out, std::span<const ResourceKind* const> kinds);
// One table and, after it, those its fields name (`items`), each once: tables in `printed` are left out.
void PrintFieldTables(std::ostream& out, const FieldTable& table, std::vector<const FieldTable*>& printed);

// Helpers for kind writers.
// The group of that name of the attached manager; null when there is none.
TextureGroup* FindTextureGroup(TexturePageManager& manager, std::string_view name);
// A manager entry for an image of the project with the hash of the bytes ztpack read, so the compile does not
// read the file again; it decodes the bytes it was given when it composes the entry's page.
TexturePageEntry* AddImageEntry(TexturePageManager& manager, const ImageAsset& asset, std::string_view resource,
                                TextureEntryFlags flags);

template <class T>
const T& FieldValues::Get(std::string_view name) const {
  const auto it = values_.find(name);
  ZT_ASSERT(it != values_.end() && std::holds_alternative<T>(it->second));
  return std::get<T>(it->second);
}

}  // namespace zt
