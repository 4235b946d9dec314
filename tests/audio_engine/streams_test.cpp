// Ogg Vorbis streams against oggdec's decodings, looping reads, WAV headers and images, and damaged input.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "audio_engine/conventions.h"
#include "audio_engine/streams.h"
#include "audio_test_support.h"

namespace zt::testing {
namespace {

// Feeds whole sound images from memory to the Vorbis decoder, the memory stream and the two WAV
// readers, and compares the results with reference samples and expected texts. Decoded sound is
// judged by signal-to-noise ratio, WAV data by its exact place in the image. Buffers made from WAV
// images point into the image instead of copying it, so each test deletes its buffer while the
// image still lives. Checks on log_lines depend on clearing the list before the decode they are
// about.
std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(ZT_SOUND_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies, so the result has proper alignment and may outlive its source. The caller must ensure
// that count * 2 bytes are there.
std::vector<int16_t> Samples(const uint8_t* bytes, size_t count) {
  std::vector<int16_t> samples(count);
  std::memcpy(samples.data(), bytes, count * 2);
  return samples;
}

// Signal-to-noise ratio in dB of a decoding against the reference samples.
double Snr(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded) {
  double signal = 0;
  double noise = 0;
  // Runs over the reference's length, so the decoding must hold at least as many samples.
  for (size_t i = 0; i < reference.size(); ++i) {
    signal += double(reference[i]) * reference[i];
    const double d = double(reference[i]) - decoded[i];
    noise += d * d;
  }
  // An exact match would divide by zero; 200 stands for it and passes each threshold used here.
  return noise == 0 ? 200.0 : 10.0 * std::log10(signal / noise);
}

// Releases the samples with std::free and the block with delete, matching what DecodeVorbisWhole
// returns. Blocks that borrow a vector's bytes, as in the stream tests, must not be put in a
// BlockPtr.
struct FreeBlock {
  void operator()(BufferQueueBlock* block) const {
    std::free(block->data);
    delete block;
  }
};
using BlockPtr = std::unique_ptr<BufferQueueBlock, FreeBlock>;

class StreamsTest : public AudioTest {
 protected:
  const HostHooks& hooks() { return engine_->hooks; }
  // Null when the decode fails. The block owns its samples, so the image may be a temporary that
  // is gone before they are compared.
  BlockPtr Decode(const std::vector<uint8_t>& bytes) {
    return BlockPtr(DecodeVorbisWhole(hooks(), bytes.data(), static_cast<int64_t>(bytes.size())));
  }
};

TEST_F(StreamsTest, DecodeVorbisWholeMatchesOggdec) {
  const struct {
    const char* name;
    int32_t rate, channels;
  } cases[] = {{"mono44", 44100, 1}, {"stereo48", 48000, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so that the check at the end sees this file's messages alone.
    log_lines.clear();
    const auto ogg = ReadFixture(std::string(c.name) + ".ogg");
    const auto reference_bytes = ReadFixture(std::string(c.name) + ".ref");
    StreamInfo info;
    ASSERT_TRUE(ProbeVorbisMemory(hooks(), ogg.data(), static_cast<int64_t>(ogg.size()), info));
    EXPECT_EQ(info.rate, c.rate);
    EXPECT_EQ(info.channels, c.channels);
    const BlockPtr block = Decode(ogg);
    ASSERT_TRUE(block);
    // The reference is bare 16-bit samples, so its size gives the frame count: 2 bytes per mono
    // frame, 4 per stereo frame.
    const int64_t frames = static_cast<int64_t>(reference_bytes.size()) / (2 * c.channels);
    // The block is sized to the sound exactly, with no spare room.
    EXPECT_EQ(block->capacity, c.channels * frames * 2);
    EXPECT_EQ(block->used, block->capacity);
    EXPECT_EQ(block->rate, c.rate);
    EXPECT_EQ(block->format, static_cast<int32_t>(c.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16));
    EXPECT_DOUBLE_EQ(info.duration, double(frames) / c.rate);
    ASSERT_EQ(block->used, static_cast<int64_t>(reference_bytes.size()));
    const auto reference = Samples(reference_bytes.data(), reference_bytes.size() / 2);
    EXPECT_GE(Snr(reference, Samples(block->data, reference.size())), 70.0);
    EXPECT_TRUE(log_lines.empty()) << log_lines.front();
  }
}

TEST_F(StreamsTest, LoopingReadJumpsBackAndMarksTheJump) {
  const auto ogg = ReadFixture("mono44.ogg");
  const auto reference = Samples(ReadFixture("mono44.ref").data(), 3000);
  VorbisMemoryStream stream(hooks(), ogg.data(), static_cast<int64_t>(ogg.size()));
  stream.Open();
  ASSERT_EQ(stream.state, kStreamReady);
  stream.loop = 1;
  stream.loop_start = 1000;
  stream.loop_end = 2000;
  // Room for 2500 mono frames: 0-1999 up to the loop's end, then 500 more from frame 1000, which
  // leaves the position at 1500.
  std::vector<uint8_t> bytes(2500 * 2);
  BufferQueueBlock block;
  block.data = bytes.data();
  block.capacity = static_cast<int64_t>(bytes.size());
  stream.Read(block);
  EXPECT_EQ(block.used, block.capacity);
  ASSERT_EQ(block.markers.size(), 2u);
  EXPECT_EQ(block.markers[0].block_frame, 0u);
  EXPECT_EQ(block.markers[0].stream_frame, 0u);
  // The jump falls at block frame 2000, where stream frame 1000 plays. The first marker covers the
  // block's start, so a position in the block can be mapped back to the stream.
  EXPECT_EQ(block.markers[1].block_frame, 2000u);
  EXPECT_EQ(block.markers[1].stream_frame, 1000u);
  EXPECT_EQ(stream.position, 1500);
  const auto decoded = Samples(bytes.data(), 2500);
  // The reference has no jump in it, so the block is compared in two pieces, split where the loop
  // went back.
  const std::vector<int16_t> expected_head(reference.begin(), reference.begin() + 2000);
  std::vector<int16_t> expected_tail(reference.begin() + 1000, reference.begin() + 1500);
  EXPECT_GE(Snr(expected_head, {decoded.begin(), decoded.begin() + 2000}), 70.0);
  EXPECT_GE(Snr(expected_tail, {decoded.begin() + 2000, decoded.end()}), 70.0);
  stream.Close();
  EXPECT_EQ(stream.state, kStreamClosed);
}

TEST_F(StreamsTest, EndedStreamSeeksBackToReadyButNotToItsOwnPosition) {
  const auto ogg = ReadFixture("mono44.ogg");
  VorbisMemoryStream stream(hooks(), ogg.data(), static_cast<int64_t>(ogg.size()));
  stream.Open();
  // 64 bytes more than the whole sound, so that one Read runs into the end.
  std::vector<uint8_t> bytes(static_cast<size_t>(stream.length * 2 + 64));
  BufferQueueBlock block;
  block.data = bytes.data();
  block.capacity = static_cast<int64_t>(bytes.size());
  stream.Read(block);
  ASSERT_EQ(stream.state, kStreamEnded);
  EXPECT_EQ(block.used, stream.length * 2);
  // Seek takes seconds. Asking for the place where the stream already stands changes nothing, so
  // it stays ended.
  stream.Seek(static_cast<double>(stream.position) / stream.rate);
  EXPECT_EQ(stream.state, kStreamEnded);
  stream.Seek(0.5);
  EXPECT_EQ(stream.state, kStreamReady);
  // 0.5 s x 44100 Hz = frame 22050. A seek that really moves makes an ended stream readable again.
  EXPECT_EQ(stream.position, 22050);
  stream.Close();
}

TEST_F(StreamsTest, ChannelLayoutsWithoutA16BitFormat) {
  for (const char* name : {"six", "three"}) {
    SCOPED_TRACE(name);
    log_lines.clear();
    const BlockPtr block = Decode(ReadFixture(std::string(name) + ".ogg"));
    ASSERT_TRUE(block);
    const auto reference = ReadFixture(std::string(name) + ".ref");
    ASSERT_EQ(block->used, static_cast<int64_t>(reference.size()));
    const auto expected = Samples(reference.data(), reference.size() / 2);
    EXPECT_GE(Snr(expected, Samples(block->data, expected.size())), 70.0);
    if (std::string(name) == "six") {
      EXPECT_EQ(block->format, static_cast<int32_t>(AL_FORMAT_51CHN16));
      EXPECT_TRUE(log_lines.empty());
    } else {
      // Three channels have no matching format: the block still comes back with its samples, but
      // carries -1 and an error is logged.
      EXPECT_EQ(block->format, -1);
      ASSERT_FALSE(log_lines.empty());
      EXPECT_EQ(log_lines.front(), "2 Error: Failed to set buffer format\n");
    }
    // The source layer plays mono and stereo only: the block is refused.
    const uint32_t buffer = NewBuffer(static_cast<uint32_t>(block->format), block->data,
                                      static_cast<int32_t>(block->used), block->rate);
    EXPECT_NE(LastALError(), 0);
    // LastALError answers a reference. The expected error is cleared here so that it does not
    // carry over into the next case.
    LastALError() = 0;
    ASSERT_NE(context().FindBuffer(buffer), nullptr);
    // The buffer's name exists, yet it took no data.
    EXPECT_EQ(context().FindBuffer(buffer)->size, 0);
  }
}

TEST_F(StreamsTest, NotOggDataFailsWithItsText) {
  // No byte sequence in here can pass for the start of an Ogg page.
  const std::vector<uint8_t> junk(4000, 0x5a);
  VorbisMemoryStream stream(hooks(), junk.data(), static_cast<int64_t>(junk.size()));
  stream.Open();
  EXPECT_EQ(stream.state, kStreamFailed);
  EXPECT_EQ(stream.error_text, "Bitstream/page/packet is not Vorbis data.\n");
  EXPECT_EQ(Decode(junk), nullptr);
  ASSERT_FALSE(log_lines.empty());
  // The same text reaches the caller in two ways: a stream keeps it in error_text, while the
  // whole-file decode returns null and logs it behind "2 ".
  EXPECT_EQ(log_lines.back(), "2 Bitstream/page/packet is not Vorbis data.\n");
}

// Every 37th truncation and 1,000 single-byte flips: a decode either gives a block or logs a non-empty text,
// and the image reader gives a buffer or 0. Under the sanitizers this is also the memory-safety check.
TEST_F(StreamsTest, DamagedOggAndWavImagesFailCleanly) {
  const auto ogg = ReadFixture("stereo48.ogg");
  const auto wav = ReadFixture("plain.wav");
  const auto check_ogg = [&](const std::vector<uint8_t>& bytes) {
    log_lines.clear();
    const BlockPtr block = Decode(bytes);
    if (!block) {
      ASSERT_FALSE(log_lines.empty());
      // More than 2 characters means that there is a text after the level digit and the space.
      EXPECT_GT(log_lines.front().size(), 2u);
    }
  };
  // Starts with an empty image, whose data pointer may be null.
  for (size_t n = 0; n < ogg.size(); n += 37) check_ogg({ogg.begin(), ogg.begin() + n});
  // plain.wav: 44 header bytes, then stereo 16-bit frames of 4 bytes. A cut image plays the whole frames it
  // still holds, and says what its data chunk announced; one cut before its first whole frame makes no buffer.
  for (size_t n = 0; n < wav.size(); n += 37) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> cut(wav.begin(), wav.begin() + n);
    WavCut report;
    const uint32_t buffer =
        CreateBufferFromWavImage(context(), cut.data(), static_cast<int64_t>(cut.size()), nullptr, &report);
    // Rounds down to whole frames: at n = 74, 30 bytes follow the header and 28 of them play. As
    // 37 is one more than a multiple of 4, the cuts pass through each possible remainder of a
    // frame.
    const int64_t whole_frames_bytes = n >= 44 ? static_cast<int64_t>(n - 44) / 4 * 4 : 0;
    if (whole_frames_bytes == 0) {
      EXPECT_EQ(buffer, 0u);
      continue;
    }
    // The announced size is the header's own and stays the same however short the image was cut.
    EXPECT_EQ(report.announced, static_cast<int64_t>(wav.size() - 44));
    EXPECT_EQ(report.played, whole_frames_bytes);
    const ALbuffer* record = context().FindBuffer(buffer);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->data, cut.data() + 44);
    EXPECT_EQ(static_cast<int64_t>(record->size), whole_frames_bytes);
    // Deleted before the cut image goes out of scope, since the buffer's data points into it.
    qxalDeleteBuffers(1, &buffer);
  }
  uint32_t seed = 12345;
  for (int i = 0; i < 1000; ++i) {
    // A fixed seed and wrapping unsigned arithmetic give the same damage on each run, so a failure
    // can be repeated.
    seed = seed * 1664525u + 1013904223u;
    std::vector<uint8_t> bytes = ogg;
    // The low three bits choose the bit to flip and the bits from 8 up choose the byte. The lowest
    // bits of such a generator repeat after a few steps, so they would reach few positions if used
    // for the byte.
    bytes[(seed >> 8) % bytes.size()] ^= static_cast<uint8_t>(1u << (seed & 7));
    check_ogg(bytes);
    std::vector<uint8_t> image = wav;
    image[(seed >> 8) % image.size()] ^= static_cast<uint8_t>(1u << (seed & 7));
    // A flip among the samples still makes a buffer, while one in the header may be refused with
    // 0. If a buffer is made, its range has to stay inside the image whatever size the damaged
    // header claims.
    if (const uint32_t buffer = CreateBufferFromWavImage(image.data(), static_cast<int64_t>(image.size()))) {
      const ALbuffer* record = context().FindBuffer(buffer);
      ASSERT_NE(record, nullptr);
      EXPECT_GE(record->data, image.data());
      EXPECT_LE(record->data + record->size, image.data() + image.size());
      qxalDeleteBuffers(1, &buffer);
    }
  }
}

// A file cut inside its last page plays what it holds: the decoded samples are the reference's first ones, as
// many as the complete pages carry, with no failure.
TEST_F(StreamsTest, CutOggDecodesTheSamplesItHolds) {
  const auto ogg = ReadFixture("stereo48.ogg");
  const auto reference_bytes = ReadFixture("stereo48.ref");
  // Cut halfway into the last page: where that falls depends on the encoder's page layout, not on the size.
  const uint8_t capture[] = {'O', 'g', 'g', 'S'};
  // Each Ogg page starts with these four bytes, so their last occurrence is taken as the start of
  // the last page.
  const auto last_page = std::find_end(ogg.begin(), ogg.end(), std::begin(capture), std::end(capture));
  ASSERT_NE(last_page, ogg.end());
  // At least one page must come before the cut one, or there would be nothing complete left to
  // decode.
  ASSERT_GT(last_page - ogg.begin(), 0);
  const std::vector<uint8_t> cut(ogg.begin(), last_page + (ogg.end() - last_page) / 2);
  log_lines.clear();
  const BlockPtr block = Decode(cut);
  ASSERT_TRUE(block) << (log_lines.empty() ? "" : log_lines.front());
  EXPECT_GT(block->used, 0);
  EXPECT_LT(block->used, static_cast<int64_t>(reference_bytes.size()));
  // Counts samples over both channels, which are interleaved in the block and the reference alike.
  const size_t count = static_cast<size_t>(block->used) / 2;
  EXPECT_GE(Snr(Samples(reference_bytes.data(), count), Samples(block->data, count)), 70.0);
}

TEST_F(StreamsTest, WavHeaderNamesTheFirstFault) {
  const struct {
    const char* name;
    const char* error;
    // Where the samples start. Extra bytes before them move it: 2 in fmt18.wav, 14 in oddlist.wav.
    // Refused files have 0 here, which is not checked.
    uint32_t data_offset;
  } cases[] = {
      {"plain.wav", "", 44},
      {"fmt18.wav", "", 46},
      {"oddlist.wav", "", 58},
      {"bits24.wav", "Invalid 'fmt' subchunk: Bit depth is not supported\n", 0},
      {"rate96k.wav", "Invalid 'fmt' subchunk: Sample rate is not supported\n", 0},
      {"three.wav", "Invalid 'fmt' subchunk: Number of channels is not supported\n", 0},
      {"byterate.wav", "Invalid 'fmt' subchunk: Byte rate is invalid\n", 0},
      {"short8.wav", "Failed to read RIFF header\n", 0},
      {"datafirst.wav", "Failed to find 'fmt' subchunk\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FILE* file = std::fopen((std::string(ZT_SOUND_FIXTURES) + "/" + c.name).c_str(), "rb");
    ASSERT_NE(file, nullptr);
    WavHeader header;
    header.Parse(hooks(), file);
    EXPECT_EQ(header.error_text, c.error);
    if (*c.error) {
      // A refused header lets go of the file without closing it; the test closes it below in both
      // cases.
      EXPECT_EQ(header.file, nullptr);
    } else {
      EXPECT_EQ(header.file, file);
      EXPECT_EQ(header.channels, 2);
      EXPECT_EQ(header.sample_rate, 44100u);
      EXPECT_EQ(header.block_align, 4);
      EXPECT_EQ(header.data_size, 256u);
      EXPECT_EQ(header.data_offset, c.data_offset);
      // Parse leaves the file standing on the first sample byte, so reading can go on from there.
      EXPECT_EQ(std::ftell(file), static_cast<long>(c.data_offset));
    }
    std::fclose(file);
  }
}

TEST_F(StreamsTest, WavImagesBecomeBuffersOverTheirDataChunk) {
  const struct {
    const char* name;
    bool made;
    int32_t rate;
    int64_t data_offset;
  } cases[] = {
      {"rate96k.wav", true, 96000, 44}, {"fmt18.wav", true, 44100, 46}, {"oddlist.wav", true, 44100, 58},
      {"bits24.wav", false, 0, 0},      {"short8.wav", false, 0, 0},    {"datafirst.wav", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = ReadFixture(c.name);
    const uint32_t buffer = CreateBufferFromWavImage(image.data(), static_cast<int64_t>(image.size()));
    // Checked for refused images too: they give 0 without raising an AL error.
    EXPECT_EQ(LastALError(), 0);
    if (!c.made) {
      EXPECT_EQ(buffer, 0u);
      continue;
    }
    ASSERT_NE(buffer, 0u);
    const ALbuffer* record = context().FindBuffer(buffer);
    ASSERT_NE(record, nullptr);
    // The very address inside the image, which shows that the samples were not copied.
    EXPECT_EQ(record->data, image.data() + c.data_offset);
    EXPECT_EQ(record->size, 256);
    EXPECT_EQ(record->frequency, c.rate);
    EXPECT_EQ(record->format, AL_FORMAT_STEREO16);
    // Length is in frames: 256 bytes / 4 per stereo 16-bit frame.
    EXPECT_EQ(record->length, 64u);
    qxalDeleteBuffers(1, &buffer);
  }
}

}  // namespace
}  // namespace zt::testing
