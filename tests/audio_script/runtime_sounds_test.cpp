// Sounds made at run time, recording, sync groups, emitters and the listener, as scripts call them, over
// the fake engine and a runtime of their own with real script buffers: the checks a buffer region passes,
// the pins that keep buffers alive, the play-queue and recording events.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../files/files_test_support.h"
#include "core/script_object.h"
#include "fake_qxal.h"
#include "files/buffer.h"
#include "files/files.h"
#include "script/binding.h"
#include "jobs/async_queue.h"
#include "audio_script/audio_bridge.h"
#include "audio_script/audio_script.h"
#include "audio_script/sound_world.h"
#include "stdlib/ds_structures.h"

namespace zt::testing_files {
namespace {

using zt::testing::Fake;

// The fired events: subtype, then the payload's numbers by key.
struct Fired {
  int32_t subtype;
  std::map<std::string, double> values;
  bool buffer_alive = false;  // the event's buffer (if any) existed while it ran
};
// RecordEvent is a static function handed to PollAsyncHandlers with no context of its own, so it
// finds the running test's fired_ through this pointer. SetUp sets it and TearDown clears it; a
// poll with RecordEvent outside that span would write through null.
std::vector<Fired>* g_fired = nullptr;

// The fake must be installed before Init, so that starting the audio interface already talks to
// it, and it must stay until Shutdown has run. A test plays the engine's part by editing Fake()'s
// queues, notices and inputs, then calls Tick to carry them over and PollAsyncHandlers to fire the
// resulting events.
class RuntimeSoundsTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    RegisterBuiltinFamily(kBufferFamily);
    RegisterBuiltinFamily(kAudioFamily);
    zt::testing::InstallFakeQxal();
    AudioInterface::Init();
    // Starting up may record calls of its own; dropping them lets a test compare the call list
    // from index 0.
    Fake().calls.clear();
    // Errors raise here, so Raised can compare the message. A test that wants the value returned
    // on failure turns this off first.
    GetSoundWorld().throw_on_error = true;
    g_fired = &fired_;
  }
  // Records every event the poll fires.
  static void RecordEvent(int32_t subtype) {
    // The payload is only there while the event is being dispatched, so the numbers are copied out
    // now.
    const auto* map = static_cast<const CDS_Map*>(ValueAsTaggedNative(async_load()));
    Fired fired{subtype, {}};
    for (const char* key : {"queue_id", "buffer_id", "queue_shutdown", "channel_index", "data_len"}) {
      // A key the event lacks is left out rather than stored as 0, so the presence of "data_len"
      // tells a recording event from a queue event.
      if (const std::optional<ztval> v = map ? map->FindValue(key) : std::nullopt) fired.values[key] = RealOf(*v);
    }
    // A recording's buffer is deleted once its event was dispatched, so whether it exists can only
    // be seen from inside the handler.
    if (fired.values.contains("data_len")) {
      fired.buffer_alive = GetBuffer(static_cast<int32_t>(fired.values["buffer_id"])) != nullptr;
    }
    g_fired->push_back(fired);
  }
  // Buses and engine state are released while the fake still stands in, since after
  // UninstallFakeQxal the same calls would go to the engine's own table.
  void TearDown() override {
    g_fired = nullptr;
    AudioInterface::ReleaseAllBuses();
    AudioInterface::Shutdown();
    zt::testing::UninstallFakeQxal();
    FilesTest::TearDown();
  }

  // A buffer of the kind holding `bytes` bytes written.
  static int32_t Filled(int32_t bytes, int32_t type = kBufferFixed) {
    // Zero bytes still makes a 16-byte buffer, only with nothing written into it: Filled(0) is a
    // valid buffer that counts as empty.
    const int32_t id = ValueToInt32(Call("buffer_create", {Real(bytes > 0 ? bytes : 16), Real(type), Real(1)}));
    for (int32_t i = 0; i < bytes; ++i) Call("buffer_write", {Real(id), Real(kBufferU8), Real(i & 0xff)});
    return id;
  }
  // The count of sounds and queued regions holding the buffer. The buffer must still exist, as the
  // lookup is not checked for null.
  static int32_t Pins(int32_t buffer) { return GetBuffer(buffer)->reference_count; }

  std::vector<Fired> fired_;
};

// Apart from the empty buffer's row, a refused row breaks one rule, so its message shows which
// check caught it. The row for the empty buffer breaks two rules and so pins down the order of
// those checks.
TEST_F(RuntimeSoundsTest, BufferSoundChecksRunInOrderAndBoundTheRegionIn64Bits) {
  const int32_t data = Filled(100);
  const int32_t grow = Filled(100, kBufferGrow);
  const int32_t empty = Filled(0);
  struct Row {
    int32_t buffer, format, rate, offset, length, channels;
    const char* refusal;  // nullptr: accepted
  };
  const std::string name = "audio_create_buffer_sound: ";
  // The limits are tried from both sides: 7999 and 48001 are refused while 8000 and 48000 pass,
  // and 10 + 90 = 100 just fits the 100 bytes where length 101 does not. Offset 2147483647 plus
  // length 1 would wrap to a negative number in 32 bits and slip under the size; in 64 bits it is
  // 2147483648 and is refused.
  const Row rows[] = {
      {99, 4, 44100, 0, 10, 0, "invalid buffer id: 99\n"},
      {grow, 4, 44100, 0, 10, 0, "unsupported buffer type (buffer_grow)\n"},
      // An empty buffer of a format that is refused as well: emptiness is reported first.
      {empty, kBufferS8, 44100, 0, 10, 0, nullptr},
      {data, kBufferS8, 44100, 0, 10, 0, "unsupported format (use buffer_u8 or buffer_s16)\n"},
      {data, 4, 7999, 0, 10, 0, "unsupported sample rate (use a value between 8kHz and 48kHz)\n"},
      {data, 4, 48001, 0, 10, 0, "unsupported sample rate (use a value between 8kHz and 48kHz)\n"},
      {data, 4, 8000, -1, 10, 0, "offset cannot be a negative value\n"},
      {data, 4, 8000, 0, 101, 0, "not enough data in buffer to create sound with offset 0 length 101\n"},
      {data, 4, 8000, 2147483647, 1, 0,
       "not enough data in buffer to create sound with offset 2147483647 length 1\n"},
      {data, 4, 8000, 0, 10, 3, "channels should be audio_mono, audio_stereo, or audio_3d\n"},
      {data, 4, 8000, 0, 0, 0, "length must be greater than zero\n"},
      {data, 4, 8000, 0, 100, 2, nullptr},
      {data, 1, 48000, 10, 90, 1, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.buffer) + " " + std::to_string(row.rate) + " " + std::to_string(row.offset));
    const std::vector<ztval> args = {Real(row.buffer), Real(row.format), Real(row.rate),
                                     Real(row.offset), Real(row.length), Real(row.channels)};
    // The message for this row holds an id known only at run time, so it cannot sit in the table.
    // The case has to come before the others, because its null refusal would otherwise read as
    // accepted.
    if (row.buffer == empty) {
      EXPECT_EQ(Raised("audio_create_buffer_sound", args),
                name + "buffer with index " + std::to_string(empty) + " is empty\n");
    } else if (row.refusal) {
      EXPECT_EQ(Raised("audio_create_buffer_sound", args), name + row.refusal);
    } else {
      EXPECT_GE(Number(Call("audio_create_buffer_sound", args)), 100000);
    }
  }
  // Only the last two rows were accepted, so a count of 2 also shows that no refused call left a
  // pin behind.
  EXPECT_EQ(Pins(data), 2) << "each accepted buffer sound pins its buffer";
  // The list holds just the two accepted rows: a refused region never reaches the engine. Format 4
  // arrives as 2 bytes per sample and format 1 as 1.
  EXPECT_EQ(Fake().calls, (std::vector<std::string>{"BufferSoundCreate " + std::to_string(data) + " 2 8000 0 100 2",
                                                    "BufferSoundCreate " + std::to_string(data) + " 1 48000 10 90 1"}))
      << "format as bytes per sample, length in bytes";
}

// The pin exists because the sound plays straight from the script's buffer memory, which must
// neither move nor go away while the sound lives.
TEST_F(RuntimeSoundsTest, APinnedBufferRefusesDeleteAndResizeUntilItsSoundIsFreed) {
  const int32_t buffer = Filled(64);
  const double sound = Number(Call("audio_create_buffer_sound", {Real(buffer), Real(1), Real(22050), Real(0),
                                                                 Real(64), Real(0)}));
  EXPECT_EQ(sound, 100000);
  // A refused delete must leave both the buffer and its pin as they were: the resize right after
  // it still reports one user.
  EXPECT_EQ(Raised("buffer_delete", {Real(buffer)}), "Cannot delete buffer, it's in use by 1 others");
  EXPECT_EQ(Raised("buffer_resize", {Real(buffer), Real(128)}), "Cannot resize buffer, it's in use by 1 others");
  EXPECT_EQ(Number(Call("audio_free_buffer_sound", {Real(sound)})), 1);
  // The first free forgot the id, so a second one raises instead of dropping the pin twice.
  EXPECT_EQ(Raised("audio_free_buffer_sound", {Real(sound)}), "Index did not map to an existing buffer sound\n");
  EXPECT_EQ(Raised("buffer_delete", {Real(buffer)}), std::nullopt);
  EXPECT_EQ(GetBuffer(buffer), nullptr);
}

// A region goes through three steps: queueing pins its buffer, the engine's notice unpins it
// during a tick or a free, and the script hears of it at the next poll.
TEST_F(RuntimeSoundsTest, QueueRegionsComeBackAsEventsAndAFreedQueueReportsTheRestBeforeReturning) {
  const int32_t buffer = Filled(32);
  const double queue = Number(Call("audio_create_play_queue", {Real(kBufferS16), Real(16000), Real(0)}));
  EXPECT_EQ(queue, 200000);
  EXPECT_EQ(Fake().calls.back(), "QueueCreate 2 16000 0 1") << "a script's queue always reports its regions";
  EXPECT_EQ(Raised("audio_create_play_queue", {Real(kBufferS16), Real(16000), Real(3)}),
            "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d\n");
  // Offset 16 plus length 17 is 33, one byte past the 32 written. The refused region adds no pin,
  // as the count of 2 below shows.
  EXPECT_EQ(Raised("audio_queue_sound", {Real(queue), Real(buffer), Real(16), Real(17)}),
            "audio_queue_sound: not enough data in buffer to queue sound with offset 16 and length 17\n");
  // The two regions cover the 32 bytes exactly. Pins are counted per region and not per buffer, so
  // one buffer queued twice is held twice.
  Call("audio_queue_sound", {Real(queue), Real(buffer), Real(0), Real(16)});
  Call("audio_queue_sound", {Real(queue), Real(buffer), Real(16), Real(16)});
  EXPECT_EQ(Pins(buffer), 2);

  // The engine finished the first region: the tick unpins and posts it.
  Fake().queues[200000].pop_front();
  // The fake plays nothing by itself, so the test takes the region off the queue and leaves the
  // notice the engine would. The last field is the shutdown flag, false for a region that was
  // played.
  Fake().notices.push_back({200000, buffer, false});
  AudioInterface::Tick();
  EXPECT_EQ(Pins(buffer), 1);
  // No tick runs between this call and the pin check, so the free has to collect the notices for
  // the dropped regions itself.
  EXPECT_EQ(Number(Call("audio_free_play_queue", {Real(queue)})), 1);
  EXPECT_EQ(Pins(buffer), 0) << "the dropped region came back inside the call";
  PollAsyncHandlers(RecordEvent);
  // Both events waited for this one poll and come in order. The first is the played region with
  // queue_shutdown 0, the second the region dropped by the free with 1, which is why the flag
  // equals the loop index.
  ASSERT_EQ(fired_.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(fired_[i].subtype, 74);
    EXPECT_EQ(fired_[i].values["queue_id"], 200000);
    EXPECT_EQ(fired_[i].values["buffer_id"], buffer);
    EXPECT_EQ(fired_[i].values["queue_shutdown"], static_cast<double>(i));
  }
  GetSoundWorld().throw_on_error = false;
  EXPECT_EQ(Number(Call("audio_free_play_queue", {Real(queue)})), 0) << "an unknown queue";
}

// A queue made without notify (a video's sound) still hears from the engine about every region it has
// played, so each region unpins its buffer; only the script events stay away. 10,000 regions leave no pin.
TEST_F(RuntimeSoundsTest, ASilentQueueUnpinsEveryPlayedRegionWithoutEvents) {
  const int32_t buffer = Filled(32);
  // The last argument turns notify off. The script builtin always asks for events, so such a queue
  // is made through the interface directly.
  const int32_t queue = AudioInterface::CreatePlayQueue(kBufferS16, 16000, 0, 0);
  ASSERT_EQ(queue, 200000);
  // The engine reports a played region only for a queue made with its events on.
  const auto engine_played_one = [&] {
    Fake().queues[queue].pop_front();
    // If the notify flag were passed on to the engine as 0, the queue would land in silent_queues,
    // no notice would arrive here and the pins would pile up until the first check fails.
    if (!Fake().silent_queues.contains(queue)) Fake().notices.push_back({queue, buffer, false});
  };
  for (int32_t i = 0; i < 10000; ++i) {
    ASSERT_NE(AudioInterface::QueueSound(queue, buffer, 0, 16), -1);
    engine_played_one();
    // A tick comes only after 100 regions, first at i = 99, so one tick has to take up to 100
    // notices and undo as many pins.
    if (i % 100 == 99) {
      AudioInterface::Tick();
      ASSERT_EQ(Pins(buffer), 0) << "after " << i + 1 << " regions";
    }
  }
  // One more region is left unplayed, so that the free has something to drop on a silent queue
  // too.
  ASSERT_NE(AudioInterface::QueueSound(queue, buffer, 0, 16), -1);
  EXPECT_EQ(Pins(buffer), 1);
  EXPECT_TRUE(AudioInterface::FreePlayQueue(queue));
  EXPECT_EQ(Pins(buffer), 0) << "the dropped region came back inside the call";
  PollAsyncHandlers(RecordEvent);
  EXPECT_TRUE(fired_.empty());
}

// Streams are keyed by file: asking again for the same one gives back its id, and the next new
// file takes the following id.
TEST_F(RuntimeSoundsTest, AFileStreamedTwiceHasOneIdAndItsDecoderFollowsItsBytes) {
  Write(Bundle("music.ogg"), "OggS and the rest");
  Write(Save("voice.wav"), "RIFF....WAVE");
  const double first = Number(Call("audio_create_stream", {Str("music.ogg")}));
  EXPECT_EQ(first, 300000);
  EXPECT_EQ(Number(Call("audio_create_stream", {Str("music.ogg")})), first);
  EXPECT_EQ(Number(Call("audio_create_stream", {Str("voice.wav")})), 300001);
  // The flag is 1 for contents starting with OggS and 0 for RIFF. There are three entries because
  // the repeated request for music.ogg reaches the engine as well, which answers with the id it
  // already has.
  EXPECT_EQ(Fake().stream_compressed, (std::vector<int32_t>{1, 1, 0}));
  EXPECT_TRUE(GetSoundWorld().streamed_sounds.contains(300001));
  EXPECT_EQ(Raised("audio_create_stream", {Str("none.ogg")}), "audio_create_stream: could not find file 'none.ogg'\n");
  EXPECT_EQ(Number(Call("audio_destroy_stream", {Real(first)})), 1);
  EXPECT_FALSE(GetSoundWorld().streamed_sounds.contains(300000));
  GetSoundWorld().throw_on_error = false;
  // The first destroy dropped the id, so it is unknown now. With raising off, the failure shows as
  // -1.
  EXPECT_EQ(Number(Call("audio_destroy_stream", {Real(first)})), -1);
}

TEST_F(RuntimeSoundsTest, RecordingsDeliverPerOpenHandleIntoBuffersThatGoAfterTheirEvent) {
  Fake().devices = {"mic", "line"};
  ztval info = Call("audio_get_recorder_info", {Real(1)});
  const auto* map = static_cast<const CDS_Map*>(ValueAsTaggedNative(info));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(std::string(ValueAsString(*map->FindValue("name"))->view()), "line");
  // Format 4 is the two-byte sample format, so the byte counts delivered below are even.
  EXPECT_EQ(RealOf(*map->FindValue("data_format")), 4);
  EXPECT_EQ(RealOf(*map->FindValue("sample_rate")), 16000);
  EXPECT_EQ(RealOf(*map->FindValue("channels")), 0);
  EXPECT_EQ(Number(Call("audio_get_recorder_count")), 2);

  // Handles are given out from 0 in the order recordings start. Here they happen to equal the
  // device indexes.
  const double a = Number(Call("audio_start_recording", {Real(0)}));
  const double b = Number(Call("audio_start_recording", {Real(1)}));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  AudioInterface::Tick();
  PollAsyncHandlers(RecordEvent);
  EXPECT_TRUE(fired_.empty()) << "no samples, no event";

  // Stopping the first handle leaves a gap before the second. The tick must go by open handles and
  // not stop at the first closed one, or handle 1 would fall silent.
  EXPECT_EQ(Number(Call("audio_stop_recording", {Real(a)})), 0);
  Fake().inputs[1] = {1, 2, 3, 4, 5, 6};
  AudioInterface::Tick();
  PollAsyncHandlers(RecordEvent);
  ASSERT_EQ(fired_.size(), 1u);
  EXPECT_EQ(fired_[0].subtype, 73);
  EXPECT_EQ(fired_[0].values["channel_index"], 1) << "the second recording still delivers after the first stops";
  // The length is in bytes, not samples: six bytes are three two-byte samples.
  EXPECT_EQ(fired_[0].values["data_len"], 6);
  EXPECT_TRUE(fired_[0].buffer_alive);
  EXPECT_EQ(GetBuffer(static_cast<int32_t>(fired_[0].values["buffer_id"])), nullptr) << "gone after dispatch";
  EXPECT_EQ(Raised("audio_stop_recording", {Real(a)}), "Handle did not map to an active audio input\n");
  GetSoundWorld().throw_on_error = false;
  EXPECT_EQ(Number(Call("audio_stop_recording", {Real(a)})), -1) << "no longer open";
}

TEST_F(RuntimeSoundsTest, AFailedReadFreesItsBufferAndEndsThatStepsPoll) {
  Call("audio_start_recording", {Real(0)});
  // Three bytes do not make a whole number of two-byte samples.
  Fake().inputs[0] = {1, 2, 3};  // an odd count: the engine refuses the read
  GetSoundWorld().throw_on_error = false;
  AudioInterface::Tick();
  PollAsyncHandlers(RecordEvent);
  EXPECT_TRUE(fired_.empty());
  // The test makes no buffer of its own, so the one made for the read would have had id 0.
  EXPECT_EQ(GetBuffer(0), nullptr) << "the buffer made for the read was freed";
}

TEST_F(RuntimeSoundsTest, SyncGroupTracksCountFromZeroAndAPausedGroupIsStillPlaying) {
  const double group = Number(Call("audio_create_sync_group", {MakeBoolValue(true)}));
  EXPECT_EQ(Number(Call("audio_play_in_sync_group", {Real(group), Real(3)})), 0);
  EXPECT_EQ(Number(Call("audio_play_in_sync_group", {Real(group), Real(4)})), 1);
  // Adding tracks does not start the group.
  EXPECT_FALSE(Bool(Call("audio_sync_group_is_playing", {Real(group)})));
  Call("audio_start_sync_group", {Real(group)});
  Call("audio_pause_sync_group", {Real(group)});
  // A paused group answers true to both questions. A script that wants to know whether sound is
  // coming out must ask for the paused state as well.
  EXPECT_TRUE(Bool(Call("audio_sync_group_is_playing", {Real(group)})));
  EXPECT_TRUE(Bool(Call("audio_sync_group_is_paused", {Real(group)})));
  Call("audio_resume_sync_group", {Real(group)});
  EXPECT_FALSE(Bool(Call("audio_sync_group_is_paused", {Real(group)})));
  EXPECT_EQ(Number(Call("audio_sync_group_get_track_pos", {Real(group)})), 1.5);
  Call("audio_destroy_sync_group", {Real(group)});
  EXPECT_EQ(Raised("audio_start_sync_group", {Real(group)}), "Index did not map to an existing audio sync group\n");
  // SetUp cleared the earlier calls, so index 1 is the first track added after the group was made.
  // Asset 3 goes through unchanged, while the script got track number 0 back.
  EXPECT_EQ(Fake().calls[1], "SyncGroupAddAsset asset 3");
  EXPECT_TRUE(Is(Call("audio_sync_group_debug", {Str("anything")}), ValueKind::Undefined));
}

TEST_F(RuntimeSoundsTest, EmittersTakeTheMaskOfTheirMomentAndReuseTheLowestSlot) {
  // This emitter is made under the default mask 1 and the next one under 3. Changing the
  // listener's mask affects only emitters made later, so the first keeps 1.
  const double e0 = Number(Call("audio_emitter_create"));
  Call("audio_set_listener_mask", {Real(3)});
  const double e1 = Number(Call("audio_emitter_create"));
  EXPECT_EQ(Number(Call("audio_emitter_get_listener_mask", {Real(e0)})), 1);
  EXPECT_EQ(Number(Call("audio_emitter_get_listener_mask", {Real(e1)})), 3);
  EXPECT_EQ(Number(Call("audio_get_listener_mask")), 3);
  EXPECT_EQ(Number(Call("audio_emitter_get_gain", {Real(e1)})), 1);
  EXPECT_EQ(Number(Call("audio_emitter_get_pitch", {Real(e1)})), 1);
  Call("audio_emitter_position", {Real(e1), Real(1.5), Real(-2), Real(0.1)});
  EXPECT_EQ(Number(Call("audio_emitter_get_y", {Real(e1)})), -2);
  // 0.1 has no exact float, so the value read back is the float widened to double and differs from
  // the double 0.1.
  EXPECT_EQ(Number(Call("audio_emitter_get_z", {Real(e1)})), static_cast<double>(0.1f)) << "stored as a float";
  Call("audio_emitter_gain", {Real(e1), Real(0.25)});
  EXPECT_EQ(Fake().calls.back(), "EmitterSetGain 1");
  // The fake records two entries for a gain call, the one with the arguments before the one with
  // the emitter, hence the second from the end.
  EXPECT_EQ(*(Fake().calls.end() - 2), "EmitterSetGain args 0.250000 0") << "no time: at once";
  Call("audio_emitter_free", {Real(e0)});
  EXPECT_FALSE(Bool(Call("audio_emitter_exists", {Real(e0)})));
  // Asking about an index that was never valid is an ordinary question and answers false, even
  // with raising on.
  EXPECT_FALSE(Bool(Call("audio_emitter_exists", {Real(-1)})));
  // Slot 1 is still in use, yet the freed slot 0 is handed out again, so an old index a script
  // kept may come to name a new emitter.
  EXPECT_EQ(Number(Call("audio_emitter_create")), e0);
  EXPECT_EQ(Raised("audio_emitter_pitch", {Real(7), Real(1)}), "Index did not map to an existing audio emitter\n");
  // Models go up to 8. The refused 9 must not reach the engine, whose model stays 0 until the
  // valid call below.
  EXPECT_EQ(Raised("audio_falloff_set_model", {Real(9)}), "Value does not map to an audio falloff model\n");
  EXPECT_EQ(Fake().falloff_model, 0u);
  Call("audio_falloff_set_model", {Real(8)});
  EXPECT_EQ(Fake().falloff_model, 8u);
}

TEST_F(RuntimeSoundsTest, TheListenerReportsItsDataAndInfoAndOnlyIndexZeroExists) {
  Call("audio_listener_orientation", {Real(0), Real(0), Real(1), Real(0), Real(1), Real(0)});
  Call("audio_listener_position", {Real(4), Real(5), Real(6)});
  const auto* data = static_cast<const CDS_Map*>(ValueAsTaggedNative(Call("audio_listener_get_data", {Real(0)})));
  ASSERT_NE(data, nullptr);
  // Position and orientation come back under separate keys. The velocity was never set, so vx is
  // 0.
  const std::vector<std::pair<const char*, double>> expected = {{"x", 4}, {"y", 5}, {"z", 6}, {"lookat_z", 1},
                                                                 {"up_y", 1}, {"up_z", 0}, {"vx", 0}};
  for (const auto& [key, value] : expected) EXPECT_EQ(RealOf(*data->FindValue(key)), value) << key;
  const auto* info = static_cast<const CDS_Map*>(ValueAsTaggedNative(Call("audio_get_listener_info", {Real(0)})));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::string(ValueAsString(*info->FindValue("name"))->view()), "default");
  EXPECT_EQ(RealOf(*info->FindValue("mask")), 1);
  EXPECT_EQ(RealOf(*info->FindValue("index")), 0);
  EXPECT_EQ(Number(Call("audio_get_listener_count")), 1);
  // With raising off, any index other than the one listener's gives null instead of a map.
  GetSoundWorld().throw_on_error = false;
  EXPECT_TRUE(Is(Call("audio_listener_get_data", {Real(1)}), ValueKind::Null));
  EXPECT_TRUE(Is(Call("audio_get_listener_info", {Real(1)}), ValueKind::Null));
}

TEST_F(RuntimeSoundsTest, BeforeTheEngineStartsEveryBuiltinAnswersItsDefault) {
  // TearDown shuts down once more, so Shutdown has to bear being called when nothing is running.
  AudioInterface::Shutdown();
  Fake().calls.clear();
  const int32_t buffer = Filled(8);
  EXPECT_EQ(Number(Call("audio_create_buffer_sound", {Real(buffer), Real(1), Real(8000), Real(0), Real(8), Real(0)})),
            -1);
  EXPECT_EQ(Number(Call("audio_create_play_queue", {Real(1), Real(8000), Real(0)})), -1);
  EXPECT_EQ(Number(Call("audio_emitter_create")), -1);
  // Defaults differ by what is asked: creating gives -1, while an emitter's pitch and mask read as
  // a neutral 1.
  EXPECT_EQ(Number(Call("audio_emitter_get_pitch", {Real(0)})), 1);
  EXPECT_EQ(Number(Call("audio_emitter_get_listener_mask", {Real(0)})), 1);
  EXPECT_EQ(Number(Call("audio_destroy_stream", {Real(300000)})), -1);
  EXPECT_EQ(Number(Call("audio_start_recording", {Real(0)})), -1);
  EXPECT_TRUE(Is(Call("audio_listener_get_data", {Real(0)}), ValueKind::Null));
  // The refusal has to come before the pin is taken. Otherwise a buffer used too early could never
  // be deleted.
  EXPECT_EQ(Pins(buffer), 0);
  // With the engine down, the builtins answer on their own and nothing goes through the table.
  EXPECT_TRUE(Fake().calls.empty());
}

}  // namespace
}  // namespace zt::testing_files
