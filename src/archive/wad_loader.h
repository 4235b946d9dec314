// The archive loader: reads the initial archives whole and walks them twice, first creating one empty
// resource per record of every registered resource chunk, then filling them through the record loaders and
// running the chunk handlers. Creating every resource first lets a record refer to any resource of its
// archive by per-archive index, whatever the chunk order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "archive/resource.h"
#include "archive/wad_image.h"
#include "core/forward.h"

namespace zt {

struct WADLoaderState;

// One archive being loaded: its image (kept for the whole run; readers may keep pointers into it) and the
// resources its resource chunks made. Every record loader and chunk handler gets it.
class WADFile {
 public:
  WADFile(uint8_t id, std::string path, std::span<const uint8_t> image, std::shared_ptr<WADLoaderState> state);

  uint8_t id() const { return id_; }
  const std::string& path() const { return path_; }
  const WadImage& image() const { return image_; }
  uint32_t length() const { return static_cast<uint32_t>(image_.bytes().size()); }

  // The first step of every record loader: names the resource, drops the name from the "RREF" table, and
  // binds a global of that name (flags 0x70) to the resource's script wrapper, unless the name is empty or
  // a global of that name exists already.
  void RegisterResource(std::string_view name, ZTResource* resource);
  // The resource of that type at a per-archive index in this archive, or null.
  ZTResource* GetResource(uint16_t type_tag, int32_t index) const;
  // The key id of a text read from this image (InternName's). When the image lasts as long as the VM (an
  // archive the loader read: the run keeps it), the name table refers to the text in the image instead of
  // copying it.
  KeyId InternText(const WadString& text) const;
  // A reader's word that nothing reads the bytes [begin, end) of the image after the load: their content
  // is kept elsewhere. When the image lasts, the loader gives the whole memory pages inside such ranges back
  // at the end of the load.
  void ReleaseAfterLoad(int64_t begin, int64_t end) { released_.emplace_back(begin, end); }

  // Checked reads for readers: damage raises a script error naming the damage and its offset, which the
  // loader reports with the file and the chunk and turns into exit code 1.
  template <class T>
  T Read(int64_t pos) const {
    T value{};
    Check(image_.Read(pos, &value), pos);
    return value;
  }
  int32_t ReadOffset(int64_t pos) const;
  WadString ReadStringRef(int64_t pos) const;
  WadOffsetTable ReadOffsetTable(int64_t pos) const;
  void Check(WadError error, int64_t pos) const;

  // The chunk whose reader runs: set by the loader for every record loader and chunk handler; the whole
  // image outside a load.
  const WadChunk& chunk() const { return chunk_; }
  void set_chunk(const WadChunk& chunk) { chunk_ = chunk; }
  // Records of a chunk stay inside it: raises the script error "{what} lies outside its chunk at offset
  // {pos}" unless pos .. pos + size lies inside the chunk's payload.
  void CheckInChunk(int64_t pos, int64_t size, std::string_view what) const;
  // Raises the script error "{what} at offset {pos}", which ends the load like a failed reader.
  [[noreturn]] void Refuse(std::string_view what, int64_t pos) const;

  // The global index of the resource that entry `index` of this archive's chunk `chunk_id` made, or -1:
  // a negative index, an index past the list, or a chunk ID no resource type is registered for.
  int32_t ResourceIndex(int32_t chunk_id, int32_t index) const;

  // Dispatches the component list at pos to the registry's readers, each with the position after the
  // component's ID and the registry's arguments; returns the list's size field plus 4, the bytes a record
  // reader steps over. An offset of 0, an unknown ID and a null reader are skipped. The list and its
  // components must lie inside the chunk. A reader that returns false ends the load: "Handler failed to
  // parse chunk with ID: {}" (level 2, the component ID) and exit code 1.
  template <class Registry, class... Args>
  int32_t ReadComponents(const Registry& registry, int64_t pos, Args&&... args);

 private:
  friend class WADLoader;
  friend bool ReadRRefChunk(WADFile& wad, int32_t payload);
  [[noreturn]] void FailComponent(std::string_view id) const;

  uint8_t id_;
  // Set by the loader for images the archive world keeps for the whole run.
  bool image_lasts_ = false;
  std::string path_;
  WadImage image_;
  WadChunk chunk_;
  std::shared_ptr<WADLoaderState> state_;
  // Per resource type tag, the resources of this archive's chunks of that type, in record order. Two
  // chunks of one type continue one list.
  std::unordered_map<uint16_t, std::vector<ZTResource*>> resources_;
  // Per resource chunk (by its start), the list position of its first resource.
  std::unordered_map<int32_t, size_t> chunk_first_;
  // Ranges of the image nothing reads after the load (ReleaseAfterLoad).
  std::vector<std::pair<int64_t, int64_t>> released_;
};

template <class Registry, class... Args>
int32_t WADFile::ReadComponents(const Registry& registry, int64_t pos, Args&&... args) {
  CheckInChunk(pos, 8, "component list");
  const int32_t size = Read<int32_t>(pos);
  const int32_t count = Read<int32_t>(pos + 4);
  if (count < 0) Check(WadError::NegativeCount, pos + 4);
  CheckInChunk(pos + 8, 4 * int64_t{count}, "component list");
  // The size covers the count, the offsets and the components after them.
  if (size < 4 + 4 * int64_t{count}) Refuse("component list size smaller than its offsets", pos);
  CheckInChunk(pos, 4 + int64_t{size}, "component list");
  for (int64_t i = 0; i < count; ++i) {
    const int32_t component = ReadOffset(pos + 8 + 4 * i);
    if (component == 0) continue;
    CheckInChunk(component, 4, "component");
    const WadString id = ReadStringRef(component);
    const typename Registry::Reader reader = registry.FindReader(id.text);
    if (reader == nullptr) continue;  // a component of a system this build lacks
    if (!reader(*this, component + 4, args...)) FailComponent(id.text);
  }
  return size + 4;
}

// An archive a load passed over without reading anything from it, and why in words.
struct SkippedWad {
  std::string path;
  std::string reason;
};

class WADLoader {
 public:
  // At most this many archives in one load: WAD ids are 8 bits.
  static constexpr size_t kMaxArchives = 256;

  // Reads every input in order ("*wadlist.json" lists, "*.wad" archives, anything else skipped) and runs both
  // passes. Lists name archives of the bundle folder. Ends the process with exit code 1 on a failed reader or
  // a damaged archive. Inputs passed over (missing, unreadable, empty, not an archive, a header that does not
  // match) are added to `skipped` when given, for the caller to report with one line each; without it an
  // input of another type and an unreadable archive each log a warning, and a bad header nothing.
  static void LoadAll(std::span<const std::string> paths, const std::filesystem::path& bundle_folder,
                      std::vector<SkippedWad>* skipped = nullptr);
  // LoadAll that answers false, once the failure is logged, where LoadAll would end the process. The
  // resources made before the failure stay in their tables.
  static bool TryLoadAll(std::span<const std::string> paths, const std::filesystem::path& bundle_folder,
                         std::vector<SkippedWad>* skipped = nullptr);

  // The steps of LoadAll, for start-up and tests.
  static void LoadWadList(const std::shared_ptr<WADLoaderState>& state, std::vector<std::unique_ptr<WADFile>>& wads,
                          const std::string& path);
  static std::unique_ptr<WADFile> FindWadByName(const std::shared_ptr<WADLoaderState>& state,
                                                std::string_view name);
  static std::unique_ptr<WADFile> LoadWadFile(const std::shared_ptr<WADLoaderState>& state, const std::string& path);

 private:
  static void LoadAllOrThrow(std::span<const std::string> paths, const std::filesystem::path& bundle_folder,
                             std::vector<SkippedWad>* skipped);
  static void CreateResources(WADFile& wad);
  static void LoadResources(WADFile& wad);
  static void ReleaseUnread(WADFile& wad);
};

// The files of the archives read so far in the run, in load order: the first is the game being played.
const std::vector<std::string>& LoadedWadPaths();

// The built-in reader of the "RREF" chunk: names and values into the load's reference-name table.
bool ReadRRefChunk(WADFile& wad, int32_t payload);

}  // namespace zt
