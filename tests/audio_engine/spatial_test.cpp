// Speaker layouts and panning tables, and a source's gains and pitch factor, against numpy's working.
#include <cmath>

#include "audio_test_support.h"

namespace zt::testing {
namespace {

// Each oracle row holds a format, a table row and nine speaker gains. InitPanning works from the
// format, so that must be set first; the device need not be opened.
TEST(Panning, TablesEqualTheOracle) {
  int rows = 0;
  for (const auto& c : OracleCases("pan")) {
    ALCdevice_struct device(kDriverNull);
    device.format = static_cast<uint32_t>(std::stoul(c[0]));
    device.InitPanning();
    const int32_t row = std::stoi(c[1]);
    for (int speaker = 0; speaker < 9; ++speaker)
      EXPECT_NEAR(device.panning.table[row][speaker], std::stod(c[2 + speaker]), 2e-6)
          << std::hex << device.format << std::dec << " row " << row << " speaker " << speaker;
    // Panning by direction never feeds the low-frequency speaker.
    EXPECT_EQ(device.panning.table[row][kLowFrequency], 0.0f);
    ++rows;
  }
  // Without this count, an oracle file with no matching rows would let the test pass having
  // compared nothing.
  EXPECT_EQ(rows, 4 * 512);
}

// speaker_ids maps each output channel to a speaker column of the panning table, so the order
// matters. The 6.1 layout, for example, goes from 3 straight to 6.
TEST(Panning, SpeakerLayoutsAndMono) {
  const struct {
    uint32_t format;
    int32_t channels;
    std::vector<int32_t> ids;
  } cases[] = {
      {AL_FORMAT_MONO16, 1, {2}},
      {AL_FORMAT_STEREO_FLOAT32, 2, {0, 1}},
      {AL_FORMAT_QUAD16, 4, {0, 1, 4, 5}},
      {AL_FORMAT_51CHN32, 6, {0, 1, 2, 3, 4, 5}},
      {AL_FORMAT_61CHN8, 7, {0, 1, 2, 3, 6, 7, 8}},
      {AL_FORMAT_71CHN16, 8, {0, 1, 2, 3, 4, 5, 7, 8}},
  };
  for (const auto& c : cases) {
    ALCdevice_struct device(kDriverNull);
    device.format = c.format;
    device.InitPanning();
    EXPECT_EQ(device.channels(), c.channels);
    for (size_t i = 0; i < c.ids.size(); ++i) EXPECT_EQ(device.panning.speaker_ids[i], c.ids[i]) << std::hex << c.format;
    if (c.channels == 1) {
      // Mono has one speaker, so every direction must give it the full gain.
      for (const auto& row : device.panning.table) EXPECT_EQ(row[kFrontCentre], 1.0f);
    }
  }
  ALCdevice_struct fresh(kDriverNull);  // the defaults before opening
  EXPECT_EQ(fresh.format, AL_FORMAT_STEREO16);
  EXPECT_EQ(fresh.sample_rate, 48000u);
  EXPECT_EQ(fresh.update_size, 1600);
  EXPECT_EQ(fresh.listener_mask, 1u);
}

// Calls CalcSpatial directly with a stereo device that is never opened, so no mixing takes part in
// the results.
class SpatialTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    device_.format = AL_FORMAT_STEREO_FLOAT32;
    device_.InitPanning();
  }
  // The channel gains come first in out, and out[9] is the pitch factor.
  void Spatial(const ALsource& source, float out[10], float g = 1.0f) {
    source.CalcSpatial(context(), device_, g, out, true);
  }
  ALCdevice_struct device_{kDriverNull};
};

TEST_F(SpatialTest, EachDistanceModelEqualsTheOracle) {
  int cases = 0;
  for (const auto& c : OracleCases("atten")) {
    ALsource source;
    source.distance_model = std::stoi(c[0]);
    const float dist = std::stof(c[1]);
    source.reference_distance = std::stof(c[2]);
    source.max_distance = std::stof(c[3]);
    source.rolloff_factor = std::stof(c[4]);
    source.position[2] = -dist;  // straight ahead
    source.spatial_bypass = 1;   // every channel gets the whole gain
    float out[10];
    Spatial(source, out);
    const double want = std::stod(c[5]);
    // The tolerance grows with the expected gain once that exceeds 1: a gain of 50 may be off by
    // 5e-5.
    EXPECT_NEAR(out[0], want, 1e-6 * std::max(1.0, std::fabs(want))) << c[0] << " at " << c[1] << " ref " << c[2]
                                                                      << " max " << c[3];
    // Nothing moves here, so distance alone must not shift the pitch.
    EXPECT_EQ(out[9], 1.0f);
    ++cases;
  }
  EXPECT_EQ(cases, 9 * 3 * 7);
}

TEST_F(SpatialTest, DirectionsPickTheirPanningRows) {
  // The table's 512 rows cover a full circle clockwise from straight ahead, so right, a quarter
  // turn, is 512/4 = row 128 and left is row 384.
  const struct {
    float x, z;
    float left, right;
  } cases[] = {
      {0, -2, 0.70710677f, 0.70710677f},  // ahead, row 0
      {3, 0, 0.0f, 1.0f},                 // right, row 128
      {-3, 0, 1.0f, 0.0f},                // left, row 384
      {0, 0, 0.70710677f, 0.70710677f},   // at the listener: an even spread of G / sqrt(2)
  };
  for (const auto& c : cases) {
    ALsource source;
    source.position[0] = c.x;
    source.position[2] = c.z;
    // Turns attenuation off, so that sources two or three units away show the panning alone.
    source.distance_model = AL_NONE;
    float out[10];
    Spatial(source, out);
    EXPECT_NEAR(out[0], c.left, 1e-6f) << c.x << "," << c.z;
    EXPECT_NEAR(out[1], c.right, 1e-6f) << c.x << "," << c.z;
  }
}

TEST_F(SpatialTest, LowFrequencyChannelsTakeTheWholeGainFromAMonoSpread) {
  ALCdevice_struct surround(kDriverNull);
  surround.format = AL_FORMAT_51CHN32;
  surround.InitPanning();
  ALsource source;
  float out[10];
  source.CalcSpatial(context(), surround, 0.5f, out, true);
  // The source sits at the listener and has no direction, so the gain is spread evenly. The
  // divisor counts all six channels: 0.5/sqrt(6) is about 0.204, while channel 3, the
  // low-frequency one, gets the full 0.5.
  for (int c = 0; c < 6; ++c) EXPECT_NEAR(out[c], c == 3 ? 0.5f : 0.5f / std::sqrt(6.0f), 1e-6f) << c;
}

TEST_F(SpatialTest, DopplerMinimumGainAndRelativeSources) {
  ALsource moving;
  moving.position[2] = -10;
  moving.velocity[2] = 343.3f / 2;  // towards the listener at half the speed of sound
  float out[10];
  Spatial(moving, out);
  // The speed of sound divided by what is left after the approach: 343.3/(343.3 - 171.65) = 2.
  EXPECT_NEAR(out[9], 2.0f, 1e-5f);
  context().doppler_factor = 0;
  Spatial(moving, out);
  EXPECT_EQ(out[9], 1.0f);
  context().doppler_factor = 1;

  ALsource far;
  far.position[2] = -1e6f;
  far.distance_model = AL_INVERSE_DISTANCE;
  far.min_gain = 0.2f;
  far.spatial_bypass = 1;
  Spatial(far, out);
  EXPECT_NEAR(out[0], 0.2f, 1e-7f);
  context().listener_gain = 0.5f;
  Spatial(far, out);
  // The listener's gain is applied after the minimum, so the result may fall below min_gain: 0.2 *
  // 0.5 = 0.1.
  EXPECT_NEAR(out[0], 0.1f, 1e-7f);
  context().listener_gain = 1;

  ALsource relative;
  relative.relative = 1;
  relative.position[0] = 3;
  float before[10];
  Spatial(relative, before);
  context().listener_position[0] = 50;
  context().listener_at[2] = 1;  // turned round
  context().listener_velocity[0] = 100;
  Spatial(relative, out);
  // A relative source is placed from the listener, so moving, turning or speeding up the listener
  // must leave every gain and the pitch factor exactly equal.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], before[i]) << i;
}

// The source faces 180 degrees away, and that angle is compared with the cone angles as given, not
// with half of them. It is therefore inside a cone of 200 but outside one of 90.
TEST_F(SpatialTest, ConeGains) {
  const struct {
    float inner, outer, angle_direction_z;  // the direction's z: +1 points away from the listener
    float expected;
  } cases[] = {
      {360, 360, 1, 1.0f},   // the default cone
      {90, 90, 1, 0.25f},    // beyond an equal inner and outer angle: the outer gain
      {200, 200, 1, 1.0f},   // within an equal inner and outer angle: 1
      {0, 180, 1, 0.25f},    // at the outer angle
  };
  for (const auto& c : cases) {
    ALsource source;
    source.position[2] = -1;
    source.direction[2] = -c.angle_direction_z;  // pointing away: 180 degrees from the listener
    source.cone_inner_angle = c.inner;
    source.cone_outer_angle = c.outer;
    source.cone_outer_gain = 0.25f;
    // Leaves panning out, so out[0] is the cone gain itself.
    source.spatial_bypass = 1;
    float out[10];
    Spatial(source, out);
    EXPECT_NEAR(out[0], c.expected, 1e-6f) << c.inner << "/" << c.outer;
  }
}

}  // namespace
}  // namespace zt::testing
