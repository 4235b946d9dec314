// The scene graph's frame: animation records advanced, wrapped and stopped; the three interpolations of
// vector and rotation channels (values worked out by hand, and random clips against numpy); channels that do
// not fit their clip; bindings of destroyed nodes; and joint matrices recomputed only when the node or a
// joint moved.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "scene3d/scene3d.h"

namespace zt::testing {
namespace {

using Value = std::array<float, 4>;

class SceneUpdateTest : public ::testing::Test {
 protected:
  // A clip in the pool; the handle holds it.
  AnimationHandle NewClip(float duration) {
    AnimationHandle h = AnimationHandle::Adopt(GetAnimationPool().Acquire());
    Clip(h).duration = duration;
    return h;
  }
  static Animation& Clip(const AnimationHandle& h) { return GetAnimationPool().RecordByIndex(h.value()); }
  // A record playing the clip over the bindings.
  static AnimationComponent Player(const AnimationHandle& clip, std::vector<NodeHandle> bindings, float time,
                                   float speed, bool loop) {
    AnimationComponent player;
    player.animation = clip;
    player.duration = Clip(clip).duration;
    player.channelBindings = std::move(bindings);
    player.time = time;
    player.speed = speed;
    player.loop = loop ? 1 : 0;
    player.playing = 1;
    return player;
  }
  static void ExpectValue(const Value& got, const Value& want, float tolerance = 1e-6f) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
  }

  RuntimeScope runtime_;
};

TEST_F(SceneUpdateTest, RecordsWrapLoopingTimeAndStopAtTheEndOtherwise) {
  struct Case {
    const char* what;
    float time, speed;
    bool loop;
    float want_time;
    bool want_playing;
    float want_x;  // the linear channel runs x from 0 at 0 s to 20 at 2 s
  };
  const Case cases[] = {
      {"looping past the end", 1.5f, 1.0f, true, 0.5f, true, 5.0f},
      {"not looping: stops on the last keys", 1.5f, 1.0f, false, 2.0f, false, 20.0f},
      {"backwards wraps into the clip", 0.5f, -1.0f, true, 1.5f, true, 15.0f},
      {"backwards without looping holds the first keys", 0.5f, -1.0f, false, -0.5f, true, 0.0f},
      {"three clips' length in one step", 0.25f, 6.0f, true, 0.25f, true, 2.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SceneGraph g(4);
    const NodeHandle n = g.CreateNode("n");
    const AnimationHandle clip = NewClip(2.0f);
    const float times[] = {0.0f, 2.0f};
    const Value values[] = {{0, 0, 0, 0}, {20, 0, 0, 0}};
    Clip(clip).AddChannel(0, ChannelPath::Translation, ChannelInterpolation::Linear, times, values);
    g.AddComponent(n, Player(clip, {n}, c.time, c.speed, c.loop));
    g.Update(1.0f);
    const AnimationComponent& player = *g.GetRegistry<AnimationComponent>().FindLast(n);
    EXPECT_FLOAT_EQ(player.time, c.want_time);
    EXPECT_EQ(player.playing != 0, c.want_playing);
    EXPECT_FLOAT_EQ(g.GetLocalPosition(n)[0], c.want_x);
    EXPECT_FLOAT_EQ(g.GetWorldMatrix(n)[12], c.want_x) << "the world matrix follows in the same update";
  }
}

TEST_F(SceneUpdateTest, VectorChannelsStepBlendAndFollowTheirTangents) {
  Animation clip;
  const float two[] = {0.0f, 1.0f};
  const float three[] = {0.0f, 1.0f, 2.0f};
  const Value linear_values[] = {{0, 0, 0, 0}, {10, 20, -10, 1}};
  const Value step_values[] = {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}};
  // In-tangent, value, out-tangent per key, tangents zero: the smoothstep blend from 0 to 10.
  const Value cubic_values[] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {10, 0, 0, 0}, {0, 0, 0, 0}};
  clip.AddChannel(0, ChannelPath::Translation, ChannelInterpolation::Linear, two, linear_values);
  clip.AddChannel(0, ChannelPath::Translation, ChannelInterpolation::Step, three, step_values);
  clip.AddChannel(0, ChannelPath::Translation, ChannelInterpolation::CubicSpline, two, cubic_values);
  const AnimationChannel &linear = clip.channels[0], &step = clip.channels[1], &cubic = clip.channels[2];
  ExpectValue(SampleVectorChannel(linear, clip, 0.5f), {5, 10, -5, 0.5f});
  ExpectValue(SampleVectorChannel(linear, clip, -1.0f), {0, 0, 0, 0});
  ExpectValue(SampleVectorChannel(linear, clip, 3.0f), {10, 20, -10, 1});
  struct StepCase {
    float t, want;
  };
  const StepCase step_cases[] = {{0.5f, 1}, {1.0f, 2}, {1.999f, 2}, {2.0f, 3}, {5.0f, 3}, {-4.0f, 1}};
  for (const StepCase c : step_cases) {
    EXPECT_EQ(SampleVectorChannel(step, clip, c.t)[0], c.want) << c.t;
  }
  for (const float u : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f}) {
    EXPECT_NEAR(SampleVectorChannel(cubic, clip, u)[0], 10 * (3 * u * u - 2 * u * u * u), 1e-5f) << u;
  }
  // A non-zero out-tangent of the first key, scaled by the key span d = 1: the slope at u = 0 is m0.
  Animation sloped;
  const Value sloped_values[] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {4, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  sloped.AddChannel(0, ChannelPath::Translation, ChannelInterpolation::CubicSpline, two, sloped_values);
  // h(u) = 4 (u³ - 2u² + u): 4 · 0.140625 at u = 0.25.
  EXPECT_NEAR(SampleVectorChannel(sloped.channels[0], sloped, 0.25f)[0], 0.5625f, 1e-6f);
  // One key holds its value everywhere (a cubic key's value is its middle entry).
  Animation single;
  const float one[] = {3.0f};
  const Value single_cubic[] = {{9, 9, 9, 9}, {7, 0, 0, 0}, {9, 9, 9, 9}};
  single.AddChannel(0, ChannelPath::Scale, ChannelInterpolation::CubicSpline, one, single_cubic);
  ExpectValue(SampleVectorChannel(single.channels[0], single, -100.0f), {7, 0, 0, 0});
}

TEST_F(SceneUpdateTest, RotationChannelsTakeTheShorterArc) {
  const float s = std::sin(0.3926991f), c = std::cos(0.3926991f);  // half of 45 degrees
  const Value q = {0, 0, s, c};
  const Value minus_q = {0, 0, -s, -c};
  const Value quarter = {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)};  // 90 degrees about +Z
  Animation clip;
  const float two[] = {0.0f, 1.0f};
  const Value opposite[] = {q, minus_q};
  const Value turn[] = {{0, 0, 0, 1}, quarter};
  const Value close[] = {{0, 0, 0, 1}, {0, 0, 5e-9f, 1}};
  clip.AddChannel(0, ChannelPath::Rotation, ChannelInterpolation::Linear, two, opposite);
  clip.AddChannel(0, ChannelPath::Rotation, ChannelInterpolation::Linear, two, turn);
  clip.AddChannel(0, ChannelPath::Rotation, ChannelInterpolation::Linear, two, close);
  for (const float u : {0.0f, 0.3f, 0.5f, 1.0f}) ExpectValue(SampleRotationChannel(clip.channels[0], clip, u), q);
  ExpectValue(SampleRotationChannel(clip.channels[1], clip, 0.5f), q);
  ExpectValue(SampleRotationChannel(clip.channels[2], clip, 0.5f), {0, 0, 2.5e-9f, 1}, 1e-12f);
  Animation empty;
  empty.channels.push_back(AnimationChannel{0, ChannelPath::Rotation, ChannelInterpolation::Linear, 0, 0, 0});
  ExpectValue(SampleRotationChannel(empty.channels[0], empty, 1.0f), {0, 0, 0, 1});
  ExpectValue(SampleVectorChannel(empty.channels[0], empty, 1.0f), {0, 0, 0, 0});
}

// A channel whose keys or values run past its clip's arrays is never read; the others still apply, and so
// do channels whose binding is alive while another's node was destroyed.
TEST_F(SceneUpdateTest, ChannelsPastTheirClipAndBindingsOfDestroyedNodesAreSkipped) {
  SceneGraph g(8);
  const NodeHandle a = g.CreateNode("a"), b = g.CreateNode("b"), gone = g.CreateNode("gone");
  const AnimationHandle clip = NewClip(1.0f);
  Animation& record = Clip(clip);
  const float two[] = {0.0f, 1.0f};
  const Value values[] = {{0, 0, 0, 0}, {8, 0, 0, 0}};
  record.AddChannel(0, ChannelPath::Translation, ChannelInterpolation::Linear, two, values);
  record.AddChannel(1, ChannelPath::Scale, ChannelInterpolation::Linear, two, values);
  record.AddChannel(2, ChannelPath::Translation, ChannelInterpolation::Linear, two, values);
  AnimationChannel past = record.channels[2];  // the last keys of the clip
  past.target = 0;
  past.count = 3;  // one key more than the clip holds
  record.channels.push_back(past);
  AnimationChannel far = record.channels[0];
  far.valueFirst = 0xFFFFFFFF;  // values far past the end
  far.target = 1;
  record.channels.push_back(far);
  g.DestroyNode(gone);
  g.AddComponent(a, Player(clip, {a, b, gone}, 0.0f, 1.0f, true));
  g.Update(0.5f);
  EXPECT_FLOAT_EQ(g.GetLocalPosition(a)[0], 4.0f);
  EXPECT_FLOAT_EQ(g.GetLocalScale(b)[0], 4.0f);
  EXPECT_FALSE(ChannelFitsClip(record.channels[3], record));
  EXPECT_EQ(SampleVectorChannel(record.channels[4], record, 0.5f), (Value{0, 0, 0, 0}));

  // Applied straight to slots: slot 2 is free now, slot 1 takes the scale.
  g.SetLocalScale(b, {1, 1, 1});
  g.ApplyAnimation(record, 0.25f);
  EXPECT_FLOAT_EQ(g.GetLocalScale(b)[0], 2.0f);
  // A time equal to the duration samples the last keys; past it wraps.
  g.ApplyAnimation(record, 1.0f);
  EXPECT_FLOAT_EQ(g.GetLocalPosition(a)[0], 8.0f);
  g.ApplyAnimation(record, 1.25f);
  EXPECT_FLOAT_EQ(g.GetLocalPosition(a)[0], 2.0f);
}

TEST_F(SceneUpdateTest, RecordsWithoutAPlayableClipDoNotMove) {
  SceneGraph g(4);
  const NodeHandle n = g.CreateNode("n");
  const AnimationHandle clip = NewClip(2.0f);
  AnimationComponent paused = Player(clip, {n}, 0.5f, 1.0f, true);
  paused.playing = 0;
  AnimationComponent disabled = Player(clip, {n}, 0.5f, 1.0f, true);
  disabled.enabled = 0;
  AnimationComponent stale = Player(clip, {n}, 0.5f, 1.0f, true);
  stale.animation = AnimationHandle(MakeHandleValue(5, 0));  // names no clip
  g.AddComponent(n, std::move(paused));
  g.AddComponent(n, std::move(disabled));
  g.AddComponent(n, std::move(stale));
  g.Update(1.0f);
  g.Update(0.0f);
  for (const AnimationComponent& player : g.GetRegistry<AnimationComponent>().Dense()) EXPECT_EQ(player.time, 0.5f);
}

TEST_F(SceneUpdateTest, JointMatricesFollowMovedJointsOnly) {
  SceneGraph g(4);
  const NodeHandle body = g.CreateNode("body"), joint = g.CreateNode("joint");
  g.SetLocalPosition(body, {1, 0, 0});
  g.SetLocalPosition(joint, {0, 2, 0});
  SkinnedMeshComponent skin;
  skin.joints = {joint, NodeHandle()};
  // The joint's inverse bind matrix undoes its rest place (0, 2, 0).
  skin.inverseBindMatrices = {Matrix4Translation(0, -2, 0), kIdentity4f};
  skin.jointMatrices = {kIdentity4f, kIdentity4f};
  g.AddComponent(body, std::move(skin));
  g.Update(0);
  SkinnedMeshComponent& record = *g.GetRegistry<SkinnedMeshComponent>().FindLast(body);
  // inverse(T(1, 0, 0)) · T(0, 2, 0) · T(0, -2, 0) = T(-1, 0, 0).
  EXPECT_EQ(record.jointMatrices[0], Matrix4Translation(-1, 0, 0));
  EXPECT_EQ(record.jointMatrices[1], kIdentity4f) << "an invalid joint keeps its matrix";

  record.jointMatrices[0][12] = 99.0f;  // nothing moved: kept
  g.Update(0);
  EXPECT_EQ(record.jointMatrices[0][12], 99.0f);
  g.SetLocalPosition(joint, {0, 3, 0});  // moved by script: re-skinned without any animation
  g.Update(0);
  EXPECT_EQ(record.jointMatrices[0], Matrix4Translation(-1, 1, 0));
  g.SetLocalPosition(body, {0, 0, 0});  // the node itself moved
  g.Update(0);
  EXPECT_EQ(record.jointMatrices[0], Matrix4Translation(0, 1, 0));
}

// Random clips of every interpolation, vector and rotation channels, sampled before, at, between and after
// their keys, against sampler_oracle.py (the glTF 2.0 samplers in numpy float64).
TEST(ChannelSamplingOracle, EveryInterpolationMatchesTheGltfSamplersInNumpy) {
  std::mt19937 random(20261219);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  struct Case {
    ChannelInterpolation interpolation;
    bool rotation;
  };
  const Case cases[] = {{ChannelInterpolation::Step, false},        {ChannelInterpolation::Linear, false},
                        {ChannelInterpolation::CubicSpline, false}, {ChannelInterpolation::Step, true},
                        {ChannelInterpolation::Linear, true},       {ChannelInterpolation::CubicSpline, true}};
  Animation clip;
  std::vector<std::vector<float>> at;
  std::string json = "[";
  auto number = [](float v) { return fmt::format("{:.9g}", v); };
  for (const Case& c : cases) {
    for (int repeat = 0; repeat < 3; ++repeat) {
      const uint32_t keys = 2 + static_cast<uint32_t>(repeat) * 2;
      std::vector<float> times;
      float t = unit(random) + 1.0f;
      for (uint32_t k = 0; k < keys; ++k) times.push_back(t += 0.25f + (unit(random) + 1.0f));
      std::vector<Value> values;
      for (uint32_t k = 0; k < keys * ValuesPerKey(c.interpolation); ++k) {
        Value v{unit(random) * 5, unit(random) * 5, unit(random) * 5, unit(random) * 5};
        if (c.rotation && (c.interpolation != ChannelInterpolation::CubicSpline || k % 3 == 1)) {
          const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
          for (float& x : v) x /= n;
        }
        values.push_back(v);
      }
      clip.AddChannel(0, c.rotation ? ChannelPath::Rotation : ChannelPath::Translation, c.interpolation, times,
                      values);
      std::vector<float> samples = {times.front() - 1.0f, times.back() + 1.0f};
      for (uint32_t k = 0; k < keys; ++k) {
        samples.push_back(times[k]);
        if (k + 1 < keys) {
          samples.push_back((times[k] + times[k + 1]) * 0.5f);
          samples.push_back(times[k] + (times[k + 1] - times[k]) * 0.2f);
        }
      }
      at.push_back(samples);
      static const char* kNames[] = {"STEP", "LINEAR", "CUBICSPLINE"};
      json += fmt::format("{}{{\"interpolation\": \"{}\", \"rotation\": {}, \"times\": [", json.size() > 1 ? "," : "",
                          kNames[static_cast<int>(c.interpolation)], c.rotation ? "true" : "false");
      for (size_t k = 0; k < times.size(); ++k) json += (k ? "," : "") + number(times[k]);
      json += "], \"values\": [";
      for (size_t k = 0; k < values.size(); ++k) {
        json += fmt::format("{}[{},{},{},{}]", k ? "," : "", number(values[k][0]), number(values[k][1]),
                            number(values[k][2]), number(values[k][3]));
      }
      json += "], \"at\": [";
      for (size_t k = 0; k < samples.size(); ++k) json += (k ? "," : "") + number(samples[k]);
      json += "]}";
    }
  }
  json += "]";
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zt_sampler_oracle_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path input = folder / "channels.json", output = folder / "expected.txt";
  { std::ofstream(input) << json; }
  const std::string command = std::string(ZT_PIL_PYTHON) + " " + ZT_SAMPLER_ORACLE + " '" + input.string() +
                              "' > '" + output.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream expected(output);
  int compared = 0;
  for (size_t i = 0; i < clip.channels.size(); ++i) {
    const AnimationChannel& channel = clip.channels[i];
    for (float t : at[i]) {
      Value want{};
      ASSERT_TRUE(expected >> want[0] >> want[1] >> want[2] >> want[3]) << "channel " << i;
      Value got = channel.path == ChannelPath::Rotation ? SampleRotationChannel(channel, clip, t)
                                                        : SampleVectorChannel(channel, clip, t);
      // q and -q are one rotation (past the last key the shorter arc may end on -q).
      if (channel.path == ChannelPath::Rotation &&
          got[0] * want[0] + got[1] * want[1] + got[2] * want[2] + got[3] * want[3] < 0.0f) {
        for (float& v : got) v = -v;
      }
      for (int c = 0; c < 4; ++c) {
        ASSERT_NEAR(got[c], want[c], 1e-4f * (1.0f + std::fabs(want[c]))) << "channel " << i << " at t " << t;
      }
      ++compared;
    }
  }
  EXPECT_EQ(compared, 6 * (6 + 12 + 18));
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace zt::testing
