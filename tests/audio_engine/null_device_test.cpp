// The null device: its block schedule on a fake clock, and its render thread under play and stop churn.
#include <cstdlib>
#include <vector>

#include "audio_engine/conventions.h"
#include "audio_engine/ended_sound_queue.h"
#include "audio_engine/mixer.h"
#include "audio_test_support.h"

namespace zt::testing {
namespace {

// Exercises the null output device, which mixes blocks as they fall due and throws them away. The
// first test builds a device by hand and drives its schedule from the test's own thread at chosen
// times, so the blocks per call can be counted exactly. The second checks that a capture device
// has no samples to give. The last one opens the device with its render thread and issues random
// voice calls while that thread mixes.
TEST_F(AudioTest, TheNullDeviceMixesBlocksWhenTheyFallDue) {
  std::unique_ptr<ALCdevice_struct> device = NullDriver().CreateDevice();
  EXPECT_EQ(device->driver_id, kDriverNull);
  device->engine = engine_;
  device->InitPanning();
  std::vector<int16_t> block(2 * 1600);
  device->block_buffer = block.data();
  std::vector<float> long_buffer(48000, 0.25f);
  const uint32_t s = NewSource();
  qxalSourcei(s, AL_BUFFER, static_cast<int32_t>(NewBuffer(AL_FORMAT_MONO_FLOAT32, long_buffer.data(), 48000 * 4, 48000)));
  qxalSourcePlay(s);
  const int64_t t0 = fake_now;
  NullDeviceSchedule schedule = StartNullDeviceSchedule(*device, t0);
  EXPECT_EQ(schedule.period, 33'333'000);
  const struct {
    int64_t at;  // ns after the start
    int32_t blocks;
  } steps[] = {
      {33'333'000, 0},   // 1,599.98 frames due
      {33'334'000, 1},   // 1,600.03
      {40'000'000, 0},
      {66'667'000, 1},
      {166'667'000, 3},  // held up for 100 ms: three blocks back to back
      {166'668'000, 0},
  };
  // Due blocks follow from the time since the start. At 48,000 frames a second, 166,667,000 ns is
  // 8,000.016 frames, or five blocks of 1,600; two are already mixed, so three are due. The
  // 48,000-frame buffer outlasts all five.
  int32_t total = 0;
  for (const auto& step : steps) {
    EXPECT_EQ(RunDueNullBlocks(*device, schedule, t0 + step.at), step.blocks) << step.at;
    total += step.blocks;
    EXPECT_EQ(context().FindSource(s)->position_frame, static_cast<uint32_t>(1600 * total)) << step.at;
  }
  EXPECT_EQ(block[0], static_cast<int16_t>(0.25f * 0.70710677f * 32768));  // mixed, then thrown away
  // The vector is declared after the device and so is destroyed before it; without this the device
  // would be left holding a dangling pointer.
  device->block_buffer = nullptr;
}

TEST_F(AudioTest, TheNullDeviceCapturesNothing) {
  NullDriver driver;
  EXPECT_TRUE(driver.GetCaptureDeviceNames().empty());
  std::unique_ptr<ALCdevice_struct> capture = driver.OpenCaptureDevice("any");
  ASSERT_NE(capture, nullptr);
  int32_t available = -1;
  qxalcGetIntegerv(capture.get(), ALC_CAPTURE_SAMPLES, 1, &available);
  EXPECT_EQ(available, 0);
  log_lines.clear();
  qxalcGetIntegerv(capture.get(), 0x1007, 1, &available);
  ASSERT_EQ(log_lines.size(), 1u);
  EXPECT_EQ(log_lines[0], "1 QXOpenAl qxalcGetIntegerv currently does not support parameter 4103\n");
  qxalPauseDevice();  // no output device: nothing happens
  EXPECT_EQ(CheckALError(engine_->hooks, "pause", "t", "f", 1), 0);
}

// Plays, stops, fades, re-gains and replaces the buffers of voices while the render thread mixes them.
TEST_F(AudioTest, PlayAndStopChurnAgainstTheRenderThread) {
  // This run needs real time, so an engine on the steady clock takes the place of the fixture's,
  // and engine_ is repointed so that it does not go on naming the stopped one.
  StopAudioEngine();
  AudioEngine& engine = StartAudioEngine(SteadyClockNow);
  engine_ = &engine;
  engine.MakeVoices(16);
  engine.OpenOutputDevice(NullDriver().CreateDevice());
  ASSERT_NE(engine.output_device->thread, nullptr);
  std::vector<int16_t> samples(4800);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 37) % 2000 - 1000);
  std::vector<uint32_t> buffers(16);
  qxalGenBuffers(16, buffers.data());
  for (uint32_t b : buffers) qxalBufferData(b, AL_FORMAT_MONO16, samples.data(), 9600, 44100);
  uint64_t rounds = 0;
  const int64_t until = SteadyClockNow() + 5'000'000'000;
  // A fixed seed repeats the same sequence of choices on each run; how they interleave with the
  // render thread still varies.
  unsigned seed = 7;
  while (SteadyClockNow() < until) {
    const size_t v = rand_r(&seed) % 16;
    const uint32_t source = engine.voices[v];
    context().tick_time = SteadyClockNow();
    switch (rand_r(&seed) % 6) {
      case 0:
        qxalSourcei(source, AL_BUFFER, static_cast<int32_t>(buffers[v]));
        qxalSourcei(source, AL_LOOPING, static_cast<int32_t>(rand_r(&seed) % 2));
        qxalSourcePlay(source);
        engine.ended_sounds->Register(static_cast<int32_t>(v), static_cast<uint32_t>(rounds), 1);
        break;
      case 1: {
        uint8_t stopped_now = 0;
        qxalSourceStop(source, &stopped_now);
        engine.ended_sounds->MarkStopped(static_cast<int32_t>(v));
        break;
      }
      case 2: qxalSourceStopNow(source); break;
      case 3: qxalSourcef(source, AL_GAIN, static_cast<float>(rand_r(&seed) % 100) / 100.0f); break;
      case 4: qxalSourcePause(source); break;
      case 5:
        // Voice v may still be playing this buffer, so the delete can meet the render thread in
        // the middle of its use. The slot then holds the new name for later rounds.
        qxalDeleteBuffers(1, &buffers[v]);
        qxalGenBuffers(1, &buffers[v]);
        qxalBufferData(buffers[v], AL_FORMAT_MONO16, samples.data(), 9600, 44100);
        break;
    }
    CheckALError(engine.hooks, "churn", "t", "f", 1);
    engine.ended_sounds->Drain();
    while (engine.ended_sounds->Pop()) {
    }
    ++rounds;
    // Five seconds of churn could pile up log lines, so they are dropped every 64 rounds, along
    // with a short sleep.
    if (rounds % 64 == 0) {
      engine.hooks.thread.sleep(1);
      log_lines.clear();
    }
  }
  EXPECT_GT(engine.mix_clock.last_mix_time.load(), 0);  // the render thread mixed
  engine.CloseOutputDevice();
  EXPECT_GT(rounds, 0u);
}

}  // namespace
}  // namespace zt::testing
