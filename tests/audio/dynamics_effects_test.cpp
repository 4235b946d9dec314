// The compressor's envelope and reduction, and the bitcrusher's hold and grid.
#include <cmath>
#include <vector>

#include "audio/dynamics_effects.h"
#include "audio_test_support.h"

namespace zt::testing {
namespace {

// Builds effects through the factory from a plain parameter list, runs constant or hand-written
// samples through them and checks the buffer, which Process overwrites in place. The list and
// SetParameter share one index order: 2 to 5 are the compressor's threshold, ratio, attack and
// release, 2 and 3 the bitcrusher's factor and resolution. Effects keep state between Process
// calls, so the order of calls inside a test matters.
std::shared_ptr<AudioEffect> Make(AudioEngine& engine, AudioEffectKind kind, std::vector<double> parameters,
                                  int32_t rate = 48000) {
  return CreateAudioEffect(static_cast<int32_t>(kind), parameters, {rate, 2}, engine.counters, engine.hooks);
}

// One second of steady full-scale stereo through the effect; answers the last left sample.
float SteadyFullScale(AudioEffect& effect) {
  std::vector<float> samples(2 * 48000, 1.0f);
  effect.Process(samples.data(), 2, 48000);
  return samples.back();
}

TEST_F(AudioTest, ACompressorSettlesAtItsRatio) {
  auto effect = Make(*engine_, AudioEffectKind::Compressor, {0, 1, 0.5, 4, 0.001, 0.1, 1});
  auto& compressor = static_cast<CompressorEffect&>(*effect);
  const float out = SteadyFullScale(compressor);
  // Full scale lies 20*log10(1.0 / 0.5) = 6.0206 dB above the threshold. Ratio 4 takes off three
  // quarters of that, 4.515 dB, which leaves a gain of 0.5946.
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
  auto early = Make(*engine_, AudioEffectKind::Compressor, {0, 1, 0.5, 4, 0.01, 0.1, 1}, 0);
  auto made_at_rate = Make(*engine_, AudioEffectKind::Compressor, {0, 1, 0.5, 4, 0.01, 0.1, 1});
  early->Prepare({48000, 2});
  std::vector<float> a(2 * 4800, 1.0f), b(2 * 4800, 1.0f);
  early->Process(a.data(), 2, 4800);
  made_at_rate->Process(b.data(), 2, 4800);
  // The odd stride alternates between left and right samples of the interleaved buffer.
  for (size_t i = 0; i < a.size(); i += 97) ASSERT_EQ(a[i], b[i]) << i;
  // Element 20 is the left sample of frame 10, about 0.2 ms into a 10 ms attack.
  EXPECT_LT(a[20], 0.99f);  // attacking over frames, not at once
}

TEST_F(AudioTest, ABitcrusherHoldsAndQuantises) {
  auto effect = Make(*engine_, AudioEffectKind::Bitcrusher, {0, 1, 4, 16, 1});
  float samples[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
  effect->Process(samples, 1, 8);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(samples[i], 0.1f, 1e-4f) << i;
  for (int i = 4; i < 8; ++i) EXPECT_NEAR(samples[i], 0.5f, 1e-4f) << i;

  auto coarse = Make(*engine_, AudioEffectKind::Bitcrusher, {0, 1, 1, 2, 1});
  // The values fit a signed two-bit range: positive input is rounded in steps of 1, negative input
  // in steps of 0.5, so 0.3 gives 0 but -0.3 gives -0.5. Factor 1 makes every one-frame call take
  // a new sample, which keeps the rows independent.
  const struct {
    float in, out;
  } grid[] = {{0.3f, 0.0f}, {0.8f, 1.0f}, {-0.8f, -1.0f}, {-0.2f, 0.0f}, {1.5f, 1.0f}, {-0.3f, -0.5f}};
  for (const auto& g : grid) {
    float s = g.in;
    coarse->Process(&s, 1, 1);
    EXPECT_EQ(s, g.out) << g.in;
  }
  auto& crusher = static_cast<BitcrusherEffect&>(*coarse);
  crusher.SetParameter(2, 0);
  EXPECT_EQ(crusher.factor(), 1);
  crusher.SetParameter(3, 3.9);
  EXPECT_EQ(crusher.resolution(), 3);
  crusher.SetParameter(4, 0);  // dry after the ramp
  // At resolution 3 a crushed 0.3 would miss the tight tolerance, so only the dry signal passes.
  std::vector<float> dry(800, 0.3f);
  crusher.Process(dry.data(), 1, 800);
  EXPECT_NEAR(dry.back(), 0.3f, 1e-6f);
}

}  // namespace
}  // namespace zt::testing
