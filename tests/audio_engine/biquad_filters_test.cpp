// The filter effects: cookbook coefficients against numpy, white noise against scipy's lfilter, clamping,
// per-channel state and a slower device.
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "audio_engine/biquad_filters.h"
#include "audio_test_support.h"

namespace zt::testing {
namespace {

// Each line of the case file is a word followed by numbers. Rows whose word equals kind come back
// in file order without that word, so index 0 is the first number. A file that does not open fails
// the expectation and gives no rows.
std::vector<std::vector<double>> FilterCases(const std::string& kind) {
  std::vector<std::vector<double>> cases;
  std::ifstream in(ZT_FILTER_CASES);
  EXPECT_TRUE(in) << ZT_FILTER_CASES;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first != kind) continue;
    std::vector<double> row;
    for (double v; fields >> v;) row.push_back(v);
    cases.push_back(std::move(row));
  }
  return cases;
}

// The parameter block starts with the bypass flag, then frequency, q and, where the kind has one,
// gain.
std::shared_ptr<AudioEffect> MakeFilter(AudioEngine& engine, int32_t kind, std::vector<double> parameters,
                                        int32_t rate = 48000) {
  return CreateAudioEffect(kind, parameters, {rate, 2}, engine.counters, engine.hooks);
}

TEST_F(AudioTest, FilterCoefficientsEqualTheCookbook) {
  int count = 0;
  for (const auto& c : FilterCases("coefficients")) {
    // A row holds the kind, the sample rate, three parameters, then b0, b1, b2, a1 and a2 from
    // index 5.
    const auto kind = static_cast<int32_t>(c[0]);
    auto effect = MakeFilter(*engine_, kind, {0, c[2], c[3], c[4]}, static_cast<int32_t>(c[1]));
    ASSERT_NE(effect, nullptr) << kind;
    const BiquadCoefficients& k = static_cast<BiquadEffect&>(*effect).coefficients();
    const double got[5] = {k.b0, k.b1, k.b2, k.a1, k.a2};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(got[i], c[5 + i], 1e-12) << "kind " << kind << " at " << c[1] << " #" << i;
    ++count;
  }
  // An empty row list would pass the loop without testing anything, so the count is checked too.
  EXPECT_EQ(count, 15);
}

TEST_F(AudioTest, FilteredNoiseEqualsLfilter) {
  const std::vector<double> noise = FilterCases("noise").at(0);
  ASSERT_EQ(noise.size(), 48000u);
  for (const auto& expected : FilterCases("filtered")) {
    const auto kind = static_cast<int32_t>(expected[0]);
    auto effect = MakeFilter(*engine_, kind, {0, 1000, 2, 4});
    std::vector<float> samples(noise.begin(), noise.end());
    // Thirty mono blocks of 1600 are held against one unbroken lfilter run, so the state has to
    // carry over from call to call.
    for (size_t at = 0; at < samples.size(); at += 1600) effect->Process(samples.data() + at, 1, 1600);
    double worst = 0;
    for (size_t i = 0; i < samples.size(); ++i) worst = std::max(worst, std::fabs(samples[i] - expected[1 + i]));
    EXPECT_LT(worst, 1e-5) << "kind " << kind;
  }
}

TEST_F(AudioTest, FilterParametersAreClamped) {
  auto lpf = MakeFilter(*engine_, 4, {0, 1000, 1});
  auto& filter = static_cast<BiquadEffect&>(*lpf);
  // One filter takes all the steps in turn: 30000 becomes 0.45 x 48000 = 21600, 5 becomes 10, and
  // that 10 stays while q is held to 100 and then 1. Index 3 changes neither value.
  const struct {
    int32_t index;
    double value, frequency, q;
  } cases[] = {{1, 30000, 21600, 1}, {1, 5, 10, 1}, {2, 200, 10, 100}, {2, 0.5, 10, 1}, {3, 9, 10, 1}};
  for (const auto& c : cases) {
    filter.SetParameter(c.index, c.value);
    EXPECT_EQ(filter.frequency(), c.frequency) << c.index << " " << c.value;
    EXPECT_EQ(filter.q(), c.q) << c.index << " " << c.value;
  }
  auto peak = MakeFilter(*engine_, 7, {0, 1000, 2, 1});
  auto& band = static_cast<BiquadEffect&>(*peak);
  EXPECT_NEAR(band.coefficients().b0, 1.0, 1e-15);  // gain 1 passes through
  EXPECT_NEAR(band.coefficients().b2, band.coefficients().a2, 1e-15);
  band.SetParameter(3, 0);
  EXPECT_EQ(band.gain(), 0.000001);
}

TEST_F(AudioTest, OneChannelLeavesTheOtherStatesAndASlowerDeviceStaysStable) {
  auto hpf = MakeFilter(*engine_, 3, {0, 21000, 1});
  auto& filter = static_cast<BiquadEffect&>(*hpf);
  float samples[64];
  // The block ends on 0.5, so a zero state on channel 0 would mean the input was not remembered.
  for (int i = 0; i < 64; ++i) samples[i] = (i % 2) ? 0.5f : -0.5f;
  filter.Process(samples, 1, 64);
  EXPECT_NE(filter.state_x1(0), 0.0f);
  for (int c = 1; c < 8; ++c) EXPECT_EQ(filter.state_x1(c), 0.0f) << c;

  // At 22050 Hz the limit is 9922.5, while the stored 21000 lies above half the rate.
  filter.Prepare({22050, 2});  // the stored frequency stays, the coefficients keep it under 0.45 x rate
  EXPECT_EQ(filter.frequency(), 21000);
  std::vector<float> noise(48000);
  // The values run through 200 levels from -1.0 to 0.99 in a scrambled but repeatable order.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = (i * 7919 % 200) / 100.0f - 1.0f;
  filter.Process(noise.data(), 2, 24000);
  for (float v : noise) ASSERT_TRUE(std::isfinite(v));
  EXPECT_LT(std::fabs(noise.back()), 100.0f);

  filter.SetParameter(0, 1);  // bypassed: the input passes, the recursion keeps running
  float one[2] = {0.25f, 0.25f};
  const float x1_before = filter.state_x1(0);
  filter.Process(one, 2, 1);
  EXPECT_EQ(one[0], 0.25f);
  EXPECT_NE(filter.state_x1(0), x1_before);
}

}  // namespace
}  // namespace zt::testing
