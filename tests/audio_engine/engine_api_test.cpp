// The engine's lifecycle through the flat API: start-up on each driver, the tick, pausing, the voice count,
// the falloff model, the listener, sync groups, decoding messages and the debug read-outs.
#include <SDL2/SDL.h>

#include "audio_engine/audio_engine.h"
#include "audio_engine/buffer_queue.h"
#include "audio_engine/delay_effects.h"
#include "audio_engine/ended_sound_queue.h"
#include "audio_engine/mixer.h"
#include "audio_engine/sdl_driver.h"
#include "audio_test_support.h"

namespace zt::testing {
namespace {

using EngineBringUpTest = EngineApiTest;

// Each row is a full start and stop. A driver without playback devices and an SDL target that
// cannot start both end on the null device, so QXAL_Init succeeds in every row; the rows differ in
// what gets logged.
TEST_F(EngineBringUpTest, EachDriverRequestOpensItsDeviceOrFallsBackToTheNullDevice) {
  struct Case {
    const char* sdl_target;
    uint32_t driver;
    int32_t opened_driver;
    std::vector<std::string> logs;  // errors and warnings; "SDL" stands for SDL's own error line
    bool sdl_audio_started;
  };
  const Case cases[] = {
      {"dummy", 8, 4, {}, true},
      {"dummy", 4, 4, {}, true},
      {"dummy", 3, 0, {"3 Warning: No playback devices found for the specified driver (3)\n"}, false},
      {"dummy", 0, 0, {}, false},
      {"no-such-target", 8, 0, {"SDL"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sdl_target) + " " + std::to_string(c.driver));
    // SDL reads this variable when its audio part starts, so it has to be set before QXAL_Init.
    setenv("SDL_AUDIODRIVER", c.sdl_target, 1);
    log_lines.clear();
    ASSERT_EQ(QXAL_Init(c.driver, 0), kQXALOk);
    EXPECT_EQ(engine().GetDriverId(), static_cast<uint32_t>(c.opened_driver));
    ASSERT_TRUE(engine().output_device);
    EXPECT_EQ(engine().output_device->driver_id, c.opened_driver);
    std::vector<std::string> logs = LogsUpTo(3);
    // SDL's own wording can differ between versions, so this row checks just the prefix and the
    // name of the target instead of the whole line.
    if (c.logs == std::vector<std::string>{"SDL"}) {
      ASSERT_EQ(logs.size(), 1u);
      EXPECT_EQ(logs[0].rfind("2 Error: ", 0), 0u) << logs[0];
      EXPECT_NE(logs[0].find("no-such-target"), std::string::npos) << logs[0];
    } else {
      EXPECT_EQ(logs, c.logs);
    }
    // The note belongs to the row for driver 3 alone. Asking for driver 0 is no fallback, and the
    // failed SDL start reports an error instead.
    const bool fell_back = c.driver == 3;
    EXPECT_EQ(std::count(log_lines.begin(), log_lines.end(), "4 Note: Falling back to null device"), fell_back);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO) != 0, c.sdl_audio_started);
    int32_t rate = 0, sources = 0;
    EXPECT_EQ(QXAL_GetOutputSampleRate(&rate), kQXALOk);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(QXAL_EngineGetSourceCount(&sources), kQXALOk);
    EXPECT_EQ(sources, 128);
    // The shutdown is part of the loop, so the next row starts without an engine and with SDL's
    // audio stopped.
    ASSERT_EQ(QXAL_Shutdown(), kQXALOk);
    EXPECT_EQ(GetAudioEngine(), nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "every start of SDL's audio is matched by a stop";
  }
}

TEST_F(EngineApiTest, CallsThatNeedAnEngineOrADeviceSayWhichPartIsMissing) {
  int32_t out = 0;
  // The null argument is reported although the device is missing too, so the argument check comes
  // first.
  EXPECT_EQ(QXAL_GetOutputSampleRate(nullptr), kQXALNullArgument);
  EXPECT_EQ(QXAL_GetOutputSampleRate(&out), kQXALMissing);
  EXPECT_STREQ(QXAL_GetLastError(), "Audio output device has not been initialised\n");
  EXPECT_EQ(QXAL_EngineGetSourceCount(&out), kQXALMissing);
  EXPECT_STREQ(QXAL_GetLastError(), "Audio context has not been initialised\n");
  QXALSourceInfo info{};
  EXPECT_EQ(QXAL_EngineGetSourceInfo(&info), kQXALMissing);
  EXPECT_STREQ(QXAL_GetLastError(), "The audio context has not been initialised\n");
  // Pausing and resuming without a device count as success, unlike the read-outs above.
  EXPECT_EQ(QXAL_DevicePause(), kQXALOk);
  EXPECT_EQ(QXAL_DeviceResume(), kQXALOk);
}

// Starts the engine on the null device before each test. If that start fails, the fatal assertion
// in SetUp keeps the test body from running on a null engine.
class LifecycleTest : public EngineApiTest {
 protected:
  void SetUp() override {
    EngineApiTest::SetUp();
    ASSERT_EQ(QXAL_Init(0, 77), kQXALOk);
  }
  // Both accessors look their object up on every call, so they stay right after a restart inside a
  // test. Neither may be used after QXAL_Shutdown, when the engine and the listener are null.
  ALCcontext_struct& context() { return *engine().context; }
  AudioListener& listener() { return *GetAudioWorld().listener; }
};

TEST_F(LifecycleTest, StartUpResetsTheListenerAndTheContextsDistanceModel) {
  EXPECT_EQ(engine().engine_word, 77u);
  EXPECT_EQ(engine().state.load(), kEngineRunning);
  EXPECT_EQ(context().distance_model, AL_INVERSE_DISTANCE);
  EXPECT_EQ(engine().decoding->threads.size(), 4u);
  EXPECT_EQ(listener().gain, 1.0f);
  // Every field gets a value other than its start value, so the second start shows which ones it
  // resets: position and direction are, velocity and gain are not.
  listener().position[0] = 4;
  listener().at[2] = -1;
  listener().velocity[1] = 2;
  listener().gain = 0.5f;
  ASSERT_EQ(QXAL_Init(0, 0), kQXALOk) << "a second start on a live engine rebuilds its parts";
  EXPECT_EQ(listener().position[0], 0.0f);
  EXPECT_EQ(listener().at[2], 1.0f);
  EXPECT_EQ(listener().velocity[1], 2.0f) << "velocity and gain outlive a start-up";
  EXPECT_EQ(listener().gain, 0.5f);
}

TEST_F(LifecycleTest, ASuspendedTickChangesNothingAndTheNextTickCatchesUp) {
  fake_now = 2'000'000'000;
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  EXPECT_EQ(context().tick_time, 2'000'000'000);
  EXPECT_EQ(engine().mix_clock.last_mix_time.load(), 2'000'000'000) << "set while no mix pass has run";

  const double parameters[] = {0, 0.1, 0.2, 0.3};
  // Effect kind 1 is a delay, which the cast below relies on. Its line length shows the layout it
  // was last prepared for: five seconds and one frame, so 110,251 frames at 22050 Hz and 240,001
  // at 48000 Hz.
  const int32_t delay_id = engine().bus_manager->CreateEffect(1, parameters, {22050, 1});
  auto& delay = static_cast<DelayEffect&>(*engine().bus_manager->GetEffect(delay_id));

  ASSERT_EQ(QXAL_EnginePause(), kQXALOk);
  EXPECT_EQ(engine().state.load(), kEngineSuspended);
  fake_now = 3'000'000'000;
  listener().position[0] = 5;
  // The clock, the listener and the device flag all change during the suspension. The suspended
  // tick must use up none of them, or the tick after the resume would have nothing to catch up on.
  GetAudioWorld().device_flags.MarkChanged();
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  EXPECT_EQ(context().tick_time, 2'000'000'000);
  EXPECT_EQ(context().listener_position[0], 0.0f);
  EXPECT_EQ(delay.line().frames(), 22050 * 5 + 1) << "no reopen while suspended";

  EXPECT_EQ(engine().Resume(), kEngineRunning);
  EXPECT_EQ(engine().Resume(), kEngineRunning) << "resuming a running engine changes nothing";
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  EXPECT_EQ(context().tick_time, 3'000'000'000);
  EXPECT_EQ(context().listener_position[0], 5.0f);
  EXPECT_EQ(delay.line().frames(), 48000 * 5 + 1) << "the reopened device's layout reaches the effects";
  EXPECT_EQ(delay.line().channels(), 2);

  // Puts the old layout back by hand. If the change flag were still set, the next tick would
  // reopen the device again and the line would return to 48000 Hz.
  delay.Prepare({22050, 1});
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  EXPECT_EQ(delay.line().frames(), 22050 * 5 + 1) << "one change reopens once";
}

TEST_F(LifecycleTest, FalloffModelsMapToDistanceModelsAndUnknownOnesChangeNothing) {
  const std::pair<uint32_t, int32_t> models[] = {{0, AL_NONE}, {1, 0xD001}, {4, 0xD004}, {7, 0xD007}, {8, 0xD008}};
  // The context holds the distance model and GetFalloffModel reports it separately, so both are
  // compared after each change.
  for (const auto& [model, distance_model] : models) {
    SCOPED_TRACE(model);
    ASSERT_EQ(QXAL_EngineSetFalloffModel(model), kQXALOk);
    EXPECT_EQ(context().distance_model, distance_model);
    EXPECT_EQ(GetFalloffModel(), distance_model);
  }
  // Leaves a known model in place, so the refused value 9 can be seen to alter neither copy.
  ASSERT_EQ(QXAL_EngineSetFalloffModel(7), kQXALOk);
  EXPECT_EQ(QXAL_EngineSetFalloffModel(9), kQXALOutOfRange);
  EXPECT_STREQ(QXAL_GetLastError(), "Value does not map to an audio falloff model\n");
  EXPECT_EQ(context().distance_model, 0xD007);
  EXPECT_EQ(GetFalloffModel(), 0xD007);
}

TEST_F(LifecycleTest, TheVoiceCountSizesTheQueuePoolAndEndsEverySound) {
  // The rows fit a pool of half the voices, but at least 32 and never more than the voice count:
  // 128 gives 64, 40 gives 32 instead of 20, and 16 gives 16. The last row leaves 31 voices, which
  // the code after the loop builds on.
  const std::pair<int32_t, size_t> counts[] = {{128, 64}, {40, 32}, {16, 16}, {64, 32}, {31, 31}};
  for (const auto& [voices, pool] : counts) {
    SCOPED_TRACE(voices);
    ASSERT_EQ(QXAL_EngineSetNumVoices(voices), kQXALOk);
    EXPECT_EQ(engine().voices.size(), static_cast<size_t>(voices));
    EXPECT_EQ(engine().queue_pool->owned_count(), pool);
    EXPECT_EQ(engine().decoding->threads.size(), 4u);
    int32_t sources = 0;
    QXAL_EngineGetSourceCount(&sources);
    EXPECT_EQ(sources, voices);
  }

  // The name is kept because the voice list is emptied below; looking it up in the context then
  // shows that the source itself is gone.
  const uint32_t voice = engine().voices[3];
  // Voice index, sound id and the last number match the instance record below, so that ending the
  // instance can be reported under its sound id.
  engine().ended_sounds->Register(3, 400007, 12);
  engine().instances.push_back(std::make_unique<SoundInstanceRecord>(SoundInstanceRecord{400007, true, false, 3, 12}));
  log_lines.clear();
  // Setting the current count returns early. Rebuilding the voices here would end the sound that
  // is still playing.
  ASSERT_EQ(QXAL_EngineSetNumVoices(31), kQXALOk);
  EXPECT_TRUE(log_lines.empty()) << "the same count does nothing";
  EXPECT_TRUE(engine().instances[0]->active);

  // A negative count is taken as 0, which ends every sound. The queue then holds exactly one
  // entry, marked as stopped rather than played out.
  ASSERT_EQ(QXAL_EngineSetNumVoices(-5), kQXALOk);
  EXPECT_EQ(log_lines, std::vector<std::string>{"4 Setting audio channel count to 0\n"});
  EXPECT_TRUE(engine().voices.empty());
  EXPECT_TRUE(engine().instances.empty());
  EXPECT_EQ(context().FindSource(voice), nullptr);
  const auto ended = engine().ended_sounds->Pop();
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->sound_id, 400007u);
  EXPECT_EQ(ended->was_stopped, 1);
  EXPECT_FALSE(engine().ended_sounds->Pop());
}

TEST_F(LifecycleTest, TheTickReleasesInstancesWhoseVoicesStopped) {
  // The engine's list owns the record. The returned pointer stays good while the list grows, since
  // the list holds pointers to the records and not the records themselves.
  auto add = [&](int32_t id, int32_t voice) {
    engine().instances.push_back(std::make_unique<SoundInstanceRecord>(SoundInstanceRecord{id, true, false, voice, 0}));
    return engine().instances.back().get();
  };
  const uint8_t pcm[4] = {1, 2, 3, 4};
  uint32_t buffer = 0;
  qxalGenBuffers(1, &buffer);
  qxalBufferData(buffer, AL_FORMAT_MONO8, pcm, 4, 8000);
  qxalSourcei(engine().voices[1], AL_BUFFER, static_cast<int32_t>(buffer));
  qxalSourcePlay(engine().voices[1]);
  qxalSourcei(engine().voices[2], AL_BUFFER, static_cast<int32_t>(buffer));
  qxalSourcePlay(engine().voices[2]);
  SoundInstanceRecord* initial = add(400000, 0);  // never played: AL_INITIAL
  SoundInstanceRecord* playing = add(400001, 1);
  SoundInstanceRecord* stopped = add(400002, 2);
  qxalSourceStopNow(engine().voices[2]);
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  // A voice that has not been played yet is not a stopped one: releasing by "not playing" instead
  // of "stopped" would drop an instance before its first play.
  EXPECT_TRUE(initial->active);
  EXPECT_TRUE(playing->active);
  // The tick marks the record inactive and leaves it in the list, so it can still be read here.
  EXPECT_FALSE(stopped->active);
}

TEST_F(LifecycleTest, TheListenerReachesTheContextOnTheTickAndItsGainAtOnce) {
  listener().position[0] = 1, listener().position[1] = 2, listener().position[2] = 3;
  listener().velocity[2] = -4;
  // The start value of the direction is (0, 0, 1), so the last component has to be cleared as
  // well.
  listener().at[0] = 1, listener().at[2] = 0;
  EXPECT_EQ(context().listener_position[0], 0.0f);
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  EXPECT_EQ(std::vector<float>(context().listener_position, context().listener_position + 3),
            (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(context().listener_velocity[2], -4.0f);
  EXPECT_EQ(std::vector<float>(context().listener_at, context().listener_at + 3), (std::vector<float>{1, 0, 0}));
  EXPECT_EQ(std::vector<float>(context().listener_up, context().listener_up + 3), (std::vector<float>{0, 1, 0}));

  listener().SetGain(&engine(), 0.25f);
  EXPECT_EQ(context().listener_gain, 0.25f);
  log_lines.clear();
  // The listener stores the value before the context judges it. The context refuses -1 and keeps
  // 0.25, so the two differ afterwards and one line is logged.
  listener().SetGain(&engine(), -1.0f);
  EXPECT_EQ(listener().GetGain(), -1.0f);
  EXPECT_EQ(context().listener_gain, 0.25f);
  ASSERT_EQ(log_lines.size(), 1u);
  EXPECT_NE(log_lines[0].find("(Invalid value)"), std::string::npos) << log_lines[0];
  EXPECT_NE(log_lines[0].find("After: Setting listener gain"), std::string::npos) << log_lines[0];
}

TEST_F(LifecycleTest, ShutdownEndsEverythingAndAStartBuildsItAgain) {
  engine().instances.push_back(std::make_unique<SoundInstanceRecord>(SoundInstanceRecord{400000, true, false, 0, 0}));
  // A count other than the default, so the 128 voices after the restart show that the old count is
  // not carried over.
  ASSERT_EQ(QXAL_EngineSetNumVoices(20), kQXALOk);
  ASSERT_EQ(QXAL_Shutdown(), kQXALOk);
  EXPECT_EQ(GetAudioEngine(), nullptr);
  EXPECT_EQ(GetAudioWorld().listener, nullptr);
  EXPECT_EQ(qxalGetCurrentContext(), nullptr);
  // With no engine the tick returns an error code instead of touching freed parts.
  EXPECT_EQ(QXAL_Tick(), kQXALMissing);

  ASSERT_EQ(QXAL_Init(0, 0), kQXALOk);
  EXPECT_EQ(engine().voices.size(), 128u);
  EXPECT_EQ(engine().queue_pool->owned_count(), 64u);
  EXPECT_TRUE(engine().instances.empty());
  EXPECT_EQ(listener().gain, 1.0f);
  EXPECT_EQ(QXAL_Tick(), kQXALOk);
}

TEST_F(LifecycleTest, SyncGroupSlotsAreReusedAndBadIndicesTouchNothing) {
  EXPECT_EQ(engine().CreateSyncGroup(0), 0);
  EXPECT_EQ(engine().CreateSyncGroup(1), 1);
  EXPECT_EQ(engine().CreateSyncGroup(0), 2);
  // Frees the middle slot. Destroying it twice, or using -1 or 3, which lie just outside the slots
  // 0 to 2, returns false; the next create then fills slot 1 and does not append slot 3.
  EXPECT_TRUE(engine().DestroySyncGroup(1));
  EXPECT_FALSE(engine().DestroySyncGroup(1));
  EXPECT_FALSE(engine().DestroySyncGroup(-1));
  EXPECT_FALSE(engine().DestroySyncGroup(3));
  EXPECT_EQ(engine().CreateSyncGroup(1), 1);
  EXPECT_EQ(engine().GetSyncGroupSlot(1)->flag, 1);
  EXPECT_EQ(engine().GetSyncGroupSlot(7), nullptr);
}

TEST_F(LifecycleTest, TheTickResetsSyncGroupsWhoseTracksAllEnded) {
  auto* live = engine().instances.emplace_back(new SoundInstanceRecord{400001, true, false, 0, 0}).get();
  // Builds a group with one stopped flag per track and a made-up source name, so a reset can be
  // recognised by both being cleared. The test keeps pointers to groups while it creates more, so
  // the slots must not move.
  auto make_group = [&](int32_t state, std::vector<SyncTrack> tracks) {
    SyncGroup& group = *engine().GetSyncGroupSlot(engine().CreateSyncGroup(0));
    group.state = state;
    group.tracks = std::move(tracks);
    group.stopped.assign(group.tracks.size(), 1);
    group.source_names = {9};
    return &group;
  };
  // A track counts as live while its instance is active and still carries the track's sound id.
  // Here both ids are 400001, so the group keeps its state.
  SyncGroup* playing = make_group(2, {{0, live, 400001}});
  SyncGroup* ended = make_group(2, {{0, live, 400005}});  // the instance now plays another sound
  // With no tracks there is none left playing, so a started group without tracks is reset too.
  SyncGroup* empty = make_group(1, {});
  SyncGroup* idle = make_group(0, {});
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  EXPECT_EQ(playing->state, 2);
  EXPECT_EQ(ended->state, 0);
  EXPECT_EQ(ended->tracks[0].instance, nullptr);
  EXPECT_EQ(ended->tracks[0].sound_id, -1);
  EXPECT_EQ(ended->stopped[0], 0);
  EXPECT_TRUE(ended->source_names.empty());
  EXPECT_EQ(empty->state, 0);
  EXPECT_EQ(idle->source_names.size(), 1u) << "an idle group is left alone";
}

// A decoding thread that answers every message the same way and hands back the tasks it is given.
class ScriptedDecodingThread : public DecodingThread {
 public:
  explicit ScriptedDecodingThread(int32_t answer) : answer_(answer) {}
  // Notes the sound id whatever the answer is, so the number of entries tells how many threads
  // were asked.
  int32_t Offer(int32_t sound_id, const uint8_t (&)[16]) override {
    offered.push_back(sound_id);
    return answer_;
  }
  void Pause() override { ++pauses; }
  void Resume() override { ++resumes; }
  // Moves the list out, so the results are handed over once and a second tick finds none.
  std::vector<DecodingTaskResult> TakeFinished() override { return std::move(finished); }

  std::vector<int32_t> offered;
  std::vector<DecodingTaskResult> finished;
  int32_t pauses = 0, resumes = 0;

 private:
  int32_t answer_;
};

TEST_F(LifecycleTest, DecodingMessagesGoToTheThreadThatHoldsTheSound) {
  struct Case {
    std::vector<int32_t> answers;
    size_t offers;
    std::vector<std::string> logs;
  };
  // Answer 0 passes the message on to the next thread, 1 takes it and 2 refuses it. In the second
  // row the refusal ends the search after three offers, although the fourth thread would have
  // taken the message.
  const Case cases[] = {
      {{0, 1, 0, 0}, 2, {}},
      {{0, 0, 2, 1}, 3,
       {"3 Warning: Message for sound with id 400009 was rejected as it has finished and is waiting to "
        "deinitialise\n"}},
      {{0, 0, 0, 0}, 4, {"2 Error: Could not find decoding task for sound with id 400009\n"}},
  };
  const uint8_t message[16] = {};
  for (const Case& c : cases) {
    std::vector<ScriptedDecodingThread*> threads;
    for (size_t i = 0; i < 4; ++i) {
      auto thread = std::make_unique<ScriptedDecodingThread>(c.answers[i]);
      threads.push_back(thread.get());
      // The engine owns the threads and the test keeps plain pointers. Each row installs four new
      // ones, so the offers counted below belong to that row.
      engine().decoding->threads[i] = std::move(thread);
    }
    log_lines.clear();
    engine().SendDecodingMessage(400009, message);
    size_t offers = 0;
    for (auto* thread : threads) offers += thread->offered.size();
    EXPECT_EQ(offers, c.offers);
    EXPECT_EQ(log_lines, c.logs);
  }
  // The cast holds because the last row put a scripted thread in every slot.
  auto* thread = static_cast<ScriptedDecodingThread*>(engine().decoding->threads[0].get());
  ASSERT_EQ(QXAL_EnginePause(), kQXALOk);
  // The second pause finds the engine suspended already and must not reach the threads: a second
  // Pause would leave the counts uneven with the single Resume.
  ASSERT_EQ(QXAL_EnginePause(), kQXALOk);
  ASSERT_EQ(QXAL_EngineResume(), kQXALOk);
  EXPECT_EQ(thread->pauses, 1);
  EXPECT_EQ(thread->resumes, 1);
}

TEST_F(LifecycleTest, AFailedDecodingTaskStopsExactlyTheActiveInstancesOfItsSound) {
  auto thread = std::make_unique<ScriptedDecodingThread>(0);
  // Two results from one thread. Code 3 is not the failure code, so its message is not logged and
  // the instance of 400002 plays on.
  thread->finished = {{400001, kDecodingTaskFailed, "bad page\n", ""}, {400002, 3, "not a failure\n", ""}};
  engine().decoding->threads[2] = std::move(thread);
  auto add = [&](int32_t id, int32_t voice, bool finished) {
    return engine().instances.emplace_back(new SoundInstanceRecord{id, true, finished, voice, 0}).get();
  };
  SoundInstanceRecord* failed = add(400001, 0, false);
  // Has the same sound id as the failed task but is already marked finished, so the failure passes
  // it by.
  SoundInstanceRecord* finished = add(400001, 1, true);
  SoundInstanceRecord* other = add(400002, 2, false);
  engine().ended_sounds->Register(0, 400001, 5);
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  EXPECT_FALSE(failed->active);
  EXPECT_TRUE(finished->active);
  EXPECT_TRUE(other->active);
  EXPECT_EQ(LogsUpTo(2), std::vector<std::string>{"2 Error: bad page\n"});
  ASSERT_EQ(QXAL_Tick(), kQXALOk);
  const auto ended = engine().ended_sounds->Pop();
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->sound_id, 400001u);
  EXPECT_EQ(ended->was_stopped, 1);
}

TEST_F(LifecycleTest, TheOutputSnapshotHandsOutTheCopyTheMixerIsNotWriting) {
  QXALOutputSnapshot snapshot{};
  // Both snapshot calls are refused until debug mode is on, so they are tried before it is
  // switched on.
  EXPECT_EQ(QXAL_EngineGetOutputSnapshot(&snapshot), kQXALNotAllowed);
  EXPECT_STREQ(QXAL_GetLastError(), "Debug mode is not enabled\n");
  EXPECT_EQ(QXAL_EngineReleaseOutputSnapshot(), kQXALNotAllowed);
  ASSERT_EQ(QXAL_EngineSetDebugMode(1), kQXALOk);

  // The null device's thread waits on the fake clock; the passes here are run by hand.
  ManualDevice device(AL_FORMAT_STEREO_FLOAT32);
  device.engine = &engine();
  device.InitPanning();
  const int16_t pcm[] = {16384, 16384, 16384, 16384};
  uint32_t buffer = 0;
  qxalGenBuffers(1, &buffer);
  qxalBufferData(buffer, AL_FORMAT_MONO16, pcm, sizeof pcm, 48000);
  const uint32_t source = engine().voices[0];
  qxalSourcei(source, AL_BUFFER, static_cast<int32_t>(buffer));
  // The buffer has 4 frames and a pass takes 8, so the source must loop to fill each pass.
  qxalSourcei(source, AL_LOOPING, 1);
  qxalSourcei(source, AL_SOURCE_RELATIVE, 1);
  qxalSourcePlay(source);
  float out[2 * 8] = {};
  MixDevicePass(engine(), device, out, 8, true);
  ASSERT_EQ(QXAL_EngineGetOutputSnapshot(&snapshot), kQXALOk);
  ASSERT_EQ(snapshot.frames, 8);
  ASSERT_EQ(snapshot.channels, 2);
  EXPECT_EQ(std::vector<float>(snapshot.samples, snapshot.samples + 16), std::vector<float>(out, out + 16));
  // 16384 is 0.5 of full scale, and a centred mono source goes to each side at 0.7071, which gives
  // about 0.3536.
  EXPECT_NEAR(out[0], 0.5f * 0.70710677f, 1e-6);

  qxalSourcef(source, AL_GAIN, 0.0f);
  // The first pass ramps from the old gain down to 0 and the second is silent from its first
  // frame. Two passes also give the mixer more than one chance to write while the snapshot is
  // held.
  MixDevicePass(engine(), device, out, 8, false);
  MixDevicePass(engine(), device, out, 8, false);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_NEAR(snapshot.samples[0], 0.5f * 0.70710677f, 1e-6) << "the held copy stays as it was";
  ASSERT_EQ(QXAL_EngineReleaseOutputSnapshot(), kQXALOk);
  // Once the copy is released, a single pass is enough for the next snapshot to show the silence.
  MixDevicePass(engine(), device, out, 8, false);
  ASSERT_EQ(QXAL_EngineGetOutputSnapshot(&snapshot), kQXALOk);
  EXPECT_EQ(snapshot.samples[0], 0.0f);
}

TEST_F(LifecycleTest, SourceInfoDescribesEverySourceInListOrder) {
  // QXAL_EngineGetSourceInfo takes no array size, so the caller's array needs room for every
  // source. Cutting the voices to 2 makes info[2] large enough.
  ASSERT_EQ(QXAL_EngineSetNumVoices(2), kQXALOk);
  const uint8_t pcm[10] = {};
  uint32_t buffer = 0;
  qxalGenBuffers(1, &buffer);
  qxalBufferData(buffer, AL_FORMAT_MONO8, pcm, 10, 8000);
  qxalBufferSetName(buffer, "drum");
  qxalSourcei(engine().voices[1], AL_BUFFER, static_cast<int32_t>(buffer));
  qxalSourcef(engine().voices[1], AL_GAIN, 0.5f);
  qxalSourcePlay(engine().voices[1]);  // starting: it waits for the mixer to take it
  qxalSourcef(engine().voices[1], AL_SAMPLE_OFFSET, 4.0f);
  QXALSourceInfo info[2] = {};
  ASSERT_EQ(QXAL_EngineGetSourceInfo(info), kQXALOk);
  EXPECT_EQ(info[0].source_name, static_cast<int32_t>(engine().voices[0]));
  // Without a buffer the entry holds -1 and the text "none", so a reader of the list need not
  // handle a missing name.
  EXPECT_EQ(info[0].buffer_name, -1);
  EXPECT_STREQ(info[0].buffer_debug_name, "none");
  EXPECT_EQ(info[0].state, 0);
  EXPECT_EQ(info[1].buffer_name, static_cast<int32_t>(buffer));
  EXPECT_STREQ(info[1].buffer_debug_name, "drum");
  EXPECT_EQ(info[1].linked_name, -1);
  EXPECT_EQ(info[1].gain, 32767);
  EXPECT_EQ(info[1].offset, 4);
  // Ten bytes of 8-bit mono are ten frames, so offset 4 is 0.4 of the buffer.
  EXPECT_FLOAT_EQ(info[1].position, 0.4f);
  EXPECT_EQ(info[1].state, 1);
}

}  // namespace
}  // namespace zt::testing
