// The audio bridge over a scripted engine table: the result policy, start-up, the tick, window pause and
// resume, the play builtins' argument rules, and the checks group files pass.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/accessors.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "fake_qxal.h"
#include "script/binding.h"
#include "script/overlay_settings.h"
#include "script/vm.h"
#include "jobs/async_queue.h"
#include "audio_script/audio_bridge.h"
#include "audio_script/audio_script.h"
#include "audio_script/sound_world.h"
#include "support/builtin_calls.h"
#include "script/registry.h"

namespace zt {
namespace {

using testing::Fake;

// The tests drive the audio builtins and the AudioInterface functions, then compare what the fake
// engine recorded and what reached the log. A test steers the engine by filling Fake() beforehand:
// result codes keyed by call name, queues for the tick to drain, and answers to queries. The sound
// world, the fake and the log sink outlive a single call, so the fixture resets them around each
// test. Tests that need a running engine call Start first, which also discards the calls and lines
// of start-up so that later comparisons begin empty.
struct LogLine {
  int32_t level;
  std::string text;
};

class LineSink : public log::Sink {
 public:
  // The text is copied by its length, so a stored line stays valid after the message is gone and
  // needs no terminator.
  void Log(const log::Message& m) override { lines.push_back({m.level, std::string(m.text, m.length)}); }
  void Flush() override {}
  std::vector<LogLine> lines;
};

// The static's initialiser runs once, so the sink is added to the logger a single time however
// many tests ask for it. It stays attached between tests, which is why SetUp has to empty its
// lines.
LineSink& Logs() {
  static const std::shared_ptr<LineSink> sink = [] {
    auto made = std::make_shared<LineSink>();
    log::GetDefaultLogger()->AddSink(made);
    return made;
  }();
  return *sink;
}

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScriptVM(0, false, 1);
    RegisterBuiltinFamily(kAudioFamily);
    testing::InstallFakeQxal();
    SoundWorld& world = GetSoundWorld();
    // The state is put back by hand because Init does nothing once the world has been shut down; a
    // test that ended in Shutdown would otherwise leave the next one unable to start.
    world.state = kAudioNotInitialised;
    world.throw_on_error = false;
    world.no_audio = false;
    world.streamed_sounds.clear();
    Logs().lines.clear();
  }
  void TearDown() override {
    delete[] static_cast<uint8_t*>(Fake().group_block);  // a block a failed test left with the engine
    // The group loading test lowers the bar to Verbose. Restoring it here rather than there also
    // covers a test that leaves early through a failed ASSERT.
    log::GetDefaultLogger()->set_threshold(static_cast<int32_t>(log::Level::Info));
    testing::UninstallFakeQxal();
    ShutdownScriptVM(true);
  }

  // Call this before tests that compare whole call lists: without the two clears, the five host
  // table calls and Init would lead the list.
  static void Start() {
    AudioInterface::Init();
    Fake().calls.clear();
    Logs().lines.clear();
  }
  static ztval Call(const char* name, std::vector<ztval> args = {}) {
    return testing::CallBuiltin(name, std::move(args));
  }
  static std::string Throws(const char* name, std::vector<ztval> args = {}) {
    return testing::ThrownWithKindBy(name, std::move(args));
  }
  static ztval N(double v) { return MakeRealValue(v); }
  static ztval B(bool v) { return MakeBoolValue(v); }
  // Level 2 is the error level; lines at other levels, such as the level 3 start-up notices, are
  // left out so that they cannot upset a comparison.
  static std::vector<std::string> Errors() {
    std::vector<std::string> out;
    for (const LogLine& line : Logs().lines)
      if (line.level == 2) out.push_back(line.text);
    return out;
  }
};

// Every engine code through the policy, with throw-on-error on, inside and outside a builtin call.
TEST_F(BridgeTest, TheResultPolicyLogsRaisesOrStaysSilentByCode) {
  struct Row {
    int32_t code;
    const char* logged;     // the level-2 line outside a builtin, "" for none
    bool raises_in_builtin;
  };
  // Codes 1, 2, 3 and 6 are logged even inside a builtin, while 4, 5, 7 and the unknown codes
  // raise there. Codes 0 and 8 pass without a trace.
  const Row rows[] = {
      {0, "", false},
      {8, "", false},
      {1, "Error: Tick failed\n", false},
      {2, "Error: Tick failed\n", false},
      {3, "Error: Tick failed\n", false},
      {6, "Error: Tick failed\n", false},
      {4, "Error: Tick failed\n", true},
      {5, "Error: Tick failed\n", true},
      {7, "Error: Tick failed\n", true},
      {9, "Error: Unknown qxal error - please report this as a bug!\n", true},
      {-1, "Error: Unknown qxal error - please report this as a bug!\n", true},
  };
  GetSoundWorld().throw_on_error = true;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    // The engine's own text ends in a newline and the logged line keeps it. Codes 9 and -1 get the
    // same text here, yet their rows expect the fixed unknown-error line, so the engine's text is
    // not used for them.
    Fake().last_error = row.code == 0 || row.code == 8 ? "none\n" : "Tick failed\n";
    Logs().lines.clear();
    EXPECT_EQ(AudioInterface::CheckResult(row.code), row.code);
    // The lines of the first call are copied out before the sink is cleared for the second one.
    const std::vector<std::string> outside = Errors();
    // An empty expected text starts with its terminating zero, so this is false exactly for the
    // rows that must log nothing.
    if (*row.logged) {
      EXPECT_EQ(outside, std::vector<std::string>{row.logged});
    } else {
      EXPECT_TRUE(outside.empty());
    }
    Logs().lines.clear();
    bool raised = false;
    try {
      // The scope marks the code as running inside a builtin. It lives in the try block so that
      // its destructor runs while an exception unwinds.
      AudioBuiltinScope scope;
      AudioInterface::CheckResult(row.code);
    } catch (const ZTScriptException&) {
      raised = true;
    }
    EXPECT_EQ(raised, row.raises_in_builtin);
    // Code 1 does not raise and has a text, so a line must be present; code 4 raises, so there
    // must be none; code 0 does neither, so again there must be none.
    EXPECT_EQ(Errors().empty(), raised || !*row.logged) << "a raised report is not logged as well";
  }
  // A scope left by an exception has to give its depth back, otherwise later calls outside a
  // builtin would be treated as inside one and raise.
  EXPECT_EQ(GetSoundWorld().builtin_depth, 0);
}

TEST_F(BridgeTest, StartUpHandsOverTheHostTablesThenStartsTheEngineOnce) {
  EXPECT_FALSE(ValueToBool(Call("audio_system_is_initialised")));
  EXPECT_TRUE(ValueToBool(Call("audio_system_is_available")));
  AudioInterface::Init();
  // The order is part of the check: all five host tables must be in place before Init, since the
  // engine may allocate, lock or start threads from that call on.
  EXPECT_EQ(Fake().calls, (std::vector<std::string>{"SetAllocatorFunctions", "SetFilesystemFunctions",
                                                    "SetLogFunction", "SetMutexFunctions", "SetThreadFunctions",
                                                    "Init 8 0"}));
  EXPECT_TRUE(ValueToBool(Call("audio_system_is_initialised")));
  Fake().calls.clear();
  Logs().lines.clear();
  // A second Init on a running engine must make no engine call at all and leave one level 3
  // notice, not an error.
  AudioInterface::Init();
  EXPECT_TRUE(Fake().calls.empty());
  ASSERT_EQ(Logs().lines.size(), 1u);
  EXPECT_EQ(Logs().lines[0].level, 3);
  EXPECT_EQ(Logs().lines[0].text, "Prevented call into an already initialised QXAL");
  AudioInterface::Shutdown();
  EXPECT_FALSE(ValueToBool(Call("audio_system_is_initialised")));
  Fake().calls.clear();
  AudioInterface::Init();
  EXPECT_TRUE(Fake().calls.empty()) << "no way back from shut down";
  EXPECT_EQ(ValueToReal(Call("audio_sound_length", {N(0)})), -1.0) << "defaults after shutdown";
}

// The engine's render, decoding and capture threads loop until should_stop says so, asking with the handle
// create stored; one that asked before the handle was stored stopped at once (a game silent from its start).
TEST_F(BridgeTest, AnEngineThreadSeesItsOwnHandleFromItsFirstInstruction) {
  AudioInterface::Init();
  const QXALThreadHooks* hooks = Fake().thread_hooks;
  ASSERT_NE(hooks, nullptr);
  // The engine thread and the test share this struct. The handle is a plain pointer, so create has
  // to store it before the thread can read it; the answer is atomic because the test polls it, and
  // -1 means no answer yet.
  struct Probe {
    const QXALThreadHooks* hooks;
    void* handle = nullptr;
    std::atomic<int> seen{-1};  // 1: told to stop on its first pass
  };
  // One thread at a time, each stopped only after its first pass has run.
  constexpr int kThreads = 200;
  // A race in create may go unseen in a single run, so the test repeats it and counts the threads
  // that were told to stop too early.
  int stopped_at_once = 0;
  for (int i = 0; i < kThreads; ++i) {
    Probe probe;
    probe.hooks = hooks;
    // The callback captures nothing, so it can be passed as a plain function pointer; the probe
    // reaches it through the last argument.
    hooks->create(
        &probe.handle,
        [](void* argument) {
          auto& p = *static_cast<Probe*>(argument);
          p.seen.store(p.hooks->should_stop(p.handle) ? 1 : 0);
        },
        &probe);
    ASSERT_NE(probe.handle, nullptr);
    while (probe.seen.load() == -1) std::this_thread::yield();
    // Stopping earlier would make should_stop answer true for a good reason, and the thread would
    // be counted as a failure. Waiting for the first answer keeps the two cases apart.
    hooks->destroy(probe.handle);
    stopped_at_once += probe.seen.load();
  }
  EXPECT_EQ(stopped_at_once, 0) << "of " << kThreads << " threads";
}

// The start's line says what plays: a success on a device, the silent output when the engine stands its null
// device in for one that did not open.
TEST_F(BridgeTest, AStartOnTheNullFallbackSaysTheSilentOutputPlays) {
  Fake().device_fallback = true;
  AudioInterface::Init();
  ASSERT_FALSE(Logs().lines.empty());
  EXPECT_EQ(Logs().lines.back().level, 3);
  EXPECT_EQ(Logs().lines.back().text,
            "Audio system initialised on the silent output: no audio device could be opened. No audio will be "
            "played.\n");
  // The plain success line must be missing from the whole log, not merely from its end, or a
  // silent start would also be reported as a normal one.
  for (const auto& line : Logs().lines) EXPECT_NE(line.text, "Audio system initialised successfully.\n");
}

TEST_F(BridgeTest, NoAudioStartsWithoutADeviceAndAFailedStartRetriesWithout) {
  GetSoundWorld().no_audio = true;
  AudioInterface::Init();
  // Without audio the first Init argument is 0 instead of 8.
  EXPECT_EQ(Fake().calls.back(), "Init 0 0");
  EXPECT_EQ(Logs().lines.back().text, "Audio system is running in no-audio mode. No audio will be played.\n");

  // The first half left the engine initialised, and Init would only log its notice, so the state
  // is reset by hand to allow a second start.
  GetSoundWorld().state = kAudioNotInitialised;
  GetSoundWorld().no_audio = false;
  Fake().calls.clear();
  Fake().codes["Init"] = 1;
  AudioInterface::Init();
  // After the failed start only Init is repeated, with 0; the host tables are handed over once for
  // both attempts.
  EXPECT_EQ(Fake().calls, (std::vector<std::string>{"SetAllocatorFunctions", "SetFilesystemFunctions",
                                                    "SetLogFunction", "SetMutexFunctions", "SetThreadFunctions",
                                                    "Init 8 0", "Init 0 0"}));
  EXPECT_EQ(GetSoundWorld().state, kAudioInitialised);
}

TEST_F(BridgeTest, TheTickDrainsEveryQueueAndOnlyLogsEvenWithThrowOn) {
  Start();
  GetSoundWorld().throw_on_error = true;
  // Two ended sounds, one loaded group and two released blocks: the counts differ between queues,
  // so a queue that is popped only once per tick, or skipped, shows in the call list.
  Fake().ended = {{400001, 3, 0}, {400002, 4, 1}};
  Fake().loaded = {1};
  Fake().released = {new uint8_t[16], new uint8_t[8]};  // freed by the tick (ASan checks the pairing)
  // A failing Tick must not cut the rest short: the expected list still holds every pop after it.
  Fake().codes["Tick"] = 5;
  AudioInterface::Tick();
  EXPECT_EQ(Fake().calls, (std::vector<std::string>{"Tick", "PopEndedSound", "PopEndedSound", "GroupPopLoaded",
                                                    "GroupPopReleasedData", "GroupPopReleasedData"}));
  // Inside a builtin, code 5 with throwing on would raise. The tick runs outside any builtin,
  // where no script could catch it, so it becomes a log line.
  EXPECT_EQ(Errors(), std::vector<std::string>{"Error: Tick failed\n"}) << "code 5 in the tick is logged";
  EXPECT_TRUE(Fake().released.empty());
}

TEST_F(BridgeTest, PauseAndResumeGoInMirrorOrderOnlyWhileInitialised) {
  // Before start-up the window events must not touch the engine.
  AudioInterface::OnWindowPause();
  EXPECT_TRUE(Fake().calls.empty());
  Start();
  AudioInterface::OnWindowPause();
  AudioInterface::OnWindowResume();
  // Resume undoes pause back to front: inputs, device, engine on the way down, then engine,
  // device, inputs on the way up.
  EXPECT_EQ(Fake().calls, (std::vector<std::string>{"InputPauseAll", "DevicePause", "EnginePause", "EngineResume",
                                                    "DeviceResume", "InputResumeAll"}));
}

// audio_debug shows or hides the overlay with its audio view, whose opening switches the engine's debugging
// on (SetDebugEnabled); it needs no engine itself.
TEST_F(BridgeTest, AudioDebugShowsTheOverlaysAudioView) {
  DebugOverlaySettings& overlay = GetDebugOverlaySettings();
  Call("audio_debug", {B(true)});
  EXPECT_EQ(overlay.visible, 1);
  EXPECT_TRUE(overlay.audio_view_visible);
  Call("audio_debug", {B(false)});
  EXPECT_EQ(overlay.visible, 0);
  EXPECT_FALSE(overlay.audio_view_visible);
  // Start was never called here, so the empty list also shows that the builtin works without an
  // engine.
  EXPECT_TRUE(Fake().calls.empty());
}

TEST_F(BridgeTest, DebugReadOutsReachTheEngineOnlyWhileInitialised) {
  AudioInterface::SetDebugEnabled(true);
  // Before start-up the read-outs answer with a null sample pointer and an empty list, so callers
  // have to check before reading samples.
  EXPECT_EQ(AudioInterface::GetMixStats().samples, nullptr);
  EXPECT_TRUE(AudioInterface::GetVoiceInfo().empty());
  EXPECT_TRUE(Fake().calls.empty());
  Start();
  AudioInterface::SetDebugEnabled(true);
  const AudioInterface::MixStats mix = AudioInterface::GetMixStats();
  AudioInterface::ResetMixStats();
  AudioInterface::SetDebugEnabled(false);
  EXPECT_EQ(mix.frames, 0);  // the fake's block is empty
  // No sources: the records are not asked for.
  EXPECT_TRUE(AudioInterface::GetVoiceInfo().empty());
  // GetMixStats and ResetMixStats together account for one snapshot taken and one released, so a
  // caller must pair them.
  EXPECT_EQ(Fake().calls, (std::vector<std::string>{"EngineSetDebugMode 1", "EngineGetOutputSnapshot",
                                                    "EngineReleaseOutputSnapshot", "EngineSetDebugMode 0",
                                                    "EngineGetSourceCount"}));
}

TEST_F(BridgeTest, PlayBuiltinsTakeTheirOptionalValuesLastFirstAndClampThem) {
  EXPECT_EQ(ValueToReal(Call("audio_play_sound", {N(0), N(0), B(false)})), -1.0) << "not initialised";
  Start();
  // The fake numbers its plays from 400001. The refused play above took no number, since it never
  // reached the engine.
  EXPECT_EQ(ValueToReal(Call("audio_play_sound", {N(0), N(0), B(false)})), 400001.0);
  EXPECT_EQ(ValueToReal(Call("audio_play_sound", {N(0), N(0), B(false)})), 400002.0);
  // Undefined stands for an optional value not given: gain stays 1 and offset stays -1, while the
  // sixth argument sets the pitch to 2.
  Call("audio_play_sound", {N(1), N(0), B(false), kUndefinedValue, kUndefinedValue, N(2)});
  // Each value lies below its range: gain -3 and offset -0.5 both become 0. A given offset
  // therefore never turns into the -1 that means none was given.
  Call("audio_play_sound", {N(1), N(0), B(false), N(-3), N(-0.5), N(0), N(6)});
  // Eight arguments are more than the minimum and four optional values: none is read.
  Call("audio_play_sound", {N(1), N(5), B(true), N(0.5), N(1), N(3), N(4), N(9)});
  ASSERT_EQ(Fake().plays.size(), 5u);
  const SoundPlayParams& two = Fake().plays[2];
  EXPECT_EQ(two.gain, 1.0);
  EXPECT_EQ(two.offset, -1.0);
  EXPECT_EQ(two.pitch, 2.0);
  const SoundPlayParams& clamped = Fake().plays[3];
  EXPECT_EQ(clamped.gain, 0.0);
  EXPECT_EQ(clamped.offset, 0.0);
  // A pitch of 0 becomes the smallest positive normal double, so the engine is never handed a zero
  // pitch.
  EXPECT_EQ(clamped.pitch, 2.2250738585072014e-308);
  EXPECT_EQ(clamped.listener_mask, 6);
  const SoundPlayParams& eight = Fake().plays[4];
  EXPECT_EQ(eight.priority, 5.0);
  EXPECT_TRUE(eight.loop);
  // The call passed 0.5 as gain, but with eight arguments the optional values are skipped and the
  // default 1 remains. Priority and loop are required arguments and are still taken.
  EXPECT_EQ(eight.gain, 1.0);
  EXPECT_EQ(eight.offset, -1.0);
  EXPECT_EQ(eight.pitch, 1.0);
  EXPECT_EQ(eight.listener_mask, 1);

  // Eight arguments are given, one short of the minimum, because the priority comes last in this
  // builtin.
  EXPECT_EQ(Throws("audio_play_sound_at", {N(0), N(1), N(2), N(3), N(4), N(5), N(6), B(false)}),
            "Error: audio_play_sound_at requires at least 9 arguments");
  // Distinct numbers show which argument lands where: 6, the seventh, is the falloff factor, and
  // 7, the ninth, is the priority, which audio_play_sound takes second.
  Call("audio_play_sound_at", {N(3), N(1), N(2), N(3), N(4), N(5), N(6), B(true), N(7)});
  const SoundPlayParams& at = Fake().plays.back();
  EXPECT_EQ(at.kind, 1);
  EXPECT_EQ(at.sound, 3);
  EXPECT_EQ(at.priority, 7.0);
  EXPECT_EQ(at.falloff_factor, 6.0f);
}

TEST_F(BridgeTest, PlaySoundExtTakesTheEmittersMaskUnlessGivenOne) {
  Start();
  // The fake now reports an emitter with mask 2, a value that differs from the default mask 1 and
  // from the 4 given below, so each source can be told apart.
  Fake().emitter_exists = true;
  Fake().emitter_mask = 2;
  const auto options = [](std::vector<std::pair<const char*, ztval>> fields) {
    QXObjectBase* object = NewQXObjectBase(&OrdinaryObjectMethods);
    for (auto& [key, value] : fields) object->DefineOwnValue(InternName(key), value, 0x70);
    return MakeObjectValue(object);
  };
  QXObjectBase* position = NewQXObjectBase(&OrdinaryObjectMethods);
  // Only x is set; a position without y and z must still be accepted.
  position->DefineOwnValue(InternName("x"), N(10), 0x70);
  Call("audio_play_sound_ext", {options({{"sound", N(4)}, {"emitter", N(1)}, {"position", MakeObjectValue(position)}})});
  // The mask in the options wins over the emitter's own: 4, not 2.
  Call("audio_play_sound_ext", {options({{"sound", N(4)}, {"emitter", N(1)}, {"listener_mask", N(4)}})});
  Call("audio_play_sound_ext", {options({{"sound", N(4)}, {"position", MakeObjectValue(position)}})});
  ASSERT_EQ(Fake().plays.size(), 3u);
  EXPECT_EQ(Fake().plays[0].kind, 2);
  EXPECT_EQ(Fake().plays[0].listener_mask, 2);
  EXPECT_EQ(Fake().plays[0].x, 0.0f) << "an emitter's play ignores the position";
  EXPECT_EQ(Fake().plays[1].listener_mask, 4);
  const SoundPlayParams& at = Fake().plays[2];
  // Kind 1 is a play at a position and kind 2 one on an emitter. With no emitter in the options,
  // the position decides the kind.
  EXPECT_EQ(at.kind, 1);
  EXPECT_EQ(at.x, 10.0f);
  // The options gave no falloff values, so these three are the defaults of the builtin.
  EXPECT_EQ(at.falloff_ref, 0.0f);
  EXPECT_EQ(at.falloff_max, 0.0f);
  EXPECT_EQ(at.falloff_factor, 1.0f);
  EXPECT_EQ(Throws("audio_play_sound_ext", {options({{"sound", N(4)}, {"position", N(3)}})}),
            "Error: expected object");
}

TEST_F(BridgeTest, AMissingStreamedFileFailsEveryPlayAndPlaysNothing) {
  Start();
  Fake().stream_path = "music/missing_stream.ogg";
  // Played twice, so that a first failure which is remembered and then passed over in silence
  // would be noticed.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ValueToReal(Call("audio_play_sound", {N(2), N(0), B(false)})), -1.0);
  }
  EXPECT_TRUE(Fake().plays.empty());
  EXPECT_EQ(Errors(), (std::vector<std::string>{
                          "Error: Failed to find streamed sound with path 'music/missing_stream.ogg'\n",
                          "Error: Failed to find streamed sound with path 'music/missing_stream.ogg'\n"}));
  GetSoundWorld().throw_on_error = true;
  // With throwing on, the same text is raised, including the newline that ends the log line.
  EXPECT_EQ(Throws("audio_play_sound", {N(2), N(0), B(false)}),
            "Error: Failed to find streamed sound with path 'music/missing_stream.ogg'\n");
}

TEST_F(BridgeTest, PropertyBuiltinsAnswerTheEnginesValuesOrTheirDefaults) {
  EXPECT_EQ(ValueAsString(Call("audio_get_name", {N(3)}))->view(), "<undefined>");
  EXPECT_EQ(ValueToReal(Call("audio_sound_get_pitch", {N(3)})), 1.0);
  Call("audio_channel_num", {N(4)});
  EXPECT_TRUE(Fake().calls.empty()) << "nothing reaches the engine before start-up";
  Start();
  EXPECT_EQ(ValueAsString(Call("audio_get_name", {N(3)}))->view(), "snd");
  // This is 2^32 - 1, a mask with all 32 bits set. Read as a signed number it would come out as
  // -1.
  EXPECT_EQ(ValueToReal(Call("audio_sound_get_listener_mask", {N(400001)})), 4294967295.0);
  Call("audio_sound_gain", {N(400001), N(-1), N(1000)});
  Call("audio_master_gain", {N(-2)});
  // The negative gains arrive as 0; the fade time of 1000 passes through unchanged.
  EXPECT_EQ(Fake().calls[Fake().calls.size() - 2], "AudioSetGain 400001 0.000000 1000");
  EXPECT_EQ(Fake().calls.back(), "ListenerSetGain 0 0.000000");
  EXPECT_EQ(Throws("audio_sound_gain"), "Error: REAL argument is undefined");
  // Code 6 is only logged, never raised, so the builtin has to supply an answer of its own:
  // undefined.
  Fake().codes["AudioGetAsset"] = 6;
  EXPECT_TRUE(Is(Call("audio_sound_get_asset", {N(400009)}), ValueKind::Undefined));
  // Asking whether undefined exists is answered with false, whereas the playable query on the next
  // line raises for the same argument.
  EXPECT_FALSE(ValueToBool(Call("audio_exists", {kUndefinedValue})));
  EXPECT_EQ(Throws("audio_sound_is_playable", {kUndefinedValue}), "Error: I64 argument is undefined");
  // Ids keep their converter's own error beside a typed argument, which is still named when it fails.
  EXPECT_EQ(Throws("audio_sound_pitch", {kUndefinedValue, N(1)}), "Error: I64 argument is undefined");
  EXPECT_EQ(Throws("audio_sound_loop", {kUndefinedValue, B(true)}), "Error: I32 argument is undefined");
  // Searching from position 0 and expecting 0 tests for a prefix, so the converter's wording after
  // the colon is left open.
  EXPECT_EQ(Throws("audio_sound_pitch", {N(400001), kUndefinedValue}).rfind(
                "argument 'pitch' was invalid in call to 'audio_sound_pitch': ", 0),
            0u);
  const ztval assets = Call("audio_group_get_assets", {N(1)});
  QXArray* list = ValueAsArray(assets);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->length(), 3u);
  // The elements are compared as int32 values, so a list of reals with the same numbers would not
  // pass.
  EXPECT_EQ(list->TryGetElement(0).value(), MakeInt32Value(2));
  EXPECT_EQ(list->TryGetElement(2).value(), MakeInt32Value(7));
  EXPECT_TRUE(Is(Call("audio_music_is_playing"), ValueKind::Undefined));
  // -20 / 20 gives an exponent of -1, a factor of 0.1. The way back does not clamp: a factor of 0
  // gives minus infinity.
  EXPECT_EQ(ValueToReal(Call("db_to_lin", {N(-20)})), std::pow(10.0, -1.0));
  EXPECT_EQ(ValueToReal(Call("lin_to_db", {N(0)})), -INFINITY);
}

// Group files: the 44- and 60-byte layouts load; a file whose first chunk is not a non-empty "AUDO", or
// whose entries leave it, is refused before the engine sees it.
std::vector<uint8_t> GroupFile(const std::vector<std::vector<uint8_t>>& entries) {
  // Both chunk sizes start as zero, at bytes 4 and 12, and are patched once the content is known.
  std::vector<uint8_t> out = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'U', 'D', 'O', 0, 0, 0, 0};
  // Numbers are written low byte first, whatever the byte order of the machine running the test.
  const auto put = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const auto patch = [&out](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(static_cast<uint32_t>(entries.size()));
  const size_t table = out.size();
  // The offset table is reserved first, because an entry's offset is known only when the entry is
  // appended.
  for (size_t i = 0; i < entries.size(); ++i) put(0);
  for (size_t i = 0; i < entries.size(); ++i) {
    // Offsets count from the start of the file and point at the entry's length, not at its data.
    // With one entry the table is at 20 and the offset is 24, with the data from 28.
    patch(table + 4 * i, static_cast<uint32_t>(out.size()));
    put(static_cast<uint32_t>(entries[i].size()));
    out.insert(out.end(), entries[i].begin(), entries[i].end());
  }
  while (out.size() % 16) out.push_back(0);
  // This has to follow the padding and precede the next chunk. One entry of 10 bytes ends at 38,
  // is padded to 48, and gives a size of 32.
  patch(12, static_cast<uint32_t>(out.size() - 16));
  // Twelve more bytes follow the audio chunk, making 60 in all, so the end of the chunk and the
  // end of the file are different limits.
  out.insert(out.end(), {'S', 'T', 'R', 'G', 4, 0, 0, 0, 0, 0, 0, 0});
  patch(4, static_cast<uint32_t>(out.size() - 8));
  return out;
}

TEST_F(BridgeTest, GroupFilesAreCheckedBeforeTheEngineSeesThem) {
  const std::vector<uint8_t> empty = GroupFile({});
  const std::vector<uint8_t> one = GroupFile({std::vector<uint8_t>(10, 7)});
  ASSERT_EQ(empty.size(), 44u);
  ASSERT_EQ(one.size(), 60u);
  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
    bool accepted;
  };
  std::vector<Row> rows = {{"no entries", empty, true}, {"one entry of 10 bytes", one, true}};
  Row strg_first{"STRG first", one, false};
  std::memcpy(strg_first.bytes.data() + 8, "STRG", 4);
  rows.push_back(strg_first);
  Row size_zero{"AUDO size 0", one, false};
  std::memset(size_zero.bytes.data() + 12, 0, 4);
  rows.push_back(size_zero);
  Row offset_past{"offset past the end", one, false};
  // Byte 20 is the low byte of the first offset: 24 becomes 200 in a file of 60 bytes.
  offset_past.bytes[20] = 200;
  rows.push_back(offset_past);
  Row long_entry{"entry longer than its chunk", one, false};
  // Byte 24 is the low byte of the entry's length. Its data starts at 28, so 100 bytes would run
  // to 128, past the chunk's end at 48.
  long_entry.bytes[24] = 100;
  rows.push_back(long_entry);
  Row huge_count{"count past the chunk", one, false};
  // Byte 19 is the top byte of the count, which becomes 0x40000001. Four times that wraps to 4 in
  // 32 bits, so a check done in 32-bit arithmetic would take the table for a small one.
  huge_count.bytes[19] = 0x40;
  rows.push_back(huge_count);
  // The cut falls inside the count at bytes 16 to 19, while the chunk header still promises 32
  // bytes.
  rows.push_back({"truncated", std::vector<uint8_t>(one.begin(), one.begin() + 18), false});
  for (const Row& row : rows) {
    Logs().lines.clear();
    EXPECT_EQ(AudioInterface::CheckGroupFile(row.bytes.data(), static_cast<uint32_t>(row.bytes.size()), "g.dat"),
              row.accepted)
        << row.what;
    // A refusal is reported exactly once, and an accepted file logs no error.
    EXPECT_EQ(Errors().size(), row.accepted ? 0u : 1u) << row.what;
  }
}

TEST_F(BridgeTest, LoadingAGroupHandsItsEntriesOverAndTheTickPostsItsEvent) {
  // The process id keeps test processes running side by side out of each other's folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("sound_bridge_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::vector<uint8_t> bytes = GroupFile({std::vector<uint8_t>(10, 7), {}, std::vector<uint8_t>(3, 1)});
  // The stream is a temporary, so the file is written out and closed at the end of this statement,
  // before the load reads it.
  std::ofstream(folder / "ag_music.dat", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 static_cast<std::streamsize>(bytes.size()));
  GetSoundWorld().group_folders[1] = folder.string();
  Start();
  EXPECT_FALSE(ValueToBool(Call("audio_group_load", {N(0)}))) << "group 0 is always loaded";
  EXPECT_FALSE(ValueToBool(Call("audio_group_load", {N(2)}))) << "past the group count";
  EXPECT_TRUE(Fake().calls.size() == 2 && Logs().lines.empty());
  EXPECT_TRUE(ValueToBool(Call("audio_group_load", {N(1)})));
  ASSERT_EQ(Fake().asset_data.size(), 3u);
  const uint8_t* block = static_cast<const uint8_t*>(Fake().group_block);
  ASSERT_NE(block, nullptr);
  // The pointers address each entry's length field. Three table slots end at 32; the first entry
  // takes 4 + 10 bytes up to 46, the empty one 4 bytes up to 50.
  EXPECT_EQ(Fake().asset_data[0].second, block + 32);
  EXPECT_EQ(Fake().asset_data[1].second, block + 46);
  EXPECT_EQ(Fake().asset_data[2].second, block + 50);
  // The engine receives the whole file, headers included, as one block into which the entry
  // pointers reach.
  EXPECT_EQ(std::memcmp(block, bytes.data(), bytes.size()), 0);

  Fake().group_states[1] = 1;
  // The message about a group still loading has level 5, which the default threshold would hold
  // back.
  log::GetDefaultLogger()->set_threshold(static_cast<int32_t>(log::Level::Verbose));
  Logs().lines.clear();
  EXPECT_FALSE(ValueToBool(Call("audio_group_load", {N(1)})));
  ASSERT_EQ(Logs().lines.size(), 1u);
  EXPECT_EQ(Logs().lines[0].level, 5);
  EXPECT_EQ(Logs().lines[0].text, "audio_group_load() -> Group 'ag_music' is currently loading\n");

  // The engine finishes, later unloads and gives the block back: the tick frees it.
  Fake().loaded = {1};
  Fake().released = {Fake().group_block};
  // The block now belongs to the released queue and the tick frees it. Left here, it would be
  // freed a second time in TearDown.
  Fake().group_block = nullptr;
  AudioInterface::Tick();
  EXPECT_TRUE(Fake().released.empty());
  std::filesystem::remove_all(folder);
  // SetUp does not reset the folders, so the entry would carry over into later tests.
  GetSoundWorld().group_folders.clear();
}

}  // namespace
}  // namespace zt
