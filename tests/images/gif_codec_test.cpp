/*
 * Builds small GIF files byte by byte and compares what DecodeGIF returns with RGBA values worked
 * out from the same indices and colour tables. MakeGif lays out the screen, tables, control blocks
 * and frames, and passes each raster through LzwLiterals; Decode turns the decoder's block into a
 * byte vector that is empty when the file was refused. The expected pixels therefore never depend
 * on another GIF reader, except in the last test, which has ImageMagick write a file and read it
 * back.
 */
#include <gtest/gtest.h>

#include <string>

#include "images/image_codecs.h"
#include "images/image_test_support.h"

namespace zt {
namespace {

using test::Bytes;

struct Rgb {
  uint8_t r, g, b;
};

// `indices` must hold width * height entries in top-to-bottom row order; MakeGif reorders the rows
// itself when `interlace` is set. Aggregate initialisation relies on the order of these fields.
struct GifFrame {
  int left, top, width, height;
  std::vector<uint8_t> indices = {};  // row order, whatever the interlace flag
  std::vector<Rgb> local = {};        // empty: no local table
  bool interlace = false;
  std::vector<std::array<uint8_t, 2>> controls = {};  // graphics control blocks before it: {flags, index}
};

// Low byte first, as GIF stores its 16-bit numbers: 300 becomes 0x2C, 0x01.
void PutU16(Bytes& out, int v) { out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }

void PutTable(Bytes& out, const std::vector<Rgb>& table) {
  for (const Rgb& c : table) out.insert(out.end(), {c.r, c.g, c.b});
}

// A table's size field: the table holds 2^(field + 1) entries; `table` must have that many.
uint8_t SizeField(const std::vector<Rgb>& table) {
  // For 8 entries the loop passes 2 and 4 and stops at 8, giving field 2. An empty table also
  // gives 0, so callers test for emptiness before setting the table flag.
  uint8_t field = 0;
  while ((2u << field) < table.size()) ++field;
  return field;
}

// LZW data with 8-bit minimum code size and a clear code before every 64 literals, so every code is 9 bits
// and no table entry is ever used: the raster is exactly `indices`.
Bytes LzwLiterals(const std::vector<uint8_t>& indices) {
  std::vector<int> codes;
  for (size_t i = 0; i < indices.size(); ++i) {
    // After a clear, a decoder adds one entry per code from the second on, so 64 literals fill 258
    // to 320. That stays below 512, where codes would grow to 10 bits.
    if (i % 64 == 0) codes.push_back(256);
    codes.push_back(indices[i]);
  }
  codes.push_back(257);
  Bytes packed;
  uint32_t acc = 0;
  int bits = 0;
  for (int code : codes) {
    // Codes are packed from the low bit up. Clear (256) then index 1: the first yields byte 0x00
    // and leaves one bit, the second makes acc 3 and yields 0x03 with two bits left. At most 7
    // bits remain between codes, so acc cannot overflow.
    acc |= static_cast<uint32_t>(code) << bits;
    for (bits += 9; bits >= 8; bits -= 8, acc >>= 8) packed.push_back(static_cast<uint8_t>(acc));
  }
  // The end code rarely finishes on a byte boundary; its remaining bits go out in a last byte
  // padded with zeros.
  if (bits > 0) packed.push_back(static_cast<uint8_t>(acc));
  Bytes out = {8};
  // A sub-block's length is one byte, so the data is split at 255: 300 bytes become blocks of 255
  // and 45. The zero length pushed afterwards ends the raster.
  for (size_t at = 0; at < packed.size(); at += 255) {
    const size_t n = std::min<size_t>(255, packed.size() - at);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), packed.begin() + at, packed.begin() + at + n);
  }
  out.push_back(0);
  return out;
}

Bytes MakeGif(int screen_w, int screen_h, const std::vector<Rgb>& global, const std::vector<GifFrame>& frames) {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  PutU16(out, screen_w);
  PutU16(out, screen_h);
  // 0x80 announces a global table, 0x70 fills the colour resolution bits, and the low three bits
  // hold the size field. With no global table the byte is 0 and PutTable writes nothing.
  out.push_back(global.empty() ? 0 : static_cast<uint8_t>(0x80 | 0x70 | SizeField(global)));
  out.insert(out.end(), {0, 0});
  PutTable(out, global);
  for (const GifFrame& f : frames) {
    // Each control block has 4 data bytes: flags, a two-byte delay of 0, and the transparent
    // index, which counts when bit 0 of the flags is set.
    for (const auto& [flags, index] : f.controls) out.insert(out.end(), {0x21, 0xF9, 4, flags, 0, 0, index, 0});
    out.push_back(0x2C);
    PutU16(out, f.left);
    PutU16(out, f.top);
    PutU16(out, f.width);
    PutU16(out, f.height);
    out.push_back(static_cast<uint8_t>((f.local.empty() ? 0 : 0x80 | SizeField(f.local)) | (f.interlace ? 0x40 : 0)));
    PutTable(out, f.local);
    std::vector<uint8_t> stored;
    if (f.interlace) {
      // Interlaced rows are stored in four passes. For height 10 the order is 0, 8, then 4, then
      // 2, 6, then 1, 3, 5, 7, 9.
      for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
        for (int y = start; y < f.height; y += step) {
          stored.insert(stored.end(), f.indices.begin() + y * f.width, f.indices.begin() + (y + 1) * f.width);
        }
      }
    } else {
      stored = f.indices;
    }
    // The code size is 8 bits whatever the table's size, so a frame can carry indices its table
    // does not have, as the test of indexes past the table needs.
    const Bytes lzw = LzwLiterals(stored);
    out.insert(out.end(), lzw.begin(), lzw.end());
  }
  out.push_back(0x3B);
  return out;
}

// `n` must be a power of two from 2 up to match SizeField. Each entry differs in red and green, so
// a wrong index shows up as a wrong colour; entry 5 is 50, 105, 7.
std::vector<Rgb> Palette(int n) {
  std::vector<Rgb> table;
  for (int i = 0; i < n; ++i) table.push_back({static_cast<uint8_t>(10 * i), static_cast<uint8_t>(100 + i), 7});
  return table;
}

// On refusal `w` and `h` keep their old values, so check the returned bytes before trusting them.
Bytes Decode(const Bytes& file, int* w = nullptr, int* h = nullptr) {
  int32_t width = 0, height = 0;
  ByteBlock pixels = DecodeGIF(file.data(), file.size(), &width, &height);
  if (!pixels) return {};
  if (w) *w = width;
  if (h) *h = height;
  return Bytes(pixels.get(), pixels.get() + size_t{4} * width * height);
}

// The i / 5 term shifts the pattern every five entries, so rows differ and a misplaced row is
// noticed. With modulo 8 it starts 0, 7, 6, 5, 4, 4.
std::vector<uint8_t> Indices(int count, int modulo) {
  std::vector<uint8_t> v;
  for (int i = 0; i < count; ++i) v.push_back(static_cast<uint8_t>((i * 7 + i / 5) % modulo));
  return v;
}

TEST(Gif, TransparentIndexGivesAlphaZeroExactlyWhereTheRasterHoldsIt) {
  const std::vector<uint8_t> indices = Indices(6 * 5, 8);
  const Bytes file = MakeGif(6, 5, Palette(8), {{0, 0, 6, 5, indices, {}, false, {{0x01, 5}}}});
  EXPECT_EQ(DetectImageFormat(file.data(), file.size()), ImageFileKind::GIF);
  int w = 0, h = 0;
  const Bytes rgba = Decode(file, &w, &h);
  ASSERT_EQ(rgba.size(), 6u * 5 * 4);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 5);
  int transparent = 0;
  for (size_t k = 0; k < indices.size(); ++k) {
    SCOPED_TRACE(k);
    const Rgb c = Palette(8)[indices[k]];
    // A transparent pixel's colour is checked as well: index 5 must give 50, 105, 7 with alpha 0,
    // not a cleared pixel.
    EXPECT_EQ(Bytes(rgba.begin() + k * 4, rgba.begin() + k * 4 + 4),
              (Bytes{c.r, c.g, c.b, static_cast<uint8_t>(indices[k] == 5 ? 0 : 255)}));
    transparent += indices[k] == 5;
  }
  // Guards against a raster without index 5, for which the alpha checks above would prove nothing
  // about transparency.
  EXPECT_GT(transparent, 0);
}

TEST(Gif, GraphicsControlBlocksBeforeTheFirstImageDecideTransparency) {
  const std::vector<uint8_t> indices = {0, 1, 2, 3};
  const struct {
    const char* what;
    std::vector<std::array<uint8_t, 2>> controls;
    int transparent;  // -1: none
  } cases[] = {
      {"none", {}, -1},
      {"flag clear", {{0x00, 1}}, -1},
      {"last one wins", {{0x01, 1}, {0x01, 2}}, 2},
      {"a later block without the flag leaves it", {{0x01, 3}, {0x04, 0}}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes rgba = Decode(MakeGif(4, 1, Palette(4), {{0, 0, 4, 1, indices, {}, false, c.controls}}));
    ASSERT_EQ(rgba.size(), 16u);
    // The raster is 0, 1, 2, 3, so pixel k holds index k, and -1 matches no pixel.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rgba[k * 4 + 3], k == c.transparent ? 0 : 255) << k;
  }
  // Blocks after the first image belong to the next one.
  GifFrame second{0, 0, 4, 1, indices, {}, false, {{0x01, 0}}};
  // Pixel 0 holds index 0, so its alpha would be 0 if the second frame's control block were
  // applied to the first image.
  const Bytes rgba = Decode(MakeGif(4, 1, Palette(4), {{0, 0, 4, 1, indices}, second}));
  ASSERT_EQ(rgba.size(), 16u);
  EXPECT_EQ(rgba[3], 255);
}

TEST(Gif, LocalTableInterlaceAndPlacementOnTheScreen) {
  // A 3 x 10 interlaced image with its own table, at (2, 1) on a 6 x 12 screen.
  const std::vector<uint8_t> indices = Indices(3 * 10, 4);
  // The global table has two other colours, so falling back to it would fail. Ten rows are enough
  // to use all four interlace passes.
  const std::vector<Rgb> local = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  const Bytes rgba = Decode(MakeGif(6, 12, Palette(2), {{2, 1, 3, 10, indices, local, true}}));
  ASSERT_EQ(rgba.size(), 6u * 12 * 4);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 6; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      const uint8_t* p = &rgba[(y * 6 + x) * 4];
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 11;
      if (!inside) {
        // Screen pixels that the image does not cover stay all zero, alpha included.
        EXPECT_EQ(Bytes(p, p + 4), Bytes(4, 0));
        continue;
      }
      const Rgb c = local[indices[(y - 1) * 3 + (x - 2)]];
      EXPECT_EQ(Bytes(p, p + 4), (Bytes{c.r, c.g, c.b, 255}));
    }
  }
}

TEST(Gif, IndexesPastTheTableAreOpaqueBlackAndNoTableLeavesTheImageClear) {
  // Index 2 is past the two-entry table and becomes opaque black. Index 200 is past it too but is
  // the transparent index, so its alpha is 0.
  const Bytes rgba = Decode(MakeGif(4, 1, Palette(2), {{0, 0, 4, 1, {0, 1, 2, 200}, {}, false, {{0x01, 200}}}}));
  EXPECT_EQ(rgba, (Bytes{0, 100, 7, 255, 10, 101, 7, 255, 0, 0, 0, 255, 0, 0, 0, 0}));
  EXPECT_EQ(Decode(MakeGif(2, 1, {}, {{0, 0, 2, 1, {0, 1}}})), Bytes(8, 0));
}

TEST(Gif, RefusesImagesOffTheScreenAndBrokenFiles) {
  const Bytes good = MakeGif(4, 4, Palette(4), {{0, 0, 4, 4, Indices(16, 4)}, {1, 1, 2, 2, Indices(4, 4)}});
  ASSERT_FALSE(Decode(good).empty());
  // Pins the byte damaged below. The last frame has 4 literals plus a clear and an end code: 6 * 9
  // = 54 bits, or 7 bytes. Counting back from the end gives the trailer, the zero block, those 7
  // bytes, then their length.
  ASSERT_EQ(good[good.size() - 10], 7);
  Bytes no_trailer = good;
  no_trailer.pop_back();
  Bytes damaged_second_frame = good;
  // The second frame's one data sub-block (7 bytes, then the 0 block and the trailer) claims 254 bytes.
  damaged_second_frame[damaged_second_frame.size() - 10] = 0xFE;
  // Both off-screen cases miss by one pixel: 1 + 4 and 3 + 2 reach 5 on a screen of 4. The damaged
  // and trailerless files have an intact first image, yet must still be refused.
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"right of the screen", MakeGif(4, 4, Palette(4), {{1, 0, 4, 4, Indices(16, 4)}})},
      {"below the screen", MakeGif(4, 4, Palette(4), {{0, 3, 2, 2, Indices(4, 4)}})},
      {"zero screen", MakeGif(0, 0, Palette(4), {{0, 0, 1, 1, {0}}})},
      {"no image", MakeGif(4, 4, Palette(4), {})},
      {"no trailer", no_trailer},
      {"damaged later frame", damaged_second_frame},
      {"65535 x 65535 screen", MakeGif(65535, 65535, Palette(2), {{0, 0, 1, 1, {0}}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(Decode(c.file).empty());
  }
}

TEST(Gif, ImageMagickGifWithTransparency) {
  // 9 x 7 pixels of a few colours, some fully transparent, written by ImageMagick and read back by it.
  Bytes pixels;
  for (int i = 0; i < 63; ++i) {
    // Six colours, with k == 2 fully transparent; i = 4 is the first such pixel.
    const int k = (i * 5 + i / 9) % 6;
    pixels.insert(pixels.end(), {static_cast<uint8_t>(40 * k), static_cast<uint8_t>(255 - 30 * k),
                                 static_cast<uint8_t>(k * k), static_cast<uint8_t>(k == 2 ? 0 : 255)});
  }
  const std::string raw = test::ScratchPath("gif_src.rgba"), gif = test::ScratchPath("magick.gif");
  test::WriteFileBytes(raw, pixels);
  test::RunTool("convert -size 9x7 -depth 8 rgba:" + raw + " " + gif);
  const Bytes file = test::ReadFileBytes(gif);
  auto image = DecodeImage(file.data(), file.size());
  ASSERT_NE(image, nullptr);
  const Bytes expected = test::MagickRgba(gif);
  ASSERT_EQ(expected.size(), image->byte_size());
  for (size_t k = 0; k < 63; ++k) {
    SCOPED_TRACE(k);
    const uint8_t* p = image->pixels() + k * 4;
    // Alpha must match both the source pixels and ImageMagick's reading; colour is compared with
    // the latter alone.
    EXPECT_EQ(p[3], pixels[k * 4 + 3]);
    EXPECT_EQ(p[3], expected[k * 4 + 3]);
    // Under a transparent pixel the colour is whatever the table holds for the index.
    if (p[3] != 0) {
      EXPECT_EQ(Bytes(p, p + 4), Bytes(expected.begin() + k * 4, expected.begin() + k * 4 + 4));
    }
  }
}

}  // namespace
}  // namespace zt
