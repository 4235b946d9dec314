// The registries through which subsystems teach the loader their chunks and components: resource chunk
// types, chunk handlers, and the object, options, layer and room component registries.
//
// A subsystem registers all of its archive readers with one call over one table of rows:
//
//   constexpr ArchiveRegistration kSpriteArchive[] = {
//       ResourceChunk<CSpriteZT>("SPRT", CSpriteZT::LoadFromWAD),
//       ObjectComponent("ZT.Systems.spritemanager", ReadSpriteManager, WriteSpriteManager),
//   };
//   RegisterArchiveReaders(kSpriteArchive);
//
// Registration happens on the main thread during builtin registration, before any archive is read. A
// second chunk handler for one ID, or a second reader or writer for one component ID in one registry, logs
// its level-2 line and ends the process with exit code 1. A second resource type for one chunk ID replaces
// the first.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "archive/resource.h"
#include "archive/wad_image.h"

namespace zt {

class WADFile;
class WAD;
class QXObjectBase;
class COptionsZT;
class LayerRecordSink;
class RoomRecordSink;

// The readers' contract: each returns false on failure, and false ends the process with exit code 1.
// Readers may also raise a script error, which the loader treats as a failed read.
using ResourceFactory = ZTResource* (*)();
using RecordLoader = bool (*)(WADFile& wad, int32_t record_offset, ZTResource* resource);
using ChunkHandler = bool (*)(WADFile& wad, int32_t payload);
// Writes a component's payload from the script object that describes the resource.
using ComponentWriter = bool (*)(QXObjectBase* description, WAD& writer);
// Writes, at the writer's position, a record that another resource's record embeds (a sprite's sequence),
// from the script object that describes it; raises a script error for a bad description.
using EmbeddedRecordWriter = void (*)(WAD& writer, QXObjectBase* description);

struct ResourceTypeInfo {
  uint16_t type_tag = 0;
  ResourceFactory factory = nullptr;
  RecordLoader loader = nullptr;
};

void RegisterResourceType(int32_t chunk_id, uint16_t type_tag, ResourceFactory factory, RecordLoader loader);
void RegisterChunkHandler(int32_t chunk_id, ChunkHandler handler);
// Lookups for the loader; null when the ID is not registered.
const ResourceTypeInfo* FindResourceType(int32_t chunk_id);
ChunkHandler FindChunkHandler(int32_t chunk_id);

// The sequence system's writer of a sprite's embedded sequence record: the sprite writer sits below the
// sequence system and reaches it through this slot, which the sequence writer builtins' registration fills.
// Registering again replaces it; null until registered.
void RegisterEmbeddedSequenceWriter(EmbeddedRecordWriter writer);
EmbeddedRecordWriter FindEmbeddedSequenceWriter();

// Called with each archive once all of its chunks were read, while its resources can still be looked up
// through it: for checks that need every record and chunk of the archive. A handler is registered once.
using ArchiveReadHandler = void (*)(WADFile& wad);
void RegisterArchiveReadHandler(ArchiveReadHandler handler);
void RunArchiveReadHandlers(WADFile& wad);

// Logs the line at level 2 with the ID and ends the process with exit code 1.
[[noreturn]] void FailDuplicateRegistration(const char* line, std::string_view id);

// One component registry: readers and writers by component ID (compared byte for byte). The reader gets
// the position just after the component's ID string reference and the registry's own arguments.
template <class... Args>
class ComponentRegistry {
 public:
  using Reader = bool (*)(WADFile& wad, int32_t position, Args... args);

  void RegisterComponentHandler(std::string_view id, Reader reader) { AddOnce(readers_, id, reader, kReader); }
  void RegisterComponentWriter(std::string_view id, ComponentWriter writer) {
    AddOnce(writers_, id, writer, kWriter);
  }
  Reader FindReader(std::string_view id) const { return Find(readers_, id); }
  ComponentWriter FindWriter(std::string_view id) const { return Find(writers_, id); }

 private:
  static constexpr const char* kReader = "Handler already exists for component with ID: {}\n";
  static constexpr const char* kWriter = "Writer already exists for component with ID: {}\n";

  template <class F>
  static void AddOnce(std::unordered_map<std::string, F>& map, std::string_view id, F f, const char* duplicate) {
    if (!map.emplace(std::string(id), f).second) FailDuplicateRegistration(duplicate, id);
  }
  template <class F>
  static F Find(const std::unordered_map<std::string, F>& map, std::string_view id) {
    const auto found = map.find(std::string(id));
    return found == map.end() ? nullptr : found->second;
  }

  std::unordered_map<std::string, Reader> readers_;
  std::unordered_map<std::string, ComponentWriter> writers_;
};

// Object components are read into the object resource being read; room components into the sink the room
// reader gives for the room (component_records.h). Layer components are the element kinds' records: rooms
// keeps their registry, filled by the systems that own the kinds.
using ObjectComponentRegistry = ComponentRegistry<ZTResource*>;
using OptionsComponentRegistry = ComponentRegistry<COptionsZT*>;
using RoomComponentRegistry = ComponentRegistry<RoomRecordSink&>;
ObjectComponentRegistry& ObjectComponents();
OptionsComponentRegistry& OptionsComponents();
RoomComponentRegistry& RoomComponents();

// ---- Registration rows

struct ResourceChunkRow {
  int32_t chunk_id;
  uint16_t (*type_tag)();  // the family's tag getter, called at registration
  ResourceFactory factory;
  RecordLoader loader;
};
struct ChunkHandlerRow {
  int32_t chunk_id;
  ChunkHandler handler;
};
// A component row registers its reader and its writer, each when not null.
template <class Registry>
struct ComponentRow {
  std::string_view id;
  typename Registry::Reader reader;
  ComponentWriter writer;
};
using ArchiveRegistration =
    std::variant<ResourceChunkRow, ChunkHandlerRow, ComponentRow<ObjectComponentRegistry>,
                 ComponentRow<OptionsComponentRegistry>, ComponentRow<RoomComponentRegistry>>;

// A resource chunk of family T: T's tag, T's factory (ZTResourceImpl::Create) and the record loader.
template <class T>
constexpr ArchiveRegistration ResourceChunk(std::string_view id, RecordLoader loader) {
  return ResourceChunkRow{WadChunkId(id), &T::GetTypeTag, &T::Create, loader};
}
constexpr ArchiveRegistration ChunkReader(std::string_view id, ChunkHandler handler) {
  return ChunkHandlerRow{WadChunkId(id), handler};
}
constexpr ArchiveRegistration ObjectComponent(std::string_view id, ObjectComponentRegistry::Reader reader,
                                              ComponentWriter writer = nullptr) {
  return ComponentRow<ObjectComponentRegistry>{id, reader, writer};
}
constexpr ArchiveRegistration OptionsComponent(std::string_view id, OptionsComponentRegistry::Reader reader,
                                               ComponentWriter writer = nullptr) {
  return ComponentRow<OptionsComponentRegistry>{id, reader, writer};
}
constexpr ArchiveRegistration RoomComponent(std::string_view id, RoomComponentRegistry::Reader reader,
                                            ComponentWriter writer = nullptr) {
  return ComponentRow<RoomComponentRegistry>{id, reader, writer};
}

// Registers every row in order.
void RegisterArchiveReaders(std::span<const ArchiveRegistration> rows);

}  // namespace zt
