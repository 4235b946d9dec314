// A growable little-endian byte stream: typed writes and reads at one position, the upper-case hexadecimal
// text of what was written, and inflation of zlib records in 16 KiB chunks. The data structures' text form
// and the vector-sprite loader both run on it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zt {

// There is no length: writers leave the position after what they wrote, readers stop at the capacity, and
// bytes between what was written and the capacity read as 0. Reads that would run past the capacity or start
// before byte 0 give 0, null or nothing and leave the position; writes at a negative position write nothing.
class SupportStream {
 public:
  // An owned, zero-filled block of the capacity (none for 0), position 0.
  explicit SupportStream(int64_t capacity = 0);
  // A view of bytes the stream does not own and never frees or grows in place.
  static SupportStream View(uint8_t* data, int64_t capacity);
  SupportStream(SupportStream&& other) noexcept;
  SupportStream& operator=(SupportStream&& other) noexcept;
  SupportStream(const SupportStream&) = delete;
  SupportStream& operator=(const SupportStream&) = delete;
  ~SupportStream();

  // Growth: when fewer than n bytes lie between the position and the capacity, the capacity becomes
  // max(2 x capacity, position + n). The bytes written: 0 for n <= 0, a null pointer or a failed growth.
  int64_t Write(const void* bytes, int64_t n);
  // At most the bytes left before the capacity; the bytes read.
  int64_t Read(void* bytes, int64_t n);
  // Base 0 from the start, 1 from the position, 2 from the capacity; any other base moves nothing. Unbounded.
  int64_t Seek(int64_t offset, int32_t base);

  void WriteInt32(int32_t value);
  void WriteInt64(int64_t value);
  void WriteDouble(double value);
  // 0, with the position kept, unless all 4 (or 8) bytes lie before the capacity.
  int32_t ReadInt32();
  int64_t ReadInt64();
  double ReadDouble();

  // The text's byte length as an int32 (0 for null), then its bytes without a NUL.
  void WriteString(const char* text);
  // Null for a length of 0 or less, and for a length field cut by the capacity (the position then stays);
  // the empty text when no byte was left for the length; otherwise up to length bytes (no more than are
  // left), read as a text that ends at its first NUL.
  std::optional<std::string> ReadString();

  // Null when the position is 0 or less; otherwise bytes 0 .. position - 1 (no further than the capacity),
  // two upper-case digits each.
  std::optional<std::string> ToHex() const;
  // The leading pairs of hexadecimal digits (either case) become the whole stream, position 0; a trailing
  // single digit and everything from the first bad pair on are ignored. The empty text changes nothing.
  void FromHex(std::string_view text);

  // Inflates the record at the position: an int32 length L and L bytes of one zlib stream. A length of 0
  // (or a position at the capacity) inflates the whole stream from byte 0 instead, and leaves the position at
  // the capacity. The output is positioned at 0; null for every failure, truncated input included.
  std::unique_ptr<SupportStream> Inflate();

  int64_t capacity() const { return capacity_; }
  int64_t position() const { return position_; }
  bool external() const { return external_; }
  const uint8_t* data() const { return data_; }

 private:
  // Room for n bytes at the position (growing an owned block); false when there is none.
  bool Reserve(int64_t n);
  // Whether n bytes can be read at the position.
  bool Holds(int64_t n) const;
  void Release();

  bool external_ = false;
  int64_t capacity_ = 0;
  int64_t position_ = 0;
  uint8_t* data_ = nullptr;
};

}  // namespace zt
