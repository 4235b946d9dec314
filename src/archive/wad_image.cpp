// Checked reads over an archive image: the chunk walk, offsets, string records and tables.
#include <cstring>

#include "archive/wad_image.h"

#include "core/log.h"

namespace zt {

namespace {

constexpr int64_t kHeaderSize = 8;
constexpr int64_t kMaxImageSize = INT32_MAX;  // offsets are signed 32-bit

}  // namespace

std::string WadChunkIdText(int32_t chunk_id) {
  std::string text(4, ' ');
  bool printable = true;
  for (size_t i = 0; i < 4; ++i) {
    text[i] = static_cast<char>(static_cast<uint32_t>(chunk_id) >> (8 * i));
    printable = printable && text[i] >= 0x20 && text[i] < 0x7F;
  }
  // A damaged archive's id may be any bytes: those are shown as the id's hexadecimal value instead.
  return printable ? text : log::Format("0x{:08X}", static_cast<uint32_t>(chunk_id));
}

std::string_view WadErrorText(WadError error) {
  switch (error) {
    case WadError::None:
      return "no error";
    case WadError::BadHeader:
      return "the header's length field does not match the archive's length";
    case WadError::TooLarge:
      return "the archive is 2 GiB or larger";
    case WadError::TruncatedChunk:
      return "a chunk runs past the end of the archive";
    case WadError::OutOfBounds:
      return "a field lies outside the archive";
    case WadError::BadOffset:
      return "an offset points outside the archive";
    case WadError::NegativeCount:
      return "a table has a negative count";
    case WadError::BadString:
      return "a string record is malformed or runs past the end of the archive";
  }
  return "unknown archive error";
}

int32_t WadOffsetTable::operator[](int32_t i) const {
  if (i < 0 || i >= count_) return 0;
  const uint8_t* e = entries_ + 4 * static_cast<size_t>(i);
  return static_cast<int32_t>(uint32_t{e[0]} | uint32_t{e[1]} << 8 | uint32_t{e[2]} << 16 | uint32_t{e[3]} << 24);
}

bool WadImage::HasValidHeader() const {
  uint32_t length = 0;
  if (Read(4, &length) != WadError::None) return false;
  return uint64_t{length} == bytes_.size() - kHeaderSize;
}

WadError WadImage::ReadOffset(int64_t pos, int32_t* offset) const {
  int32_t value = 0;
  if (WadError e = Read(pos, &value); e != WadError::None) return e;
  // No record lives in the header, so 1..7 is as bad as a position past the end.
  if (value != 0 && (value < kHeaderSize || value >= static_cast<int64_t>(bytes_.size()))) {
    return WadError::BadOffset;
  }
  *offset = value;
  return WadError::None;
}

WadError WadImage::ReadString(int64_t ref, WadString* string) const {
  if (ref == 0) {
    *string = WadString{};
    return WadError::None;
  }
  if (ref < kHeaderSize || ref > INT32_MAX || !Holds(ref, 1)) return WadError::BadOffset;
  int32_t length = 0;
  if (Read(ref, &length) != WadError::None || length < 0) return WadError::BadString;
  // The record is the length, the text and its NUL: length + 5 bytes.
  if (!Holds(ref, int64_t{length} + 5)) return WadError::BadString;
  const char* text = reinterpret_cast<const char*>(bytes_.data() + ref + 4);
  if (text[length] != '\0' || std::memchr(text, 0, static_cast<size_t>(length)) != nullptr) {
    return WadError::BadString;
  }
  *string = WadString{std::string_view(text, static_cast<size_t>(length)), static_cast<int32_t>(ref)};
  return WadError::None;
}

WadError WadImage::ReadStringRef(int64_t pos, WadString* string) const {
  int32_t ref = 0;
  if (WadError e = Read(pos, &ref); e != WadError::None) return e;
  return ReadString(ref, string);
}

WadError WadImage::ReadOffsetTable(int64_t pos, WadOffsetTable* table) const {
  int32_t count = 0;
  if (WadError e = Read(pos, &count); e != WadError::None) return e;
  if (count < 0) return WadError::NegativeCount;
  if (!Holds(pos + 4, int64_t{count} * 4)) return WadError::OutOfBounds;
  for (int64_t i = 0; i < count; ++i) {
    int32_t entry = 0;
    if (WadError e = ReadOffset(pos + 4 + 4 * i, &entry); e != WadError::None) return e;
  }
  table->entries_ = bytes_.data() + pos + 4;
  table->count_ = count;
  return WadError::None;
}

WadError WadImage::ReadStringTable(const WadChunk& chunk, std::vector<WadString>* strings) const {
  if (!Holds(chunk.payload, chunk.size)) return WadError::TruncatedChunk;
  // Every record must lie inside the chunk, so read through a view of the payload alone.
  const WadImage payload(bytes_.first(static_cast<size_t>(chunk.payload) + static_cast<size_t>(chunk.size)));
  int32_t count = 0;
  if (WadError e = payload.Read(chunk.payload, &count); e != WadError::None) return e;
  if (count < 0) return WadError::NegativeCount;
  // Each record takes at least 5 bytes, which bounds the count before anything is reserved.
  if (int64_t{count} * 5 > int64_t{chunk.size} - 4) return WadError::BadString;
  strings->clear();
  strings->reserve(static_cast<size_t>(count));
  int64_t pos = int64_t{chunk.payload} + 4;
  for (int32_t i = 0; i < count; ++i) {
    WadString s;
    if (WadError e = payload.ReadString(pos, &s); e != WadError::None) return e;
    strings->push_back(s);
    pos += static_cast<int64_t>(s.text.size()) + 5;
  }
  return WadError::None;
}

WadChunkWalker::WadChunkWalker(const WadImage& image, bool with_empty) : image_(image), with_empty_(with_empty) {
  const auto bytes = image.bytes();
  if (!image.HasValidHeader()) {
    error_ = WadError::BadHeader;
    position_ = static_cast<int64_t>(bytes.size());
    return;
  }
  if (bytes.size() > kMaxImageSize) {
    error_ = WadError::TooLarge;
    position_ = static_cast<int64_t>(bytes.size());
    return;
  }
  // Zero bytes are skipped only between the header and the first chunk.
  position_ = kHeaderSize;
  while (position_ < static_cast<int64_t>(bytes.size()) && bytes[position_] == 0) ++position_;
}

bool WadChunkWalker::Next(WadChunk* chunk) {
  const int64_t end = static_cast<int64_t>(image_.bytes().size());
  while (error_ == WadError::None && position_ < end) {
    uint32_t size = 0;
    if (image_.Read(position_ + 4, &size) != WadError::None) {
      error_ = WadError::TruncatedChunk;
      break;
    }
    const int64_t start = position_;
    if (size == 0 && !with_empty_) {
      position_ += 8;  // an empty chunk: its ID is never looked at
      continue;
    }
    if (int64_t{size} > end - start - 8) {
      error_ = WadError::TruncatedChunk;
      break;
    }
    int32_t id = 0;
    image_.Read(start, &id);
    position_ = start + 8 + size;
    *chunk = WadChunk{id, static_cast<int32_t>(start), static_cast<int32_t>(start + 8), static_cast<int32_t>(size)};
    return true;
  }
  return false;
}

}  // namespace zt
