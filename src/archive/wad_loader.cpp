// WADLoader: inputs and archive lists, the whole-file reads, and the two passes over the archives.
#include <rapidjson/document.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "archive/archive_world.h"
#include "archive/error_texts.h"
#include "archive/registries.h"
#include "archive/wad_loader_state.h"
#include "core/core.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "platform/os_files.h"

namespace zt {
namespace fs = std::filesystem;
namespace {

constexpr const char* kLoadFailed = "WAD loading failed, process exiting.\n";

std::shared_ptr<log::Logger> Logger() { return log::GetDefaultLogger(); }

// The whole file plus one NUL after its last byte; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::optional<ArchiveImageMemory>* data, size_t* size) {
  std::FILE* file = platform::OpenRegularFileStream(fs::path(path));
  if (file == nullptr) return false;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
  if (::fseeko(file, 0, SEEK_END) != 0) return false;
  const off_t length = ::ftello(file);
  if (length < 0 || ::fseeko(file, 0, SEEK_SET) != 0) return false;
  ArchiveImageMemory bytes(static_cast<size_t>(length) + 1);  // zeroed: the NUL is there
  if (length > 0 && std::fread(bytes.data(), 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
    return false;
  }
  data->emplace(std::move(bytes));
  *size = static_cast<size_t>(length);
  return true;
}

// Why a file could not be read, in words.
std::string UnreadableReason(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(fs::path(path), error);
  if (status.type() == fs::file_type::not_found) return "there is no such file";
  if (status.type() == fs::file_type::directory) return "it is a directory";
  if (status.type() != fs::file_type::regular) return "it is not a regular file";
  return "it cannot be read";
}

// Why an image's header is not a WAD header, in words.
std::string BadHeaderReason(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return "the file is empty";
  if (bytes.size() < 8) return "the file is " + std::to_string(bytes.size()) + " bytes long, too short for a WAD header";
  if (std::memcmp(bytes.data(), "FORM", 4) != 0) return "it is not a WAD archive (it does not begin with FORM)";
  uint32_t length = 0;
  std::memcpy(&length, bytes.data() + 4, 4);
  return "its header gives " + std::to_string(length) + " bytes after the header but the file has " +
         std::to_string(bytes.size() - 8) + " (cut short or damaged)";
}

// Unwinds a failed load to TryLoadAll once its lines are logged.
struct LoadFailed {};

[[noreturn]] void ExitLoadFailed() {
  Logger()->Log(log::Level::Error, kLoadFailed);
  throw LoadFailed{};
}

// A damaged archive: one line naming the file, the chunk and the offset, then exit code 1.
[[noreturn]] void ReportDamage(const WADFile& wad, std::string_view chunk, int64_t offset, std::string_view what) {
  Logger()->Log(log::Level::Error, "Error: damaged WAD '{}': chunk {} at offset {}: {}\n", wad.path(), chunk, offset,
                what);
  ExitLoadFailed();
}

[[noreturn]] void ReportDamage(const WADFile& wad, int32_t chunk_id, int64_t offset, std::string_view what) {
  ReportDamage(wad, WadChunkIdText(chunk_id), offset, what);
}

// A chunk that gives the game something: a resource chunk, a handler's or the reference names.
bool IsGameChunk(int32_t id) {
  return FindResourceType(id) != nullptr || FindChunkHandler(id) != nullptr || id == WadChunkId("RREF");
}

// The text of the script error a reader raised.
std::string PendingErrorText() {
  const ztval thrown = GetVMErrorState().pending_thrown_value;
  if (QXException* e = ValueAsQXException(thrown)) return e->message()->text();
  std::string text;
  AppendDisplayText(text, thrown);
  return text;
}

// A reader that raised a script error failed like one that returned false; the error's text names the
// damage or the reason.
[[noreturn]] void ReportRaisedError(const WADFile& wad, const WadChunk& chunk, int32_t offset) {
  Logger()->Log(log::Level::Error, "Error: WAD '{}': chunk {} at offset {}: {}\n", wad.path(), WadChunkIdText(chunk.id),
                offset, PendingErrorText());
  log::LogError(kChunkParseFailed, WadChunkIdText(chunk.id));
  ExitLoadFailed();
}

// The offset table of a resource chunk, checked: a count of 0 or more whose entries lie inside the chunk
// and each point at a record inside the chunk.
WadOffsetTable ReadResourceTable(const WADFile& wad, const WadChunk& chunk) {
  WadOffsetTable table;
  if (WadError e = wad.image().ReadOffsetTable(chunk.payload, &table); e != WadError::None) {
    ReportDamage(wad, chunk.id, chunk.payload, WadErrorText(e));
  }
  const int64_t end = int64_t{chunk.payload} + chunk.size;
  if (int64_t{chunk.payload} + 4 + 4 * int64_t{table.count()} > end) {
    ReportDamage(wad, chunk.id, chunk.payload, "the record table runs past the end of its chunk");
  }
  for (int32_t i = 0; i < table.count(); ++i) {
    const int32_t entry = table[i];
    if (entry != 0 && (entry < chunk.payload || entry >= end)) {
      ReportDamage(wad, chunk.id, int64_t{chunk.payload} + 4 + 4 * int64_t{i}, "a record lies outside its chunk");
    }
  }
  return table;
}

}  // namespace

// Pass 1: one empty resource per table entry of every resource chunk.
void WADLoader::CreateResources(WADFile& wad) {
  // Empty chunks are looked at here: one of a kind the loader reads was cut to nothing, and the walk would
  // go on inside its old payload, taking whatever it finds there for chunks.
  WadChunkWalker walker(wad.image(), true);
  WadChunk chunk;
  bool game_chunk = false;
  while (walker.Next(&chunk)) {
    const bool gives = IsGameChunk(chunk.id);
    // Every kind the loader reads, the string table too, begins with a 4-byte count.
    if ((gives || chunk.id == WadChunkId("STRG")) && chunk.size < 4) {
      ReportDamage(wad, chunk.id, chunk.start,
                   "its size is " + std::to_string(chunk.size) + " bytes, too small for the count it begins with");
    }
    if (chunk.size == 0) continue;
    game_chunk = game_chunk || gives;
    const ResourceTypeInfo* type = FindResourceType(chunk.id);
    if (type == nullptr) continue;
    const WadOffsetTable table = ReadResourceTable(wad, chunk);
    if (table.count() == 0) continue;
    std::vector<ZTResource*>& list = wad.resources_[type->type_tag];
    wad.chunk_first_[chunk.start] = list.size();
    for (int32_t i = 0; i < table.count(); ++i) list.push_back(type->factory());
  }
  // A header that does not match is no damage: such an archive offers nothing and is skipped silently
  // (noted for a caller that asks).
  if (walker.error() == WadError::BadHeader) wad.state_->Skip(wad.path(), BadHeaderReason(wad.image().bytes()));
  if (walker.error() != WadError::None && walker.error() != WadError::BadHeader) {
    int32_t id = 0;
    wad.image().Read(walker.position(), &id);
    ReportDamage(wad, id, walker.position(), WadErrorText(walker.error()));
  }
  // An archive of none of the chunks games are made of (resources, scripts, options) would play nothing, for
  // ever.
  if (walker.error() == WadError::None && !game_chunk) {
    ReportDamage(wad, "none", walker.position(),
                 "the archive holds no chunk a game is made of (no resources, scripts or options)");
  }
}

// Pass 2: every record through its type's loader, "RREF" through the built-in reader, every other chunk but
// the string table through its handler.
void WADLoader::LoadResources(WADFile& wad) {
  WadChunkWalker walker(wad.image());
  WadChunk chunk;
  while (walker.Next(&chunk)) {
    if (const ResourceTypeInfo* type = FindResourceType(chunk.id)) {
      const auto first = wad.chunk_first_.find(chunk.start);
      if (first == wad.chunk_first_.end()) continue;
      const WadOffsetTable table = ReadResourceTable(wad, chunk);
      const std::vector<ZTResource*>& list = wad.resources_[type->type_tag];
      for (int32_t i = 0; i < table.count(); ++i) {
        const int32_t record = table[i];
        if (record == 0) continue;
        bool loaded = false;
        wad.set_chunk(chunk);
        try {
          loaded = type->loader(wad, record, list[first->second + static_cast<size_t>(i)]);
        } catch (const ZTScriptException&) {
          ReportRaisedError(wad, chunk, record);
        }
        if (!loaded) ExitLoadFailed();
      }
      continue;
    }
    // The string table is read through the references into it: as a chunk it has nothing to load.
    if (chunk.id == WadChunkId("STRG")) continue;
    const ChunkHandler handler = chunk.id == WadChunkId("RREF") ? ReadRRefChunk : FindChunkHandler(chunk.id);
    if (handler == nullptr) {
      Logger()->Log(log::Level::Warning, "Warning: no handler found for chunk with ID: {}\n", WadChunkIdText(chunk.id));
      continue;
    }
    bool handled = false;
    wad.set_chunk(chunk);
    try {
      handled = handler(wad, chunk.payload);
    } catch (const ZTScriptException&) {
      ReportRaisedError(wad, chunk, chunk.payload);
    }
    if (!handled) {
      log::LogError(kChunkParseFailed, WadChunkIdText(chunk.id));
      ExitLoadFailed();
    }
  }
  RunArchiveReadHandlers(wad);
}

void WADLoader::LoadAll(std::span<const std::string> paths, const fs::path& bundle_folder,
                        std::vector<SkippedWad>* skipped) {
  if (!TryLoadAll(paths, bundle_folder, skipped)) std::exit(1);
}

bool WADLoader::TryLoadAll(std::span<const std::string> paths, const fs::path& bundle_folder,
                           std::vector<SkippedWad>* skipped) {
  try {
    LoadAllOrThrow(paths, bundle_folder, skipped);
  } catch (const LoadFailed&) {
    return false;
  }
  return true;
}

void WADLoader::LoadAllOrThrow(std::span<const std::string> paths, const fs::path& bundle_folder,
                               std::vector<SkippedWad>* skipped) {
  auto state = std::make_shared<WADLoaderState>();
  state->bundle_folder = bundle_folder;
  state->skipped = skipped;
  std::vector<std::unique_ptr<WADFile>> wads;
  for (const std::string& path : paths) {
    if (path.ends_with("wadlist.json")) {
      LoadWadList(state, wads, path);
    } else if (path.ends_with(".wad")) {
      if (auto wad = LoadWadFile(state, path)) wads.push_back(std::move(wad));
    } else {
      if (state->skipped == nullptr) {
        Logger()->Log(log::Level::Warning, "warning: WAD loader encountered unexpected file type '{}'\n", path);
      }
      std::error_code error;
      state->Skip(path, fs::is_regular_file(fs::path(path), error) ? "its name ends neither in .wad nor in wadlist.json"
                                                                 : UnreadableReason(path));
    }
  }
  // Ids are 8 bits: past 256 archives two would share one.
  if (wads.size() > kMaxArchives) {
    Logger()->Log(log::Level::Error, "Error: {} WADs were given in one load, but at most {} can be loaded\n",
                  wads.size(), kMaxArchives);
    ExitLoadFailed();
  }
  for (const auto& wad : wads) CreateResources(*wad);
  for (const auto& wad : wads) LoadResources(*wad);
  for (const auto& wad : wads) ReleaseUnread(*wad);
}

// Gives back the pages of the ranges the readers have done with, in images the run keeps.
void WADLoader::ReleaseUnread(WADFile& wad) {
  if (!wad.image_lasts_) return;
  const uint8_t* start = wad.image().bytes().data();
  for (ArchiveImageMemory& memory : GetArchiveWorld().loaded.images) {
    if (memory.data() != start) continue;
    for (const auto& [begin, end] : wad.released_) {
      if (begin >= 0 && begin < end) memory.Release(static_cast<size_t>(begin), static_cast<size_t>(end));
    }
  }
  wad.released_.clear();
}

ArchiveImageMemory::ArchiveImageMemory(size_t size) : size_(size) {
  // Anonymous pages come zeroed.
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<uint8_t*>(pages);
}

ArchiveImageMemory::~ArchiveImageMemory() {
  if (data_ != nullptr) munmap(data_, size_);
}

ArchiveImageMemory::ArchiveImageMemory(ArchiveImageMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ArchiveImageMemory& ArchiveImageMemory::operator=(ArchiveImageMemory&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) munmap(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void ArchiveImageMemory::Release(size_t begin, size_t end) {
  end = std::min(end, size_);
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = (reinterpret_cast<uintptr_t>(data_) + begin + page - 1) / page * page;
  const uintptr_t last = (reinterpret_cast<uintptr_t>(data_) + end) / page * page;
  // Private anonymous pages given back read as zeros when touched again.
  if (begin < end && first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

void WADLoader::LoadWadList(const std::shared_ptr<WADLoaderState>& state, std::vector<std::unique_ptr<WADFile>>& wads,
                            const std::string& path) {
  Logger()->Log(log::Level::Info, "Loading WAD list: {}\n", path);
  std::optional<ArchiveImageMemory> data;
  size_t size = 0;
  if (!ReadWholeFile(path, &data, &size)) {
    Logger()->Log(log::Level::Error, "Failed to read WAD list file '{}'\n", path);
    return;
  }
  std::string_view text(reinterpret_cast<const char*>(data->data()), size);
  // A UTF-8 byte-order mark, byte by byte.
  for (const char mark : {'\xEF', '\xBB', '\xBF'}) {
    if (!text.empty() && text.front() == mark) text.remove_prefix(1);
  }
  rapidjson::Document document;
  document.Parse<rapidjson::kParseDefaultFlags, rapidjson::UTF8<>>(text.data(), text.size());
  if (document.HasParseError() || !document.IsArray()) return;
  for (const rapidjson::Value& element : document.GetArray()) {
    if (!element.IsString()) continue;
    const std::string name(element.GetString(), element.GetStringLength());
    Logger()->Log(log::Level::Info, "Loading WAD file by name: {}\n", name);
    if (auto wad = FindWadByName(state, name)) wads.push_back(std::move(wad));
  }
}

std::unique_ptr<WADFile> WADLoader::FindWadByName(const std::shared_ptr<WADLoaderState>& state,
                                                  std::string_view name) {
  // Regular files of the bundle folder whose names end with ".{name}.wad", in name order so that every
  // machine reports the same list.
  const std::string suffix = "." + std::string(name) + ".wad";
  std::vector<std::string> matches;
  std::error_code error;
  for (fs::directory_iterator entry(state->bundle_folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->is_regular_file() && entry->path().filename().string().ends_with(suffix)) {
      matches.push_back(entry->path().string());
    }
  }
  std::sort(matches.begin(), matches.end());
  if (matches.empty()) {
    Logger()->Log(log::Level::Error, "error: WAD list name '{}' didn't match any wad.\n", name);
    std::abort();
  }
  if (matches.size() > 1) {
    Logger()->Log(log::Level::Warning, "error: WAD list name '{}' was ambiguous between multiple wads:\n", name);
    for (const std::string& match : matches) Logger()->Log(log::Level::Warning, "  - {}\n", match);
    std::abort();
  }
  return LoadWadFile(state, matches.front());
}

std::unique_ptr<WADFile> WADLoader::LoadWadFile(const std::shared_ptr<WADLoaderState>& state, const std::string& path) {
  Logger()->Log(log::Level::Info, "Loading WAD: {}\n", path);
  std::optional<ArchiveImageMemory> data;
  size_t size = 0;
  if (!ReadWholeFile(path, &data, &size)) {
    if (state->skipped == nullptr) Logger()->Log(log::Level::Warning, "warning: encountered empty WAD file '{}'\n", path);
    state->Skip(path, UnreadableReason(path));
    return nullptr;
  }
  LoadedArchives& loaded = GetArchiveWorld().loaded;
  const auto id = static_cast<uint8_t>(loaded.next_id++);
  const std::span<const uint8_t> image(data->data(), size);
  loaded.images.push_back(std::move(*data));
  loaded.paths.push_back(path);
  auto wad = std::make_unique<WADFile>(id, path, image, state);
  wad->image_lasts_ = true;
  return wad;
}

void WADFile::FailComponent(std::string_view id) const {
  log::LogError(kChunkParseFailed, id);
  throw LoadFailed{};
}

const std::vector<std::string>& LoadedWadPaths() { return GetArchiveWorld().loaded.paths; }

bool ReadRRefChunk(WADFile& wad, int32_t payload) {
  const WadOffsetTable table = wad.ReadOffsetTable(payload);
  for (int32_t i = 0; i < table.count(); ++i) {
    const int32_t record = table[i];
    if (record == 0) continue;
    const WadString name = wad.ReadStringRef(record);
    if (!name.present()) continue;
    wad.state_->reference_names[std::string(name.text)] = wad.Read<int32_t>(int64_t{record} + 6);
  }
  return true;
}

}  // namespace zt
