/*
 * Checks PNG decoding from memory and from files, size reading and writing, with ImageMagick's
 * reading of the same file as the main oracle. Inputs come from the python helper, from
 * ImageMagick or from bytes written out by hand. The buffer loader reports failure by throwing,
 * the file loaders log and fall back to a blank image or a 16 x 16 size, and the writer logs and
 * returns 1. Tests that compare log lines empty the shared LogCapture first, because it keeps
 * lines from earlier tests in the same process.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "images/image_codecs.h"
#include "images/image_test_support.h"

namespace zt {
namespace {

using test::Bytes;

struct PngParams {
  std::string name;
  int width, height, colour_type, depth;
  bool interlace, trns;
  int seed;
};

// Writes the files with the python helper, all in one run; returns their paths.
std::vector<std::string> MakePngs(const std::vector<PngParams>& list) {
  // Each image adds eight arguments in a fixed order: path, width, height, colour type, depth,
  // interlace flag, tRNS flag, seed. The paths are not quoted, so names must not contain spaces.
  std::string command = "python3 " + test::MakeImagesScript() + " png";
  std::vector<std::string> paths;
  for (const auto& p : list) {
    paths.push_back(test::ScratchPath(p.name));
    command += " " + paths.back() + " " + std::to_string(p.width) + " " + std::to_string(p.height) + " " +
               std::to_string(p.colour_type) + " " + std::to_string(p.depth) + (p.interlace ? " 1" : " 0") +
               (p.trns ? " 1 " : " 0 ") + std::to_string(p.seed);
  }
  test::RunTool(command);
  return paths;
}

// Runs MakePngs with a one-entry list and reads the result back. The file also stays at
// ScratchPath(name), so a test can call this for the file and ignore the bytes.
Bytes MakePng(const std::string& name, int width, int height, int colour_type, int depth, bool interlace, bool trns,
              int seed) {
  return test::ReadFileBytes(MakePngs({{name, width, height, colour_type, depth, interlace, trns, seed}})[0]);
}

// Every colour type at every bit depth, plain and Adam7, with and without tRNS where the type allows it,
// against ImageMagick's reading of the same file.
TEST(PngDecode, MatchesImageMagickAcrossColourTypesDepthsInterlaceAndTrns) {
  const struct {
    int colour_type;
    // Shorter lists are filled up with zeros, and the loop below stops at the first zero. Colour
    // type 0 uses all five slots and ends by the array bound instead.
    int depths[5];
    bool trns_allowed;
  } types[] = {
      {0, {1, 2, 4, 8, 16}, true}, {2, {8, 16}, true},  {3, {1, 2, 4, 8}, true},
      {4, {8, 16}, false},         {6, {8, 16}, false},
  };
  std::vector<PngParams> matrix;
  int seed = 1;
  for (const auto& type : types) {
    for (int depth : type.depths) {
      if (depth == 0) break;
      for (bool interlace : {false, true}) {
        for (bool trns : {false, true}) {
          if (trns && !type.trns_allowed) continue;
          // Odd sizes leave partial bytes at low depths and empty Adam7 passes.
          matrix.push_back({"m" + std::to_string(type.colour_type) + "_" + std::to_string(depth) + "_" +
                                std::to_string(interlace) + "_" + std::to_string(trns) + ".png",
                            13 + seed % 4, 3 + seed % 7, type.colour_type, depth, interlace, trns, seed});
          // The seed picks the size as well as the content: seed 1 gives 14 x 4, seed 7 gives 16 x
          // 3. Advancing it after each entry varies widths over 13 to 16 and heights over 3 to 9.
          ++seed;
        }
      }
    }
  }
  // Paths come back in the order of the matrix, so index i names the same image in both vectors.
  const std::vector<std::string> paths = MakePngs(matrix);
  for (size_t i = 0; i < matrix.size(); ++i) {
    SCOPED_TRACE(matrix[i].name);
    const Bytes file = test::ReadFileBytes(paths[i]);
    auto image = LoadPNGFromBuffer(file.data(), file.size());
    ASSERT_EQ(image->width(), matrix[i].width);
    ASSERT_EQ(image->height(), matrix[i].height);
    const Bytes expected = test::MagickRgba(paths[i]);
    // Comparing sizes first turns a wrong channel count or a failed convert into a short message
    // instead of a long dump of differing bytes.
    ASSERT_EQ(expected.size(), image->byte_size());
    EXPECT_EQ(Bytes(image->pixels(), image->pixels() + image->byte_size()), expected);
  }
}

TEST(PngDecode, GreyAlphaPixelSpreadsGreyToRgb) {
  // A 1 x 1 grey-and-alpha PNG holding (200, 100), made by ImageMagick from raw grey-alpha bytes.
  const std::string raw = test::ScratchPath("ga.raw"), png = test::ScratchPath("ga.png");
  test::WriteFileBytes(raw, {200, 100});
  test::RunTool("convert -size 1x1 -depth 8 graya:" + raw + " -define png:color-type=4 " + png);
  const Bytes file = test::ReadFileBytes(png);
  // Byte 25 follows the 8-byte signature, the chunk's length and type (8), width and height (8)
  // and bit depth (1). Without this check ImageMagick could have stored another colour type and
  // the grey-alpha path would go untested.
  ASSERT_EQ(file[25], 4) << "colour type in IHDR";
  auto image = LoadPNGFromBuffer(file.data(), file.size());
  EXPECT_EQ(Bytes(image->pixels(), image->pixels() + 4), (Bytes{200, 200, 200, 100}));
}

TEST(PngDecode, DamagedBufferThrowsWithCause) {
  const Bytes file = MakePng("cut.png", 9, 9, 6, 8, false, false, 3);
  Bytes crc_damaged = file;
  // The width is stored big-endian in bytes 16 to 19, so 9 becomes 8. That is still a valid width,
  // which leaves the chunk's CRC as the thing that gives the damage away.
  crc_damaged[19] ^= 1;  // the low byte of the width
  // Dropping 20 bytes removes the 12-byte IEND chunk and the last 8 bytes of the chunk before it.
  // Keeping 8 bytes leaves the bare signature. The third buffer has the right first four bytes but
  // not the line-ending bytes after them, which libpng reports as ASCII conversion.
  const struct {
    Bytes bytes;
    std::string message;
  } cases[] = {
      {Bytes(file.begin(), file.end() - 20),
       "Failed to load PNG from buffer: libpng error: attempt to read beyond end of data buffer"},
      {Bytes(file.begin(), file.begin() + 8),
       "Failed to load PNG from buffer: libpng error: attempt to read beyond end of data buffer"},
      {Bytes{0x89, 'P', 'N', 'G', 0, 0, 0, 0, 0, 0},
       "Failed to load PNG from buffer: libpng error: PNG file corrupted by ASCII conversion"},
      {crc_damaged, "Failed to load PNG from buffer: libpng error: IHDR: CRC error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      LoadPNGFromBuffer(c.bytes.data(), c.bytes.size());
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // Through DecodeImage the same payload is simply no image.
    EXPECT_EQ(DecodeImage(c.bytes.data(), c.bytes.size()), nullptr);
  }
}

TEST(PngDecode, HugeDeclaredSizeIsRefusedBeforeAllocating) {
  const std::string path = test::ScratchPath("huge.png");
  test::RunTool("python3 " + test::MakeImagesScript() + " png-header " + path + " 30000 30000");
  const Bytes file = test::ReadFileBytes(path);
  // This call proves that something is thrown. The try block below checks the message but would
  // pass silently if nothing were thrown.
  EXPECT_THROW(LoadPNGFromBuffer(file.data(), file.size()), std::runtime_error);
  try {
    LoadPNGFromBuffer(file.data(), file.size());
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Failed to load PNG from buffer: libpng error: image is too large");
  }
}

TEST(PngFile, LoadAndSizeFromFile) {
  MakePng("file.png", 7, 5, 2, 8, false, true, 11);
  const std::string path = test::ScratchPath("file.png");
  auto image = LoadPNGFileOrBlank(path);
  EXPECT_EQ(image->width(), 7);
  EXPECT_EQ(Bytes(image->pixels(), image->pixels() + image->byte_size()), test::MagickRgba(path));
  // The pair is height first: the 7 x 5 image gives (5, 7).
  EXPECT_EQ(ReadPNGSize(path), std::make_pair(5, 7));
}

TEST(PngFile, MissingOrDamagedFileFallsBackWithLogLines) {
  test::LogCapture::Get().Take();
  const std::string missing = test::ScratchPath("no/such.png");
  auto image = LoadPNGFileOrBlank(missing);
  ASSERT_EQ(image->width(), 16);
  ASSERT_EQ(image->height(), 16);
  EXPECT_EQ(Bytes(image->pixels(), image->pixels() + image->byte_size()), Bytes(16 * 16 * 4, 0));
  EXPECT_EQ(test::LogCapture::Get().Take(),
            (std::vector<std::string>{"Failed to open " + missing + "\n", "Using blank 16x16 image as fallback\n"}));

  const std::string damaged = test::ScratchPath("damaged.png");
  // The signature is whole, so the loader gets past it and runs out of data inside the first
  // chunk's 4-byte length.
  test::WriteFileBytes(damaged, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0});
  image = LoadPNGFileOrBlank(damaged);
  EXPECT_EQ(image->width(), 16);
  EXPECT_EQ(test::LogCapture::Get().Take(),
            (std::vector<std::string>{
                "Error loading PNG from " + damaged + ": libpng error: Failed to read requested data\n",
                "Using blank 16x16 image as fallback\n"}));

  EXPECT_EQ(ReadPNGSize(missing), std::make_pair(16, 16));
  EXPECT_EQ(ReadPNGSize(damaged), std::make_pair(16, 16));
  // The two size reads log two lines between them; their wording is not compared.
  EXPECT_EQ(test::LogCapture::Get().Take().size(), 2u);
}

TEST(PngWrite, RoundTripsAndImageMagickReadsTheSamePixels) {
  const Bytes pixels = test::PatternRgba(23, 17, 5);
  const std::string path = test::ScratchPath("made/by/us/out.png");  // parent directories are created
  // Zero means success here, unlike SaveQOIFile, whose result is tested for being above zero.
  ASSERT_EQ(SavePNGFile(path, pixels.data(), 23, 17), 0);
  EXPECT_EQ(test::MagickRgba(path), pixels);
  auto image = LoadPNGFileOrBlank(path);
  EXPECT_EQ(Bytes(image->pixels(), image->pixels() + image->byte_size()), pixels);
  const Bytes head = test::ReadFileBytes(path);
  EXPECT_EQ(head[24], 8) << "bit depth";
  EXPECT_EQ(head[25], 6) << "colour type";
  EXPECT_EQ(head[28], 0) << "interlace";
}

TEST(PngWrite, FailuresAreLoggedAndReturnOne) {
  test::LogCapture::Get().Take();
  // Four bytes back every call below, so the oversized requests have to be refused before any
  // pixel beyond the first is read.
  const uint8_t pixel[4] = {1, 2, 3, 4};
  // A regular file where a directory is needed.
  const std::string blocker = test::ScratchPath("blocker");
  test::WriteFileBytes(blocker, {1});
  const std::string unwritable = blocker + "/x.png";
  EXPECT_EQ(SavePNGFile(unwritable, pixel, 1, 1), 1);
  EXPECT_EQ(test::LogCapture::Get().Take(),
            std::vector<std::string>{"Could not open file " + unwritable + " for writing\n"});

  const std::string big = test::ScratchPath("big.png");
  // 0x10000 x 0x10000 is 2^32, which wraps to 0 in 32 bits, so the limit has to be checked on a
  // wider product or by division.
  EXPECT_EQ(SavePNGFile(big, pixel, 0x10000, 0x10000), 1);
  EXPECT_EQ(SavePNGFile(big, pixel, 0x4000, 0x8001), 1);  // above 0x1FFFFFFF pixels
  EXPECT_EQ(test::LogCapture::Get().Take(),
            std::vector<std::string>(2, "Error saving PNG to " + big + ": image is too large\n"));
  EXPECT_FALSE(std::filesystem::exists(big));

  // A zero side is refused by libpng; the half-made file is removed.
  EXPECT_EQ(SavePNGFile(big, pixel, 0, 1), 1);
  EXPECT_EQ(test::LogCapture::Get().Take(),
            (std::vector<std::string>{"libpng warning: Image width is zero in IHDR\n",
                                      "Error saving PNG to " + big + ": libpng error: Invalid IHDR data\n"}));
  EXPECT_FALSE(std::filesystem::exists(big));
}

}  // namespace
}  // namespace zt
