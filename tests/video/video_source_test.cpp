// The FFmpeg video source against the ffmpeg command-line tool: stream facts, sample timing, the converted
// frame byte for byte, seeking, audio formats, and files that must not open.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "video/video_source.h"
#include "video_test_support.h"

namespace zt {
namespace {

using test::Ffmpeg;
using test::MakeVideo;
using test::TestWebm;

// The error text is optional for the caller: without a string to fill, the message goes to a local
// one and is dropped. The side limit defaults to 8192, far above the small test videos, so only a
// test that passes its own limit meets it.
std::unique_ptr<VideoSource> Open(const std::string& path, std::string* error = nullptr, int32_t max_side = 8192) {
  std::string ignored;
  return OpenFfmpegVideoSource(Ffmpeg(), path, max_side, error != nullptr ? error : &ignored);
}

// The rows of a video sample without their padding.
std::vector<uint8_t> Packed(const VideoSample& sample, int32_t width, int32_t height) {
  std::vector<uint8_t> rows;
  for (int32_t y = 0; y < height; ++y) {
    // Rows start stride bytes apart, which may be more than the width * 4 bytes of pixels in each.
    // Copying row by row drops the gap, so a 64x48 frame always packs to 64 * 48 * 4 = 12288 bytes
    // and can be compared with the tool's tight output.
    const uint8_t* row = sample.data + static_cast<size_t>(y) * static_cast<size_t>(sample.stride);
    rows.insert(rows.end(), row, row + width * 4);
  }
  return rows;
}

TEST(FfmpegVideoSource, ReportsSizeDurationAndSeekability) {
  const auto source = Open(TestWebm());
  ASSERT_NE(source, nullptr);
  // The frame size is one 64-bit value, the width in the upper 32 bits and the height in the lower
  // 32.
  EXPECT_EQ(source->FrameSize(), (uint64_t{64} << 32) | 48);
  // Times are in units of 100 ns: 20,000,000 is 2 seconds, and the tolerance of 100,000 is 10 ms.
  EXPECT_NEAR(static_cast<double>(source->Duration()), 20'000'000, 100'000);
  EXPECT_EQ(source->Characteristics() & kVideoCanSeek, kVideoCanSeek);
  EXPECT_GE(source->VideoStream(), 0);
  EXPECT_GE(source->AudioStream(), 0);
  EXPECT_EQ(source->AudioChannels(), 1);
  EXPECT_EQ(source->AudioSampleRate(), 44100);
  // Four bytes a pixel make at least 256 bytes a row; more is allowed, since rows may be padded.
  EXPECT_GE(source->Stride(), 64 * 4);
}

TEST(FfmpegVideoSource, SixtyFramesEndOnTheirThirtiethsAndTheOneSecondFrameMatchesTheTool) {
  const std::string video = TestWebm();
  // The source's own byte order is blue, green, red and a fourth byte, so the tool is asked for
  // bgr0 here and not for the rgba that the player's frames are compared with.
  const std::vector<uint8_t> expected = test::ToolFrame(video, 1.0, "bgr0");
  ASSERT_EQ(expected.size(), 64u * 48u * 4u);
  const auto source = Open(video);
  ASSERT_NE(source, nullptr);
  int32_t frames = 0;
  size_t audio_bytes = 0;
  bool compared = false;
  VideoSample sample;
  // The bound keeps a source that never reports its end from hanging the test; the checks after
  // the loop then fail instead.
  for (int guard = 0; guard < 10000; ++guard) {
    ASSERT_TRUE(source->ReadSample(&sample));
    // The end is looked for before the kind, so the sample that carries the flag is counted
    // neither as a frame nor as sound.
    if (sample.flags & kVideoEndOfStream) break;
    if (sample.kind == VideoSampleKind::Audio) {
      EXPECT_EQ(sample.stream, source->AudioStream());
      EXPECT_EQ(sample.channels, 1);
      EXPECT_EQ(sample.size % 2, 0u);
      audio_bytes += sample.size;
      continue;
    }
    ASSERT_EQ(sample.kind, VideoSampleKind::Video);
    ++frames;
    // Frame n ends at n/30 s: frame 1 at 333,333 units and frame 31 at 10,333,333. The tolerance
    // of 10,000 units is 1 ms, which leaves room for timestamps held in whole milliseconds.
    EXPECT_NEAR(static_cast<double>(sample.timestamp + sample.duration), frames * 10'000'000.0 / 30, 10'000)
        << "frame " << frames;
    // Thirty frames fill the first second, so the 31st starts at exactly 1.0 s and is the one the
    // tool was asked for.
    if (frames == 31) {
      EXPECT_EQ(sample.timestamp, 10'000'000);
      EXPECT_EQ(Packed(sample, 64, 48), expected);
      compared = true;
    }
  }
  EXPECT_EQ(frames, 60);
  EXPECT_TRUE(compared);
  // Two seconds of 16-bit mono at 44.1 kHz, give or take the codec's edges.
  EXPECT_NEAR(static_cast<double>(audio_bytes), 2 * 44100 * 2, 4096);
  // The end repeats.
  ASSERT_TRUE(source->ReadSample(&sample));
  EXPECT_TRUE(sample.flags & kVideoEndOfStream);
}

TEST(FfmpegVideoSource, SeekingBackRestartsAndAfterTheEndWorks) {
  const auto source = Open(TestWebm());
  ASSERT_NE(source, nullptr);
  VideoSample sample;
  // Reads everything to the end first, so the seek below has to revive a source that has already
  // finished.
  while (source->ReadSample(&sample) && !(sample.flags & kVideoEndOfStream)) {
  }
  ASSERT_TRUE(source->SetPosition(10'000'000));
  // Stays -1 if no frame arrives before the end, which the lower bound below then catches.
  int64_t first_video = -1;
  while (source->ReadSample(&sample) && !(sample.flags & kVideoEndOfStream)) {
    if (sample.kind == VideoSampleKind::Video) {
      first_video = sample.timestamp;
      break;
    }
  }
  // At or before the sought time (the last key frame), never after it.
  EXPECT_GE(first_video, 0);
  EXPECT_LE(first_video, 10'000'000);
  ASSERT_TRUE(source->SetPosition(0));
  // Sound may come ahead of the first picture after a seek, so samples are skipped until a frame
  // appears.
  do {
    ASSERT_TRUE(source->ReadSample(&sample));
  } while (sample.kind != VideoSampleKind::Video);
  EXPECT_EQ(sample.timestamp, 0);
}

TEST(FfmpegVideoSource, AudioBecomesMonoOrStereo) {
  struct Row {
    const char* name;
    const char* layout;
    int rate;
    int32_t channels;
  };
  const Row rows[] = {{"a_mono.webm", "mono", 48000, 1},
                      {"a_stereo.webm", "stereo", 48000, 2},
                      {"a_51.webm", "5.1", 48000, 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string video = MakeVideo(
        row.name, std::string("-f lavfi -i testsrc=size=32x16:rate=10:duration=1 -f lavfi -i "
                              "sine=frequency=300:duration=1:sample_rate=") +
                      std::to_string(row.rate) + " -af aformat=channel_layouts=" + row.layout +
                      " -c:v libvpx -c:a libopus");
    const auto source = Open(video);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->AudioChannels(), row.channels);
    EXPECT_EQ(source->AudioSampleRate(), row.rate);
    VideoSample sample;
    size_t bytes = 0;
    while (source->ReadSample(&sample) && !(sample.flags & kVideoEndOfStream)) {
      if (sample.kind != VideoSampleKind::Audio) continue;
      EXPECT_EQ(sample.channels, row.channels);
      // One moment of sound takes 2 bytes a channel, 2 for mono and 4 for stereo; a sample must
      // not end partway through one.
      EXPECT_EQ(sample.size % static_cast<size_t>(2 * row.channels), 0u);
      bytes += sample.size;
    }
    // One second at 48 kHz is 96,000 bytes in mono and 192,000 in stereo. The tolerance is 5
    // percent of that, 4,800 and 9,600 bytes, so a 5.1 track passed on with all six channels would
    // miss by far.
    EXPECT_NEAR(static_cast<double>(bytes), row.rate * 2.0 * row.channels, row.rate * 0.1 * row.channels);
  }
}

// Two sources over one file split it: the picture source gives the frames (and still tells the sound's
// format), the sound source the sound, each the same samples a source of both gives, each to its own end.
TEST(FfmpegVideoSource, APictureAndASoundSourceSplitTheFile) {
  const std::string video = TestWebm();
  struct Read {
    std::vector<int64_t> frames, sounds;  // timestamps
    size_t sound_bytes = 0;
    // Tells a reported end from a read that failed, since both stop the loop.
    bool ended = false;
  };
  const auto read_all = [&](VideoStreams streams) {
    std::string error;
    auto source = OpenFfmpegVideoSource(Ffmpeg(), video, 8192, &error, streams);
    Read read;
    // An ASSERT returns without a value and can't be used in a lambda that returns a Read, so a
    // failed open is recorded here and an empty result returned.
    EXPECT_NE(source, nullptr) << error;
    if (source == nullptr) return read;
    EXPECT_EQ(source->AudioSampleRate(), 44100);
    VideoSample sample;
    while (source->ReadSample(&sample)) {
      if (sample.flags & kVideoEndOfStream) {
        read.ended = true;
        break;
      }
      if (sample.kind == VideoSampleKind::Video) read.frames.push_back(sample.timestamp);
      if (sample.kind == VideoSampleKind::Audio) {
        read.sounds.push_back(sample.timestamp);
        read.sound_bytes += sample.size;
      }
    }
    return read;
  };
  const Read both = read_all(VideoStreams::Both);
  const Read picture = read_all(VideoStreams::Picture);
  const Read sound = read_all(VideoStreams::Sound);
  // Makes sure there is something to compare: two empty lists would also be equal below.
  ASSERT_EQ(both.frames.size(), 60u);
  EXPECT_GT(both.sound_bytes, 170'000u);  // 2 s of 44.1 kHz mono 16-bit, less the codec's edges
  EXPECT_EQ(picture.frames, both.frames);
  EXPECT_TRUE(picture.sounds.empty());
  EXPECT_EQ(sound.sounds, both.sounds);
  EXPECT_EQ(sound.sound_bytes, both.sound_bytes);
  EXPECT_TRUE(sound.frames.empty());
  EXPECT_TRUE(both.ended && picture.ended && sound.ended);
}

TEST(FfmpegVideoSource, AVideoWithoutSoundHasNoAudioStream) {
  const auto source = Open(MakeVideo("silent.webm", "-f lavfi -i testsrc=size=32x16:rate=10:duration=1 -c:v libvpx"));
  ASSERT_NE(source, nullptr);
  // No sound stream is told by the index -1, as 0 is a valid stream index.
  EXPECT_EQ(source->AudioStream(), -1);
  EXPECT_EQ(source->AudioChannels(), 0);
}

TEST(FfmpegVideoSource, RefusesWhatIsNotALocalVideo) {
  const std::string video = TestWebm();
  const std::filesystem::path folder = test::VideoFolder();
  const std::vector<uint8_t> whole = test::ReadBytes(video);
  const auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (folder / name).string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anyone opens the returned path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
  };
  const std::string png = (folder / "image.webm").string();
  // A real picture under a video's name shows that the extension alone doesn't get a file
  // accepted. The output format is given explicitly because the tool would otherwise choose it
  // from the .webm ending.
  ASSERT_EQ(test::RunShell("ffmpeg -nostdin -y -f lavfi -i testsrc=size=32x16 -frames:v 1 -f image2 -c:v png '" + png +
                           "'"),
            0);
  struct Row {
    std::string path;
    std::string message;
  };
  // A named pipe without a writer: refused at once, where a blocking open would wait for ever.
  const std::string fifo = (folder / "pipe.webm").string();
  // mkfifo fails if the path exists, so a pipe left by an earlier run is removed first.
  std::filesystem::remove(fifo);
  EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The files are written while this table is built, so all of them exist before the first open.
  const Row rows[] = {
      {fifo, "Failed to open video file '" + fifo + "': it is not a regular file (a pipe, socket or device)"},
      {write("empty.webm", {}), "Failed to get file video source."},
      {write("cut.webm", {whole.begin(), whole.begin() + 40}), "Failed to get file video source."},
      {png, "Failed to get file video source."},
      // Refused before the decoder sees them, naming the path and why: only a regular file opens.
      {folder.string(), "Failed to open video file '" + folder.string() + "': it is a folder"},
      {(folder / "absent.webm").string(),
       "Failed to open video file '" + (folder / "absent.webm").string() + "': there is no such file"},
      {"http://127.0.0.1:1/x.webm", "Failed to open video file 'http://127.0.0.1:1/x.webm': there is no such file"},
      {"concat:" + video + "|" + video,
       "Failed to open video file 'concat:" + video + "|" + video + "': there is no such file"},
      {MakeVideo("sound.ogg", "-f lavfi -i sine=duration=1 -c:a libvorbis"),
       "Error retrieving current media type from first video stream."},
      {test::HugeFrameVideo(), "Unable to retrieve frame size from video"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    std::string error;
    EXPECT_EQ(Open(row.path, &error), nullptr);
    EXPECT_EQ(error, row.message);
  }
  // The size limit: a side past the largest texture.
  std::string error;
  // The video is 64 pixels wide, one more than this limit, while its height of 48 fits: a single
  // side over the limit is enough for a refusal.
  EXPECT_EQ(Open(video, &error, 63), nullptr);
  EXPECT_EQ(error, "Unable to retrieve frame size from video");
}

}  // namespace
}  // namespace zt
