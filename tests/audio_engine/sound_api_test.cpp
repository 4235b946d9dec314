// Sound assets, audio groups and sound instances through the flat API on a running engine (SDL's dummy
// target): registration before start-up, group 0 prepared at start, plays and their ids, stops and the
// ended notices, a group's load on its thread and its unload, streamed sync-group tracks and damaged
// streamed files.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio_engine/audio_engine.h"
#include "audio_engine/device.h"
#include "audio_engine/group_loading.h"
#include "audio_engine/host_hooks.h"
#include "audio_engine/mixer.h"
#include "audio_engine/sound_instances.h"
#include "audio_test_support.h"

namespace zt::testing {
namespace {

using SoundApiTest = EngineApiTest;

// A data block as an AUDO entry holds it: u32 length, then a 16-bit mono PCM WAV image of n frames.
std::vector<uint8_t> WavBlock(int32_t frames, int32_t rate = 48000) {
  std::vector<uint8_t> out;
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
  u32(36 + data);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16);
  u16(1);
  u16(1);
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate) * 2);
  u16(2);
  u16(16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  u32(data);
  for (int32_t i = 0; i < frames; ++i) u16(static_cast<uint16_t>(i % 2 ? 4000 : -4000));
  return out;
}

int32_t Register(const char* name, int32_t kind, int32_t group, int32_t index, const char* path = nullptr) {
  const QXALAssetDesc desc{name, path, kind, 1.0f, group, index, 0.5f};
  int32_t id = -1;
  EXPECT_EQ(QXAL_AssetRegister(&desc, &id), kQXALOk);
  return id;
}

// A data block over a fixture file: u32 length, then the file's bytes.
std::vector<uint8_t> FileBlock(const std::string& name) {
  std::ifstream in(std::string(ZT_SOUND_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> block(4);
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  std::memcpy(block.data(), &size, 4);
  block.insert(block.end(), bytes.begin(), bytes.end());
  return block;
}

// Ticks on real time until the condition holds (the decoding threads wake every 16 ms), at most 5 s.
template <typename F>
bool TickUntil(F done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QXAL_Tick();
  }
  return done();
}

const SoundInstanceRecord* FindSound(AudioEngine& engine, int32_t id) {
  for (const auto& instance : engine.instances)
    if (instance && instance->id == id) return instance.get();
  return nullptr;
}

TEST_F(SoundApiTest, AssetsRegisteredBeforeStartUpPlayOnceGroupZeroIsPrepared) {
  const std::vector<uint8_t> block = WavBlock(24000);
  EXPECT_EQ(Register("snd_a", 101, 0, 0), 0);
  EXPECT_EQ(Register("snd_b", 101, 1, 0), 1);
  EXPECT_EQ(Register("snd_c", 101, 0, 1), 2);
  int32_t group = -1;
  ASSERT_EQ(QXAL_GroupCreate("audiogroup_default", "audiogroup_default.dat", &group), kQXALOk);
  EXPECT_EQ(group, 0);
  ASSERT_EQ(QXAL_GroupCreate("ag_music", "ag_music.dat", &group), kQXALOk);
  EXPECT_EQ(group, 1);
  EXPECT_EQ(QXAL_AssetSetData(0, 0, block.data()), kQXALOk);
  EXPECT_EQ(QXAL_AssetSetData(0, 7, block.data()), kQXALUnknownHandle);
  EXPECT_STREQ(QXAL_GetLastError(),
               "An audio asset from the given audio group with the given index could not be found\n");
  int32_t assets[3] = {-9, -9, -9};
  int32_t count = 0;
  EXPECT_EQ(QXAL_GroupGetNumAssets(0, &count), kQXALOk);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(QXAL_GroupGetAssets(0, assets, 1), kQXALOk);
  EXPECT_EQ(assets[0], 0);
  EXPECT_EQ(assets[1], -9) << "no more than the capacity";
  EXPECT_EQ(QXAL_GroupGetAssets(0, assets, 3), kQXALOk);
  EXPECT_EQ(assets[1], 2);
  EXPECT_EQ(assets[2], -9);
  EXPECT_EQ(QXAL_GroupGetAssets(5, assets, 3), kQXALUnknownHandle);
  EXPECT_STREQ(QXAL_GetLastError(), "Index did not map to an existing audio group\n");

  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  QXALPlayRequest request;
  request.sound = 0;
  int32_t first = 0, second = 0, none = 0;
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

TEST_F(SoundApiTest, AGroupLoadsAndGivesItsBlockBackAfterUnloading) {
  std::vector<uint8_t> block = WavBlock(4800);
  Register("snd_a", 101, 1, 0);
  int32_t group = -1;
  QXAL_GroupCreate("audiogroup_default", "", &group);
  QXAL_GroupCreate("ag_music", "ag_music.dat", &group);
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  uint32_t state = 9;
  EXPECT_EQ(QXAL_GroupUnload(0), kQXALNotAllowed);
  EXPECT_EQ(QXAL_GroupUnload(1), kQXALNotAllowed) << "not loaded";
  ASSERT_EQ(QXAL_AssetSetData(1, 0, block.data()), kQXALOk);
  ASSERT_EQ(QXAL_GroupLoad(1, block.data()), kQXALOk);
  EXPECT_EQ(QXAL_GroupLoad(1, block.data()), kQXALNotAllowed);
  EXPECT_EQ(QXAL_GroupGetState(1, &state), kQXALOk);
  EXPECT_EQ(state, 1u);
  int32_t loaded = -1;
  EXPECT_EQ(QXAL_GroupPollLoaded(&loaded), kQXALNothingMore);
  ASSERT_TRUE(TickUntil([&] { return QXAL_GroupGetState(1, &state) == kQXALOk && state == 2u; }))
      << "the loading thread finished";
  ASSERT_EQ(QXAL_GroupPollLoaded(&loaded), kQXALOk);
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(QXAL_GroupPollLoaded(&loaded), kQXALNothingMore) << "once";
  QXALPlayRequest request;
  request.sound = 0;
  int32_t id = -1;
  ASSERT_EQ(QXAL_AudioPlay(&request, &id), kQXALOk);
  EXPECT_EQ(id, 400001);

  ASSERT_EQ(QXAL_GroupUnload(1), kQXALOk);
  EXPECT_EQ(QXAL_GroupGetState(1, &state), kQXALOk);
  EXPECT_EQ(state, 3u);
  void* freed = nullptr;
  // The group's sound fades out first; the block comes back once no instance of the group is active.
  for (int i = 0; i < 200 && QXAL_GroupPollFreedData(&freed) == kQXALNothingMore; ++i) {
    fake_now += 20'000'000;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QXAL_Tick();
  }
  EXPECT_EQ(freed, block.data());
  EXPECT_EQ(QXAL_GroupGetState(1, &state), kQXALOk);
  EXPECT_EQ(state, 0u);
  ASSERT_EQ(QXAL_AudioPlay(&request, &id), kQXALOk);
  EXPECT_EQ(id, -1) << "an unloaded group's sound does not play";
  std::vector<std::string> states;
  for (const std::string& line : log_lines)
    if (line.rfind("5 Audio group", 0) == 0) states.push_back(line);
  EXPECT_EQ(states, (std::vector<std::string>{"5 Audio group 1 -> Loading...\n", "5 Audio group 1 -> Loaded\n",
                                              "5 Audio group 1 -> Unloading...\n", "5 Audio group 1 -> Unloaded\n"}));
}

float VoicePitch(AudioEngine& engine, int32_t id);

TEST_F(SoundApiTest, AssetSlotsAreReusedAndEachKindIsPreparedAsItsGroupLoads) {
  SoundTables& tables = GetAudioWorld().sounds;
  int32_t group = -1;
  ASSERT_EQ(QXAL_GroupCreate("audiogroup_default", "", &group), kQXALOk);
  ASSERT_EQ(QXAL_GroupCreate("ag_sounds", "ag_sounds.dat", &group), kQXALOk);
  EXPECT_EQ(Register("snd_a", 101, 0, 0), 0);
  EXPECT_EQ(Register("snd_b", 101, 0, 1), 1);
  EXPECT_EQ(Register("snd_c", 101, 0, 2), 2);
  ASSERT_EQ(QXAL_AssetUnregister(1), kQXALOk);
  EXPECT_EQ(QXAL_AssetUnregister(1), kQXALUnknownHandle) << "an empty slot";
  EXPECT_EQ(Register("snd_d", 101, 0, 1), 1) << "the first empty slot";
  EXPECT_EQ(tables.names[1], "snd_d");
  EXPECT_EQ(tables.names.size(), 3u);

  const std::string streamed_path = std::string(ZT_SOUND_FIXTURES) + "/mono44.ogg";
  const std::vector<uint8_t> ogg = FileBlock("mono44.ogg");
  const std::vector<uint8_t> wav = WavBlock(4800);
  const int32_t decoded = Register("snd_decoded", 103, 1, 0);
  const int32_t compressed = Register("snd_compressed", 102, 1, 1);
  const int32_t plain = Register("snd_plain", 101, 1, 2);
  const int32_t streamed = Register("snd_streamed", 100, 1, 3, streamed_path.c_str());
  GetAudioWorld().clock = SteadyClockNow;  // the decoding threads and the render thread run on real time
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  ASSERT_EQ(QXAL_AssetSetData(1, 0, ogg.data()), kQXALOk);
  ASSERT_EQ(QXAL_AssetSetData(1, 1, ogg.data()), kQXALOk);
  ASSERT_EQ(QXAL_AssetSetData(1, 2, wav.data()), kQXALOk);
  log_lines.clear();
  ASSERT_EQ(QXAL_GroupLoad(1, const_cast<uint8_t*>(ogg.data())), kQXALOk);
  uint32_t state = 0;
  ASSERT_TRUE(TickUntil([&] { return QXAL_GroupGetState(1, &state) == kQXALOk && state == 2u; }));
  std::vector<std::string> decoding;
  for (const std::string& line : log_lines)
    if (line.find("Decoding") != std::string::npos) decoding.push_back(line);
  EXPECT_EQ(decoding, std::vector<std::string>{"4 Decoding snd_decoded...\n"}) << "only kind 103 is decoded whole";
  const auto asset = [&tables](int32_t id) -> const SoundAsset& { return *tables.assets[static_cast<size_t>(id)]; };
  EXPECT_NE(asset(decoded).al_buffer, 0u);
  EXPECT_NE(asset(plain).al_buffer, 0u);
  EXPECT_EQ(asset(compressed).al_buffer, 0u) << "kept as its bytes";
  EXPECT_EQ(asset(compressed).data, ogg.data());
  EXPECT_EQ(asset(streamed).al_buffer, 0u);

  // Compressed and streamed sounds are fed by decoding tasks, which limit their pitch to 4.
  const struct {
    int32_t asset;
    bool decoded;
    float voice_pitch;  // after asking for 5
    std::vector<std::string> logs;
  } rows[] = {
      {decoded, false, 5.0f, {}},
      {plain, false, 5.0f, {}},
      {compressed, true, 4.0f,
       {"3 Warning: Source pitch was clipped to 4.000000\n",
        "4 Note: Compressed sounds have a lower pitch limit than uncompressed sounds\n"}},
      {streamed, true, 4.0f,
       {"3 Warning: Source pitch was clipped to 4.000000\n",
        "4 Note: Compressed sounds have a lower pitch limit than uncompressed sounds\n"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(asset(row.asset).name);
    QXALPlayRequest request;
    request.sound = row.asset;
    int32_t id = -1;
    ASSERT_EQ(QXAL_AudioPlay(&request, &id), kQXALOk);
    ASSERT_GE(id, 400001);
    EXPECT_EQ(FindSound(engine(), id)->decoded, row.decoded);
    log_lines.clear();
    ASSERT_EQ(QXAL_AudioSetPitch(id, 5.0f), kQXALOk);
    EXPECT_EQ(VoicePitch(engine(), id), row.voice_pitch);
    EXPECT_EQ(LogsUpTo(4), row.logs);
    if (!row.decoded) continue;
    EXPECT_TRUE(TickUntil([&] {
      const SoundInstanceRecord* instance = FindSound(engine(), id);
      if (!instance) return false;
      HostLock lock(engine().hooks, engine().context->mutex);
      return engine().context->FindSource(InstanceSource(*instance))->state == AL_PLAYING;
    })) << "decoded data reached the voice";
  }
  ASSERT_EQ(QXAL_AudioStopAll(1), kQXALOk);
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
}

// The mix follows the steps of the fake clock (the stepped output): each tick mixes the blocks its step made
// due, so the passes that would read a freed block run within the test's own ticks.
TEST_F(SoundApiTest, AGroupFreedUnderAPlayingSoundStopsItBeforeTheHostFreesItsBlock) {
  const std::string path = ::testing::TempDir() + "group_freed_" + std::to_string(::getpid()) + ".raw";
  SetSteppedAudioOutput(path.c_str(), nullptr, FakeClock);
  constexpr int64_t kStep = 16'666'667;  // one step of a 60-step clock
  // The host's block: the voice plays the WAV image straight from it.
  auto block = std::make_unique<std::vector<uint8_t>>(WavBlock(48000));
  const int32_t asset = Register("snd_loop", 101, 1, 0);
  int32_t group = -1;
  QXAL_GroupCreate("audiogroup_default", "", &group);
  QXAL_GroupCreate("ag_loop", "ag_loop.dat", &group);
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  ASSERT_EQ(QXAL_AssetSetData(1, 0, block->data()), kQXALOk);
  ASSERT_EQ(QXAL_GroupLoad(1, block->data()), kQXALOk);
  uint32_t state = 0;
  ASSERT_TRUE(TickUntil([&] { return QXAL_GroupGetState(1, &state) == kQXALOk && state == 2u; }));
  QXALPlayRequest request;
  request.sound = asset;
  request.loop = true;
  int32_t id = -1;
  ASSERT_EQ(QXAL_AudioPlay(&request, &id), kQXALOk);
  ASSERT_GE(id, 400001);
  const uint32_t voice = InstanceSource(*FindSound(engine(), id));
  fake_now += kStep;
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  int32_t offset = 0;
  qxalGetSourcei(voice, AL_SAMPLE_OFFSET, &offset);
  ASSERT_GT(offset, 0) << "the step's mix passes did not play the sound";

  ASSERT_EQ(QXAL_GroupFree(1), kQXALOk);
  void* freed = nullptr;
  ASSERT_EQ(QXAL_GroupPollFreedData(&freed), kQXALOk);
  EXPECT_EQ(freed, block->data());
  block.reset();  // the host lets go of it; a voice still reading it is a use after free
  for (int i = 0; i < 6; ++i) {  // six steps: ten mix passes
    fake_now += kStep;
    ASSERT_EQ(QXAL_Tick(), kQXALOk);
  }
  uint8_t playing = 9;
  EXPECT_EQ(QXAL_AudioIsPlaying(id, &playing), kQXALOk);
  EXPECT_EQ(playing, 0);
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  QXALEndedSound ended{};
  ASSERT_EQ(QXAL_AudioPollEnded(&ended), kQXALOk);
  EXPECT_EQ(ended.sound_id, id);
  EXPECT_EQ(ended.was_stopped, 1);
  EXPECT_EQ(GetAudioWorld().sounds.assets[static_cast<size_t>(asset)]->data, nullptr);
  ASSERT_EQ(QXAL_Shutdown(), kQXALOk);
  std::filesystem::remove(path);
}

// The AL buffer the voice of a sound instance plays.
const ALbuffer* InstanceBuffer(AudioEngine& engine, int32_t id) {
  for (const auto& instance : engine.instances) {
    if (!instance || instance->id != id || instance->voice < 0) continue;
    const ALsource* source = engine.context->FindSource(engine.voices[static_cast<size_t>(instance->voice)]);
    return source ? source->current_buffer : nullptr;
  }
  return nullptr;
}

float VoicePitch(AudioEngine& engine, int32_t id) {
  for (const auto& instance : engine.instances)
    if (instance && instance->id == id) {
      float pitch = -1;
      qxalGetSourcef(engine.voices[static_cast<size_t>(instance->voice)], AL_PITCH, &pitch);
      return pitch;
    }
  return -1;
}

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
  EXPECT_EQ(buffer->loop_start, 0u);
  EXPECT_EQ(buffer->loop_end, 100000u);
}

// An asset's loop points clamp as an instance's do, with the same four warnings.
TEST_F(InstanceRulesTest, AssetLoopPointsWarnWhenTheyClamp) {
  struct Row {
    bool start;
    double seconds;
    double stored;
    const char* warning;  // "" for none
  };
  const Row rows[] = {
      {true, -1.0, 0.0, "3 Warning: Loop start was clipped to 0.000000 as it cannot be negative (-1.000000)\n"},
      {true, 5.0, 100000.0f / 44100.0f,
       "3 Warning: Loop start (5.000000) was clipped to 2.267574 as it cannot be greater than the loop end "
       "(2.267574)\n"},
      {true, 1.0, 1.0, ""},
      {false, 0.5, 1.0,
       "3 Warning: Loop end (0.500000) was clipped to 1.000000 as it cannot be less than the loop start (1.000000)\n"},
      {false, 10.0, 100000.0f / 44100.0f,
       "3 Warning: Loop end (10.000000) was clipped to 2.267574 as it cannot be greater than the duration\n"},
      {false, 0.0, 0.0, ""},
      {false, 1.5, 1.5, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.start ? "start " : "end ") + std::to_string(row.seconds));
    log_lines.clear();
    ASSERT_EQ((row.start ? QXAL_AudioSetLoopStart : QXAL_AudioSetLoopEnd)(asset_, row.seconds), kQXALOk);
    double stored = -1;
    ASSERT_EQ((row.start ? QXAL_AudioGetLoopStart : QXAL_AudioGetLoopEnd)(asset_, &stored), kQXALOk);
    EXPECT_DOUBLE_EQ(stored, row.stored);
    EXPECT_EQ(LogsUpTo(3), *row.warning ? std::vector<std::string>{row.warning} : std::vector<std::string>{});
  }
}

// Loop points set on the asset reach every voice already playing it (here the buffer they share), as set on
// each instance; an instance that no longer plays keeps what it had.
TEST_F(InstanceRulesTest, AssetLoopPointsReachThePlayingInstances) {
  const int32_t id = Play();
  const ALbuffer* buffer = InstanceBuffer(engine(), id);
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(QXAL_AudioSetLoopStart(asset_, 1.0), kQXALOk);
  EXPECT_EQ(buffer->loop_start, 44100u);
  ASSERT_EQ(QXAL_AudioSetLoopEnd(asset_, 1.5), kQXALOk);
  EXPECT_EQ(buffer->loop_end, 66150u);
  double stored = -1;
  ASSERT_EQ(QXAL_AudioGetLoopEnd(id, &stored), kQXALOk);
  EXPECT_DOUBLE_EQ(stored, 1.5);
  ASSERT_EQ(QXAL_AudioStopAll(1), kQXALOk);
  ASSERT_EQ(QXAL_AudioSetLoopStart(asset_, 0.5), kQXALOk);
  EXPECT_EQ(buffer->loop_start, 44100u) << "no instance plays the buffer any more";
}

// A play queue's position is that of the voice playing it: a queue with no voice has none to report, and
// one that plays reads what its sound instance reads once the null device has mixed a fifth of a second of
// it on the engine's clock (moved on until then, however late the render thread is) and it is paused there.
TEST_F(InstanceRulesTest, APlayQueuesPositionIsItsVoices) {
  int32_t queue = -1;
  ASSERT_EQ(QXAL_QueueCreate(2, 44100, 0, 0, &queue), kQXALOk);
  float position = -1;
  EXPECT_EQ(QXAL_AudioGetPlaybackPosition(queue, &position), kQXALUnknownInstance);
  const std::vector<int16_t> samples(44100, 100);  // one second of mono
  int32_t queued = -1;
  ASSERT_EQ(QXAL_QueueBuffer(queue, samples.data(), 7, 0, 88200, &queued), kQXALOk);
  QXALPlayRequest request;
  request.sound = queue;
  int32_t sound = -1;
  ASSERT_EQ(QXAL_AudioPlay(&request, &sound), kQXALOk);
  ASSERT_GE(sound, 400001);
  float played = 0;
  while (QXAL_AudioGetPlaybackPosition(sound, &played) == kQXALOk && played < 0.2f) {
    fake_now += 5'000'000;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the render thread mixes what fell due
  }
  ASSERT_EQ(QXAL_AudioPause(sound), kQXALOk);
  ASSERT_EQ(QXAL_AudioGetPlaybackPosition(sound, &played), kQXALOk);
  EXPECT_GE(played, 0.2f);
  ASSERT_EQ(QXAL_AudioGetPlaybackPosition(queue, &position), kQXALOk);
  EXPECT_EQ(position, played);
}

// The stepped output mixes on the tick, not a thread: each tick appends the 10 ms blocks due by the engine's
// clock, the first 10 ms after the start, whatever the time the tick itself comes at; a tick before a block
// is due or with no time passed adds nothing, and what plays reaches the file.
TEST_F(SoundApiTest, TheSteppedOutputMixesTheBlocksDueAtEachTickIntoItsFile) {
  const std::string path = ::testing::TempDir() + "stepped_" + std::to_string(::getpid()) + ".raw";
  SetSteppedAudioOutput(path.c_str(), nullptr, FakeClock);
  const std::vector<uint8_t> block = WavBlock(48000);
  const QXALAssetDesc desc{"snd_tone", nullptr, 101, 1.0f, 0, 0, 1.0f};
  int32_t asset = -1;
  ASSERT_EQ(QXAL_AssetRegister(&desc, &asset), kQXALOk);
  int32_t group = -1;
  ASSERT_EQ(QXAL_GroupCreate("audiogroup_default", "audiogroup_default.dat", &group), kQXALOk);
  ASSERT_EQ(QXAL_AssetSetData(0, 0, block.data()), kQXALOk);
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  ASSERT_NE(dynamic_cast<ALCdevice_file*>(engine().output_device.get()), nullptr);
  QXALPlayRequest request;
  request.sound = asset;
  int32_t id = -1;
  ASSERT_EQ(QXAL_AudioPlay(&request, &id), kQXALOk);
  const auto file_size = [&] { return std::filesystem::exists(path) ? std::filesystem::file_size(path) : 0u; };
  constexpr uintmax_t kBlockBytes = 480 * 2 * 4;  // 480 stereo frames of 32-bit floats
  const struct {
    int64_t advance_ns;
    uintmax_t blocks;  // in the file after the tick
  } steps[] = {{5'000'000, 0}, {35'000'000, 4}, {20'000'000, 6}, {0, 6}, {35'000'000, 9}, {1'000'000'000, 109}};
  for (const auto& step : steps) {
    fake_now += step.advance_ns;
    ASSERT_EQ(QXAL_Tick(), kQXALOk);
    EXPECT_EQ(file_size(), step.blocks * kBlockBytes) << fake_now;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<float> samples(104 * 480 * 2);
  in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
  const auto loud = std::count_if(samples.begin(), samples.end(), [](float v) { return std::fabs(v) > 0.05f; });
  EXPECT_GT(loud, static_cast<std::ptrdiff_t>(samples.size() * 9 / 10)) << "the tone plays throughout";
  ASSERT_EQ(QXAL_Shutdown(), kQXALOk);
  std::filesystem::remove(path);
}

// Each tick moves the clock on by 250 ms, more than a voice's two queue blocks hold, with no real time
// passing between ticks: a sound decoded while it plays must be decoded block by block as the tick mixes.
// The output must hold oggdec's decoding of the whole sound, without a gap.
TEST_F(SoundApiTest, TheSteppedOutputDecodesASoundWhileItPlaysBeforeEachBlock) {
  const std::string path = ::testing::TempDir() + "stepped_ogg_" + std::to_string(::getpid()) + ".raw";
  SetSteppedAudioOutput(path.c_str(), nullptr, FakeClock);
  int32_t group = -1;
  ASSERT_EQ(QXAL_GroupCreate("audiogroup_default", "audiogroup_default.dat", &group), kQXALOk);
  const int32_t asset = Register("snd_ogg", 102, 0, 0);
  const std::vector<uint8_t> ogg = FileBlock("stereo48.ogg");
  ASSERT_EQ(QXAL_AssetSetData(0, 0, ogg.data()), kQXALOk);
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  QXALPlayRequest request;
  request.sound = asset;
  int32_t id = -1;
  ASSERT_EQ(QXAL_AudioPlay(&request, &id), kQXALOk);
  for (int i = 0; i < 8; ++i) {
    fake_now += 250'000'000;
    ASSERT_EQ(QXAL_Tick(), kQXALOk);
  }
  ASSERT_EQ(QXAL_Shutdown(), kQXALOk);

  std::ifstream out_file(path, std::ios::binary);
  const std::vector<char> out_bytes((std::istreambuf_iterator<char>(out_file)), std::istreambuf_iterator<char>());
  std::vector<float> out(out_bytes.size() / sizeof(float));
  std::memcpy(out.data(), out_bytes.data(), out.size() * sizeof(float));
  std::ifstream ref_file(std::string(ZT_SOUND_FIXTURES) + "/stereo48.ref", std::ios::binary);
  const std::vector<char> ref_bytes((std::istreambuf_iterator<char>(ref_file)), std::istreambuf_iterator<char>());
  std::vector<int16_t> ref(ref_bytes.size() / 2);
  std::memcpy(ref.data(), ref_bytes.data(), ref.size() * 2);
  // The frame the sound ends in is not mixed.
  const size_t frames = ref.size() / 2 - 1;
  ASSERT_GT(frames, 40000u);
  ASSERT_GT(out.size() / 2, frames);
  // The sound's start in the output: the lag whose first 2,000 frames correlate best (normalised).
  size_t lag = 0;
  double best = -1;
  for (size_t l = 0; l + frames <= out.size() / 2 && l < 4800; ++l) {
    double dot = 0, energy = 1e-30;
    for (size_t i = 0; i < 2000; ++i) {
      dot += out[2 * (l + i)] * static_cast<double>(ref[2 * i]);
      energy += static_cast<double>(out[2 * (l + i)]) * out[2 * (l + i)];
    }
    if (dot / std::sqrt(energy) > best) best = dot / std::sqrt(energy), lag = l;
  }
  for (size_t channel = 0; channel < 2; ++channel) {
    double xy = 0, xx = 0;
    for (size_t i = 0; i < frames; ++i) {
      const double x = ref[2 * i + channel] / 32768.0;
      xy += x * out[2 * (lag + i) + channel];
      xx += x * x;
    }
    const double gain = xy / xx;
    double noise = 0;
    for (size_t i = 0; i < frames; ++i) {
      const double e = out[2 * (lag + i) + channel] - gain * ref[2 * i + channel] / 32768.0;
      noise += e * e;
    }
    EXPECT_GT(gain, 0.5) << "channel " << channel << " at frame " << lag;
    EXPECT_GT(10 * std::log10(gain * gain * xx / std::max(noise, 1e-30)), 60.0) << "channel " << channel;
  }
  std::filesystem::remove(path);
}

TEST_F(InstanceRulesTest, PitchClipsPositionsAndAnEndedId) {
  const int32_t id = Play();
  const struct {
    float asked, voice;
  } pitches[] = {{300.0f, 256.0f}, {0.0f, 0.00390625f}, {2.0f, 2.0f}};
  for (const auto& p : pitches) {
    ASSERT_EQ(QXAL_AudioSetPitch(id, p.asked), kQXALOk);
    EXPECT_EQ(VoicePitch(engine(), id), p.voice) << p.asked;
  }
  EXPECT_EQ(QXAL_AudioSetPlaybackPosition(asset_, 100000.0f / 44100.0f), kQXALOutOfRange);
  EXPECT_EQ(QXAL_AudioSetPlaybackPosition(asset_, 1.0f), kQXALOk);

  ASSERT_EQ(QXAL_AudioStopAll(1), kQXALOk);
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  uint8_t flag = 9;
  EXPECT_EQ(QXAL_AudioIsPlaying(id, &flag), kQXALOk);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(QXAL_AudioIsPaused(id, &flag), kQXALUnknownInstance);
}

TEST_F(InstanceRulesTest, AFullVoiceTableGivesWayOnlyToAHigherPriorityAndFadingSoundsFirst) {
  std::vector<int32_t> ids;
  for (int i = 0; i < 128; ++i) ids.push_back(Play(5.0));
  EXPECT_EQ(ids.front(), 400001);
  EXPECT_EQ(ids.back(), 400128);
  EXPECT_EQ(Play(5.0), -1) << "an equal priority takes no voice";
  const int32_t taker = Play(6.0);
  EXPECT_EQ(taker, 400129);
  uint8_t playing = 9;
  EXPECT_EQ(QXAL_AudioIsPlaying(ids[0], &playing), kQXALOk);
  EXPECT_EQ(playing, 0) << "the first of the equals gave its voice";
  EXPECT_EQ(QXAL_AudioIsPlaying(ids[1], &playing), kQXALOk);
  EXPECT_EQ(playing, 1);

  // One pass starts every voice, so that a stop fades instead of ending at once.
  std::vector<float> out(64 * 8);
  MixDevicePass(engine(), *engine().output_device, out.data(), 64, true);
  AdvanceSources(engine(), *engine().output_device, 64);
  ASSERT_EQ(QXAL_AudioStop(ids[70]), kQXALOk);
  int32_t state = 0;
  qxalGetSourcei(engine().voices[70], AL_SOURCE_STATE, &state);
  EXPECT_EQ(state, AL_STOPPING) << "still fading";
  EXPECT_EQ(Play(0.0), 400130) << "a fading sound gives way even to a lower priority";
  EXPECT_EQ(QXAL_AudioIsPlaying(ids[70], &playing), kQXALOk);
  EXPECT_EQ(playing, 0);
  EXPECT_EQ(QXAL_AudioIsPlaying(ids[2], &playing), kQXALOk);
  EXPECT_EQ(playing, 1);
}


// ---- Group loading threads

// Holds a group's loading thread where it logs "Decoding <name>..." while the gate is shut; a thread's destroy
// hook opens the gate before it joins, so that a stop request can be heeded.
struct LoadGate {
  std::mutex lock;
  std::condition_variable changed;
  bool open = true;
  int held = 0;
};
LoadGate gate;

void GateLog(int32_t level, const char* text) {
  CaptureLog(level, text);
  if (std::strncmp(text, "Decoding", 8) != 0) return;
  std::unique_lock guard(gate.lock);
  ++gate.held;
  gate.changed.notify_all();
  gate.changed.wait(guard, [] { return gate.open; });
  --gate.held;
}

void SetGate(bool open) {
  std::lock_guard guard(gate.lock);
  gate.open = open;
  gate.changed.notify_all();
}

void GateDestroy(void* thread) {
  SetGate(true);
  DefaultThreadHooks().destroy(thread);
}

class GroupLoadingTest : public EngineApiTest {
 protected:
  void SetUp() override {
    EngineApiTest::SetUp();
    SetGate(true);
    const QXALLogHooks log{GateLog};
    ASSERT_EQ(QXAL_SetLogHook(&log), kQXALOk);
    QXALThreadHooks threads = DefaultThreadHooks();
    threads.destroy = GateDestroy;
    ASSERT_EQ(QXAL_SetThreadHooks(&threads), kQXALOk);
    int32_t group = -1;
    ASSERT_EQ(QXAL_GroupCreate("audiogroup_default", "", &group), kQXALOk);
  }
  void TearDown() override {
    SetGate(true);
    EngineApiTest::TearDown();
  }
  // True once a loading thread waits at the shut gate.
  static bool Held() {
    std::unique_lock guard(gate.lock);
    return gate.changed.wait_for(guard, std::chrono::seconds(10), [] { return gate.held > 0; });
  }
  int32_t AddGroup(const char* name) {
    int32_t group = -1;
    EXPECT_EQ(QXAL_GroupCreate(name, "", &group), kQXALOk);
    return group;
  }
  // Registers an asset at the next index of its group and hands it its data block.
  int32_t AddAsset(const char* name, int32_t kind, int32_t group, const std::vector<uint8_t>& block) {
    const int32_t index = next_index_[group]++;
    const int32_t id = Register(name, kind, group, index);
    EXPECT_EQ(QXAL_AssetSetData(group, index, block.data()), kQXALOk);
    return id;
  }
  uint32_t State(int32_t group) {
    uint32_t state = 99;
    EXPECT_EQ(QXAL_GroupGetState(group, &state), kQXALOk);
    return state;
  }
  uint32_t Buffer(int32_t asset) { return GetAudioWorld().sounds.assets[static_cast<size_t>(asset)]->al_buffer; }
  size_t ContextBuffers() {
    HostLock lock(engine().hooks, engine().context->mutex);
    return engine().context->buffers.size();
  }
  std::vector<std::string> Lines(const char* part) {
    std::lock_guard guard(log_lines_lock);
    std::vector<std::string> found;
    for (const std::string& line : log_lines)
      if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
  }

  std::map<int32_t, int32_t> next_index_;
  const std::vector<uint8_t> ogg_ = FileBlock("mono44.ogg");
  const std::vector<uint8_t> wav_ = WavBlock(4800);
};

TEST_F(GroupLoadingTest, TheTickAfterTheThreadFinishesReportsTheGroupLoaded) {
  const int32_t music = AddGroup("ag_music");
  const int32_t empty = AddGroup("ag_empty");
  const int32_t decoded = AddAsset("snd_decoded", 103, music, ogg_);
  const int32_t plain = AddAsset("snd_plain", 101, music, wav_);
  ASSERT_EQ(QXAL_Init(0, 0), kQXALOk);
  std::vector<uint8_t> block(8);
  EXPECT_EQ(QXAL_GroupLoad(empty, block.data()), kQXALNotAllowed) << "a group without assets";
  EXPECT_STREQ(QXAL_GetLastError(), "Failed to load audio group\n");
  // Group 0 is loaded from the start and cannot be unloaded; an unknown group reads as nothing.
  double progress = -1;
  EXPECT_EQ(State(0), 2u);
  EXPECT_EQ(QXAL_GroupGetLoadProgress(0, &progress), kQXALOk);
  EXPECT_EQ(progress, 100.0);
  EXPECT_EQ(QXAL_GroupUnload(0), kQXALNotAllowed);
  EXPECT_EQ(QXAL_GroupGetLoadProgress(9, &progress), kQXALOk);
  EXPECT_EQ(progress, 0.0);
  const char* name = nullptr;
  EXPECT_EQ(QXAL_GroupGetName(9, &name), kQXALOk);
  EXPECT_STREQ(name, "<undefined>");

  SetGate(false);
  ASSERT_EQ(QXAL_GroupLoad(music, block.data()), kQXALOk);
  ASSERT_TRUE(Held()) << "the thread decodes while the game thread goes on";
  EXPECT_EQ(QXAL_GroupLoad(music, block.data()), kQXALNotAllowed) << "already loading";
  int32_t loaded = -1;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(QXAL_Tick(), kQXALOk);
  EXPECT_EQ(State(music), 1u);
  EXPECT_EQ(QXAL_GroupPollLoaded(&loaded), kQXALNothingMore);
  EXPECT_EQ(QXAL_GroupGetLoadProgress(music, &progress), kQXALOk);
  EXPECT_EQ(progress, 0.0);

  SetGate(true);
  const auto found = engine().group_loaders.find(music);
  ASSERT_NE(found, engine().group_loaders.end());
  for (int i = 0; i < 2000 && !found->second->Finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(found->second->Finished());
  EXPECT_EQ(Buffer(decoded), 0u) << "buffers reach the assets on the game thread only";
  const size_t made = ContextBuffers();
  {
    std::lock_guard guard(log_lines_lock);
    log_lines.clear();
  }
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  EXPECT_EQ(Lines("Audio group"), std::vector<std::string>{"5 Audio group 1 -> Loaded\n"});
  EXPECT_EQ(State(music), 2u);
  ASSERT_EQ(QXAL_GroupPollLoaded(&loaded), kQXALOk);
  EXPECT_EQ(loaded, music);
  EXPECT_EQ(QXAL_GroupPollLoaded(&loaded), kQXALNothingMore);
  EXPECT_TRUE(engine().group_loaders.empty()) << "the thread is released once the group is loaded";
  EXPECT_NE(Buffer(decoded), 0u);
  EXPECT_NE(Buffer(plain), 0u);
  EXPECT_EQ(ContextBuffers(), made) << "the thread's two buffers, no more";
  EXPECT_EQ(QXAL_GroupGetLoadProgress(music, &progress), kQXALOk);
  EXPECT_EQ(progress, 100.0);
  EXPECT_EQ(QXAL_GroupLoad(music, block.data()), kQXALNotAllowed) << "already loaded";
  QXALPlayRequest request;
  request.sound = plain;
  int32_t id = -1;
  ASSERT_EQ(QXAL_AudioPlay(&request, &id), kQXALOk);
  EXPECT_EQ(id, 400001);
}

TEST_F(GroupLoadingTest, FreeingOrUnregisteringDuringALoadStopsItsThreadAndKeepsNoBuffer) {
  const int32_t freed_group = AddGroup("ag_freed");
  const int32_t kept_group = AddGroup("ag_kept");
  const int32_t first = AddAsset("snd_first", 103, freed_group, ogg_);
  const int32_t second = AddAsset("snd_second", 103, freed_group, ogg_);
  const int32_t decoded = AddAsset("snd_decoded", 103, kept_group, ogg_);
  const int32_t plain = AddAsset("snd_plain", 101, kept_group, wav_);
  ASSERT_EQ(QXAL_Init(0, 0), kQXALOk);
  const size_t before = ContextBuffers();

  // Freed while the thread decodes its first asset: the free joins the thread, which stops before the second.
  std::vector<uint8_t> freed_block(8);
  SetGate(false);
  ASSERT_EQ(QXAL_GroupLoad(freed_group, freed_block.data()), kQXALOk);
  ASSERT_TRUE(Held());
  ASSERT_EQ(QXAL_GroupFree(freed_group), kQXALOk);
  EXPECT_TRUE(engine().group_loaders.empty());
  void* freed = nullptr;
  ASSERT_EQ(QXAL_GroupPollFreedData(&freed), kQXALOk);
  EXPECT_EQ(freed, freed_block.data());
  EXPECT_EQ(Lines("Decoding"), std::vector<std::string>{"4 Decoding snd_first...\n"});
  EXPECT_EQ(ContextBuffers(), before) << "the first asset's buffer went with the thread";
  EXPECT_EQ(Buffer(first), 0u);
  EXPECT_EQ(Buffer(second), 0u);

  // An asset unregistered while its group loads gets no buffer, and the one made for it is deleted.
  std::vector<uint8_t> kept_block(8);
  SetGate(false);
  ASSERT_EQ(QXAL_GroupLoad(kept_group, kept_block.data()), kQXALOk);
  ASSERT_TRUE(Held());
  ASSERT_EQ(QXAL_AssetUnregister(plain), kQXALOk);
  SetGate(true);
  ASSERT_TRUE(TickUntil([&] { return State(kept_group) == 2u; }));
  EXPECT_NE(Buffer(decoded), 0u);
  EXPECT_EQ(GetAudioWorld().sounds.assets[static_cast<size_t>(plain)], nullptr);
  EXPECT_EQ(ContextBuffers(), before + 1) << "only the decoded asset's buffer is left";
}

TEST_F(GroupLoadingTest, AnEngineShutdownStopsALoadAndTheNextEngineLoadsTheGroup) {
  const int32_t music = AddGroup("ag_music");
  const int32_t decoded = AddAsset("snd_decoded", 103, music, ogg_);
  const int32_t plain = AddAsset("snd_plain", 101, music, wav_);
  ASSERT_EQ(QXAL_Init(0, 0), kQXALOk);
  std::vector<uint8_t> block(8);
  SetGate(false);
  ASSERT_EQ(QXAL_GroupLoad(music, block.data()), kQXALOk);
  ASSERT_TRUE(Held());
  ASSERT_EQ(QXAL_Shutdown(), kQXALOk) << "returns: the thread heeded the stop";
  EXPECT_EQ(State(music), 1u) << "still loading: the next engine takes it up";
  void* freed = nullptr;
  EXPECT_EQ(QXAL_GroupPollFreedData(&freed), kQXALNothingMore);

  ASSERT_EQ(QXAL_Init(0, 0), kQXALOk);
  ASSERT_TRUE(TickUntil([&] { return State(music) == 2u; }));
  int32_t loaded = -1;
  ASSERT_EQ(QXAL_GroupPollLoaded(&loaded), kQXALOk);
  EXPECT_EQ(loaded, music);
  EXPECT_NE(Buffer(decoded), 0u);
  EXPECT_NE(Buffer(plain), 0u);
  EXPECT_EQ(Lines("Decoding").size(), 2u) << "decoded once by each engine's thread";
}

// The null device on the fake clock mixes only when the test runs a pass: the fade of a stopped sound ends
// exactly when the test lets it.
TEST_F(GroupLoadingTest, AnUnloadWaitsForTheGroupsFadingSoundAndThenGivesTheBlockBack) {
  const int32_t music = AddGroup("ag_music");
  const int32_t plain = AddAsset("snd_plain", 101, music, wav_);
  ASSERT_EQ(QXAL_Init(0, 0), kQXALOk);
  std::vector<uint8_t> block(8);
  ASSERT_EQ(QXAL_GroupLoad(music, block.data()), kQXALOk);
  ASSERT_TRUE(TickUntil([&] { return State(music) == 2u; }));
  QXALPlayRequest request;
  request.sound = plain;
  request.loop = true;
  int32_t id = -1;
  ASSERT_EQ(QXAL_AudioPlay(&request, &id), kQXALOk);
  ASSERT_GE(id, 400001);
  const uint32_t voice = InstanceSource(*FindSound(engine(), id));
  std::vector<float> out(64 * 8);
  ALCdevice_struct& device = *engine().output_device;
  const auto pass = [&] {
    MixDevicePass(engine(), device, out.data(), 64, true);
    AdvanceSources(engine(), device, 64);
  };
  pass();
  ASSERT_EQ(QXAL_GroupUnload(music), kQXALOk);
  int32_t source_state = 0;
  qxalGetSourcei(voice, AL_SOURCE_STATE, &source_state);
  ASSERT_EQ(source_state, AL_STOPPING) << "the unload faded the sound out";
  void* freed = nullptr;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(QXAL_Tick(), kQXALOk);
    EXPECT_EQ(State(music), 3u);
    EXPECT_EQ(QXAL_GroupPollFreedData(&freed), kQXALNothingMore);
  }
  for (int i = 0; i < 100 && source_state != AL_STOPPED; ++i) {
    pass();
    qxalGetSourcei(voice, AL_SOURCE_STATE, &source_state);
  }
  ASSERT_EQ(source_state, AL_STOPPED);
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  EXPECT_EQ(State(music), 0u);
  ASSERT_EQ(QXAL_GroupPollFreedData(&freed), kQXALOk);
  EXPECT_EQ(freed, block.data());
  EXPECT_EQ(Buffer(plain), 0u);
}

// ---- Streamed tracks of sync groups

// A streamed asset's file head decides its reader in a sync group as in a single play: a WAV file read as
// Ogg Vorbis would fail its decoding task and end the sound as stopped.
TEST_F(SoundApiTest, SyncGroupTracksOfStreamedFilesAreReadAsTheirHeadsSay) {
  int32_t group = -1;
  ASSERT_EQ(QXAL_GroupCreate("audiogroup_default", "", &group), kQXALOk);
  GetAudioWorld().clock = SteadyClockNow;  // decoding threads and the render thread run on real time
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  const struct {
    const char* file;
    bool compressed;
  } rows[] = {{"plain.wav", false}, {"stereo48.ogg", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    const std::string path = std::string(ZT_SOUND_FIXTURES) + "/" + row.file;
    const int32_t asset = Register(row.file, 100, 0, 0, path.c_str());
    int32_t sync = -1, track = -1;
    ASSERT_EQ(QXAL_SyncGroupCreate(0, &sync), kQXALOk);
    ASSERT_EQ(QXAL_SyncGroupAddAsset(sync, asset, &track), kQXALOk);
    {
      std::lock_guard guard(log_lines_lock);
      log_lines.clear();
    }
    ASSERT_EQ(QXAL_SyncGroupPlay(sync), kQXALOk);
    QXALEndedSound ended{};
    ASSERT_TRUE(TickUntil([&] { return QXAL_AudioPollEnded(&ended) == kQXALOk; }));
    EXPECT_EQ(ended.asset_id, asset);
    EXPECT_EQ(ended.was_stopped, 0) << "it played to its end";
    EXPECT_EQ(GetAudioWorld().sounds.assets[static_cast<size_t>(asset)]->compressed, row.compressed);
    std::lock_guard guard(log_lines_lock);
    for (const std::string& line : log_lines) EXPECT_NE(line[0], '2') << line;
  }
}


// Seeking a playing streamed sound restarts its decoding at the new place: the position reads the new place
// at once and goes on from there, not from where the old blocks had got to.
TEST_F(SoundApiTest, SeekingAStreamedSoundRestartsItsDecoding) {
  const std::string path = ::testing::TempDir() + "seek_" + std::to_string(getpid()) + ".wav";
  {
    const std::vector<uint8_t> block = WavBlock(8 * 48000);  // 8 s
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(block.data()) + 4, static_cast<std::streamsize>(block.size() - 4));
  }
  int32_t group = -1;
  ASSERT_EQ(QXAL_GroupCreate("audiogroup_default", "", &group), kQXALOk);
  GetAudioWorld().clock = SteadyClockNow;
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  const int32_t asset = Register("snd_long", 100, 0, 0, path.c_str());
  QXALPlayRequest request;
  request.sound = asset;
  int32_t id = -1;
  ASSERT_EQ(QXAL_AudioPlay(&request, &id), kQXALOk);
  float position = -1;
  ASSERT_TRUE(TickUntil([&] { return QXAL_AudioGetPlaybackPosition(id, &position) == kQXALOk && position > 0.2f; }));
  ASSERT_LT(position, 5.0f);
  ASSERT_EQ(QXAL_AudioSetPlaybackPosition(id, 6.0f), kQXALOk);
  ASSERT_EQ(QXAL_AudioGetPlaybackPosition(id, &position), kQXALOk);
  EXPECT_FLOAT_EQ(position, 6.0f);
  ASSERT_TRUE(TickUntil([&] {
    return QXAL_AudioGetPlaybackPosition(id, &position) == kQXALOk && (position > 6.1f || position < 5.9f);
  }));
  EXPECT_GT(position, 6.1f);
  EXPECT_LT(position, 7.0f);
  ASSERT_EQ(QXAL_AudioStop(id), kQXALOk);
  std::remove(path.c_str());
}

// ---- Damaged streamed files

// Every 37th cut and 1,000 single-bit flips of an Ogg Vorbis and a WAV file, each played as a streamed sound
// at pitch 4. A play either runs to its end, or its decoding task fails: a later tick logs "Error: <text>"
// and ends that sound alone, as stopped. A looping sound plays on throughout.
TEST_F(SoundApiTest, DamagedStreamedFilesEndOnlyTheirOwnSounds) {
  const std::vector<uint8_t> loop_block = WavBlock(48000);
  const int32_t loop_asset = Register("snd_loop", 101, 0, 0);
  int32_t group = -1;
  ASSERT_EQ(QXAL_GroupCreate("audiogroup_default", "", &group), kQXALOk);
  ASSERT_EQ(QXAL_AssetSetData(0, 0, loop_block.data()), kQXALOk);
  GetAudioWorld().clock = SteadyClockNow;
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  QXALPlayRequest request;
  request.sound = loop_asset;
  request.loop = true;
  int32_t loop_id = -1;
  ASSERT_EQ(QXAL_AudioPlay(&request, &loop_id), kQXALOk);
  ASSERT_GE(loop_id, 400001);

  std::vector<std::vector<uint8_t>> files;
  uint32_t seed = 2024;
  for (const char* name : {"stereo48.ogg", "plain.wav"}) {
    std::vector<uint8_t> whole = FileBlock(name);
    whole.erase(whole.begin(), whole.begin() + 4);
    for (size_t n = 0; n < whole.size(); n += 37) files.emplace_back(whole.begin(), whole.begin() + n);
    for (int i = 0; i < 1000; ++i) {
      seed = seed * 1664525u + 1013904223u;
      files.push_back(whole);
      files.back()[(seed >> 8) % whole.size()] ^= static_cast<uint8_t>(1u << (seed & 7));
    }
  }
  const std::string stem = ::testing::TempDir() + "damaged_" + std::to_string(getpid()) + "_";
  std::vector<std::string> paths;
  for (size_t i = 0; i < files.size(); ++i) {
    paths.push_back(stem + std::to_string(i));
    std::ofstream(paths.back(), std::ios::binary)
        .write(reinterpret_cast<const char*>(files[i].data()), static_cast<std::streamsize>(files[i].size()));
  }

  size_t failed = 0, ran_out = 0;
  constexpr size_t kBatch = 100;
  for (size_t first = 0; first < paths.size(); first += kBatch) {
    {
      std::lock_guard guard(log_lines_lock);
      log_lines.clear();
    }
    std::set<int32_t> playing;
    for (size_t i = first; i < std::min(first + kBatch, paths.size()); ++i) {
      const int32_t asset = Register("snd_damaged", 100, 0, 1, paths[i].c_str());
      QXALPlayRequest play;
      play.sound = asset;
      play.pitch = 4.0;
      int32_t id = -1;
      ASSERT_EQ(QXAL_AudioPlay(&play, &id), kQXALOk);
      ASSERT_GE(id, 400001) << paths[i];
      playing.insert(id);
    }
    size_t stopped = 0;
    for (int tick = 0; tick < 4000 && !playing.empty(); ++tick) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_EQ(QXAL_Tick(), kQXALOk);
      QXALEndedSound ended{};
      while (QXAL_AudioPollEnded(&ended) == kQXALOk) {
        ASSERT_NE(ended.sound_id, loop_id);
        ASSERT_EQ(playing.erase(ended.sound_id), 1u) << ended.sound_id;
        (ended.was_stopped ? stopped : ran_out)++;
      }
    }
    ASSERT_TRUE(playing.empty()) << playing.size() << " sounds of the batch from " << first << " never ended";
    // A sound reported ended may still hold its voice until a tick sees its source stopped (a failed task's
    // sound fades out first): the next batch starts once only the looping sound holds one, as a game's next
    // frames would free them.
    auto held_voices = [] {
      size_t held = 0;
      for (const auto& record : GetAudioWorld().engine->instances) held += record && record->active ? 1 : 0;
      return held;
    };
    for (int tick = 0; tick < 4000 && held_voices() > 1; ++tick) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_EQ(QXAL_Tick(), kQXALOk);
      QXALEndedSound ended{};
      while (QXAL_AudioPollEnded(&ended) == kQXALOk) ASSERT_NE(ended.sound_id, loop_id);
    }
    ASSERT_EQ(held_voices(), 1u) << "voices of the batch from " << first << " were never freed";
    size_t errors = 0;
    {
      std::lock_guard guard(log_lines_lock);  // not held across engine calls: the render thread logs too
      for (const std::string& line : log_lines) {
        if (line.rfind("2 Error: ", 0) != 0) continue;
        ++errors;
        EXPECT_GT(line.size(), std::string("2 Error: \n").size()) << "an error without its text";
      }
    }
    // Every sound a failed task ended has its line; a task can also fail after its voice ran dry.
    EXPECT_GE(errors, stopped);
    failed += stopped;
    uint8_t loop_playing = 0;
    ASSERT_EQ(QXAL_AudioIsPlaying(loop_id, &loop_playing), kQXALOk);
    ASSERT_EQ(loop_playing, 1);
  }
  ASSERT_EQ(QXAL_Shutdown(), kQXALOk);  // the looping voice reads loop_block until the engine is gone
  for (const std::string& path : paths) std::remove(path.c_str());
  EXPECT_GT(failed, 0u);
  EXPECT_GT(ran_out, 0u);
  std::printf("%zu damaged files: %zu failed, %zu played to their end\n", paths.size(), failed, ran_out);
}

}  // namespace
}  // namespace zt::testing
