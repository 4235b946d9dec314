// WAV data: the strict header reader of streamed files and the lenient reader of in-memory images, which
// becomes one AL buffer pointing into the image.
#include <algorithm>
#include <cstring>
#include <utility>

#include "audio_engine/audio_engine.h"
#include "audio_engine/buffer_queue.h"
#include "audio_engine/conventions.h"
#include "audio_engine/stream_registry.h"
#include "audio_engine/source_layer.h"
#include "audio_engine/streams.h"

namespace zt {

namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Built byte by byte, so neither alignment nor the byte order of the host matters: 44 AC 00 00 in
// hex reads as 44100.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
// Packs the letters in the order Le32 reads them, so a tag compares directly with an id from the
// file. The fifth character is the terminator.
constexpr uint32_t Tag(const char (&id)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(id[0])) | (static_cast<uint32_t>(static_cast<uint8_t>(id[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(id[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(id[3])) << 24);
}

// The first fault of a fmt chunk's 16 bytes, or null.
const char* CheckFormat(const WavHeader& h) {
  if (h.format_tag != 1) return "Invalid 'fmt' subchunk: Format is not uncompressed PCM\n";
  if (h.channels != 1 && h.channels != 2) return "Invalid 'fmt' subchunk: Number of channels is not supported\n";
  switch (h.sample_rate) {
    case 5512: case 11025: case 22050: case 32000: case 44100: case 48000: break;
    default: return "Invalid 'fmt' subchunk: Sample rate is not supported\n";
  }
  if (h.bits_per_sample != 8 && h.bits_per_sample != 16) return "Invalid 'fmt' subchunk: Bit depth is not supported\n";
  // The derived fields have to agree with the others: 44100 Hz, 2 channels and 16 bits need a byte
  // rate of 176400 and a block align of 4. A header that passes has a block align of 1, 2 or 4, so
  // later code divides by it without a test.
  if (h.byte_rate != h.sample_rate * h.channels * h.bits_per_sample / 8u)
    return "Invalid 'fmt' subchunk: Byte rate is invalid\n";
  if (h.block_align != h.channels * h.bits_per_sample / 8u) return "Invalid 'fmt' subchunk: Block align is invalid\n";
  return nullptr;
}

}  // namespace

void ReportCutWav(const HostHooks& hooks, const char* what, const std::string& name, const WavCut& cut) {
  // Zero announced bytes mean that nothing was cut.
  if (cut.announced == 0) return;
  LogMessage(hooks, 3,
             "Warning: WAV %s '%s': its 'data' chunk announces %lld bytes but only %lld bytes of whole frames are "
             "there, which play\n",
             what, name.c_str(), static_cast<long long>(cut.announced), static_cast<long long>(cut.played));
}

// Reads the RIFF header, then walks the chunks up to 'data', leaving the file at the first sample,
// where Read begins. Errors end up in error_text, which the caller has to test; closing the file
// is left to the caller too.
void WavHeader::Parse(const HostHooks& hooks, void* host_file) {
  const QXALFilesystemHooks& fs = hooks.filesystem;
  file = host_file;
  const auto fail = [this](const char* text) {
    error_text = text;
    file = nullptr;
  };
  uint8_t riff[12];
  if (fs.read(riff, 1, sizeof riff, host_file) < sizeof riff) return fail("Failed to read RIFF header\n");
  riff_id = Le32(riff);
  riff_size = Le32(riff + 4);
  wave_id = Le32(riff + 8);
  if (riff_id != Tag("RIFF")) return fail("File is not of RIFF format\n");
  // The size counts the four-byte WAVE id as well, so less than 4 cannot be right.
  if (riff_size <= 3) return fail("RIFF chunk size is invalid\n");
  if (wave_id != Tag("WAVE")) return fail("File is not of WAV format\n");

  bool seen_format = false;
  bool seen_data = false;
  for (;;) {
    uint8_t chunk[8];
    // A short read ends the walk; the two checks after the loop then name the chunk that was not
    // found.
    if (fs.read(chunk, 1, 4, host_file) < 4 || fs.read(chunk + 4, 1, 4, host_file) < 4) break;
    const uint32_t size = Le32(chunk + 4);
    if (std::memcmp(chunk, "fmt", 3) == 0) {
      uint8_t fmt[16];
      if (fs.read(fmt, 1, sizeof fmt, host_file) < sizeof fmt) return fail("Failed to read 'fmt' subchunk\n");
      format_tag = Le16(fmt);
      channels = Le16(fmt + 2);
      sample_rate = Le32(fmt + 4);
      byte_rate = Le32(fmt + 8);
      block_align = Le16(fmt + 12);
      bits_per_sample = Le16(fmt + 14);
      if (const char* fault = CheckFormat(*this)) return fail(fault);
      seen_format = true;
      // Skips whatever follows the 16 bytes just read: a chunk of size 18 has 2 more.
      if (size > 16) fs.seek(host_file, size - 16, 1);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // The length comes from the bytes present: a cut file, or a size that claims more than the file holds,
      // plays what is there.
      const int64_t here = fs.tell(host_file);
      int64_t end = here;
      if (fs.seek(host_file, 0, 2) == 0) end = fs.tell(host_file);
      // Goes back after measuring, because the samples are read from here.
      fs.seek(host_file, here, 0);
      int64_t present = std::clamp<int64_t>(end - here, 0, size);
      // With 1000 bytes announced, 803 present and 4-byte frames, 800 are kept and cut becomes
      // {1000, 800}.
      if (present < size && seen_format && block_align > 0) present -= present % block_align;  // whole frames
      if (present < size) cut = {size, present};
      data_size = static_cast<uint32_t>(present);
      data_offset = static_cast<uint32_t>(here);
      seen_data = true;
      // Nothing after 'data' is looked at, so a 'fmt' chunk that follows it is reported as not
      // found.
      break;
    } else {
      fs.seek(host_file, size, 1);
    }
    // Chunks are padded to an even length: one of size 3 takes up 4 bytes.
    if (size & 1) fs.seek(host_file, 1, 1);
  }
  if (!seen_format) return fail("Failed to find 'fmt' subchunk\n");
  if (!seen_data) return fail("Failed to find 'data' subchunk\n");
}

WavFileStream::WavFileStream(const HostHooks& hooks, AudioStreamRegistry* registry, std::string file_path)
    : CompressedAudioStream(hooks), path(std::move(file_path)), registry_(registry) {}

WavFileStream::~WavFileStream() = default;

void WavFileStream::Open() {
  state = kStreamOpening;
  if (!registry_) return FailStreamOpen(this);
  registry_->OpenFileAsync(path, this, OnFileOpened, FailStreamOpen);
}

void WavFileStream::OnFileOpened(StreamFileHandle* handle, void* requester) {
  auto& stream = *static_cast<WavFileStream*>(requester);
  stream.header.Parse(stream.hooks_, handle->file);
  if (!stream.header.error_text.empty()) {
    // Copied because Fail resets the header, and the text with it, before storing the message.
    const std::string text = stream.header.error_text;
    // The handle is not yet in handle_, so Release inside Fail would not close it.
    stream.registry_->CloseFile(handle);
    return stream.Fail(text);
  }
  // From here on the stream owns the handle, and Release gives it back.
  stream.handle_ = handle;
  stream.state = kStreamReady;
  const WavHeader& h = stream.header;
  stream.rate = static_cast<int32_t>(h.sample_rate);
  stream.channels = h.channels;
  // Data bytes over bytes per second: 352800 / (4 * 44100) is 2 seconds.
  stream.duration = static_cast<double>(h.data_size) / (static_cast<double>(h.block_align) * h.sample_rate);
  // All three are counted in frames, encoded_length too.
  stream.length = stream.encoded_length = stream.loop_end = h.data_size / h.block_align;
}

namespace {
struct WavProbeRequest {
  const HostHooks* hooks;
  AudioStreamRegistry* registry;
  std::shared_ptr<StreamInfo> info;
  std::string path;
};
}  // namespace

// Drops the trailing newlines of the reason and puts the path in front. For a.wav, "File is not of
// WAV format" becomes "Failed to open file stream 'a.wav': File is not of WAV format". The text is
// always stored, but logged only if the caller does not report it.
void FailProbe(const HostHooks& hooks, StreamInfo& info, const std::string& path, const std::string& reason) {
  std::string_view why = reason;
  while (!why.empty() && why.back() == '\n') why.remove_suffix(1);
  info.error = "Failed to open file stream '" + path + "': " + std::string(why);
  if (!info.caller_reports) LogMessage(hooks, 2, "Error: %s\n", info.error.c_str());
}

void ProbeWavFile(const HostHooks& hooks, AudioStreamRegistry* registry, const std::string& path,
                  std::shared_ptr<StreamInfo> info) {
  if (!registry) return LogMessage(hooks, 2, "Error: Failed to open file stream\n");
  auto* request = new WavProbeRequest{&hooks, registry, std::move(info), path};
  registry->OpenFileAsync(
      path, request,
      [](StreamFileHandle* handle, void* context) {
        // Owns the request from here on, so each return frees it. The file is closed on both ways
        // out, since a probe needs no more than the header.
        std::unique_ptr<WavProbeRequest> probe(static_cast<WavProbeRequest*>(context));
        WavHeader header;
        header.Parse(*probe->hooks, handle->file);
        if (!header.error_text.empty()) {
          probe->registry->CloseFile(handle);
          return FailProbe(*probe->hooks, *probe->info, probe->path, header.error_text);
        }
        ReportCutWav(*probe->hooks, "file", probe->path, header.cut);
        probe->info->duration =
            static_cast<double>(header.data_size) / (static_cast<double>(header.block_align) * header.sample_rate);
        probe->info->rate = static_cast<int32_t>(header.sample_rate);
        probe->info->channels = header.channels;
        probe->registry->CloseFile(handle);
      },
      [](void* context) {
        std::unique_ptr<WavProbeRequest> probe(static_cast<WavProbeRequest*>(context));
        FailProbe(*probe->hooks, *probe->info, probe->path, "it cannot be opened");
      });
}

// Can be called repeatedly: the handle is closed once and then null. The cleared header has a
// block align of 0, so FilePosition must not be called afterwards; Read and Seek test handle_
// first.
void WavFileStream::Release() {
  if (handle_) registry_->CloseFile(handle_);
  handle_ = nullptr;
  header = WavHeader{};
}

void WavFileStream::Close() {
  Release();
  state = kStreamClosed;
}

// Releases before it stores the text, so the argument must not refer to a string inside header.
void WavFileStream::Fail(const std::string& text) {
  Release();
  state = kStreamFailed;
  error_text = text;
}

// Turns the byte offset into a frame number: offset 444 with the data at 44 and 4-byte frames is
// frame 100. Needs an open handle and a parsed header.
int64_t WavFileStream::FilePosition() const {
  const int64_t offset = hooks_.filesystem.tell(handle_->file);
  return (offset - header.data_offset) / header.block_align;
}

// Fills the block as the Vorbis reader does, with a marker at the start and after each loop jump,
// but takes the samples straight from the file.
void WavFileStream::Read(BufferQueueBlock& block) {
  if (!handle_) return;
  block.rate = rate;
  const uint32_t format = FormatFor(channels, header.bits_per_sample / 8);
  block.format = format ? static_cast<int32_t>(format) : -1;
  if (!format) LogMessage(hooks_, 2, "Error: Failed to set buffer format\n");
  const int64_t align = header.block_align;
  block.markers.push_back({static_cast<uint32_t>(block.used / align), static_cast<uint64_t>(position)});
  const QXALFilesystemHooks& fs = hooks_.filesystem;
  while (block.used < block.capacity) {
    int64_t request = block.capacity - block.used;
    // Clipped also before the loop start: a read from there must not run past the loop end either.
    if (loop && position < loop_end)
      request = align * std::min(request / align, loop_end - position);
    // Limits the read to the 'data' chunk, so that chunks stored after it are not played as
    // samples.
    const int64_t data_left = int64_t{header.data_offset} + header.data_size - fs.tell(handle_->file);
    request = std::min(request, std::max<int64_t>(data_left, 0));
    const size_t n = request > 0 ? fs.read(block.data + block.used, 1, static_cast<size_t>(request), handle_->file) : 0;
    // Covers both the end of the data and a read that delivers nothing; either one ends the
    // stream.
    if (n == 0) {
      state = kStreamEnded;
      return;
    }
    block.used += static_cast<int64_t>(n);
    const int64_t previous = position;
    position = FilePosition();
    if (loop && previous < loop_end && position >= loop_end) {
      // Frames become bytes again: a loop start of 200 with the data at 44 and 4-byte frames seeks
      // to 844.
      fs.seek(handle_->file, int64_t{header.data_offset} + loop_start * align, 0);
      position = FilePosition();
      block.markers.push_back({static_cast<uint32_t>(block.used / align), static_cast<uint64_t>(position)});
    }
  }
}

void WavFileStream::Seek(double seconds) {
  const auto target = static_cast<int64_t>(rate * seconds);
  if (target == position || !handle_) return;
  // A target past the data is not refused here: Read then finds no bytes left and ends the stream.
  hooks_.filesystem.seek(handle_->file, int64_t{header.data_offset} + target * header.block_align, 0);
  position = FilePosition();
  RearmAfterSeek();
}

uint32_t CreateBufferFromWavImage(const uint8_t* image, int64_t size) {
  ALCcontext_struct* context = qxalGetCurrentContext();
  // Without a current context the result is 0, the value that also stands for a refused image.
  return context ? CreateBufferFromWavImage(*context, image, size) : 0;
}

// Walks the chunks to the first 'data' and returns a buffer name, or 0 with the reason in *why.
// Both why and cut may be null; cut is written only when the data was shortened.
uint32_t CreateBufferFromWavImage(ALCcontext_struct& context, const uint8_t* image, int64_t size, const char** why,
                                  WavCut* cut) {
  const auto refuse = [why](const char* reason) -> uint32_t {
    if (why != nullptr) *why = reason;
    return 0;
  };
  // The size is tested first, so the comparisons do not read past a short image.
  if (size < 12 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0) {
    return refuse("it is not a RIFF/WAVE image");
  }
  bool seen_format = false;
  uint16_t channels = 0;
  uint16_t bits = 0;
  uint32_t rate = 0;
  int64_t offset = 12;
  for (;;) {
    // Fewer than 8 bytes cannot hold another chunk header; the reason depends on what has been
    // found so far.
    if (size - offset < 8) return refuse(seen_format ? "it has no 'data' chunk" : "it has no 'fmt ' chunk");
    const uint8_t* chunk = image + offset;
    // Held in 64 bits, so a size near 4 GB neither turns negative nor overflows in the sums below.
    int64_t chunk_size = Le32(chunk + 4);
    const uint8_t* body = chunk + 8;
    // A data chunk that claims more than the image holds (a cut file) plays the whole frames present.
    if (std::memcmp(chunk, "data", 4) == 0 && seen_format && chunk_size > size - offset - 8) {
      const int64_t frame = int64_t{channels} * (bits / 8);
      const int64_t announced = chunk_size;
      chunk_size = size - offset - 8;
      // Bits below 8 make the frame 0, which must not become a divisor. With 4-byte frames, 803
      // bytes present become 800.
      if (frame > 0) chunk_size -= chunk_size % frame;
      if (chunk_size == 0) return refuse("its 'data' chunk is cut before its first whole frame");
      if (cut != nullptr) *cut = {announced, chunk_size};
    }
    // A data chunk after 'fmt ' has been shortened by now; whatever else overruns the image is
    // refused before its body is read.
    if (chunk_size > size - offset - 8) return refuse("a chunk runs past the end of the image");
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (chunk_size < 16) return refuse("its 'fmt ' chunk is shorter than 16 bytes");
      if (Le16(body) != 1) return refuse("it is not PCM");
      channels = Le16(body + 2);
      rate = Le32(body + 4);
      bits = Le16(body + 14);
      seen_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!seen_format) return refuse("its 'data' chunk comes before its 'fmt ' chunk");
      uint32_t format = 0;
      if (channels == 1 && bits == 8) format = AL_FORMAT_MONO8;
      if (channels == 1 && bits == 16) format = AL_FORMAT_MONO16;
      if (channels == 2 && bits == 8) format = AL_FORMAT_STEREO8;
      if (channels == 2 && bits == 16) format = AL_FORMAT_STEREO16;
      uint32_t name = 0;
      // Cleared first, so that the test below sees an error of GenBuffers and not an older one.
      LastALError() = 0;
      context.GenBuffers(1, &name);
      if (LastALError() != 0) {
        LastALError() = 0;
        return refuse("no buffer could be made");
      }
      if (!format) {
        // The buffer exists already at this point, so refusing the format has to delete it.
        context.DeleteBuffers(1, &name);
        return refuse("its channels and bits per sample have no buffer format (1 or 2 channels of 8 or 16 bits)");
      }
      context.BufferData(name, format, body, static_cast<int32_t>(chunk_size), static_cast<int32_t>(rate));
      if (LastALError() != 0) {
        // Cleared so that the refusal, already told through the return value, does not show up as
        // an error in a later check.
        LastALError() = 0;
        context.DeleteBuffers(1, &name);
        return refuse("the buffer refused its samples");
      }
      return name;
    }
    // Header, body and pad byte: a chunk of 18 bytes moves on by 26, one of 5 bytes by 14.
    offset += 8 + chunk_size + (chunk_size & 1);
  }
}

}  // namespace zt
