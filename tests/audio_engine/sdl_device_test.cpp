// The desktop driver's output on SDL's disk target, which writes every queued frame to a file: what reaches
// the file is checked by numpy, and a removed device is reopened by the next tick. Endpoints of a fixed
// channel count come from SDL's ALSA target over a configured null device.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <thread>

#include "audio_engine/audio_engine.h"
#include "audio_engine/delay_effects.h"
#include "audio_engine/sdl_driver.h"
#include "audio_test_support.h"

namespace zt::testing {
namespace {

class DiskOutputTest : public EngineApiTest {
 protected:
  void SetUp() override {
    EngineApiTest::SetUp();
    GetAudioWorld().clock = SteadyClockNow;  // the render thread paces itself on real time
    path_ = ::testing::TempDir() + "disk_output_" + std::to_string(getpid()) + ".raw";
    std::remove(path_.c_str());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY");
  }
  void TearDown() override {
    EngineApiTest::TearDown();
    std::remove(path_.c_str());
  }
  // Waits until the render thread has moved the source on by at least the given frames.
  static void WaitForFrames(uint32_t source, int32_t frames, int32_t buffer_length) {
    int64_t played = 0;
    int32_t last = 0;
    for (int i = 0; i < 5000 && played < frames; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      int32_t offset = 0;
      qxalGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
      played += (offset - last + buffer_length) % buffer_length;
      last = offset;
    }
    ASSERT_GE(played, frames) << "the render thread never got that far";
  }

  std::string path_;
};

TEST_F(DiskOutputTest, AMonoToneOnAVoiceReachesTheFileAsCentredFloatStereo) {
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  ASSERT_EQ(engine().GetDriverId(), 4u);
  ASSERT_EQ(engine().output_device->format, AL_FORMAT_STEREO_FLOAT32);
  std::vector<int16_t> tone(4800);  // 100 periods of 1 kHz at 48 kHz
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<int16_t>(std::lround(16384 * std::sin(2 * std::numbers::pi * 1000 * i / 48000.0)));
  uint32_t buffer = 0;
  qxalGenBuffers(1, &buffer);
  qxalBufferData(buffer, AL_FORMAT_MONO16, tone.data(), static_cast<int32_t>(tone.size() * 2), 48000);
  const uint32_t voice = engine().voices[0];
  qxalSourcei(voice, AL_BUFFER, static_cast<int32_t>(buffer));
  qxalSourcei(voice, AL_LOOPING, 1);
  qxalSourcePlay(voice);
  WaitForFrames(voice, 24000, 4800);
  ASSERT_EQ(QXAL_Shutdown(), kQXALOk);  // closes the device, which flushes the file

  // The tone's RMS is 0.5 / sqrt(2); a centred mono source gives each channel 0.7071 of it.
  const double rms = 0.5 / std::sqrt(2.0) * std::sqrt(0.5);
  const std::string command = std::string(ZT_AUDIO_PYTHON) + " " + ZT_AUDIO_SCRIPTS +
                              "/disk_output_check.py " + path_ + " 2 48000 1000 " + std::to_string(rms);
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST_F(DiskOutputTest, ARemovedDeviceIsReopenedOnceByTheNextTickAndCatchesUp) {
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  const double parameters[] = {0, 0.1, 0.2, 0.3};
  const int32_t delay_id = engine().bus_manager->CreateEffect(1, parameters, {22050, 1});
  auto& delay = static_cast<DelayEffect&>(*engine().bus_manager->GetEffect(delay_id));
  auto* first = dynamic_cast<qxal::sdl::OutputDevice*>(engine().output_device.get());
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->catch_up_pending) << "the first device has nothing to catch up on";

  qxalAudioDeviceEvent(false, false, static_cast<int32_t>(first->platform_id()) + 1);  // another device
  qxalAudioDeviceEvent(false, true, static_cast<int32_t>(first->platform_id()));  // a capture device
  qxalAudioDeviceEvent(true, false, 0);  // added while a real device plays
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  EXPECT_EQ(delay.line().frames(), 22050 * 5 + 1) << "none of those reopens";

  qxalAudioDeviceEvent(false, false, static_cast<int32_t>(first->platform_id()));
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  EXPECT_EQ(delay.line().frames(), 48000 * 5 + 1);
  EXPECT_EQ(delay.line().channels(), 2);
  ASSERT_EQ(engine().GetDriverId(), 4u);
  const ALCdevice_struct* second = engine().output_device.get();
  // The new device starts with a catch-up over the time no device played, which its render thread runs.
  bool caught_up = false;
  for (int i = 0; i < 5000 && !caught_up; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    HostLock lock(engine().hooks, engine().context->mutex);
    caught_up = !second->catch_up_pending;
  }
  EXPECT_TRUE(caught_up);
  EXPECT_EQ(GetAudioWorld().device_flags.default_unchanged.load(), 0);

  delay.Prepare({22050, 1});
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  EXPECT_EQ(delay.line().frames(), 22050 * 5 + 1) << "one removal reopens once";
}

TEST_F(DiskOutputTest, AnOutputAddedWhileTheNullDeviceStandsInReopensTheRealOne) {
  setenv("SDL_AUDIODRIVER", "no-such-target", 1);
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  ASSERT_EQ(engine().GetDriverId(), 0u);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  qxalAudioDeviceEvent(true, false, 0);
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  EXPECT_EQ(engine().GetDriverId(), 4u);
}

TEST_F(DiskOutputTest, DevicePauseFreezesTheSources) {
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  std::vector<int16_t> hum(48000, 1000);
  uint32_t buffer = 0;
  qxalGenBuffers(1, &buffer);
  qxalBufferData(buffer, AL_FORMAT_MONO16, hum.data(), static_cast<int32_t>(hum.size() * 2), 48000);
  const uint32_t voice = engine().voices[0];
  qxalSourcei(voice, AL_BUFFER, static_cast<int32_t>(buffer));
  qxalSourcei(voice, AL_LOOPING, 1);
  qxalSourcePlay(voice);
  WaitForFrames(voice, 4096, 48000);
  ASSERT_EQ(QXAL_DevicePause(), kQXALOk);
  // Once paused, the render thread mixes only until the queue it keeps (one to two periods) is full again:
  // with the period it may be mixing, at most three periods move the source on, however late a loaded
  // machine lets the thread run. Half a second of a device that went on playing moves it on by 24,000.
  const int32_t period = engine().output_device->update_size;
  int32_t last = 0;
  qxalGetSourcei(voice, AL_SAMPLE_OFFSET, &last);
  int64_t moved = 0;
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int32_t now = 0;
    qxalGetSourcei(voice, AL_SAMPLE_OFFSET, &now);
    moved += (now - last + 48000) % 48000;
    last = now;
  }
  EXPECT_LE(moved, 3 * period) << "period " << period;
  ASSERT_EQ(QXAL_DeviceResume(), kQXALOk);
  WaitForFrames(voice, 4096, 48000);
  // The buffer mixes from the test's samples: the engine ends before they do.
  ASSERT_EQ(QXAL_Shutdown(), kQXALOk);
}

// An endpoint whose channel count is fixed: ALSA's multi plug-in over its null device takes exactly the
// channels it binds, so SDL's ALSA target answers the open with that count.
class FixedChannelEndpointTest : public DiskOutputTest {
 protected:
  void UseEndpointWithChannels(int32_t channels) {
    const std::string config = ::testing::TempDir() + "alsa_" + std::to_string(getpid()) + "_" +
                               std::to_string(channels) + ".conf";
    FILE* file = std::fopen(config.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fprintf(file, "pcm.nul { type null }\npcm.!default { type multi slaves.a { pcm \"nul\" channels %d }",
                 channels);
    for (int32_t i = 0; i < channels; ++i) std::fprintf(file, " bindings.%d { slave a channel %d }", i, i);
    std::fprintf(file, " }\n");
    std::fclose(file);
    configs_.push_back(config);
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "alsa", 1);
  }
  void TearDown() override {
    DiskOutputTest::TearDown();
    for (const std::string& config : configs_) std::remove(config.c_str());
    unsetenv("ALSA_CONFIG_PATH");
  }
  std::vector<std::string> configs_;
};

TEST_F(FixedChannelEndpointTest, CountsWithoutASpeakerLayoutAreReopenedAsStereo) {
  const struct {
    int32_t endpoint;
    uint32_t format;
    int32_t channels;
    uint32_t driver;
  } rows[] = {{1, AL_FORMAT_MONO_FLOAT32, 1, 4},   {3, AL_FORMAT_STEREO_FLOAT32, 2, 4},
              {4, AL_FORMAT_QUAD32, 4, 4},          {5, AL_FORMAT_STEREO_FLOAT32, 2, 4},
              {6, AL_FORMAT_51CHN32, 6, 4},         {7, AL_FORMAT_61CHN32, 7, 4},
              {8, AL_FORMAT_71CHN32, 8, 4},
              // SDL converts stereo to at most eight channels: the stereo reopen fails, its error is
              // logged and the null device stands in.
              {9, AL_FORMAT_STEREO16, 2, 0}};
  std::vector<int16_t> hum(4800, 1000);
  for (const auto& row : rows) {
    SCOPED_TRACE("endpoint of " + std::to_string(row.endpoint) + " channels");
    log_lines.clear();
    UseEndpointWithChannels(row.endpoint);
    ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
    EXPECT_EQ(engine().GetDriverId(), row.driver);
    EXPECT_EQ(engine().output_device->format, row.format);
    EXPECT_EQ(engine().output_device->channels(), row.channels);
    const std::vector<std::string> problems = LogsUpTo(3);
    if (row.driver == 4) {
      EXPECT_TRUE(problems.empty()) << problems.front();
    } else {
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_EQ(problems[0].rfind("2 Error: ", 0), 0u) << problems[0];
    }
    // The render thread feeds the endpoint in the layout it ended up with.
    uint32_t buffer = 0;
    qxalGenBuffers(1, &buffer);
    qxalBufferData(buffer, AL_FORMAT_MONO16, hum.data(), static_cast<int32_t>(hum.size() * 2), 48000);
    const uint32_t voice = engine().voices[0];
    qxalSourcei(voice, AL_BUFFER, static_cast<int32_t>(buffer));
    qxalSourcei(voice, AL_LOOPING, 1);
    qxalSourcePlay(voice);
    WaitForFrames(voice, 4096, 4800);
    ASSERT_EQ(QXAL_Shutdown(), kQXALOk);
  }
}

}  // namespace
}  // namespace zt::testing
