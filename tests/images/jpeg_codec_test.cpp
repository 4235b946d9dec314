// JPEG decoding against djpeg, libjpeg-turbo's own command-line decoder, with default settings.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>

#include "images/image_codecs.h"
#include "images/image_test_support.h"

namespace zt {
namespace {

using test::Bytes;

constexpr int kWidth = 33, kHeight = 21;  // partial MCUs on both axes

// A PPM with smooth ramps and noisy blocks.
std::string SourcePpm() {
  const std::string path = test::ScratchPath("jpeg_src.ppm");
  std::mt19937 rng(3);
  std::string ppm = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      ppm.push_back(static_cast<char>(x * 7 + y * 3));
      ppm.push_back(static_cast<char>(y * 11));
      ppm.push_back(static_cast<char>((x / 4 + y / 4) % 3 == 0 ? rng() : 128));
    }
  }
  test::WriteFileBytes(path, Bytes(ppm.begin(), ppm.end()));
  return path;
}

// djpeg's PNM output as RGBA: a PGM's grey spread to RGB, alpha 255.
Bytes DjpegRgba(const std::string& jpeg) {
  const Bytes pnm = test::RunTool("djpeg -pnm " + jpeg);
  // Header: magic, width, height, maxval, each followed by one whitespace byte.
  size_t at = 0;
  int fields = 0;
  while (fields < 4 && at < pnm.size()) {
    while (at < pnm.size() && !std::isspace(pnm[at])) ++at;
    ++at, ++fields;
  }
  const int channels = pnm[1] == '5' ? 1 : 3;
  Bytes rgba;
  for (size_t i = at; i + channels <= pnm.size(); i += channels) {
    if (channels == 1) {
      rgba.insert(rgba.end(), {pnm[i], pnm[i], pnm[i], 255});
    } else {
      rgba.insert(rgba.end(), {pnm[i], pnm[i + 1], pnm[i + 2], 255});
    }
  }
  return rgba;
}

Bytes MakeJpeg(const std::string& name, const std::string& cjpeg_options) {
  const std::string path = test::ScratchPath(name);
  test::RunTool("cjpeg " + cjpeg_options + " -outfile " + path + " " + SourcePpm());
  return test::ReadFileBytes(path);
}

TEST(Jpeg, MatchesDjpegForBaselineProgressiveGreyAndOtherEncodings) {
  const struct {
    const char* name;
    const char* options;
  } cases[] = {
      {"baseline.jpg", "-quality 85"},
      {"progressive.jpg", "-progressive -quality 90"},
      {"grey.jpg", "-grayscale"},
      {"sampled_444.jpg", "-sample 1x1"},
      {"sampled_422.jpg", "-sample 2x1"},
      {"restarts.jpg", "-restart 1 -optimize"},
      {"arithmetic.jpg", "-arithmetic"},
      {"rgb.jpg", "-rgb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = MakeJpeg(c.name, c.options);
    int32_t w = 0, h = 0;
    ByteBlock pixels = DecodeJPEG(file.data(), file.size(), &w, &h);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    EXPECT_EQ(Bytes(pixels.get(), pixels.get() + size_t{4} * w * h), DjpegRgba(test::ScratchPath(c.name)));
  }
}

TEST(Jpeg, ImageMagickJpegThroughDecodeImage) {
  const std::string path = test::ScratchPath("magick.jpg");
  test::RunTool("convert " + SourcePpm() + " -quality 70 " + path);
  const Bytes file = test::ReadFileBytes(path);
  ASSERT_EQ(DetectImageFormat(file.data(), file.size()), ImageFileKind::JPEG);
  auto image = DecodeImage(file.data(), file.size());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Bytes(image->pixels(), image->pixels() + image->byte_size()), DjpegRgba(path));
}

TEST(Jpeg, FourComponentsAreKeptAsTheyAre) {
  // ImageMagick writes CMYK as Adobe-style inverted samples and reads them back the same way, so its raw
  // CMYK output inverted is what the file holds.
  const std::string path = test::ScratchPath("cmyk.jpg");
  test::RunTool("convert " + SourcePpm() + " -colorspace CMYK " + path);
  const Bytes file = test::ReadFileBytes(path);
  int32_t w = 0, h = 0;
  ByteBlock pixels = DecodeJPEG(file.data(), file.size(), &w, &h);
  ASSERT_NE(pixels, nullptr);
  Bytes expected = test::RunTool("convert " + path + " -depth 8 cmyk:-");
  for (uint8_t& b : expected) b = static_cast<uint8_t>(255 - b);
  EXPECT_EQ(Bytes(pixels.get(), pixels.get() + size_t{4} * w * h), expected);
}

TEST(Jpeg, TruncatedDamagedAndOversizedFilesGiveNoImage) {
  const Bytes baseline = MakeJpeg("cut.jpg", "-quality 85");
  const Bytes progressive = MakeJpeg("cut_p.jpg", "-progressive");
  for (const Bytes* file : {&baseline, &progressive}) {
    // Every cut, including one that only drops the end marker.
    for (size_t length = 0; length < file->size(); ++length) {
      int32_t w = 0, h = 0;
      EXPECT_EQ(DecodeJPEG(file->data(), length, &w, &h), nullptr) << length;
    }
  }
  // A start-of-frame that declares 65000 x 65000: refused before any pixel is allocated.
  Bytes huge = baseline;
  bool patched = false;
  for (size_t i = 2; i + 9 < huge.size() && !patched; ++i) {
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = 0xFD, huge[i + 6] = 0xE8, huge[i + 7] = 0xFD, huge[i + 8] = 0xE8;
      patched = true;
    }
  }
  ASSERT_TRUE(patched);
  // A start-of-frame segment whose length cannot hold its one component.
  const Bytes garbage = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x01, 8, 0x00, 0x10, 0x00, 0x10, 1, 1, 0x11, 0};
  const struct {
    const Bytes& file;
    const char* cause;
  } cases[] = {
      {huge, "libjpeg error: image is too large\n"},
      {garbage, "libjpeg error: Bogus marker length\n"},
  };
  auto logger = log::GetDefaultLogger();
  const int32_t threshold = logger->threshold();
  logger->set_threshold(5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    test::LogCapture::Get().Take();
    int32_t w = 0, h = 0;
    EXPECT_EQ(DecodeJPEG(c.file.data(), c.file.size(), &w, &h), nullptr);
    EXPECT_EQ(test::LogCapture::Get().Take(), std::vector<std::string>{c.cause});
  }
  logger->set_threshold(threshold);
}

// The offset of the first byte of entropy-coded data after the first start-of-scan segment.
size_t ScanDataStart(const Bytes& file) {
  for (size_t i = 2; i + 3 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xDA) return i + 2 + (file[i + 2] << 8 | file[i + 3]);
  }
  return 0;
}

TEST(Jpeg, DamagedScanDataGivesNoImageButStrayBytesBeforeAMarkerAreTolerated) {
  const Bytes baseline = MakeJpeg("scan.jpg", "-quality 85");
  const size_t start = ScanDataStart(baseline);
  ASSERT_GT(start, 0u);
  ASSERT_LT(start + 40, baseline.size());
  // An end-of-image marker in the middle of the scan: libjpeg would grey-fill the rest and carry on.
  Bytes cut_scan = baseline;
  cut_scan[start + 20] = 0xFF, cut_scan[start + 21] = 0xD9;
  int32_t w = 0, h = 0;
  EXPECT_EQ(DecodeJPEG(cut_scan.data(), cut_scan.size(), &w, &h), nullptr);

  // Three stray bytes before the end marker: djpeg warns and decodes, and so do we.
  Bytes stray = baseline;
  stray.insert(stray.end() - 2, {0x00, 0x11, 0x22});
  const std::string stray_path = test::ScratchPath("stray.jpg");
  test::WriteFileBytes(stray_path, stray);
  ByteBlock pixels = DecodeJPEG(stray.data(), stray.size(), &w, &h);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(Bytes(pixels.get(), pixels.get() + size_t{4} * w * h), DjpegRgba(stray_path));
}

// Found by fuzzing: 308 bytes declaring a 2316 x 45312 progressive image with damaged scans. Decoding it
// through to grey pixels took seconds and a 630 MB coefficient buffer; 4.9 million blocks cannot fit in
// 2,464 bits, so it is refused from its header.
TEST(Jpeg, TinyFileDeclaringAHugeImageIsRefusedFromItsHeader) {
  const Bytes file = test::ReadFileBytes(std::string(ZT_TEST_DATA_DIR) + "/huge_damaged_progressive.jpg");
  ASSERT_EQ(file.size(), 308u);
  auto logger = log::GetDefaultLogger();
  const int32_t threshold = logger->threshold();
  logger->set_threshold(5);
  test::LogCapture::Get().Take();
  int32_t w = 0, h = 0;
  EXPECT_EQ(DecodeJPEG(file.data(), file.size(), &w, &h), nullptr);
  const std::vector<std::string> lines = test::LogCapture::Get().Take();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "libjpeg error: image is larger than its data can hold\n");
  logger->set_threshold(threshold);
}

}  // namespace
}  // namespace zt
