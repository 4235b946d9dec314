// The byte stream's blocks come from the memory manager, whose growth zero-fills, so bytes never written read
// as 0. Inflation feeds zlib at most 16 KiB at a time into a 16 KiB chunk on the stack.
#include "stdlib/support_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/core.h"

namespace zt {
namespace {

// Moves raw bytes, typed numbers, length-prefixed text and hexadecimal text through one block of
// memory and one position. Writes go through Write, which has Reserve make room before copying;
// integer reads ask Holds first and then assemble the value byte by byte, so the layout does not
// depend on the host's byte order. Release lets go of a block, and external_ decides whether that
// also frees it. Inflate wraps its input in a second stream and has InflateInto append the decoded
// chunks to a third through the same Write.
constexpr int64_t kInflateChunk = 16384;
constexpr char kHexDigits[] = "0123456789ABCDEF";

int32_t HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

voidpf ZlibAlloc(voidpf, uInt items, uInt size) {
  // Widening before the multiplication keeps the product of two 32-bit counts from wrapping.
  return MemoryManager::Alloc(static_cast<uint64_t>(items) * size, __FILE__, __LINE__, true);
}
void ZlibFree(voidpf, voidpf block) { MemoryManager::Free(block); }

// 0 at the stream's end; zlib's code for a failure, -3 when the input ends first, -1 when output cannot grow.
int32_t InflateInto(SupportStream& view, SupportStream& output) {
  // Zeroed because inflateInit reads next_in, avail_in and opaque, so they must hold defined
  // values before the call.
  z_stream z{};
  z.zalloc = ZlibAlloc;
  z.zfree = ZlibFree;
  if (const int started = inflateInit(&z); started != Z_OK) return started;
  uint8_t chunk[kInflateChunk];
  const uint8_t* input = view.data();
  int64_t left = view.capacity();
  for (;;) {
    // Reached again only when the input fed so far did not finish the stream. A 20000-byte record
    // is fed as 16384 and then 3616 bytes; if the end has not come by then, the third round finds
    // nothing left and fails. An empty view fails on the first round.
    if (left <= 0) {
      inflateEnd(&z);
      return Z_DATA_ERROR;
    }
    const int64_t taken = std::min(left, kInflateChunk);
    // The cast only satisfies zlib's non-const field; inflate reads its input and does not write
    // it.
    z.next_in = const_cast<Bytef*>(input);
    z.avail_in = static_cast<uInt>(taken);
    input += taken;
    left -= taken;
    int result = Z_OK;
    do {
      z.next_out = chunk;
      z.avail_out = static_cast<uInt>(kInflateChunk);
      result = inflate(&z, Z_NO_FLUSH);
      // Z_NEED_DICT is a positive code that the error test below would let through. No dictionary
      // is ever supplied, so it has to count as a failure.
      if (result == Z_NEED_DICT) result = Z_DATA_ERROR;
      // Z_BUF_ERROR is left out on purpose: it also occurs when the previous call filled the chunk
      // exactly and nothing more was pending. The chunk then stays empty, the inner loop ends and
      // the next input is fed.
      if (result == Z_MEM_ERROR || result == Z_DATA_ERROR || result == Z_STREAM_ERROR) {
        inflateEnd(&z);
        return result;
      }
      const int64_t produced = kInflateChunk - z.avail_out;
      if (produced > 0 && output.Write(chunk, produced) != produced) {
        inflateEnd(&z);
        return -1;
      }
      // A full chunk means more output may be pending for the same input.
    } while (result != Z_STREAM_END && z.avail_out == 0);
    if (result == Z_STREAM_END) {
      inflateEnd(&z);
      return 0;
    }
  }
}

}  // namespace

SupportStream::SupportStream(int64_t capacity) {
  if (capacity > 0) {
    data_ = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint64_t>(capacity), __FILE__, __LINE__, true));
    // The capacity is set only for a real block, so a failed allocation leaves an empty stream and
    // not a null pointer with a size.
    if (data_ != nullptr) capacity_ = capacity;
  }
}

SupportStream SupportStream::View(uint8_t* data, int64_t capacity) {
  SupportStream view;
  view.external_ = true;
  view.data_ = data;
  view.capacity_ = data != nullptr && capacity > 0 ? capacity : 0;
  return view;
}

SupportStream::SupportStream(SupportStream&& other) noexcept
    : external_(other.external_), capacity_(other.capacity_), position_(other.position_), data_(other.data_) {
  // The source must forget the block, or both destructors would free it.
  other.external_ = false;
  other.capacity_ = 0;
  other.position_ = 0;
  other.data_ = nullptr;
}

SupportStream& SupportStream::operator=(SupportStream&& other) noexcept {
  if (this != &other) {
    Release();
    external_ = std::exchange(other.external_, false);
    capacity_ = std::exchange(other.capacity_, 0);
    position_ = std::exchange(other.position_, 0);
    data_ = std::exchange(other.data_, nullptr);
  }
  return *this;
}

SupportStream::~SupportStream() { Release(); }

// Leaves position_ and external_ as they were; a caller that goes on using the stream sets them
// itself.
void SupportStream::Release() {
  if (!external_) MemoryManager::Free(data_);
  data_ = nullptr;
  capacity_ = 0;
}

bool SupportStream::Reserve(int64_t n) {
  if (position_ < 0 || n <= 0) return false;
  // A position beyond the capacity makes the difference negative, so it falls through to growth.
  if (capacity_ - position_ >= n) return true;
  if (position_ > INT64_MAX - n) return false;
  // With capacity 16, position 10 and n 10, only 6 bytes are free and the result is max(32, 20) =
  // 32. After a seek to 100, n 4 gives 104. The halved test keeps the doubling from overflowing.
  const int64_t wanted = std::max(capacity_ > INT64_MAX / 2 ? INT64_MAX : 2 * capacity_, position_ + n);
  if (external_) {
    // A view never grows in place: the bytes move to a block of the stream's own.
    auto* owned = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint64_t>(wanted), __FILE__, __LINE__, true));
    if (owned == nullptr) return false;
    if (capacity_ > 0) std::memcpy(owned, data_, static_cast<size_t>(capacity_));
    // From here on writes no longer reach the viewed memory, which is left to its owner.
    data_ = owned;
    external_ = false;
  } else {
    auto* grown = static_cast<uint8_t*>(
        MemoryManager::Realloc(data_, static_cast<uint64_t>(capacity_), static_cast<uint64_t>(wanted), __FILE__));
    if (grown == nullptr) return false;
    data_ = grown;
  }
  capacity_ = wanted;
  return true;
}

// Comparing the difference avoids the overflow that position_ + n could cause.
bool SupportStream::Holds(int64_t n) const { return position_ >= 0 && position_ < capacity_ && capacity_ - position_ >= n; }

int64_t SupportStream::Write(const void* bytes, int64_t n) {
  if (bytes == nullptr || n <= 0 || !Reserve(n)) return 0;
  std::memcpy(data_ + position_, bytes, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t SupportStream::Read(void* bytes, int64_t n) {
  if (bytes == nullptr || position_ < 0 || position_ >= capacity_) return 0;
  n = std::min(n, capacity_ - position_);
  if (n <= 0) return 0;
  std::memcpy(bytes, data_ + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

// A position past the capacity is legal: reads there yield nothing, and the next Write grows the
// block to reach it. With capacity 8, offset -4 from base 2 lands on 4.
int64_t SupportStream::Seek(int64_t offset, int32_t base) {
  switch (base) {
    case 0: position_ = offset; break;
    case 1: position_ += offset; break;
    case 2: position_ = capacity_ + offset; break;
    default: break;
  }
  return position_;
}

void SupportStream::WriteInt32(int32_t value) {
  uint8_t bytes[4];
  // Low byte first: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  Write(bytes, 4);
}

void SupportStream::WriteInt64(int64_t value) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
  Write(bytes, 8);
}

void SupportStream::WriteDouble(double value) {
  uint64_t bits = 0;
  // Copying the bits keeps negative zero and NaN payloads intact.
  std::memcpy(&bits, &value, 8);
  WriteInt64(static_cast<int64_t>(bits));
}

int32_t SupportStream::ReadInt32() {
  if (!Holds(4)) return 0;
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(data_[position_ + i]) << (8 * i);
  position_ += 4;
  return static_cast<int32_t>(value);
}

int64_t SupportStream::ReadInt64() {
  if (!Holds(8)) return 0;
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(data_[position_ + i]) << (8 * i);
  position_ += 8;
  return static_cast<int64_t>(value);
}

double SupportStream::ReadDouble() {
  const uint64_t bits = static_cast<uint64_t>(ReadInt64());
  double value = 0;
  std::memcpy(&value, &bits, 8);
  return value;
}

void SupportStream::WriteString(const char* text) {
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  WriteInt32(static_cast<int32_t>(std::min<size_t>(length, INT32_MAX)));
  // For null text Write refuses the pointer, so only the zero length is stored. ReadString gives
  // null for such a record, as it does for an empty text.
  Write(text, static_cast<int64_t>(std::min<size_t>(length, INT32_MAX)));
}

std::optional<std::string> SupportStream::ReadString() {
  if (position_ < 0) return std::nullopt;
  if (position_ >= capacity_) return std::string();
  if (!Holds(4)) return std::nullopt;
  const int32_t length = ReadInt32();
  // The four length bytes are already consumed when the length is refused.
  if (length <= 0) return std::nullopt;
  const int64_t taken = std::min<int64_t>(length, capacity_ - position_);
  const std::string_view bytes(reinterpret_cast<const char*>(data_ + position_), static_cast<size_t>(taken));
  // Advances over the bytes taken even when a NUL shortens the result: length 5 over "ab", NUL,
  // "cd" returns "ab" and moves 5.
  position_ += taken;
  return std::string(bytes.substr(0, bytes.find('\0')));
}

std::optional<std::string> SupportStream::ToHex() const {
  if (position_ <= 0) return std::nullopt;
  // Seek can put the position past the block, so the count is clamped to bytes that exist.
  const int64_t count = std::min(position_, capacity_);
  std::string text(static_cast<size_t>(count) * 2, '0');
  for (int64_t i = 0; i < count; ++i) {
    text[2 * i] = kHexDigits[data_[i] >> 4];
    text[2 * i + 1] = kHexDigits[data_[i] & 15];
  }
  return text;
}

void SupportStream::FromHex(std::string_view text) {
  if (text.empty()) return;
  // Pairs are counted first so the block gets its exact size: "4F3" and "4Fg1" both give one byte,
  // 0x4F.
  size_t pairs = 0;
  while (2 * pairs + 1 < text.size() && HexValue(text[2 * pairs]) >= 0 && HexValue(text[2 * pairs + 1]) >= 0) ++pairs;
  Release();
  // Without this reset a former view would treat the new block as foreign and never free it.
  external_ = false;
  position_ = 0;
  if (pairs == 0) return;
  data_ = static_cast<uint8_t*>(MemoryManager::Alloc(pairs, __FILE__, __LINE__, true));
  if (data_ == nullptr) return;
  capacity_ = static_cast<int64_t>(pairs);
  for (size_t i = 0; i < pairs; ++i) {
    data_[i] = static_cast<uint8_t>(HexValue(text[2 * i]) << 4 | HexValue(text[2 * i + 1]));
  }
}

std::unique_ptr<SupportStream> SupportStream::Inflate() {
  auto output = std::make_unique<SupportStream>(0);
  // ReadInt32 also gives 0 when it cannot read, so one to three remaining bytes, or a negative
  // position, select the whole-stream path as well.
  const int32_t length = ReadInt32();
  SupportStream view;
  if (length != 0) {
    // Never past the capacity: a record longer than what is left gives a view of what is left.
    if (length < 0 || position_ < 0) return nullptr;
    const int64_t covered = std::min<int64_t>(length, capacity_ - position_);
    // Borrows this stream's block, which stays valid because InflateInto writes only to the
    // output.
    view = View(data_ + position_, covered);
    position_ += covered;
  } else {
    view = SupportStream(capacity_);
    // If the copy's allocation failed, the view is empty and InflateInto reports an error, so the
    // result is null.
    if (capacity_ > 0 && view.capacity() == capacity_) std::memcpy(view.data_, data_, static_cast<size_t>(capacity_));
    position_ = capacity_;
  }
  if (InflateInto(view, *output) != 0) return nullptr;
  // The writes left the position at the end of the decoded bytes; readers need it at the start.
  output->position_ = 0;
  return output;
}

}  // namespace zt
