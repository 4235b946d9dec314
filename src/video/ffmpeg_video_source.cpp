// The video source over FFmpeg (libavformat demuxes, libavcodec decodes, libswscale converts frames to BGR0
// at the size read at open with bicubic scaling, libswresample converts audio to s16 mono or stereo). The
// libraries are opened at run time through the platform loader, so the program starts without them.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
#include <unistd.h>
}

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "video/video_source.h"
#include "platform/os_files.h"
#include "platform/library_loader.h"

namespace zt {

// Each function the source calls, with the index of the library that exports it (kFfmpegLibraryNames).
#define ZT_FFMPEG_FUNCTIONS(X)     \
  X(0, avformat_alloc_context)     \
  X(0, avformat_open_input)        \
  X(0, avformat_close_input)       \
  X(0, avformat_find_stream_info)  \
  X(0, av_read_frame)              \
  X(0, av_seek_frame)              \
  X(1, avcodec_find_decoder)       \
  X(1, avcodec_alloc_context3)     \
  X(1, avcodec_free_context)       \
  X(1, avcodec_parameters_to_context) \
  X(1, avcodec_open2)              \
  X(1, avcodec_send_packet)        \
  X(1, avcodec_receive_frame)      \
  X(1, avcodec_flush_buffers)      \
  X(1, av_packet_alloc)            \
  X(1, av_packet_free)             \
  X(1, av_packet_unref)            \
  X(2, av_frame_alloc)             \
  X(2, av_frame_free)              \
  X(2, av_frame_unref)             \
  X(2, av_dict_set)                \
  X(2, av_dict_free)               \
  X(2, av_rescale_q)               \
  X(2, av_log_set_level)           \
  X(2, av_malloc)                  \
  X(2, av_free)                    \
  X(2, av_channel_layout_default)  \
  X(2, av_channel_layout_copy)     \
  X(2, av_channel_layout_uninit)   \
  X(3, sws_getCachedContext)       \
  X(3, sws_scale)                  \
  X(3, sws_freeContext)            \
  X(4, swr_alloc_set_opts2)        \
  X(4, swr_init)                   \
  X(4, swr_convert)                \
  X(4, swr_get_out_samples)        \
  X(4, swr_free)

class FfmpegLibrary {
 public:
#define ZT_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
  ZT_FFMPEG_FUNCTIONS(ZT_FFMPEG_POINTER)
#undef ZT_FFMPEG_POINTER

  // Never unloaded: the libraries (and the codec libraries they bring) keep what they set up at load in
  // their own globals, which closing them would leave behind.
  std::array<void*, std::size(kFfmpegLibraryNames)> modules{};
};

void FfmpegLibraryDeleter::operator()(FfmpegLibrary* library) const { delete library; }

FfmpegLibraryHandle OpenFfmpegLibrary(platform::ILibraryLoader& loader, std::string* missing) {
  FfmpegLibraryHandle library(new FfmpegLibrary);
  for (size_t i = 0; i < std::size(kFfmpegLibraryNames); ++i) {
    library->modules[i] = loader.Load(kFfmpegLibraryNames[i]);
    if (library->modules[i] == nullptr) {
      *missing = kFfmpegLibraryNames[i];
      return nullptr;
    }
  }
#define ZT_FFMPEG_FIND(index, name)                                                                \
  library->name = reinterpret_cast<decltype(&::name)>(loader.FindFunction(library->modules[index], #name)); \
  if (library->name == nullptr) {                                                                  \
    *missing = kFfmpegLibraryNames[index];                                                         \
    return nullptr;                                                                                \
  }
  ZT_FFMPEG_FUNCTIONS(ZT_FFMPEG_FIND)
#undef ZT_FFMPEG_FIND
  // The library's own console lines would bypass the logger.
  library->av_log_set_level(AV_LOG_QUIET);
  return library;
}

namespace {

constexpr AVRational k100ns = {1, 10'000'000};
// Containers only: an image or raw stream renamed to a video's name is refused, and no demuxer that reads
// further files (playlists, concatenation lists) is reachable.
constexpr const char* kFormatWhitelist = "matroska,webm,mov,mp4,m4a,3gp,3g2,mj2,ogg,avi";

class FfmpegVideoSource final : public VideoSource {
 public:
  explicit FfmpegVideoSource(FfmpegLibrary& av) : av_(av) {}
  ~FfmpegVideoSource() override {
    if (rows_ != nullptr) av_.av_free(rows_);
    if (sws_ != nullptr) av_.sws_freeContext(sws_);
    if (swr_ != nullptr) av_.swr_free(&swr_);
    av_.av_channel_layout_uninit(&swr_in_layout_);
    if (frame_ != nullptr) av_.av_frame_free(&frame_);
    if (packet_ != nullptr) av_.av_packet_free(&packet_);
    if (video_ctx_ != nullptr) av_.avcodec_free_context(&video_ctx_);
    if (audio_ctx_ != nullptr) av_.avcodec_free_context(&audio_ctx_);
    if (format_ != nullptr) av_.avformat_close_input(&format_);
  }

  bool Open(std::string_view path, int32_t max_side, VideoStreams streams, std::string* error);

  uint64_t FrameSize() const override {
    return (static_cast<uint64_t>(static_cast<uint32_t>(width_)) << 32) | static_cast<uint32_t>(height_);
  }
  uint64_t Duration() const override { return duration_; }
  uint32_t Characteristics() const override { return characteristics_; }
  int32_t VideoStream() const override { return video_stream_; }
  int32_t AudioStream() const override { return audio_ctx_ != nullptr ? audio_stream_ : -1; }
  int32_t AudioSampleRate() const override { return audio_ctx_ != nullptr ? out_rate_ : 0; }
  int32_t AudioChannels() const override { return audio_ctx_ != nullptr ? out_channels_ : 0; }
  int32_t Stride() const override { return stride_; }
  bool ReadSample(VideoSample* sample) override;
  bool SetPosition(int64_t time) override;

 private:
  AVCodecContext* OpenDecoder(int32_t stream);
  bool MakeVideoSample(VideoSample* sample);
  bool MakeAudioSample(VideoSample* sample);
  int64_t To100ns(int64_t value, AVRational base) const { return av_.av_rescale_q(value, base, k100ns); }

  FfmpegLibrary& av_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ctx_ = nullptr;
  AVCodecContext* audio_ctx_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwsContext* sws_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVChannelLayout swr_in_layout_{};
  int32_t swr_in_rate_ = 0;
  int32_t swr_in_format_ = -1;
  uint8_t* rows_ = nullptr;  // one converted frame, stride_ × height_
  std::vector<uint8_t> pcm_;

  int32_t width_ = 0, height_ = 0, stride_ = 0;
  uint64_t duration_ = 0;
  uint32_t characteristics_ = 0;
  int32_t video_stream_ = -1, audio_stream_ = -1;
  // A picture source skips the audio packets; a sound source has no video decoder and skips the video ones.
  bool read_audio_ = true;
  int32_t out_rate_ = 0, out_channels_ = 0;
  int64_t video_frame_duration_ = 0;  // 100 ns, from the stream's rate, for frames without one
  // Times are measured from the video stream's start, so that the first frame begins at 0 (containers may
  // start the video a few milliseconds after the audio). 100 ns.
  int64_t origin_ = 0;

  // Decoding: the decoder that may still hold frames, and the drain at the end of the input.
  AVCodecContext* pending_ = nullptr;
  bool draining_ = false;
  bool video_done_ = false, audio_done_ = false;
};

AVCodecContext* FfmpegVideoSource::OpenDecoder(int32_t stream) {
  const AVCodecParameters* parameters = format_->streams[stream]->codecpar;
  const AVCodec* codec = av_.avcodec_find_decoder(parameters->codec_id);
  if (codec == nullptr) return nullptr;
  AVCodecContext* ctx = av_.avcodec_alloc_context3(codec);
  if (ctx == nullptr) return nullptr;
  ctx->thread_count = 1;
  if (av_.avcodec_parameters_to_context(ctx, parameters) < 0 || av_.avcodec_open2(ctx, codec, nullptr) < 0) {
    av_.avcodec_free_context(&ctx);
    return nullptr;
  }
  return ctx;
}

bool FfmpegVideoSource::Open(std::string_view path, int32_t max_side, VideoStreams streams, std::string* error) {
  *error = "Failed to get file video source.";
  // The file is first opened here as a regular file, so a named pipe or a device can neither block the
  // open nor be read as video; the decoder then opens that same file through its descriptor's name. The
  // file protocol by name, so that no part of the path is taken for another protocol.
  std::string reason;
  const int fd = platform::OpenRegularFile(std::filesystem::path(std::string(path)), &reason);
  if (fd < 0) {
    *error = "Failed to open video file '" + std::string(path) + "': " + reason;
    return false;
  }
  const struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  const std::string url = "file:/proc/self/fd/" + std::to_string(fd);
  AVDictionary* options = nullptr;
  av_.av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_.av_dict_set(&options, "format_whitelist", kFormatWhitelist, 0);
  format_ = av_.avformat_alloc_context();
  if (format_ == nullptr) {
    av_.av_dict_free(&options);
    return false;
  }
  const int opened = av_.avformat_open_input(&format_, url.c_str(), nullptr, &options);
  av_.av_dict_free(&options);
  if (opened < 0) return false;  // avformat_open_input frees the context on failure
  if (av_.avformat_find_stream_info(format_, nullptr) < 0) return false;

  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    const AVStream* stream = format_->streams[i];
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      video_stream_ = static_cast<int32_t>(i);
    } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      audio_stream_ = static_cast<int32_t>(i);
    }
  }
  if (video_stream_ < 0) {
    *error = "Error retrieving current media type from first video stream.";
    return false;
  }
  const AVStream* video = format_->streams[video_stream_];
  const int64_t width = video->codecpar->width, height = video->codecpar->height;
  if (width <= 0 || height <= 0 || width > max_side || height > max_side || width * height * 4 > INT32_MAX) {
    *error = "Unable to retrieve frame size from video";
    return false;
  }
  width_ = static_cast<int32_t>(width);
  height_ = static_cast<int32_t>(height);
  stride_ = (width_ * 4 + 63) & ~63;
  read_audio_ = streams != VideoStreams::Picture;
  if (streams != VideoStreams::Sound) {
    video_ctx_ = OpenDecoder(video_stream_);
    if (video_ctx_ == nullptr) {
      *error = "Failed to set output media type on source reader.";
      return false;
    }
    rows_ = static_cast<uint8_t*>(av_.av_malloc(static_cast<size_t>(stride_) * static_cast<size_t>(height_)));
    if (rows_ == nullptr) return false;
  }
  packet_ = av_.av_packet_alloc();
  frame_ = av_.av_frame_alloc();
  if (packet_ == nullptr || frame_ == nullptr) return false;
  if (video->start_time != AV_NOPTS_VALUE) origin_ = To100ns(video->start_time, video->time_base);
  const AVRational rate = video->avg_frame_rate.num > 0 ? video->avg_frame_rate : video->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) video_frame_duration_ = To100ns(1, {rate.den, rate.num});

  // Audio is optional: a track the library cannot decode plays the video silent.
  if (audio_stream_ >= 0) {
    audio_ctx_ = OpenDecoder(audio_stream_);
    if (audio_ctx_ != nullptr) {
      out_channels_ = audio_ctx_->ch_layout.nb_channels == 1 ? 1 : 2;
      out_rate_ = std::clamp(audio_ctx_->sample_rate, 8000, 48000);
    }
  }

  if (format_->duration > 0) {
    duration_ = static_cast<uint64_t>(std::max<int64_t>(To100ns(format_->duration, {1, AV_TIME_BASE}), 0));
  }
  if (format_->pb != nullptr && (format_->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0) characteristics_ |= kVideoCanSeek;
  error->clear();
  return true;
}

bool FfmpegVideoSource::MakeVideoSample(VideoSample* sample) {
  sws_ = av_.sws_getCachedContext(sws_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format),
                                  width_, height_, AV_PIX_FMT_BGR0, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (sws_ == nullptr) return false;
  uint8_t* planes[4] = {rows_, nullptr, nullptr, nullptr};
  const int strides[4] = {stride_, 0, 0, 0};
  if (av_.sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, planes, strides) != height_) return false;
  const AVStream* stream = format_->streams[video_stream_];
  sample->kind = VideoSampleKind::Video;
  sample->stream = video_stream_;
  sample->timestamp = frame_->best_effort_timestamp == AV_NOPTS_VALUE
                          ? 0
                          : To100ns(frame_->best_effort_timestamp, stream->time_base) - origin_;
  sample->duration = frame_->pkt_duration > 0 ? To100ns(frame_->pkt_duration, stream->time_base) : video_frame_duration_;
  sample->data = rows_;
  sample->size = static_cast<size_t>(stride_) * static_cast<size_t>(height_);
  sample->stride = stride_;
  return true;
}

bool FfmpegVideoSource::MakeAudioSample(VideoSample* sample) {
  const AVChannelLayout& layout = frame_->ch_layout;
  const bool changed = swr_ == nullptr || frame_->sample_rate != swr_in_rate_ || frame_->format != swr_in_format_ ||
                       layout.nb_channels != swr_in_layout_.nb_channels;
  if (changed) {
    if (swr_ != nullptr) av_.swr_free(&swr_);
    av_.av_channel_layout_uninit(&swr_in_layout_);
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC || layout.nb_channels <= 0) {
      av_.av_channel_layout_default(&swr_in_layout_, std::max(layout.nb_channels, 1));
    } else if (av_.av_channel_layout_copy(&swr_in_layout_, &layout) < 0) {
      return false;
    }
    AVChannelLayout out_layout{};
    av_.av_channel_layout_default(&out_layout, out_channels_);
    const int made = av_.swr_alloc_set_opts2(&swr_, &out_layout, AV_SAMPLE_FMT_S16, out_rate_, &swr_in_layout_,
                                             static_cast<AVSampleFormat>(frame_->format), frame_->sample_rate, 0,
                                             nullptr);
    av_.av_channel_layout_uninit(&out_layout);
    if (made < 0 || av_.swr_init(swr_) < 0) {
      if (swr_ != nullptr) av_.swr_free(&swr_);
      return false;
    }
    swr_in_rate_ = frame_->sample_rate;
    swr_in_format_ = frame_->format;
  }
  const int capacity = av_.swr_get_out_samples(swr_, frame_->nb_samples);
  if (capacity < 0) return false;
  pcm_.resize(static_cast<size_t>(capacity) * static_cast<size_t>(out_channels_) * 2 + 1);
  uint8_t* out[1] = {pcm_.data()};
  const int converted = av_.swr_convert(swr_, out, capacity, const_cast<const uint8_t**>(frame_->extended_data),
                                        frame_->nb_samples);
  if (converted < 0) return false;
  const AVStream* stream = format_->streams[audio_stream_];
  sample->kind = VideoSampleKind::Audio;
  sample->stream = audio_stream_;
  sample->timestamp = frame_->best_effort_timestamp == AV_NOPTS_VALUE
                          ? 0
                          : To100ns(frame_->best_effort_timestamp, stream->time_base) - origin_;
  sample->duration = frame_->sample_rate > 0 ? To100ns(frame_->nb_samples, {1, frame_->sample_rate}) : 0;
  sample->data = pcm_.data();
  sample->size = static_cast<size_t>(converted) * static_cast<size_t>(out_channels_) * 2;
  sample->sample_rate = out_rate_;
  sample->channels = out_channels_;
  return true;
}

bool FfmpegVideoSource::ReadSample(VideoSample* sample) {
  *sample = VideoSample{};
  for (;;) {
    if (pending_ != nullptr) {
      av_.av_frame_unref(frame_);
      const int received = av_.avcodec_receive_frame(pending_, frame_);
      if (received == 0) {
        const bool made = pending_ == video_ctx_ ? MakeVideoSample(sample) : MakeAudioSample(sample);
        if (made) return true;
        *sample = VideoSample{};
        continue;  // a frame that does not convert is skipped
      }
      if (received == AVERROR_EOF) {
        (pending_ == video_ctx_ ? video_done_ : audio_done_) = true;
      } else if (received != AVERROR(EAGAIN)) {
        return false;
      }
      pending_ = nullptr;
    }
    if (draining_) {
      if (video_ctx_ != nullptr && !video_done_) {
        pending_ = video_ctx_;
      } else if (audio_ctx_ != nullptr && read_audio_ && !audio_done_) {
        pending_ = audio_ctx_;
      } else {
        sample->flags = kVideoEndOfStream;
        return true;
      }
      continue;
    }
    // A read error past the start is taken as the end of the input: a cut file plays what it has.
    if (av_.av_read_frame(format_, packet_) < 0) {
      draining_ = true;
      if (video_ctx_ != nullptr) av_.avcodec_send_packet(video_ctx_, nullptr);
      if (audio_ctx_ != nullptr && read_audio_) av_.avcodec_send_packet(audio_ctx_, nullptr);
      continue;
    }
    AVCodecContext* ctx = nullptr;
    if (packet_->stream_index == video_stream_) {
      ctx = video_ctx_;
    } else if (read_audio_ && audio_ctx_ != nullptr && packet_->stream_index == audio_stream_) {
      ctx = audio_ctx_;
    }
    if (ctx != nullptr) {
      // A packet the decoder refuses is dropped; the next ones may decode.
      if (av_.avcodec_send_packet(ctx, packet_) == 0) pending_ = ctx;
    }
    av_.av_packet_unref(packet_);
  }
}

bool FfmpegVideoSource::SetPosition(int64_t time) {
  if ((characteristics_ & kVideoCanSeek) == 0) return false;
  const int64_t target = av_.av_rescale_q(std::max<int64_t>(time, 0) + origin_, k100ns, {1, AV_TIME_BASE});
  if (av_.av_seek_frame(format_, -1, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
  if (video_ctx_ != nullptr) av_.avcodec_flush_buffers(video_ctx_);
  if (audio_ctx_ != nullptr) av_.avcodec_flush_buffers(audio_ctx_);
  pending_ = nullptr;
  draining_ = false;
  video_done_ = audio_done_ = false;
  return true;
}

}  // namespace

std::unique_ptr<VideoSource> OpenFfmpegVideoSource(FfmpegLibrary& library, std::string_view path, int32_t max_side,
                                                   std::string* error, VideoStreams streams) {
  auto source = std::make_unique<FfmpegVideoSource>(library);
  if (!source->Open(path, max_side, streams, error)) return nullptr;
  return source;
}

}  // namespace zt
