// The Quite OK Image format: encoder, decoder and file writers.
//
// Stream: a 14-byte header ("qoif", width and height big-endian u32, channels, colour space), one chunk per
// run of pixels, then seven 0 bytes and a 1. Both sides track the previous pixel (starting at opaque black)
// and a 64-entry table of recently seen pixels addressed by a hash of the colour.
#include <cstring>

#include "core/core.h"
#include "images/image_codecs.h"
#include "images/image_support.h"

namespace zt {
namespace {

constexpr uint8_t kOpIndex = 0x00;  // 00iiiiii: table entry i
constexpr uint8_t kOpDiff = 0x40;   // 01rrggbb: each channel −2..1 from the previous pixel
constexpr uint8_t kOpLuma = 0x80;   // 10gggggg, rrrrbbbb: green −32..31, red and blue −8..7 around it
constexpr uint8_t kOpRun = 0xC0;    // 11llllll: the previous pixel 1..62 times
constexpr uint8_t kOpRgb = 0xFE;
constexpr uint8_t kOpRgba = 0xFF;
constexpr uint8_t kMask2 = 0xC0;
constexpr size_t kHeaderSize = 14;
constexpr uint8_t kEndMarker[8] = {0, 0, 0, 0, 0, 0, 0, 1};
constexpr int kMaxRun = 62;

struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

int HashIndex(Rgba p) { return (p.r * 3 + p.g * 5 + p.b * 7 + p.a * 11) % 64; }

bool DescriptionValid(const QoiDescription& d) {
  return (d.channels == 3 || d.channels == 4) && d.colorspace <= 1 && image::SizeAllowed(d.width, d.height);
}

void PutU32BE(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

uint32_t GetU32BE(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

}  // namespace

ByteBlock QoiEncode(const uint8_t* pixels, const QoiDescription& description, size_t* out_size) {
  if (!pixels || !DescriptionValid(description)) return nullptr;
  const size_t channels = description.channels;
  const size_t pixel_count = size_t{description.width} * description.height;
  const size_t capacity = pixel_count * (channels + 1) + kHeaderSize + sizeof kEndMarker;
  auto* out = static_cast<uint8_t*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, false));
  size_t p = 0;
  std::memcpy(out, "qoif", 4);
  PutU32BE(out + 4, description.width);
  PutU32BE(out + 8, description.height);
  out[12] = description.channels;
  out[13] = description.colorspace;
  p = kHeaderSize;

  Rgba index[64] = {};
  Rgba prev{0, 0, 0, 255};
  Rgba px = prev;
  int run = 0;
  const uint8_t* in = pixels;
  for (size_t i = 0; i < pixel_count; ++i, in += channels) {
    px.r = in[0], px.g = in[1], px.b = in[2];
    if (channels == 4) px.a = in[3];
    if (px == prev) {
      if (++run == kMaxRun || i + 1 == pixel_count) {
        out[p++] = static_cast<uint8_t>(kOpRun | (run - 1));
        run = 0;
      }
      continue;
    }
    if (run > 0) {
      out[p++] = static_cast<uint8_t>(kOpRun | (run - 1));
      run = 0;
    }
    const int slot = HashIndex(px);
    if (index[slot] == px) {
      out[p++] = static_cast<uint8_t>(kOpIndex | slot);
      prev = px;
      continue;
    }
    index[slot] = px;
    if (px.a != prev.a) {
      out[p++] = kOpRgba;
      out[p++] = px.r, out[p++] = px.g, out[p++] = px.b, out[p++] = px.a;
    } else {
      // Channel differences wrap modulo 256, as the decoder's additions do.
      const int vr = static_cast<int8_t>(px.r - prev.r);
      const int vg = static_cast<int8_t>(px.g - prev.g);
      const int vb = static_cast<int8_t>(px.b - prev.b);
      const int vg_r = vr - vg, vg_b = vb - vg;
      if (vr >= -2 && vr <= 1 && vg >= -2 && vg <= 1 && vb >= -2 && vb <= 1) {
        out[p++] = static_cast<uint8_t>(kOpDiff | (vr + 2) << 4 | (vg + 2) << 2 | (vb + 2));
      } else if (vg_r >= -8 && vg_r <= 7 && vg >= -32 && vg <= 31 && vg_b >= -8 && vg_b <= 7) {
        out[p++] = static_cast<uint8_t>(kOpLuma | (vg + 32));
        out[p++] = static_cast<uint8_t>((vg_r + 8) << 4 | (vg_b + 8));
      } else {
        out[p++] = kOpRgb;
        out[p++] = px.r, out[p++] = px.g, out[p++] = px.b;
      }
    }
    prev = px;
  }
  std::memcpy(out + p, kEndMarker, sizeof kEndMarker);
  p += sizeof kEndMarker;
  // The worst case is five bytes a pixel; give back what a typical image leaves unused.
  out = static_cast<uint8_t*>(MemoryManager::Realloc(out, capacity, p, __FILE__));
  *out_size = p;
  return ByteBlock(out);
}

ByteBlock QoiDecode(const uint8_t* data, size_t size, QoiDescription* out_description, int channels) {
  if (!data || (channels != 0 && channels != 3 && channels != 4)) return nullptr;
  if (size < kHeaderSize + sizeof kEndMarker || std::memcmp(data, "qoif", 4) != 0) return nullptr;
  const QoiDescription d{GetU32BE(data + 4), GetU32BE(data + 8), data[12], data[13]};
  if (!DescriptionValid(d)) return nullptr;
  if (channels == 0) channels = d.channels;

  // A chunk byte stands for at most 62 pixels (a run), so a header that claims more than the stream can
  // hold is refused before its pixels are allocated.
  const size_t pixel_count = size_t{d.width} * d.height;
  if (pixel_count > (size - kHeaderSize - sizeof kEndMarker) * kMaxRun) return nullptr;
  ByteBlock pixels = AllocByteBlock(pixel_count * channels);
  Rgba index[64] = {};
  Rgba px{0, 0, 0, 255};
  int run = 0;
  size_t p = kHeaderSize;
  // Chunks never reach into the last eight bytes, which must hold the end marker; a stream that runs out
  // of chunks before the last pixel is refused rather than padded.
  const size_t chunks_end = size - sizeof kEndMarker;
  uint8_t* out = pixels.get();
  for (size_t i = 0; i < pixel_count; ++i, out += channels) {
    if (run > 0) {
      --run;
    } else {
      if (p >= chunks_end) return nullptr;
      const uint8_t b1 = data[p++];
      if (b1 == kOpRgb) {
        if (chunks_end - p < 3) return nullptr;
        px.r = data[p], px.g = data[p + 1], px.b = data[p + 2];
        p += 3;
      } else if (b1 == kOpRgba) {
        if (chunks_end - p < 4) return nullptr;
        px = {data[p], data[p + 1], data[p + 2], data[p + 3]};
        p += 4;
      } else if ((b1 & kMask2) == kOpIndex) {
        px = index[b1];
      } else if ((b1 & kMask2) == kOpDiff) {
        px.r = static_cast<uint8_t>(px.r + ((b1 >> 4) & 3) - 2);
        px.g = static_cast<uint8_t>(px.g + ((b1 >> 2) & 3) - 2);
        px.b = static_cast<uint8_t>(px.b + (b1 & 3) - 2);
      } else if ((b1 & kMask2) == kOpLuma) {
        if (p >= chunks_end) return nullptr;
        const uint8_t b2 = data[p++];
        const int vg = (b1 & 0x3F) - 32;
        px.r = static_cast<uint8_t>(px.r + vg - 8 + (b2 >> 4));
        px.g = static_cast<uint8_t>(px.g + vg);
        px.b = static_cast<uint8_t>(px.b + vg - 8 + (b2 & 0x0F));
      } else {
        run = b1 & 0x3F;
      }
      index[HashIndex(px)] = px;
    }
    out[0] = px.r, out[1] = px.g, out[2] = px.b;
    if (channels == 4) out[3] = px.a;
  }
  if (std::memcmp(data + p, kEndMarker, sizeof kEndMarker) != 0) return nullptr;
  if (out_description) *out_description = d;
  return pixels;
}

size_t QoiWriteFile(const std::string& path, const uint8_t* pixels, const QoiDescription& description) {
  size_t size = 0;
  ByteBlock encoded = QoiEncode(pixels, description, &size);
  if (!encoded || !image::WriteWholeFile(path, encoded.get(), size)) return 0;
  return size;
}

size_t SaveQOIFile(const std::string& path, const uint8_t* pixels, int32_t width, int32_t height) {
  image::CreateParentDirectories(path);
  return QoiWriteFile(path, pixels, {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 4, 0});
}

}  // namespace zt
