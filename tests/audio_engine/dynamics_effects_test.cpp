// The compressor's envelope and reduction, the bitcrusher's hold and grid, and the delay's echoes.
#include <cmath>
#include <vector>

#include "audio_engine/delay_effects.h"
#include "audio_engine/dynamics_effects.h"
#include "audio_test_support.h"

namespace zt::testing {
namespace {

std::shared_ptr<AudioEffect> Make(AudioEngine& engine, AudioEffectKind kind, std::vector<double> parameters,
                                  int32_t rate = 48000) {
  return CreateAudioEffect(static_cast<int32_t>(kind), parameters, {rate, 2}, engine.counters, engine.hooks);
}

// One second of steady full-scale stereo through the effect; answers the last left sample.
float SteadyFullScale(AudioEffect& effect) {
  // One second is a thousand times the 0.001 s attack used by the caller, so the envelope has
  // settled long before the last sample is read.
  std::vector<float> samples(2 * 48000, 1.0f);
  effect.Process(samples.data(), 2, 48000);
  return samples.back();
}

// Full scale is 0 dB and the threshold of 0.5 is -6.0206 dB, so the envelope settles at an
// overshoot of 6.0206 dB. A ratio of 4 lets a quarter of that through and removes 4.515 dB, which
// is a gain of 0.5946.
TEST_F(AudioTest, ACompressorSettlesAtItsRatio) {
  auto effect = Make(*engine_, AudioEffectKind::Compressor, {0, 1, 0.5, 4, 0.001, 0.1, 1});
  auto& compressor = static_cast<CompressorEffect&>(*effect);
  const float out = SteadyFullScale(compressor);
  EXPECT_NEAR(compressor.envelope(), 6.0206, 1e-3);
  EXPECT_NEAR(out, 0.5946, 1e-3);
  std::vector<float> quiet(2 * 48000, 0.1f);  // below the threshold: the envelope decays, the reduction goes
  compressor.Process(quiet.data(), 2, 48000);
  EXPECT_LT(compressor.envelope(), 1e-3);
  EXPECT_NEAR(quiet.back(), 0.1f, 1e-4f);
}

TEST_F(AudioTest, CompressorParametersAreClamped) {
  auto effect = Make(*engine_, AudioEffectKind::Compressor, {0, 1, 0.5, 4, 0.0005, 2, 1});
  auto& compressor = static_cast<CompressorEffect&>(*effect);
  EXPECT_EQ(compressor.attack(), 0.001);
  EXPECT_EQ(compressor.release(), 1.0);
  // The getter is held as a member pointer, so one loop can write any parameter by index and read
  // back the matching field. NaN needs its own row because it compares false with both limits;
  // here it must end at the lower one.
  const struct {
    int32_t index;
    double value;
    double (CompressorEffect::*read)() const;
    double stored;
  } cases[] = {{3, 0.5, &CompressorEffect::ratio, 1.0},       {2, 0.0001, &CompressorEffect::threshold, 0.001},
               {2, 3, &CompressorEffect::threshold, 1.0},     {4, std::nan(""), &CompressorEffect::attack, 0.001},
               {5, 0.005, &CompressorEffect::release, 0.01}};
  for (const auto& c : cases) {
    compressor.SetParameter(c.index, c.value);
    EXPECT_EQ((compressor.*c.read)(), c.stored) << c.index << " " << c.value;
  }
}

TEST_F(AudioTest, ACompressorMadeBeforeADeviceWorksOnceOneOpens) {
  // A rate of 0 stands for having no device yet. Any coefficient worked out from the rate has to
  // be computed again in Prepare, or this compressor would differ from the one made at 48,000 Hz.
  auto early = Make(*engine_, AudioEffectKind::Compressor, {0, 1, 0.5, 4, 0.01, 0.1, 1}, 0);
  auto made_at_rate = Make(*engine_, AudioEffectKind::Compressor, {0, 1, 0.5, 4, 0.01, 0.1, 1});
  early->Prepare({48000, 2});
  std::vector<float> a(2 * 4800, 1.0f), b(2 * 4800, 1.0f);
  early->Process(a.data(), 2, 4800);
  made_at_rate->Process(b.data(), 2, 4800);
  // The step of 97 is odd, so the comparison alternates between left and right samples.
  for (size_t i = 0; i < a.size(); i += 97) ASSERT_EQ(a[i], b[i]) << i;
  // Sample 20 is the left channel of frame 10. Finding it reduced already also rules out two
  // effects that agree only because neither does anything.
  EXPECT_LT(a[20], 0.99f);  // attacking over frames, not at once
}

TEST_F(AudioTest, ABitcrusherHoldsAndQuantises) {
  // With a factor of 4, frame 0 is held over frames 0 to 3 and frame 4 over frames 4 to 7. At a
  // resolution of 16 the grid is fine enough for the held values to stay within 1e-4.
  auto effect = Make(*engine_, AudioEffectKind::Bitcrusher, {0, 1, 4, 16, 1});
  float samples[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
  effect->Process(samples, 1, 8);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(samples[i], 0.1f, 1e-4f) << i;
  for (int i = 4; i < 8; ++i) EXPECT_NEAR(samples[i], 0.5f, 1e-4f) << i;

  auto coarse = Make(*engine_, AudioEffectKind::Bitcrusher, {0, 1, 1, 2, 1});
  // The outputs fit a two-bit signed grid with the levels -1, -0.5, 0 and 1, so the negative side
  // has finer steps. -0.3 doubled is -0.6, which rounds to -1 and gives -0.5, while 0.3 rounds to
  // 0. Input beyond full scale is held at 1.
  const struct {
    float in, out;
  } grid[] = {{0.3f, 0.0f}, {0.8f, 1.0f}, {-0.8f, -1.0f}, {-0.2f, 0.0f}, {1.5f, 1.0f}, {-0.3f, -0.5f}};
  for (const auto& g : grid) {
    float s = g.in;
    coarse->Process(&s, 1, 1);
    EXPECT_EQ(s, g.out) << g.in;
  }
  auto& crusher = static_cast<BitcrusherEffect&>(*coarse);
  // A factor below 1 is raised to 1, and a fractional resolution loses its fraction rather than
  // being rounded.
  crusher.SetParameter(2, 0);
  EXPECT_EQ(crusher.factor(), 1);
  crusher.SetParameter(3, 3.9);
  EXPECT_EQ(crusher.resolution(), 3);
  crusher.SetParameter(4, 0);  // dry after the ramp
  // The mix moves gradually to its new value, so only the last of the 800 frames is expected to be
  // dry.
  std::vector<float> dry(800, 0.3f);
  crusher.Process(dry.data(), 1, 800);
  EXPECT_NEAR(dry.back(), 0.3f, 1e-6f);
}

}  // namespace
}  // namespace zt::testing

namespace zt::testing {
namespace {

std::vector<float> Impulse(int32_t frames, int32_t channels) {
  std::vector<float> samples(static_cast<size_t>(frames) * channels, 0.0f);
  for (int32_t c = 0; c < channels; ++c) samples[c] = 1.0f;
  return samples;
}

// 0.5 s is 24,000 frames, so echoes are due at frames 24,001, 48,002 and 72,003. The first is at
// full level and each later one is multiplied by the feedback: 1, 0.5 and 0.25 for a feedback of
// 0.5.
TEST_F(AudioTest, ADelayEchoesAtItsTimePlusOneFrame) {
  const struct {
    double feedback;
    float second_echo;
  } cases[] = {{0.5, 0.5f}, {1.0, 1.0f}};
  for (const auto& c : cases) {
    auto effect = Make(*engine_, AudioEffectKind::Delay, {0, 0.5, c.feedback, 1});
    auto& delay = static_cast<DelayEffect&>(*effect);
    EXPECT_EQ(delay.line().frames(), 240001);
    std::vector<float> samples = Impulse(3 * 24001 + 10, 2);
    // The signal goes through in blocks of 1,600 frames with a last one of 13, so every echo has
    // to survive many calls in the delay line.
    for (size_t at = 0; at < samples.size(); at += 2 * 1600)
      delay.Process(samples.data() + at, 2, static_cast<int32_t>(std::min<size_t>(1600, (samples.size() - at) / 2)));
    const float expected[3] = {1.0f, c.second_echo, c.second_echo * c.second_echo};
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(samples[2 * (k * 24001) + 1], expected[k - 1]) << k;
      // The frame just before each echo must still be silent, which pins the echo to its exact
      // frame.
      EXPECT_EQ(samples[2 * (k * 24001 - 1)], 0.0f) << k;
    }
    EXPECT_EQ(samples[0], 0.0f);  // mix 1: nothing dry
  }
}

TEST_F(AudioTest, ADelayOfTimeZeroIsOneFrameAndExtraChannelsPass) {
  // Even a time of zero goes through the line and comes out one frame late, so the first frame is
  // silent at full mix.
  auto effect = Make(*engine_, AudioEffectKind::Delay, {0, 0, 0, 1});
  std::vector<float> samples = Impulse(3, 3);  // prepared for two channels
  effect->Process(samples.data(), 3, 3);
  EXPECT_EQ(samples[0], 0.0f);
  EXPECT_EQ(samples[3], 1.0f);  // one frame later
  EXPECT_EQ(samples[2], 1.0f);  // the third channel passes through
  EXPECT_EQ(samples[5], 0.0f);
}

}  // namespace
}  // namespace zt::testing
