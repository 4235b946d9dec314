// QOI and "qoz2" against the format's reference implementation (Debian's libqoi-dev header and qoiconv tool)
// and the bzip2 command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "images/image_codecs.h"
#include "images/image_test_support.h"

#define QOI_IMPLEMENTATION
#include <qoi.h>

namespace zt {
namespace {

using test::Bytes;

// Pixels are tightly packed rows of width * height * channels bytes, with 3 or 4 channels. The
// name labels failures.
struct Sample {
  const char* name;
  uint32_t width, height;
  uint8_t channels;
  Bytes pixels;
};

// Expects whole RGBA pixels, so the input length must be a multiple of 4; (1, 2, 3, 4) becomes (1,
// 2, 3).
Bytes DropAlpha(const Bytes& rgba) {
  Bytes rgb;
  for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
  return rgb;
}

// Images that reach every chunk kind and its edges: runs longer than 62 and ending on the last pixel,
// differences that wrap around 0 and 255, alpha changes, colours that collide in the hash table.
std::vector<Sample> Samples() {
  // Order matters: other tests take entry 0 as the 37 x 23 RGBA pattern and entry 2 as the 50 x 4
  // runs image.
  std::vector<Sample> samples;
  samples.push_back({"pattern", 37, 23, 4, test::PatternRgba(37, 23, 1)});
  samples.push_back({"pattern rgb", 37, 23, 3, DropAlpha(test::PatternRgba(37, 23, 2))});
  Bytes runs;
  for (int i = 0; i < 200; ++i) {
    const uint8_t v = i < 130 ? 10 : 20;  // runs of 62, 62, 6, then 70 to the end
    runs.insert(runs.end(), {v, v, v, 255});
  }
  samples.push_back({"runs", 50, 4, 4, runs});
  Bytes wraps;
  // From the first colour to the second each of R, G and B goes from 0 to 255, a difference of -1
  // in 8-bit arithmetic. From the fifth to the sixth just alpha changes, which QOI's difference
  // chunks cannot express.
  const uint8_t steps[][4] = {{0, 0, 0, 255},     {255, 255, 255, 255}, {1, 0, 255, 255}, {254, 224, 250, 255},
                              {20, 200, 30, 255}, {20, 200, 30, 0},     {0, 0, 0, 255},   {21, 201, 31, 0},
                              {37, 0, 0, 0},      {0, 38, 0, 0},        {36, 0, 1, 0},    {37, 0, 0, 0}};
  // Twelve colours three times over fill the 6 x 6 image exactly. Later rounds meet colours that
  // the encoder's hash table may still hold.
  for (int repeat = 0; repeat < 3; ++repeat) {
    for (const auto& s : steps) wraps.insert(wraps.end(), s, s + 4);
  }
  samples.push_back({"wraps", 6, 6, 4, wraps});
  samples.push_back({"one pixel", 1, 1, 4, {9, 8, 7, 6}});
  return samples;
}

Bytes ReferenceEncode(const Sample& s) {
  const qoi_desc desc{s.width, s.height, s.channels, QOI_SRGB};
  int size = 0;
  void* data = qoi_encode(s.pixels.data(), &desc, &size);
  // The reference encoder returns a malloc'ed buffer and its length through size, so the bytes are
  // copied out before the buffer is freed.
  Bytes out(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  std::free(data);
  return out;
}

// Returns an empty vector when the reference refuses the file. A channels value of 0 asks for the
// file's own channel count.
Bytes ReferenceDecode(const Bytes& file, int channels) {
  qoi_desc desc{};
  void* data = qoi_decode(file.data(), static_cast<int>(file.size()), &desc, channels);
  if (!data) return {};
  // The length has to be worked out from the header fields, since the decoder returns a bare
  // pointer.
  const int out_channels = channels ? channels : desc.channels;
  Bytes out(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size_t{desc.width} * desc.height * out_channels);
  std::free(data);
  return out;
}

// A refused encode becomes an empty vector, which then shows up as a mismatch against the
// reference bytes.
Bytes Encode(const Sample& s) {
  size_t size = 0;
  ByteBlock block = QoiEncode(s.pixels.data(), {s.width, s.height, s.channels, 0}, &size);
  return block ? Bytes(block.get(), block.get() + size) : Bytes();
}

// Null from the decoder becomes an empty vector, and then the caller's description is left as it
// was. The copied length follows the requested channel count, or the file's own when the request
// is 0.
Bytes Decode(const Bytes& file, int channels, QoiDescription* description = nullptr) {
  QoiDescription d{};
  ByteBlock block = QoiDecode(file.data(), file.size(), &d, channels);
  if (!block) return {};
  if (description) *description = d;
  return Bytes(block.get(), block.get() + size_t{d.width} * d.height * (channels ? channels : d.channels));
}

TEST(Qoi, EncoderOutputIsByteForByteTheReferenceEncoders) {
  for (const auto& s : Samples()) {
    SCOPED_TRACE(s.name);
    // Equal bytes are a stricter demand than a round trip: choosing a different but decodable
    // chunk would also fail.
    EXPECT_EQ(Encode(s), ReferenceEncode(s));
  }
}

TEST(Qoi, DecoderAgreesWithTheReferenceDecoderForEveryChannelRequest) {
  for (const auto& s : Samples()) {
    const Bytes file = ReferenceEncode(s);
    for (int channels : {0, 3, 4}) {
      SCOPED_TRACE(testing::Message() << s.name << " channels " << channels);
      QoiDescription d{};
      const Bytes ours = Decode(file, channels, &d);
      EXPECT_EQ(ours, ReferenceDecode(file, channels));
      EXPECT_EQ(d.width, s.width);
      EXPECT_EQ(d.height, s.height);
      // The description reports the channels stored in the file, even when 3 or 4 were requested.
      EXPECT_EQ(d.channels, s.channels);
      // With a request of 0 the output has the sample's own layout, so it can be compared with the
      // source pixels directly.
      if (channels == 0) {
        EXPECT_EQ(ours, s.pixels);
      }
    }
  }
}

TEST(Qoi, InteroperatesWithQoiconvFiles) {
  const Bytes pixels = test::PatternRgba(29, 31, 4);
  // Our encoding, decoded by qoiconv, read back by ImageMagick.
  const std::string ours = test::ScratchPath("ours.qoi"), back = test::ScratchPath("ours_back.png");
  ASSERT_GT(SaveQOIFile(ours, pixels.data(), 29, 31), 0u);
  test::RunTool("qoiconv " + ours + " " + back);
  EXPECT_EQ(test::MagickRgba(back), pixels);

  // qoiconv's encoding of a PNG that ImageMagick wrote, decoded by us to the PNG's pixels.
  const std::string raw = test::ScratchPath("src.rgba"), png = test::ScratchPath("src.png");
  const std::string theirs = test::ScratchPath("theirs.qoi");
  test::WriteFileBytes(raw, pixels);
  // The && makes a failure of either command reach RunTool as a non-zero status. PNG32 makes
  // ImageMagick write RGBA, so alpha is kept whatever the pixels are.
  test::RunTool("convert -size 29x31 -depth 8 rgba:" + raw + " PNG32:" + png + " && qoiconv " + png + " " + theirs);
  const Bytes file = test::ReadFileBytes(theirs);
  auto image = DecodeImage(file.data(), file.size());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Bytes(image->pixels(), image->pixels() + image->byte_size()), test::MagickRgba(png));
}

// Puts a big-endian u32 into a header copy.
Bytes WithU32BE(Bytes file, size_t at, uint32_t v) {
  // The file is taken by value, so the caller's copy stays intact and calls can be nested to
  // change two fields. 20000 is stored as 00 00 4E 20.
  file[at] = static_cast<uint8_t>(v >> 24), file[at + 1] = static_cast<uint8_t>(v >> 16);
  file[at + 2] = static_cast<uint8_t>(v >> 8), file[at + 3] = static_cast<uint8_t>(v);
  return file;
}

TEST(Qoi, RefusesBadHeadersAndDescriptions) {
  const Sample s = Samples()[0];
  const Bytes good = ReferenceEncode(s);
  Bytes bad_magic = good, four_channels = good, five_channels = good, colourspace_2 = good;
  bad_magic[0] = 'Q';
  // In the QOI header the magic takes bytes 0 to 3, width 4 to 7, height 8 to 11, channels byte 12
  // and colour space byte 13. Valid channels are 3 and 4, valid colour spaces 0 and 1.
  five_channels[12] = 5;
  colourspace_2[13] = 2;
  // 20000 x 20000 is exactly 400 million pixels, the reference implementation's limit, which it
  // already refuses. A stream needs at least the 14-byte header and the 8-byte end marker, so 21
  // bytes is one too few.
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"magic", bad_magic},
      {"zero width", WithU32BE(good, 4, 0)},
      {"zero height", WithU32BE(good, 8, 0)},
      {"channels", five_channels},
      {"colour space", colourspace_2},
      {"20000 x 20000 pixels", WithU32BE(WithU32BE(good, 4, 20000), 8, 20000)},
      {"4G x 4G pixels", WithU32BE(WithU32BE(good, 4, 0xFFFFFFFF), 8, 0xFFFFFFFF)},
      {"21 bytes", Bytes(good.begin(), good.begin() + 21)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QoiDescription d{};
    EXPECT_EQ(QoiDecode(c.file.data(), c.file.size(), &d, 4), nullptr);
    EXPECT_EQ(DecodeImage(c.file.data(), c.file.size()), nullptr);
  }
  // The stream is good and the description pointer may be null, so the refusal comes from asking
  // for 2 channels.
  EXPECT_EQ(QoiDecode(good.data(), good.size(), nullptr, 2), nullptr) << "channel request";

  size_t size = 0;
  const uint8_t pixel[4] = {};
  // In turn: zero width, 2 channels, colour space 2 and too many pixels. The last must be refused
  // before reading, as the buffer holds one pixel.
  for (QoiDescription d : {QoiDescription{0, 1, 4, 0}, QoiDescription{1, 1, 2, 0}, QoiDescription{1, 1, 4, 2},
                           QoiDescription{20000, 20000, 4, 0}}) {
    EXPECT_EQ(QoiEncode(pixel, d, &size), nullptr);
  }
}

TEST(Qoi, TruncatedOrUnterminatedStreamsAreRefused) {
  const Bytes good = ReferenceEncode(Samples()[0]);
  for (size_t length = 0; length < good.size(); ++length) {
    EXPECT_EQ(QoiDecode(good.data(), length, nullptr, 4), nullptr) << length;
  }
  Bytes unterminated = good;
  // The end marker is seven zero bytes and a 1. Clearing the 1 keeps the length right and spoils
  // just the marker.
  unterminated.back() = 0;
  EXPECT_EQ(QoiDecode(unterminated.data(), unterminated.size(), nullptr, 4), nullptr);
  // Bytes after the end marker are not part of the stream.
  Bytes trailing = good;
  trailing.push_back(0x55);
  EXPECT_NE(QoiDecode(trailing.data(), trailing.size(), nullptr, 4), nullptr);
}

uint32_t U32LE(const Bytes& b, size_t at) {
  // The top byte is widened to unsigned before its shift, because a value of 0x80 or more moved up
  // by 24 would land in the sign bit of an int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(Qoz2, OnePixelRoundTripAndHeader) {
  const uint8_t pixel[4] = {12, 34, 56, 78};
  size_t size = 0;
  ByteBlock encoded = Qoz2Encode(pixel, &size, {1, 1, 4, 0});
  ASSERT_NE(encoded, nullptr);
  const Bytes file(encoded.get(), encoded.get() + size);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'q', 'o', 'z', '2'}));
  // Width and height are 16-bit little-endian fields at offsets 4 and 6, so one 32-bit read gives
  // width + height * 65536.
  EXPECT_EQ(U32LE(file, 4), 0x00010001u) << "width 1 and height 1";
  EXPECT_TRUE(IsQoz2(file.data(), file.size()));
  // Detection has no separate answer for this container: it is reported as QOI, just like a plain
  // QOI file.
  EXPECT_EQ(DetectImageFormat(file.data(), file.size()), ImageFileKind::QOI);
  QoiDescription d{};
  ByteBlock decoded = Qoz2Decode(file.data(), file.size(), &d, 4);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(Bytes(decoded.get(), decoded.get() + 4), Bytes(pixel, pixel + 4));
  EXPECT_EQ(d.width, 1u);
  EXPECT_EQ(d.height, 1u);
}

TEST(Qoz2, StreamIsOrdinaryBzip2OfTheQoiPayload) {
  const Sample s = Samples()[0];
  const std::string path = test::ScratchPath("deep/page_0.bz2");
  ASSERT_TRUE(SaveQOZ2File(path, s.pixels.data(), static_cast<int32_t>(s.width), static_cast<int32_t>(s.height)));
  const Bytes file = test::ReadFileBytes(path);
  ASSERT_GT(file.size(), 12u);
  EXPECT_EQ(file[4] | file[5] << 8, 37);
  EXPECT_EQ(file[6] | file[7] << 8, 23);
  const Bytes qoi = ReferenceEncode(s);
  // Bytes 8 to 11 declare the size of the QOI data before compression, not of the bzip2 stream
  // that starts at byte 12.
  EXPECT_EQ(U32LE(file, 8), qoi.size());
  // bzip2 itself checks the stream and inflates it to the QOI payload.
  const std::string stream = test::ScratchPath("stream.bz2");
  test::WriteFileBytes(stream, Bytes(file.begin() + 12, file.end()));
  // The test lies in the exit status, which RunTool expects to be zero.
  test::RunTool("bzip2 -t " + stream);
  EXPECT_EQ(test::RunTool("bzip2 -dc " + stream), qoi);
  auto image = DecodeImage(file.data(), file.size());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Bytes(image->pixels(), image->pixels() + image->byte_size()), s.pixels);
}

TEST(Qoz2, PayloadLargerThanTheFirstBufferRoundTrips) {
  // Noise keeps QOI near five bytes a pixel: about 1.8 MB, past the decoder's first 1 MiB buffer.
  std::mt19937 rng(9);
  Bytes pixels(600 * 600 * 4);
  // Alpha is random too, so nearly every pixel differs from the last in alpha and takes a full
  // 5-byte chunk: 600 * 600 * 5 is 1,800,000 bytes.
  for (uint8_t& b : pixels) b = static_cast<uint8_t>(rng());
  size_t size = 0;
  ByteBlock encoded = Qoz2Encode(pixels.data(), &size, {600, 600, 4, 0});
  ASSERT_NE(encoded, nullptr);
  const Bytes file(encoded.get(), encoded.get() + size);
  // Makes sure the payload really is over 1 MiB; a smaller one would round-trip without testing
  // the larger case.
  ASSERT_GT(U32LE(file, 8), 1u << 20);
  QoiDescription d{};
  ByteBlock decoded = Qoz2Decode(file.data(), file.size(), &d, 4);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(Bytes(decoded.get(), decoded.get() + pixels.size()), pixels);
}

// A container assembled by hand around the bzip2 command's compression of reference-encoded QOI bytes.
Bytes MakeContainer(const Bytes& qoi, uint16_t width, uint16_t height, uint32_t declared) {
  const std::string plain = test::ScratchPath("payload.qoi");
  test::WriteFileBytes(plain, qoi);
  const Bytes stream = test::RunTool("bzip2 -c9 " + plain);
  // The header fields come from the arguments, not from the payload, so a caller can make them
  // disagree with it. All are little-endian: width 50 is 32 00.
  Bytes file = {'q', 'o', 'z', '2', static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(declared),
                static_cast<uint8_t>(declared >> 8), static_cast<uint8_t>(declared >> 16),
                static_cast<uint8_t>(declared >> 24)};
  file.insert(file.end(), stream.begin(), stream.end());
  return file;
}

TEST(Qoz2, DecodesBzip2MadeContainersAndRefusesInconsistentOnes) {
  const Sample s = Samples()[2];  // 50 x 4
  const Bytes qoi = ReferenceEncode(s);
  const auto size = static_cast<uint32_t>(qoi.size());
  // This container has to decode first. It shows that the hand-made layout is right, so the
  // refusals below come from the one thing changed in each case.
  const Bytes good = MakeContainer(qoi, 50, 4, size);
  QoiDescription d{};
  ByteBlock decoded = Qoz2Decode(good.data(), good.size(), &d, 4);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(Bytes(decoded.get(), decoded.get() + s.pixels.size()), s.pixels);

  Bytes bad_stream = good;
  // The middle of the file lies past the 12-byte header, so the flipped bit damages the bzip2 data
  // and not a header field.
  bad_stream[bad_stream.size() / 2] ^= 0x10;
  // At five bytes a pixel, 200 pixels with header and end marker need at most 200 * 5 + 14 + 8 =
  // 1022 bytes, far below 0x7FFFFFFF. At the other end 21 is below the 22 bytes of header and
  // marker alone. Sizes one off in either direction check that the declared size must match the
  // inflated data exactly.
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"width field", MakeContainer(qoi, 51, 4, size)},
      {"height field", MakeContainer(qoi, 50, 5, size)},
      {"declared size short", MakeContainer(qoi, 50, 4, size - 1)},
      {"declared size long", MakeContainer(qoi, 50, 4, size + 1)},
      {"declared size beyond any 50 x 4 image", MakeContainer(qoi, 50, 4, 0x7FFFFFFF)},
      {"declared size below any QOI", MakeContainer(qoi, 50, 4, 21)},
      {"damaged stream", bad_stream},
      {"stream cut short", Bytes(good.begin(), good.end() - 1)},
      {"header only", Bytes(good.begin(), good.begin() + 12)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Qoz2Decode(c.file.data(), c.file.size(), &d, 4), nullptr);
  }
}

}  // namespace
}  // namespace zt
