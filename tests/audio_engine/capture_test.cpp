// Capture: the ring of whole samples, and the capture calls over SDL's disk target, which records from a
// file of 16-bit samples that numpy wrote.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "audio_engine/audio_engine.h"
#include "audio_engine/sdl_driver.h"
#include "audio_test_support.h"

namespace zt::testing {
namespace {

class CaptureRingTest : public ::testing::Test {
 protected:
  HostHooks hooks_ = DefaultHostHooks();
};

TEST_F(CaptureRingTest, WholeSamplesGoInAndComeOutInOrderAcrossTheWrap) {
  // One two-byte sample of room stays unused, so 10 bytes hold at most 8. In the second step 2
  // bytes are still held, so only 6 of the 7 offered fit; the third step finds the ring full and
  // writes nothing. Odd requests are cut to whole samples: asking for 3 gives 2, and asking for 1
  // gives 0.
  CaptureRingBuffer ring(hooks_, 10);
  std::vector<uint8_t> written, read;
  uint8_t next = 1;
  // {bytes offered to Write, bytes asked of Read, bytes written, bytes read}
  const uint32_t steps[][4] = {{6, 4, 6, 4}, {7, 0, 6, 0}, {3, 3, 0, 2}, {4, 100, 2, 8}, {9, 9, 8, 8}, {1, 1, 0, 0}};
  for (const auto& step : steps) {
    std::vector<uint8_t> in(step[0]);
    for (uint8_t& b : in) b = next++;
    const uint32_t put = ring.Write(in.data(), step[0]);
    EXPECT_EQ(put, step[2]);
    written.insert(written.end(), in.begin(), in.begin() + put);
    // Bytes the ring refused are numbered again in the next step, which keeps the accepted bytes
    // consecutive. The second step offers 7 to 13, the ring takes 7 to 12, and next goes back from
    // 14 to 13.
    next = static_cast<uint8_t>(next - (step[0] - put));
    std::vector<uint8_t> out(step[1]);
    const uint32_t got = ring.Read(out.data(), step[1]);
    EXPECT_EQ(got, step[3]);
    read.insert(read.end(), out.begin(), out.begin() + got);
    EXPECT_EQ(got % 2, 0u);
  }
  // The fifth step reads all 8 bytes held and the sixth moves nothing, so the ring ends empty and
  // both lists have 22 bytes.
  EXPECT_EQ(read, written);
}

TEST_F(CaptureRingTest, AFullRingOfSixtyFourThousandBytesHoldsOneSampleLessThanHalfItsSize) {
  CaptureRingBuffer ring(hooks_, 64000);
  std::vector<uint8_t> block(8192, 7);
  uint32_t total = 0;
  // Seven blocks make 57,344 bytes, the eighth is cut to the remaining 6,654, and the last two add
  // nothing.
  for (int i = 0; i < 10; ++i) total += ring.Write(block.data(), 8192);
  EXPECT_EQ(total, 63998u);
  EXPECT_EQ(ring.Available() / 2, 31999u);
  EXPECT_EQ(ring.Write(block.data(), 2), 0u);
  std::vector<uint8_t> out(4);
  EXPECT_EQ(ring.Read(out.data(), 4), 4u);
  // Reading 4 bytes frees exactly that much room, so only 4 of the 8192 offered go in.
  EXPECT_EQ(ring.Write(block.data(), 8192), 4u);
}

// Writes the microphone's file (capture_input.py) at path; its samples.
std::vector<int16_t> WriteCaptureInput(const std::string& path) {
  const std::string command = std::string(ZT_AUDIO_PYTHON) + " " + ZT_AUDIO_SCRIPTS + "/capture_input.py " + path;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  // The file is taken as raw 16-bit samples in the machine's own byte order, with no header.
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

class CaptureApiTest : public EngineApiTest {
 protected:
  void SetUp() override {
    EngineApiTest::SetUp();
    // These tests wait for a device that runs in real time, so the engine gets the steady clock.
    GetAudioWorld().clock = SteadyClockNow;
    const std::string stem = ::testing::TempDir() + "capture_" + std::to_string(getpid());
    input_ = stem + "_in.raw";
    output_ = stem + "_out.raw";
    file_ = WriteCaptureInput(input_);
    ASSERT_EQ(file_.size(), 48000u);
    // The SDL variables have to be in place before QXAL_Init, because the driver and its files are
    // chosen from the environment when audio is opened.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output_.c_str(), 1);
    setenv("SDL_DISKAUDIOFILEIN", input_.c_str(), 1);
    if (fast_) setenv("SDL_DISKAUDIODELAY", "2", 1);  // a block every 2 ms: 32 times real time
    else unsetenv("SDL_DISKAUDIODELAY");
    ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  }
  // The base teardown runs first, so the files are removed only after it has finished.
  void TearDown() override {
    EngineApiTest::TearDown();
    unsetenv("SDL_DISKAUDIODELAY");
    std::remove(input_.c_str());
    std::remove(output_.c_str());
  }
  // Reads what the handle has, waiting until at least the given bytes came.
  std::vector<int16_t> ReadAtLeast(uint32_t handle, int32_t bytes) {
    // Each round takes everything available, so the result may be longer than asked. Empty rounds
    // sleep 1 ms and the rounds stop at 5000, so a device that delivers nothing ends the wait with
    // a short result instead of hanging; a caller that needs the full length checks the size.
    std::vector<int16_t> samples;
    for (int i = 0; i < 5000 && static_cast<int32_t>(samples.size() * 2) < bytes; ++i) {
      int32_t available = 0;
      EXPECT_EQ(QXAL_InputGetAvailable(handle, &available), kQXALOk);
      EXPECT_EQ(available % 2, 0);
      if (available == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      std::vector<int16_t> chunk(available / 2);
      EXPECT_EQ(QXAL_InputRead(handle, chunk.data(), available), kQXALOk);
      samples.insert(samples.end(), chunk.begin(), chunk.end());
    }
    return samples;
  }
  // The sound is the file read forwards: samples follow the file one by one, silences stand for samples
  // not recorded, and a pause may skip samples but never repeats or reorders them. Answers the skips.
  size_t ExpectTheFileReadForwards(const std::vector<int16_t>& samples) const {
    constexpr size_t kWindow = 16;  // long enough to be found once in the noisy file
    // The position at is the next file sample expected. On a mismatch the next 16 samples are
    // searched for from there onwards, never before it, so repeated or reordered sound is not
    // found. With at at 100 and the stretch found at 1124, at becomes 1125 and one skip is
    // counted.
    size_t skips = 0, at = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
      if (samples[i] == 0) continue;
      if (at < file_.size() && samples[i] == file_[at]) {
        ++at;
        continue;
      }
      // Near the end of the recording fewer than 16 samples are left, and the search uses just
      // those.
      const size_t end = std::min(samples.size(), i + kWindow);
      const auto found = std::search(file_.begin() + at, file_.end(), samples.begin() + i, samples.begin() + end);
      EXPECT_NE(found, file_.end()) << "sample " << i << " starts no later stretch of the file";
      // EXPECT_NE does not leave the function, and ASSERT macros cannot be used where a value is
      // returned, so the return is written out.
      if (found == file_.end()) return skips;
      at = static_cast<size_t>(found - file_.begin()) + 1;
      ++skips;
    }
    return skips;
  }
  // Every sample is the file's sample at the same position, or silence where the device was not recording.
  void ExpectFileOrSilence(const std::vector<int16_t>& samples) {
    size_t mismatches = 0, heard = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
      // Past the end of the file only silence is accepted, so any other sample there is a
      // mismatch.
      const int16_t expected = i < file_.size() ? file_[i] : 0;
      if (samples[i] == expected && expected != 0) ++heard;
      else if (samples[i] != 0) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u);
    // A recording of pure silence has no mismatches, so at least one matching non-zero sample is
    // required as well.
    EXPECT_GT(heard, 0u);
  }

  std::string input_, output_;
  std::vector<int16_t> file_;
  // Read once in SetUp, before the engine starts; changing it later has no effect on the running
  // device.
  bool fast_ = false;
};

class FastCaptureApiTest : public CaptureApiTest {
 protected:
  void SetUp() override {
    // This has to come before the base SetUp, which turns the flag into the SDL delay and starts
    // the engine.
    fast_ = true;
    CaptureApiTest::SetUp();
  }
};

TEST_F(CaptureApiTest, TheFilesSamplesArriveInOrder) {
  int32_t count = 0;
  ASSERT_EQ(QXAL_InputGetDeviceCount(&count), kQXALOk);
  ASSERT_EQ(count, 1);
  const char* name = nullptr;
  ASSERT_EQ(QXAL_InputGetDeviceName(0, &name), kQXALOk);
  EXPECT_NE(std::string(name), "");
  // Starting from 99 shows that the call really stored handle 0.
  uint32_t handle = 99;
  ASSERT_EQ(QXAL_InputOpen(0, &handle), kQXALOk);
  EXPECT_EQ(handle, 0u);
  int32_t active = 0;
  ASSERT_EQ(QXAL_InputGetActiveCount(&active), kQXALOk);
  EXPECT_EQ(active, 1);
  // 16000 samples are 32000 bytes, one second of sound at 16 kHz.
  const std::vector<int16_t> samples = ReadAtLeast(handle, 16000 * 2);
  ASSERT_GE(samples.size(), 16000u);
  ExpectFileOrSilence(samples);
  size_t silent_start = 0;
  while (silent_start < samples.size() && samples[silent_start] == 0) ++silent_start;
  EXPECT_LT(silent_start, 4096u) << "recording begins with the first chunk after the open";
}

TEST_F(CaptureApiTest, HandleAndArgumentErrorsReturnTheirCodesAndTexts) {
  uint32_t handle = 0, again = 0;
  ASSERT_EQ(QXAL_InputOpen(0, &handle), kQXALOk);
  // A device has at most one open input at a time; the second open is refused and the first handle
  // stays usable for the calls below.
  EXPECT_EQ(QXAL_InputOpen(0, &again), kQXALNotAllowed);
  EXPECT_STREQ(QXAL_GetLastError(), "Audio input device is already active\n");
  int16_t buffer[4];
  const std::tuple<int32_t, int32_t, const char*> reads[] = {
      {3, kQXALOutOfRange, "Requested audio input data size must be a multiple of 2\n"},
      {-2, kQXALOutOfRange, "Requested audio input data size cannot be less than 0\n"},
  };
  for (const auto& [size, code, text] : reads) {
    EXPECT_EQ(QXAL_InputRead(handle, buffer, size), code);
    EXPECT_STREQ(QXAL_GetLastError(), text);
  }
  // The handle and size are valid here, so only the null buffer can be the reason for the refusal.
  EXPECT_EQ(QXAL_InputRead(handle, nullptr, 2), kQXALNullArgument);
  EXPECT_EQ(QXAL_InputRead(handle + 1, buffer, 2), kQXALUnknownHandle);
  EXPECT_STREQ(QXAL_GetLastError(), "Handle did not map to an active audio input\n");
  const char* name = nullptr;
  // The name call and the open call report a bad index with different texts, \"did not map\" and
  // \"does not map\", so each is compared on its own.
  EXPECT_EQ(QXAL_InputGetDeviceName(5, &name), kQXALUnknownHandle);
  EXPECT_STREQ(QXAL_GetLastError(), "Index did not map to an existing audio input device\n");
  EXPECT_EQ(QXAL_InputOpen(5, &again), kQXALUnknownHandle);
  EXPECT_STREQ(QXAL_GetLastError(), "Index does not map to an existing audio input device\n");
  EXPECT_EQ(QXAL_InputGetDeviceName(-1, &name), kQXALUnknownHandle);

  ASSERT_EQ(QXAL_InputClose(handle), kQXALOk);
  EXPECT_EQ(QXAL_InputClose(handle), kQXALUnknownHandle);
  int32_t available = 0;
  EXPECT_EQ(QXAL_InputGetAvailable(handle, &available), kQXALUnknownHandle);
  ASSERT_EQ(QXAL_InputOpen(0, &again), kQXALOk);
  EXPECT_EQ(again, handle) << "a closed handle is handed out again";
  // The check goes by position, so the reopened input has to start at the beginning of the file
  // again, with nothing left over from the first recording.
  ExpectFileOrSilence(ReadAtLeast(again, 4000));
}

TEST_F(CaptureApiTest, RecordingContinuesAfterAPauseAndResumeOfAllInputs) {
  uint32_t handle = 0;
  ASSERT_EQ(QXAL_InputOpen(0, &handle), kQXALOk);
  std::vector<int16_t> samples = ReadAtLeast(handle, 4000);
  ASSERT_EQ(QXAL_InputPauseAll(), kQXALOk);
  int32_t active = 0;
  QXAL_InputGetActiveCount(&active);
  EXPECT_EQ(active, 0);
  int32_t available = 0;
  // While paused, the handle counts as unknown rather than as an input with nothing available.
  // After the resume the same handle works again.
  EXPECT_EQ(QXAL_InputGetAvailable(handle, &available), kQXALUnknownHandle);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(QXAL_InputResumeAll(), kQXALOk);
  QXAL_InputGetActiveCount(&active);
  EXPECT_EQ(active, 1);
  const std::vector<int16_t> after = ReadAtLeast(handle, 8000);
  // Only the part before the pause can be checked by position; the joined recording is checked for
  // order alone, since the pause may shift it.
  ExpectFileOrSilence(samples);
  // The order check passes over silence, so without this line a device that stayed silent after
  // the resume would go unnoticed.
  EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](int16_t s) { return s != 0; }));
  // The target may drop the block it was reading when the pause came; the file goes on from there.
  samples.insert(samples.end(), after.begin(), after.end());
  ExpectTheFileReadForwards(samples);
}

TEST_F(FastCaptureApiTest, AnUndrainedRingFillsUpToItsLimit) {
  uint32_t handle = 0;
  ASSERT_EQ(QXAL_InputOpen(0, &handle), kQXALOk);
  int32_t available = 0;
  // Nothing is read here, so the amount only grows until it stops at 64000 - 2 = 63998 bytes. The
  // loop ends as soon as that is reached, or after 10000 rounds of 1 ms.
  for (int i = 0; i < 10000 && available < 63998; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(QXAL_InputGetAvailable(handle, &available), kQXALOk);
  }
  EXPECT_EQ(available, 63998) << "31,999 samples";
}

TEST_F(CaptureApiTest, ShutdownClosesEveryInputAndHandlesStartOver) {
  uint32_t handle = 0;
  ASSERT_EQ(QXAL_InputOpen(0, &handle), kQXALOk);
  ASSERT_EQ(QXAL_Shutdown(), kQXALOk);
  // The capture entries live in the audio world, which outlasts the engine, so shutdown has to
  // empty them itself for the next open to get handle 0.
  EXPECT_TRUE(GetAudioWorld().capture.entries.empty());
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  ASSERT_EQ(QXAL_InputOpen(0, &handle), kQXALOk);
  EXPECT_EQ(handle, 0u);
}

// An engine that mixes into a file records from one, on its own clock: here the fake one, moved by hand.
class SteppedCaptureTest : public EngineApiTest {
 protected:
  // The engine is not started here, because each test first chooses its output and input files and
  // those must be set before QXAL_Init.
  void SetUp() override {
    EngineApiTest::SetUp();
    const std::string stem = ::testing::TempDir() + "stepped_capture_" + std::to_string(getpid());
    input_ = stem + "_in.raw";
    output_ = stem + "_out.raw";
    file_ = WriteCaptureInput(input_);
    ASSERT_EQ(file_.size(), 48000u);
  }
  void TearDown() override {
    EngineApiTest::TearDown();
    // The stepped output is a setting outside the fixture, so it is cleared for the tests that
    // follow.
    SetSteppedAudioOutput(nullptr, nullptr, nullptr);
    std::remove(input_.c_str());
    std::remove(output_.c_str());
  }
  // The file's samples from first on, silence past its end.
  std::vector<int16_t> FileFrom(size_t first, size_t count) const {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = first + i < file_.size() ? file_[first + i] : 0;
    return samples;
  }

  std::string input_, output_;
  std::vector<int16_t> file_;
};

TEST_F(SteppedCaptureTest, TheInputFileIsRecordedAsTheClockPasses) {
  SetSteppedAudioOutput(output_.c_str(), input_.c_str(), FakeClock);
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  int32_t count = 0;
  ASSERT_EQ(QXAL_InputGetDeviceCount(&count), kQXALOk);
  ASSERT_EQ(count, 1);
  const char* name = nullptr;
  ASSERT_EQ(QXAL_InputGetDeviceName(0, &name), kQXALOk);
  EXPECT_EQ(std::string(name), input_);
  uint32_t handle = 99;
  ASSERT_EQ(QXAL_InputOpen(0, &handle), kQXALOk);
  // The rows run in order on one open input, each starting where the last left the file. 100 ms
  // gives 1600 samples and 50 ms gives 800, which puts the file at 2400. Ten seconds then make
  // 160,000 due, of which the first 31,999 are kept. The last row starts at 162,400, past the
  // 48,000 samples of the file, so it expects silence.
  const struct {
    const char* what;
    int64_t advance_ns;
    bool paused;           // the inputs are paused over the advance
    size_t available;      // samples then
    size_t first;          // the file's sample they start at
  } rows[] = {
      {"100 ms at 16 kHz", 100'000'000, false, 1600, 0},
      {"a paused second records nothing", 1'000'000'000, true, 0, 1600},
      {"and the file goes on after it", 50'000'000, false, 800, 1600},
      {"an undrained ring holds 31,999 samples", 10'000'000'000, false, 31999, 2400},
      {"what fell due beyond was dropped", 100'000'000, false, 1600, 2400 + 160000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.paused) {
      ASSERT_EQ(QXAL_InputPauseAll(), kQXALOk);
    }
    // The clock moves between pause and resume, so the paused second lies wholly inside the pause.
    fake_now += row.advance_ns;
    if (row.paused) {
      ASSERT_EQ(QXAL_InputResumeAll(), kQXALOk);
    }
    int32_t available = -1;
    ASSERT_EQ(QXAL_InputGetAvailable(handle, &available), kQXALOk);
    ASSERT_EQ(available, static_cast<int32_t>(row.available * 2));
    if (available == 0) continue;
    std::vector<int16_t> samples(row.available);
    // Reading all that is available empties the ring, which lets the next row count from zero.
    ASSERT_EQ(QXAL_InputRead(handle, samples.data(), available), kQXALOk);
    EXPECT_EQ(samples, FileFrom(row.first, row.available));
  }
  ASSERT_EQ(QXAL_InputClose(handle), kQXALOk);
}

TEST_F(SteppedCaptureTest, WithoutAnInputFileThereIsNoDeviceAndAnUnreadableOneOpensNone) {
  SetSteppedAudioOutput(output_.c_str(), nullptr, FakeClock);
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  int32_t count = -1;
  ASSERT_EQ(QXAL_InputGetDeviceCount(&count), kQXALOk);
  EXPECT_EQ(count, 0);
  // The engine is shut down so that the second QXAL_Init starts with the new input path.
  ASSERT_EQ(QXAL_Shutdown(), kQXALOk);

  const std::string missing = input_ + ".missing";
  SetSteppedAudioOutput(output_.c_str(), missing.c_str(), FakeClock);
  // A missing input file does not stop the engine from starting; the failure shows only when the
  // input is opened.
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  // Clearing the log after the start leaves only what the failed open writes to be compared.
  log_lines.clear();
  uint32_t handle = 0;
  EXPECT_EQ(QXAL_InputOpen(0, &handle), kQXALFailed);
  EXPECT_EQ(LogsUpTo(2), std::vector<std::string>{"2 Error: Could not open the audio input file '" + missing +
                                                  "': No such file or directory\n"});
}

}  // namespace
}  // namespace zt::testing
