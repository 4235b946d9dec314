// The stream file registry with a host that completes opens when told, and WAV and Ogg Vorbis streams read
// from files through it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio_engine/buffer_queue.h"
#include "audio_engine/stream_registry.h"
#include "audio_engine/streams.h"
#include "audio_test_support.h"

namespace zt::testing {
namespace stream_files_test {
namespace {

// Drives the stream registry through replaced open and close hooks, then reads WAV and Ogg files
// through it. The registry tests park opens in pending_opens, so a test decides when, and after
// which other registry calls, a callback runs. The stream tests use fopen and complete inside the
// open call, so a stream's state can be checked right after Open(). A path must be registered
// before a stream can open it. Both hosts record closes in closed_files, which shows whether a
// file was closed as often as expected.
std::string FixturePath(const std::string& name) { return std::string(ZT_SOUND_FIXTURES) + "/" + name; }

std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A host whose opens wait until the test completes them; closes are counted.
struct PendingOpen {
  std::string path;
  void* context;
  int32_t (*on_opened)(void*, void*);
  int32_t (*on_failed)(void*);
};
std::vector<PendingOpen> pending_opens;
std::vector<void*> closed_files;
// Calls neither callback: the request stays open until the test calls on_opened or on_failed with
// the stored context. The path is kept as a string, so the entry does not depend on the caller's
// pointer.
int32_t DeferredOpen(const char* path, void* context, int32_t (*on_opened)(void*, void*), int32_t (*on_failed)(void*)) {
  pending_opens.push_back({path, context, on_opened, on_failed});
  return 0;
}
// Records the pointer without following it, which lets the tests pass the address of a plain int
// as the host file.
void CountedClose(void* file) { closed_files.push_back(file); }

// The C-runtime host, with closes counted.
int32_t FileOpenNow(const char* path, void* context, int32_t (*on_opened)(void*, void*), int32_t (*on_failed)(void*)) {
  FILE* file = std::fopen(path, "rb");
  // One of the two callbacks runs before the open returns, so nothing is left pending with this
  // host.
  return file ? on_opened(file, context) : on_failed(context);
}
void FileCloseCounted(void* file) {
  // Tests with real files use the length of this list, not its pointers: after fclose a later
  // fopen may hand out the same address again.
  closed_files.push_back(file);
  std::fclose(static_cast<FILE*>(file));
}

// Collects the outcome of opens. Its address travels as the callback context and is cast back in
// the static functions, so it must outlive each open it was passed to.
struct Requester {
  std::vector<StreamFileHandle*> handles;
  int failures = 0;
  static void Opened(StreamFileHandle* handle, void* self) { static_cast<Requester*>(self)->handles.push_back(handle); }
  static void Failed(void* self) { ++static_cast<Requester*>(self)->failures; }
};

class StreamFilesTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    // The lists are shared by the whole test program; entries left by an earlier test would spoil
    // the size checks.
    pending_opens.clear();
    closed_files.clear();
  }
  AudioStreamRegistry& registry() { return *engine_->stream_registry; }
  void UseRealFiles() {
    // Only open and close are replaced; the other filesystem hooks stay as the base fixture left
    // them. Call this before the test's first open.
    engine_->hooks.filesystem.open = FileOpenNow;
    engine_->hooks.filesystem.close = FileCloseCounted;
  }
  void UseDeferredFiles() {
    engine_->hooks.filesystem.open = DeferredOpen;
    engine_->hooks.filesystem.close = CountedClose;
  }
};

TEST_F(StreamFilesTest, RegistryKeepsTheFirstIdAndOpensOnlyKnownPaths) {
  UseDeferredFiles();
  registry().Register("music.ogg", 5);
  // A second registration of a path is ignored rather than replacing the id, so Find still answers
  // 5.
  registry().Register("music.ogg", 9);
  EXPECT_EQ(registry().Find("music.ogg"), 5);
  EXPECT_EQ(registry().Find("other.ogg"), -1);
  Requester requester;
  registry().OpenFileAsync("other.ogg", &requester, Requester::Opened, Requester::Failed);
  // An unknown path is refused inside the call itself: the failure is counted already and the host
  // was never asked.
  EXPECT_EQ(requester.failures, 1);
  EXPECT_TRUE(pending_opens.empty());

  registry().OpenFileAsync("music.ogg", &requester, Requester::Opened, Requester::Failed);
  ASSERT_EQ(pending_opens.size(), 1u);
  EXPECT_EQ(pending_opens[0].path, "music.ogg");
  int file = 0;
  // Completing the open by hand delivers the handle to the requester before this call returns.
  pending_opens[0].on_opened(&file, pending_opens[0].context);
  ASSERT_EQ(requester.handles.size(), 1u);
  EXPECT_EQ(requester.handles[0]->file, &file);
  EXPECT_EQ(requester.handles[0]->path, "music.ogg");

  // The path goes while its file is open: closing the handle still closes the host file.
  registry().Remove("music.ogg", false);
  EXPECT_EQ(registry().Find("music.ogg"), -1);
  registry().CloseFile(requester.handles[0]);
  ASSERT_EQ(closed_files.size(), 1u);
  EXPECT_EQ(closed_files[0], &file);
}

TEST_F(StreamFilesTest, LateOpenForARemovedPathFailsAndClosesTheFile) {
  UseDeferredFiles();
  registry().Register("late.ogg", 3);
  Requester requester;
  registry().OpenFileAsync("late.ogg", &requester, Requester::Opened, Requester::Failed);
  // Removed while the host still owes an answer. Without the wait flag the call returns, although
  // the open is unfinished.
  registry().Remove("late.ogg", false);
  ASSERT_EQ(pending_opens.size(), 1u);
  int file = 0;
  // The stored context must still be usable after the removal. The registry turns this success
  // into a failure for the requester and closes the file itself, since no handle exists through
  // which the requester could.
  pending_opens[0].on_opened(&file, pending_opens[0].context);
  EXPECT_TRUE(requester.handles.empty());
  EXPECT_EQ(requester.failures, 1);
  ASSERT_EQ(closed_files.size(), 1u);
  EXPECT_EQ(closed_files[0], &file);
}

TEST_F(StreamFilesTest, RemoveWithWaitReturnsAfterTheLastClose) {
  UseDeferredFiles();
  registry().Register("busy.ogg", 1);
  Requester requester;
  int files[2] = {};
  for (int& file : files) {
    registry().OpenFileAsync("busy.ogg", &requester, Requester::Opened, Requester::Failed);
    pending_opens.back().on_opened(&file, pending_opens.back().context);
  }
  ASSERT_EQ(requester.handles.size(), 2u);
  // Atomic because the remover thread sets it while the test thread reads it.
  std::atomic<bool> removed{false};
  std::thread remover([&] {
    registry().Remove("busy.ogg", true);
    removed = true;
  });
  // Once the removal has begun, new opens fail at once without reaching the host.
  for (int tries = 0; tries < 2000 && requester.failures == 0; ++tries) {
    // The thread may not have entered Remove yet, so opens are repeated until one is refused. With
    // 2000 tries and 1 ms sleeps, a removal that never begins ends the loop after some seconds
    // instead of hanging it.
    registry().OpenFileAsync("busy.ogg", &requester, Requester::Opened, Requester::Failed);
    if (requester.failures == 0) {
      // No failure yet means this open reached the host. It is failed here so that it does not
      // count as another open file for the removal to wait on; that raises failures to 1, hence
      // the reset to 0 before the next try.
      pending_opens.back().on_failed(pending_opens.back().context);
      requester.failures = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_GE(requester.failures, 1);
  registry().CloseFile(requester.handles[0]);
  // One of the two files is still open. The pause gives a removal that returned too early the time
  // to set the flag.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(removed);
  // The last close releases the waiting thread; join would not return otherwise.
  registry().CloseFile(requester.handles[1]);
  remover.join();
  EXPECT_TRUE(removed);
  EXPECT_EQ(registry().Find("busy.ogg"), -1);
  EXPECT_EQ(closed_files.size(), 2u);
}

TEST_F(StreamFilesTest, WavFileStreamReadsTheDataChunkAndLoops) {
  UseRealFiles();
  const auto image = ReadFixture("plain.wav");
  // The expected samples for both files: listafter.wav must play the same 256 bytes as plain.wav,
  // with nothing that lies outside its data chunk mixed in.
  const std::vector<uint8_t> pcm(image.begin() + 44, image.end());  // 64 stereo 16-bit frames
  for (const char* name : {"plain.wav", "listafter.wav"}) {
    SCOPED_TRACE(name);
    registry().Register(FixturePath(name), 1);
    WavFileStream stream(engine_->hooks, &registry(), FixturePath(name));
    stream.Open();
    ASSERT_EQ(stream.state, kStreamReady) << stream.error_text;
    EXPECT_EQ(stream.rate, 44100);
    EXPECT_EQ(stream.channels, 2);
    EXPECT_EQ(stream.length, 64);
    EXPECT_DOUBLE_EQ(stream.duration, 64.0 / 44100);
    std::vector<uint8_t> bytes(1000);
    BufferQueueBlock block;
    block.data = bytes.data();
    // More room than the 64 x 4 = 256 bytes of sound, so a single Read reaches the end and leaves
    // the rest of the block unused.
    block.capacity = 1000;
    stream.Read(block);
    EXPECT_EQ(stream.state, kStreamEnded);
    EXPECT_EQ(block.format, static_cast<int32_t>(AL_FORMAT_STEREO16));
    ASSERT_EQ(block.used, 256);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), bytes.begin()));
    stream.Close();
  }

  // Needs no Register call, as the path is still known from the loop above.
  WavFileStream stream(engine_->hooks, &registry(), FixturePath("plain.wav"));
  stream.Open();
  stream.loop = 1;
  stream.loop_start = 16;
  // Loop points are in frames and the end is exclusive: frame 47 is the last one played before the
  // jump to 16.
  stream.loop_end = 48;
  std::vector<uint8_t> bytes(100 * 4);
  BufferQueueBlock block;
  block.data = bytes.data();
  block.capacity = static_cast<int64_t>(bytes.size());
  stream.Read(block);
  EXPECT_EQ(block.used, block.capacity);
  ASSERT_EQ(block.markers.size(), 3u);
  // Each marker pairs a frame of the block with the stream frame that plays there. Frames 0-47
  // fill 48, the first pass over 16-47 brings the block to 80, and the second starts there and has
  // room for 20 more.
  const StreamMarker expected[] = {{0, 0}, {48, 16}, {80, 16}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(block.markers[i].block_frame, expected[i].block_frame) << i;
    EXPECT_EQ(block.markers[i].stream_frame, expected[i].stream_frame) << i;
  }
  std::vector<uint8_t> want(pcm.begin(), pcm.begin() + 48 * 4);
  want.insert(want.end(), pcm.begin() + 16 * 4, pcm.begin() + 48 * 4);
  want.insert(want.end(), pcm.begin() + 16 * 4, pcm.begin() + 36 * 4);
  EXPECT_EQ(bytes, want);
  // The second pass stopped after 20 frames: 16 + 20 = 36.
  EXPECT_EQ(stream.position, 36);
  stream.Seek(0);
  EXPECT_EQ(stream.position, 0);
  stream.Close();
  // Two closes from the loop and one from the looping stream.
  EXPECT_EQ(closed_files.size(), 3u);
}

// Lengths come from the bytes present: plain.wav's data size made to claim 0xFFFFFFFF bytes, and plain.wav
// cut 10 bytes into its eleventh frame, stream the 64 and 10 whole frames they hold and then end.
TEST_F(StreamFilesTest, WavFileStreamLengthComesFromTheBytesPresent) {
  UseRealFiles();
  const auto image = ReadFixture("plain.wav");
  std::vector<uint8_t> lying = image;
  // Bytes 40 to 43 hold the data chunk's size, directly before the samples at 44.
  for (int i = 0; i < 4; ++i) lying[40 + i] = 0xFF;
  // 86 bytes: the header, ten whole frames and half of the eleventh, which must not be played.
  const std::vector<uint8_t> cut(image.begin(), image.begin() + 44 + 10 * 4 + 2);
  const struct {
    const char* name;
    const std::vector<uint8_t>& bytes;
    int64_t frames;
    std::string announced;  // the data chunk's size: all ones in the lying header, 64 frames in the cut file
  } cases[] = {{"lying.wav", lying, 64, "4294967295"}, {"cut.wav", cut, 10, "256"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = ::testing::TempDir() + c.name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened for reading.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                static_cast<std::streamsize>(c.bytes.size()));
    registry().Register(path, 1);
    WavFileStream stream(engine_->hooks, &registry(), path);
    stream.Open();
    ASSERT_EQ(stream.state, kStreamReady) << stream.error_text;
    EXPECT_EQ(stream.length, c.frames);
    EXPECT_DOUBLE_EQ(stream.duration, static_cast<double>(c.frames) / 44100);
    std::vector<uint8_t> bytes(1000);
    BufferQueueBlock block;
    block.data = bytes.data();
    block.capacity = 1000;
    stream.Read(block);
    EXPECT_EQ(stream.state, kStreamEnded);
    ASSERT_EQ(block.used, c.frames * 4);
    EXPECT_TRUE(std::equal(image.begin() + 44, image.begin() + 44 + c.frames * 4, bytes.begin()));
    stream.Close();
    // The probe of a new stream names the file and what of it plays.
    log_lines.clear();
    ProbeWavFile(engine_->hooks, &registry(), path, std::make_shared<StreamInfo>());
    const std::string line = "3 Warning: WAV file '" + path + "': its 'data' chunk announces " + c.announced +
                             " bytes but only " + std::to_string(c.frames * 4) + " bytes of whole frames are there, which play\n";
    // Comparing the whole list also proves that the probe logs nothing else. The cut file, for
    // example, announces 256 bytes and plays 40.
    EXPECT_EQ(log_lines, std::vector<std::string>{line});
    std::remove(path.c_str());
  }
}

TEST_F(StreamFilesTest, FileStreamsFailWithTheirTextsAndCloseTheirFiles) {
  UseRealFiles();
  for (const char* name : {"bits24.wav", "stereo48.ogg"}) registry().Register(FixturePath(name), 1);
  WavFileStream wav(engine_->hooks, &registry(), FixturePath("bits24.wav"));
  wav.Open();
  EXPECT_EQ(wav.state, kStreamFailed);
  EXPECT_EQ(wav.error_text, "Invalid 'fmt' subchunk: Bit depth is not supported\n");
  // Open closed the refused file itself; the test never calls Close.
  EXPECT_EQ(closed_files.size(), 1u);

  // The file exists on disk, but its path is not registered yet, so the open is refused. A null
  // registry gives the same text.
  WavFileStream unknown(engine_->hooks, &registry(), FixturePath("plain.wav"));
  unknown.Open();
  EXPECT_EQ(unknown.error_text, "Failed to open file stream\n");
  WavFileStream no_registry(engine_->hooks, nullptr, FixturePath("bits24.wav"));
  no_registry.Open();
  EXPECT_EQ(no_registry.error_text, "Failed to open file stream\n");

  // A WAV file named as Ogg: the decoder refuses it, and the file is closed once.
  registry().Register(FixturePath("plain.wav"), 2);
  VorbisFileStream not_ogg(engine_->hooks, &registry(), FixturePath("plain.wav"));
  not_ogg.Open();
  EXPECT_EQ(not_ogg.state, kStreamFailed);
  EXPECT_FALSE(not_ogg.error_text.empty());
  // Only one more than before: the two failed opens in between had no file to close.
  EXPECT_EQ(closed_files.size(), 2u);
  registry().Remove(FixturePath("plain.wav"), true);  // would wait forever on a file left counted
}

TEST_F(StreamFilesTest, VorbisFileStreamMatchesOggdec) {
  UseRealFiles();
  registry().Register(FixturePath("stereo48.ogg"), 7);
  VorbisFileStream stream(engine_->hooks, &registry(), FixturePath("stereo48.ogg"));
  stream.Open();
  ASSERT_EQ(stream.state, kStreamReady) << stream.error_text;
  const auto reference = ReadFixture("stereo48.ref");
  ASSERT_EQ(stream.length * 4, static_cast<int64_t>(reference.size()));
  // Read in queue-sized blocks, as a decoding task does.
  std::vector<uint8_t> decoded;
  std::vector<uint8_t> bytes(kQueueBlockBytes);
  while (stream.state == kStreamReady) {
    // A fresh block for each read, while the bytes behind it are reused; the samples are therefore
    // copied out before the next Read overwrites them.
    BufferQueueBlock block;
    block.data = bytes.data();
    block.capacity = kQueueBlockBytes;
    stream.Read(block);
    decoded.insert(decoded.end(), bytes.begin(), bytes.begin() + block.used);
  }
  // The loop also stops on a failure, so the reason it ended has to be checked.
  EXPECT_EQ(stream.state, kStreamEnded);
  ASSERT_EQ(decoded.size(), reference.size());
  double signal = 0;
  double noise = 0;
  for (size_t i = 0; i < reference.size(); i += 2) {
    int16_t want = 0;
    int16_t got = 0;
    std::memcpy(&want, &reference[i], 2);
    std::memcpy(&got, &decoded[i], 2);
    signal += double(want) * want;
    noise += (double(want) - got) * (double(want) - got);
  }
  // 70 dB allows noise of one ten-millionth of the signal's power, so rounding differences between
  // decoders pass. The floor of 1.0 avoids a division by zero when the two match exactly.
  EXPECT_GE(10 * std::log10(signal / std::max(noise, 1.0)), 70.0);
  stream.Close();
  EXPECT_EQ(closed_files.size(), 1u);
  // With the wait flag this returns only if the stream's file is no longer counted as open.
  registry().Remove(FixturePath("stereo48.ogg"), true);
}

}  // namespace
}  // namespace stream_files_test
}  // namespace zt::testing
