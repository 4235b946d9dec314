// The files subsystem's state in the runtime: the file search list, the hooks a layer above fills, the
// buffer table, the open text, binary and INI files, and the request settings.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/runtime.h"
#include "files/buffer.h"
#include "files/file_handle.h"
#include "files/files.h"
#include "files/ini_file.h"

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
  // No slot below it is free: the search for the lowest free slot starts here.
  size_t lowest_free = 0;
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

// The open text and binary files by id; slot 0 is never handed out, so ids run from 1 to 31.
inline constexpr int32_t kOpenFileSlots = 32;

enum class TextFileState : int32_t { Free = 0, Reading = 1, Writing = 2 };

struct TextFileSlot {
  TextFileState state = TextFileState::Free;
  std::string name;  // the resolved path, or "FileFromString"
  std::unique_ptr<FileHandle> handle;
};

struct BinaryFileSlot {
  bool in_use = false;
  std::string name;  // the resolved path
  int32_t mode = 0;  // 0 read, 1 write, 2 read and write; other values kept as given
  std::unique_ptr<FileHandle> handle;
};

struct OpenFiles {
  std::array<TextFileSlot, kOpenFileSlots> text;
  std::array<BinaryFileSlot, kOpenFileSlots> binary;
  std::unique_ptr<IniFile> ini;  // the one current INI file, if any
};

struct FilesWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Files;

  FileFindList find_list;
  BufferSlots buffer_slots;
  BufferAsyncState buffer_async;
  // Buffers an async event owned that were still pinned when it was destroyed.
  std::vector<int32_t> deferred_buffer_deletions;
  OpenFiles open_files;
  // Milliseconds a request may take to connect, taken by each request when it starts.
  int32_t connect_timeout = 60000;
};

FilesWorld& GetFilesWorld();

}  // namespace zt
