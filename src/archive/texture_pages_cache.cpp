// The texture-page cache: source hashes, the input and output descriptions of each group, restoring a
// group whose inputs are unchanged, and reading page files back.
#include <nettle/md5.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "archive/texture_pages.h"
#include "platform/os_files.h"

namespace zt::texture_stages {

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// An empty file gives an empty string and a failed read gives nullopt, so callers can tell the two
// apart.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  const platform::WholeFile file = platform::ReadWholeFile(path);
  if (file.failure != platform::ReadFailure::None) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(file.data.get()), file.size);
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  return platform::WriteWholeFile(path, bytes.data(), bytes.size());
}

// Every number of the descriptions is written in the writer's double form ("2048.0").
void Number(JsonWriter& w, double value) { w.Double(value); }
// The explicit length lets a string with an embedded zero byte be written whole.
void String(JsonWriter& w, const std::string& text) {
  w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// Numbers read as any JSON number, truncated toward zero and held within int32; a missing member is 0.
bool ReadInt(const rapidjson::Value& object, const char* name, int32_t* out) {
  const auto member = object.FindMember(name);
  if (member == object.MemberEnd()) {
    *out = 0;
    return true;
  }
  // A member that is present but not a number is an error, unlike a missing one.
  if (!member->value.IsNumber()) return false;
  const double value = std::trunc(member->value.GetDouble());
  // The range is tested before the cast, which would be undefined outside it. 2048.9 has become
  // 2048 by now and passes; 2147483648 fails. Written in this form, the test rejects NaN as well.
  if (!(value >= -2147483648.0 && value <= 2147483647.0)) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

}  // namespace

std::string GroupDirectory(const TextureGroup& group, const std::string& cache_dir, const std::string& assets_dir) {
  // Only loadType 0 uses the cache folder. With another loadType, assets folder "out" and
  // directory "ui", the pages and both descriptions go to "out/ui".
  if (group.loadType == 0) return cache_dir;
  // Pages read at run time sit where the runtime looks for them: "<directory>/<name>_<n>.<extension>".
  return group.directory.empty() ? assets_dir : assets_dir + "/" + group.directory;
}

// The format picks the extension: directory "cache", file name "a_b", index 1 and format 1 give
// "cache/a_b_1.qoi". A format outside 0 to 2 gives an empty path, which also keeps the table index
// in range.
std::string PageImagePath(const std::string& directory, const TextureGroup& group, int32_t index) {
  static constexpr const char* kExtensions[] = {"png", "qoi", "bz2"};
  if (group.format < 0 || group.format > 2) return {};
  return directory + "/" + group.file_name + "_" + std::to_string(index) + "." + kExtensions[group.format];
}

// The result is compared byte for byte with the stored file, so the order of keys, the form of
// numbers and the order of entries are all part of the format. Changing any of them makes existing
// caches miss once. RestoreGroup calls this before the compile alters crop offsets; built
// afterwards, the text could differ from the one the next compile produces.
std::string BuildInputDescription(const TextureGroup& group) {
  rapidjson::StringBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  w.Key("name");
  String(w, group.name);
  w.Key("loadType");
  Number(w, group.loadType);
  w.Key("format");
  Number(w, group.format);
  w.Key("mipsToGenerate");
  Number(w, group.mipsToGenerate);
  w.Key("categories");
  w.StartArray();
  for (const TextureCategory& category : group.categories) {
    w.StartObject();
    w.Key("category");
    String(w, category.category);
    w.Key("resources");
    w.StartArray();
    for (const std::string& resource : category.resources) String(w, resource);
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  w.Key("entries");
  w.StartArray();
  for (const auto& entry : group.entries) {
    w.StartObject();
    w.Key("separateTexturePage");
    w.Bool(entry->separateTexturePage != 0);
    w.Key("width");
    // The source size, and not w and h, which hold the placed size.
    Number(w, entry->ow);
    w.Key("height");
    Number(w, entry->oh);
    w.Key("imageSrcPath");
    String(w, entry->imageSrcPath);
    w.Key("xOffset");
    Number(w, entry->xOffset);
    w.Key("yOffset");
    Number(w, entry->yOffset);
    w.Key("imageHash");
    w.StartArray();
    // The digest is written as four numbers, each from four bytes with the lowest first: bytes 1,
    // 2, 3, 4 give 67305985.0. A double holds each 32-bit value exactly, so different digests
    // never give the same text.
    for (size_t i = 0; i < 16; i += 4) {
      const uint8_t* b = entry->imageHash.data() + i;
      Number(w, static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
                    static_cast<uint32_t>(b[3]) << 24);
    }
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Holds what ApplyOutputDescription needs to put a group back without its images. Entries carry no
// name or path and are recognised by position alone, so the list must be in the order the entries
// have when the group is restored. Duplicates must have received their placement before this runs.
std::string BuildOutputDescription(const TextureGroup& group) {
  rapidjson::StringBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  w.Key("textures");
  w.StartArray();
  for (const auto& page : group.pages) {
    w.StartObject();
    w.Key("index");
    // Entries refer to their page by this number, and on restoring it is used as a position in
    // this array, so the two have to agree.
    Number(w, page->index);
    w.Key("scale");
    Number(w, page->scale);
    w.Key("mipsToGenerate");
    Number(w, page->mipsToGenerate);
    w.Key("width");
    Number(w, page->width);
    w.Key("height");
    Number(w, page->height);
    w.Key("cachePath");
    String(w, page->cachePath);
    w.EndObject();
  }
  w.EndArray();
  w.Key("entries");
  w.StartArray();
  for (const auto& entry : group.entries) {
    w.StartObject();
    // An entry that never got a page (its image has no pixel) names page -1.
    const std::pair<const char*, int32_t> fields[] = {
        {"page", entry->page ? entry->page->index : -1},
        {"x", entry->x}, {"y", entry->y}, {"w", entry->w}, {"h", entry->h},
        {"xOffset", entry->xOffset}, {"yOffset", entry->yOffset},
        {"cropWidth", entry->cropWidth}, {"cropHeight", entry->cropHeight},
        {"ow", entry->ow}, {"oh", entry->oh}};
    for (const auto& [name, value] : fields) {
      w.Key(name);
      Number(w, value);
    }
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Works in two passes: the first parses into local lists and may fail at any point, the second
// moves the results into the group and has no failure path. A rejected description thus leaves the
// entries as they were, ready for a normal compile.
bool ApplyOutputDescription(TextureGroup& group, std::string_view json) {
  if (json.size() >= 3 && json.substr(0, 3) == "\xEF\xBB\xBF") json.remove_prefix(3);
  rapidjson::Document doc;
  doc.Parse(json.data(), json.size());
  if (doc.HasParseError() || !doc.IsObject()) return false;
  // Compared as const iterators: a mixed comparison is ambiguous under C++20 rewritten operators.
  const rapidjson::Document& root = doc;
  const auto textures = root.FindMember("textures");
  const auto entries = root.FindMember("entries");
  // Each iterator is tested against the end before its value is used. Entries beyond the group's
  // own count are ignored, while too few are refused, because the loop below indexes one for each
  // group entry.
  if (textures == root.MemberEnd() || !textures->value.IsArray() || entries == root.MemberEnd() ||
      !entries->value.IsArray() || entries->value.Size() < group.entries.size()) {
    return false;
  }
  // Everything is read and checked before the group changes.
  std::vector<std::unique_ptr<TexturePage>> pages;
  for (const rapidjson::Value& t : textures->value.GetArray()) {
    if (!t.IsObject()) return false;
    auto page = std::make_unique<TexturePage>();
    const auto path = t.FindMember("cachePath");
    if (path == t.MemberEnd() || !path->value.IsString()) return false;
    if (!ReadInt(t, "index", &page->index) || !ReadInt(t, "scale", &page->scale) ||
        !ReadInt(t, "mipsToGenerate", &page->mipsToGenerate) || !ReadInt(t, "width", &page->width) ||
        !ReadInt(t, "height", &page->height)) {
      return false;
    }
    page->cachePath.assign(path->value.GetString(), path->value.GetStringLength());
    // The group pointer is not part of the description and has to be set here. The packer state is
    // not stored either; a restored page is never packed again.
    page->group = &group;
    pages.push_back(std::move(page));
  }
  struct Placement {
    int32_t page, x, y, w, h, xOffset, yOffset, cropWidth, cropHeight, ow, oh;
  };
  // Runs parallel to group.entries: element i belongs to entry i.
  std::vector<Placement> placements;
  for (size_t i = 0; i < group.entries.size(); ++i) {
    const rapidjson::Value& e = entries->value[static_cast<rapidjson::SizeType>(i)];
    if (!e.IsObject()) return false;
    Placement p{};
    if (!ReadInt(e, "page", &p.page) || !ReadInt(e, "x", &p.x) || !ReadInt(e, "y", &p.y) ||
        !ReadInt(e, "w", &p.w) || !ReadInt(e, "h", &p.h) || !ReadInt(e, "xOffset", &p.xOffset) ||
        !ReadInt(e, "yOffset", &p.yOffset) || !ReadInt(e, "cropWidth", &p.cropWidth) ||
        !ReadInt(e, "cropHeight", &p.cropHeight) || !ReadInt(e, "ow", &p.ow) || !ReadInt(e, "oh", &p.oh)) {
      return false;
    }
    // Guards the page lookup in the second pass. With two pages, 0 and 1 are accepted, while -1
    // and 2 reject the whole description.
    if (p.page < 0 || static_cast<size_t>(p.page) >= pages.size()) return false;
    placements.push_back(p);
  }
  group.pages = std::move(pages);
  for (size_t i = 0; i < group.entries.size(); ++i) {
    TexturePageEntry& entry = *group.entries[i];
    const Placement& p = placements[i];
    // Taken from group.pages, as the local list was emptied by the move. The pages are held
    // through unique_ptr, so the pointer stays valid.
    entry.page = group.pages[static_cast<size_t>(p.page)].get();
    // The page's list and the entry's page pointer are set together, so each side can be reached
    // from the other.
    entry.page->entries.push_back(&entry);
    entry.x = p.x;
    entry.y = p.y;
    entry.w = p.w;
    entry.h = p.h;
    entry.xOffset = p.xOffset;
    entry.yOffset = p.yOffset;
    entry.cropWidth = p.cropWidth;
    entry.cropHeight = p.cropHeight;
    entry.ow = p.ow;
    entry.oh = p.oh;
  }
  return true;
}

}  // namespace zt::texture_stages

namespace zt {

// Code that already holds the source bytes can call this and set hash_given, which makes
// HashSource keep the value. Both ways must give the same digest for a file, or the group would
// miss its cache.
std::array<uint8_t, 16> TextureSourceHash(std::span<const uint8_t> bytes) {
  std::array<uint8_t, 16> digest{};
  static_assert(MD5_DIGEST_SIZE == 16);
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, bytes.size(), bytes.data());
  md5_digest(&ctx, MD5_DIGEST_SIZE, digest.data());
  return digest;
}

}  // namespace zt

namespace zt::texture_stages {

void HashSource(TexturePageEntry& entry) {
  if (entry.hash_given) return;
  // A file that cannot be read is hashed as if it were empty, so this stage does not fail because
  // of it.
  const std::string bytes = ReadWholeFile(entry.imageSrcPath).value_or(std::string());
  entry.imageHash = TextureSourceHash({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

// Each early return leaves restored false, which sends the group through the full compile. Only
// reading takes place here; the files are replaced in WriteGroupCache.
void RestoreGroup(TextureGroup& group, const std::string& cache_dir, const std::string& assets_dir) {
  // Kept in the group even when nothing is restored, because WriteGroupCache later stores exactly
  // this text.
  group.cache_input = BuildInputDescription(group);
  const std::string dir = GroupDirectory(group, cache_dir, assets_dir);
  const std::optional<std::string> stored = ReadWholeFile(dir + "/" + group.file_name + ".input.json");
  // A plain text comparison decides: one changed hash, size, path or resource name is enough to
  // compile the group again.
  if (!stored || *stored != group.cache_input) return;
  const std::optional<std::string> output = ReadWholeFile(dir + "/" + group.file_name + ".output.json");
  if (!output) return;
  // The flag is set last, once the pages and placements are in place, since Compile skips the
  // group's work on its strength.
  if (ApplyOutputDescription(group, *output)) group.restored = true;
}

// Takes the bytes from disk for fresh and restored pages alike. The path must be known by then;
// for a restored page it comes from the output description.
void ReadPageFile(TexturePage& page, log::Logger& logger) {
  std::optional<std::string> bytes = ReadWholeFile(page.cachePath);
  if (!bytes) {
    logger.Log(log::Level::Error, "Failed to load texture page cache from path `{}`", page.cachePath);
    return;
  }
  page.encoded.assign(bytes->begin(), bytes->end());
}

void WriteGroupCache(TextureGroup& group, const std::string& cache_dir, const std::string& assets_dir) {
  const std::string dir = GroupDirectory(group, cache_dir, assets_dir);
  const std::string input_path = dir + "/" + group.file_name + ".input.json";
  std::error_code ec;
  // The old input description goes first. If writing stops after this point, no input file is left
  // to match and the next compile starts afresh. The error_code form does not throw when the file
  // is absent, as on a first compile.
  std::filesystem::remove(input_path, ec);
  // The input description goes last and only after the output was written: a pair on disk always belongs
  // together, so a failed write never leaves a stale output that a later compile would restore.
  if (!WriteWholeFile(dir + "/" + group.file_name + ".output.json", BuildOutputDescription(group))) return;
  // The result is not needed: a missing or incomplete input file does not match in RestoreGroup,
  // which costs a recompile and nothing else. The stored text dates from before the stages changed
  // the entries, so it must not be rebuilt here.
  WriteWholeFile(input_path, group.cache_input);
}

}  // namespace zt::texture_stages
