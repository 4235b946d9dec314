// Video sources: the decoder contract the video player reads through, and the source over FFmpeg.
//
// A source opens one local file, tells its frame size, duration and whether it can seek, and hands out
// decoded samples one at a time: video as 32-bit BGRX rows (blue in the low byte) at the size read at open,
// audio as interleaved signed 16-bit PCM, mono or stereo. Times are in 100-nanosecond units. Main thread
// only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zt {

namespace platform {
class ILibraryLoader;
}

// Stream flags of a read.
inline constexpr uint32_t kVideoEndOfStream = 0x1;
inline constexpr uint32_t kVideoNewStream = 0x2;
inline constexpr uint32_t kVideoNativeTypeChanged = 0x4;
inline constexpr uint32_t kVideoCurrentTypeChanged = 0x8;

// Characteristics bits.
inline constexpr uint32_t kVideoCanSeek = 0x2;

enum class VideoSampleKind : int32_t { None = 0, Video = 1, Audio = 2 };

// One read. Video bytes stay valid until the next video sample, audio bytes until the next audio sample.
struct VideoSample {
  int32_t stream = -1;  // the stream index the sample came from, -1 with none
  uint32_t flags = 0;
  VideoSampleKind kind = VideoSampleKind::None;
  int64_t timestamp = 0;  // 100 ns
  int64_t duration = 0;   // 100 ns; 0 when the stream gives none
  const uint8_t* data = nullptr;
  size_t size = 0;
  int32_t stride = 0;       // video: bytes from one row to the next
  int32_t sample_rate = 0;  // audio
  int32_t channels = 0;     // audio: 1 or 2
};

class VideoSource {
 public:
  virtual ~VideoSource() = default;

  // Height in the low 32 bits, width in the high 32 bits.
  virtual uint64_t FrameSize() const = 0;
  virtual uint64_t Duration() const = 0;
  virtual uint32_t Characteristics() const = 0;
  // Indices of the chosen streams, -1 for none.
  virtual int32_t VideoStream() const = 0;
  virtual int32_t AudioStream() const = 0;
  // The audio format the samples will carry; 0 without audio.
  virtual int32_t AudioSampleRate() const = 0;
  virtual int32_t AudioChannels() const = 0;
  // Bytes per row of the video samples.
  virtual int32_t Stride() const = 0;
  // The next sample of either stream. False when the read failed; at the end of the streams the sample has
  // kVideoEndOfStream and no data.
  virtual bool ReadSample(VideoSample* sample) = 0;
  // Repositions both streams at or before the time; false when the source cannot.
  virtual bool SetPosition(int64_t time) = 0;
};

// FFmpeg's libraries as opened at run time. Open answers whether every library and function loaded; on a
// failure missing() names the library that did not.
class FfmpegLibrary;

struct FfmpegLibraryDeleter {
  void operator()(FfmpegLibrary* library) const;
};
using FfmpegLibraryHandle = std::unique_ptr<FfmpegLibrary, FfmpegLibraryDeleter>;

// The sonames the loader opens, in order.
inline constexpr const char* kFfmpegLibraryNames[] = {"libavformat.so.59", "libavcodec.so.59", "libavutil.so.57",
                                                      "libswscale.so.6", "libswresample.so.4"};

// Null with *missing set to the first library (or "<library>:<function>") that did not load.
FfmpegLibraryHandle OpenFfmpegLibrary(platform::ILibraryLoader& loader, std::string* missing);

// What the reads of a source decode. A picture source still tells the audio format; the packets of the stream
// left out are skipped undecoded, so that two sources over one file read the picture and the sound each at
// its own pace.
enum class VideoStreams : int32_t { Both, Picture, Sound };

// Opens a local file (the file protocol only; container formats only). max_side bounds each frame side; a
// frame of 2^31 bytes or more is refused too. Null on failure with *error set to the reason.
std::unique_ptr<VideoSource> OpenFfmpegVideoSource(FfmpegLibrary& library, std::string_view path, int32_t max_side,
                                                   std::string* error, VideoStreams streams = VideoStreams::Both);

}  // namespace zt
