// Reading the container of an archive image: chunk IDs, the chunk walk, and checked reads of numbers,
// offsets, strings and offset tables.
//
// An archive image is outside input. Every size, count, offset and string reference read from it is checked
// against the image before use; damage ends the read with a WadError and nothing outside the image is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zt {

// Chunk IDs: the int32 its four characters form read little-endian ("PRJT" is 0x544A5250). A shorter ID is
// padded with spaces on the right; characters past the fourth are ignored.
constexpr int32_t WadChunkId(std::string_view id) {
  uint32_t value = 0;
  for (size_t i = 4; i-- > 0;) value = (value << 8) | static_cast<uint8_t>(i < id.size() ? id[i] : ' ');
  return static_cast<int32_t>(value);
}
static_assert(WadChunkId("PRJT") == 0x544A5250);
static_assert(WadChunkId("AB") == WadChunkId("AB  "));
// The four ID characters of a chunk ID.
std::string WadChunkIdText(int32_t chunk_id);

// Damage found while reading an archive image.
enum class WadError : uint8_t {
  None,
  BadHeader,       // shorter than 8 bytes, or the length field is not the image length minus 8
  TooLarge,        // 2 GiB or more: signed 32-bit offsets cannot reach all of it
  TruncatedChunk,  // a chunk's ID and size, or its payload, run past the end of the image
  OutOfBounds,     // a field lies outside the image
  BadOffset,       // an offset that is neither 0 nor a position inside the image past the header
  NegativeCount,   // a table whose count is below 0
  BadString,       // a string record with a negative length, running past its end, or whose NUL is misplaced
};
std::string_view WadErrorText(WadError error);

// A string record's text, which points into the image and is followed there by a NUL. offset is the
// reference it was read from (the record's length field); 0 when the string is absent.
struct WadString {
  std::string_view text;
  int32_t offset = 0;
  bool present() const { return offset != 0; }
};

// An offset table whose entries have all been checked: each is 0 (an absent element) or a position inside
// the image past the header.
class WadOffsetTable {
 public:
  int32_t count() const { return count_; }
  // Entry i, or 0 when i is not below count().
  int32_t operator[](int32_t i) const;

 private:
  friend class WadImage;
  const uint8_t* entries_ = nullptr;
  int32_t count_ = 0;
};

// One chunk met by the walk. Positions fit in int32: the walk refuses images of 2 GiB or more.
struct WadChunk {
  int32_t id = 0;       // WadChunkId of the four ID bytes
  int32_t start = 0;    // position of the ID
  int32_t payload = 0;  // start + 8
  int32_t size = 0;     // payload bytes
};

// A read-only view of one archive image in memory; the bytes are not copied and must outlive the view.
class WadImage {
 public:
  WadImage() = default;
  explicit WadImage(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  std::span<const uint8_t> bytes() const { return bytes_; }

  // The length field at offset 4 equals the image length minus 8; the "FORM" tag is not examined.
  bool HasValidHeader() const;

  // A little-endian int16, uint16, int32, uint32 or float at pos.
  template <class T>
  WadError Read(int64_t pos, T* value) const;
  // The int32 offset stored at pos: 0 for none, else a position inside the image past the header.
  WadError ReadOffset(int64_t pos, int32_t* offset) const;
  // The string record at reference ref; ref 0 gives an absent string. The length field and the NUL must
  // agree and the text must hold no NUL.
  WadError ReadString(int64_t ref, WadString* string) const;
  // The string reference stored at pos, followed.
  WadError ReadStringRef(int64_t pos, WadString* string) const;
  // The offset table at pos: an int32 count (0 or more), then count offsets.
  WadError ReadOffsetTable(int64_t pos, WadOffsetTable* table) const;
  // The payload of a "STRG" chunk: an int32 count, then count string records back to back, all inside
  // the chunk.
  WadError ReadStringTable(const WadChunk& chunk, std::vector<WadString>* strings) const;

 private:
  bool Holds(int64_t pos, int64_t size) const {
    return pos >= 0 && size >= 0 && size <= static_cast<int64_t>(bytes_.size()) &&
           pos <= static_cast<int64_t>(bytes_.size()) - size;
  }

  std::span<const uint8_t> bytes_;
};

// Walks the chunks of an image in file order: skips the zero bytes between the header and the first chunk,
// passes over chunks of size 0 (or, with_empty set, hands them out too), and stops at the end of the image
// or at the first damage.
class WadChunkWalker {
 public:
  explicit WadChunkWalker(const WadImage& image, bool with_empty = false);
  // The next chunk with a payload (or of size 0, when asked for); false at the end of the image or on
  // damage (see error()).
  bool Next(WadChunk* chunk);
  // BadHeader when the image offers no chunks at all; the archive is then skipped.
  WadError error() const { return error_; }
  // Where the walk stands: after an error, the start of the damaged chunk.
  int64_t position() const { return position_; }

 private:
  WadImage image_;
  int64_t position_ = 0;
  WadError error_ = WadError::None;
  bool with_empty_ = false;
};

template <class T>
WadError WadImage::Read(int64_t pos, T* value) const {
  static_assert(std::is_same_v<T, int16_t> || std::is_same_v<T, uint16_t> || std::is_same_v<T, int32_t> ||
                std::is_same_v<T, uint32_t> || std::is_same_v<T, float>);
  if (!Holds(pos, sizeof(T))) return WadError::OutOfBounds;
  std::conditional_t<sizeof(T) == 2, uint16_t, uint32_t> bits = 0;
  for (size_t i = sizeof(T); i-- > 0;) bits = static_cast<decltype(bits)>((bits << 8) | bytes_[pos + i]);
  std::memcpy(value, &bits, sizeof(T));
  return WadError::None;
}

}  // namespace zt
