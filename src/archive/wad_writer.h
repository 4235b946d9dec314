// WAD: writes one game data archive. Chunks are aligned and their sizes patched in afterwards; every text is
// stored once in the "STRG" chunk written last; offsets and references to records placed later are written
// as placeholders and patched in place (seek, 4 bytes, seek back), so nothing is buffered in memory.
//
// The bytes go to a temporary file beside the path, which Finish syncs and renames over it: until then an
// archive already at the path stays as it was, and a crash, a kill, a full disk or a writer dropped without
// Finish never leaves a torn archive there.
//
// Failures are sticky: a file that cannot be created, a failed write, or an archive reaching 2 GiB stops
// all further writing, and ok(), error() and Finish() report it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zt {

class TexturePageManager;
namespace log {
class Logger;
}
namespace platform {
class FileReplacement;
}

// The file of an audio group written beside the main archive: the group's path (script data) joined to the
// folder of the archive's file and normalised. Nullopt for an empty or absolute path, a path holding a NUL,
// or one that leaves that folder ("../x", "a/../../x"), so script data cannot aim a write elsewhere.
std::optional<std::filesystem::path> AudioGroupWadPath(const std::string& archive_path, std::string_view group_path);

// Process-wide attachment tags 1, 2, 3 ... in order of the calls; safe from any thread.
int32_t NextWadHelperTag();

// An object that a writer carries for another subsystem and deletes through `deleter` when the writer
// goes or the slot is replaced.
struct WadAttachment {
  void* object = nullptr;
  void (*deleter)(void*) = nullptr;
  int32_t tag = 0;
};

class WAD {
 public:
  static constexpr int32_t kDefaultAlignment = 16;
  // BeginChunk flag: after aligning, pad further so that the chunk starts `offset` bytes past the boundary.
  static constexpr int32_t kChunkFlagOffset = 0x10;

  // Starts the archive (its temporary file) and writes the "FORM" header. With big_endian set, every number
  // is written highest byte first and every chunk ID reversed.
  WAD(std::string path, bool big_endian);
  // Deletes the attachments; without Finish the temporary is removed and the path keeps what it had.
  ~WAD();
  WAD(const WAD&) = delete;
  WAD& operator=(const WAD&) = delete;

  // Numbers in the writer's byte order; raw bytes as they are.
  void WriteInt32(int32_t value);
  void WriteInt16(int16_t value);
  void WriteFloat(float value);
  void WriteBytes(const void* bytes, size_t size);
  // Zero bytes up to the next multiple of alignment (a power of two).
  void AlignTo(int32_t alignment);

  // Pads to the chunk's alignment (-1: 16), closes the chunk open before it (the padding counts in its
  // size) and writes the ID, its first four characters padded with spaces, and a size placeholder.
  void BeginChunk(std::string_view id, int32_t flags = 1, int32_t alignment = -1, int32_t offset = -1);
  // Patches the open chunk's size and the container's (the whole archive's), then drops the container.
  void EndChunk();

  // A reference to the text's string record, patched by WriteStringTable; nullopt writes 0. A text ends
  // at its first NUL.
  void WriteStringRef(std::optional<std::string_view> text);
  // An int32 count and `count` zero slots; returns the slots' positions for FillOffsetSlot (-1 each when the
  // writer had already failed: there is still one per entry; none for a table that cannot fit).
  std::vector<int64_t> WriteOffsetTable(int64_t count);
  // Writes the current position into a slot written earlier.
  void FillOffsetSlot(int64_t slot);
  // An int32 placeholder for the size of what is written after it (a component list's size); returns its
  // position (-1 when the writer had already failed) for FillSizeSlot, which patches in the bytes written
  // since.
  int64_t WriteSizeSlot();
  void FillSizeSlot(int64_t slot);
  // The position of an object placed elsewhere in the file: at once when it is placed already, else a
  // placeholder that DefinePointerTarget patches. A placeholder whose object is never placed stays 0.
  void WritePointerTo(const void* object);
  // The object lives at the current position; patches every reference written to it so far.
  void DefinePointerTarget(const void* object);

  // The "STRG" chunk: the distinct texts in byte order, each reference patched to its record.
  void WriteStringTable();
  // String table, every container closed, the archive moved into place. True when every byte reached the
  // file and it replaced the path; false leaves the path as it was.
  bool Finish();

  // Stores an object under its tag, deleting the object held there before; `slot` is left empty.
  void Attach(WadAttachment&& slot);
  // The object held under a tag, or null.
  void* GetAttached(int32_t tag) const;
  // Deletes the object held under a tag and frees the tag's slot.
  void RemoveAttached(int32_t tag);

  // The texture-page manager: a new one with 2048 x 2048 pages replaces (deletes) one attached before. Its
  // log lines go to `logger` (the default logger when null).
  TexturePageManager& AttachTexturePageManager(std::shared_ptr<log::Logger> logger = nullptr);
  void RemoveTexturePageManager();
  // Null when none is attached.
  TexturePageManager* GetTexturePageManager() const;

  int64_t position() const { return position_; }
  const std::string& path() const { return path_; }
  bool big_endian() const { return big_endian_; }
  bool ok() const { return error_.empty(); }
  // Why writing stopped; empty while ok.
  const std::string& error() const { return error_; }

 private:
  // One open container: its own size field and that of the chunk open inside it (0 when none).
  struct ChunkRecord {
    int64_t size_position = 0;
    int64_t open_chunk_size_position = 0;
  };
  struct PointerTarget {
    std::vector<int64_t> placeholders;
    int64_t position = 0;  // 0 until placed
  };

  void Put(const void* bytes, size_t size);
  void PutZeros(int64_t count);
  void PutWord(uint32_t value);
  void PutId(std::string_view id);
  // Writes value at an earlier position and returns to the end.
  void Patch(int64_t at, uint32_t value);
  void PatchSize(int64_t size_position);
  void Fail(std::string reason);

  std::string path_;
  std::unique_ptr<platform::FileReplacement> file_;  // null once finished
  bool big_endian_ = false;
  bool finished_ = false;
  int64_t position_ = 0;
  std::string error_;
  // std::string orders byte-wise as unsigned bytes, shorter prefix first: the string table's order.
  std::map<std::string, std::vector<int64_t>> strings_;
  std::unordered_map<const void*, PointerTarget> pointers_;
  std::map<int32_t, WadAttachment> attachments_;
  std::vector<ChunkRecord> chunks_;
};

}  // namespace zt
