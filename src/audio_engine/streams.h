// Streams: encoded audio turned into PCM block by block, with looping between two frames and seeking. Ogg
// Vorbis decodes through the integer decoder into signed 16-bit samples; WAV headers and images are read
// here too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "audio_engine/host_hooks.h"

struct OggVorbis_File;

namespace zt {

struct ALCcontext_struct;
class AudioStreamRegistry;
struct BufferQueueBlock;
struct StreamFileHandle;

// Stream states.
inline constexpr int32_t kStreamClosed = 0;
inline constexpr int32_t kStreamOpening = 1;
inline constexpr int32_t kStreamReady = 2;
inline constexpr int32_t kStreamEnded = 3;  // no more data until a seek or a loop change re-arms it
inline constexpr int32_t kStreamFailed = 4;

struct StreamInfo {
  double duration = -1.0;
  int32_t rate = 0;
  int32_t channels = 0;
  // Why a probe failed, naming the file; empty while the probe is pending or after it succeeded. A probe
  // logs its failure unless the caller reports it itself.
  std::string error;
  bool caller_reports = false;
};

// Records a failed probe of the file at path, and logs it at level 2 unless the caller reports it.
void FailProbe(const HostHooks& hooks, StreamInfo& info, const std::string& path, const std::string& reason);

class CompressedAudioStream {
 public:
  explicit CompressedAudioStream(const HostHooks& hooks) : hooks_(hooks) {}
  // Close or Fail must have released the decoder and the file before.
  virtual ~CompressedAudioStream() = default;
  CompressedAudioStream(const CompressedAudioStream&) = delete;
  CompressedAudioStream& operator=(const CompressedAudioStream&) = delete;

  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual void Fail(const std::string& text) = 0;
  virtual void Read(BufferQueueBlock& block) = 0;
  virtual void Seek(double seconds) = 0;
  // The file a file stream reads, for the lines that report its failures; empty for memory streams.
  virtual std::string_view File() const { return {}; }

  StreamInfo Info() const { return {duration, rate, channels, {}, false}; }
  const HostHooks& hooks() const { return hooks_; }

  const uint8_t* data = nullptr;  // memory streams: the encoded bytes
  int64_t encoded_length = 0;
  int64_t length = 0;  // frames
  int64_t read_position = 0;  // memory streams: byte offset of the next read
  int64_t position = 0;  // frame the next decoded sample belongs to
  int64_t loop_start = 0;
  int64_t loop_end = 0;
  uint8_t loop = 0;
  double duration = -1.0;
  int32_t rate = 0;
  int32_t channels = 0;
  int32_t state = kStreamClosed;
  std::string error_text;

 protected:
  // An ended stream is ready again when the position has data left to read (or lies inside the loop).
  void RearmAfterSeek();

  const HostHooks& hooks_;
};

// The text of a vorbisfile result code, newline included.
const char* VorbisErrorText(int32_t code);

class VorbisStream : public CompressedAudioStream {
 public:
  explicit VorbisStream(const HostHooks& hooks);
  ~VorbisStream() override;
  void Close() override;
  void Fail(const std::string& text) override;
  void Read(BufferQueueBlock& block) override;
  void Seek(double seconds) override;

  // Fills info from the decoder's current link and totals; on success a given stream takes the lengths.
  // A failure goes to the stream's Fail, or to the log without a stream. True on success.
  static bool ReadInfo(OggVorbis_File& file, StreamInfo& info, VorbisStream* stream, const HostHooks& hooks);

 protected:
  OggVorbis_File* decoder_;  // owned; live in states 2 and 3
};

// Decodes Ogg Vorbis bytes held in memory; the bytes must outlive the stream.
class VorbisMemoryStream : public VorbisStream {
 public:
  VorbisMemoryStream(const HostHooks& hooks, const uint8_t* bytes, int64_t size);
  void Open() override;

  // The reads see all the bytes: opening replaces the encoded length with the decoder's raw total, which
  // can stop short of the data's end.
  int64_t data_size = 0;
};

// Decodes an Ogg Vorbis file opened through the stream registry (without one the open fails at once). The
// open may complete later, on the thread the host completes it on.
class VorbisFileStream : public VorbisStream {
 public:
  VorbisFileStream(const HostHooks& hooks, AudioStreamRegistry* registry, std::string path);
  void Open() override;

  std::string_view File() const override { return path; }
  const std::string path;

 private:
  static void OnFileOpened(StreamFileHandle* handle, void* stream);
  AudioStreamRegistry* registry_;
};

// Fails a stream whose file did not open.
void FailStreamOpen(void* stream);

// Duration, rate and channels of an Ogg Vorbis or WAV file opened through the registry, written into info
// when the host's open completes (possibly later, on another thread); a file that does not open or parse is
// logged and leaves info as it was.
void ProbeVorbisFile(const HostHooks& hooks, AudioStreamRegistry* registry, const std::string& path,
                     std::shared_ptr<StreamInfo> info);
void ProbeWavFile(const HostHooks& hooks, AudioStreamRegistry* registry, const std::string& path,
                  std::shared_ptr<StreamInfo> info);

// Decodes a whole Ogg Vorbis image into one block whose data comes from the host allocator (the caller
// frees the data and deletes the block); null with the failure logged.
BufferQueueBlock* DecodeVorbisWhole(const HostHooks& hooks, const uint8_t* bytes, int64_t size);
// Duration, rate and channels of an Ogg Vorbis image; info stays untouched when it does not open.
bool ProbeVorbisMemory(const HostHooks& hooks, const uint8_t* bytes, int64_t size, StreamInfo& info);

// A WAV whose data chunk announces more bytes than the file or image holds: it plays the whole frames
// present. Both zero when the chunk is whole.
struct WavCut {
  int64_t announced = 0;
  int64_t played = 0;
};
// The warning that names a cut WAV (what: "file" or "sound") and what of it plays; nothing for a whole one.
void ReportCutWav(const HostHooks& hooks, const char* what, const std::string& name, const WavCut& cut);

// The RIFF/WAVE header of a file read through the host file hooks, checked strictly: the first fault found
// names itself in error_text, and the file is then forgotten (the caller closes it).
struct WavHeader {
  uint32_t riff_id = 0;
  uint32_t riff_size = 0;
  uint32_t wave_id = 0;
  uint16_t format_tag = 0;
  uint16_t channels = 0;
  uint32_t sample_rate = 0;
  uint32_t byte_rate = 0;
  uint16_t block_align = 0;
  uint16_t bits_per_sample = 0;
  uint32_t data_size = 0;
  uint32_t data_offset = 0;
  WavCut cut;
  void* file = nullptr;
  std::string error_text;

  // Leaves the file positioned at the first data byte when no fault was found.
  void Parse(const HostHooks& hooks, void* host_file);
};

// Reads the PCM of a WAV file opened through the stream registry, after a strict header check.
class WavFileStream : public CompressedAudioStream {
 public:
  WavFileStream(const HostHooks& hooks, AudioStreamRegistry* registry, std::string path);
  ~WavFileStream() override;
  void Open() override;
  void Close() override;
  void Fail(const std::string& text) override;
  void Read(BufferQueueBlock& block) override;
  void Seek(double seconds) override;

  std::string_view File() const override { return path; }
  const std::string path;
  WavHeader header;

 private:
  static void OnFileOpened(StreamFileHandle* handle, void* stream);
  void Release();
  // The frame the file offset lies at, counted from the data chunk's start.
  int64_t FilePosition() const;

  AudioStreamRegistry* registry_;
  StreamFileHandle* handle_ = nullptr;
};

// An AL buffer over the PCM data chunk of a WAV image in memory (the samples are not copied: the image must
// outlive the buffer); 0 when the image is not PCM WAV or the buffer cannot be made.
// The first form works on the engine's current context (0 without one); the second on the context given, from
// any thread (a group-loading thread makes its buffers so).
uint32_t CreateBufferFromWavImage(const uint8_t* image, int64_t size);
// why, when given, receives the reason of a 0 result; cut, when given, what a cut image announced and plays.
uint32_t CreateBufferFromWavImage(ALCcontext_struct& context, const uint8_t* image, int64_t size,
                                  const char** why = nullptr, WavCut* cut = nullptr);

}  // namespace zt
