// The tremolo's oscillators and shared wavetables, and the reverb's delay lengths, tunings, impulse response
// (against scipy), tail and denormal flushing.
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "audio_engine/reverb_effect.h"
#include "audio_engine/tremolo_effect.h"
#include "audio_test_support.h"

namespace zt::testing {
namespace {

std::shared_ptr<AudioEffect> Make(AudioEngine& engine, AudioEffectKind kind, std::vector<double> parameters,
                                  DeviceLayout layout = {48000, 2}) {
  return CreateAudioEffect(static_cast<int32_t>(kind), parameters, layout, engine.counters, engine.hooks);
}

// Runs stereo frames of a constant 1.0 through the effect in blocks of 1,000; answers the samples.
std::vector<float> RunOnes(AudioEffect& effect, int32_t frames) {
  std::vector<float> samples(2 * static_cast<size_t>(frames), 1.0f);
  for (int32_t at = 0; at < frames; at += 1000)
    effect.Process(samples.data() + 2 * at, 2, std::min(1000, frames - at));
  return samples;
}

// Parameters: bypass, rate, intensity, offset, shape.
TEST_F(AudioTest, ASquareTremoloSwitchesBetweenSilenceAndInputEveryHalfCycle) {
  auto effect = Make(*engine_, AudioEffectKind::Tremolo, {0, 1, 1, 0, 3});
  const auto& tremolo = static_cast<TremoloEffect&>(*effect);
  EXPECT_EQ(tremolo.lfo(0).step, 1.0 / 48000);
  const std::vector<float> out = RunOnes(*effect, 96000);
  // The table is read with linear interpolation, so each edge takes the last 94 frames of its half.
  for (int32_t k = 0; k < 96000; k += 7) {
    const int32_t in_half = k % 24000;
    if (in_half < 100 || in_half > 23800) continue;
    const float expected = (k / 24000) % 2 ? 1.0f : 0.0f;
    ASSERT_NEAR(out[2 * k], expected, 1e-6f) << k;
    ASSERT_NEAR(out[2 * k + 1], expected, 1e-6f) << k;
  }
}

TEST_F(AudioTest, TremoloOffsetShapeAndIntensity) {
  auto effect = Make(*engine_, AudioEffectKind::Tremolo, {0, 1, 1, 0.5, 2});  // sine, the right side half behind
  auto& tremolo = static_cast<TremoloEffect&>(*effect);
  std::vector<float> out = RunOnes(*effect, 72000);
  for (int32_t k = 0; k < 48000; k += 101) ASSERT_NEAR(out[2 * k + 1], out[2 * (k + 24000)], 1e-6f) << k;
  EXPECT_NEAR(out[0], 0.0f, 1e-6f);       // the sine table starts at 0 ...
  EXPECT_NEAR(out[1], 1.0f, 1e-6f);       // ... and half a cycle on it is at 1
  tremolo.SetParameter(3, 0);             // back in step
  out = RunOnes(*effect, 2000);
  for (int32_t k = 0; k < 2000; ++k) ASSERT_NEAR(out[2 * k], out[2 * k + 1], 1e-6f) << k;
  EXPECT_EQ(tremolo.lfo(1).offset, 0.0);

  const struct {
    double value;
    int32_t shape;
  } shapes[] = {{3.9, 3}, {-2, 0}, {9, 4}, {std::nan(""), 0}};
  for (const auto& s : shapes) {
    tremolo.SetParameter(4, s.value);
    RunOnes(*effect, 1);
    for (int32_t c = 0; c < 8; ++c) ASSERT_EQ(tremolo.lfo(c).shape, s.shape) << s.value;
  }
  tremolo.SetParameter(1, 50);  // rate at most 20 Hz
  RunOnes(*effect, 1);
  EXPECT_EQ(tremolo.lfo(7).frequency, 20.0);

  tremolo.SetParameter(2, 0);  // intensity 0 passes the input once the smoother settles
  out = RunOnes(*effect, 2000);
  EXPECT_NEAR(out[2 * 1999], 1.0f, 1e-6f);

  tremolo.SetParameter(2, 1);  // bypassed: untouched input, the oscillators still move
  tremolo.SetParameter(0, 1);
  const double phase = tremolo.lfo(0).phase;
  out = RunOnes(*effect, 1000);
  for (float v : out) ASSERT_EQ(v, 1.0f);
  EXPECT_NE(tremolo.lfo(0).phase, phase);
}

TEST_F(AudioTest, TremoloWithoutDeviceOrWavetables) {
  // No device yet: the oscillators stand still rather than stepping by rate / 0.
  auto early = Make(*engine_, AudioEffectKind::Tremolo, {0, 5, 1, 0, 2}, {0, 0});
  EXPECT_EQ(static_cast<TremoloEffect&>(*early).lfo(0).step, 0.0);
  RunOnes(*early, 10);
  early->Prepare({48000, 2});
  EXPECT_EQ(static_cast<TremoloEffect&>(*early).lfo(3).step, 5.0 / 48000);

  // A host allocator that fails leaves the tables unbuilt: the tremolo then passes its input, and the next
  // tremolo made builds them.
  HostHooks failing = engine_->hooks;
  failing.allocator.alloc = [](size_t) -> void* { return nullptr; };
  LfoWavetables tables;
  TremoloEffect starved(1000, std::vector<double>{0, 1, 1, 0, 3}, {48000, 2}, tables, failing);
  EXPECT_FALSE(tables.built);
  EXPECT_NEAR(RunOnes(starved, 100)[0], 1.0f, 1e-6f);
  TremoloEffect fed(1001, std::vector<double>{0, 1, 1, 0, 2}, {48000, 2}, tables, engine_->hooks);
  ASSERT_TRUE(tables.built);
  EXPECT_EQ(tables.tables[2].load()[0], 0.0);
  EXPECT_EQ(tables.tables[2].load()[256], 1.0);
  EXPECT_EQ(tables.tables[4].load()[128], 0.5);
  EXPECT_EQ(tables.tables[0].load()[0], 1.0);
  EXPECT_NEAR(RunOnes(starved, 1)[0], 0.0f, 1e-6f);  // the square's first half, now that its table exists
}

std::vector<double> ReverbOracle(int channel) {
  std::ifstream in(ZT_FILTER_CASES);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string kind;
    int row_channel = -1;
    fields >> kind >> row_channel;
    if (kind != "reverb" || row_channel != channel) continue;
    std::vector<double> values;
    for (double v; fields >> v;) values.push_back(v);
    return values;
  }
  ADD_FAILURE() << "no reverb case " << channel;
  return {};
}

std::vector<float> Impulse(int32_t frames) {
  std::vector<float> samples(2 * static_cast<size_t>(frames), 0.0f);
  samples[0] = samples[1] = 1.0f;
  return samples;
}

void RunBlocks(AudioEffect& effect, std::vector<float>& samples, int32_t from_frame = 0) {
  const int32_t frames = static_cast<int32_t>(samples.size() / 2);
  for (int32_t at = from_frame; at < frames; at += 4800)
    effect.Process(samples.data() + 2 * at, 2, std::min(4800, frames - at));
}

// Parameters: bypass, size, damp, mix.
TEST_F(AudioTest, ReverbLengthsAndTunings) {
  auto effect = Make(*engine_, AudioEffectKind::Reverb1, {0, 1, 1, 1});
  auto& reverb = static_cast<Reverb1Effect&>(*effect);
  EXPECT_EQ(reverb.comb(0, 0).size, 1215);
  EXPECT_EQ(reverb.all_pass(1, 0).size, 630);
  EXPECT_EQ(reverb.comb(1, 7).size, 1785);  // 1640 x 48000 / 44100 = 1785.03
  EXPECT_EQ(reverb.comb(0, 0).feedback, 0.98f);
  EXPECT_EQ(reverb.comb(1, 3).damp1, 0.4f);
  EXPECT_EQ(reverb.comb(1, 3).damp2, 0.6f);
  EXPECT_EQ(reverb.all_pass(0, 2).feedback, 0.5f);
  reverb.SetParameter(1, -4);
  reverb.SetParameter(2, 0);
  reverb.Process(nullptr, 2, 0);  // the combs take them at the next block
  EXPECT_EQ(reverb.comb(1, 5).feedback, 0.7f);
  EXPECT_EQ(reverb.comb(0, 5).damp2, 1.0f);

  reverb.Prepare({44100, 1});  // a new rate rebuilds, one channel drops
  EXPECT_EQ(reverb.channels(), 1);
  for (int32_t i = 0; i < Reverb1Effect::kCombs; ++i) EXPECT_EQ(reverb.comb(0, i).size, Reverb1Effect::kCombTunings[0][i]);
  for (int32_t i = 0; i < Reverb1Effect::kAllPasses; ++i)
    EXPECT_EQ(reverb.all_pass(0, i).size, Reverb1Effect::kAllPassTunings[0][i]);
  EXPECT_EQ(reverb.comb(1, 0).buffer, nullptr);
  EXPECT_EQ(reverb.comb(0, 0).feedback, 0.7f);  // the stored values carry over

  auto none = Make(*engine_, AudioEffectKind::Reverb1, {0, 0.5, 0.5, 1}, {0, 0});  // no channels without a device
  EXPECT_EQ(static_cast<Reverb1Effect&>(*none).channels(), 0);
  std::vector<float> samples = Impulse(10);
  RunBlocks(*none, samples);
  EXPECT_EQ(samples[0], 1.0f);
}

TEST_F(AudioTest, ReverbImpulseResponseEqualsTheTransferFunctions) {
  auto effect = Make(*engine_, AudioEffectKind::Reverb1, {0, 0.5, 0.5, 1});
  std::vector<float> samples = Impulse(24000);
  RunBlocks(*effect, samples);
  for (int channel : {0, 1}) {
    const std::vector<double> expected = ReverbOracle(channel);
    ASSERT_EQ(expected.size(), 24000u);
    double worst = 0.0;
    for (size_t k = 0; k < expected.size(); ++k)
      worst = std::max(worst, std::fabs(samples[2 * k + channel] - expected[k]));
    EXPECT_LT(worst, 1e-6) << channel;
  }
}

TEST_F(AudioTest, ReverbTailSurvivesASecondPrepareAndDiesToExactZero) {
  auto a = Make(*engine_, AudioEffectKind::Reverb1, {0, 0.5, 0.5, 1});
  auto b = Make(*engine_, AudioEffectKind::Reverb1, {0, 0.5, 0.5, 1});
  std::vector<float> first = Impulse(48000), second = Impulse(48000);
  RunBlocks(*a, first);
  b->Process(second.data(), 2, 12000);
  b->Prepare({48000, 2});  // same rate and channels: the buffers and the tail stay
  RunBlocks(*b, second, 12000);
  EXPECT_EQ(first, second);
  EXPECT_NE(first[2 * 47999], 0.0f);

  // Bypassed, the dry input passes and the tail keeps running.
  a->SetParameter(0, 1);
  std::vector<float> dry(2 * 48000, 0.0f);
  RunBlocks(*a, dry);
  for (float v : dry) ASSERT_EQ(v, 0.0f);
  a->SetParameter(0, 0);

  std::vector<float> tail(2 * 48000 * 28, 0.0f);  // to 30 s after the impulse
  RunBlocks(*a, tail);
  EXPECT_NE(tail[2 * 1000], 0.0f);  // alive after the bypass
  std::vector<float> after(2 * 48000, 0.0f);
  RunBlocks(*a, after);
  for (float v : after) ASSERT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace zt::testing
