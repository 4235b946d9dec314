// Video playback, the subsystem's table of contents: one video at a time, decoded on the main thread by the
// video source (video_source.h, the decoder contract and the source over FFmpeg), paced by a clock the game
// step advances, drawn through a surface, its sound fed to a play queue of the audio interface.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/runtime.h"
#include "video/video_source.h"

namespace zt {

namespace platform {
class ILibraryLoader;
}
class IBuffer;

// Player states.
inline constexpr int32_t kVideoCreated = 0;
inline constexpr int32_t kVideoPreparing = 1;
inline constexpr int32_t kVideoPlaying = 2;
inline constexpr int32_t kVideoPaused = 5;
inline constexpr int32_t kVideoCloseRequested = 8;
inline constexpr int32_t kVideoClosed = 9;

inline constexpr int32_t kVideoAudioBuffers = 16;
inline constexpr int32_t kVideoAudioBufferSize = 4096;
// The async subtype of "video_start" and "video_end".
inline constexpr int32_t kVideoAsyncSubtype = 70;

struct VideoAudioOutput {
  int32_t queue = -1;
  int32_t instance = -1;
  double gain = 1.0;
  std::array<int32_t, kVideoAudioBuffers> buffer_ids{};
  std::array<IBuffer*, kVideoAudioBuffers> buffers{};
  int32_t next = 0;
  int32_t free = kVideoAudioBuffers;
  // Bytes written into the next buffer and not queued yet: short sound samples share a buffer.
  uint32_t fill = 0;
};

struct VideoPlayer {
  std::atomic<int32_t> state{kVideoCreated};
  uint64_t duration = 0;
  bool loop = false;
  double applied_volume = -1.0;
  double requested_volume = 1.0;
  uint64_t frame_size = (uint64_t{1280} << 32) | 720;
  int32_t stride = 0;
  uint32_t characteristics = 0;
  int32_t audio_stream = -1;
  int32_t video_stream = -1;
  int32_t started = 0;
  int64_t next_frame_time = 0;
  int64_t clock = 0;
  std::unique_ptr<VideoSource> reader;
  // The sound's own read of the file. It runs ahead of the picture, so that the play queue holds the sound of
  // the next steps whatever the container interleaves with the frames.
  std::unique_ptr<VideoSource> sound_reader;
  // What the full play queue left of the last sound sample; its bytes stay valid until the sound reader's
  // next read.
  VideoSample sound_left;
  // Bytes of silence still to queue before it: a hole in the sound keeps what follows at its time.
  size_t silence_left = 0;
  bool sound_ended = false;
  int32_t audio_rate = 0;
  int32_t audio_channels = 0;
  // Where the sound read so far ends, in media time (100 ns). The clock past it means the queue ran dry.
  int64_t sound_until = 0;
  // The clock's last advance (100 ns): the sound is kept queued that far, and a lead, past the clock.
  int64_t last_step = 0;
  std::unique_ptr<VideoAudioOutput> audio;
};

enum class VideoAvailability : int32_t { Untested, Unavailable, Available };

// The runtime's video state: the subsystem's world.
struct VideoState : World {
  static constexpr WorldSlot kSlot = WorldSlot::Video;
  VideoState();
  ~VideoState() override;
  VideoState(const VideoState&) = delete;
  VideoState& operator=(const VideoState&) = delete;

  VideoAvailability availability = VideoAvailability::Untested;
  // Opens the decoder libraries; a test may put another loader here before the first open.
  std::unique_ptr<platform::ILibraryLoader> loader;
  FfmpegLibraryHandle library;
  std::unique_ptr<VideoPlayer> player;
  // video_draw's surface and frame buffer and the size they were made for; -1 for none.
  double surface = -1, frame_buffer = -1, width = -1, height = -1;
};

// Makes the subsystem's state in the installed runtime; the program makes the worlds in layer order.
void MakeVideoWorld();
VideoState& GetVideoState();

// The per-step update, with the game timer's last step; VideoPlayer_Step takes the step in microseconds.
void VideoPlayer_Update();
void VideoPlayer_Step(int64_t step_micros);
// What video_draw and the builtins do, for the program and the tests: [status, surface, -1].
std::array<double, 3> VideoDraw();
// Opens a resolved path (the open request without the path resolution).
void VideoOpenResolved(const std::string& path);

struct BuiltinFamily;
extern const BuiltinFamily kVideoFamily;

}  // namespace zt
