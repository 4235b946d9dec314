// The video player through its builtins: events, status, pacing by the step clock, pause, close, loop,
// seeking, the audio feed through the audio interface into a play queue the engine records, and opens that
// fail. Frames are checked against the ffmpeg tool's RGBA output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "files/buffer.h"
#include "../gfx/render_test_support.h"
#include "video_test_support.h"
#include "gfx/surfaces.h"
#include "platform/library_loader.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"
#include "jobs/async_queue.h"
#include "shell/shell.h"
#include "audio_script/fake_qxal.h"
#include "audio_script/audio_script.h"
#include "stdlib/ds_structures.h"
#include "support/builtin_calls.h"
#include "video/video.h"

namespace zt {
namespace {

class Lines : public log::Sink {
 public:
  void Log(const log::Message& m) override {
    if (m.level == 5) lines.emplace_back(m.text, m.length);
  }
  void Flush() override {}
  std::vector<std::string> lines;
};

// The engine's play queue and sound instance as the player drives them through the audio interface; the rest
// of the engine is the sound tests' fake. The queue holds what was queued until the test plays it (PlayHeld)
// or, without hold, plays each buffer at once; each region played or dropped is reported, as the engine does.
struct AudioRecord {
  std::vector<std::string> calls;
  int64_t queued_bytes = 0;
  int32_t pending = -1;  // what the queue's length answers; -1: the buffers held
  bool hold = false;
  std::deque<int32_t> held;
  bool playing = true;
  int32_t queue = 6;  // the last queue made
  int32_t channels_constant = -1;
  int32_t rate = 0;
  double last_gain = -1;
};
AudioRecord* g_audio = nullptr;
std::vector<std::string>* g_events = nullptr;

void Finished(int32_t buffer, bool dropped) {
  testing::Fake().notices.push_back({g_audio->queue, buffer, dropped});
}

// Plays up to count of the held buffers.
void PlayHeld(int32_t count) {
  for (int32_t k = 0; k < count && !g_audio->held.empty(); ++k) {
    Finished(g_audio->held.front(), false);
    g_audio->held.pop_front();
  }
}

QxalApi RecordingEngine() {
  QxalApi api = testing::FakeQxalApi();
  api.QueueCreate = [](int32_t bytes_per_sample, int32_t rate, int32_t channels, int32_t, int32_t* out) {
    g_audio->calls.push_back(bytes_per_sample == 2 ? "create s16" : "create u8");
    g_audio->rate = rate;
    g_audio->channels_constant = channels;
    *out = ++g_audio->queue;
    return 0;
  };
  api.QueueBuffer = [](int32_t queue, const void*, int32_t buffer, int32_t offset, int32_t length, int32_t* out) {
    EXPECT_EQ(queue, g_audio->queue);
    EXPECT_EQ(offset, 0);
    const IBuffer* b = GetBuffer(buffer);
    EXPECT_NE(b, nullptr);
    if (b != nullptr) {
      EXPECT_EQ(b->used_size, static_cast<uint32_t>(length));
    }
    EXPECT_LE(length, 4096);
    // The engine reads queued bytes in place: a buffer the queue still holds must not be written again.
    EXPECT_EQ(std::count(g_audio->held.begin(), g_audio->held.end(), buffer), 0) << "buffer " << buffer;
    EXPECT_LT(g_audio->held.size(), 16u);
    if (g_audio->hold) {
      g_audio->held.push_back(buffer);
    } else {
      Finished(buffer, false);
    }
    g_audio->queued_bytes += length;
    *out = 1;
    return 0;
  };
  api.QueueGetNumBuffers = [](int32_t, int32_t* out) {
    *out = g_audio->pending >= 0 ? g_audio->pending : static_cast<int32_t>(g_audio->held.size());
    return 0;
  };
  api.AudioPlay = [](const SoundPlayParams* params, int32_t* out) {
    EXPECT_EQ(params->sound, g_audio->queue);
    g_audio->calls.push_back("play " + std::to_string(static_cast<int>(params->priority)));
    g_audio->last_gain = params->gain;
    *out = 3;
    return 0;
  };
  api.AudioIsPlaying = [](int32_t instance, bool* out) {
    *out = instance == 3 && g_audio->playing;
    return 0;
  };
  api.AudioStop = [](int32_t) {
    g_audio->calls.push_back("stop");
    return 0;
  };
  api.AudioPause = [](int32_t instance) {
    g_audio->calls.push_back("pause " + std::to_string(instance));
    return 0;
  };
  api.AudioResume = [](int32_t instance) {
    g_audio->calls.push_back("resume " + std::to_string(instance));
    return 0;
  };
  api.AudioSetGain = [](int32_t, float gain, int32_t) {
    g_audio->last_gain = gain;
    return 0;
  };
  api.QueueFree = [](int32_t queue) {
    EXPECT_EQ(queue, g_audio->queue);
    // The queue goes before the buffers it reads from.
    const VideoPlayer* player = GetVideoState().player.get();
    if (player != nullptr && player->audio != nullptr) {
      for (int32_t id : player->audio->buffer_ids) EXPECT_NE(GetBuffer(id), nullptr);
    }
    for (int32_t buffer : g_audio->held) Finished(buffer, true);
    g_audio->held.clear();
    g_audio->calls.push_back("free");
    return 0;
  };
  return api;
}

class VideoPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const std::shared_ptr<Lines> sink = [] {
      auto made = std::make_shared<Lines>();
      log::GetDefaultLogger()->AddSink(made);
      return made;
    }();
    lines_ = sink.get();
    lines_->lines.clear();
    saved_threshold_ = log::GetDefaultLogger()->threshold();
    log::GetDefaultLogger()->set_threshold(5);
    InitScriptVM(0, false, 1);
    SetGpuBackend(&gpu_);
    RegisterBuiltinFamily(kVideoFamily);
    GetOsSettings().path_sandbox_lifted = true;
    g_audio = &audio_;
    g_events = &events_;
    testing::InstallFakeQxal(engine_);
    AudioInterface::Init();
  }
  // Records every event the poll fires.
  static void RecordEvent(int32_t subtype) {
    const CDS_Map* map = GetCurrentAsyncPayload();
    const std::optional<ztval> type = map != nullptr ? map->FindValue("type") : std::nullopt;
    g_events->push_back(std::to_string(subtype) + " " + (type ? ValueToString(*type)->text() : std::string("?")));
  }
  void TearDown() override {
    GetOsSettings().path_sandbox_lifted = false;
    AudioInterface::Shutdown();
    testing::UninstallFakeQxal();
    ShutdownScriptVM(true);
    log::GetDefaultLogger()->set_threshold(saved_threshold_);
    g_audio = nullptr;
    g_events = nullptr;
  }

  static ztval Call(const char* name, std::vector<ztval> args = {}) {
    return testing::CallBuiltin(name, std::move(args));
  }
  static double Real(const char* name, std::vector<ztval> args = {}) { return ValueToReal(Call(name, args)); }
  static void Open(const std::string& path) {
    Call("video_open", {MakeStringValueFromView(path.data(), path.size())});
  }
  static std::vector<double> Draw() {
    std::vector<double> out;
    QXArray* a = ValueAsArray(Call("video_draw"));
    for (uint64_t i = 0; a != nullptr && i < a->length(); ++i) out.push_back(ValueToReal(a->GetElement(i)));
    return out;
  }
  // The step: the player's update, then the async poll that fires its events.
  std::vector<std::string> Step(int64_t micros) {
    VideoPlayer_Step(micros);
    events_.clear();
    PollAsyncHandlers(RecordEvent);
    return events_;
  }
  static std::vector<uint8_t> FrameBytes() {
    const VideoState& state = GetVideoState();
    const IBuffer* buffer = GetBuffer(static_cast<int32_t>(state.frame_buffer));
    if (buffer == nullptr) return {};
    return {buffer->data, buffer->data + buffer->size};
  }
  static int32_t State() { return GetVideoState().player ? GetVideoState().player->state.load() : -1; }

  RuntimeScope runtime_;
  test::RecordingGpu gpu_;
  Lines* lines_ = nullptr;
  int32_t saved_threshold_ = 4;
  AudioRecord audio_;
  const QxalApi engine_ = RecordingEngine();
  std::vector<std::string> events_;
};

TEST_F(VideoPlayerTest, PlaysFramesPacedByTheStepClock) {
  const std::string video = test::TestWebm();
  EXPECT_EQ(Draw(), (std::vector<double>{-1, -1, -1}));  // nothing open
  Open(video);
  EXPECT_EQ(Real("video_get_status"), 2);
  EXPECT_EQ(Step(0), (std::vector<std::string>{"70 video_start"}));
  EXPECT_NEAR(Real("video_get_duration"), 2000, 10);
  EXPECT_EQ(Real("video_get_format"), 0);

  std::vector<double> drawn = Draw();
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0], 0);
  EXPECT_GE(drawn[1], 0);
  EXPECT_EQ(drawn[2], -1);
  const int32_t surface = static_cast<int32_t>(drawn[1]);
  EXPECT_EQ(Surface_GetWidth(surface), 64);
  EXPECT_EQ(Surface_GetHeight(surface), 48);
  EXPECT_FALSE(Surface_HasDepth(surface));
  EXPECT_TRUE(Surface_DepthEnabled());
  EXPECT_EQ(FrameBytes(), test::ToolFrame(video, 0, "rgba"));
  EXPECT_NEAR(Real("video_get_position"), 33.3, 1);

  // The first frame's sample started the clock; one second later the frame due is the 1.0 s one.
  EXPECT_TRUE(Step(1'000'000).empty());
  drawn = Draw();
  EXPECT_EQ(drawn[1], surface);
  EXPECT_EQ(FrameBytes(), test::ToolFrame(video, 1.0, "rgba"));
  EXPECT_NEAR(Real("video_get_position"), 1033.3, 1);
  // Nothing new is due within the frame.
  Step(10'000);
  const double position = Real("video_get_position");
  Draw();
  EXPECT_EQ(Real("video_get_position"), position);

  // Paused: neither the clock nor the decoding move, and the surface is kept.
  Call("video_pause");
  EXPECT_EQ(Real("video_get_status"), 3);
  Step(500'000);
  EXPECT_EQ(Draw(), (std::vector<double>{0, static_cast<double>(surface), -1}));
  EXPECT_EQ(Real("video_get_position"), position);
  Call("video_resume");
  EXPECT_EQ(Real("video_get_status"), 2);
  Step(40'000);
  Draw();
  EXPECT_NEAR(Real("video_get_position"), 1066.7, 1);
}

TEST_F(VideoPlayerTest, OneVideoAtATimeAndCloseEndsAtTheNextStep) {
  const std::string video = test::TestWebm();
  Open(video);
  Step(0);
  Open(video);
  EXPECT_EQ(lines_->lines.back(), "Please close video player before attempting to play a new one\n");
  Call("video_close");
  EXPECT_EQ(Real("video_get_status"), 0);
  EXPECT_EQ(State(), kVideoCloseRequested);
  Open(video);  // still refused until the step closes it
  EXPECT_EQ(lines_->lines.back(), "Please close video player before attempting to play a new one\n");
  EXPECT_EQ(Step(16'000), (std::vector<std::string>{"70 video_end"}));
  EXPECT_EQ(State(), kVideoClosed);
  // The draw sees no open player and lets its surface go.
  EXPECT_EQ(Draw(), (std::vector<double>{-1, -1, -1}));
  EXPECT_EQ(GetVideoState().surface, -1);
  Open(video);
  EXPECT_EQ(Real("video_get_status"), 2);
  EXPECT_EQ(Step(0), (std::vector<std::string>{"70 video_start"}));
}

TEST_F(VideoPlayerTest, TheEndClosesOrLoops) {
  const std::string video = test::TestWebm();
  Open(video);
  Call("video_enable_loop", {MakeBoolValue(true)});
  EXPECT_TRUE(ValueToBool(Call("video_is_looping")));
  Draw();
  Step(1'990'000);
  Draw();
  EXPECT_GT(Real("video_get_position"), 1900);
  Step(100'000);
  Draw();  // meets the end and starts again
  EXPECT_LT(Real("video_get_position"), 100);
  EXPECT_EQ(Real("video_get_status"), 2);
  Draw();
  EXPECT_NEAR(Real("video_get_position"), 33.3, 1);

  Call("video_enable_loop", {MakeBoolValue(false)});
  Step(2'100'000);
  Draw();
  EXPECT_EQ(State(), kVideoCloseRequested);
  EXPECT_EQ(Step(0), (std::vector<std::string>{"70 video_end"}));
  EXPECT_EQ(State(), kVideoClosed);
}

TEST_F(VideoPlayerTest, SeekingNeedsASeekableSource) {
  Call("video_seek_to", {MakeRealValue(1000)});  // no player: nothing
  EXPECT_TRUE(lines_->lines.empty() || lines_->lines.back().find("seeking") == std::string::npos);
  const std::string video = test::TestWebm();
  Open(video);
  Draw();
  Call("video_seek_to", {MakeRealValue(1000)});
  EXPECT_EQ(Real("video_get_position"), 1000);
  Draw();
  EXPECT_EQ(FrameBytes(), test::ToolFrame(video, 1.0, "rgba"));
  Call("video_close");
  Step(0);

  // A named pipe is no video file: the open is refused at once with a line naming it, the player stays closed.
  const std::string fifo = (test::VideoFolder() / "player_pipe.webm").string();
  std::filesystem::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  VideoOpenResolved(fifo);
  EXPECT_EQ(State(), kVideoClosed);
  EXPECT_EQ(lines_->lines.back(), "Failed to open video file '" + fifo + "': it is not a regular file (a pipe, socket or device)\n");
}

TEST_F(VideoPlayerTest, SoundGoesToThePlayQueueInBuffersOfAtMost4096Bytes) {
  struct Row {
    const char* name;
    const char* layout;
    int32_t channels_constant;
  };
  const Row rows[] = {{"p_stereo.webm", "stereo", 1}, {"p_mono.webm", "mono", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    audio_ = AudioRecord{};
    const std::string video = test::MakeVideo(
        row.name, std::string("-f lavfi -i testsrc=size=32x16:rate=10:duration=1 -f lavfi -i "
                              "sine=frequency=300:duration=1:sample_rate=48000 -af aformat=channel_layouts=") +
                      row.layout + " -c:v libvpx -c:a libopus");
    // Every decoded byte, as the source gives it.
    std::string error;
    auto source = OpenFfmpegVideoSource(test::Ffmpeg(), video, 8192, &error);
    ASSERT_NE(source, nullptr);
    int64_t decoded = 0;
    VideoSample sample;
    while (source->ReadSample(&sample) && !(sample.flags & kVideoEndOfStream)) {
      if (sample.kind == VideoSampleKind::Audio) decoded += static_cast<int64_t>(sample.size);
    }
    Open(video);
    EXPECT_EQ(Real("video_get_volume"), 0.0);  // nothing plays yet
    for (int i = 0; i < 20 && State() == kVideoPlaying; ++i) {
      Draw();
      Step(100'000);
    }
    EXPECT_EQ(audio_.calls.front(), "create s16");
    EXPECT_EQ(audio_.rate, 48000);
    EXPECT_EQ(audio_.channels_constant, row.channels_constant);
    EXPECT_EQ(audio_.queued_bytes, decoded);
    EXPECT_EQ(audio_.calls.back(), "free");
    EXPECT_EQ(audio_.calls[1], "play 100");
  }
}

// A frame goes on show with the sound of its whole span queued: the play queue starts at the first frame's
// draw, and whenever a draw shows a new frame the queued sound reaches that frame's end. A container puts a
// frame's sound after the frame, so a player that queued only what comes before each frame held the sound
// back by a frame. The 5 ms allowed is the sound's own start and end offsets (a few ms); a frame behind
// misses by at least a frame less one sound packet (33 - 23 ms).
TEST_F(VideoPlayerTest, EachFrameShowsWithTheSoundOfItsWholeSpanQueued) {
  const std::string video = test::TestWebm();  // 30 frames a second; mono 16-bit sound at 44.1 kHz
  std::string error;
  auto source = OpenFfmpegVideoSource(test::Ffmpeg(), video, 8192, &error);
  ASSERT_NE(source, nullptr);
  VideoSample sample;
  std::optional<int64_t> first_sound;  // 100 ns from the first frame
  while (!first_sound && source->ReadSample(&sample) && !(sample.flags & kVideoEndOfStream)) {
    if (sample.kind == VideoSampleKind::Audio) first_sound = sample.timestamp;
  }
  ASSERT_TRUE(first_sound.has_value());
  source.reset();

  Open(video);
  int32_t frames_shown = 0;
  double shown_end = -1;
  for (int32_t i = 0; i < 400 && State() == kVideoPlaying; ++i) {
    Draw();
    const double frame_end = Real("video_get_position");  // ms
    if (frame_end != shown_end) {
      shown_end = frame_end;
      ++frames_shown;
      const double queued_end = static_cast<double>(*first_sound) / 1e4 +
                                static_cast<double>(audio_.queued_bytes) * 1000.0 / (44100.0 * 2);
      EXPECT_GE(queued_end, frame_end - 5) << "frame " << frames_shown << " ends at " << frame_end << " ms";
      EXPECT_EQ(std::count(audio_.calls.begin(), audio_.calls.end(), "play 100"), 1);
    }
    Step(16'667);  // 60 steps a second: each frame shows for two draws
  }
  EXPECT_GE(frames_shown, 59);
  EXPECT_EQ(audio_.rate, 44100);
}

// A step longer than the sound queued ahead lets the queue run dry: from then on everything queued would trail
// the picture by the time it stood empty. The sound the clock has passed is dropped with its frames, so the
// next frame's sound starts at the clock (44.1 kHz mono 16-bit: 88.2 bytes a millisecond; 5 ms allowed, as
// above). A seek starts the new position's sound at the position in the same way.
TEST_F(VideoPlayerTest, SoundTheClockHasPassedIsDroppedWithItsFrames) {
  struct Row {
    const char* name;
    bool seek;
    int64_t step;
    double clock_ms;
  };
  const Row rows[] = {{"a 300 ms step", false, 300'000, 300}, {"a seek to 1 s", true, 0, 1000}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    audio_ = AudioRecord{};
    Open(test::TestWebm());
    Draw();
    if (row.seek) Call("video_seek_to", {MakeRealValue(row.clock_ms)});
    Step(row.step);
    const int64_t before = audio_.queued_bytes;
    Draw();
    const double frame_end = Real("video_get_position");
    EXPECT_NEAR(frame_end, row.clock_ms + 33.3, 1);
    // What this draw queued ends past the frame's end (less 5 ms) and starts at the clock (within 1 ms: the
    // container's timestamps are whole milliseconds).
    const double sound_end = static_cast<double>(GetVideoState().player->sound_until) / 1e4;
    EXPECT_GE(sound_end, frame_end - 5);
    EXPECT_NEAR(sound_end - static_cast<double>(audio_.queued_bytes - before) / 88.2, row.clock_ms, 1);
    // With the queue ahead of the clock again the sound plays on whole: the next frame's draw queues on from
    // where the last one ended.
    Step(33'334);
    const int64_t again = audio_.queued_bytes;
    Draw();
    EXPECT_NEAR(Real("video_get_position"), frame_end + 33.3, 1);
    const double next_end = static_cast<double>(GetVideoState().player->sound_until) / 1e4;
    EXPECT_NEAR(next_end - static_cast<double>(audio_.queued_bytes - again) / 88.2, sound_end, 1);
    Call("video_close");
    Step(0);
  }
}

// A sound track that starts after the picture keeps its time: silence is queued for the hole before its first
// sample, so the queue, which plays from the first frame on, reaches the sound when the clock does.
TEST_F(VideoPlayerTest, ASoundTrackThatStartsLateComesAfterSilenceForItsHole) {
  const std::string video = test::MakeVideo(
      "late_sound.webm", "-f lavfi -i testsrc=size=32x16:rate=10:duration=2 -itsoffset 0.5 -f lavfi -i "
                         "sine=frequency=300:duration=1.5 -c:v libvpx -c:a libvorbis");
  std::string error;
  auto source = OpenFfmpegVideoSource(test::Ffmpeg(), video, 8192, &error);
  ASSERT_NE(source, nullptr);
  VideoSample sample;
  std::optional<int64_t> first_sound;
  while (!first_sound && source->ReadSample(&sample) && !(sample.flags & kVideoEndOfStream)) {
    if (sample.kind == VideoSampleKind::Audio) first_sound = sample.timestamp;
  }
  ASSERT_TRUE(first_sound.has_value());
  ASSERT_GE(*first_sound, 4'500'000) << "the tool's file does not start its sound late";
  source.reset();

  Open(video);
  Draw();
  // 44.1 kHz mono 16-bit: 88.2 bytes a millisecond. What is queued starts at the clock, 0, and ends past the
  // track's first sample.
  const double sound_end = static_cast<double>(GetVideoState().player->sound_until) / 1e4;
  EXPECT_GT(sound_end, static_cast<double>(*first_sound) / 1e4);
  EXPECT_NEAR(sound_end - static_cast<double>(audio_.queued_bytes) / 88.2, 0, 1);
  EXPECT_EQ(audio_.rate, 44100);
}

TEST_F(VideoPlayerTest, VolumeFollowsThePlayingQueue) {
  Open(test::MakeVideo("silent.webm", "-f lavfi -i testsrc=size=32x16:rate=10:duration=1 -c:v libvpx"));
  EXPECT_EQ(Real("video_get_volume"), 1.0);
  Call("video_close");
  Step(0);

  Open(test::TestWebm());
  Draw();
  Step(200'000);
  Draw();
  Call("video_set_volume", {MakeRealValue(0.25)});
  EXPECT_EQ(audio_.last_gain, 0.25);
  EXPECT_EQ(Real("video_get_volume"), 0.25);
  audio_.playing = false;
  EXPECT_EQ(Real("video_get_volume"), 0.0);
  // A full queue drops what is decoded.
  audio_.playing = true;
  audio_.pending = 16;
  const int64_t before = audio_.queued_bytes;
  Step(500'000);
  Draw();
  EXPECT_EQ(audio_.queued_bytes, before);
}

TEST_F(VideoPlayerTest, AFailedOpenLeavesThePlayerClosed) {
  const std::filesystem::path folder = test::VideoFolder();
  const std::string empty = (folder / "player_empty.webm").string();
  std::ofstream(empty).close();
  const std::string rows[] = {empty, folder.string(), "http://127.0.0.1:1/x.webm", "concat:a|b",
                              (folder / "absent.webm").string(), test::HugeFrameVideo()};
  for (const std::string& path : rows) {
    SCOPED_TRACE(path);
    Open(path);
    EXPECT_EQ(State(), kVideoClosed);
    EXPECT_EQ(Real("video_get_status"), 0);
    EXPECT_TRUE(Step(0).empty());
  }
  // Outside the bundle and the save area only while the sandbox is lifted.
  GetOsSettings().path_sandbox_lifted = false;
  Open(test::TestWebm());
  EXPECT_EQ(State(), kVideoClosed);
  GetOsSettings().path_sandbox_lifted = true;
  Open(test::TestWebm());
  EXPECT_EQ(Real("video_get_status"), 2);
}

TEST_F(VideoPlayerTest, PauseHoldsTheSoundAndResumeReleasesIt) {
  Open(test::TestWebm());
  Draw();
  Step(200'000);
  Draw();
  const int64_t before = audio_.queued_bytes;
  EXPECT_GT(before, 0);
  Call("video_resume");  // not paused: nothing
  Call("video_pause");
  Call("video_pause");  // already paused: nothing
  Step(500'000);
  Draw();
  EXPECT_EQ(audio_.queued_bytes, before);
  Call("video_resume");
  Step(200'000);
  Draw();
  EXPECT_GT(audio_.queued_bytes, before);
  Call("video_close");
  Step(0);
  EXPECT_EQ(audio_.calls,
            (std::vector<std::string>{"create s16", "play 100", "pause 3", "resume 3", "stop", "free"}));

  // A video paused before its sound started has nothing to hold.
  audio_ = AudioRecord{};
  Open(test::TestWebm());
  Call("video_pause");
  Call("video_resume");
  EXPECT_TRUE(audio_.calls.empty());
}

TEST_F(VideoPlayerTest, SeekingDropsTheSoundQueuedFromTheOldPosition) {
  Open(test::TestWebm());
  Draw();
  Step(300'000);
  Draw();
  ASSERT_EQ(audio_.calls, (std::vector<std::string>{"create s16", "play 100"}));
  Call("video_seek_to", {MakeRealValue(1000)});
  EXPECT_EQ(audio_.calls, (std::vector<std::string>{"create s16", "play 100", "stop", "free"}));
  // The sound from the new position goes to a new queue.
  const int64_t before = audio_.queued_bytes;
  Draw();
  EXPECT_EQ(audio_.queue, 8);
  EXPECT_EQ(audio_.calls,
            (std::vector<std::string>{"create s16", "play 100", "stop", "free", "create s16", "play 100"}));
  EXPECT_GT(audio_.queued_bytes, before);
}

TEST_F(VideoPlayerTest, AHeldQueueIsNeverWrittenOverAndOnlyAFullOneDrops) {
  audio_.hold = true;
  const std::string video = test::MakeVideo(
      "p_stereo.webm", "-f lavfi -i testsrc=size=32x16:rate=10:duration=1 -f lavfi -i "
                       "sine=frequency=300:duration=1:sample_rate=48000 -af aformat=channel_layouts=stereo "
                       "-c:v libvpx -c:a libopus");
  Open(video);
  // Each step the fake plays two buffers, fewer than the video decodes: the queue fills and then drops.
  int32_t full_steps = 0;
  for (int i = 0; i < 20 && State() == kVideoPlaying; ++i) {
    Draw();
    full_steps += audio_.held.size() == 16 ? 1 : 0;
    PlayHeld(2);
    Step(100'000);
  }
  EXPECT_GT(full_steps, 0);
  EXPECT_LT(audio_.queued_bytes, 192'000);  // 1 s of 48 kHz stereo
}

// A loader that finds no library of the list.
class NoLibraries final : public platform::ILibraryLoader {
 public:
  void* Load(const std::string& path) override {
    AddError("Failed to load library: " + path);
    return nullptr;
  }
  bool Unload(void*) override { return true; }
  void* FindFunction(void*, const std::string&) override { return nullptr; }
  std::span<const std::string_view> GetCandidateFileNames() const override { return {}; }
};

TEST_F(VideoPlayerTest, WithoutTheLibrariesVideoIsOffAfterOneLine) {
  GetVideoState().loader = std::make_unique<NoLibraries>();
  Open(test::TestWebm());
  Open(test::TestWebm());
  const std::string line = "Unable to load libavformat.so.59, disabling video playback\n";
  EXPECT_EQ(std::count(lines_->lines.begin(), lines_->lines.end(), line), 1);
  EXPECT_EQ(GetVideoState().player, nullptr);
  EXPECT_EQ(Real("video_get_status"), 0);
  EXPECT_EQ(Real("video_get_volume"), 1.0);
  EXPECT_EQ(Draw(), (std::vector<double>{-1, -1, -1}));
}

}  // namespace
}  // namespace zt
