// What reaches the mix file from sounds on emitters and from sync groups: the panning and falloff of an
// emitter's voice, and a tone and its exact negation (written by Python's wave module) cancelling each other
// sample by sample when a sync group starts them together.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "audio_engine/audio_engine.h"
#include "audio_engine/device.h"
#include "audio_test_support.h"

namespace zt::testing {
namespace positional_output_test {
namespace {

std::vector<uint8_t> FileBlock(const std::string& name) {
  std::ifstream in(std::string(ZT_SOUND_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> block(4);
  const uint32_t size = static_cast<uint32_t>(image.size());
  std::memcpy(block.data(), &size, 4);
  block.insert(block.end(), image.begin(), image.end());
  return block;
}

struct Peaks {
  float left = 0;
  float right = 0;
  size_t frames = 0;
};

class PositionalOutputTest : public EngineApiTest {
 protected:
  void SetUp() override {
    EngineApiTest::SetUp();
    path_ = ::testing::TempDir() + "positional_output_" + std::to_string(getpid()) + ".raw";
    // Mixed into the file as the fake clock moves, whatever the machine's load.
    SetSteppedAudioOutput(path_.c_str(), nullptr, FakeClock);
    int32_t id = -1;
    ASSERT_EQ(QXAL_GroupCreate("audiogroup_default", "", &id), kQXALOk);
    const QXALAssetDesc tone{"snd_tone", nullptr, 101, 1.0f, 0, 0, 0.5f};
    const QXALAssetDesc negated{"snd_negated", nullptr, 101, 1.0f, 0, 1, 0.5f};
    ASSERT_EQ(QXAL_AssetRegister(&tone, &id), kQXALOk);
    ASSERT_EQ(QXAL_AssetRegister(&negated, &id), kQXALOk);
    ASSERT_EQ(QXAL_AssetSetData(0, 0, tone_.data()), kQXALOk);
    ASSERT_EQ(QXAL_AssetSetData(0, 1, negated_.data()), kQXALOk);
  }
  void TearDown() override {
    EngineApiTest::TearDown();
    std::remove(path_.c_str());
  }

  // Starts an engine on the mix file, runs prepare() and a tick (as a game frame would, so the context has
  // the listener), then start(); ticks 20 ms of the clock at a time until done() (at most three seconds of
  // it), five more, shuts down (which flushes the file) and answers each channel's peak over the whole file.
  Peaks Run(const std::function<void()>& prepare, const std::function<void()>& start,
            const std::function<bool()>& done) {
    std::remove(path_.c_str());
    EXPECT_EQ(QXAL_Init(8, 0), kQXALOk);
    EXPECT_NE(dynamic_cast<ALCdevice_file*>(engine().output_device.get()), nullptr);
    prepare();
    EXPECT_EQ(QXAL_Tick(), kQXALOk);
    start();
    bool finished = false;
    for (int i = 0; i < 150 && !finished; ++i) {
      fake_now += 20'000'000;
      QXAL_Tick();
      finished = done();
    }
    EXPECT_TRUE(finished) << "the sound never ended";
    for (int i = 0; i < 5; ++i) {
      fake_now += 20'000'000;
      QXAL_Tick();
    }
    EXPECT_EQ(QXAL_Shutdown(), kQXALOk);
    std::ifstream in(path_, std::ios::binary);
    std::vector<float> samples;
    for (float v; in.read(reinterpret_cast<char*>(&v), sizeof v);) samples.push_back(v);
    Peaks peaks;
    peaks.frames = samples.size() / 2;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
      peaks.left = std::max(peaks.left, std::fabs(samples[i]));
      peaks.right = std::max(peaks.right, std::fabs(samples[i + 1]));
    }
    return peaks;
  }
  static bool Ended() {
    QXALEndedSound ended{};
    return QXAL_AudioPollEnded(&ended) == kQXALOk;
  }
  // The tone on a new emitter at (x, 0, 0), with the falloff 1 / 10 / 1 when asked.
  static void PlayOnEmitterAt(float x, int32_t& e, bool near_falloff = false) {
    ASSERT_EQ(QXAL_EmitterCreate(&e), kQXALOk);
    ASSERT_EQ(QXAL_EmitterSetPosition(e, x, 0, 0), kQXALOk);
    if (near_falloff) {
      ASSERT_EQ(QXAL_EmitterSetFalloff(e, 1, 10, 1), kQXALOk);
    }
    QXALPlayRequest request;
    request.kind = 2;
    request.sound = 0;
    request.emitter = e;
    int32_t id = -1;
    ASSERT_EQ(QXAL_AudioPlay(&request, &id), kQXALOk);
    ASSERT_GE(id, 400001);
  }

  std::string path_;
  std::vector<uint8_t> tone_ = FileBlock("tone.wav");
  std::vector<uint8_t> negated_ = FileBlock("tone_neg.wav");
};

// The tone's samples peak at 16384 / 32768.
constexpr float kTonePeak = 0.5f;

TEST_F(PositionalOutputTest, AnEmitterToTheRightOfTheListenerPansAndFallsOff) {
  struct Case {
    const char* what;
    std::function<void()> setup;
    float x;
    float left;
    float right;
  };
  const Case cases[] = {
      {"facing +z, the emitter at +x is on the left", [] {}, 100.0f, kTonePeak, 0.0f},
      {"upside down it is on the right",
       [] { ASSERT_EQ(QXAL_ListenerSetOrientation(0, 0, 0, 1, 0, -1, 0), kQXALOk); }, 100.0f, 0.0f, kTonePeak},
      {"scaled inverse falloff 1 / 10 / 1: nothing at the max distance", [] {}, 10.0f, 0.0f, 0.0f},
      {"scaled inverse falloff 1 / 10 / 1: full level at the reference distance", [] {}, 1.0f, kTonePeak, 0.0f},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Peaks peaks = Run(
        [&] {
          c.setup();
          if (i >= 2) {
            ASSERT_EQ(QXAL_EngineSetFalloffModel(7), kQXALOk);
          }
        },
        [&] {
          // The emitter's falloff is set before the play, so that the first block mixed has it.
          int32_t e = -1;
          PlayOnEmitterAt(c.x, e, i >= 2);
        },
        Ended);
    EXPECT_GT(peaks.frames, 24000u) << c.what;
    EXPECT_NEAR(peaks.left, c.left, 0.01) << c.what;
    EXPECT_NEAR(peaks.right, c.right, c.right == 0.0f ? 1e-6 : 0.01) << c.what;
    EXPECT_EQ(QXAL_EngineSetFalloffModel(0), kQXALOk);
  }
}

TEST_F(PositionalOutputTest, ASyncGroupStartsATonesAndItsNegationSampleForSample) {
  for (const int32_t asset : {0, 1}) {
    const Peaks alone = Run(
        [] {},
        [&] {
          QXALPlayRequest request;
          request.sound = asset;
          int32_t id = -1;
          ASSERT_EQ(QXAL_AudioPlay(&request, &id), kQXALOk);
        },
        Ended);
    EXPECT_GE(alone.left, 0.3f) << "asset " << asset;
    EXPECT_GE(alone.right, 0.3f) << "asset " << asset;
  }
  int32_t group = -1;
  const Peaks together = Run(
      [] {},
      [&] {
        int32_t track = -1;
        ASSERT_EQ(QXAL_SyncGroupCreate(0, &group), kQXALOk);
        ASSERT_EQ(QXAL_SyncGroupAddAsset(group, 0, &track), kQXALOk);
        ASSERT_EQ(QXAL_SyncGroupAddAsset(group, 1, &track), kQXALOk);
        ASSERT_EQ(QXAL_SyncGroupPlay(group), kQXALOk);
        uint8_t playing = 0;
        ASSERT_EQ(QXAL_SyncGroupIsPlaying(group, &playing), kQXALOk);
        ASSERT_EQ(playing, 1);
      },
      [&] {
        uint8_t playing = 1;
        EXPECT_EQ(QXAL_SyncGroupIsPlaying(group, &playing), kQXALOk);
        return playing == 0;
      });
  EXPECT_GT(together.frames, 24000u) << "the group played its whole length";
  EXPECT_LE(together.left, 1e-6f);
  EXPECT_LE(together.right, 1e-6f);
}

}  // namespace
}  // namespace positional_output_test
}  // namespace zt::testing
