// Kind detection, the raw RGBA payload, and a corpus of damaged payloads of every kind through DecodeImage.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "images/image_codecs.h"
#include "images/image_test_support.h"

namespace zt {
namespace {

using test::Bytes;

TEST(DetectImageFormat, KindFromTheFirstBytes) {
  const struct {
    Bytes bytes;
    ImageFileKind kind;
  } cases[] = {
      {{'G', 'I', 'F'}, ImageFileKind::Unknown},  // fewer than 4 bytes
      {{}, ImageFileKind::Unknown},
      {{' ', 'W', 'A', 'R'}, ImageFileKind::Raw},
      {{0x89, 'P', 'N', 'G', '\r'}, ImageFileKind::PNG},
      {{'q', 'o', 'i', 'f'}, ImageFileKind::QOI},
      {{'q', 'o', 'z', '2', 0}, ImageFileKind::QOI},
      {{'G', 'I', 'F', '8', '9', 'a'}, ImageFileKind::GIF},
      {{'G', 'I', 'F', '8', '7', 'a'}, ImageFileKind::GIF},
      {{0xFF, 0xD8, 0xFF, 0xE0}, ImageFileKind::JPEG},
      {{0xFF, 0xD8, 0xFF, 0xDB}, ImageFileKind::JPEG},
      {{0xFF, 0xD8, 0xFE, 0xE0}, ImageFileKind::Unknown},
      {{'W', 'A', 'R', ' '}, ImageFileKind::Unknown},
      {{'q', 'o', 'z', '3'}, ImageFileKind::Unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DetectImageFormat(c.bytes.data(), c.bytes.size()), c.kind) << ::testing::PrintToString(c.bytes);
  }
  EXPECT_EQ(DecodeImage(cases[0].bytes.data(), cases[0].bytes.size()), nullptr);
}

Bytes RawPayload(uint32_t width, uint32_t height, size_t pixel_bytes) {
  Bytes out = {' ', 'W', 'A', 'R'};
  for (uint32_t v : {width, height}) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
  }
  for (size_t i = 0; i < pixel_bytes; ++i) out.push_back(static_cast<uint8_t>(i + 1));
  return out;
}

TEST(RawPayload, TwoByOneImageIsTwentyBytes) {
  const Bytes payload = RawPayload(2, 1, 8);
  ASSERT_EQ(payload.size(), 20u);
  auto image = DecodeImage(payload.data(), payload.size());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width(), 2);
  EXPECT_EQ(image->height(), 1);
  EXPECT_EQ(Bytes(image->pixels(), image->pixels() + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  // Extra bytes after the pixels are ignored.
  const Bytes longer = RawPayload(2, 1, 12);
  EXPECT_NE(DecodeImage(longer.data(), longer.size()), nullptr);
}

TEST(RawPayload, SizesAreCheckedAgainstTheData) {
  const struct {
    const char* what;
    Bytes payload;
  } refused[] = {
      {"one pixel byte short", RawPayload(2, 1, 7)},
      {"header cut", Bytes{' ', 'W', 'A', 'R', 2, 0, 0, 0, 1, 0, 0}},
      // 0x40000000 x 4 x 4 bytes is 2^34: no 32-bit wrap may turn it into a small size.
      {"size wraps 32 bits", RawPayload(0x40000000, 4, 16)},
      {"4G x 4G", RawPayload(0xFFFFFFFF, 0xFFFFFFFF, 64)},
      {"20000 x 20000", RawPayload(20000, 20000, 64)},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodeImage(c.payload.data(), c.payload.size()), nullptr);
  }
  const Bytes empty = RawPayload(0, 5, 0);
  auto image = DecodeImage(empty.data(), empty.size());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->byte_size(), 0u);
}

// One valid payload of every kind, each made by a tool or routine other than its decoder.
std::vector<std::pair<std::string, Bytes>> ValidPayloads() {
  std::vector<std::pair<std::string, Bytes>> out;
  const Bytes pixels = test::PatternRgba(12, 9, 8);
  const std::string raw = test::ScratchPath("corpus.rgba");
  test::WriteFileBytes(raw, pixels);
  for (const char* ext : {"png", "gif", "jpg"}) {
    const std::string path = test::ScratchPath(std::string("corpus.") + ext);
    test::RunTool("convert -size 12x9 -depth 8 rgba:" + raw + " " + path);
    out.emplace_back(ext, test::ReadFileBytes(path));
  }
  const std::string progressive = test::ScratchPath("corpus_p.jpg");
  test::RunTool("convert -size 12x9 -depth 8 rgba:" + raw + " -interlace JPEG " + progressive);
  out.emplace_back("progressive jpg", test::ReadFileBytes(progressive));
  size_t size = 0;
  ByteBlock qoi = QoiEncode(pixels.data(), {12, 9, 4, 0}, &size);
  out.emplace_back("qoi", Bytes(qoi.get(), qoi.get() + size));
  ByteBlock qoz2 = Qoz2Encode(pixels.data(), &size, {12, 9, 4, 0});
  out.emplace_back("qoz2", Bytes(qoz2.get(), qoz2.get() + size));
  Bytes raw_payload = RawPayload(12, 9, 0);
  raw_payload.insert(raw_payload.end(), pixels.begin(), pixels.end());
  out.emplace_back("raw", raw_payload);
  return out;
}

// Every prefix of every payload is refused. Random damage may or may not decode, but must never crash or
// read outside the payload (each mutant is decoded from an exactly sized copy, so ASan sees any overrun).
TEST(DamagedPayloads, TruncationsAreRefusedAndMutationsAreSurvived) {
  std::mt19937 rng(20240611);
  for (const auto& [name, payload] : ValidPayloads()) {
    SCOPED_TRACE(name);
    auto whole = DecodeImage(payload.data(), payload.size());
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->width(), 12);
    EXPECT_EQ(whole->height(), 9);
    for (size_t length = 0; length < payload.size(); ++length) {
      const Bytes cut(payload.begin(), payload.begin() + length);
      EXPECT_EQ(DecodeImage(cut.data(), cut.size()), nullptr) << "length " << length;
    }
    int decoded = 0;
    for (int round = 0; round < 400; ++round) {
      Bytes mutant = payload;
      const int changes = 1 + static_cast<int>(rng() % 4);
      for (int i = 0; i < changes; ++i) {
        // Keep the kind's magic so the mutant reaches its decoder.
        const size_t at = 4 + rng() % (mutant.size() - 4);
        mutant[at] = rng() % 3 == 0 ? static_cast<uint8_t>(mutant[at] ^ (1u << (rng() % 8)))
                                    : static_cast<uint8_t>(rng());
      }
      auto image = DecodeImage(mutant.data(), mutant.size());
      if (!image) continue;
      ++decoded;
      EXPECT_EQ(image->byte_size(), size_t{4} * image->width() * image->height());
    }
    RecordProperty(name + " mutants decoded", decoded);
  }
}

}  // namespace
}  // namespace zt
