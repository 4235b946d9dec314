// The files subsystem's state in the runtime: the file search list and the hooks a layer above fills.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/runtime.h"
#include "files/buffer.h"
#include "files/files.h"

namespace zt {

// One search at a time: the names found, the current index, and whether a search is under way.
struct FileFindList {
  std::vector<std::string> entries;
  int32_t index = 0;
  bool listing = false;

  // Skips "." and "..", and a name already listed.
  void Add(std::string_view name);
  void Clear();
};

// The buffer table's slots. A slot is free (no buffer, not reserved), reserved by a creation under way, or
// holds a buffer; its generation counts the buffers it has held, so that work queued for one buffer never
// reaches a later one under the same id.
struct BufferSlots {
  std::vector<std::unique_ptr<IBuffer>> buffers;
  std::vector<uint8_t> reserved;
  std::vector<uint32_t> generations;
  // Guards the search for a free slot and the growth of the arrays, so buffers can be made on any thread.
  Mutex lock{"Buffer_Alloc"};
};

// One queued save or load of an async group.
struct AsyncBufferEntry {
  int32_t buffer_id = -1;  // loads
  uint32_t generation = 0;
  std::string file_name;
  std::vector<uint8_t> data;  // saves: the bytes as they were when the call was made
  int32_t size = 0;
  int32_t offset = 0;
};

// Newest entry first, as the handler walks them.
using AsyncBufferEntries = std::vector<AsyncBufferEntry>;

// The open group, if any, and what it has collected. The options are kept and have no other effect.
struct BufferAsyncState {
  std::string group_name;  // empty: no group open
  AsyncBufferEntries pending_saves;
  AsyncBufferEntries pending_loads;
  std::string subtitle;
  std::string slot_title;
  bool show_dialog = false;
  int32_t pad_index = 0;
  int32_t slot_size = 0;
  int32_t out_of_space_message = 0;
  int32_t account_index = -1;
};

struct FilesWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Files;

  FileFindList find_list;
  FileHooks hooks;
  BufferSlots buffer_slots;
  BufferAsyncState buffer_async;
  VertexBufferHooks vertex_buffer_hooks;
};

FilesWorld& GetFilesWorld();

}  // namespace zt
