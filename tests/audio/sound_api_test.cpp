// Sound assets, audio groups and sound instances through the flat API on a running engine (SDL's dummy
// target): registration before start-up, group 0 prepared at start, plays and their ids, stops and the
// ended notices, and a group's load and unload.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "audio/mixer.h"
#include "audio_test_support.h"

namespace zt::testing {
namespace {

using SoundApiTest = EngineApiTest;

// A data block as an AUDO entry holds it: u32 length, then a 16-bit mono PCM WAV image of n frames.
std::vector<uint8_t> WavBlock(int32_t frames, int32_t rate = 48000) {
  // The bytes are the 4-byte length, a 44-byte WAV header and two bytes per frame. For 24000
  // frames the data is 48000 bytes, the length prefix 48044 and the RIFF size 48036.
  std::vector<uint8_t> out;
  // Integers are appended byte by byte, lowest first, as WAV requires, so the result does not
  // depend on the host's byte order.
  const auto u32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const auto u16 = [&out](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  const uint32_t data = static_cast<uint32_t>(frames) * 2;
  u32(44 + data);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out the tag and the size field itself, hence 8 bytes less than the whole
  // image.
  u32(36 + data);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  // The format chunk has 16 bytes: PCM, one channel, the frame rate, bytes per second, bytes per
  // frame and bits per sample. The last three must agree with the two-byte mono frames written
  // below.
  u32(16);
  u16(1);
  u16(1);
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate) * 2);
  u16(2);
  u16(16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  u32(data);
  // The cast wraps -4000 to its two's complement bit pattern, which is how 16-bit PCM stores
  // negative samples.
  for (int32_t i = 0; i < frames; ++i) u16(static_cast<uint16_t>(i % 2 ? 4000 : -4000));
  return out;
}

// The final 0.5 in the descriptor is the length in seconds that QXAL_AudioGetLength later reports;
// it matches 24000 frames at 48000 Hz. A failed registration is recorded by EXPECT, since ASSERT
// cannot be used in a function that returns a value.
int32_t Register(const char* name, int32_t kind, int32_t group, int32_t index, const char* path = nullptr) {
  const QXALAssetDesc desc{name, path, kind, 1.0f, group, index, 0.5f};
  int32_t id = -1;
  EXPECT_EQ(QXAL_AssetRegister(&desc, &id), kQXALOk);
  return id;
}

TEST_F(SoundApiTest, AssetsRegisteredBeforeStartUpPlayOnceGroupZeroIsPrepared) {
  const std::vector<uint8_t> block = WavBlock(24000);
  // Asset ids follow the order of registration across all groups, while the last two arguments
  // give the group and the index inside it. So snd_c is asset 2 but entry 1 of group 0.
  EXPECT_EQ(Register("snd_a", 101, 0, 0), 0);
  EXPECT_EQ(Register("snd_b", 101, 1, 0), 1);
  EXPECT_EQ(Register("snd_c", 101, 0, 1), 2);
  int32_t group = -1;
  // Group ids also follow creation order, so the default group has to be created first to become
  // group 0.
  ASSERT_EQ(QXAL_GroupCreate("audiogroup_default", "audiogroup_default.dat", &group), kQXALOk);
  EXPECT_EQ(group, 0);
  ASSERT_EQ(QXAL_GroupCreate("ag_music", "ag_music.dat", &group), kQXALOk);
  EXPECT_EQ(group, 1);
  EXPECT_EQ(QXAL_AssetSetData(0, 0, block.data()), kQXALOk);
  EXPECT_EQ(QXAL_AssetSetData(0, 7, block.data()), kQXALUnknownHandle);
  EXPECT_STREQ(QXAL_GetLastError(),
               "An audio asset from the given audio group with the given index could not be found\n");
  // QXAL_GroupGetAssets takes no capacity, so the array must already hold as many entries as
  // QXAL_GroupGetNumAssets reports. Group 0 lists assets 0 and 2.
  int32_t assets[2] = {};
  int32_t count = 0;
  EXPECT_EQ(QXAL_GroupGetNumAssets(0, &count), kQXALOk);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(QXAL_GroupGetAssets(0, assets), kQXALOk);
  EXPECT_EQ(assets[1], 2);

  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  QXALPlayRequest request;
  request.sound = 0;
  int32_t first = 0, second = 0, none = 0;
  // A play that cannot start still returns kQXALOk; only the id tells, being -1 instead of a
  // number counted up from 400001.
  ASSERT_EQ(QXAL_AudioPlay(&request, &first), kQXALOk);
  ASSERT_EQ(QXAL_AudioPlay(&request, &second), kQXALOk);
  EXPECT_EQ(first, 400001);
  EXPECT_EQ(second, 400002);
  request.sound = 1;  // its group is not loaded
  ASSERT_EQ(QXAL_AudioPlay(&request, &none), kQXALOk);
  EXPECT_EQ(none, -1);
  request.sound = 2;  // no data: nothing starts
  ASSERT_EQ(QXAL_AudioPlay(&request, &none), kQXALOk);
  EXPECT_EQ(none, -1);

  uint8_t playing = 0;
  // The query accepts an asset id as well as an instance id: 0 asks about any instance of snd_a,
  // while the later call passes one instance.
  EXPECT_EQ(QXAL_AudioIsPlaying(0, &playing), kQXALOk);
  EXPECT_EQ(playing, 1);
  ASSERT_EQ(QXAL_AudioPause(first), kQXALOk);
  uint8_t paused = 0;
  EXPECT_EQ(QXAL_AudioIsPaused(first, &paused), kQXALOk);
  EXPECT_EQ(paused, 1);
  EXPECT_EQ(QXAL_AudioIsPlaying(first, &playing), kQXALOk);
  EXPECT_EQ(playing, 1) << "a paused instance counts as playing";
  int32_t asset = -1;
  EXPECT_EQ(QXAL_AudioGetAsset(second, &asset), kQXALOk);
  EXPECT_EQ(asset, 0);
  float length = 0;
  EXPECT_EQ(QXAL_AudioGetLength(second, &length), kQXALOk);
  EXPECT_EQ(length, 0.5f);

  ASSERT_EQ(QXAL_AudioStopAll(1), kQXALOk);
  // The stop alone is not enough here: the tick runs before the ended notices are polled. They
  // arrive one per poll in the order the sounds were started, the paused one included.
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  QXALEndedSound ended{};
  ASSERT_EQ(QXAL_AudioPollEnded(&ended), kQXALOk);
  EXPECT_EQ(ended.sound_id, 400001);
  EXPECT_EQ(ended.asset_id, 0);
  EXPECT_EQ(ended.was_stopped, 1);
  ASSERT_EQ(QXAL_AudioPollEnded(&ended), kQXALOk);
  EXPECT_EQ(ended.sound_id, 400002);
  EXPECT_EQ(QXAL_AudioPollEnded(&ended), kQXALNothingMore);
  EXPECT_EQ(QXAL_AudioIsPaused(first, &paused), kQXALUnknownInstance);
  EXPECT_STREQ(QXAL_GetLastError(), "Index did not map to an existing sound instance\n");
}

TEST_F(SoundApiTest, AGroupLoadsOnTheNextTickAndGivesItsBlockBackAfterUnloading) {
  std::vector<uint8_t> block = WavBlock(4800);
  Register("snd_a", 101, 1, 0);
  int32_t group = -1;
  QXAL_GroupCreate("audiogroup_default", "", &group);
  QXAL_GroupCreate("ag_music", "ag_music.dat", &group);
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  // The states seen below are 0 unloaded, 1 loading, 2 loaded and 3 unloading; 9 is none of them,
  // so a query that wrote nothing would show.
  uint32_t state = 9;
  // Group 0 is refused although it was prepared at start, whereas group 1 is refused only because
  // it is not loaded yet.
  EXPECT_EQ(QXAL_GroupUnload(0), kQXALNotAllowed);
  EXPECT_EQ(QXAL_GroupUnload(1), kQXALNotAllowed) << "not loaded";
  ASSERT_EQ(QXAL_AssetSetData(1, 0, block.data()), kQXALOk);
  ASSERT_EQ(QXAL_GroupLoad(1, block.data()), kQXALOk);
  EXPECT_EQ(QXAL_GroupLoad(1, block.data()), kQXALNotAllowed);
  EXPECT_EQ(QXAL_GroupGetState(1, &state), kQXALOk);
  EXPECT_EQ(state, 1u);
  int32_t loaded = -1;
  // The load is announced by the tick and not by QXAL_GroupLoad, so polling before the tick finds
  // nothing.
  EXPECT_EQ(QXAL_GroupPollLoaded(&loaded), kQXALNothingMore);
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  EXPECT_EQ(QXAL_GroupGetState(1, &state), kQXALOk);
  EXPECT_EQ(state, 2u);
  ASSERT_EQ(QXAL_GroupPollLoaded(&loaded), kQXALOk);
  EXPECT_EQ(loaded, 1);
  QXALPlayRequest request;
  request.sound = 0;
  int32_t id = -1;
  ASSERT_EQ(QXAL_AudioPlay(&request, &id), kQXALOk);
  EXPECT_EQ(id, 400001);

  // The sound started above is still active, which holds the group in state 3 instead of releasing
  // its block at once.
  ASSERT_EQ(QXAL_GroupUnload(1), kQXALOk);
  EXPECT_EQ(QXAL_GroupGetState(1, &state), kQXALOk);
  EXPECT_EQ(state, 3u);
  void* freed = nullptr;
  // The group's sound fades out first; the block comes back once no instance of the group is active.
  for (int i = 0; i < 200 && QXAL_GroupPollFreedData(&freed) == kQXALNothingMore; ++i) {
    // Each round moves the fake clock by hand and also sleeps, because device threads need real
    // time to run. The limit of 200 rounds keeps a block that never comes back from hanging the
    // test.
    fake_now += 20'000'000;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QXAL_Tick();
  }
  // The very pointer given to QXAL_GroupLoad returns, so the caller must keep that memory alive
  // until this poll delivers it.
  EXPECT_EQ(freed, block.data());
  EXPECT_EQ(QXAL_GroupGetState(1, &state), kQXALOk);
  EXPECT_EQ(state, 0u);
  ASSERT_EQ(QXAL_AudioPlay(&request, &id), kQXALOk);
  EXPECT_EQ(id, -1) << "an unloaded group's sound does not play";
  std::vector<std::string> states;
  for (const std::string& line : log_lines)
    if (line.rfind("5 Audio group", 0) == 0) states.push_back(line);
  // One line per change of state is expected: the refused load and unload calls leave none, and
  // neither does group 0.
  EXPECT_EQ(states, (std::vector<std::string>{"5 Audio group 1 -> Loading...\n", "5 Audio group 1 -> Loaded\n",
                                              "5 Audio group 1 -> Unloading...\n", "5 Audio group 1 -> Unloaded\n"}));
}

// The AL buffer the voice of a sound instance plays.
const ALbuffer* InstanceBuffer(AudioEngine& engine, int32_t id) {
  // Slots may be empty, and an instance without a voice has a negative index, so both are skipped
  // before the index is used on the voice table.
  for (const auto& instance : engine.instances) {
    if (!instance || instance->id != id || instance->voice < 0) continue;
    const ALsource* source = engine.context->FindSource(engine.voices[static_cast<size_t>(instance->voice)]);
    return source ? source->current_buffer : nullptr;
  }
  return nullptr;
}

// Reads the pitch from the AL source, so it shows the value after clipping. The instance must hold
// a voice, because its index is used directly; an unknown id gives -1.
float VoicePitch(AudioEngine& engine, int32_t id) {
  for (const auto& instance : engine.instances)
    if (instance && instance->id == id) {
      float pitch = -1;
      qxalGetSourcef(engine.voices[static_cast<size_t>(instance->voice)], AL_PITCH, &pitch);
      return pitch;
    }
  return -1;
}

// Tests on one long sound whose data sits in a member, so it outlives the engine, which TearDown
// shuts down before members are destroyed. Sound and default group are registered before
// QXAL_Init, which prepares group 0.
class InstanceRulesTest : public EngineApiTest {
 protected:
  // One plain sound of 100,000 frames at 44,100 Hz, playable on the null device (the fake clock never lets it
  // mix, so nothing ends on its own).
  void SetUp() override {
    EngineApiTest::SetUp();
    block_ = WavBlock(100000, 44100);
    const QXALAssetDesc desc{"snd_long", nullptr, 101, 1.0f, 0, 0, 100000.0f / 44100.0f};
    ASSERT_EQ(QXAL_AssetRegister(&desc, &asset_), kQXALOk);
    int32_t group = -1;
    ASSERT_EQ(QXAL_GroupCreate("audiogroup_default", "audiogroup_default.dat", &group), kQXALOk);
    ASSERT_EQ(QXAL_AssetSetData(0, 0, block_.data()), kQXALOk);
    ASSERT_EQ(QXAL_Init(0, 0), kQXALOk);
  }
  // Returns -1 when the sound gets no voice; the call itself must still succeed.
  int32_t Play(double priority = 0.0) {
    QXALPlayRequest request;
    request.sound = asset_;
    request.priority = priority;
    int32_t id = -1;
    EXPECT_EQ(QXAL_AudioPlay(&request, &id), kQXALOk);
    return id;
  }
  std::vector<uint8_t> block_;
  int32_t asset_ = -1;
};

TEST_F(InstanceRulesTest, LoopPointsReachTheBufferAsFramesWithTheirClips) {
  // The division is done in single precision and then widened, as for the registered length, so
  // that clipped values compare equal.
  const double kDuration = 100000.0f / 44100.0f;
  const int32_t id = Play();
  ASSERT_EQ(id, 400001);
  const ALbuffer* buffer = InstanceBuffer(engine(), id);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->loop_start, 0u);
  EXPECT_EQ(buffer->loop_end, 100000u) << "a new instance's end 0 is the buffer's length";
  struct Row {
    bool start;
    double seconds;
    uint32_t loop_start, loop_end;  // the buffer's frames after the call
    double stored;                  // what the instance reads back
    const char* warning;            // "" for none
  };
  // The rows run in order on one instance, each starting from the loop points the row before left.
  // Row five asks for end 0.5 s, frame 22050, after row four has put the start at 30000.5 / 44100
  // s, truncated to frame 30000; the end is raised to that time, and the buffer gets 30001 so the
  // loop is not empty.
  const Row rows[] = {
      {true, 1.0, 44100, 100000, 1.0, ""},
      // The end is the duration while no loop end is set; the frame stays below the length.
      {true, 10.0, 99999, 100000, kDuration,
       "3 Warning: Loop start (10.000000) was clipped to 2.267574 as it cannot be greater than the loop end "
       "(2.267574)\n"},
      {true, -1.0, 0, 100000, 0.0, "3 Warning: Loop start was clipped to 0.000000 as it cannot be negative (-1.000000)\n"},
      {true, 30000.5 / 44100, 30000, 100000, 30000.5 / 44100, ""},
      // An end before the start is raised to it, and the buffer keeps one frame after the start.
      {false, 0.5, 30000, 30001, 30000.5 / 44100,
       "3 Warning: Loop end (0.500000) was clipped to 0.680283 as it cannot be less than the loop start (0.680283)\n"},
      {false, 0.0, 30000, 100000, 0.0, ""},
      {false, -2.0, 30000, 100000, 0.0,
       "3 Warning: Loop end (-2.000000) was clipped to 0.000000 as it cannot be less than the loop start (0.000000)\n"},
      // The duration is kept in single precision: 2.2675736 s is frame 99,999.99, truncated.
      {false, 3.0, 30000, 99999, kDuration,
       "3 Warning: Loop end (3.000000) was clipped to 2.267574 as it cannot be greater than the duration\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.start ? "start " : "end ") + std::to_string(row.seconds));
    // Clearing per row ties each expected warning to its own call.
    log_lines.clear();
    ASSERT_EQ((row.start ? QXAL_AudioSetLoopStart : QXAL_AudioSetLoopEnd)(id, row.seconds), kQXALOk);
    EXPECT_EQ(buffer->loop_start, row.loop_start);
    EXPECT_EQ(buffer->loop_end, row.loop_end);
    double stored = -1;
    ASSERT_EQ((row.start ? QXAL_AudioGetLoopStart : QXAL_AudioGetLoopEnd)(id, &stored), kQXALOk);
    EXPECT_DOUBLE_EQ(stored, row.stored);
    EXPECT_EQ(LogsUpTo(3), *row.warning ? std::vector<std::string>{row.warning} : std::vector<std::string>{});
  }
  // A second instance of the same sound writes its own (the asset's) points into the shared buffer.
  Play();
  // The first instance had left 30000 and 99999 here.
  EXPECT_EQ(buffer->loop_start, 0u);
  EXPECT_EQ(buffer->loop_end, 100000u);
}

TEST_F(InstanceRulesTest, PitchClipsPositionsAndAnEndedId) {
  const int32_t id = Play();
  // The accepted pitch runs from 1/256 = 0.00390625 to 256.
  const struct {
    float asked, voice;
  } pitches[] = {{300.0f, 256.0f}, {0.0f, 0.00390625f}, {2.0f, 2.0f}};
  for (const auto& p : pitches) {
    ASSERT_EQ(QXAL_AudioSetPitch(id, p.asked), kQXALOk);
    EXPECT_EQ(VoicePitch(engine(), id), p.voice) << p.asked;
  }
  // The position is set on the asset, not the instance, and must lie below the length: exactly the
  // length is already out of range.
  EXPECT_EQ(QXAL_AudioSetPlaybackPosition(asset_, 100000.0f / 44100.0f), kQXALOutOfRange);
  EXPECT_EQ(QXAL_AudioSetPlaybackPosition(asset_, 1.0f), kQXALOk);

  ASSERT_EQ(QXAL_AudioStopAll(1), kQXALOk);
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  uint8_t flag = 9;
  // An ended id is a valid question here and answers 0, while QXAL_AudioIsPaused reports it as
  // unknown.
  EXPECT_EQ(QXAL_AudioIsPlaying(id, &flag), kQXALOk);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(QXAL_AudioIsPaused(id, &flag), kQXALUnknownInstance);
}

TEST_F(InstanceRulesTest, AFullVoiceTableGivesWayOnlyToAHigherPriorityAndFadingSoundsFirst) {
  std::vector<int32_t> ids;
  // These 128 plays fill the table in order, so ids[i] holds voice i; the check on voice 70 below
  // relies on that.
  for (int i = 0; i < 128; ++i) ids.push_back(Play(5.0));
  EXPECT_EQ(ids.front(), 400001);
  EXPECT_EQ(ids.back(), 400128);
  EXPECT_EQ(Play(5.0), -1) << "an equal priority takes no voice";
  const int32_t taker = Play(6.0);
  // The refused play used up no id, so the count goes on from 400128.
  EXPECT_EQ(taker, 400129);
  uint8_t playing = 9;
  EXPECT_EQ(QXAL_AudioIsPlaying(ids[0], &playing), kQXALOk);
  EXPECT_EQ(playing, 0) << "the first of the equals gave its voice";
  EXPECT_EQ(QXAL_AudioIsPlaying(ids[1], &playing), kQXALOk);
  EXPECT_EQ(playing, 1);

  // One pass starts every voice, so that a stop fades instead of ending at once.
  std::vector<float> out(64 * 8);
  MixDevicePass(engine(), *engine().output_device, out.data(), 64, true);
  // The sources advance by the same 64 frames that were just mixed.
  AdvanceSources(engine(), *engine().output_device, 64);
  ASSERT_EQ(QXAL_AudioStop(ids[70]), kQXALOk);
  int32_t state = 0;
  qxalGetSourcei(engine().voices[70], AL_SOURCE_STATE, &state);
  EXPECT_EQ(state, AL_STOPPING) << "still fading";
  // Voice 70 is chosen although equal-priority sounds sit earlier in the table, and although
  // priority 0 could displace none of the sounds at 5.
  EXPECT_EQ(Play(0.0), 400130) << "a fading sound gives way even to a lower priority";
  EXPECT_EQ(QXAL_AudioIsPlaying(ids[70], &playing), kQXALOk);
  EXPECT_EQ(playing, 0);
  EXPECT_EQ(QXAL_AudioIsPlaying(ids[2], &playing), kQXALOk);
  EXPECT_EQ(playing, 1);
}

}  // namespace
}  // namespace zt::testing
