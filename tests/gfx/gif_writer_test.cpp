// The GIF builtins' bodies over a test surface source and an in-memory buffer table; Pillow decodes what
// they write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/gc_heap.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "gfx/gif_writer.h"
#include "images/image_test_support.h"

namespace zt {
namespace {

using test::Bytes;

// Drives the GIF builtins from open through add to save or hand-over, with a map of synthetic
// surfaces as their pixel source and a map of byte vectors as their output. The fixture gives both
// fakes to InitGifWriters, so a test can stage missing, unreadable or wrongly formatted surfaces
// and vanished buffers. Saved files go through a Python reader whose text is parsed into a
// Decoded, and its pixels are compared with colours recomputed from the functions that filled the
// surfaces. Buffer ids start at 100 in each test, and some tests name 100 or 101 literally, so the
// order of gif_open calls matters.
constexpr int32_t kRgba8 = SurfaceReadback::kFormatRGBA8Unorm;
constexpr int32_t kR8 = 12;  // `surface_r8unorm`

// Pixels are held as packed RGBA rows, top row first. TextureFormat and ReadPixels look the id up
// with at(), so an id that was never added throws std::out_of_range there; a caller has to ask
// Exists first.
class TestSurfaces : public SurfaceReadback {
 public:
  struct Surface {
    int32_t format;
    int32_t width, height;
    Bytes rgba;
  };

  // A surface whose pixel (x, y) is colour(x, y) as 0xRRGGBB, alpha 255.
  void Add(int32_t id, int32_t width, int32_t height, const std::function<uint32_t(int, int)>& colour,
           int32_t format = kRgba8) {
    Surface s{format, width, height, Bytes(static_cast<size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint32_t c = colour(x, y);
        // In a surface 32 wide, pixel (5, 2) starts at byte (2 * 32 + 5) * 4 = 276.
        uint8_t* p = &s.rgba[(static_cast<size_t>(y) * width + x) * 4];
        p[0] = static_cast<uint8_t>(c >> 16), p[1] = static_cast<uint8_t>(c >> 8), p[2] = static_cast<uint8_t>(c);
        p[3] = 255;
      }
    }
    // Adding under an id already in use replaces that surface, which lets a test loop reuse id 1
    // for a new size each time round.
    surfaces_[id] = std::move(s);
  }
  // While this is set, reads fail but existence, format and size are still answered as usual.
  void FailReads(bool fail) { reads_fail_ = fail; }

  bool Exists(int32_t surface) const override { return surfaces_.count(surface) != 0; }
  int32_t TextureFormat(int32_t surface) const override { return surfaces_.at(surface).format; }
  // These names reach the log line that UnusableSurfacesAddNothing compares word for word.
  std::string FormatName(int32_t format) const override {
    return format == kRgba8 ? "surface_rgba8unorm" : format == kR8 ? "surface_r8unorm" : "surface_unknown";
  }
  int32_t Width(int32_t surface) const override { return Exists(surface) ? surfaces_.at(surface).width : -1; }
  int32_t Height(int32_t surface) const override { return Exists(surface) ? surfaces_.at(surface).height : -1; }
  bool ReadPixels(int32_t surface, uint8_t* destination, int32_t x, int32_t y, int32_t width,
                  int32_t height) override {
    const Surface& s = surfaces_.at(surface);
    // The whole rectangle must lie inside the surface; nothing is clipped, and a refusal leaves
    // the destination untouched. On a surface 32 wide, x = 5 with width 32 would end at 37 and is
    // refused, so a caller that moves a surface has to cut the rectangle down first.
    if (reads_fail_ || x < 0 || y < 0 || x + width > s.width || y + height > s.height) return false;
    for (int32_t row = 0; row < height; ++row) {
      // Source rows are s.width pixels apart but destination rows only width apart, so a partial
      // read arrives packed.
      std::copy_n(&s.rgba[(static_cast<size_t>(y + row) * s.width + x) * 4], static_cast<size_t>(width) * 4,
                  destination + static_cast<size_t>(row) * width * 4);
    }
    return true;
  }

 private:
  std::map<int32_t, Surface> surfaces_;
  bool reads_fail_ = false;
};

// Append-only buffers. Ids count up from 100 and are not reused after Delete, so a stale id can't
// come to name a later buffer.
class TestBuffers : public BufferTableAccess {
 public:
  int32_t Create(int32_t size, int32_t type, int32_t alignment) override {
    // A mismatch here fails the running test without stopping it; the buffer is created all the
    // same.
    EXPECT_EQ(size, 16384);
    EXPECT_EQ(type, kBufferGrow);
    EXPECT_EQ(alignment, 1);
    buffers_[next_id_] = {};
    return next_id_++;
  }
  bool WriteBytes(int32_t id, const uint8_t* bytes, size_t count) override {
    // False for a deleted id is how the tests simulate output that can no longer be written.
    if (!Exists(id)) return false;
    buffers_[id].insert(buffers_[id].end(), bytes, bytes + count);
    return true;
  }
  bool Exists(int32_t id) const override { return buffers_.count(id) != 0; }
  void Save(int32_t id, std::string_view file_name) override {
    // at() throws std::out_of_range for a missing id, so a save that got this far with a deleted
    // buffer would not pass for the script error the tests expect.
    test::WriteFileBytes(std::string(file_name), buffers_.at(id));
  }
  void Delete(int32_t id) override { buffers_.erase(id); }

  const Bytes& Contents(int32_t id) const { return buffers_.at(id); }
  size_t Count() const { return buffers_.size(); }

 private:
  std::map<int32_t, Bytes> buffers_;
  int32_t next_id_ = 100;
};

// What Pillow decodes from a file.
struct Decoded {
  std::string version;
  // Stays -1 if the reader prints no loop line, which keeps a missing value apart from 0.
  int loop = -1;
  int background = -1;
  int frames = 0;
  Bytes palette;  // the first frame's table
  // Milliseconds, one entry per frame. GIF delays count hundredths of a second, so a delay of 7
  // appears as 70.
  std::vector<int> durations;
  std::vector<Bytes> pixels;  // RGB
};

// Two digits make a byte, so "c81e28" gives 200, 30, 40. An odd last digit is dropped and an empty
// string gives no bytes.
Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Runs the reader script and takes its output word by word: a known key consumes its value, any
// other word is passed over. Empty output leaves the defaults with frames at 0, so the tests that
// index pixels assert the frame count first.
Decoded DecodeWithPillow(const std::string& path) {
  const Bytes out = test::RunTool(std::string(ZT_PIL_PYTHON) + " " + ZT_TEST_DATA_DIR + "/read_gif.py '" + path + "'");
  std::istringstream lines(std::string(out.begin(), out.end()));
  Decoded d;
  std::string key;
  while (lines >> key) {
    if (key == "version") lines >> d.version;
    if (key == "loop") lines >> d.loop;
    if (key == "background") lines >> d.background;
    if (key == "frames") lines >> d.frames;
    if (key == "palette") {
      std::string hex;
      lines >> hex;
      d.palette = FromHex(hex);
    }
    if (key == "frame") {
      int k, duration;
      std::string word, hex;
      // The two labels in a frame line are read into word and ignored. The index k isn't used
      // either, so frames are kept in the order printed.
      lines >> k >> word >> duration >> word >> hex;
      d.durations.push_back(duration);
      d.pixels.push_back(FromHex(hex));
    }
  }
  return d;
}

// The looping application extension as it stands in the file, once before each frame.
size_t CountLoopExtensions(const Bytes& gif) {
  static const Bytes kBlock = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01, 0x00, 0x00, 0x00};
  size_t count = 0;
  // The search resumes one byte after the start of a match. The block's first byte does not occur
  // again inside it, so matches can't overlap and none is counted twice.
  for (auto it = gif.begin(); (it = std::search(it, gif.end(), kBlock.begin(), kBlock.end())) != gif.end(); ++it) ++count;
  return count;
}

// Levels of the fixed palette by the top three bits of red or green and the top two of blue.
constexpr uint8_t kRedGreenLevels[8] = {15, 47, 79, 111, 143, 175, 207, 239};
// Each level sits in the middle of its band. Blue bands are 64 wide, so 150 >> 6 = 2 gives 159;
// red and green bands are 32 wide, so 100 >> 5 = 3 gives 111.
constexpr uint8_t kBlueLevels[4] = {31, 95, 159, 223};

// Sum of the absolute differences of the three channels between an RGB triple and 0xRRGGBB. For
// 199, 31, 40 against 0xC81E28 (200, 30, 40) it is 1 + 1 + 0 = 2; 0 means an exact match.
int L1(const uint8_t* a, uint32_t rgb) {
  return std::abs(a[0] - static_cast<int>(rgb >> 16 & 0xFF)) + std::abs(a[1] - static_cast<int>(rgb >> 8 & 0xFF)) +
         std::abs(a[2] - static_cast<int>(rgb & 0xFF));
}

class GifWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GCHeap::Create(0);
    InitGifWriters(surfaces_, buffers_);
  }
  void TearDown() override {
    // The writers go before the fixture's members do: shutting down deletes the buffers of GIFs
    // still open, so buffers_ must be alive at this point.
    ShutdownGifWriters();
    GCHeap::Destroy(true);
  }

  // The text comes from the VM's pending value and not from the C++ exception, so it can be read
  // after EXPECT_THROW has swallowed the exception. If the pending value is no exception object, a
  // marker text is returned and the caller's comparison fails.
  std::string ThrownMessage() {
    QXException* exception = ValueAsQXException(GetVMErrorState().pending_thrown_value);
    if (!exception) return "<not an error>";
    EXPECT_EQ(exception->kind(), static_cast<int32_t>(ErrorKind::Error));
    return exception->message()->text();
  }

  // Saves the GIF to a scratch file and decodes it.
  Decoded SaveAndDecode(int32_t id, const std::string& name, Bytes* bytes = nullptr) {
    const std::string path = test::ScratchPath(name);
    EXPECT_EQ(gif_save(id, path), 0);
    // By now the buffer has been deleted, so the raw bytes have to come from the file.
    if (bytes) *bytes = test::ReadFileBytes(path);
    return DecodeWithPillow(path);
  }

  VMStateScope vm_state_;  // raising a script error needs the VM's error state
  TestSurfaces surfaces_;
  TestBuffers buffers_;
};

TEST_F(GifWriterTest, FixedPaletteEntries) {
  struct Row {
    int32_t index;
    GifColour colour;
  };
  // Entry 118 is 3 * 32 + 5 * 4 + 2, so red band 3, green band 5 and blue band 2 give 111, 175,
  // 159.
  const Row rows[] = {{0, {15, 15, 31}}, {255, {239, 239, 223}}, {118, {111, 175, 159}}, {1, {15, 15, 95}}, {32, {47, 15, 31}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    const GifColour c = GifFixedPaletteColour(row.index);
    EXPECT_EQ(c.red, row.colour.red);
    EXPECT_EQ(c.green, row.colour.green);
    EXPECT_EQ(c.blue, row.colour.blue);
  }
  // The mapping does not round-trip: white goes to entry 255, whose colour is 239, 239, 223.
  EXPECT_EQ(GifFixedPaletteIndex(255, 255, 255), 255);
  EXPECT_EQ(GifFixedPaletteIndex(0, 0, 0), 0);
  EXPECT_EQ(GifFixedPaletteIndex(100, 200, 150), 3 * 32 + 6 * 4 + 2);
}

TEST_F(GifWriterTest, IdsAreReusedAfterSave) {
  EXPECT_EQ(gif_open(8, 8, std::nullopt), 0);
  EXPECT_EQ(gif_open(8, 8, std::nullopt), 1);
  const int32_t buffer = gif_save_buffer(0);
  EXPECT_GE(buffer, 0);
  // Saving released id 0, which is given out again before a new one; the next open gets 2 because
  // 1 is still in use.
  EXPECT_EQ(gif_open(8, 8, std::nullopt), 0);
  EXPECT_EQ(gif_open(8, 8, std::nullopt), 2);

  // The caller owns the saved buffer; an id already saved, or never opened, is unusable everywhere.
  EXPECT_TRUE(buffers_.Exists(buffer));
  EXPECT_EQ(gif_save(1, test::ScratchPath("ids.gif")), 0);
  EXPECT_EQ(gif_save(1, test::ScratchPath("again.gif")), -1);
  EXPECT_EQ(gif_save_buffer(1), -1);
  // The surface is valid and fits the frame, so a -1 below can only be due to the writer id.
  surfaces_.Add(1, 8, 8, [](int, int) { return 0u; });
  // 1 has just been saved, 3 has not been given out yet, and -1 and 1000 are far from any open id.
  // 0 and 2 are still open and so are left out.
  for (int32_t id : {-1, 1, 3, 1000}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(gif_add_surface(id, 1, 5, std::nullopt, std::nullopt, 0), -1);
    EXPECT_EQ(gif_save_buffer(id), -1);
  }
}

TEST_F(GifWriterTest, ClearColourPicksTheBackgroundIndex) {
  struct Row {
    std::optional<int32_t> clear;
    int background;
  };
  // The clear colour is 0xBBGGRR, unlike the 0xRRGGBB that TestSurfaces::Add takes. The last row,
  // 0x00FF80, is red 128, green 255, blue 0, hence 4 * 32 + 7 * 4 = 156. The other rows read the
  // same in either order, so this is the one that catches swapped channels.
  const Row rows[] = {{0xFFFFFF, 255}, {0x000000, 0}, {std::nullopt, 0}, {0x00FF00 | 0x80, 4 * 32 + 7 * 4}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.background);
    const int32_t id = gif_open(4, 4, row.clear);
    const int32_t buffer = gif_save_buffer(id);
    ASSERT_GE(buffer, 0);
    const Bytes& bytes = buffers_.Contents(buffer);
    ASSERT_GT(bytes.size(), 13u);
    // Six bytes of signature, four of width and height and one of flags come first, which puts the
    // background at offset 11.
    EXPECT_EQ(bytes[11], row.background);  // the screen descriptor's background byte
  }
}

// Three frames of a 32 × 24 GIF: the fixed palette over a gradient, the same surface moved partly
// outside the frame, and a quantised frame.
TEST_F(GifWriterTest, SavedFileDecodesWithFramesDelaysAndLoop) {
  constexpr int kW = 32, kH = 24;
  // Red peaks at 31 * 8 = 248 and green at 23 * 10 = 230, so both fit a byte. Blue would reach 5 *
  // 31 + 7 * 23 = 316 and spill into green, hence the mask.
  const auto gradient = [](int x, int y) {
    return static_cast<uint32_t>((x * 8) << 16 | (y * 10) << 8 | ((x * 5 + y * 7) & 0xFF));
  };
  surfaces_.Add(3, kW, kH, gradient);
  const auto blocks = [](int x, int y) { return x < 20 ? 0xC81E28u : y < 20 ? 0x1EB43Cu : 0x283CC8u; };
  surfaces_.Add(4, 40, 40, blocks);
  const int32_t id = gif_open(kW, kH, 0xFFFFFF);
  ASSERT_EQ(id, 0);
  EXPECT_EQ(gif_add_surface(id, 3, 7, std::nullopt, std::nullopt, 0), 0);
  // With the offset (5, -3), frame pixel (x, y) shows surface pixel (x + 5, y - 3). Columns 27 to
  // 31 and rows 0 to 2 then have no source and take the background entry.
  EXPECT_EQ(gif_add_surface(id, 3, 20, 5, -3, 0), 0);
  // Without the last argument the frame gets a quantised palette of its own; 0 asked for the fixed
  // one above.
  EXPECT_EQ(gif_add_surface(id, 4, 300, std::nullopt, std::nullopt, std::nullopt), 0);

  Bytes bytes;
  const Decoded d = SaveAndDecode(id, "three.gif", &bytes);
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
  EXPECT_EQ(d.version, "GIF89a");
  EXPECT_EQ(d.loop, 0);  // forever
  EXPECT_EQ(d.background, 255);
  ASSERT_EQ(d.frames, 3);
  EXPECT_EQ(d.durations, (std::vector<int>{70, 200, 3000}));
  EXPECT_EQ(CountLoopExtensions(bytes), 3u);
  EXPECT_FALSE(buffers_.Exists(100));  // gif_save deletes the buffer

  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    const int dx = frame == 0 ? 0 : 5, dy = frame == 0 ? 0 : -3;
    ASSERT_EQ(d.pixels[frame].size(), size_t{kW} * kH * 3);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const uint8_t* p = &d.pixels[frame][(static_cast<size_t>(y) * kW + x) * 3];
        const int sx = x + dx, sy = y + dy;
        // dx is never negative and dy never positive, so only the right and top edges can be
        // crossed.
        if (sx >= kW || sy < 0) {  // beyond the surface: the background entry, white's
          EXPECT_EQ(L1(p, 0xEFEFDF), 0) << x << "," << y;
          continue;
        }
        const uint32_t c = gradient(sx, sy);
        // In frame 0, pixel (4, 0) has red 4 * 8 = 32, which is band 1 and so level 47.
        EXPECT_EQ(p[0], kRedGreenLevels[(c >> 16 & 0xFF) >> 5]) << x << "," << y;
        EXPECT_EQ(p[1], kRedGreenLevels[(c >> 8 & 0xFF) >> 5]) << x << "," << y;
        EXPECT_EQ(p[2], kBlueLevels[(c & 0xFF) >> 6]) << x << "," << y;
      }
    }
  }
  // The quantised frame is the surface's top-left 32 × 24.
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // A learned palette need not hold the exact colours, so the three channels together may be
      // off by 6.
      EXPECT_LE(L1(&d.pixels[2][(static_cast<size_t>(y) * kW + x) * 3], blocks(x, y)), 6) << x << "," << y;
    }
  }
}

TEST_F(GifWriterTest, QuantisedFramesKeepTheirColours) {
  // 40 × 40 is 1,600 pixels: 53 samples, fewer than the learning schedule's hundred steps.
  const uint32_t quadrants[4] = {0xC81E28, 0x1EB43C, 0x283CC8, 0x808080};
  // Quadrants are numbered left to right, then down: (25, 5) is 1 and (5, 25) is 2.
  const auto colour = [&](int x, int y) { return quadrants[(x >= 20) + 2 * (y >= 20)]; };
  surfaces_.Add(1, 40, 40, colour);
  // A 30 × 30 surface moved 10 pixels right: the rest of the frame is black.
  surfaces_.Add(2, 30, 30, [](int, int) { return 0xFFFFFFu; });
  const int32_t id = gif_open(40, 40, 0xFFFFFF);
  EXPECT_EQ(gif_add_surface(id, 1, 4, std::nullopt, std::nullopt, 1), 0);
  EXPECT_EQ(gif_add_surface(id, 2, 4, -10, 0, std::nullopt), 0);
  const Decoded d = SaveAndDecode(id, "quantised.gif");
  ASSERT_EQ(d.frames, 2);

  // The largest error is gathered first, so a bad palette gives one failure and not up to 1,600.
  int worst = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) worst = std::max(worst, L1(&d.pixels[0][(static_cast<size_t>(y) * 40 + x) * 3], colour(x, y)));
  }
  EXPECT_LE(worst, 6);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      const uint8_t* p = &d.pixels[1][(static_cast<size_t>(y) * 40 + x) * 3];
      const bool covered = x >= 10 && y < 30;
      // The GIF was opened with white as its clear colour, yet the uncovered part must be black: a
      // quantised frame does not fill it from the background entry as a fixed-palette frame does.
      EXPECT_EQ(L1(p, covered ? 0xFFFFFFu : 0x000000u), 0) << x << "," << y;  // black and white are reserved entries
    }
  }
  // The frame's own table is sorted by green.
  ASSERT_EQ(d.palette.size(), 768u);
  for (size_t k = 1; k < 256; ++k) EXPECT_LE(d.palette[(k - 1) * 3 + 1], d.palette[k * 3 + 1]) << k;
}

TEST_F(GifWriterTest, SmallQuantisedFramesRaise) {
  struct Row {
    int32_t width, height;
    bool too_small;
  };
  // The limit counts pixels, not sides: 2 * 251 = 502 raises while 1 * 503 passes, although that
  // frame is narrower.
  const Row rows[] = {{16, 16, true}, {2, 251, true}, {1, 503, false}, {23, 22, false}, {40, 40, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.width << " x " << row.height);
    // For tall surfaces the value outgrows 24 bits; Add keeps the low three bytes.
    surfaces_.Add(1, row.width, row.height, [](int x, int y) { return static_cast<uint32_t>(x * 977 + y * 131071); });
    const int32_t id = gif_open(row.width, row.height, std::nullopt);
    if (row.too_small) {
      EXPECT_THROW(gif_add_surface(id, 1, 1, std::nullopt, std::nullopt, std::nullopt), ZTScriptException);
      EXPECT_EQ(ThrownMessage(), "Gif too small");
    } else {
      EXPECT_EQ(gif_add_surface(id, 1, 1, std::nullopt, std::nullopt, std::nullopt), 0);
    }
    EXPECT_EQ(gif_add_surface(id, 1, 2, std::nullopt, std::nullopt, 0), 0);  // the fixed palette takes any size
    const Decoded d = SaveAndDecode(id, "small.gif");
    // A raise leaves the writer open and usable. The refused frame is missing from the file, and
    // the fixed-palette frame added after it is the one decoded.
    EXPECT_EQ(d.frames, row.too_small ? 1 : 2);
  }
}

TEST_F(GifWriterTest, UnusableSurfacesAddNothing) {
  surfaces_.Add(1, 8, 8, [](int, int) { return 0x102030u; }, kR8);
  surfaces_.Add(2, 8, 8, [](int, int) { return 0x102030u; });
  const int32_t id = gif_open(8, 8, std::nullopt);
  // Empties the capture, so that the next Take returns just what the refused add logs.
  test::LogCapture::Get().Take();
  EXPECT_EQ(gif_add_surface(id, 1, 1, std::nullopt, std::nullopt, 0), -1);
  EXPECT_EQ(test::LogCapture::Get().Take(),
            std::vector<std::string>{"gif_add_surface - can't add surface with format surface_r8unorm, must be surface_rgba8unorm\n"});
  EXPECT_EQ(gif_add_surface(id, 9, 1, std::nullopt, std::nullopt, 0), -1);  // no such surface
  surfaces_.FailReads(true);
  EXPECT_EQ(gif_add_surface(id, 2, 1, std::nullopt, std::nullopt, 0), 0);  // unreadable: answered 0, nothing added
  surfaces_.FailReads(false);
  EXPECT_EQ(gif_add_surface(id, 2, 9, std::nullopt, std::nullopt, 0), 0);
  const Decoded d = SaveAndDecode(id, "one.gif");
  EXPECT_EQ(d.frames, 1);
  // The refused and the unreadable adds all had a delay of 1, so a lone 90 shows that the last add
  // is the frame that was stored.
  EXPECT_EQ(d.durations, std::vector<int>{90});
}

TEST_F(GifWriterTest, SizesNoFrameCanHave) {
  surfaces_.Add(1, 4, 4, [](int, int) { return 0u; });
  // 65536 is one more than the 16-bit width field of a GIF can hold. 30000 x 30000 fits both
  // fields, but its 900,000,000 pixels take 3,600,000,000 bytes at four each, beyond a signed
  // 32-bit integer.
  for (const auto& [w, h] : std::vector<std::pair<int32_t, int32_t>>{{0, 4}, {-3, 4}, {65536, 1}, {30000, 30000}}) {
    SCOPED_TRACE(::testing::Message() << w << " x " << h);
    const int32_t id = gif_open(w, h, std::nullopt);
    // Such sizes are not refused on opening: the id is valid, adding a frame answers -1, and the
    // empty GIF can still be saved.
    ASSERT_GE(id, 0);
    EXPECT_EQ(gif_add_surface(id, 1, 1, std::nullopt, std::nullopt, 0), -1);
    EXPECT_GE(gif_save_buffer(id), 0);
  }
}

TEST_F(GifWriterTest, SaveRaisesWhenTheBufferHasGone) {
  surfaces_.Add(1, 8, 8, [](int, int) { return 0u; });
  const int32_t id = gif_open(8, 8, std::nullopt);
  EXPECT_EQ(gif_add_surface(id, 1, 1, std::nullopt, std::nullopt, 0), 0);
  // gif_open created this buffer, the first of the test, so its id is 100.
  buffers_.Delete(100);
  EXPECT_THROW(gif_save(id, test::ScratchPath("gone.gif")), ZTScriptException);
  EXPECT_EQ(ThrownMessage(), "Illegal Buffer Index 100");
  EXPECT_EQ(gif_save(id, test::ScratchPath("gone.gif")), -1);  // the writer left the table all the same

  const int32_t other = gif_open(8, 8, std::nullopt);
  buffers_.Delete(101);
  // For the same loss gif_save raises, while gif_save_buffer answers -1.
  EXPECT_EQ(gif_save_buffer(other), -1);  // a file that could not be written is not handed over
}

TEST_F(GifWriterTest, ShutdownReleasesOpenWriters) {
  surfaces_.Add(1, 8, 8, [](int, int) { return 0u; });
  gif_open(8, 8, std::nullopt);
  const int32_t id = gif_open(8, 8, std::nullopt);
  EXPECT_EQ(gif_add_surface(id, 1, 1, std::nullopt, std::nullopt, 0), 0);
  const int32_t saved = gif_save_buffer(gif_open(8, 8, std::nullopt));
  // Each gif_open creates its buffer at once, so two belong to open writers and the third was
  // handed over.
  EXPECT_EQ(buffers_.Count(), 3u);
  ShutdownGifWriters();
  EXPECT_EQ(buffers_.Count(), 1u);  // the saved one is the caller's
  EXPECT_TRUE(buffers_.Exists(saved));
  // TearDown shuts the writers down again, so they are set up once more to keep the calls paired.
  InitGifWriters(surfaces_, buffers_);
}

}  // namespace
}  // namespace zt
