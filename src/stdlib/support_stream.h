// The byte stream behind the data structures' text form: little-endian values appended to a growing
// buffer, read back from a position that never passes the end, and the upper-case hexadecimal text of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

class SupportStream {
 public:
  void WriteInt32(int32_t v) { WriteBytes(&v, 4); }
  void WriteInt64(int64_t v) { WriteBytes(&v, 8); }
  void WriteDouble(double v) { WriteBytes(&v, 8); }
  // An int32 length (the text up to its first NUL) and those bytes, without a terminator.
  void WriteString(std::string_view text);

  // 0 when the value would run past the end (the position then moves to the end).
  int32_t ReadInt32();
  int64_t ReadInt64();
  double ReadDouble();
  // A length and that many bytes; empty when the length is negative or more than the bytes left.
  std::optional<std::string> ReadString();

  // The bytes from 0 to the position, two upper-case digits each.
  std::string ToHex() const;
  // The bytes of the text's hexadecimal pairs (either case) up to the first pair that is not one; rewinds.
  void FromHex(std::string_view text);

  size_t remaining() const { return bytes_.size() - position_; }

 private:
  void WriteBytes(const void* data, size_t n);
  bool ReadBytes(void* data, size_t n);

  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
};

}  // namespace zt
