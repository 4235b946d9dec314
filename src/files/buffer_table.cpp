// The buffer table (ids are slot indexes, the lowest free slot first) and the asynchronous save and load
// groups, whose file work runs in the room step's poll of the async list.
#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

#include "core/core.h"
#include "core/conversions.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "files/buffer.h"
#include "files/buffer_async.h"
#include "files/error_texts.h"
#include "files/files.h"
#include "files/files_world.h"
#include "jobs/async_queue.h"
#include "sandbox/file_sandbox.h"
#include "sandbox/filesystem.h"
#include "shell/shell.h"
#include "stdlib/ds_structures.h"

namespace zt {
namespace {

// Keeps buffers in numbered slots and runs buffer saves and loads as queued async work. A slot is
// free, reserved or filled, and each store raises its generation, so a queued load can tell a
// replaced buffer from its own. QueueBufferSave copies the bytes at once, while QueueBufferLoad
// pins the buffer and notes its generation. Outside a group the entry goes straight to
// StartSaveLoadHandler; inside one it waits for EndBufferGroup. The handler then does the file
// work in Process, and GetEvent reports the result and takes the pins off.
BufferSlots& Slots() { return GetFilesWorld().buffer_slots; }
BufferAsyncState& Async() { return GetFilesWorld().buffer_async; }

// Takes the lowest free slot, growing the table to 32 slots and then by doubling. The caller holds the lock.
int32_t ReserveSlotLocked(BufferSlots& slots) {
  const size_t count = slots.buffers.size();
  // No slot below lowest_free is free, so the scan starts there. A reserved slot still holds a
  // null buffer, hence both tests.
  for (size_t i = slots.lowest_free; i < count; ++i) {
    if (!slots.buffers[i] && !slots.reserved[i]) {
      slots.reserved[i] = 1;
      slots.lowest_free = i + 1;
      return static_cast<int32_t>(i);
    }
  }
  // The scan found nothing, so the first new slot is taken: a full table of 32 gives id 32, grows
  // to 64 and leaves lowest_free at 33.
  slots.lowest_free = count + 1;
  const size_t grown = count == 0 ? 32 : count * 2;
  slots.buffers.resize(grown);
  slots.reserved.resize(grown, 0);
  slots.generations.resize(grown, 0);
  slots.reserved[count] = 1;
  return static_cast<int32_t>(count);
}

int32_t StoreInSlotLocked(BufferSlots& slots, int32_t id, std::unique_ptr<IBuffer> buffer) {
  slots.buffers[id] = std::move(buffer);
  slots.reserved[id] = 0;
  // Tells apart buffers that share an id over time. If a load is queued at generation 1 and the
  // slot is then freed and refilled, EntryBuffer sees 2 and returns null.
  ++slots.generations[id];
  return id;
}

// Create reserves here, builds the buffer without holding the lock and then calls StoreInSlot.
// Until then GetBuffer returns null for the id.
int32_t ReserveSlot() {
  BufferSlots& slots = Slots();
  const std::scoped_lock lock(slots.lock);
  return ReserveSlotLocked(slots);
}

int32_t StoreInSlot(int32_t id, std::unique_ptr<IBuffer> buffer) {
  BufferSlots& slots = Slots();
  const std::scoped_lock lock(slots.lock);
  return StoreInSlotLocked(slots, id, std::move(buffer));
}

// A buffer made already goes into the lowest free slot in one step.
int32_t StoreInFreeSlot(std::unique_ptr<IBuffer> buffer) {
  BufferSlots& slots = Slots();
  const std::scoped_lock lock(slots.lock);
  return StoreInSlotLocked(slots, ReserveSlotLocked(slots), std::move(buffer));
}

uint32_t GenerationOf(int32_t id) { return Slots().generations[id]; }

// The entry's buffer when its slot still holds the buffer the entry was queued for.
IBuffer* EntryBuffer(const AsyncBufferEntry& entry) {
  IBuffer* buffer = GetBuffer(entry.buffer_id);
  return buffer != nullptr && GenerationOf(entry.buffer_id) == entry.generation ? buffer : nullptr;
}

void LogVerbose(std::string_view format, auto... args) {
  log::GetDefaultLogger()->Log(log::Level::Verbose, format, args...);
}

void UnpinEntries(const AsyncBufferEntries& entries) {
  // Problems are logged and skipped, so the remaining entries still lose their pins. A replaced
  // buffer counts as missing, which keeps the new buffer's reference count untouched.
  for (const AsyncBufferEntry& entry : entries) {
    if (entry.buffer_id < 0 || entry.buffer_id >= BufferTable::Capacity()) {
      LogVerbose("Attempting to dec buffer ref count on buffer with invalid index {}\n", entry.buffer_id);
    } else if (IBuffer* buffer = EntryBuffer(entry); buffer == nullptr) {
      LogVerbose("Attempting to dec buffer ref count on buffer that doesn't exist index: {}\n", entry.buffer_id);
    } else if (buffer->reference_count <= 0) {
      LogVerbose("Decrementing buffer ref count to less than zero\n");
    } else {
      --buffer->reference_count;
    }
  }
}

// Reads a load's file: "<group>/<name>" from the save area or else the bundle, then the name alone.
platform::FileBlock ReadForLoad(const std::string& group, const std::string& name, int32_t* length) {
  const std::string grouped = group + "/" + name;
  if (LoadSave::SaveFileExists(grouped)) return LoadSave::ReadSaveFile(grouped, length);
  if (platform::FileBlock bytes = LoadSave::ReadBundleFile(grouped, length)) return bytes;
  if (LoadSave::SaveFileExists(name)) return LoadSave::ReadSaveFile(name, length);
  return LoadSave::ReadBundleFile(name, length);
}

// One single call or one closed group. Process does the file work once; the event then reports whether
// every entry succeeded and, for loads, releases the pins.
class AsyncSaveLoadHandler final : public AsyncHandler {
 public:
  AsyncSaveLoadHandler(AsyncBufferEntries entries, std::string group, bool saves)
      : entries_(std::move(entries)), group_(std::move(group)), saves_(saves) {}

  int32_t Process(uint32_t) override {
    if (!done_) {
      done_ = true;
      if (saves_) {
        SaveAll();
      } else {
        LoadAll();
      }
    }
    return kAsyncFinished;
  }

  AsyncEventData GetEvent(uint32_t id) override {
    // The pins last until the event, so Delete refuses the buffer between the load and its report.
    // Each call takes one pin off per entry, so the event must be fetched just once.
    if (!saves_) UnpinEntries(entries_);
    CDS_Map* map = NewDSMapSized(3);
    const ScopedValueRoot keep(MakeTaggedNativeValue(map));  // filling the map allocates
    map->SetReal("id", id);
    map->SetReal("status", status_);
    map->SetReal("error", error_);
    return {kSaveLoadAsyncSubtype, map, true};
  }

 private:
  void SaveAll() {
    const std::string folder = LoadSave::MakeSavePath(group_);
    // One failed file sets the status to 0, but the others are still tried. The bytes come from
    // the entry's own copy, so the buffer may be changed or gone by now.
    for (const AsyncBufferEntry& entry : entries_) {
      const std::string path = folder + "/" + entry.file_name;
      if (!folder.empty()) ReadersOfFileLoadWhole(path);
      const bool written = !folder.empty() && folder.size() < 1024 &&
                           LoadSave::WriteFile(path, entry.data.data(), static_cast<int32_t>(entry.data.size()));
      if (!written) status_ = 0;
    }
  }

  void LoadAll() {
    for (const AsyncBufferEntry& entry : entries_) {
      int32_t length = 0;
      const platform::FileBlock bytes = ReadForLoad(group_, entry.file_name, &length);
      if (!bytes) {
        status_ = 0;
        continue;
      }
      // A buffer that was freed or replaced since queueing is skipped without lowering the status;
      // in this loop only missing file bytes do that.
      if (IBuffer* buffer = EntryBuffer(entry)) {
        CopyBytesIntoBuffer(buffer, bytes.get(), length, 0, entry.size, entry.offset, true, false, false);
      }
    }
  }

  AsyncBufferEntries entries_;
  std::string group_;
  bool saves_;
  int32_t status_ = 1;
  int32_t error_ = 0;
  bool done_ = false;
};

int32_t StartSaveLoadHandler(bool saves, AsyncBufferEntries entries, const std::string& group) {
  BufferAsyncState& state = Async();
  // The entries must already have been moved out, since both lists are emptied here, before the
  // mixed-group error can be raised.
  state.pending_saves.clear();
  state.pending_loads.clear();
  if (!saves && entries.size() >= 2) {
    size_t bundled = 0;
    for (const AsyncBufferEntry& entry : entries) {
      LogVerbose("LOAD: checking file {}\n", entry.file_name);
      if (LoadSave::BundleFileExists(entry.file_name)) ++bundled;
    }
    LogVerbose("LOAD: numFiles {}, numBundleFiles {}\n", entries.size(), bundled);
    // Of three files, 0 or 3 in the bundle pass and 1 or 2 raise the error. The pins go first,
    // because no handler will exist to release them.
    if (bundled != 0 && bundled != entries.size()) {
      UnpinEntries(entries);
      RaiseError("Do not mix buffer loads from bundle and savedata in one group.");
    }
  }
  return static_cast<int32_t>(
      AddAsyncHandler(std::make_unique<AsyncSaveLoadHandler>(std::move(entries), group, saves)));
}

// The callers use the result without a null check, relying on the error not returning.
IBuffer* RequireBuffer(int32_t id) {
  IBuffer* buffer = GetBuffer(id);
  if (buffer == nullptr) RaiseErrorFormat(kIllegalBufferIndex, id);
  return buffer;
}

// Takes the newest entry of a list off it, for a call outside a group.
AsyncBufferEntries TakeNewest(AsyncBufferEntries& list) {
  AsyncBufferEntries taken;
  // The queue functions insert at the front, so the newest entry is first. The list must not be
  // empty.
  taken.push_back(std::move(list.front()));
  list.erase(list.begin());
  return taken;
}

}  // namespace

// ---- The table

IBuffer* GetBuffer(int32_t id) {
  const BufferSlots& slots = Slots();
  // Null for ids out of range and for free or reserved slots. The table keeps ownership, so the
  // pointer is valid until the slot is freed.
  if (id < 0 || static_cast<size_t>(id) >= slots.buffers.size()) return nullptr;
  return slots.buffers[id].get();
}

namespace BufferTable {

int32_t Create(int32_t size, int32_t type, int32_t alignment) {
  // Both checks come before ReserveSlot, so a refused call leaves no slot reserved.
  if (type < kBufferFixed || type > kBufferVBuffer) {
    RaiseError("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer");
  }
  // A wrap buffer has no positions without bytes.
  if (type == kBufferWrap && size == 0) RaiseErrorFormat("buffer_create: Illegal size %d", size);
  const int32_t id = ReserveSlot();
  std::unique_ptr<IBuffer> buffer;
  if (type == kBufferFast) {
    buffer = std::make_unique<Buffer_Fast>(size, type, alignment);
  } else {
    buffer = std::make_unique<Buffer_Standard>(size, type, alignment);
  }
  return StoreInSlot(id, std::move(buffer));
}

int32_t CreateFromMemory(BufferBlock block, int32_t size, int32_t type, int32_t alignment) {
  std::unique_ptr<IBuffer> buffer;
  // A fast buffer gets a copy and the block is freed on return; the other types take the block
  // over without copying.
  if (type == kBufferFast) {
    buffer = std::make_unique<Buffer_Fast>(size, type, alignment);
    buffer->WriteBytes(kBufferU8, block.get(), size);
  } else {
    buffer = std::make_unique<Buffer_Standard>(block.release(), size, type, alignment, true);
  }
  // Marks the bytes as used, since operations such as Save and Compress look no further than
  // used_size.
  buffer->used_size = buffer->size;
  return StoreInFreeSlot(std::move(buffer));
}

int32_t CreateFixedFromBytes(std::vector<uint8_t> bytes) {
  if (bytes.empty()) return Create(0, kBufferFixed, 1);
  // Storage with much room to spare (a stream read's) is not kept for the buffer's life.
  if (bytes.capacity() - bytes.size() > bytes.size() / 4 + 64) bytes.shrink_to_fit();
  return StoreInFreeSlot(std::make_unique<Buffer_Bytes>(std::move(bytes)));
}

int32_t Add(std::unique_ptr<IBuffer> buffer) { return StoreInFreeSlot(std::move(buffer)); }

void Delete(int32_t id) {
  IBuffer* buffer = GetBuffer(id);
  if (buffer == nullptr) return;
  // The pin is checked here and not in Free, so a caller of Free must check it itself or accept
  // that a queued load finds its buffer gone.
  if (buffer->reference_count > 0) {
    RaiseErrorFormat("Cannot delete buffer, it's in use by %d others", buffer->reference_count);
  }
  Free(id);
}

void Free(int32_t id) {
  if (GetBuffer(id) == nullptr) return;
  // Declared outside the locked block so that the buffer is destroyed after the lock is released.
  std::unique_ptr<IBuffer> gone;
  {
    BufferSlots& slots = Slots();
    const std::scoped_lock lock(slots.lock);
    gone = std::move(slots.buffers[id]);
    // Keeps the rule that no slot below lowest_free is free: freeing id 3 with the mark at 10
    // makes 3 the next id handed out.
    slots.lowest_free = std::min(slots.lowest_free, static_cast<size_t>(id));
  }
}

int32_t WriteBytes(int32_t id, const void* bytes, int32_t count) {
  return RequireBuffer(id)->WriteBytes(kBufferU8, bytes, count);
}

int32_t WriteValue(int32_t id, int32_t type, ztval value) {
  IBuffer* buffer = RequireBuffer(id);
  return buffer->Write(BufferValue::FromValue(type, value));
}

int32_t Capacity() { return static_cast<int32_t>(Slots().buffers.size()); }

}  // namespace BufferTable

// ---- Buffers that async events own

namespace {

// False while the buffer is pinned; a free id counts as deleted.
bool DeleteUnpinnedBuffer(int32_t id) {
  const IBuffer* buffer = GetBuffer(id);
  if (buffer != nullptr && buffer->reference_count > 0) return false;
  BufferTable::Free(id);
  return true;
}

}  // namespace

BufferOwningAsyncEvent::~BufferOwningAsyncEvent() {
  // The table may have gone before a handler still queued when the runtime ends; its buffers went with it.
  FilesWorld* world = HasRuntime() ? GetRuntime().Find<FilesWorld>() : nullptr;
  // A negative id means there is no buffer to delete. A pinned one is put on the list that
  // RetryOwnedBufferDeletions works through later.
  if (world == nullptr || buffer_id_ < 0) return;
  if (!DeleteUnpinnedBuffer(buffer_id_)) world->deferred_buffer_deletions.push_back(buffer_id_);
}

void RetryOwnedBufferDeletions() {
  FilesWorld* world = GetRuntime().Find<FilesWorld>();
  // The predicate does the deleting, so an id leaves the list once its buffer is gone, and pinned
  // ones stay for the next call.
  if (world != nullptr) std::erase_if(world->deferred_buffer_deletions, DeleteUnpinnedBuffer);
}

size_t PendingBufferDeletions() {
  const FilesWorld* world = GetRuntime().Find<FilesWorld>();
  return world != nullptr ? world->deferred_buffer_deletions.size() : 0;
}

// ---- Async saves and loads

int32_t QueueBufferSave(int32_t id, std::string_view file_name, int32_t offset, int32_t size) {
  BufferAsyncState& state = Async();
  if (!state.pending_loads.empty()) RaiseError(kMixedSavesAndLoads);
  const IBuffer* buffer = RequireBuffer(id);
  // The range is cut against size, not used_size. In a buffer of 100 bytes, offset 90 and size 20
  // save 10 bytes, and offset 100 or more saves none.
  const int64_t start = std::clamp<int64_t>(offset, 0, buffer->size);
  const int64_t room = int64_t{buffer->size} - start;
  const int64_t length = size < 0 ? room : std::min<int64_t>(size, room);
  AsyncBufferEntry entry;
  entry.file_name = file_name;
  entry.data.assign(buffer->data + start, buffer->data + start + length);
  entry.size = static_cast<int32_t>(length);
  entry.offset = offset;
  // Front insertion puts the newest first, as TakeNewest expects, so a group is worked through
  // from the last queued to the first.
  state.pending_saves.insert(state.pending_saves.begin(), std::move(entry));
  if (!state.group_name.empty()) return -1;
  return StartSaveLoadHandler(true, TakeNewest(state.pending_saves), "default");
}

int32_t QueueBufferLoad(int32_t id, std::string_view file_name, int32_t offset, int32_t size) {
  BufferAsyncState& state = Async();
  if (!state.pending_saves.empty()) RaiseError(kMixedSavesAndLoads);
  IBuffer* buffer = RequireBuffer(id);
  ++buffer->reference_count;
  AsyncBufferEntry entry;
  entry.buffer_id = id;
  entry.generation = GenerationOf(id);
  entry.file_name = file_name;
  entry.size = size;
  entry.offset = offset;
  state.pending_loads.insert(state.pending_loads.begin(), std::move(entry));
  if (!state.group_name.empty()) return -1;
  return StartSaveLoadHandler(false, TakeNewest(state.pending_loads), "default");
}

void BeginBufferGroup(std::string_view name) {
  BufferAsyncState& state = Async();
  if (!state.group_name.empty()) RaiseError("only one buffer group at a time");
  // The name becomes a folder in the paths that loads and saves build, so separators would add
  // levels.
  if (name.find_first_of(" \t\r\n\\/") != std::string_view::npos) {
    RaiseError("Group name should not contain whitespace or slash characters.");
  }
  state.group_name = name;
}

int32_t EndBufferGroup() {
  BufferAsyncState& state = Async();
  if (state.group_name.empty()) RaiseError("no matching buffer_group_begin");
  // At most one list has entries, because each queue function refuses while the other list is
  // filled.
  const bool loads = !state.pending_loads.empty();
  if (!loads && state.pending_saves.empty()) RaiseError("no content in group to save");
  AsyncBufferEntries entries = std::move(loads ? state.pending_loads : state.pending_saves);
  const int32_t id = StartSaveLoadHandler(!loads, std::move(entries), state.group_name);
  state.account_index = -1;
  // The name was passed by reference and copied into the handler, so it can be cleared only after
  // that call. Of the options, account_index alone is reset here.
  state.group_name.clear();
  return id;
}

int32_t SetBufferGroupOption(std::string_view option, ztval value) {
  BufferAsyncState& state = Async();
  if (option.empty()) return 0;
  if (option == "subtitle") {
    state.subtitle = ValueToString(value)->view();
  } else if (option == "slottitle") {
    state.slot_title = ValueToString(value)->view();
  } else if (option == "showdialog") {
    state.show_dialog = ValueToBool(value);
  } else if (option == "temprloc") {
    // A folder a game may write beneath: only inside the save area unless the sandbox is lifted.
    const std::string text(ValueToString(value)->view());
    const std::string save = LoadSave::GetSaveDirectory();
    // Relative text is resolved against the save directory, or against / when there is none. In
    // that case only the lifted sandbox setting lets a folder through.
    const std::string folder = platform::Filesystem::MakeAbsolute(text, save.empty() ? "/" : save);
    if (GetOsSettings().path_sandbox_lifted || (!save.empty() && platform::Filesystem::IsUnder(folder, save))) {
      LoadSave::AllowWritePrefix(folder);
    } else {
      log::GetDefaultLogger()->Log(log::Level::Error, "Not allowing temprloc '{}' outside the save area\n", folder);
    }
  } else if (option == "savepadindex") {
    state.pad_index = ValueToInt32(value);
  } else if (option == "saveslotsize") {
    state.slot_size = ValueToInt32(value);
  } else if (option == "vita_outofspace_msg") {
    state.out_of_space_message = ValueToInt32(value);
  } else if (option == "accountindex") {
    state.account_index = ValueToInt32(value);
  } else {
    LogVerbose("unknown option {} passed to F_BUFFER_Async_Group_Option\n", option);
    return 0;
  }
  return 1;
}

}  // namespace zt
