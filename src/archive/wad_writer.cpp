// The archive writer: chunk layout, back-patching, the string table and attachments.
#include "archive/wad_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "archive/archive_world.h"
#include "archive/error_texts.h"
#include "core/core.h"
#include "core/log.h"
#include "platform/os_files.h"

namespace zt {

namespace {

// Put refuses any write that would take position_ past this limit, so the casts of positions to
// uint32_t, and to long for fseek, lose nothing.
constexpr int64_t kMaxArchiveSize = INT32_MAX;  // every offset and size in the file is a signed int32

}  // namespace

std::optional<std::filesystem::path> AudioGroupWadPath(const std::string& archive_path, std::string_view group_path) {
  if (group_path.empty() || group_path.find('\0') != std::string_view::npos) return std::nullopt;
  // Normalising first folds inner ".." parts away, so looking at the first component is enough:
  // "a/../b" becomes "b" and passes, while "a/../../x" becomes "../x" and is refused.
  const std::filesystem::path relative = std::filesystem::path(group_path).lexically_normal();
  // A root name alone does not make a path absolute: on Windows "C:x" is relative yet names a
  // drive, so it needs its own test.
  if (relative.is_absolute() || relative.has_root_name() || relative.empty() || *relative.begin() == ".." ||
      relative == ".") {
    return std::nullopt;
  }
  return std::filesystem::path(archive_path).parent_path() / relative;
}

int32_t NextWadHelperTag() {
  ArchiveWorld& world = GetArchiveWorld();
  std::scoped_lock lock(world.helper_tag_mutex);
  return ++world.last_helper_tag;
}

WAD::WAD(std::string path, bool big_endian) : path_(std::move(path)), big_endian_(big_endian) {
  // The writer makes no folders: an archive aimed at a missing one is refused, as creating the file would be.
  const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
  // The error_code overload does not throw; a folder that cannot be queried counts as missing. A
  // bare file name has an empty parent and skips the test.
  std::error_code error;
  if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
    Fail(log::Format("cannot create '{}': {}", path_, std::strerror(ENOENT)));
    return;
  }
  file_ = std::make_unique<platform::FileReplacement>(path_);
  if (file_->stream() == nullptr) {
    Fail(log::Format("cannot create '{}': {}", path_, file_->error().message()));
    return;
  }
  // The ID takes bytes 0 to 3 and the size field starts at 4, so the record must be pushed between
  // the two writes. Content therefore begins at 8, which lets position 0 stand for "none" or "not
  // placed" elsewhere.
  PutId("FORM");
  chunks_.push_back(ChunkRecord{position_, 0});
  PutWord(0);
}

// Deleters run while the members still exist. They must not attach or remove anything on this
// writer, because the loop is walking the map.
WAD::~WAD() {
  for (auto& [tag, slot] : attachments_) {
    if (slot.object != nullptr && slot.deleter != nullptr) slot.deleter(slot.object);
  }
}

// Only the first reason is kept, so later consequences never hide the cause. ok() tests for an
// empty error_, so a reason must not be empty.
void WAD::Fail(std::string reason) {
  if (error_.empty()) error_ = std::move(reason);
}

void WAD::Put(const void* bytes, size_t size) {
  if (!ok()) return;
  if (file_ == nullptr) return Fail(std::string(kArchiveFinished));
  // Comparing with the room left, rather than adding size to position_, keeps the sum from
  // overflowing.
  if (static_cast<int64_t>(size) > kMaxArchiveSize - position_) return Fail("the archive would reach 2 GiB");
  if (file_->Write(bytes, size) != size) {
    return Fail(log::Format(kWritingFailed, path_, std::strerror(errno)));
  }
  position_ += static_cast<int64_t>(size);
}

void WAD::PutZeros(int64_t count) {
  static constexpr uint8_t kZeros[256] = {};
  // A count of 600 goes out as 256, 256 and 88; zero or less writes nothing, and a failure ends
  // the loop.
  while (count > 0 && ok()) {
    const int64_t n = count < 256 ? count : 256;
    Put(kZeros, static_cast<size_t>(n));
    count -= n;
  }
}

void WAD::PutWord(uint32_t value) {
  uint8_t b[4];
  // Shifts make the result independent of the host's byte order: 0x01020304 is stored as 04 03 02
  // 01, or as 01 02 03 04 when big-endian.
  for (int i = 0; i < 4; ++i) b[big_endian_ ? 3 - i : i] = static_cast<uint8_t>(value >> (8 * i));
  Put(b, 4);
}

void WAD::PutId(std::string_view id) {
  char c[4];
  for (size_t i = 0; i < 4; ++i) c[big_endian_ ? 3 - i : i] = i < id.size() ? id[i] : ' ';
  Put(c, 4);
}

void WAD::Patch(int64_t at, uint32_t value) {
  if (!ok()) return;
  if (file_ == nullptr) return Fail(std::string(kArchiveFinished));
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[big_endian_ ? 3 - i : i] = static_cast<uint8_t>(value >> (8 * i));
  std::FILE* const stream = file_->stream();
  // position_ is the end of the file and does not change here. Without the second seek the next
  // Put would overwrite what follows the patched word.
  if (std::fseek(stream, static_cast<long>(at), SEEK_SET) != 0 || std::fwrite(b, 1, 4, stream) != 4 ||
      std::fseek(stream, static_cast<long>(position_), SEEK_SET) != 0) {
    Fail(log::Format(kWritingFailed, path_, std::strerror(errno)));
  }
}

void WAD::PatchSize(int64_t size_position) {
  // A size leaves out its own four bytes: a field at 4 with the end at 100 gets 92.
  Patch(size_position, static_cast<uint32_t>(position_ - size_position - 4));
}

void WAD::WriteInt32(int32_t value) { PutWord(static_cast<uint32_t>(value)); }

void WAD::WriteInt16(int16_t value) {
  const auto v = static_cast<uint16_t>(value);
  const uint8_t b[2] = {static_cast<uint8_t>(big_endian_ ? v >> 8 : v & 0xFF),
                        static_cast<uint8_t>(big_endian_ ? v & 0xFF : v >> 8)};
  Put(b, 2);
}

void WAD::WriteFloat(float value) {
  uint32_t bits;
  static_assert(sizeof bits == sizeof value);
  std::memcpy(&bits, &value, sizeof bits);
  PutWord(bits);
}

void WAD::WriteBytes(const void* bytes, size_t size) { Put(bytes, size); }

void WAD::AlignTo(int32_t alignment) {
  if (alignment <= 0 || (alignment & (alignment - 1)) != 0) {
    return Fail(log::Format("alignment {} is not a power of two", alignment));
  }
  // The mask gives the distance to the next boundary: at position 20 with alignment 16 it is 12,
  // and on a boundary it is 0.
  PutZeros(-position_ & (alignment - 1));
}

void WAD::BeginChunk(std::string_view id, int32_t flags, int32_t alignment, int32_t offset) {
  if (!ok()) return;
  if (chunks_.empty()) return Fail("a chunk was begun with no open container");
  if (alignment != -1 && (alignment <= 0 || (alignment & (alignment - 1)) != 0)) {
    return Fail(log::Format("chunk alignment {} is not a power of two", alignment));
  }
  const int64_t mask = alignment == -1 ? kDefaultAlignment - 1 : alignment - 1;
  const int64_t target = offset == -1 ? 0 : offset;
  // A target outside the alignment could never be reached by padding.
  if ((flags & kChunkFlagOffset) != 0 && (target < 0 || target > mask)) {
    return Fail(log::Format("chunk offset {} lies outside its alignment {}", offset, mask + 1));
  }
  PutZeros(-position_ & mask);
  // Position is on a boundary here, so with alignment 16 and offset 4, position 18 goes to 32 and
  // then to 36. Position 20 also ends at 36, though it was already 4 past a boundary.
  if ((flags & kChunkFlagOffset) != 0) PutZeros((target - position_) & mask);
  // The padding belongs to the chunk before, so stepping by sizes lands on this chunk.
  ChunkRecord& top = chunks_.back();
  // This must come before PutId, or the previous chunk's size would count the new ID.
  if (top.open_chunk_size_position != 0) PatchSize(top.open_chunk_size_position);
  PutId(id);
  top.open_chunk_size_position = position_;
  PutWord(0);
}

// Only the constructor opens a container, so the first call closes the whole archive and a later
// BeginChunk fails.
void WAD::EndChunk() {
  if (!ok()) return;
  if (chunks_.empty()) return Fail("a chunk was ended with no open container");
  const ChunkRecord top = chunks_.back();
  if (top.open_chunk_size_position != 0) PatchSize(top.open_chunk_size_position);
  PatchSize(top.size_position);
  chunks_.pop_back();
}

void WAD::WriteStringRef(std::optional<std::string_view> text) {
  if (text) {
    // The record's length counts the bytes before the first NUL, so that is the text stored.
    const std::string_view stored = text->substr(0, text->find('\0'));
    // Equal texts share one entry that gathers all their placeholders. An empty text still gets a
    // record, unlike nullopt.
    strings_[std::string(stored)].push_back(position_);
  }
  PutWord(0);
}

std::vector<int64_t> WAD::WriteOffsetTable(int64_t count) {
  // A failed writer (a file that could not be opened, an earlier misuse) still answers one slot per entry,
  // each ignored by FillOffsetSlot, so that callers walking their records beside the slots never index
  // past them.
  if (!ok()) return std::vector<int64_t>(static_cast<size_t>(std::max<int64_t>(count, 0)), -1);
  // Room is needed for the count word and four bytes per entry. Dividing avoids overflow, and
  // testing before reserve keeps an absurd count from allocating.
  if (count < 0 || count > (kMaxArchiveSize - position_ - 4) / 4) {
    Fail(log::Format("an offset table of {} entries does not fit in the archive", count));
    return {};
  }
  std::vector<int64_t> slots;
  slots.reserve(static_cast<size_t>(count));
  PutWord(static_cast<uint32_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    slots.push_back(position_);
    PutWord(0);
  }
  return slots;
}

void WAD::FillOffsetSlot(int64_t slot) {
  if (!ok()) return;
  // The first slot can start right after the 8-byte header and the last one four bytes before the
  // end. The -1 slots of a failed writer never get this far.
  if (slot < 8 || slot > position_ - 4) return Fail(log::Format("offset slot {} was never written", slot));
  Patch(slot, static_cast<uint32_t>(position_));
}

int64_t WAD::WriteSizeSlot() {
  if (!ok()) return -1;
  const int64_t slot = position_;
  PutWord(0);
  return slot;
}

void WAD::FillSizeSlot(int64_t slot) {
  if (!ok()) return;
  if (slot < 8 || slot > position_ - 4) return Fail(log::Format("size slot {} was never written", slot));
  PatchSize(slot);
}

void WAD::WritePointerTo(const void* object) {
  PointerTarget& target = pointers_[object];
  // A placed object can never be at 0, since the header is there, so 0 safely means a placeholder
  // is needed.
  if (target.position != 0) return PutWord(static_cast<uint32_t>(target.position));
  target.placeholders.push_back(position_);
  PutWord(0);
}

void WAD::DefinePointerTarget(const void* object) {
  PointerTarget& target = pointers_[object];
  target.position = position_;
  // The list is kept, so defining the same object again moves all earlier references to the newer
  // position.
  for (int64_t at : target.placeholders) Patch(at, static_cast<uint32_t>(position_));
}

void WAD::WriteStringTable() {
  BeginChunk("STRG", 0, kDefaultAlignment, -1);
  PutWord(static_cast<uint32_t>(strings_.size()));
  for (const auto& [text, placeholders] : strings_) {
    // References point at the length word, so they are patched before it is written. "abc" takes 8
    // bytes: length 3, the text and a NUL that the length leaves out. References written after
    // this loop are not patched.
    for (int64_t at : placeholders) Patch(at, static_cast<uint32_t>(position_));
    PutWord(static_cast<uint32_t>(text.size()));
    Put(text.data(), text.size());
    PutZeros(1);
  }
}

bool WAD::Finish() {
  if (finished_) {
    Fail("the archive is finished already");
    return false;
  }
  // The table needs the container still open; the EndChunk loop then patches both its size and the
  // archive's.
  WriteStringTable();
  while (!chunks_.empty() && ok()) EndChunk();
  finished_ = true;
  // Buffered bytes reach the disk only here, so a full disk may show only now. A failed archive is dropped
  // with its temporary.
  const std::unique_ptr<platform::FileReplacement> file = std::move(file_);
  if (ok() && file != nullptr) {
    if (const std::error_code error = file->Commit()) Fail(log::Format(kWritingFailed, path_, error.message()));
  }
  return ok();
}

void WAD::Attach(WadAttachment&& slot) {
  WadAttachment& held = attachments_[slot.tag];
  // Attaching the object already held must not delete it.
  if (held.object != nullptr && held.object != slot.object && held.deleter != nullptr) held.deleter(held.object);
  held = slot;
  // Ownership has passed to the writer, so the caller's copy is emptied and cannot delete the
  // object a second time.
  slot = WadAttachment{};
}

void* WAD::GetAttached(int32_t tag) const {
  const auto it = attachments_.find(tag);
  return it != attachments_.end() && it->second.tag == tag ? it->second.object : nullptr;
}

void WAD::RemoveAttached(int32_t tag) {
  const auto it = attachments_.find(tag);
  if (it == attachments_.end()) return;
  const WadAttachment slot = it->second;
  // The slot is erased before the deleter runs, so a lookup of this tag from inside the deleter
  // finds nothing.
  attachments_.erase(it);
  if (slot.object != nullptr && slot.deleter != nullptr) slot.deleter(slot.object);
}

}  // namespace zt
