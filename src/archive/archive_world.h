// The archive's state in the runtime: the loaded archive images, the registries the subsystems fill, the
// resource handle tables, the options record, the tag store and the embedded-image table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/asset_tags.h"
#include "archive/options_record.h"
#include "archive/registries.h"
#include "archive/resource.h"
#include "archive/texture_chunks.h"
#include "core/core.h"
#include "core/runtime.h"

namespace zt {

// Filled during builtin registration on the main thread, read by the loader afterwards.
struct ArchiveRegistries {
  std::unordered_map<int32_t, ResourceTypeInfo> resource_types;
  std::unordered_map<int32_t, ChunkHandler> chunk_handlers;
  ObjectComponentRegistry object_components;
  OptionsComponentRegistry options_components;
  RoomComponentRegistry room_components;
  EmbeddedRecordWriter embedded_sequence_writer = nullptr;
  std::vector<ArchiveReadHandler> archive_read_handlers;
};

// The bytes of one archive image (its length plus a NUL), in memory pages of their own so that ranges the
// readers have done with can be given back to the system (they then read as zeros).
class ArchiveImageMemory {
 public:
  // Zeroed; throws std::bad_alloc when the system has no memory to give.
  explicit ArchiveImageMemory(size_t size);
  ~ArchiveImageMemory();
  ArchiveImageMemory(ArchiveImageMemory&& other) noexcept;
  ArchiveImageMemory& operator=(ArchiveImageMemory&& other) noexcept;
  ArchiveImageMemory(const ArchiveImageMemory&) = delete;
  ArchiveImageMemory& operator=(const ArchiveImageMemory&) = delete;

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  // Gives back the whole pages inside [begin, end) (byte positions); the bytes around them stay.
  void Release(size_t begin, size_t end);

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// The archive images of the run, and the counter behind the WAD ids. Readers keep pointers into the
// images (names, tag texts, embedded images), so they live as long as the runtime.
struct LoadedArchives {
  uint64_t next_id = 0;
  std::vector<ArchiveImageMemory> images;
  // The file each image was read from, in the same order.
  std::vector<std::string> paths;
};

struct ArchiveWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Archive;
  // Registers the cleanup that empties the tag store and the embedded-image table with the handle tables.
  ArchiveWorld();
  // Destroys the resources left in the tables without touching their wrappers: the heap has gone.
  ~ArchiveWorld() override;

  // Declared first, destroyed last: everything below may point into the images.
  LoadedArchives loaded;
  ArchiveRegistries registries;
  // Handle tables by the tag of the family that owns them, and the tags in the order the tables were made.
  std::vector<std::unique_ptr<ResourceHandleTable>> tables;
  std::vector<uint16_t> table_order;
  COptionsZT options;
  TagManager tags;
  // Grown by every EMBI chunk loaded.
  std::vector<EmbeddedImage> embedded_images;
  // The attachment tags of WAD writer helpers: the last one given, and the texture-page manager's (0 until
  // first asked). Writers may be used from worker threads.
  Mutex helper_tag_mutex{"WadHelperTagMutex"};
  int32_t last_helper_tag = 0;
  int32_t texture_page_manager_tag = 0;
  // The writers lent to scripts, with how many loans each has open.
  std::unordered_map<const WAD*, int32_t> lent_writers;
};

inline ArchiveWorld& GetArchiveWorld() { return GetWorld<ArchiveWorld>(); }

}  // namespace zt
