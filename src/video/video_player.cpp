// The video player, its audio output, video_draw's surface and the video builtins.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "audio_engine/audio_engine.h"
#include "core/arrays.h"
#include "core/log.h"
#include "files/buffer.h"
#include "files/files.h"
#include "gfx/render_targets.h"
#include "gfx/surfaces.h"
#include "platform/library_loader.h"
#include "script/binding.h"
#include "script/script.h"
#include "jobs/async_queue.h"
#include "sandbox/file_sandbox.h"
#include "timing/game_timer.h"
#include "hooks/hook_lists.h"
#include "audio_script/audio_script.h"
#include "stdlib/ds_structures.h"
#include "video/video.h"

namespace zt {

VideoState::VideoState() = default;
VideoState::~VideoState() = default;

VideoState& GetVideoState() { return GetWorld<VideoState>(); }
void MakeVideoWorld() { GetVideoState(); }

namespace {

constexpr int32_t kAudioMono = 0, kAudioStereo = 1;
// The frame conversion reads pixels as little-endian words.
static_assert(std::endian::native == std::endian::little);

void Log(std::string_view text) { log::GetDefaultLogger()->Log(log::Level::Verbose, "{}", text); }

// The sound goes through the audio interface's play queues (no queue events); while audio is not initialised
// each call answers its default and the video plays silently.
bool InstancePlaying(const VideoAudioOutput& output) {
  return output.instance != -1 && AudioInterface::IsPlaying(output.instance);
}

void SetGain(const VideoAudioOutput& output, double gain) {
  if (!InstancePlaying(output)) return;
  AudioInterface::SetGain(output.instance, std::isnan(gain) ? 0.0f : static_cast<float>(gain), 0);
}

void PostEvent(const char* type) {
  CDS_Map* map = NewDSMapSized(1);
  map->SetString("type", type);
  AddAsyncHandler(std::make_unique<AsyncEvent>(kVideoAsyncSubtype, map));
}

// ---- Availability

bool TestLibraries(VideoState& state) {
  if (state.availability == VideoAvailability::Untested) {
    if (state.loader == nullptr) state.loader = std::make_unique<platform::DynamicLibraryLoader>();
    std::string missing;
    state.library = OpenFfmpegLibrary(*state.loader, &missing);
    if (state.library == nullptr) {
      Log("Unable to load " + missing + ", disabling video playback\n");
      state.availability = VideoAvailability::Unavailable;
    } else {
      state.availability = VideoAvailability::Available;
    }
  }
  return state.availability == VideoAvailability::Available;
}

// ---- Audio output

std::unique_ptr<VideoAudioOutput> MakeAudioOutput() {
  auto output = std::make_unique<VideoAudioOutput>();
  for (int32_t i = 0; i < kVideoAudioBuffers; ++i) {
    output->buffer_ids[i] = BufferTable::Create(kVideoAudioBufferSize, kBufferFast, 2);
    output->buffers[i] = GetBuffer(output->buffer_ids[i]);
  }
  return output;
}

// Stops the sound and lets the play queue go with whatever it still holds; the next decoded sound starts a
// new queue. The buffers stay for it.
void DropQueuedAudio(VideoAudioOutput& output) {
  if (InstancePlaying(output)) AudioInterface::StopSound(output.instance);
  if (output.queue != -1) AudioInterface::FreePlayQueue(output.queue);
  output.queue = -1;
  output.instance = -1;
  output.next = 0;
  output.free = kVideoAudioBuffers;
  output.fill = 0;
}

void FreeAudioOutput(std::unique_ptr<VideoAudioOutput>& output) {
  if (output == nullptr) return;
  DropQueuedAudio(*output);
  for (int32_t id : output->buffer_ids) BufferTable::Free(id);
  output.reset();
}

// Queues the buffer being filled, if it holds anything.
void QueueFilledBuffer(VideoAudioOutput& output) {
  if (output.fill == 0) return;
  IBuffer* buffer = output.buffers[output.next];
  buffer->used_size = output.fill;
  AudioInterface::QueueSound(output.queue, output.buffer_ids[output.next], 0, static_cast<int32_t>(output.fill));
  --output.free;
  output.next = (output.next + 1) % kVideoAudioBuffers;
  output.fill = 0;
}

// Copies the bytes into the free buffers, up to 4,096 in each, queueing each buffer as it fills; the last one
// is queued by FlushAudio. Answers how many bytes were taken: fewer than the length once all sixteen buffers
// are pending. Without a play queue (audio not initialised) everything is taken and nothing plays.
size_t QueueAudio(VideoAudioOutput& output, const uint8_t* data, size_t length, int32_t rate, int32_t channels) {
  if (output.queue == -1) {
    output.queue =
        AudioInterface::CreatePlayQueue(kBufferS16, rate, channels == 1 ? kAudioMono : kAudioStereo, 0);
    if (output.queue == -1) return length;
  }
  size_t done = 0;
  while (done < length) {
    if (output.fill == 0) {
      // The buffer after the pending ones is free while fewer than sixteen are pending: the engine hands them
      // back in the order they were queued.
      const int32_t pending = AudioInterface::GetQueueLength(output.queue);
      output.free = kVideoAudioBuffers - pending;
      if (pending >= kVideoAudioBuffers) break;
    }
    IBuffer* buffer = output.buffers[output.next];
    if (buffer == nullptr) break;
    const size_t part = std::min<size_t>(length - done, kVideoAudioBufferSize - output.fill);
    std::memcpy(buffer->data + output.fill, data + done, part);
    output.fill += static_cast<uint32_t>(part);
    done += part;
    if (output.fill == kVideoAudioBufferSize) QueueFilledBuffer(output);
  }
  return done;
}

// Queues the partly filled buffer and starts the queue when its sound is not playing.
void FlushAudio(VideoAudioOutput& output) {
  if (output.queue == -1) return;
  QueueFilledBuffer(output);
  if (!InstancePlaying(output)) {
    QXALPlayRequest request;
    request.sound = output.queue;
    request.priority = 100;
    request.gain = output.gain;
    output.instance = AudioInterface::PlaySound(request);
  }
}

// What the clock may run past the end of the queued sound before the queue counts as dry: timestamps in
// whole milliseconds and sound packets that straddle a frame's end stay under it.
constexpr int64_t kDryMargin = 50'000;  // 5 ms
// The least gap between one sound sample and the next that is a hole in the sound: shorter ones are the slack
// of the codecs' timestamps (a first packet's skipped priming samples).
constexpr int64_t kSoundHole = 1'000'000;  // 100 ms
// How far past the clock, besides the clock's last step, the sound is kept queued: the output mixes ahead of
// what it plays (a device period or two) and the next top-up comes with the next draw.
constexpr int64_t kSoundLead = 1'000'000;  // 100 ms

// Takes a decoded sound sample into sound_left. While the queue holds sound up to the clock it plays on with
// the picture. When the clock has passed the end of what was queued (a step longer than the sound queued
// ahead, or a seek), the queue ran dry and everything queued after would trail the picture from then on: the
// sound the clock has passed is dropped, as its frames are, and the sample the clock is in starts at the clock.
// A sample that starts well after the sound queued (or the clock, when that is later) comes after silence for
// the hole: a sound track that starts after the picture, or leaves a gap.
void TakeSoundSample(VideoPlayer& player, const VideoSample& sample) {
  player.sound_left = sample;
  if (sample.duration <= 0) return;
  const int64_t end = sample.timestamp + sample.duration;
  const int64_t from = std::max(player.sound_until, player.clock);
  if (sample.timestamp > from + kSoundHole && sample.sample_rate > 0) {
    const size_t frames = static_cast<size_t>((sample.timestamp - from) * sample.sample_rate / 10'000'000);
    player.silence_left = frames * 2 * static_cast<size_t>(std::max(sample.channels, 1));
  }
  if (player.clock > player.sound_until + kDryMargin) {
    if (end <= player.clock) {
      player.sound_left.size = 0;
      return;
    }
    if (sample.timestamp < player.clock && sample.sample_rate > 0) {
      const size_t frame_bytes = 2 * static_cast<size_t>(std::max(sample.channels, 1));
      const size_t passed = static_cast<size_t>((player.clock - sample.timestamp) * sample.sample_rate / 10'000'000);
      const size_t skip = std::min(passed * frame_bytes, sample.size / frame_bytes * frame_bytes);
      player.sound_left.data += skip;
      player.sound_left.size -= skip;
    }
  }
  player.sound_until = std::max(player.sound_until, end);
}

// Reads sound until what is queued reaches the lead past the clock, or the queue is full; what the full
// queue leaves waits for the next top-up.
void TopUpSound(VideoPlayer& player) {
  VideoSource* reader = player.sound_reader.get();
  VideoAudioOutput* output = player.audio.get();
  if (reader == nullptr || output == nullptr) return;
  const int64_t until = player.clock + player.last_step + kSoundLead;
  static constexpr uint8_t kSilence[kVideoAudioBufferSize] = {};
  for (;;) {
    VideoSample& left = player.sound_left;
    if (player.silence_left > 0) {
      const size_t part = std::min(player.silence_left, sizeof(kSilence));
      const size_t taken = QueueAudio(*output, kSilence, part, left.sample_rate, left.channels);
      player.silence_left -= taken;
      if (taken < part) break;
      continue;
    }
    if (left.size > 0) {
      const size_t taken = QueueAudio(*output, left.data, left.size, left.sample_rate, left.channels);
      left.data += taken;
      left.size -= taken;
      if (left.size > 0) break;
    }
    if (player.sound_ended || player.sound_until >= until) break;
    VideoSample sample;
    if (!reader->ReadSample(&sample) || (sample.flags & kVideoEndOfStream)) {
      player.sound_ended = true;
      break;
    }
    if (sample.kind == VideoSampleKind::Audio) TakeSoundSample(player, sample);
  }
  FlushAudio(*output);
}

// Reads the sound on from a position of the file; what was left of the last sample is dropped.
void RestartSound(VideoPlayer& player, int64_t position) {
  player.sound_left = VideoSample{};
  player.silence_left = 0;
  player.sound_until = 0;
  player.sound_ended = false;
  if (player.sound_reader != nullptr && !player.sound_reader->SetPosition(position)) player.sound_ended = true;
}

// ---- Open and close

void OpenPlayer(VideoState& state, const std::string& path) {
  VideoPlayer& player = *state.player;
  std::string error;
  // The picture's reader skips the sound, which a reader of its own reads ahead.
  std::unique_ptr<VideoSource> source =
      OpenFfmpegVideoSource(*state.library, path, Render_MaxTextureSide(), &error, VideoStreams::Picture);
  if (source == nullptr) {
    Log(error + "\n");
    // A failed open leaves the player closed, so that the next open needs no close first.
    player.state.exchange(kVideoClosed);
    return;
  }
  player.frame_size = source->FrameSize();
  player.state.exchange(kVideoPreparing);
  player.duration = source->Duration();
  player.characteristics = source->Characteristics();
  player.video_stream = source->VideoStream();
  player.audio_stream = source->AudioStream();
  player.audio_rate = source->AudioSampleRate();
  player.audio_channels = source->AudioChannels();
  player.stride = 0;
  player.reader = std::move(source);
  player.sound_reader.reset();
  if (player.audio_stream >= 0) {
    player.sound_reader = OpenFfmpegVideoSource(*state.library, path, Render_MaxTextureSide(), &error,
                                                VideoStreams::Sound);
    if (player.sound_reader == nullptr) Log(error + "\n");
  }
  if (player.sound_reader != nullptr && player.audio == nullptr) player.audio = MakeAudioOutput();
  player.sound_left = VideoSample{};
  player.silence_left = 0;
  player.sound_ended = false;
  player.last_step = 0;
  PostEvent("video_start");
  player.started = 0;
  player.next_frame_time = 0;
  player.clock = 0;
  player.sound_until = 0;
  player.state.exchange(kVideoPlaying);
}

// The name in the bundle, else in the save area, else as the bundle resolver allows it (a path the player
// chose, or any path while the sandbox is lifted); empty when refused.
std::string ResolveVideoPath(std::string_view name) {
  if (LoadSave::BundleFileExists(name)) return LoadSave::MakeBundlePath(name);
  Log("Unable to find file in bundle, passing to video open as-is\n");
  if (LoadSave::SaveFileExists(name)) return LoadSave::MakeSavePath(name);
  return LoadSave::MakeBundlePath(name);
}

// ---- The frame pump

int32_t PumpFrame(VideoPlayer& player, uint8_t* destination, int32_t width, int32_t height) {
  if (player.clock < player.next_frame_time) return 2;
  VideoSource& reader = *player.reader;
  VideoSample sample, kept;
  bool have_kept = false;
  for (;;) {
    if (!reader.ReadSample(&sample)) break;
    if (sample.flags & kVideoEndOfStream) {
      if (player.loop) {
        if (!reader.SetPosition(0)) Log("Failed to reset source reader position.\n");
        player.next_frame_time = 0;
        player.clock = 0;
        RestartSound(player, 0);
      } else {
        player.state.exchange(kVideoCloseRequested);
      }
      break;
    }
    if (sample.kind == VideoSampleKind::None) break;
    player.started = 1;
    if (sample.kind == VideoSampleKind::Video) {
      if (player.stride == 0) player.stride = std::abs(reader.Stride());
      if (sample.duration == 0) continue;
      player.next_frame_time = sample.timestamp + sample.duration;
      kept = sample;
      have_kept = true;
      if (player.clock < player.next_frame_time) break;
    }
  }
  if (!have_kept) return 2;
  const size_t stride = static_cast<size_t>(kept.stride) & ~size_t{3};
  const size_t row_bytes = static_cast<size_t>(width) * 4;
  // A frame whose rows are narrower than the surface, or that ends before its last row, is not converted.
  if (stride < row_bytes || kept.size < stride * static_cast<size_t>(height - 1) + row_bytes) return 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = kept.data + stride * static_cast<size_t>(y);
    uint8_t* out = destination + row_bytes * static_cast<size_t>(y);
    // Whole words (blue low, then green, red, unused) to red low, green, blue, 255: the compiler vectorises
    // the loop.
    for (int32_t x = 0; x < width; ++x) {
      uint32_t word;
      std::memcpy(&word, in + static_cast<size_t>(x) * 4, 4);
      word = ((word >> 16) & 0xFFu) | (word & 0xFF00u) | ((word & 0xFFu) << 16) | 0xFF000000u;
      std::memcpy(out + static_cast<size_t>(x) * 4, &word, 4);
    }
  }
  return 1;
}

// The frame pump: 1 a new frame written, 2 none due, 0 failure. Each pump of a playing video also tops up its
// sound, from the first frame read on.
int32_t ReadFrame(VideoPlayer& player, uint8_t* destination, int32_t width, int32_t height) {
  if (player.reader == nullptr) return 0;
  if (player.state.load() == kVideoPaused) return 2;
  const int32_t result = PumpFrame(player, destination, width, height);
  if (player.started != 0 && player.state.load() == kVideoPlaying) TopUpSound(player);
  return result;
}

int32_t PlayerStatus() {
  const VideoPlayer* player = GetVideoState().player.get();
  if (player == nullptr) return 0;
  switch (player->state.load()) {
    case kVideoPreparing: return 1;
    case kVideoPlaying: return 2;
    case kVideoPaused: return 3;
    default: return 0;
  }
}

void FreeDrawTargets(VideoState& state) {
  if (state.surface >= 0 && Surface_Exists(static_cast<int32_t>(state.surface))) {
    Surface_Free(static_cast<int32_t>(state.surface), true);
  }
  if (state.frame_buffer >= 0) BufferTable::Free(static_cast<int32_t>(state.frame_buffer));
  state.surface = state.frame_buffer = state.width = state.height = -1;
}

}  // namespace

// ---- The step

void VideoPlayer_Step(int64_t step_micros) {
  VideoState& state = GetVideoState();
  if (state.player == nullptr) return;
  VideoPlayer& player = *state.player;
  if (player.requested_volume != player.applied_volume && player.audio != nullptr) {
    player.audio->gain = player.requested_volume;
    SetGain(*player.audio, player.requested_volume);
  }
  if (player.state.load() == kVideoPlaying && player.started != 0) {
    player.clock += step_micros * 10;
    player.last_step = step_micros * 10;
  }
  if (player.state.load() == kVideoCloseRequested) {
    player.state.exchange(kVideoClosed);
    FreeAudioOutput(player.audio);
    player.reader.reset();
    player.sound_reader.reset();
    player.sound_left = VideoSample{};
    player.silence_left = 0;
    PostEvent("video_end");
  }
}

void VideoPlayer_Update() {
  const GameTimer* timer = GetGameTimer();
  VideoPlayer_Step(timer != nullptr ? timer->GetDelta() : 0);
}

void VideoOpenResolved(const std::string& path) {
  VideoState& state = GetVideoState();
  if (!TestLibraries(state)) return;
  if (state.player != nullptr && state.player->state.load() != kVideoClosed) {
    Log("Please close video player before attempting to play a new one\n");
    return;
  }
  if (state.player == nullptr) state.player = std::make_unique<VideoPlayer>();
  state.player->requested_volume = 1.0;
  state.player->applied_volume = -1.0;
  OpenPlayer(state, path);
}

std::array<double, 3> VideoDraw() {
  VideoState& state = GetVideoState();
  if (PlayerStatus() == 3) {
    const bool exists = state.surface >= 0 && Surface_Exists(static_cast<int32_t>(state.surface));
    return {0, exists ? state.surface : -1, -1};
  }
  VideoPlayer* player = state.player.get();
  if (player == nullptr || player->state.load() == kVideoClosed) {
    FreeDrawTargets(state);
    return {-1, -1, -1};
  }
  if (state.surface < 0 || !Surface_Exists(static_cast<int32_t>(state.surface))) {
    state.width = state.height = 1;
    state.surface = Surface_Create(1, 1, -1, 6);
    if (state.frame_buffer >= 0) BufferTable::Free(static_cast<int32_t>(state.frame_buffer));
    state.frame_buffer = BufferTable::Create(4, kBufferFixed, 1);
  }
  const int32_t width = static_cast<int32_t>(player->frame_size >> 32);
  const int32_t height = static_cast<int32_t>(player->frame_size & 0xFFFFFFFFu);
  if (width != 0 && height != 0 && (width != state.width || height != state.height)) {
    FreeDrawTargets(state);
    state.width = width;
    state.height = height;
    const bool depth = Surface_DepthEnabled();
    Surface_SetDepthEnabled(false);
    state.surface = Surface_Create(width, height, -1, 6);
    Surface_SetDepthEnabled(depth);
    state.frame_buffer = BufferTable::Create(width * height * 4, kBufferFixed, 1);
  }
  IBuffer* buffer = GetBuffer(static_cast<int32_t>(state.frame_buffer));
  if (buffer == nullptr) return {-1, -1, -1};
  const int32_t w = static_cast<int32_t>(state.width), h = static_cast<int32_t>(state.height);
  const int32_t result = buffer->size >= static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4
                             ? ReadFrame(*player, buffer->data, w, h)
                             : 0;
  if (result == 1) Surface_SetPixels(static_cast<int32_t>(state.surface), buffer->data, buffer->size);
  if (result == 0) return {-1, -1, -1};
  return {0, state.surface, -1};
}

// ---- Builtins

namespace {

void video_open(std::string_view path) {
  const std::string resolved = ResolveVideoPath(path);
  // An open that the libraries refuse still runs, so that a refused path fails like a missing file.
  VideoOpenResolved(resolved);
}

void video_close() {
  VideoPlayer* player = GetVideoState().player.get();
  if (player != nullptr && player->state.load() != kVideoClosed) player->state.exchange(kVideoCloseRequested);
}

ztval video_draw() {
  const std::array<double, 3> result = VideoDraw();
  const ztval values[3] = {MakeRealValue(result[0]), MakeRealValue(result[1]), MakeRealValue(result[2])};
  return NewZTLArrayFromValues(values, 3)->ToValue();
}

void video_set_volume(double value) {
  VideoPlayer* player = GetVideoState().player.get();
  if (player == nullptr || value == player->applied_volume) return;
  player->requested_volume = value;
  if (player->audio != nullptr) {
    player->audio->gain = value;
    SetGain(*player->audio, value);
  }
}

// The sound already queued holds with the picture: pausing the video pauses its sound instance.
void video_pause() {
  VideoPlayer* player = GetVideoState().player.get();
  if (player == nullptr) return;
  int32_t expected = kVideoPlaying;
  if (!player->state.compare_exchange_strong(expected, kVideoPaused)) return;
  if (player->audio != nullptr && InstancePlaying(*player->audio)) AudioInterface::PauseSound(player->audio->instance);
}

void video_resume() {
  VideoPlayer* player = GetVideoState().player.get();
  if (player == nullptr) return;
  int32_t expected = kVideoPaused;
  if (!player->state.compare_exchange_strong(expected, kVideoPlaying)) return;
  if (player->audio != nullptr && InstancePlaying(*player->audio)) AudioInterface::ResumeSound(player->audio->instance);
}

void video_enable_loop(bool enable) {
  if (VideoPlayer* player = GetVideoState().player.get()) player->loop = enable;
}

void video_seek_to(double time) {
  VideoPlayer* player = GetVideoState().player.get();
  if (player == nullptr) return;
  if ((player->characteristics & kVideoCanSeek) != 0 && player->reader != nullptr) {
    const int64_t position = static_cast<int64_t>(time * 10000);
    if (!player->reader->SetPosition(position)) {
      Log("Error seeking video\n");
      return;
    }
    player->next_frame_time = position;
    player->clock = position;
    // The new position's sound starts at the clock: what the source gives from before it is dropped, and
    // the sound queued from the old position would play on over the new one.
    RestartSound(*player, position);
    if (player->audio != nullptr) DropQueuedAudio(*player->audio);
    return;
  }
  Log("Error seeking video (No capability)\n");
}

double video_get_duration() {
  const VideoPlayer* player = GetVideoState().player.get();
  return player != nullptr ? static_cast<double>(player->duration) / 10000 : 0;
}

double video_get_position() {
  const VideoPlayer* player = GetVideoState().player.get();
  return player != nullptr ? static_cast<double>(player->next_frame_time) / 10000 : 0;
}

double video_get_status() { return PlayerStatus(); }

double video_get_format() { return 0; }

bool video_is_looping() {
  const VideoPlayer* player = GetVideoState().player.get();
  return player != nullptr && player->loop;
}

double video_get_volume() {
  const VideoPlayer* player = GetVideoState().player.get();
  if (player == nullptr || player->audio == nullptr) return 1.0;
  return InstancePlaying(*player->audio) ? player->audio->gain : 0.0;
}

constexpr EnumMember kVideoStatusMembers[] = {{"video_status_closed", 0},
                                              {"video_status_preparing", 1},
                                              {"video_status_playing", 2},
                                              {"video_status_paused", 3}};
constexpr EnumMember kVideoFormatMembers[] = {{"video_format_rgba", 0}, {"video_format_yuv", 1}};

void SetUpVideo() {
  DefineEnumGroup({"ZTVideoStatusConstant", kVideoStatusMembers, true});
  DefineEnumGroup({"ZTVideoFormatConstant", kVideoFormatMembers, true});
  HookList<>& step = GetHookLists().step;
  if (!step.Contains(VideoPlayer_Update)) step.Append(VideoPlayer_Update);
}

constexpr Builtin kVideoBuiltins[] = {
    Bind<video_open, "video_open", "path">(),
    Bind<video_close, "video_close">(),
    Bind<video_draw, "video_draw">(),
    Bind<video_set_volume, "video_set_volume", "value">(),
    Bind<video_pause, "video_pause">(),
    Bind<video_resume, "video_resume">(),
    Bind<video_enable_loop, "video_enable_loop", "enable">(),
    Bind<video_seek_to, "video_seek_to", "time">(),
    Bind<video_get_duration, "video_get_duration">(),
    Bind<video_get_position, "video_get_position">(),
    Bind<video_get_status, "video_get_status">(),
    Bind<video_get_format, "video_get_format">(),
    Bind<video_is_looping, "video_is_looping">(),
    Bind<video_get_volume, "video_get_volume">(),
};
static_assert(std::size(kVideoBuiltins) == 14);

}  // namespace

extern const BuiltinFamily kVideoFamily = {"Video", FunctionLanguage::Script, SetUpVideo, kVideoBuiltins};

}  // namespace zt
