// The listener and emitters, sync groups, buffer sounds, play queues and streams through the flat API on a
// running engine (SDL's dummy target, whose render thread plays in real time).
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "audio_engine/audio_engine.h"
#include "audio_engine/sound_instances.h"
#include "audio_test_support.h"

namespace zt::testing {
namespace {

// A fixture sound file as an archive data block: u32 length, then the file image.
std::vector<uint8_t> FileBlock(const std::string& name) {
  std::ifstream in(std::string(ZT_SOUND_FIXTURES) + "/" + name, std::ios::binary);
  // A missing fixture fails the test without ending it: the image is then empty and the block is
  // just its four length bytes, all zero.
  EXPECT_TRUE(in) << name;
  const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> block(4);
  const uint32_t size = static_cast<uint32_t>(image.size());
  // The length is copied in the machine's own byte order and counts the file image only, so a
  // 1,000-byte file gives a block of 1,004 bytes.
  std::memcpy(block.data(), &size, 4);
  block.insert(block.end(), image.begin(), image.end());
  return block;
}

// Matches a whole line, including the leading level digit and the closing newline. It searches
// everything logged since log_lines was last cleared, so a test that expects a line to be absent,
// or expects a repeat, must clear the log first.
bool Logged(const std::string& line) {
  for (const std::string& logged : log_lines)
    if (logged == line) return true;
  return false;
}

// Fixture for tests that drive the flat API and then look into the engine behind it. Two clocks
// are in play: the fake clock moves only when a test or TickUntil advances it, while the render
// thread plays in real time. The tone blocks are members, so the bytes handed over by
// StartWithTones stay alive for the whole test.
class PositionalApiTest : public EngineApiTest {
 protected:
  // Group 0 with the tone (asset 0) and its negation (asset 1), and group 1 (unloaded) with the tone again
  // (asset 2); then the engine starts.
  void StartWithTones() {
    // Groups and assets take their ids from the order of registration, and the tests rely on this:
    // groups 0 and 1, assets 0, 1 and 2. An ASSERT here leaves only this helper, so the calling
    // test would carry on.
    int32_t id = -1;
    ASSERT_EQ(QXAL_GroupCreate("audiogroup_default", "", &id), kQXALOk);
    ASSERT_EQ(QXAL_GroupCreate("ag_other", "ag_other.dat", &id), kQXALOk);
    // The fifth and sixth values are the group and the index within that group; they match the
    // pairs passed to QXAL_AssetSetData below. So snd_elsewhere, with 1 and 0, gets its data
    // through group 1, index 0.
    const QXALAssetDesc tone{"snd_tone", nullptr, 101, 1.0f, 0, 0, 0.5f};
    const QXALAssetDesc negated{"snd_negated", nullptr, 101, 1.0f, 0, 1, 0.5f};
    const QXALAssetDesc elsewhere{"snd_elsewhere", nullptr, 101, 1.0f, 1, 0, 0.5f};
    for (const QXALAssetDesc* desc : {&tone, &negated, &elsewhere}) ASSERT_EQ(QXAL_AssetRegister(desc, &id), kQXALOk);
    ASSERT_EQ(QXAL_AssetSetData(0, 0, tone_.data()), kQXALOk);
    ASSERT_EQ(QXAL_AssetSetData(0, 1, negated_.data()), kQXALOk);
    ASSERT_EQ(QXAL_AssetSetData(1, 0, tone_.data()), kQXALOk);
    ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  }
  // A refused play still returns kQXALOk and writes -1 as the id, so callers have to check the id.
  // The start value of -2 tells a refusal from an output that was not written at all. Sounds that
  // do start have ids from 400001.
  int32_t Play(const QXALPlayRequest& request) {
    int32_t id = -2;
    EXPECT_EQ(QXAL_AudioPlay(&request, &id), kQXALOk);
    return id;
  }
  // Kind 2 is the request that plays on an emitter and takes its position, falloff and gain from
  // there. The emitter index is passed on unchecked, so tests can also use it with freed or
  // unknown emitters.
  int32_t PlayOn(int32_t emitter, int32_t sound = 0) {
    QXALPlayRequest request;
    request.kind = 2;
    request.sound = sound;
    request.emitter = emitter;
    return Play(request);
  }
  // Call this only for a sound that still has an instance, since the result is a reference to its
  // source. A failed EXPECT reports the missing instance but does not stop the function.
  ALsource& SourceOf(int32_t sound_id) {
    SoundInstanceRecord* instance = FindInstance(engine(), sound_id);
    EXPECT_NE(instance, nullptr);
    return *engine().context->FindSource(InstanceSource(*instance));
  }
  // Records stay in the list after their sound ends and are used again, so the size of the list
  // says nothing about what is playing; only the active flag does.
  int32_t ActiveInstances() {
    int32_t n = 0;
    for (auto& instance : engine().instances) n += instance->active ? 1 : 0;
    return n;
  }
  // Ticks on real time until done() or about two seconds have passed.
  template <class Done>
  bool TickUntil(Done done) {
    // 400 turns of 5 ms make the two seconds, and the fake clock moves by the same 5 ms per turn
    // to keep roughly level with the render thread. The condition is tested before each sleep, so
    // one that already holds costs no tick, and once more after the last tick. It may have side
    // effects, such as taking events, because it is not called again after returning true.
    for (int i = 0; i < 400; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      fake_now += 5'000'000;
      QXAL_Tick();
    }
    return done();
  }

  std::vector<uint8_t> tone_ = FileBlock("tone.wav");
  std::vector<uint8_t> negated_ = FileBlock("tone_neg.wav");
};

// ---- Listener and emitters

TEST_F(PositionalApiTest, ListenerCallsNeedTheEngineAndIndexZero) {
  QXALListenerData data{};
  float gain = 0;
  EXPECT_EQ(QXAL_ListenerSetPosition(0, 1, 2, 3), kQXALMissing);
  EXPECT_STREQ(QXAL_GetLastError(), "Audio listener has not been initialised\n");
  EXPECT_EQ(QXAL_ListenerGetGain(1, &gain), kQXALMissing) << "no listener is reported before a wrong index";
  QXALListenerInfo info{};
  ASSERT_EQ(QXAL_ListenerGetInfo(0, &info), kQXALOk) << "needs no listener";
  EXPECT_STREQ(info.name, "default");
  EXPECT_EQ(info.mask, 1u);
  EXPECT_EQ(info.index, 0);
  EXPECT_EQ(QXAL_ListenerGetInfo(-1, &info), kQXALUnknownHandle);

  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  // All six calls run, in order, while the list is built, before the loop body is entered. Each
  // return code is therefore checked on its own, but the error text seen in the loop is the one
  // left by the last call.
  for (const int32_t code : {QXAL_ListenerSetPosition(1, 0, 0, 0), QXAL_ListenerSetVelocity(1, 0, 0, 0),
                             QXAL_ListenerSetOrientation(1, 0, 0, 1, 0, 1, 0), QXAL_ListenerGetData(1, &data),
                             QXAL_ListenerSetGain(1, 1.0f), QXAL_ListenerGetGain(1, &gain)}) {
    EXPECT_EQ(code, kQXALUnknownHandle);
    EXPECT_STREQ(QXAL_GetLastError(), "Index did not map to an existing audio listener\n");
  }
  EXPECT_EQ(QXAL_ListenerGetData(0, nullptr), kQXALNullArgument);

  ASSERT_EQ(QXAL_ListenerSetPosition(0, 1, 2, 3), kQXALOk);
  ASSERT_EQ(QXAL_ListenerSetVelocity(0, 4, 5, 6), kQXALOk);
  ASSERT_EQ(QXAL_ListenerSetOrientation(0, 0, 0, -1, 0, -1, 0), kQXALOk);
  ASSERT_EQ(QXAL_ListenerSetGain(0, -2.0f), kQXALOk);
  ASSERT_EQ(QXAL_ListenerGetData(0, &data), kQXALOk);
  // The order is position, velocity, forward and up, three floats each. The comparison is by
  // bytes, so it also pins the layout: the twelve floats must lie together from the start of the
  // struct with no padding between them.
  const float expected[12] = {1, 2, 3, 4, 5, 6, 0, 0, -1, 0, -1, 0};
  EXPECT_EQ(std::memcmp(&data, expected, sizeof expected), 0);
  EXPECT_EQ(QXAL_ListenerGetGain(0, &gain), kQXALOk);
  EXPECT_EQ(gain, 0.0f) << "a negative gain is raised to 0";
  EXPECT_NE(engine().context->listener_position[0], 1.0f) << "the context follows at the next tick";
  // Listener setters only store their values; the tick carries them into the context that the
  // mixer reads. A getter therefore shows a new position earlier than the context does.
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  EXPECT_EQ(engine().context->listener_position[2], 3.0f);
  EXPECT_EQ(engine().context->listener_up[1], -1.0f);
  int32_t count = 0;
  EXPECT_EQ(QXAL_ListenerGetCount(&count), kQXALOk);
  EXPECT_EQ(count, 1);
}

// Emitter indices are slots: with 0, 1 and 2 made and 1 freed, the next emitter takes 1 again.
// Position, falloff and pitch are first moved off their defaults, so a slot handed out without
// being reset would show the old values.
TEST_F(PositionalApiTest, FreedEmittersAreReusedWithTheirDefaults) {
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  int32_t e[4] = {-1, -1, -1, -1};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(QXAL_EmitterCreate(&e[i]), kQXALOk);
  EXPECT_EQ(e[2], 2);
  ASSERT_EQ(QXAL_EmitterSetPosition(1, 5, 6, 7), kQXALOk);
  ASSERT_EQ(QXAL_EmitterSetFalloff(1, 1, 2, 3), kQXALOk);
  ASSERT_EQ(QXAL_EmitterSetPitch(1, 2.0), kQXALOk);
  ASSERT_EQ(QXAL_EmitterFree(1), kQXALOk);
  EXPECT_EQ(QXAL_EmitterFree(1), kQXALUnknownHandle);
  EXPECT_STREQ(QXAL_GetLastError(), "Index did not map to an existing audio emitter\n");
  uint8_t exists = 9;
  EXPECT_EQ(QXAL_EmitterExists(1, &exists), kQXALOk);
  EXPECT_EQ(exists, 0);
  ASSERT_EQ(QXAL_EmitterCreate(&e[3]), kQXALOk);
  EXPECT_EQ(e[3], 1);
  const Emitter& reused = *GetAudioWorld().sounds.emitters[1];
  EXPECT_EQ(reused.reference_distance, 100.0f);
  EXPECT_EQ(reused.max_distance, 100000.0f);
  EXPECT_EQ(reused.falloff_factor, 1.0f);
  float position[3] = {9, 9, 9}, pitch = 0;
  EXPECT_EQ(QXAL_EmitterGetPosition(1, position), kQXALOk);
  EXPECT_EQ(position[0] + position[1] + position[2], 0.0f);
  EXPECT_EQ(QXAL_EmitterGetPitch(1, &pitch), kQXALOk);
  EXPECT_EQ(pitch, 1.0f);
  int32_t bus = -1;
  EXPECT_EQ(QXAL_EmitterGetBus(1, &bus), kQXALOk);
  EXPECT_EQ(bus, engine().bus_manager->main_bus().GetId());

  // The live emitters are 0 to 2, so these lie below and above the range. The existence query
  // answers 0 with kQXALOk for a bad index, whereas a setter returns kQXALUnknownHandle.
  for (const int32_t index : {-7, -1, 4, 1000}) {
    exists = 9;
    EXPECT_EQ(QXAL_EmitterExists(index, &exists), kQXALOk);
    EXPECT_EQ(exists, 0) << index;
    EXPECT_EQ(QXAL_EmitterSetPosition(index, 0, 0, 0), kQXALUnknownHandle) << index;
  }
  float gain = 9;
  // Both arguments are out of range: the gain is raised to 0 and a negative time acts as no ramp.
  // This also sets the starting point for the next step, where 50 ms of a 100 ms ramp from 0 to 1
  // must give 0.5.
  ASSERT_EQ(QXAL_EmitterSetGain(0, -1, -5), kQXALOk);
  EXPECT_EQ(QXAL_EmitterGetGain(0, &gain), kQXALOk);
  EXPECT_EQ(gain, 0.0f) << "set at once";
  ASSERT_EQ(QXAL_EmitterSetGain(0, 1.0, 100), kQXALOk);
  fake_now += 50'000'000;
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  EXPECT_EQ(QXAL_EmitterGetGain(0, &gain), kQXALOk);
  EXPECT_NEAR(gain, 0.5f, 1e-6) << "half way along its ramp";
}

// One looping voice keeps playing on the emitter, so the effect of each setter can be read from
// its source. Position reaches the source at the next tick; falloff, gain, pitch, listener mask
// and bus reach it within the call itself.
TEST_F(PositionalApiTest, EmitterChangesReachTheVoicesPlayingOnIt) {
  StartWithTones();
  int32_t e = -1;
  ASSERT_EQ(QXAL_EmitterCreate(&e), kQXALOk);
  ASSERT_EQ(QXAL_EmitterSetPosition(e, 100, 0, 0), kQXALOk);
  QXALPlayRequest loop_request;
  loop_request.kind = 2;
  loop_request.sound = 0;
  loop_request.emitter = e;
  loop_request.loop = true;
  const int32_t id = Play(loop_request);
  ASSERT_GE(id, 400001);
  ALsource& source = SourceOf(id);
  EXPECT_EQ(source.position[0], 100.0f) << "configured from the emitter";
  EXPECT_EQ(source.relative, 0);

  ASSERT_EQ(QXAL_EmitterSetPosition(e, -3, 4, 5), kQXALOk);
  EXPECT_EQ(source.position[0], 100.0f) << "the tick moves the voices";
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  EXPECT_EQ(source.position[0], -3.0f);
  EXPECT_EQ(source.position[2], 5.0f);

  ASSERT_EQ(QXAL_EmitterSetFalloff(e, 1, 10, 2), kQXALOk);
  EXPECT_EQ(source.reference_distance, 1.0f);
  EXPECT_EQ(source.max_distance, 10.0f);
  EXPECT_EQ(source.rolloff_factor, 2.0f);
  ASSERT_EQ(QXAL_EmitterSetGain(e, 0.25, 0), kQXALOk);
  EXPECT_EQ(source.target_gain, 0.25f);

  log_lines.clear();
  ASSERT_EQ(QXAL_EmitterSetPitch(e, 0), kQXALOk);
  float pitch = 9;
  EXPECT_EQ(QXAL_EmitterGetPitch(e, &pitch), kQXALOk);
  EXPECT_EQ(pitch, 0.0f) << "the smallest normal double is stored as a float 0";
  // The emitter keeps the pitch as requested, but the source has a floor of 1/256, or 0.00390625,
  // which the log prints to six decimals as 0.003906. The two values can therefore differ.
  EXPECT_EQ(source.pitch, 0.00390625f);
  EXPECT_TRUE(Logged("3 Warning: Source pitch was clipped to 0.003906\n"));
  EXPECT_FALSE(Logged("4 Note: Compressed sounds have a lower pitch limit than uncompressed sounds\n"));

  ASSERT_EQ(QXAL_EmitterSetListenerMask(e, 6), kQXALOk);
  EXPECT_EQ(source.listener_mask, 6u);
  uint32_t mask = 0;
  EXPECT_EQ(QXAL_AudioGetListenerMask(id, &mask), kQXALOk);
  EXPECT_EQ(mask, 6u);

  int32_t made = -1;
  ASSERT_EQ(QXAL_BusCreate(&made), kQXALOk);
  AudioBus* bus = engine().bus_manager->FindBus(made);
  ASSERT_NE(bus, nullptr);
  // The bad id is tried first to show that a failed call returns an error; the valid bus set
  // afterwards must then reach the emitter, the source and the bus's own list.
  EXPECT_EQ(QXAL_EmitterSetBus(e, 12345), kQXALUnknownHandle);
  EXPECT_STREQ(QXAL_GetLastError(), "Handle did not map to an existing audio bus\n");
  ASSERT_EQ(QXAL_EmitterSetBus(e, bus->GetId()), kQXALOk);
  EXPECT_EQ(source.bus, bus);
  int32_t bus_id = -1;
  EXPECT_EQ(QXAL_EmitterGetBus(e, &bus_id), kQXALOk);
  EXPECT_EQ(bus_id, bus->GetId());
  int32_t listed[2] = {-1, -1};
  EXPECT_EQ(QXAL_BusGetEmitters(made, listed, 2), kQXALOk);
  EXPECT_EQ(listed[0], e);
  // Freeing the bus hands the emitter, and the voice playing on it, to the main bus.
  ASSERT_EQ(QXAL_BusFree(made), kQXALOk);
  AudioBus& main_bus = engine().bus_manager->main_bus();
  EXPECT_EQ(source.bus, &main_bus);
  EXPECT_EQ(QXAL_EmitterGetBus(e, &bus_id), kQXALOk);
  EXPECT_EQ(bus_id, main_bus.GetId());

  // A new default mask reaches emitters made later only.
  ASSERT_EQ(QXAL_EngineSetListenerMask(12), kQXALOk);
  EXPECT_EQ(QXAL_EmitterGetListenerMask(e, &mask), kQXALOk);
  EXPECT_EQ(mask, 6u);
  int32_t later = -1;
  ASSERT_EQ(QXAL_EmitterCreate(&later), kQXALOk);
  EXPECT_EQ(QXAL_EmitterGetListenerMask(later, &mask), kQXALOk);
  EXPECT_EQ(mask, 12u);

  // Freeing the emitter stops its sound at once and hands it back to the main bus.
  ASSERT_EQ(QXAL_EmitterFree(e), kQXALOk);
  uint8_t playing = 1;
  EXPECT_EQ(QXAL_AudioIsPlaying(id, &playing), kQXALOk);
  EXPECT_EQ(playing, 0);
  // The count sizes the array for the listing that follows. The freed emitter must be missing from
  // it and the one made later must appear exactly once.
  int32_t on_main = -1;
  EXPECT_EQ(QXAL_BusGetNumEmitters(main_bus.GetId(), &on_main), kQXALOk);
  std::vector<int32_t> indices(static_cast<size_t>(on_main), -1);
  EXPECT_EQ(QXAL_BusGetEmitters(main_bus.GetId(), indices.data(), on_main), kQXALOk);
  EXPECT_EQ(std::count(indices.begin(), indices.end(), e), 0) << "a freed emitter is not listed";
  EXPECT_EQ(std::count(indices.begin(), indices.end(), later), 1);
  // The sound already counts as not playing when the emitter is freed, but its ended notice is
  // polled after a tick. The notice is marked as stopped, because a looping sound did not run out.
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  QXALEndedSound ended{};
  ASSERT_EQ(QXAL_AudioPollEnded(&ended), kQXALOk);
  EXPECT_EQ(ended.sound_id, id);
  EXPECT_EQ(ended.was_stopped, 1);
  // The two refusals differ. Emitter 0 still has a slot, which is inactive, while no slot was ever
  // made for index 7, so the log line tells a freed emitter from an unknown one.
  EXPECT_EQ(PlayOn(e), -1) << "a freed emitter cannot be played on";
  EXPECT_TRUE(Logged("2 Error: Emitter 0 is inactive\n"));
  EXPECT_EQ(PlayOn(7), -1);
  EXPECT_TRUE(Logged("2 Error: No emitter found for index 7\n"));
}

// An emitter's list of instances holds null entries: releasing an instance clears its slot and
// leaves the size alone, and the next play fills the gap. Code that walks the list has to expect
// null. The wait is needed because a stop through QXAL_AudioStop may take some ticks before the
// record is released.
TEST_F(PositionalApiTest, AnEndedInstanceLeavesItsEmittersListForTheNextOne) {
  StartWithTones();
  int32_t e = -1;
  ASSERT_EQ(QXAL_EmitterCreate(&e), kQXALOk);
  const int32_t first = PlayOn(e);
  ASSERT_EQ(QXAL_AudioStop(first), kQXALOk);
  ASSERT_TRUE(TickUntil([&] { return ActiveInstances() == 0; }));
  const Emitter& emitter = *GetAudioWorld().sounds.emitters[static_cast<size_t>(e)];
  ASSERT_EQ(emitter.instances.size(), 1u);
  EXPECT_EQ(emitter.instances[0], nullptr) << "the released instance left its slot";
  const int32_t second = PlayOn(e);
  ASSERT_EQ(emitter.instances.size(), 1u) << "the empty slot is reused";
  EXPECT_EQ(emitter.instances[0], FindInstance(engine(), second));
}

// ---- Sync groups

TEST_F(PositionalApiTest, SyncGroupStatesAndTheirMisuse) {
  StartWithTones();
  int32_t group = -1, track = -1;
  ASSERT_EQ(QXAL_SyncGroupCreate(0, &group), kQXALOk);
  uint8_t playing = 9, paused = 9;
  // Calls made in the wrong state return kQXALOk and only log an error, so each misuse below is
  // recognised by its log line and by the state staying as it was. Bad indices are different and
  // do return an error code.
  ASSERT_EQ(QXAL_SyncGroupPlay(group), kQXALOk);
  EXPECT_TRUE(Logged("2 Error: Cannot play a sync group that contains no tracks\n"));
  EXPECT_EQ(QXAL_SyncGroupIsPlaying(group, &playing), kQXALOk);
  EXPECT_EQ(playing, 0);

  ASSERT_EQ(QXAL_SyncGroupAddAsset(group, 0, &track), kQXALOk);
  EXPECT_EQ(track, 0);
  ASSERT_EQ(QXAL_SyncGroupAddAsset(group, 1, &track), kQXALOk);
  EXPECT_EQ(track, 1);
  EXPECT_EQ(QXAL_SyncGroupPause(group), kQXALOk) << "misuse is logged, not returned";
  EXPECT_TRUE(Logged("2 Error: Cannot pause a sync group that isn't playing\n"));
  float position = 9;
  EXPECT_EQ(QXAL_SyncGroupGetPosition(group, &position), kQXALOk);
  EXPECT_EQ(position, 0.0f);

  ASSERT_EQ(QXAL_SyncGroupPlay(group), kQXALOk);
  // The reference stays on the group's slot for the rest of the test. The states seen through it
  // are 0 when stopped, 1 when playing and 3 while a fading stop is under way.
  const SyncGroup& g = *engine().GetSyncGroupSlot(group);
  ASSERT_EQ(g.state, 1);
  ASSERT_EQ(g.source_names.size(), 2u);
  // The link is what holds the tracks together: the second source names the first as the one it
  // follows. Before the play, no source names exist to look up.
  int32_t linked = 0;
  qxalGetSourcei(g.source_names[1], AL_LINKED_SOURCE, &linked);
  EXPECT_EQ(linked, static_cast<int32_t>(g.source_names[0])) << "the second voice follows the first";
  ASSERT_EQ(QXAL_SyncGroupResume(group), kQXALOk);
  EXPECT_TRUE(Logged("2 Error: Cannot resume a sync group that isn't paused\n"));
  ASSERT_EQ(QXAL_SyncGroupPlay(group), kQXALOk);
  EXPECT_TRUE(Logged("2 Error: Cannot play a sync group that isn't stopped\n"));
  // The index written is 1, that of the last existing track, although the call added nothing. The
  // value alone therefore does not prove that an asset was added.
  int32_t added = -1;
  ASSERT_EQ(QXAL_SyncGroupAddAsset(group, 0, &added), kQXALOk);
  EXPECT_TRUE(Logged("2 Error: Cannot add assets to a sync group that isn't stopped\n"));
  EXPECT_EQ(added, 1) << "no track was added";

  ASSERT_EQ(QXAL_SyncGroupPause(group), kQXALOk);
  EXPECT_EQ(QXAL_SyncGroupIsPlaying(group, &playing), kQXALOk);
  EXPECT_EQ(QXAL_SyncGroupIsPaused(group, &paused), kQXALOk);
  // A paused group still counts as playing, so both flags are 1. To learn whether it can be heard,
  // a caller has to ask for both.
  EXPECT_EQ(playing, 1);
  EXPECT_EQ(paused, 1);
  ASSERT_EQ(QXAL_SyncGroupResume(group), kQXALOk);
  EXPECT_EQ(QXAL_SyncGroupIsPaused(group, &paused), kQXALOk);
  EXPECT_EQ(paused, 0);
  ASSERT_EQ(QXAL_AudioPauseAll(), kQXALOk);
  EXPECT_EQ(QXAL_SyncGroupIsPaused(group, &paused), kQXALOk);
  EXPECT_EQ(paused, 1) << "pausing everything pauses the groups";
  ASSERT_EQ(QXAL_AudioResumeAll(), kQXALOk);
  EXPECT_EQ(QXAL_SyncGroupIsPaused(group, &paused), kQXALOk);
  EXPECT_EQ(paused, 0);

  // Let the pair get under way, then a fading stop: the group waits in state 3 for the fade.
  ASSERT_TRUE(TickUntil([&] {
    // The render thread brings the voice to AL_PLAYING in its own time, so the state has to be
    // waited for. The stop below is meant to fade voices that are under way, which is what puts
    // the group into state 3.
    int32_t state = 0;
    qxalGetSourcei(g.source_names[0], AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
  }));
  ASSERT_EQ(QXAL_SyncGroupStop(group), kQXALOk);
  EXPECT_EQ(g.state, 3);
  ASSERT_EQ(QXAL_SyncGroupPlay(group), kQXALOk) << "playing while stopping restarts";
  EXPECT_EQ(g.state, 1);
  // The count would be four if the fading pair were still held beside the new one. Restarting must
  // release the old instances before it takes voices for the tracks again.
  EXPECT_EQ(ActiveInstances(), 2) << "the faded voices were stopped at once and taken again";
  ASSERT_TRUE(TickUntil([&] { return g.state == 0; })) << "the half-second tones end and the group with them";
  EXPECT_EQ(QXAL_SyncGroupIsPlaying(group, &playing), kQXALOk);
  EXPECT_EQ(playing, 0);
  EXPECT_EQ(ActiveInstances(), 0);
  EXPECT_EQ(g.tracks[0].instance, nullptr);
  EXPECT_EQ(g.tracks[0].asset_id, 0) << "the tracks stay for the next play";

  // Three ended notices for the first play (two stopped) and two that ran out.
  QXALEndedSound ended{};
  int32_t stopped = 0, ran_out = 0;
  while (QXAL_AudioPollEnded(&ended) == kQXALOk) (ended.was_stopped ? stopped : ran_out)++;
  // Two tracks played twice give four notices: the pair cut off by the restart counts as stopped,
  // and the pair that reached its end as run out.
  EXPECT_EQ(stopped, 2);
  EXPECT_EQ(ran_out, 2);
}

// The failure is placed at the third track. Assets 0 and 1 belong to the loaded default group, so
// they take voices before asset 2 is refused, and the play must undo what they did: no active
// instance, no source names, no links and no ended notices.
TEST_F(PositionalApiTest, AFailedSyncGroupPlayLeavesNoVoiceTaken) {
  StartWithTones();
  uint32_t state = 9;
  // An asset can be added only while its group is loaded, so group 1 is loaded first and unloaded
  // once the track is in place. Loading runs on a thread of its own, hence the wait.
  ASSERT_EQ(QXAL_GroupLoad(1, tone_.data()), kQXALOk);
  ASSERT_TRUE(TickUntil([&] { return QXAL_GroupGetState(1, &state) == kQXALOk && state == kGroupLoaded; }))
      << "the group's loading thread finished";
  int32_t group = -1, track = -1;
  ASSERT_EQ(QXAL_SyncGroupCreate(1, &group), kQXALOk);
  for (const int32_t asset : {0, 1, 2}) ASSERT_EQ(QXAL_SyncGroupAddAsset(group, asset, &track), kQXALOk);
  ASSERT_EQ(QXAL_GroupUnload(1), kQXALOk);
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  ASSERT_EQ(QXAL_GroupGetState(1, &state), kQXALOk);
  ASSERT_EQ(state, kGroupUnloaded);

  ASSERT_EQ(QXAL_SyncGroupPlay(group), kQXALOk);
  EXPECT_TRUE(Logged("2 Error: Audio group for snd_elsewhere (1) is not loaded\n"));
  EXPECT_TRUE(Logged("2 Error: Failed to play sync group - playback configuration was invalid\n"));
  const SyncGroup& g = *engine().GetSyncGroupSlot(group);
  EXPECT_EQ(g.state, 0);
  EXPECT_TRUE(g.source_names.empty());
  EXPECT_EQ(ActiveInstances(), 0);
  // Every voice is checked rather than only the two that were taken. AL_STARTING is ruled out
  // along with AL_PLAYING because such a voice would soon be heard, and -1 is the value of a
  // source that follows no other.
  for (const uint32_t voice : engine().voices) {
    int32_t source_state = 0, linked = 0;
    qxalGetSourcei(voice, AL_SOURCE_STATE, &source_state);
    qxalGetSourcei(voice, AL_LINKED_SOURCE, &linked);
    EXPECT_NE(source_state, AL_PLAYING);
    EXPECT_NE(source_state, AL_STARTING);
    EXPECT_EQ(linked, -1) << "voice " << voice;
  }
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  QXALEndedSound ended{};
  EXPECT_EQ(QXAL_AudioPollEnded(&ended), kQXALNothingMore) << "no notice for a play that never started";
  // The voices the first tracks had taken are free for the next play.
  QXALPlayRequest request;
  request.sound = 0;
  EXPECT_GE(Play(request), 400001);
  EXPECT_EQ(engine().instances.size(), 2u) << "the two records the first tracks took are reused";
}

// Sync group indices are reused like emitter indices: 0, 1 and 2 are made, 1 is freed, and the
// next group gets 1. Adding an asset then fails in different ways for an unloaded audio group, an
// unknown asset and an unknown sync group, each with its own text.
TEST_F(PositionalApiTest, SyncGroupSlotsAndAddChecks) {
  StartWithTones();
  int32_t groups[4] = {};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(QXAL_SyncGroupCreate(0, &groups[i]), kQXALOk);
  ASSERT_EQ(QXAL_SyncGroupFree(1), kQXALOk);
  EXPECT_EQ(QXAL_SyncGroupFree(1), kQXALUnknownHandle);
  EXPECT_STREQ(QXAL_GetLastError(), "Index did not map to an existing audio sync group\n");
  ASSERT_EQ(QXAL_SyncGroupCreate(0, &groups[3]), kQXALOk);
  EXPECT_EQ(groups[3], 1);
  int32_t track = -1;
  uint8_t flag = 0;
  EXPECT_EQ(QXAL_SyncGroupAddAsset(0, 2, &track), kQXALNotAllowed);
  EXPECT_STREQ(QXAL_GetLastError(), "Audio group for asset has not been loaded\n");
  EXPECT_EQ(QXAL_SyncGroupAddAsset(0, 77, &track), kQXALUnknownHandle);
  EXPECT_STREQ(QXAL_GetLastError(), "Index did not map to an existing audio asset\n");
  EXPECT_EQ(QXAL_SyncGroupAddAsset(9, 0, &track), kQXALUnknownHandle);
  EXPECT_STREQ(QXAL_GetLastError(), "Index did not map to an existing audio sync group\n");
  EXPECT_EQ(QXAL_SyncGroupAddAsset(0, 0, nullptr), kQXALNullArgument);
  // Slots 0 to 2 exist at this point, so 3 is the first index past the end.
  for (const int32_t index : {-1, 3, 99}) {
    EXPECT_EQ(QXAL_SyncGroupPlay(index), kQXALUnknownHandle) << index;
    EXPECT_EQ(QXAL_SyncGroupIsPaused(index, &flag), kQXALUnknownHandle) << index;
  }
  // Freeing a playing group stops its voices.
  ASSERT_EQ(QXAL_SyncGroupAddAsset(0, 0, &track), kQXALOk);
  ASSERT_EQ(QXAL_SyncGroupPlay(0), kQXALOk);
  EXPECT_EQ(ActiveInstances(), 1);
  ASSERT_EQ(QXAL_SyncGroupFree(0), kQXALOk);
  EXPECT_EQ(ActiveInstances(), 0);
}

// ---- Buffer sounds and play queues

TEST_F(PositionalApiTest, BufferSoundsPlayTheCallersBytes) {
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  // The ten extra bytes make room for the offset of 10 used below, and 128 is silence in unsigned
  // 8-bit samples. The buffer points straight into this vector, so it must not be resized or
  // destroyed while the sound exists.
  std::vector<uint8_t> bytes(44100 + 10, 128);
  int32_t id = -1;
  // The arguments after the data are the caller's own id, the format, rate, offset, length and
  // channel setting. Format 1 with channel setting 1 is stereo 8-bit, two bytes a frame, so 44,100
  // bytes are 22,050 frames, or one second at 22,050 Hz.
  ASSERT_EQ(QXAL_BufferSoundCreate(bytes.data(), 7, 1, 22050, 10, 44100, 1, &id), kQXALOk);
  EXPECT_EQ(id, 100000);
  const char* name = nullptr;
  float length = 0;
  EXPECT_EQ(QXAL_AudioGetName(id, &name), kQXALOk);
  EXPECT_STREQ(name, "buffer sound: 100000");
  EXPECT_EQ(QXAL_AudioGetLength(id, &length), kQXALOk);
  EXPECT_EQ(length, 1.0f) << "stereo 8-bit: 22,050 frames";
  const SoundAsset& asset = *FindAnyAsset(id);
  const ALbuffer* buffer = engine().context->FindBuffer(asset.al_buffer);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->format, static_cast<uint32_t>(AL_FORMAT_STEREO8));
  EXPECT_EQ(buffer->data, bytes.data() + 10) << "not copied";

  QXALPlayRequest request;
  request.sound = id;
  // Looping keeps the sound from running out by itself, so when it is found not playing, the free
  // must have stopped it.
  request.loop = true;
  const int32_t sound = Play(request);
  EXPECT_GE(sound, 400001);
  int32_t user = -1;
  ASSERT_EQ(QXAL_BufferSoundFree(id, &user), kQXALOk);
  EXPECT_EQ(user, 7);
  uint8_t playing = 1;
  EXPECT_EQ(QXAL_AudioIsPlaying(sound, &playing), kQXALOk);
  EXPECT_EQ(playing, 0) << "freeing stops its sounds";
  EXPECT_EQ(QXAL_BufferSoundFree(id, &user), kQXALUnknownHandle);
  EXPECT_STREQ(QXAL_GetLastError(), "Index did not map to an existing buffer sound\n");
  ASSERT_EQ(QXAL_BufferSoundCreate(bytes.data(), 8, 2, 22050, 0, 44100, 0, &id), kQXALOk);
  EXPECT_EQ(id, 100000) << "the freed slot is reused";
  EXPECT_EQ(QXAL_AudioGetLength(id, &length), kQXALOk);
  EXPECT_EQ(length, 1.0f) << "mono 16-bit: 22,050 frames";

  // Lengths that are not whole frames are refused and leave no record.
  const size_t buffers_before = engine().context->buffers.size();
  // Each row holds format, channel setting and length. Mono 16-bit and stereo 8-bit have two-byte
  // frames, so 44,099 leaves one byte over; stereo 16-bit has four-byte frames, so 44,102 leaves
  // two. The last row is a length of zero, which is refused as well.
  for (const auto& [format, channels, bad_length] : std::vector<std::tuple<int32_t, int32_t, int32_t>>{
           {2, 0, 44099}, {1, 1, 44099}, {2, 1, 44102}, {2, 0, 0}}) {
    int32_t none = -5;
    EXPECT_EQ(QXAL_BufferSoundCreate(bytes.data(), 9, format, 22050, 0, bad_length, channels, &none), kQXALFailed);
    EXPECT_STREQ(QXAL_GetLastError(), "Failed to buffer the given data\n");
    EXPECT_EQ(none, -5);
    // Slot 100000 is in use, so a record left behind by the failure would have turned up at
    // 100001.
    EXPECT_EQ(QXAL_BufferSoundFree(100001, &user), kQXALUnknownHandle);
  }
  EXPECT_EQ(engine().context->buffers.size(), buffers_before) << "the AL buffers went with them";
  EXPECT_EQ(GetAudioWorld().sounds.buffer_sounds.size(), 1u);
}

// Adds queues to the fixture. Each queued buffer is a slice of samples_ and gets a buffer-sound
// record of its own. The caller's ids, counted from 50, are what the events report back, so tests
// can tell which buffer an event is about.
class PlayQueueTest : public PositionalApiTest {
 protected:
  // A queue of 16-bit mono at 48 kHz and n buffers of 480 frames (10 ms) each over samples_.
  int32_t MakeQueue(bool events, int32_t n) {
    int32_t queue = -1;
    EXPECT_EQ(QXAL_QueueCreate(2, 48000, 0, events ? 1 : 0, &queue), kQXALOk);
    // Slice i covers bytes i * 960 to i * 960 + 959, which is 480 frames of two bytes. samples_
    // holds 3,840 bytes, so n must not exceed 4. A sound id comes back for each buffer even though
    // the queue has not been played yet.
    for (int32_t i = 0; i < n; ++i) {
      int32_t sound = -1;
      EXPECT_EQ(QXAL_QueueBuffer(queue, samples_.data(), 50 + i, i * 960, 960, &sound), kQXALOk);
      EXPECT_GE(sound, 400001);
    }
    return queue;
  }
  // Reading the events also removes them, so each is seen once and a caller that polls must gather
  // them itself. The count is read first to size the array, with no tick in between.
  std::vector<QXALQueueEvent> TakeEvents() {
    int32_t count = 0;
    EXPECT_EQ(QXAL_QueueGetEventCount(&count), kQXALOk);
    std::vector<QXALQueueEvent> events(static_cast<size_t>(count));
    EXPECT_EQ(QXAL_QueueGetEvents(events.data()), kQXALOk);
    return events;
  }
  // The vector is built with round brackets and then assigned, since braces would make a list of
  // two samples instead of 1,920 samples of value 1000.
  std::vector<int16_t> samples_ = std::vector<int16_t>(480 * 4, 1000);
};

// A play queue neither seeks nor loops: the queue and its playing instance refuse with the queue's texts.
TEST_F(PlayQueueTest, QueuesRefuseSeeksAndLoops) {
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  const int32_t queue = MakeQueue(false, 3);
  QXALPlayRequest request;
  request.sound = queue;
  const int32_t sound = Play(request);
  ASSERT_GE(sound, 400001);
  const char* const kSeeks = "Audio queues do not support seek operations\n";
  const char* const kLoops = "Audio queues do not support looping operations\n";
  // The calls run once, in row order, while this array is filled. When the loop starts, only the
  // last row's error text is left, which is why some calls are repeated afterwards to check their
  // texts one at a time.
  const struct {
    const char* call;
    int32_t result;
    const char* text;
  } rows[] = {
      {"seek the queue", QXAL_AudioSetPlaybackPosition(queue, 0.0f), kSeeks},
      {"seek the queue past its end", QXAL_AudioSetPlaybackPosition(queue, 100.0f), kSeeks},
      {"loop start of the queue", QXAL_AudioSetLoopStart(queue, 0.001), kLoops},
      {"loop end of the queue", QXAL_AudioSetLoopEnd(queue, 0.001), kLoops},
      {"loop state of the instance", QXAL_AudioSetLoopState(sound, 1), kLoops},
      {"loop start of the instance", QXAL_AudioSetLoopStart(sound, 0.001), kLoops},
      {"loop end of the instance", QXAL_AudioSetLoopEnd(sound, 0.001), kLoops},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    // The code is kQXALUnknownHandle although the queue and its instance both exist. A caller can
    // tell this refusal from a bad id only by the error text.
    EXPECT_EQ(row.result, kQXALUnknownHandle);
  }
  // The texts in order: each call left its own as the last error.
  EXPECT_EQ(QXAL_AudioSetPlaybackPosition(queue, 100.0f), kQXALUnknownHandle);
  EXPECT_STREQ(QXAL_GetLastError(), kSeeks);
  EXPECT_EQ(QXAL_AudioSetLoopState(sound, 1), kQXALUnknownHandle);
  EXPECT_STREQ(QXAL_GetLastError(), kLoops);
  EXPECT_EQ(QXAL_AudioSetLoopEnd(queue, 0.001), kQXALUnknownHandle);
  EXPECT_STREQ(QXAL_GetLastError(), kLoops);
  uint8_t looping = 9;
  EXPECT_EQ(QXAL_AudioGetLoopState(sound, &looping), kQXALOk);
  EXPECT_EQ(looping, 0);
}

// Follows a queue through its whole life: filled, played, drained by the render thread, reported
// and played again. The play asks for a loop, which must be dropped, or the buffers would never be
// finished with and no events would come.
TEST_F(PlayQueueTest, PlayedBuffersAreReportedInOrderAndFreed) {
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  const int32_t queue = MakeQueue(true, 3);
  EXPECT_EQ(queue, 200000);
  int32_t queued = 0;
  EXPECT_EQ(QXAL_QueueGetNumBuffers(queue, &queued), kQXALOk);
  EXPECT_EQ(queued, 3);
  EXPECT_EQ(GetAudioWorld().sounds.buffer_sounds.size(), 3u);
  QXALPlayRequest request;
  request.sound = queue;
  request.loop = true;
  const int32_t sound = Play(request);
  ASSERT_GE(sound, 400001);
  EXPECT_EQ(Play(request), -1);
  EXPECT_TRUE(Logged("2 Error: Can only play one instance of each audio queue\n"));
  EXPECT_EQ(FindInstance(engine(), sound)->loop, false) << "queues never loop";

  std::vector<QXALQueueEvent> events;
  // Events arrive over several ticks and each read empties the list, so they are added up here.
  // The exact count checked afterwards catches a buffer that was reported twice.
  ASSERT_TRUE(TickUntil([&] {
    for (const QXALQueueEvent& event : TakeEvents()) events.push_back(event);
    return events.size() >= 3;
  }));
  ASSERT_EQ(events.size(), 3u);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].queue_id, queue);
    // The event carries the caller's id, 50 and up, and not the engine's id for the buffer sound.
    // The shutdown flag is 0 because the buffer was played to its end.
    EXPECT_EQ(events[i].buffer_id, 50 + i);
    EXPECT_EQ(events[i].shutdown, 0);
  }
  // The records are released but their slots remain as null entries, so the list keeps its size of
  // three.
  for (const auto& buffer : GetAudioWorld().sounds.buffer_sounds) EXPECT_EQ(buffer, nullptr);
  QXALEndedSound ended{};
  EXPECT_EQ(QXAL_AudioPollEnded(&ended), kQXALNothingMore) << "queues report through their events";

  // Once played out, the queue plays again with new buffers on the same voice.
  int32_t again = -1;
  ASSERT_EQ(QXAL_QueueBuffer(queue, samples_.data(), 60, 0, 960, &again), kQXALOk);
  // The earlier refusal of a second instance held only while the queue was playing. Having played
  // out, it accepts a play as soon as it has a buffer again.
  EXPECT_GE(Play(request), 400001);
}

TEST_F(PlayQueueTest, QueuesWithoutEventsAndQueuesWithoutBuffers) {
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  const int32_t silent = MakeQueue(false, 2);
  QXALPlayRequest request;
  request.sound = silent;
  ASSERT_GE(Play(request), 400001);
  // With events turned off there is nothing to poll for, so the wait watches the record of the
  // second and last buffer. Played buffers are released whether or not the queue reports them.
  ASSERT_TRUE(TickUntil([&] { return GetAudioWorld().sounds.buffer_sounds[1] == nullptr; }));
  EXPECT_TRUE(TakeEvents().empty());

  int32_t empty = -1, queued = 9;
  ASSERT_EQ(QXAL_QueueCreate(1, 22050, 1, 1, &empty), kQXALOk);
  EXPECT_EQ(empty, 200001);
  EXPECT_EQ(QXAL_QueueGetNumBuffers(empty, &queued), kQXALOk);
  EXPECT_EQ(queued, 0);
  request.sound = empty;
  // A queue must have at least one buffer before it can be played. The refusal shows in the id and
  // the log, while the call itself still succeeds.
  EXPECT_EQ(Play(request), -1);
  EXPECT_TRUE(Logged("2 Error: Audio queue has no queued buffers\n"));
  ASSERT_EQ(QXAL_QueueFree(empty), kQXALOk);
  int32_t sound = -1;
  EXPECT_EQ(QXAL_QueueBuffer(empty, samples_.data(), 1, 0, 960, &sound), kQXALUnknownHandle);
  EXPECT_STREQ(QXAL_GetLastError(), "Index did not map to an existing audio queue\n");
  EXPECT_EQ(QXAL_QueueFree(empty), kQXALUnknownHandle);
  EXPECT_EQ(QXAL_QueueGetNumBuffers(empty, &queued), kQXALUnknownHandle);
}

// The queue outlives the voice it was using. Buffer 50 was waiting on the old voice and is lost
// with it; buffer 51 makes the queue take a new voice, so the count is 1 and the first event names
// 51.
TEST_F(PlayQueueTest, AVoiceCountChangeLeavesTheQueueToTakeANewVoice) {
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  const int32_t queue = MakeQueue(true, 1);
  ASSERT_EQ(QXAL_EngineSetNumVoices(16), kQXALOk);  // every sound-instance record is deleted
  int32_t sound = -1, queued = -1;
  ASSERT_EQ(QXAL_QueueBuffer(queue, samples_.data(), 51, 960, 960, &sound), kQXALOk);
  EXPECT_GE(sound, 400001);
  EXPECT_EQ(QXAL_QueueGetNumBuffers(queue, &queued), kQXALOk);
  EXPECT_EQ(queued, 1) << "only the buffer queued on the new voice";
  QXALPlayRequest request;
  request.sound = queue;
  ASSERT_GE(Play(request), 400001);
  std::vector<QXALQueueEvent> events;
  ASSERT_TRUE(TickUntil([&] {
    for (const QXALQueueEvent& event : TakeEvents()) events.push_back(event);
    return !events.empty();
  }));
  EXPECT_EQ(events[0].buffer_id, 51);
}

// Nothing here is played and no tick is made, so the events come from the free itself. Each
// waiting buffer is reported in queue order with the shutdown flag set, which tells the owner of
// the bytes that the queue has finished with them.
TEST_F(PlayQueueTest, FreeingAQueueReportsItsWaitingBuffersAsShutDown) {
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  const int32_t queue = MakeQueue(true, 2);
  ASSERT_EQ(QXAL_QueueFree(queue), kQXALOk);
  const std::vector<QXALQueueEvent> events = TakeEvents();
  ASSERT_EQ(events.size(), 2u);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(events[i].queue_id, queue);
    EXPECT_EQ(events[i].buffer_id, 50 + i);
    EXPECT_EQ(events[i].shutdown, 1);
  }
  for (const auto& buffer : GetAudioWorld().sounds.buffer_sounds) EXPECT_EQ(buffer, nullptr);
  EXPECT_TRUE(TakeEvents().empty()) << "taking the events empties the list";
  EXPECT_EQ(ActiveInstances(), 0);
}

// ---- Streams

TEST_F(PositionalApiTest, StreamsAreFoundByPath) {
  const std::string wav = std::string(ZT_SOUND_FIXTURES) + "/tone.wav";
  const std::string ogg = std::string(ZT_SOUND_FIXTURES) + "/mono44.ogg";
  const QXALAssetDesc streamed{"snd_streamed", ogg.c_str(), 100, 1.0f, 0, 0, 1.5f};
  int32_t asset = -1;
  ASSERT_EQ(QXAL_AssetRegister(&streamed, &asset), kQXALOk);
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  int32_t first = -1, second = -1, of_asset = -1;
  // Creating a stream twice from one path gives the same id and a single record. The creations are
  // not counted: one QXAL_StreamFree below is enough to make the id unknown.
  ASSERT_EQ(QXAL_StreamCreate(wav.c_str(), 0, &first), kQXALOk);
  ASSERT_EQ(QXAL_StreamCreate(wav.c_str(), 0, &second), kQXALOk);
  EXPECT_EQ(first, 300000);
  EXPECT_EQ(second, first);
  EXPECT_EQ(GetAudioWorld().sounds.streams.size(), 1u);
  // This path belongs to a registered asset, so the asset's id comes back and no stream record is
  // made. Callers may therefore receive an id outside the stream range.
  ASSERT_EQ(QXAL_StreamCreate(ogg.c_str(), 1, &of_asset), kQXALOk);
  EXPECT_EQ(of_asset, asset);
  float length = 0;
  EXPECT_EQ(QXAL_AudioGetLength(first, &length), kQXALOk);
  EXPECT_EQ(length, 0.5f) << "probed from the file";
  int32_t streamed_flag = 0;
  EXPECT_EQ(QXAL_AudioIsStreamed(first, &streamed_flag), kQXALOk);
  EXPECT_EQ(streamed_flag, 1);

  // Only 300000 is registered, so the list tries its direct neighbours, the start of the range
  // above and a negative id.
  for (const int32_t id : {299999, 300001, 400000, -1}) {
    EXPECT_EQ(QXAL_StreamFree(id, 0), kQXALUnknownHandle) << id;
    EXPECT_STREQ(QXAL_GetLastError(), "Index did not map to an existing audio stream\n");
  }
  ASSERT_EQ(QXAL_StreamFree(first, 1), kQXALOk);
  EXPECT_EQ(QXAL_StreamFree(first, 0), kQXALUnknownHandle);
  ASSERT_EQ(QXAL_StreamCreate(ogg.c_str(), 1, &of_asset), kQXALOk);
  EXPECT_EQ(of_asset, asset) << "still the asset's";
  ASSERT_EQ(QXAL_StreamCreate(wav.c_str(), 0, &second), kQXALOk);
  EXPECT_EQ(second, 300000) << "a freed path registers afresh in the freed slot";
}

// A missing file can show up at two moments. If it is absent when the stream is made, the call
// fails at once; if it vanishes later, the play gets a sound id and the failure arrives as an
// ended notice marked as stopped. A stream whose file is there ends with that mark at 0.
TEST_F(PositionalApiTest, AStreamPlaysFromItsFileAndAMissingOneEndsStopped) {
  ASSERT_EQ(QXAL_Init(8, 0), kQXALOk);
  const std::string wav = std::string(ZT_SOUND_FIXTURES) + "/tone.wav";
  int32_t stream = -1, missing = -1;
  ASSERT_EQ(QXAL_StreamCreate(wav.c_str(), 0, &stream), kQXALOk);
  // A file that cannot be opened when the stream is made gets no id, and the error names it.
  log_lines.clear();
  EXPECT_EQ(QXAL_StreamCreate("/no/such/file.ogg", 1, &missing), kQXALFailed);
  EXPECT_EQ(missing, -1);
  EXPECT_STREQ(QXAL_GetLastError(), "Failed to open file stream '/no/such/file.ogg': it cannot be opened\n");
  // One that goes after its stream was made fails when it plays.
  const std::string gone = ::testing::TempDir() + "gone.wav";
  // Overwriting matters because an earlier run that was cut short may have left its copy in the
  // temporary directory.
  std::filesystem::copy_file(wav, gone, std::filesystem::copy_options::overwrite_existing);
  ASSERT_EQ(QXAL_StreamCreate(gone.c_str(), 0, &missing), kQXALOk);
  std::filesystem::remove(gone);
  float length = 0;
  EXPECT_EQ(QXAL_AudioGetLength(missing, &length), kQXALOk);
  EXPECT_EQ(length, 0.5f) << "probed while the file was there";

  QXALPlayRequest request;
  request.sound = missing;
  const int32_t lost = Play(request);
  ASSERT_GE(lost, 400001);
  const auto start = std::chrono::steady_clock::now();
  QXALEndedSound ended{};
  // The condition takes the notice off the list and leaves it in ended, which the checks below
  // then read.
  ASSERT_TRUE(TickUntil([&] { return QXAL_AudioPollEnded(&ended) == kQXALOk; }));
  // How soon is measured and reported, not asserted: the decoding threads wake every 16 ms.
  RecordProperty("missing_stream_ended_after_ms",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start).count()));
  EXPECT_EQ(ended.sound_id, lost);
  EXPECT_EQ(ended.was_stopped, 1);

  // The WAV stream plays its half second through a decoding task and runs out by itself.
  request.sound = stream;
  const int32_t sound = Play(request);
  ASSERT_GE(sound, 400001);
  EXPECT_TRUE(FindInstance(engine(), sound)->decoded);
  EXPECT_TRUE(TickUntil([&] {
    const SoundInstanceRecord* instance = FindInstance(engine(), sound);
    // The instance can be gone if the sound has already ended. Returning false then lets the wait
    // run out and report a failure instead of using a null record.
    if (!instance) return false;
    HostLock lock(engine().hooks, engine().context->mutex);  // the render thread moves the state under it
    return engine().context->FindSource(InstanceSource(*instance))->state == AL_PLAYING;
  })) << "decoded data arrived";
  ASSERT_TRUE(TickUntil([&] { return QXAL_AudioPollEnded(&ended) == kQXALOk; }));
  EXPECT_EQ(ended.sound_id, sound);
  EXPECT_EQ(ended.was_stopped, 0);
}

}  // namespace
}  // namespace zt::testing
