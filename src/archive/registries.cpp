// The resource-type, chunk-handler and component registries, and the one-table registration.
#include "archive/registries.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "archive/archive_world.h"
#include "core/log.h"

namespace zt {
namespace {

// Maps chunk and component IDs to the functions that read or write them, all held in the archive
// world's registries. Subsystems pass tables of rows to RegisterArchiveReaders, which visits each
// row with RowRegistrar and so reaches the matching registration function. The Find functions then
// look entries up and give null for an unknown ID, so registration has to come first.
ArchiveRegistries& Registries() { return GetArchiveWorld().registries; }

template <class Registry>
void RegisterComponentRow(Registry& registry, const ComponentRow<Registry>& row) {
  // Readers and writers sit in separate maps, so one row may give an ID its reader and another row
  // its writer.
  if (row.reader != nullptr) registry.RegisterComponentHandler(row.id, row.reader);
  if (row.writer != nullptr) registry.RegisterComponentWriter(row.id, row.writer);
}

// One overload per row kind, for std::visit.
struct RowRegistrar {
  void operator()(const ResourceChunkRow& row) const {
    // The tag getter is called here, at registration, which lets the row tables themselves stay
    // constexpr.
    RegisterResourceType(row.chunk_id, row.type_tag(), row.factory, row.loader);
  }
  void operator()(const ChunkHandlerRow& row) const { RegisterChunkHandler(row.chunk_id, row.handler); }
  // Each registry makes ComponentRow a distinct type, so the row's type alone selects the
  // registry.
  void operator()(const ComponentRow<ObjectComponentRegistry>& row) const {
    RegisterComponentRow(ObjectComponents(), row);
  }
  void operator()(const ComponentRow<OptionsComponentRegistry>& row) const {
    RegisterComponentRow(OptionsComponents(), row);
  }
  void operator()(const ComponentRow<RoomComponentRegistry>& row) const {
    RegisterComponentRow(RoomComponents(), row);
  }
};

}  // namespace

void FailDuplicateRegistration(const char* line, std::string_view id) {
  log::LogError(line, id);
  std::exit(1);
}

void RegisterResourceType(int32_t chunk_id, uint16_t type_tag, ResourceFactory factory, RecordLoader loader) {
  // Plain assignment, so the last registration for a chunk ID wins.
  Registries().resource_types[chunk_id] = ResourceTypeInfo{type_tag, factory, loader};
}

void RegisterChunkHandler(int32_t chunk_id, ChunkHandler handler) {
  // emplace leaves an existing entry alone and reports false, which is how a duplicate is noticed.
  if (!Registries().chunk_handlers.emplace(chunk_id, handler).second) {
    FailDuplicateRegistration("Handler already exists for chunk with ID: {}\n", WadChunkIdText(chunk_id));
  }
}

void RegisterEmbeddedSequenceWriter(EmbeddedRecordWriter writer) { Registries().embedded_sequence_writer = writer; }

EmbeddedRecordWriter FindEmbeddedSequenceWriter() { return Registries().embedded_sequence_writer; }

void RegisterArchiveReadHandler(ArchiveReadHandler handler) {
  std::vector<ArchiveReadHandler>& handlers = Registries().archive_read_handlers;
  // A repeated handler is ignored, unlike a duplicate chunk handler, so it still runs once per
  // archive. The vector keeps registration order, which is also the order of the calls.
  if (std::find(handlers.begin(), handlers.end(), handler) == handlers.end()) handlers.push_back(handler);
}

void RunArchiveReadHandlers(WADFile& wad) {
  for (const ArchiveReadHandler handler : Registries().archive_read_handlers) handler(wad);
}

const ResourceTypeInfo* FindResourceType(int32_t chunk_id) {
  const auto& types = Registries().resource_types;
  const auto found = types.find(chunk_id);
  // The pointer refers to the registry's own entry, not a copy, so registering the same ID again
  // changes what it shows.
  return found == types.end() ? nullptr : &found->second;
}

ChunkHandler FindChunkHandler(int32_t chunk_id) {
  const auto& handlers = Registries().chunk_handlers;
  const auto found = handlers.find(chunk_id);
  return found == handlers.end() ? nullptr : found->second;
}

ObjectComponentRegistry& ObjectComponents() { return Registries().object_components; }
OptionsComponentRegistry& OptionsComponents() { return Registries().options_components; }
RoomComponentRegistry& RoomComponents() { return Registries().room_components; }

void RegisterArchiveReaders(std::span<const ArchiveRegistration> rows) {
  // Table order matters when two rows name the same resource chunk, because the later one replaces
  // the earlier.
  for (const ArchiveRegistration& row : rows) std::visit(RowRegistrar{}, row);
}

}  // namespace zt
