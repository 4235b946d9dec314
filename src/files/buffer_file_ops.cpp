// The buffer operations that take bytes out to a file, a text, a digest or a zlib stream and bring them
// back: save and load through the file sources, base64, MD5, SHA-1, the CRC register, compress and inflate.
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "core/log.h"
#include "files/buffer.h"
#include "files/buffer_inflate.h"
#include "files/file_handle.h"
#include "files/files.h"
#include "sandbox/file_sources.h"
#include "sandbox/filesystem.h"
#include "shell/shell.h"

namespace zt {
namespace {

// Moves buffer bytes out to files, base64, digests and zlib streams, and back in. Save,
// Base64Encode and Compress cut their range with UsedRegion and so see just the bytes in use,
// while Md5, Sha1 and Crc32 use SizedRegion and FeedRegion, which let a wrap buffer's range run
// past its end. Load and Base64Decode build a plain byte block and hand it to CopyBytesIntoBuffer.
// Decompress passes the used bytes to InflateStream, which touches no buffer.
struct Region {
  int64_t start = 0;
  int64_t length = 0;
};

// Against the used size: an offset past the data still takes the last byte. Nothing while nothing is used.
Region UsedRegion(const IBuffer& buffer, int32_t offset, int32_t size) {
  // With 100 bytes used, offset 90 and size 20 give {90, 10}, offset 150 gives {99, 1}, and a
  // negative size asks for everything from the offset on.
  const int64_t used = buffer.used_size;
  if (used == 0 || buffer.data == nullptr) return {};
  int64_t start = std::max(offset, 0);
  if (start >= used) start = used - 1;
  const int64_t length = size < 0 ? used : size;
  return {start, std::min(length, used - start)};
}

// Against the size: a wrap buffer's region runs on from byte 0 as often as it needs.
Region SizedRegion(const IBuffer& buffer, int32_t offset, int32_t size) {
  // The size must not be 0, since the modulo would divide by zero; the callers return before that.
  // In a wrap buffer of 10 bytes offset -3 becomes (-3 + 10) % 10 = 7, and the length is not cut
  // at the end.
  const int64_t s = buffer.size;
  const int64_t length = size < 0 ? s : size;
  if (buffer.type == kBufferWrap) return {((offset % s) + s) % s, length};
  const int64_t start = std::clamp<int64_t>(offset, 0, s - 1);
  return {start, std::min(length, s - start)};
}

// Feeds a sized region in order; whole passes over a small buffer go in batches of one repeated block.
template <class Feed>
void FeedRegion(const IBuffer& buffer, Region region, Feed&& feed) {
  // The first piece runs to the buffer's end, and the rest starts again at byte 0. Size 10, start
  // 7 and length 131083 feed 3 bytes, then two batches of 65530, then 10 and 10. A region that
  // does not wrap is done after the first piece.
  const int64_t s = buffer.size;
  const uint8_t* data = buffer.data;
  const int64_t first = std::min(region.length, s - region.start);
  if (first > 0) feed(data + region.start, first);
  int64_t left = region.length - std::max<int64_t>(first, 0);
  constexpr int64_t kBatch = 1 << 16;
  if (left > 2 * s && s < kBatch) {
    const int64_t passes = kBatch / s;
    std::vector<uint8_t> batch(static_cast<size_t>(passes * s));
    for (int64_t i = 0; i < passes; ++i) std::memcpy(batch.data() + i * s, data, static_cast<size_t>(s));
    for (; left >= passes * s; left -= passes * s) feed(batch.data(), passes * s);
  }
  for (; left > 0; left -= std::min(left, s)) feed(data, std::min(left, s));
}

// A drive letter with a separator, or a rooted or UNC path.
bool IsAbsoluteName(std::string_view name) {
  if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return true;
  // A drive letter without a separator, as in C:name, is not enough. The cast is needed because
  // isalpha is undefined for negative char values.
  return name.size() >= 3 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' &&
         (name[2] == '/' || name[2] == '\\');
}

void LogInflateFailure(int code, const char* message) {
  log::GetDefaultLogger()->Log(log::Level::Error, "inflate failed with: {}, {}\n", code, message ? message : "");
}

}  // namespace

// ---- Slots 6 and 7

bool IBuffer::Save(std::string_view file_name, int32_t offset, int32_t count) {
  const Region region = UsedRegion(*this, offset, count);
  const uint8_t* bytes = region.length > 0 ? data + region.start : nullptr;
  const auto length = static_cast<size_t>(region.length);
  // Both conditions are needed to write to the path as given. Either branch calls its Readers
  // function before the write, while the old contents are still there.
  if (GetOsSettings().source_sandbox_lifted && IsAbsoluteName(file_name)) {
    ReadersOfFileLoadWhole(std::string(file_name));
    return platform::Filesystem::WriteFile(file_name, bytes, length);
  }
  ReadersOfSaveFileLoadWhole(file_name);
  return WriteFileToSource(kSaveAreaSource, file_name, bytes, length);
}

bool IBuffer::Load(std::string_view file_name, int32_t source_offset, int32_t count, int32_t dest_offset) {
  if (file_name.starts_with("http://") || file_name.starts_with("https://")) return false;
  uint32_t length = 0;
  const platform::FileBlock bytes = ReadFileFromSources(file_name, &length);
  if (!bytes || length > 0x7FFFFFFFu) return false;
  return CopyBytesIntoBuffer(this, bytes.get(), static_cast<int32_t>(length), source_offset, count, dest_offset,
                             type == kBufferGrow || size == 0, type == kBufferWrap, false) >= 0;
}

// ---- Slots 8 and 9

std::string IBuffer::Base64Encode(int32_t offset, int32_t count) {
  const Region region = UsedRegion(*this, offset, count);
  if (region.length <= 0) return {};
  return zt::Base64Encode(data + region.start, static_cast<size_t>(region.length));
}

bool IBuffer::Base64Decode(std::string_view text, int32_t dest_offset, int32_t count) {
  const int32_t length = Base64DecodedLength(text);
  if (length <= 0) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  const int32_t decoded = zt::Base64Decode(text, bytes.size(), bytes.data(), false);
  CopyBytesIntoBuffer(this, bytes.data(), decoded, 0, count, dest_offset, type == kBufferGrow || size == 0,
                      type == kBufferWrap, false);
  return true;
}

// ---- Slots 10 to 12

std::string IBuffer::Md5(int32_t offset, int32_t count) {
  // Size 0 must leave before SizedRegion. It gives an empty string, whereas count 0 on a buffer
  // with bytes gives the digest of no input.
  if (size == 0) return {};
  zt::Md5 md5;
  FeedRegion(*this, SizedRegion(*this, offset, count),
             [&](const uint8_t* bytes, int64_t n) { md5.Update(bytes, static_cast<size_t>(n)); });
  md5.Finish();
  return md5.HexDigest();
}

std::string IBuffer::Sha1(int32_t offset, int32_t count) {
  if (size == 0) return {};
  zt::Sha1 sha1;
  FeedRegion(*this, SizedRegion(*this, offset, count),
             [&](const uint8_t* bytes, int64_t n) { sha1.Update(bytes, static_cast<size_t>(n)); });
  sha1.Finish();
  return sha1.HexDigest();
}

// The register without its final inversion: zlib's CRC-32, which is that register inverted, continued
// over the region's pieces.
uint32_t IBuffer::Crc32(int32_t offset, int32_t count) {
  if (size == 0) return 0xFFFFFFFFu;
  const Region region = SizedRegion(*this, offset, count);
  if (region.length <= 0) return 0xFFFFFFFFu;
  uLong crc = crc32(0L, Z_NULL, 0);
  FeedRegion(*this, region,
             [&](const uint8_t* bytes, int64_t n) { crc = crc32(crc, bytes, static_cast<uInt>(n)); });
  // The text 123456789 has the zlib CRC 0xCBF43926, so the result is 0x340BC6D9. The two early
  // returns match this: no bytes give CRC 0, inverted 0xFFFFFFFF.
  return ~static_cast<uint32_t>(crc);
}

// ---- Slots 16 and 17

SizedBlock IBuffer::Compress(int32_t offset, int32_t count) {
  const Region region = UsedRegion(*this, offset, count);
  if (region.length <= 0) return {};
  const auto length = static_cast<uLong>(region.length);
  // Room for the worst case: 1000 bytes get at least 1000 + 10 + 12 = 1022. compress2 then
  // overwrites capacity with the real compressed size, which is the size returned.
  uLongf capacity = std::max<uLong>(length + length / 100 + 12, compressBound(length));
  BufferBlock block(static_cast<uint8_t*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, false)));
  if (compress2(block.get(), &capacity, data + region.start, length, Z_DEFAULT_COMPRESSION) != Z_OK) return {};
  return {std::move(block), static_cast<int32_t>(capacity)};
}

SizedBlock IBuffer::Decompress() {
  if (used_size == 0 || data == nullptr) return {};
  return InflateStream(data, used_size, kInflateLimit);
}

SizedBlock InflateStream(const uint8_t* bytes, uint32_t length, int64_t output_limit) {
  z_stream stream{};
  stream.next_in = const_cast<Bytef*>(bytes);
  stream.avail_in = length;
  const int init = inflateInit(&stream);
  if (init != Z_OK) {
    log::GetDefaultLogger()->Log(log::Level::Error, "inflateInit failed with: {}\n", init);
    return {};
  }
  int64_t capacity = std::min<int64_t>(std::max<int64_t>(8192, int64_t{length} * 2), output_limit);
  BufferBlock block(static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint64_t>(capacity), __FILE__, __LINE__, false)));
  int result = Z_OK;
  for (;;) {
    // Taken afresh from total_out on each pass, because growing can move the block.
    stream.next_out = block.get() + stream.total_out;
    stream.avail_out = static_cast<uInt>(capacity - static_cast<int64_t>(stream.total_out));
    result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) break;
    if (result != Z_OK) {
      LogInflateFailure(result, stream.msg);
      break;
    }
    // Output room left means zlib wants more input. On a truncated stream the next call makes no
    // progress and returns Z_BUF_ERROR, which ends the loop above.
    if (stream.avail_out > 0) continue;
    // The output doubles, up to the most a buffer can hold.
    if (capacity >= output_limit) {
      result = Z_BUF_ERROR;
      LogInflateFailure(result, "output too large for a buffer");
      break;
    }
    const int64_t grown = std::min(capacity * 2, output_limit);
    // Ownership is released first, because Realloc may free the old block, which must then not be
    // freed again. 8192 bytes grow to 16384, and the last step is cut to output_limit.
    uint8_t* moved = static_cast<uint8_t*>(MemoryManager::Realloc(block.release(), static_cast<uint64_t>(capacity),
                                                                   static_cast<uint64_t>(grown), __FILE__));
    block.reset(moved);
    capacity = grown;
  }
  const int64_t produced = static_cast<int64_t>(stream.total_out);
  // Reached on success and failure alike once inflateInit worked, so zlib's state is freed either
  // way; partial output is dropped with the block.
  inflateEnd(&stream);
  if (result != Z_STREAM_END) return {};
  return {std::move(block), static_cast<int32_t>(produced)};
}

}  // namespace zt
