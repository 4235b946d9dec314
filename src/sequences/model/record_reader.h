// A read cursor over the records of a sequence or curve chunk. Every field is checked against the chunk
// being read before it is read, and every count against what is left of the chunk, so damage raises the
// archive's script error (the load then ends with exit code 1) before anything is followed or allocated.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "archive/wad_image.h"
#include "archive/wad_loader.h"

namespace zt {

class RecordReader {
 public:
  // first_track_id: the id of the chunk's first track, which link ids (numbers within the chunk) add to.
  RecordReader(WADFile& wad, int64_t pos, int32_t first_track_id = 0)
      : wad_(wad),
        bytes_(wad.image().bytes().data()),
        begin_(wad.chunk().payload),
        end_(int64_t{wad.chunk().payload} + wad.chunk().size),
        pos_(pos),
        first_track_id_(first_track_id) {}

  WADFile& wad() const { return wad_; }
  int64_t pos() const { return pos_; }
  int32_t first_track_id() const { return first_track_id_; }

  int32_t Int(std::string_view what) { return static_cast<int32_t>(Word(what)); }
  uint32_t Word(std::string_view what) {
    Need(4, what);
    const uint8_t* p = bytes_ + pos_;
    pos_ += 4;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }
  float Float(std::string_view what) {
    const uint32_t bits = Word(what);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
  }
  uint8_t Byte(std::string_view what) {
    Need(1, what);
    return bytes_[pos_++];
  }
  // A string field: the text it refers to (anywhere in the image), absent for a field of 0.
  WadString String(std::string_view what) {
    Need(4, what);
    const WadString text = wad_.ReadStringRef(pos_);
    pos_ += 4;
    return text;
  }
  // A count of items of at least min_size bytes each, all of which must fit in the rest of the chunk.
  int32_t Count(int64_t min_size, std::string_view what) {
    const int64_t at = pos_;
    const int32_t count = Int(what);
    if (count < 0) wad_.Check(WadError::NegativeCount, at);
    if (min_size * count > end_ - pos_) wad_.Refuse(std::string(what) + " does not fit in its chunk", at);
    return count;
  }
  // Moves up to the next multiple of 4 counted from the start of the image.
  void AlignTo4() { pos_ = (pos_ + 3) & ~int64_t{3}; }
  [[noreturn]] void Refuse(std::string_view what, int64_t at) const { wad_.Refuse(what, at); }

 private:
  // The chunk holds size bytes at the cursor; else the archive's error for the field.
  void Need(int64_t size, std::string_view what) const {
    if (pos_ < begin_ || pos_ > end_ - size) [[unlikely]] wad_.CheckInChunk(pos_, size, what);
  }

  WADFile& wad_;
  const uint8_t* bytes_;
  int64_t begin_;
  int64_t end_;  // the chunk's payload, which lies inside the image
  int64_t pos_;
  int32_t first_track_id_;
};

}  // namespace zt
