// Mix passes against numpy's fixed-point working, routing, start offsets, gain ramps, output conversion and
// the advance after a pass.
#include <cmath>
#include <vector>

#include "audio_engine/mixer.h"
#include "audio_test_support.h"

namespace zt::testing {
namespace {

// Splits a device period into steps the tests run by hand: Pass mixes without moving the sources
// on, and AdvanceSources moves them. A test that leaves the advance out hears the same frames
// again.
class MixerTest : public AudioTest {
 protected:
  // A playing source over a buffer: started and given its data as a pass would.
  uint32_t PlayingSource(uint32_t buffer) {
    const uint32_t s = NewSource();
    qxalSourcei(s, AL_BUFFER, static_cast<int32_t>(buffer));
    qxalSourcePlay(s);
    return s;
  }
  template <class T>
  std::vector<T> Pass(ALCdevice_struct& device, int32_t frames) {
    // The output is filled with 99 first, so a frame that the mixer fails to write cannot pass for
    // silence.
    std::vector<T> out(static_cast<size_t>(device.channels()) * frames, T{99});
    MixDevicePass(*engine_, device, out.data(), frames, true);
    return out;
  }
};

TEST_F(MixerTest, ACentredMonoSourceResampledEqualsTheOracle) {
  ALCdevice_struct& device = OpenDevice(AL_FORMAT_STEREO_FLOAT32);
  std::vector<int16_t> sine;
  for (double v : OracleMix("sine_in")) sine.push_back(static_cast<int16_t>(v));
  const uint32_t buffer = NewBuffer(AL_FORMAT_MONO16, sine.data(), static_cast<int32_t>(sine.size() * 2), 44100);
  const uint32_t s = PlayingSource(buffer);
  const std::vector<double> expected = OracleMix("sine_out");
  ASSERT_EQ(expected.size(), 2048u);
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<float> out = Pass<float>(device, 1024);
    // The second pass has to go on where the first one ended, down to the fraction of a frame, or
    // the sine would jump at frame 1024.
    AdvanceSources(*engine_, device, 1024);
    for (int j = 0; j < 1024; ++j) {
      ASSERT_NEAR(out[2 * j], expected[pass * 1024 + j], 1e-6) << "pass " << pass << " frame " << j;
      ASSERT_EQ(out[2 * j + 1], out[2 * j]);
    }
  }
  const ALsource& source = *context().FindSource(s);
  EXPECT_EQ(MixStep(source, *source.current_buffer, device), static_cast<uint32_t>(OracleMix("step").at(0)));
  // The step is a fixed-point number with 14 fraction bits: 44100 / 48000 * 16384 is 15052.8, cut
  // to 15052. After 2048 frames the position is 1881.5, stored as frame 1881 and fraction 8192.
  EXPECT_EQ(MixStep(source, *source.current_buffer, device), 15052u);
  EXPECT_EQ(source.position_frame, (15052u * 2048) >> 14);
  EXPECT_EQ(source.position_fraction, (15052u * 2048) & 0x3FFF);
}

TEST_F(MixerTest, ALoopWrapsSeveralTimesInOnePass) {
  ALCdevice_struct& device = OpenDevice(AL_FORMAT_STEREO_FLOAT32);
  int16_t samples[10];
  for (int i = 0; i < 10; ++i) samples[i] = static_cast<int16_t>(i * 1000);
  // At 96000 Hz each output frame uses two source frames, so 64 frames cover 128, far more than
  // the ten in the buffer, and the position wraps again and again within the pass.
  const uint32_t buffer = NewBuffer(AL_FORMAT_MONO16, samples, sizeof samples, 96000);
  context().FindBuffer(buffer)->loop_start = 2;
  context().FindBuffer(buffer)->loop_end = 7;
  const uint32_t s = PlayingSource(buffer);
  qxalSourcei(s, AL_LOOPING, 1);
  qxalSourcei(s, AL_SPATIAL_BYPASS, 1);
  const std::vector<float> out = Pass<float>(device, 64);
  AdvanceSources(*engine_, device, 64);
  const std::vector<double> expected = OracleMix("loop_out");
  ASSERT_EQ(expected.size(), 64u);
  for (int j = 0; j < 64; ++j) EXPECT_NEAR(out[2 * j], expected[j], 1e-6) << j;
  EXPECT_EQ(context().FindSource(s)->position_frame, static_cast<uint32_t>(OracleMix("loop_end_position").at(0)));
  EXPECT_EQ(State(s), AL_PLAYING);
}

TEST_F(MixerTest, ALoopOfZeroLengthPlaysAsNoLoop) {
  ALCdevice_struct& device = OpenDevice(AL_FORMAT_STEREO_FLOAT32);
  const float samples[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  const uint32_t buffer = NewBuffer(AL_FORMAT_MONO_FLOAT32, samples, sizeof samples, 48000);
  // Jumping back by a length of 0 would get nowhere. The loop is ignored, the 4 frames run out
  // within the pass of 16 and the source stops, although AL_LOOPING is set.
  context().FindBuffer(buffer)->loop_start = context().FindBuffer(buffer)->loop_end = 2;
  const uint32_t s = PlayingSource(buffer);
  qxalSourcei(s, AL_LOOPING, 1);
  Pass<float>(device, 16);
  AdvanceSources(*engine_, device, 16);
  EXPECT_EQ(State(s), AL_STOPPED);
}

// A buffer that does not loop plays every frame, its last one included, at the buffer's own rate and
// resampled; the rest of the pass stays silent.
TEST_F(MixerTest, ABufferThatDoesNotLoopPlaysItsLastFrame) {
  struct Row {
    int32_t rate;
    std::vector<float> expected;
  };
  // At 24000 Hz the position moves half a frame at a time. At 3.5 there is no next frame to blend
  // with, so 0.4 is held for one more output frame before the silence.
  const Row rows[] = {
      {48000, {0.1f, 0.2f, 0.3f, 0.4f, 0.0f, 0.0f, 0.0f, 0.0f}},
      {24000, {0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.35f, 0.4f, 0.4f, 0.0f}},
  };
  ALCdevice_struct& device = OpenDevice(AL_FORMAT_MONO_FLOAT32);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rate);
    const float samples[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const uint32_t s = PlayingSource(NewBuffer(AL_FORMAT_MONO_FLOAT32, samples, sizeof samples, row.rate));
    qxalSourcei(s, AL_SPATIAL_BYPASS, 1);
    const int32_t frames = static_cast<int32_t>(row.expected.size());
    const std::vector<float> out = Pass<float>(device, frames);
    for (int32_t j = 0; j < frames; ++j) EXPECT_NEAR(out[j], row.expected[j], 1e-6f) << j;
    AdvanceSources(*engine_, device, frames);
    EXPECT_EQ(State(s), AL_STOPPED);
    // Removes the source, so the next row does not mix it in.
    qxalDeleteSources(1, &s);
  }
}

TEST_F(MixerTest, AStereoSourceOnA51Device) {
  ALCdevice_struct& device = OpenDevice(AL_FORMAT_51CHN32);
  const float frames[8] = {0.5f, 0.25f, 0.5f, 0.25f, 0.5f, 0.25f, 0.5f, 0.25f};
  const uint32_t s = PlayingSource(NewBuffer(AL_FORMAT_STEREO_FLOAT32, frames, sizeof frames, 48000));
  qxalSourcei(s, AL_SPATIAL_BYPASS, 1);
  const std::vector<float> out = Pass<float>(device, 2);
  // Front left and right are copied to the last two channels. The centre takes 0.707 of each,
  // about 0.530 in all, and the fourth channel stays silent.
  const float expected[6] = {0.5f, 0.25f, 0.707f * 0.5f + 0.707f * 0.25f, 0.0f, 0.5f, 0.25f};
  for (int c = 0; c < 6; ++c) EXPECT_NEAR(out[c], expected[c], 1e-6f) << c;
}

TEST_F(MixerTest, APlayTenMillisecondsAfterAPassStartsInsideTheNext) {
  ALCdevice_struct& device = OpenDevice(AL_FORMAT_MONO_FLOAT32);
  Pass<float>(device, 1024);  // sets the mix clock
  std::vector<float> ones(4096, 1.0f);
  const uint32_t buffer = NewBuffer(AL_FORMAT_MONO_FLOAT32, ones.data(), 4096 * 4, 48000);
  // The play takes its start time from the context's tick time, so this must be set before
  // PlayingSource. Ten milliseconds at 48000 Hz are 480 frames.
  context().tick_time = fake_now + 10'000'000;
  const uint32_t s = PlayingSource(buffer);
  qxalSourcei(s, AL_SPATIAL_BYPASS, 1);
  const std::vector<float> out = Pass<float>(device, 1024);
  const int64_t last = engine_->mix_clock.last_mix_time.load();
  // A pass of 1024 frames lasts 21,333,333 ns when cut to whole nanoseconds.
  EXPECT_EQ(engine_->mix_clock.next_mix_time.load(), last + 1024 * 1'000'000'000LL / 48000);  // in nanoseconds
  EXPECT_EQ(out[479], 0.0f);
  EXPECT_NEAR(out[480], 1.0f, 1e-6f);
  EXPECT_EQ(context().FindSource(s)->frames_covered, 1024 - 480);
  AdvanceSources(*engine_, device, 1024);
  // The source moves on by the 544 frames it really played, not by the whole pass; otherwise its
  // first 480 frames would be lost.
  EXPECT_EQ(context().FindSource(s)->position_frame, 544u);
}

TEST_F(MixerTest, CatchUpSkipsTheTimeNoDeviceConsumed) {
  ALCdevice_struct& device = OpenDevice(AL_FORMAT_MONO_FLOAT32);
  // One second of sound, long enough that neither the passes nor the skip reaches the end and
  // stops the source.
  std::vector<float> ones(48000, 1.0f);
  const uint32_t s = PlayingSource(NewBuffer(AL_FORMAT_MONO_FLOAT32, ones.data(), 48000 * 4, 48000));
  Pass<float>(device, 1024);
  AdvanceSources(*engine_, device, 1024);
  // The flag on the device decides whether anything is skipped, so an ordinary pass does not lose
  // frames here.
  CatchUpSources(*engine_, device, 1024);  // nothing pending: nothing moves
  EXPECT_EQ(context().FindSource(s)->position_frame, 1024u);
  device.catch_up_pending = true;
  fake_now = engine_->mix_clock.next_mix_time.load() + 100'000'000;  // 4,800 frames due
  CatchUpSources(*engine_, device, 1024);
  EXPECT_FALSE(device.catch_up_pending);
  // 100 ms are 4800 frames. The 1024 of the coming pass are held back because that pass will play
  // them, so the skip is 3776 and the position ends at 4800.
  EXPECT_EQ(context().FindSource(s)->position_frame, 1024u + 4800 - 1024);
}

TEST_F(MixerTest, AFreshSourceJumpsAndAGainChangeRampsOverThePass) {
  ALCdevice_struct& device = OpenDevice(AL_FORMAT_MONO_FLOAT32);
  std::vector<float> ones(4096, 1.0f);
  const uint32_t s = PlayingSource(NewBuffer(AL_FORMAT_MONO_FLOAT32, ones.data(), 4096 * 4, 48000));
  qxalSourcei(s, AL_SPATIAL_BYPASS, 1);
  qxalSourcef(s, AL_GAIN, 0.8f);
  std::vector<float> out = Pass<float>(device, 100);
  // A source's first pass starts at its full gain; a ramp up from another value would soften the
  // attack.
  EXPECT_NEAR(out[0], 0.8f, 1e-6f);
  qxalSourcef(s, AL_GAIN, 0.4f);
  out = Pass<float>(device, 100);
  // The ramp moves by a hundredth of the change per frame: 0.8 at frame 0, 0.6 at 50 and 0.404 at
  // 99. The target 0.4 is first reached at the start of the pass after.
  for (int j : {0, 50, 99}) EXPECT_NEAR(out[j], 0.8f + j * (0.4f - 0.8f) / 100, 1e-6f) << j;
  float gain = 0;
  qxalGetSourcef(s, AL_GAIN, &gain);
  // The getter returns the gain that was set, not a value from inside the ramp.
  EXPECT_EQ(gain, 0.4f);
}

TEST_F(MixerTest, SixteenBitOutputTruncatesTowardsZero) {
  ALCdevice_struct& device = OpenDevice(AL_FORMAT_MONO16);
  const float samples[6] = {1.5f, -1.5f, 0.5f, -0.00002f, -0.5f, 0.0f};
  const uint32_t s = PlayingSource(NewBuffer(AL_FORMAT_MONO_FLOAT32, samples, sizeof samples, 48000));
  qxalSourcei(s, AL_SPATIAL_BYPASS, 1);
  const std::vector<int16_t> out = Pass<int16_t>(device, 8);
  // Samples are clamped and scaled by 32768. -0.00002 becomes about -0.66, which truncates to 0,
  // where rounding or flooring would give -1.
  const int16_t expected[8] = {32767, -32768, 16384, 0, -16384, 0, 0, 0};  // a static source ends silent
  for (int j = 0; j < 8; ++j) EXPECT_EQ(out[j], expected[j]) << j;
  AdvanceSources(*engine_, device, 8);
  EXPECT_EQ(State(s), AL_STOPPED);
}

TEST_F(MixerTest, ABufferWithoutAReaderStaysSilentAndIsLogged) {
  ALCdevice_struct& device = OpenDevice(AL_FORMAT_MONO_FLOAT32);
  const int16_t samples[8] = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
  const uint32_t buffer = NewBuffer(AL_FORMAT_STEREO16, samples, sizeof samples, 48000);
  // The buffer is made as valid stereo and relabelled afterwards, which gives the mixer 4 channels
  // of 2 bytes, a layout it has no function for.
  context().FindBuffer(buffer)->format = AL_FORMAT_QUAD16;
  PlayingSource(buffer);
  // Lines logged during the set-up are dropped, so the count below covers the pass alone.
  log_lines.clear();
  const std::vector<float> out = Pass<float>(device, 4);
  EXPECT_EQ(out[0], 0.0f);
  ASSERT_EQ(log_lines.size(), 1u);
  EXPECT_EQ(log_lines[0], "2 no mixing function for 4 source channels 2 source bytes\n");
}

TEST_F(MixerTest, ASourceTheDeviceDoesNotHearIsLeftOut) {
  ALCdevice_struct& device = OpenDevice(AL_FORMAT_MONO_FLOAT32);
  std::vector<float> ones(64, 1.0f);
  // The mask is taken over by the source when it is played, so it has to be set before
  // PlayingSource. Mask 2 does not include this device, and the output is silent although the
  // buffer holds ones.
  qxalSetPlayListenerMask(2);
  const uint32_t s = PlayingSource(NewBuffer(AL_FORMAT_MONO_FLOAT32, ones.data(), 64 * 4, 48000));
  EXPECT_EQ(context().FindSource(s)->listener_mask, 2u);
  const std::vector<float> out = Pass<float>(device, 8);
  EXPECT_EQ(out[3], 0.0f);
}

}  // namespace
}  // namespace zt::testing
