// Byte buffers: the typed value that crosses a buffer's interface, the buffer kinds and their operations,
// the copy rule every byte transfer shares, and the table that names buffers by id for scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ztval.h"
#include "jobs/async_queue.h"

namespace zt {

// ---- Kinds, data types, seek bases and error codes, as the script constants name them

enum BufferType : int32_t {
  kBufferFixed = 0,
  kBufferGrow = 1,
  kBufferWrap = 2,
  kBufferFast = 3,
  kBufferVBuffer = 4,
};

enum BufferDataType : int32_t {
  kBufferU8 = 1,
  kBufferS8 = 2,
  kBufferU16 = 3,
  kBufferS16 = 4,
  kBufferU32 = 5,
  kBufferS32 = 6,
  kBufferF16 = 7,
  kBufferF32 = 8,
  kBufferF64 = 9,
  kBufferBool = 10,
  kBufferString = 11,
  kBufferU64 = 12,
  kBufferText = 13,
  kBufferErrorRecord = 14,  // a failed read; the payload holds the code as a double
};

enum BufferSeek : int32_t { kBufferSeekStart = 0, kBufferSeekRelative = 1, kBufferSeekEnd = 2 };

inline constexpr int32_t kBufferErrorGeneral = -1;
inline constexpr int32_t kBufferErrorOutOfSpace = -2;
inline constexpr int32_t kBufferErrorPastEnd = -3;  // reads only; no script constant names it
inline constexpr int32_t kBufferErrorInvalidType = -4;

// The bytes a data type moves: 0 for the two texts and every unknown code.
int32_t BufferTypeSize(int32_t type);

// ---- Typed values

// A value on its way into or out of a buffer: numbers as their little-endian bits in the low bytes of
// `bits`, texts as a pointer to their first byte and their byte length (no NUL counted).
struct BufferValue {
  int32_t type = 0;
  int32_t length = 0;
  uint64_t bits = 0;
  const char* text = nullptr;

  static BufferValue Error(int32_t code);
  bool IsError() const { return type == kBufferErrorRecord; }
  int32_t ErrorCode() const;

  // Raises the conversion's error for a value the type cannot take. A text record points into the
  // string, which the caller keeps alive.
  static BufferValue FromValue(int32_t type, ztval value);
  // Undefined for error records and unknown types.
  static ztval ToValue(const BufferValue& value);
};

// binary16 from binary32: ties away from zero, magnitudes from 65520 up become infinity.
uint16_t FloatToHalf(float value);
float HalfToFloat(uint16_t bits);

// ---- Buffers

// A block from the memory manager, freed with it.
struct BufferBlockFree {
  void operator()(uint8_t* block) const;
};
using BufferBlock = std::unique_ptr<uint8_t, BufferBlockFree>;

struct SizedBlock {
  BufferBlock block;
  int32_t length = 0;
};

// The byte buffer. Write and Read align the cursor first; every operation reports failure by its result,
// never by a script error. The table never makes a wrap buffer of size 0, and Resize keeps one above 0.
class IBuffer {
 public:
  // Grow kind, alignment 1, no block: Load and Base64Decode grow it.
  IBuffer();
  // size bytes of zeros at the alignment: the least power of two of at least (alignment AND 511), so that
  // 0 and 1 and 512 all give 1.
  IBuffer(int32_t size, int32_t type, int32_t alignment);
  // Over outside memory: data is the block itself; owned blocks come from the memory manager.
  IBuffer(uint8_t* block, int32_t size, int32_t type, int32_t alignment, bool owns);
  virtual ~IBuffer();
  IBuffer(const IBuffer&) = delete;
  IBuffer& operator=(const IBuffer&) = delete;

  // Slots in order. 0 or an error code.
  virtual int32_t Write(const BufferValue& value);
  virtual int32_t WriteBytes(int32_t type, const void* bytes, int32_t count);
  virtual BufferValue Read(int32_t type);
  virtual int32_t Seek(int32_t base, int32_t offset);
  virtual BufferValue Peek(int32_t offset, int32_t type);
  virtual void Poke(int32_t offset, const BufferValue& value);
  virtual bool Save(std::string_view file_name, int32_t offset, int32_t size);
  virtual bool Load(std::string_view file_name, int32_t source_offset, int32_t size, int32_t dest_offset);
  virtual std::string Base64Encode(int32_t offset, int32_t size);
  virtual bool Base64Decode(std::string_view text, int32_t dest_offset, int32_t size);
  virtual std::string Md5(int32_t offset, int32_t size);
  virtual std::string Sha1(int32_t offset, int32_t size);
  virtual uint32_t Crc32(int32_t offset, int32_t size);
  // The new size; a negative size, or 0 for a wrap buffer, changes nothing.
  virtual int32_t Resize(int32_t new_size);
  virtual void CopyTo(int32_t source_offset, int32_t size, IBuffer* dest, int32_t dest_offset);
  virtual void Fill(int32_t offset, int32_t size, const BufferValue& value, int32_t stride, bool zero_gaps);
  // A zlib stream of the used region at the default level; no block for an empty region.
  virtual SizedBlock Compress(int32_t offset, int32_t size);
  // The used region inflated as one zlib stream; no block when it is not one.
  virtual SizedBlock Decompress();

  // Transfers at the cursor without alignment, as stdio does; the bytes moved.
  int32_t WriteBlock(const void* bytes, int32_t element_size, int32_t count);
  int32_t ReadBlock(void* bytes, int32_t element_size, int32_t count);
  // A null text is written as the one-byte text 0x04.
  int32_t WriteCString(const char* text);
  // The next string value as a memory-manager copy with its NUL, or null when the read failed.
  char* ReadCString();

  uint8_t* raw_block = nullptr;
  uint32_t allocated_size = 0;
  uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t alignment = 1;
  int32_t type = kBufferGrow;
  uint32_t cursor = 0;
  uint32_t used_size = 0;
  int32_t wrap_offset = 0;  // the alignment phase a wrap buffer carries past its end
  bool owns_memory = true;
  int32_t reference_count = 0;  // pins: the table refuses to delete a pinned buffer

 protected:
  void AlignCursor();
  // Brings a cursor at or past a wrap buffer's end back into it, carrying the alignment phase.
  void WrapCursor();
  void RaiseUsed(int64_t end);
  void GrowForAppend(int64_t end);
};

// Kinds 0, 1, 2 and 4.
class Buffer_Standard : public IBuffer {
 public:
  using IBuffer::IBuffer;
};

// A fixed buffer (alignment 1) over bytes it takes over: their storage is its block until a resize moves it.
class Buffer_Bytes : public IBuffer {
 public:
  explicit Buffer_Bytes(std::vector<uint8_t> bytes);
  int32_t Resize(int32_t new_size) override;

 private:
  std::vector<uint8_t> bytes_;
};

// Kind 3: single bytes only, no alignment.
class Buffer_Fast : public IBuffer {
 public:
  using IBuffer::IBuffer;
  int32_t Write(const BufferValue& value) override;
  BufferValue Read(int32_t type) override;
  BufferValue Peek(int32_t offset, int32_t type) override;
  void Poke(int32_t offset, const BufferValue& value) override;
};

// The one copy rule of loads, decodes, buffer copies and vertex copies: the end position, or -1 for a
// missing buffer or source, an empty source, or a destination that cannot take the first byte.
int32_t CopyBytesIntoBuffer(IBuffer* buffer, const uint8_t* source, int32_t source_length, int32_t source_offset,
                            int32_t size, int32_t dest_offset, bool grow, bool dest_wraps, bool source_wraps);
// The same into plain memory, never growing.
int32_t CopyBytesIntoMemory(uint8_t* dest, int32_t dest_length, const uint8_t* source, int32_t source_length,
                            int32_t source_offset, int32_t size, int32_t dest_offset, bool dest_wraps,
                            bool source_wraps);

// ---- The buffer table: ids are slot indexes, the lowest free slot reused first

// Null for an id that names no buffer.
IBuffer* GetBuffer(int32_t id);

namespace BufferTable {
// Raises the unknown-type error for a kind outside 0..4, before taking a slot.
int32_t Create(int32_t size, int32_t type, int32_t alignment);
// Fast buffers copy the block and free it; the others take it over. The used size is the size.
int32_t CreateFromMemory(BufferBlock block, int32_t size, int32_t type, int32_t alignment);
// A fixed buffer of alignment 1 holding exactly the bytes, its used size their size, over their own storage
// when that holds little more than them, else over a copy.
int32_t CreateFixedFromBytes(std::vector<uint8_t> bytes);
int32_t Add(std::unique_ptr<IBuffer> buffer);
// Raises "Cannot delete buffer, it's in use by %d others" for a pinned buffer; nothing for a free id.
void Delete(int32_t id);
// Deletes whatever the pins say.
void Free(int32_t id);
int32_t WriteBytes(int32_t id, const void* bytes, int32_t count);
int32_t WriteValue(int32_t id, int32_t type, ztval value);
// The slots in use, and the slot count (0, then 32, doubling).
int32_t Capacity();
}  // namespace BufferTable

// An async event that owns a buffer of the table: the buffer is deleted once its event has run, or, while
// something still pins it then, by a later retry.
class BufferOwningAsyncEvent final : public AsyncEvent {
 public:
  BufferOwningAsyncEvent(int32_t subtype, CDS_Map* payload, int32_t buffer_id)
      : AsyncEvent(subtype, payload), buffer_id_(buffer_id) {}
  ~BufferOwningAsyncEvent() override;

 private:
  int32_t buffer_id_;
};
// Retries the deletions that waited; the room step runs it before every async poll.
void RetryOwnedBufferDeletions();
// The owned buffers whose deletion waits.
size_t PendingBufferDeletions();

}  // namespace zt
