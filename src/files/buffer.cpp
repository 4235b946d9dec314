// The byte buffer's cursor operations: construction, typed writes and reads with their alignment and wrap
// rules, peek and poke, seek, resize, fill, the block transfers and the fast kind's byte-only versions.
#include "files/buffer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "core/core.h"

namespace zt {
namespace {

// Moves typed values, texts and raw blocks in and out of one memory block, either at a shared
// cursor or at explicit offsets that leave the cursor alone. Write and Read align the cursor
// first, then wrap, grow or refuse at the end according to the buffer's kind; the block transfers
// do not align. Outgoing values pass through BytesOf and PutBytes, and incoming ones are built by
// FromBytes or TextAt. The size bounds every access, while used_size records how far writes have
// reached. Growing can replace the block, so pointers into it, such as the text of a value read
// earlier, must not be kept across a write.
static_assert(std::endian::native == std::endian::little, "values are stored as their native bytes");

// The largest int32, because Resize takes sizes and Seek reports positions in that type.
constexpr int64_t kMaxSize = 0x7FFFFFFF;

// The alignment a request gives: the least power of two of at least (request AND 511); 0 and 1 give 1.
uint32_t AlignmentFor(int32_t requested) {
  // The mask keeps the result between 1 and 512: 300 gives 512, 512 masks to 0 and gives 1, and -1
  // masks to 511 and gives 512.
  const uint32_t masked = static_cast<uint32_t>(requested) & 511u;
  return masked <= 1 ? 1u : std::bit_ceil(masked);
}

uint8_t* AllocBlock(uint64_t bytes) {
  return static_cast<uint8_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
}

uint8_t* AlignUp(uint8_t* block, uint32_t alignment) {
  const auto address = reinterpret_cast<uintptr_t>(block);
  // Address 0x1003 with alignment 16 becomes 0x1010. The mask works only for powers of two, which
  // AlignmentFor guarantees.
  return reinterpret_cast<uint8_t*>((address + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1));
}

int64_t Mod(int64_t value, int64_t modulus) {
  // The remainder takes the sign of the dividend, so -3 modulo 8 comes out as -3 and is moved up
  // to 5. The modulus must be positive.
  const int64_t r = value % modulus;
  return r < 0 ? r + modulus : r;
}

// The bytes a value writes: its payload's low bytes, a text, or a text and its NUL. Texts hand out their
// own pointer; `scratch` holds the payload's bytes.
struct ValueBytes {
  const uint8_t* bytes = nullptr;
  int64_t count = 0;
  bool nul = false;  // one zero byte follows the text

  int64_t total() const { return count + (nul ? 1 : 0); }
  uint8_t At(int64_t i) const { return i < count ? bytes[i] : 0; }
};

bool IsText(int32_t type) { return type == kBufferString || type == kBufferText; }
bool IsOneByte(int32_t type) { return type == kBufferU8 || type == kBufferS8 || type == kBufferBool; }

// The result points at scratch or at the caller's text and copies neither, so both must stay alive
// while it is used.
ValueBytes BytesOf(const BufferValue& value, const uint64_t& scratch) {
  if (IsText(value.type)) {
    // A negative length counts as empty. Only the string kind adds a NUL; the text kind writes its
    // characters alone.
    return {reinterpret_cast<const uint8_t*>(value.text), std::max(value.length, 0), value.type == kBufferString};
  }
  return {reinterpret_cast<const uint8_t*>(&scratch), BufferTypeSize(value.type), false};
}

// Copies the value's bytes from byte `from` of the value to data + at.
void PutBytes(uint8_t* data, int64_t at, const ValueBytes& v, int64_t from, int64_t n) {
  // The part of the range that real bytes cover; what remains is the NUL. For "abc" with its NUL,
  // from 2 and n 2 copy "c" and then set one zero byte.
  const int64_t direct = std::clamp<int64_t>(v.count - from, 0, n);
  if (direct > 0) std::memcpy(data + at, v.bytes + from, static_cast<size_t>(direct));
  if (direct < n) std::memset(data + at + direct, 0, static_cast<size_t>(n - direct));
}

BufferValue FromBytes(int32_t type, const uint8_t* bytes) {
  BufferValue value;
  value.type = type;
  // Only the low bytes are filled and signed kinds are not extended: an s8 of -1 puts just 0xFF in
  // the low byte.
  std::memcpy(&value.bits, bytes, static_cast<size_t>(BufferTypeSize(type)));
  return value;
}

// The text is not copied: it points into the buffer and lasts only while those bytes do. Without a
// NUL in the given room it runs to the end, so readers must go by length and not look for a
// terminator.
BufferValue TextAt(int32_t type, const uint8_t* start, int64_t room) {
  const void* nul = std::memchr(start, 0, static_cast<size_t>(room));
  BufferValue value;
  value.type = type;
  value.length = static_cast<int32_t>(nul ? static_cast<const uint8_t*>(nul) - start : room);
  value.text = reinterpret_cast<const char*>(start);
  return value;
}

}  // namespace

void BufferBlockFree::operator()(uint8_t* block) const { MemoryManager::Free(block); }

// Texts and unknown types give 0, so callers handle texts before asking. The largest answer, 8, is
// what the local arrays in Read and Peek are sized for.
int32_t BufferTypeSize(int32_t type) {
  switch (type) {
    case kBufferU8: case kBufferS8: case kBufferBool: return 1;
    case kBufferU16: case kBufferS16: case kBufferF16: return 2;
    case kBufferU32: case kBufferS32: case kBufferF32: return 4;
    case kBufferF64: case kBufferU64: return 8;
    default: return 0;
  }
}

BufferValue BufferValue::Error(int32_t code) {
  BufferValue value;
  value.type = kBufferErrorRecord;
  // The code is kept as the bit pattern of a double, so it must be read through ErrorCode; bits
  // taken as an integer is a different number.
  value.bits = std::bit_cast<uint64_t>(static_cast<double>(code));
  return value;
}

int32_t BufferValue::ErrorCode() const { return static_cast<int32_t>(std::bit_cast<double>(bits)); }

// ---- Construction

IBuffer::IBuffer() = default;

IBuffer::IBuffer(int32_t size_bytes, int32_t kind, int32_t requested_alignment)
    : alignment(AlignmentFor(requested_alignment)), type(kind) {
  const uint32_t bytes = static_cast<uint32_t>(std::max(size_bytes, 0));
  // The extra alignment bytes leave room to move the start up: 100 bytes at alignment 16 take 116.
  // raw_block stays the pointer to free, while data is where the contents begin.
  raw_block = AllocBlock(uint64_t{bytes} + alignment);
  allocated_size = bytes + alignment;
  data = AlignUp(raw_block, alignment);
  size = bytes;
}

// Takes the block as it is, without moving its start to an aligned address; the alignment then
// governs cursor offsets only. With owns set, the block must come from MemoryManager, since the
// destructor frees it there.
IBuffer::IBuffer(uint8_t* block, int32_t size_bytes, int32_t kind, int32_t requested_alignment, bool owns)
    : raw_block(block),
      allocated_size(static_cast<uint32_t>(std::max(size_bytes, 0))),
      data(block),
      size(static_cast<uint32_t>(std::max(size_bytes, 0))),
      alignment(AlignmentFor(requested_alignment)),
      type(kind),
      owns_memory(owns) {}

Buffer_Bytes::Buffer_Bytes(std::vector<uint8_t> bytes)
    : IBuffer(nullptr, static_cast<int32_t>(bytes.size()), kBufferFixed, 1, false), bytes_(std::move(bytes)) {
  // The base is constructed before bytes_, so it first gets null, and the size is read before the
  // move empties the parameter. The pointers can be set only now that the vector is in place.
  raw_block = data = bytes_.data();
  used_size = size;
}

int32_t Buffer_Bytes::Resize(int32_t new_size) {
  // A refused resize leaves raw_block on the vector, which must then stay; only a real move lets
  // the vector go.
  const int32_t result = IBuffer::Resize(new_size);
  // The bytes were copied into the new block.
  if (raw_block != bytes_.data()) std::vector<uint8_t>().swap(bytes_);
  return result;
}

IBuffer::~IBuffer() {
  // Borrowed memory is left to its owner. In a Buffer_Bytes that was not resized, the vector has
  // already released the bytes by this point.
  if (owns_memory) MemoryManager::Free(raw_block);
  raw_block = data = nullptr;
  size = used_size = 0;
}

// ---- Cursor rules

// Counted from the logical start of a wrap buffer's stream, so values keep their alignment across passes.
void IBuffer::AlignCursor() {
  const int64_t a = alignment;
  // With alignment 4, cursor 5 and wrap_offset 2, stream position 7 rounds up to 8, which is
  // cursor 6. The result may lie past the size, so callers check the bounds afterwards.
  const int64_t aligned = ((int64_t{cursor} + wrap_offset + a - 1) & ~(a - 1)) - wrap_offset;
  cursor = static_cast<uint32_t>(std::clamp<int64_t>(aligned, 0, UINT32_MAX));
}

// Every pass over the end moves the phase on by the size; done in one step however many passes it takes.
void IBuffer::WrapCursor() {
  if (size == 0 || cursor < size) return;
  // Size 10, alignment 4 and cursor 13 give one pass, cursor 3 and phase 2. Aligning then yields
  // 6, the place of stream position 16, just as 13 would round up in an endless stream.
  const int64_t passes = cursor / size;
  cursor -= static_cast<uint32_t>(passes * size);
  wrap_offset = static_cast<int32_t>(Mod(wrap_offset + passes * size, alignment));
}

void IBuffer::RaiseUsed(int64_t end) {
  // The mark moves forward to the end of a write but not beyond the size; writing earlier bytes
  // again does not lower it.
  used_size = static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(used_size, end), size));
}

// ---- Slot 0

int32_t IBuffer::Write(const BufferValue& value) {
  AlignCursor();
  // Checked after aligning, which may itself have pushed the cursor over the end. A growing buffer
  // goes on and is enlarged below; an empty wrap buffer has no start to return to and is refused.
  if (cursor >= size) {
    if (type == kBufferWrap && size > 0) {
      WrapCursor();
    } else if (type != kBufferGrow) {
      return kBufferErrorOutOfSpace;
    }
  }
  // These refusals come after the cursor was aligned or wrapped, so it may have moved although no
  // byte was written.
  if (value.type < kBufferU8 || value.type > kBufferText) return kBufferErrorGeneral;
  if (IsText(value.type) && value.text == nullptr) return kBufferErrorGeneral;
  const uint64_t scratch = value.bits;
  const ValueBytes v = BytesOf(value, scratch);
  const int64_t n = v.total();
  const int64_t at = cursor;
  // Fast path: the value fits where the cursor stands.
  if (at + n <= size) {
    PutBytes(data, at, v, 0, n);
    cursor = static_cast<uint32_t>(at + n);
    RaiseUsed(cursor);
    // Other values, texts included, that end exactly at the size leave the cursor there, and the
    // next Write or Read wraps it.
    if (type == kBufferWrap && IsOneByte(value.type)) WrapCursor();
    return 0;
  }
  if (type == kBufferWrap) {
    // The value is split at the end: with size 8 and cursor 6, a 4-byte value puts two bytes at 6
    // and two at 0, leaving the cursor at 2.
    int64_t done = size - at;
    PutBytes(data, at, v, 0, done);
    used_size = size;
    cursor = size;
    WrapCursor();
    // A value longer than the buffer overwrites it pass after pass. Setting the cursor to the size
    // each time lets WrapCursor count the pass in the phase.
    while (n - done > size) {
      PutBytes(data, 0, v, done, size);
      done += size;
      cursor = size;
      WrapCursor();
    }
    PutBytes(data, 0, v, done, n - done);
    cursor = static_cast<uint32_t>(n - done);
    // A last piece that fills the buffer exactly leaves the cursor at the size, and this brings it
    // back to 0.
    WrapCursor();
    return 0;
  }
  if (type != kBufferGrow) return kBufferErrorOutOfSpace;
  if (at + n > kMaxSize) return kBufferErrorOutOfSpace;
  int64_t grown = size;
  // Doubles until the value fits: size 10 with 16 bytes at cursor 8 needs 24 and goes 20, then 40.
  // The first step to 1 lets an empty buffer start doubling.
  do {
    grown = grown == 0 ? 1 : grown * 2;
  } while (grown < at + n);
  Resize(static_cast<int32_t>(std::min(grown, kMaxSize)));
  // Uses the position saved before Resize, which may put the cursor back to 0 and which replaces
  // data.
  PutBytes(data, at, v, 0, n);
  cursor = static_cast<uint32_t>(at + n);
  RaiseUsed(cursor);
  return 0;
}

// ---- Slot 1

int32_t IBuffer::WriteBytes(int32_t kind, const void* bytes, int32_t count) {
  if (kind != kBufferU8) return kBufferErrorInvalidType;
  if (count < 0 || (bytes == nullptr && count > 0)) return kBufferErrorGeneral;
  const int64_t end = int64_t{cursor} + count;
  // The bytes go in whole or not at all. A wrap buffer refuses here too, where Write would
  // continue from its start.
  if (end > size) {
    if (type != kBufferGrow || end > kMaxSize) return kBufferErrorOutOfSpace;
    Resize(static_cast<int32_t>(std::max<int64_t>(size == 0 ? 1 : int64_t{size} * 2, end)));
  }
  if (count > 0) std::memcpy(data + cursor, bytes, static_cast<size_t>(count));
  cursor = static_cast<uint32_t>(end);
  RaiseUsed(end);
  return 0;
}

// ---- Slot 2

BufferValue IBuffer::Read(int32_t kind) {
  AlignCursor();
  if (cursor >= size) {
    if (type != kBufferWrap || size == 0) return BufferValue::Error(kBufferErrorPastEnd);
    WrapCursor();
  }
  if (kind < kBufferU8 || kind > kBufferText) return BufferValue::Error(kBufferErrorGeneral);
  if (IsText(kind)) {
    // A text never runs on from the start; without a NUL the cursor stands one past the end.
    const BufferValue text = TextAt(kind, data + cursor, size - cursor);
    cursor += static_cast<uint32_t>(text.length) + 1;
    if (type == kBufferWrap) WrapCursor();
    return text;
  }
  const int64_t n = BufferTypeSize(kind);
  if (int64_t{cursor} + n <= size) {
    const BufferValue value = FromBytes(kind, data + cursor);
    cursor += static_cast<uint32_t>(n);
    if (type == kBufferWrap && n == 1) WrapCursor();
    return value;
  }
  if (type != kBufferWrap) return BufferValue::Error(kBufferErrorPastEnd);
  // The value straddles the end, so it is gathered byte by byte. In a buffer smaller than the
  // value, the same bytes are read again on later passes.
  uint8_t bytes[8];
  for (int64_t i = 0; i < n; ++i) {
    bytes[i] = data[cursor];
    ++cursor;
    WrapCursor();
  }
  return FromBytes(kind, bytes);
}

// ---- Slot 3

int32_t IBuffer::Seek(int32_t base, int32_t offset) {
  switch (base) {
    case kBufferSeekStart:
      cursor = static_cast<uint32_t>(std::max(offset, 0));
      // An absolute seek starts a new stream, so alignment counts from byte 0 again.
      wrap_offset = 0;
      break;
    case kBufferSeekEnd:
      // The offset counts back from the end: size 10 and offset 3 give 7. More than the size gives
      // 0, and a negative offset gives the end itself.
      cursor = int64_t{offset} > int64_t{size} ? 0 : size - static_cast<uint32_t>(std::max(offset, 0));
      wrap_offset = 0;
      break;
    case kBufferSeekRelative: {
      int64_t position = int64_t{cursor} + offset;
      if (type == kBufferWrap && size > 0) {
        if (position < 0) {
          // Each pass back over the start moves the phase back by the size.
          const int64_t passes = (-position + size - 1) / size;
          position += passes * size;
          // The size is reduced by the alignment before multiplying, which keeps the product
          // small; Mod then brings the phase back to between 0 and alignment - 1.
          wrap_offset = static_cast<int32_t>(Mod(wrap_offset - passes * Mod(size, alignment), alignment));
        }
        cursor = static_cast<uint32_t>(std::min<int64_t>(position, UINT32_MAX));
        WrapCursor();
      } else {
        // Kept within what a script can be told.
        cursor = static_cast<uint32_t>(std::clamp<int64_t>(position, 0, kMaxSize));
      }
      break;
    }
    // An unknown base moves nothing, and the call reports the current position.
    default:
      break;
  }
  return static_cast<int32_t>(cursor);
}

// ---- Slots 4 and 5

BufferValue IBuffer::Peek(int32_t offset, int32_t kind) {
  // The offset is used as given, without alignment.
  if (offset < 0) return BufferValue::Error(kBufferErrorGeneral);
  int64_t at = offset;
  if (at >= size) {
    if (type != kBufferWrap || size == 0) return BufferValue::Error(kBufferErrorPastEnd);
    at %= size;
  }
  if (kind < kBufferU8 || kind > kBufferText) return BufferValue::Error(kBufferErrorGeneral);
  // A text stops at the physical end even in a wrap buffer, whereas a number may continue from the
  // start.
  if (IsText(kind)) return TextAt(kind, data + at, size - at);
  const int64_t n = BufferTypeSize(kind);
  if (at + n <= size) return FromBytes(kind, data + at);
  if (type != kBufferWrap) return BufferValue::Error(kBufferErrorPastEnd);
  uint8_t bytes[8];
  for (int64_t i = 0; i < n; ++i) bytes[i] = data[(at + i) % size];
  return FromBytes(kind, bytes);
}

void IBuffer::Poke(int32_t offset, const BufferValue& value) {
  if (offset < 0 || value.type < kBufferU8 || value.type > kBufferText) return;
  if (IsText(value.type) && value.text == nullptr) return;
  int64_t at = offset;
  if (at >= size) {
    // Poke does not enlarge a buffer, a growing one included, and a refusal is silent.
    if (type != kBufferWrap || size == 0) return;
    at %= size;
  }
  const uint64_t scratch = value.bits;
  const ValueBytes v = BytesOf(value, scratch);
  const int64_t n = v.total();
  if (at + n <= size) {
    PutBytes(data, at, v, 0, n);
    RaiseUsed(at + n);
    return;
  }
  // Outside wrap buffers, a value that would cross the end is dropped whole, leaving no partial
  // bytes.
  if (type != kBufferWrap) return;
  // Pieces that continue from byte 0; a value longer than the buffer leaves its last bytes.
  int64_t done = 0;
  while (done < n) {
    const int64_t piece = std::min<int64_t>(n - done, size - at);
    PutBytes(data, at, v, done, piece);
    done += piece;
    at = 0;
  }
  // Getting here means the value reached the last byte.
  used_size = size;
}

// ---- Slot 13

int32_t IBuffer::Resize(int32_t new_size) {
  // A refused size changes nothing and returns the current one, so callers can tell by comparing
  // the result with what they asked for.
  if (new_size < 0 || (type == kBufferWrap && new_size == 0)) return static_cast<int32_t>(size);
  const uint32_t bytes = static_cast<uint32_t>(new_size);
  uint8_t* block = AllocBlock(uint64_t{bytes} + alignment);
  uint8_t* aligned = AlignUp(block, alignment);
  // Must come before the old block is freed. The shorter of the two sizes is copied, so shrinking
  // cuts the tail.
  if (data != nullptr) std::memcpy(aligned, data, std::min(size, bytes));
  if (owns_memory) MemoryManager::Free(raw_block);
  raw_block = block;
  data = aligned;
  // The new block comes from MemoryManager, so even a buffer that began on borrowed memory must
  // free it from now on.
  owns_memory = true;
  allocated_size = bytes + alignment;
  size = bytes;
  // A cursor that no longer lies inside the buffer returns to the start with a fresh phase, so
  // callers that need their position must save it.
  if (cursor >= size) {
    cursor = 0;
    wrap_offset = 0;
  }
  used_size = std::min(std::max(used_size, cursor), size);
  return new_size;
}

// ---- Slot 14

void IBuffer::CopyTo(int32_t source_offset, int32_t count, IBuffer* dest, int32_t dest_offset) {
  if (dest == nullptr) return;
  CopyBytesIntoBuffer(dest, data, static_cast<int32_t>(size), source_offset, count, dest_offset,
                      dest->type == kBufferGrow || dest->size == 0, dest->type == kBufferWrap, type == kBufferWrap);
}

// ---- Slot 15

// Values at the fill's positions (aligned offsets, or every stride bytes), the gaps zeroed on request; a
// tail too short for one more value is left as it was.
void IBuffer::Fill(int32_t offset, int32_t count, const BufferValue& value, int32_t stride, bool zero_gaps) {
  if (size == 0 || value.type < kBufferU8 || value.type > kBufferText) return;
  if (IsText(value.type) && value.text == nullptr) return;
  const uint64_t scratch = value.bits;
  const ValueBytes v = BytesOf(value, scratch);
  int64_t element = v.total();
  // A negative count means one full buffer length.
  int64_t region = count < 0 ? int64_t{size} : count;
  int64_t position = offset;
  const bool wraps = type == kBufferWrap;
  if (wraps) {
    // A negative offset counts back from the end: -3 in a buffer of 10 starts at 7.
    position = Mod(position, size);
  } else {
    if (offset < 0 || position >= size) return;
    region = std::min<int64_t>(region, size - position);
  }
  if (region <= 0 || element <= 0) return;
  const int64_t a = alignment;
  bool value_phase;
  if (stride >= 1) {
    // A stride shorter than the value cuts it, so values do not overlap: stride 2 keeps the first
    // two bytes of a 4-byte value.
    element = std::min<int64_t>(element, stride);
    value_phase = element <= region;
  } else {
    // Without a stride, an unaligned start begins with a gap up to the first aligned position.
    value_phase = position % a == 0 && element <= region;
  }
  const int64_t end = position + region;
  // Every stream byte lands at its position modulo the size, so once the first value is down, a wrapping
  // fill longer than one pass keeps only its last pass: whole periods before it are skipped.
  const int64_t period = stride >= 1 ? stride : ((element + a - 1) / a) * a;
  const auto put = [&](int64_t at, int64_t from, int64_t n) {
    // Splits the run wherever it meets the physical end. Outside wrap buffers the region was
    // already clipped, so one piece is enough.
    while (n > 0) {
      const int64_t here = at % size;
      const int64_t piece = std::min<int64_t>(n, size - here);
      PutBytes(data, here, v, from, piece);
      RaiseUsed(here + piece);
      at += piece;
      from += piece;
      n -= piece;
    }
  };
  const auto zero = [&](int64_t at, int64_t n) {
    while (n > 0) {
      const int64_t here = at % size;
      const int64_t piece = std::min<int64_t>(n, size - here);
      // Gaps left unzeroed keep their old bytes but still count as used.
      if (zero_gaps) std::memset(data + here, 0, static_cast<size_t>(piece));
      RaiseUsed(here + piece);
      at += piece;
      n -= piece;
    }
  };
  int64_t done = 0;
  int64_t last_value = position;
  bool skipped = false;
  while (done < region) {
    if (value_phase) {
      // Allowed only when gaps are zeroed: otherwise values from earlier passes would show through
      // the gaps of the last one and could not be left out.
      if (wraps && zero_gaps && !skipped && region - done > 2 * (int64_t{size} + period)) {
        // With size 10, period 4 and 100 bytes to go, 21 periods or 84 bytes are skipped. The 16
        // left still cover the buffer and one period, and whole periods keep the pattern in step.
        const int64_t periods = (region - done - int64_t{size} - period) / period;
        position += periods * period;
        done += periods * period;
        skipped = true;
      }
      last_value = position;
      put(position, 0, element);
      position += element;
      done += element;
    } else {
      // A stride is measured from the start of the last value, not from its end: stride 5 after a
      // value at 20 leads to 25, whatever the value's length.
      const int64_t next =
          std::min(end, stride >= 1 ? last_value + stride : ((position + a - 1) / a) * a);
      const int64_t gap = std::max<int64_t>(next - position, 0);
      zero(position, gap);
      done += gap;
      // With region 10, element 4 and alignment 4, values go to 0 and 4; one at 8 would need 12
      // bytes, so the fill stops.
      if (done + element > region) break;
      position = next;
    }
    value_phase = !value_phase;
  }
}

// ---- Block transfers

int32_t IBuffer::WriteBlock(const void* bytes, int32_t element_size, int32_t count) {
  if (bytes == nullptr) return 0;
  // Computed in 64 bits, since the product of two int32 values can exceed their range.
  const int64_t n = int64_t{element_size} * count;
  if (n <= 0) {
    // An empty block still marks everything before the cursor as used.
    RaiseUsed(cursor);
    return 0;
  }
  const auto* in = static_cast<const uint8_t*>(bytes);
  if (type == kBufferGrow) {
    const int64_t end = int64_t{cursor} + n;
    if (end > kMaxSize) return 0;
    if (end > size) GrowForAppend(end);
    std::memcpy(data + cursor, in, static_cast<size_t>(n));
    cursor = static_cast<uint32_t>(end);
    RaiseUsed(end);
    return static_cast<int32_t>(std::min<int64_t>(n, kMaxSize));
  }
  if (size == 0) return 0;
  if (type == kBufferWrap) {
    int64_t at = cursor % size;
    for (int64_t done = 0; done < n;) {
      // With size 10 and cursor 8, five bytes go two to 8 and three to 0, and the cursor ends at
      // 3.
      const int64_t piece = std::min<int64_t>(n - done, size - at);
      std::memcpy(data + at, in + done, static_cast<size_t>(piece));
      RaiseUsed(at + piece);
      done += piece;
      at = (at + piece) % size;
    }
    cursor = static_cast<uint32_t>(at);
    return static_cast<int32_t>(std::min<int64_t>(n, kMaxSize));
  }
  if (cursor >= size) return 0;
  // Other kinds take what fits and report it: 5 bytes at cursor 7 of 10 write 3. Callers must
  // compare the count, as no error code is returned.
  const int64_t written = std::min<int64_t>(n, size - cursor);
  std::memcpy(data + cursor, in, static_cast<size_t>(written));
  cursor += static_cast<uint32_t>(written);
  RaiseUsed(cursor);
  return static_cast<int32_t>(written);
}

// The size becomes exactly end, but the block at least doubles when it must move, so that a run of small
// appends (a file written line by line) costs linear time. Bytes past the size are zero until written.
void IBuffer::GrowForAppend(int64_t end) {
  // The block can be kept only if it has the alignment slack beyond end and data sits at its
  // aligned start, as Resize lays it out; an adopted block may meet neither condition.
  if (end + alignment > allocated_size || data != AlignUp(raw_block, alignment)) {
    const int64_t room = std::min(std::max(end, int64_t{size} * 2), kMaxSize);
    const uint32_t kept_cursor = cursor;
    Resize(static_cast<int32_t>(room));
    cursor = kept_cursor;
  }
  // Going from 100 to 101 bytes makes room for 200, yet the size becomes 101; appends up to 200
  // then only move this number.
  size = static_cast<uint32_t>(end);
}

int32_t IBuffer::ReadBlock(void* bytes, int32_t element_size, int32_t count) {
  const int64_t n = int64_t{element_size} * count;
  if (bytes == nullptr || n <= 0 || size == 0) return 0;
  auto* out = static_cast<uint8_t*>(bytes);
  if (type == kBufferWrap) {
    int64_t at = cursor % size;
    // A request longer than the buffer goes round again, so the caller gets the full count with
    // bytes repeated.
    for (int64_t done = 0; done < n;) {
      const int64_t piece = std::min<int64_t>(n - done, size - at);
      std::memcpy(out + done, data + at, static_cast<size_t>(piece));
      done += piece;
      at = (at + piece) % size;
    }
    cursor = static_cast<uint32_t>(at);
    return static_cast<int32_t>(std::min<int64_t>(n, kMaxSize));
  }
  if (cursor >= size) return 0;
  const int64_t taken = std::min<int64_t>(n, size - cursor);
  std::memcpy(out, data + cursor, static_cast<size_t>(taken));
  cursor += static_cast<uint32_t>(taken);
  return static_cast<int32_t>(taken);
}

int32_t IBuffer::WriteCString(const char* text) {
  static constexpr char kNullText[] = "\x04";
  BufferValue value;
  value.type = kBufferString;
  // Write refuses a text without a pointer, so null is replaced by a fixed one-byte text and still
  // takes up a string in the stream.
  value.text = text != nullptr ? text : kNullText;
  value.length = static_cast<int32_t>(std::strlen(value.text));
  return Write(value);
}

char* IBuffer::ReadCString() {
  const BufferValue value = Read(kBufferString);
  if (value.IsError()) return nullptr;
  // The caller owns the copy and releases it through MemoryManager. The extra byte is for the NUL,
  // so an empty text still gives a block, while null means the read failed.
  auto* copy = static_cast<char*>(MemoryManager::Alloc(static_cast<uint64_t>(value.length) + 1, __FILE__, __LINE__, true));
  if (value.length > 0) std::memcpy(copy, value.text, static_cast<size_t>(value.length));
  return copy;
}

// ---- The fast kind: bytes only

int32_t Buffer_Fast::Write(const BufferValue& value) {
  if (value.type != kBufferU8) return kBufferErrorInvalidType;
  if (cursor >= size) return kBufferErrorOutOfSpace;
  // Keeps the low byte only: 300 is stored as 44. This kind neither aligns nor wraps, and it does
  // not grow.
  data[cursor] = static_cast<uint8_t>(value.bits);
  if (cursor >= used_size) used_size = cursor + 1;
  ++cursor;
  return 0;
}

BufferValue Buffer_Fast::Read(int32_t kind) {
  if (kind != kBufferU8) return BufferValue::Error(kBufferErrorInvalidType);
  // Reading at the end reports the out-of-space code here, not the past-end code that
  // IBuffer::Read gives.
  if (cursor >= size) return BufferValue::Error(kBufferErrorOutOfSpace);
  BufferValue value;
  value.type = kBufferU8;
  value.bits = data[cursor++];
  return value;
}

// Never an error record: a refused peek reads as the number 0.
BufferValue Buffer_Fast::Peek(int32_t offset, int32_t kind) {
  BufferValue value;
  if (kind != kBufferU8 || offset < 0 || static_cast<uint32_t>(offset) >= size) {
    value.type = kBufferF64;
    return value;
  }
  value.type = kBufferU8;
  value.bits = data[offset];
  return value;
}

void Buffer_Fast::Poke(int32_t offset, const BufferValue& value) {
  // The negative test has to precede the unsigned comparison, and a refused poke leaves no sign.
  if (offset < 0 || value.type != kBufferU8 || static_cast<uint32_t>(offset) >= size) return;
  data[offset] = static_cast<uint8_t>(value.bits);
  if (static_cast<uint32_t>(offset) >= used_size) used_size = static_cast<uint32_t>(offset) + 1;
}

}  // namespace zt
