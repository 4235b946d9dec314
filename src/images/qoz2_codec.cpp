// "qoz2": a QOI payload compressed as one bzip2 stream behind a 12-byte header.
//
//   0  "qoz2"
//   4  width, low 16 bits (u16 little-endian)
//   6  height, low 16 bits
//   8  byte size of the QOI payload (u32 little-endian)
//  12  the bzip2 stream
#include <bzlib.h>

#include <algorithm>
#include <cstring>

#include "core/core.h"
#include "images/image_codecs.h"
#include "images/image_support.h"

namespace zt {
namespace {

constexpr size_t kHeaderSize = 12;
constexpr size_t kQoiHeaderSize = 14;
constexpr size_t kQoiMinSize = kQoiHeaderSize + 8;
constexpr size_t kFirstCapacity = size_t{1} << 20;

uint32_t GetU32LE(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint32_t GetU16LE(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t GetU32BE(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

void PutU16LE(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32LE(uint8_t* p, uint32_t v) {
  PutU16LE(p, v);
  PutU16LE(p + 2, v >> 16);
}

// Closes the bzip2 stream however decoding ends.
struct Bz2Decompressor {
  bz_stream stream{};
  bool open = false;
  bool ended = false;
  ~Bz2Decompressor() {
    if (open) BZ2_bzDecompressEnd(&stream);
  }
  // Inflates exactly `count` bytes into `out`; false when the stream fails or ends first.
  bool Read(uint8_t* out, size_t count) {
    stream.next_out = reinterpret_cast<char*>(out);
    stream.avail_out = static_cast<unsigned int>(count);
    while (stream.avail_out > 0) {
      const unsigned int before = stream.avail_out;
      const int result = BZ2_bzDecompress(&stream);
      if (result == BZ_STREAM_END) {
        ended = true;
        return stream.avail_out == 0;
      }
      if (result != BZ_OK || (stream.avail_out == before && stream.avail_in == 0)) return false;
    }
    return true;
  }
  // True when the stream ends here with its checksum verified and no byte left over.
  bool Ended() {
    if (ended) return true;
    char extra;
    stream.next_out = &extra;
    stream.avail_out = 1;
    for (;;) {
      const int result = BZ2_bzDecompress(&stream);
      if (result == BZ_STREAM_END) return stream.avail_out == 1;
      if (result != BZ_OK || stream.avail_out == 0 || stream.avail_in == 0) return false;
    }
  }
};

}  // namespace

bool IsQoz2(const uint8_t* data, size_t size) { return size >= 4 && std::memcmp(data, "qoz2", 4) == 0; }

ByteBlock Qoz2Encode(const uint8_t* pixels, size_t* out_size, const QoiDescription& description) {
  size_t qoi_size = 0;
  ByteBlock qoi = QoiEncode(pixels, description, &qoi_size);
  if (!qoi) return nullptr;
  // bzip2's documented bound for its output is 1% more than the input plus 600 bytes.
  const auto capacity = static_cast<unsigned int>(static_cast<double>(qoi_size) * 1.01 + 600);
  auto* out = static_cast<uint8_t*>(MemoryManager::Alloc(kHeaderSize + capacity, __FILE__, __LINE__, false));
  unsigned int compressed = capacity;
  const int result = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out + kHeaderSize), &compressed,
                                              reinterpret_cast<char*>(qoi.get()),
                                              static_cast<unsigned int>(qoi_size), 9, 0, 0);
  if (result != BZ_OK) {
    MemoryManager::Free(out);
    return nullptr;
  }
  std::memcpy(out, "qoz2", 4);
  PutU16LE(out + 4, description.width & 0xFFFF);
  PutU16LE(out + 6, description.height & 0xFFFF);
  PutU32LE(out + 8, static_cast<uint32_t>(qoi_size));
  *out_size = kHeaderSize + compressed;
  out = static_cast<uint8_t*>(MemoryManager::Realloc(out, kHeaderSize + capacity, *out_size, __FILE__));
  return ByteBlock(out);
}

ByteBlock Qoz2Decode(const uint8_t* data, size_t size, QoiDescription* out_description, int channels) {
  if (!data || size <= kHeaderSize || !IsQoz2(data, size)) return nullptr;
  const uint32_t qoi_size = GetU32LE(data + 8);
  if (qoi_size < kQoiMinSize) return nullptr;

  if (size - kHeaderSize > UINT32_MAX) return nullptr;

  Bz2Decompressor bz;
  if (BZ2_bzDecompressInit(&bz.stream, 0, 1) != BZ_OK) return nullptr;
  bz.open = true;
  bz.stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(data + kHeaderSize));
  bz.stream.avail_in = static_cast<unsigned int>(size - kHeaderSize);

  // The QOI header comes first, so the declared size is checked against the image before the payload's
  // buffer is allocated: the container's sides must be the image's low 16 bits, and the size at most the
  // largest stream such an image can have (five bytes a pixel plus header and end marker).
  uint8_t header[kQoiHeaderSize];
  if (!bz.Read(header, sizeof header) || std::memcmp(header, "qoif", 4) != 0) return nullptr;
  const uint32_t width = GetU32BE(header + 4), height = GetU32BE(header + 8);
  if ((width & 0xFFFF) != GetU16LE(data + 4) || (height & 0xFFFF) != GetU16LE(data + 6)) return nullptr;
  if (!image::SizeAllowed(width, height) || (header[12] != 3 && header[12] != 4)) return nullptr;
  if (qoi_size > uint64_t{width} * height * (header[12] + 1u) + kQoiMinSize) return nullptr;

  // The buffer grows with what the stream actually yields, up to the declared size, so a few bytes that
  // declare a huge payload cost no more than they inflate to.
  size_t capacity = std::min<size_t>(qoi_size, kFirstCapacity);
  auto* qoi = static_cast<uint8_t*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, false));
  ByteBlock owner(qoi);
  std::memcpy(qoi, header, sizeof header);
  size_t filled = sizeof header;
  while (filled < qoi_size) {
    if (filled == capacity) {
      const size_t grown = std::min<size_t>(qoi_size, capacity * 2);
      qoi = static_cast<uint8_t*>(MemoryManager::Realloc(owner.release(), capacity, grown, __FILE__));
      owner.reset(qoi);
      capacity = grown;
    }
    if (!bz.Read(qoi + filled, capacity - filled)) return nullptr;
    filled = capacity;
  }
  if (!bz.Ended()) return nullptr;
  return QoiDecode(qoi, qoi_size, out_description, channels);
}

bool SaveQOZ2File(const std::string& path, const uint8_t* pixels, int32_t width, int32_t height) {
  image::CreateParentDirectories(path);
  size_t size = 0;
  ByteBlock encoded = Qoz2Encode(pixels, &size, {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 4, 0});
  return encoded && image::WriteWholeFile(path, encoded.get(), size);
}

}  // namespace zt
