// Ogg Vorbis streams over the integer decoder: memory callbacks, reading with loop jumps, seeking, and the
// whole-image decode and probe the asset code uses.
#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "audio_engine/al_constants.h"
#include "audio_engine/buffer_queue.h"
#include "audio_engine/conventions.h"
#include "audio_engine/stream_registry.h"
#include "audio_engine/streams.h"

namespace zt {

// Lets an ended stream be read again once a seek has put it before the end or inside its loop.
// With length 1000, position 400 makes it ready; position 1000 leaves it ended. Other states stay
// as they are, so a failed stream is not revived.
void CompressedAudioStream::RearmAfterSeek() {
  if (state != kStreamEnded) return;
  if (position < length || (loop && loop_start <= position && position < loop_end)) state = kStreamReady;
}

const char* VorbisErrorText(int32_t code) {
  switch (code) {
    case OV_FALSE: return "The call returned a 'false' status.\n";
    case OV_EOF: return "Reached end of file.\n";
    case OV_HOLE:
      return "There was an interruption in the data (one of: garbage between pages, loss of sync followed by "
             "recapture, or a corrupt page)\n";
    case OV_EREAD: return "A read from media returned an error.\n";
    case OV_EFAULT: return "Internal logic fault; indicates a bug or heap/stack corruption.\n";
    case OV_EIMPL: return "The bitstream makes use of a feature not implemented in this library version.\n";
    case OV_EINVAL: return "Invalid argument value.\n";
    case OV_ENOTVORBIS: return "Bitstream/page/packet is not Vorbis data.\n";
    case OV_EBADHEADER: return "Invalid Vorbis bitstream header.\n";
    case OV_EVERSION: return "Vorbis version mismatch.\n";
    case OV_ENOTAUDIO: return "Packet data submitted to vorbis_synthesis is not audio data.\n";
    case OV_EBADPACKET: return "Invalid packet submitted to vorbis_synthesis.\n";
    case OV_EBADLINK:
      return "Invalid stream section supplied to libvorbis/libvorbisfile, or the requested link is corrupt.\n";
    case OV_ENOSEEK: return "Bitstream is not seekable.\n";
    default: return "Unknown error code.\n";
  }
}

VorbisStream::VorbisStream(const HostHooks& hooks)
    : CompressedAudioStream(hooks), decoder_(new OggVorbis_File{}) {}

// Frees the structure alone. What the decoder holds goes with ov_clear in Close or Fail, so an
// open stream has to be closed before it is destroyed.
VorbisStream::~VorbisStream() { delete decoder_; }

void VorbisStream::Close() {
  // The decoder is open in these two states only. The test keeps a second Close, or a Close after
  // Fail, from clearing it again.
  if (state == kStreamReady || state == kStreamEnded) ov_clear(decoder_);
  state = kStreamClosed;
}

void VorbisStream::Fail(const std::string& text) {
  // Looks at the old state before overwriting it: a failure while still opening finds nothing to
  // clear here.
  if (state == kStreamReady || state == kStreamEnded) ov_clear(decoder_);
  state = kStreamFailed;
  error_text = text;
}

// Checks run in order and stop at the first fault; the conditions also store rate, channels and
// lengths as they go. With a stream, a fault fails it and success fills its fields. Without one,
// the fault goes to info.error if the caller reports, otherwise to the log.
bool VorbisStream::ReadInfo(OggVorbis_File& file, StreamInfo& info, VorbisStream* stream, const HostHooks& hooks) {
  const char* fault = nullptr;
  ogg_int64_t raw = 0;
  ogg_int64_t pcm = 0;
  const vorbis_info* link = ov_info(&file, -1);
  if (!link) {
    fault = "Failed to retrieve vorbis info\n";
  } else if ((info.rate = static_cast<int32_t>(link->rate)) < 1) {
    fault = "Sample rate was invalid\n";
  } else if ((info.channels = link->channels) < 1) {
    fault = "Number of channels was invalid\n";
  } else if ((raw = ov_raw_total(&file, -1)) == OV_EINVAL) {
    fault = "Failed to read the length of the encoded stream\n";
  } else if (raw < 1) {
    fault = "Encoded stream contained no data\n";
  } else if ((pcm = ov_pcm_total(&file, -1)) == OV_EINVAL) {
    fault = "Failed to read the length of the decoded stream\n";
  } else if (pcm <= 0) {
    fault = "Decoded stream contained no data\n";
  }
  if (fault) {
    if (stream)
      stream->Fail(fault);
    else if (info.caller_reports)
      info.error = fault;
    else
      LogMessage(hooks, 2, "%s", fault);
    return false;
  }
  // The rate is at least 1 by now, so the division holds: 88200 frames at 44100 Hz are 2 seconds.
  info.duration = static_cast<double>(pcm) / info.rate;
  if (stream) {
    stream->duration = info.duration;
    stream->rate = info.rate;
    stream->channels = info.channels;
    stream->encoded_length = raw;
    stream->length = pcm;
    // Until someone sets a loop, its end is the end of the stream.
    stream->loop_end = pcm;
  }
  return true;
}

// Appends 16-bit samples from block.used up to the capacity and stops early at the end of the
// stream or on an error. Jumps back to the loop start as often as the block needs, so one block
// can hold several passes.
void VorbisStream::Read(BufferQueueBlock& block) {
  block.rate = rate;
  // Three and five channels get no format; that is logged and stored as -1, and decoding goes on.
  const uint32_t format =
      (channels == 1 || channels == 2 || channels == 4 || channels >= 6) ? FormatFor(channels, 2) : 0;
  block.format = format ? static_cast<int32_t>(format) : -1;
  if (!format) LogMessage(hooks_, 2, "Error: Failed to set buffer format\n");
  const int64_t frame_bytes = 2 * static_cast<int64_t>(channels);
  // A marker ties a frame of the block to a stream position. Reading from 900 with a loop from 200
  // to 1000 gives the markers (0, 900) and (100, 200).
  block.markers.push_back({static_cast<uint32_t>(block.used / frame_bytes), static_cast<uint64_t>(position)});
  while (block.used < block.capacity) {
    // Counted in bytes, while the loop clip below works in whole frames: with 4-byte frames and
    // 100 frames left to the loop end, a request of 4096 bytes shrinks to 400.
    int64_t request = block.capacity - block.used;
    // Clipped also before the loop start: a read from there must not run past the loop end either.
    if (loop && position < loop_end)
      request = std::min(request / frame_bytes, loop_end - position) * frame_bytes;
    // May return fewer bytes than asked for, hence the surrounding loop. The cap of 1 << 30 keeps
    // the request within an int.
    const long n = ov_read(decoder_, reinterpret_cast<char*>(block.data + block.used),
                           static_cast<int>(std::min<int64_t>(request, 1 << 30)), nullptr);
    if (n < 0) {
      Fail(VorbisErrorText(static_cast<int32_t>(n)));
      return;
    }
    if (n == 0) {
      state = kStreamEnded;
      return;
    }
    block.used += n;
    const int64_t previous = position;
    position = ov_pcm_tell(decoder_);
    // Jumps only when this read crossed the loop end. A stream that was already past it, for
    // example after a seek, plays on to its real end.
    if (loop && previous < loop_end && position >= loop_end) {
      if (const int code = ov_pcm_seek(decoder_, loop_start); code != 0) {
        Fail(VorbisErrorText(code));
        return;
      }
      // Asked from the decoder again, so that the next clip and the marker start from where the
      // jump really landed.
      position = ov_pcm_tell(decoder_);
      block.markers.push_back({static_cast<uint32_t>(block.used / frame_bytes), static_cast<uint64_t>(position)});
    }
  }
}

// Truncates to a whole frame: 1.5 seconds at 44100 Hz is frame 66150. A seek to the current frame
// returns without touching the decoder or the state.
void VorbisStream::Seek(double seconds) {
  const auto target = static_cast<int64_t>(rate * seconds);
  if (target == position) return;
  if (const int code = ov_pcm_seek(decoder_, target); code != 0) {
    Fail(VorbisErrorText(code));
    return;
  }
  // Updated before RearmAfterSeek, which decides by the new position.
  position = ov_pcm_tell(decoder_);
  RearmAfterSeek();
}

namespace {

// Memory data source: the stream itself.
size_t MemoryRead(void* out, size_t size, size_t count, void* source) {
  auto& stream = *static_cast<VorbisMemoryStream*>(source);
  const int64_t left = stream.data_size - stream.read_position;
  // A request past the end is cut to what is left: with 100 bytes left, asking for 8192 yields 100
  // and then 0, which the decoder takes as the end of the data.
  const int64_t n = std::min<int64_t>(static_cast<int64_t>(size * count), std::max<int64_t>(left, 0));
  if (n > 0) std::memcpy(out, stream.data + stream.read_position, static_cast<size_t>(n));
  stream.read_position += n;
  return static_cast<size_t>(n);
}

// Whence 0, 1 and 2 count from the start, the current place and the end. A target outside the
// image moves to the nearer end and returns -1: in 1000 bytes, -100 from the end gives 900, while
// +1 stops at 1000 with -1. The end itself is a valid target, which the decoder uses to learn the
// size.
int MemorySeek(void* source, ogg_int64_t offset, int whence) {
  auto& stream = *static_cast<VorbisMemoryStream*>(source);
  int64_t target = offset;
  if (whence == 1) target = stream.read_position + offset;
  if (whence == 2) target = stream.data_size + offset;
  if (target < 0) {
    stream.read_position = 0;
    return -1;
  }
  if (target > stream.data_size) {
    stream.read_position = stream.data_size;
    return -1;
  }
  stream.read_position = target;
  return 0;
}

// The stream did not allocate the image, so there is nothing to release.
int MemoryClose(void*) { return 0; }

long MemoryTell(void* source) { return static_cast<long>(static_cast<VorbisMemoryStream*>(source)->read_position); }

constexpr ov_callbacks kMemoryCallbacks{MemoryRead, MemorySeek, MemoryClose, MemoryTell};

}  // namespace

VorbisMemoryStream::VorbisMemoryStream(const HostHooks& hooks, const uint8_t* bytes, int64_t size)
    : VorbisStream(hooks) {
  // Keeps the pointer without copying, so the image has to outlive the stream.
  data = bytes;
  encoded_length = size;
  data_size = size;
}

void VorbisMemoryStream::Open() {
  state = kStreamOpening;
  // Opens in two steps: the first examines the headers, the second completes the opening for
  // seeking and reading.
  int code = ov_test_callbacks(this, decoder_, nullptr, 0, kMemoryCallbacks);
  // Either call clears the decoder itself when it fails.
  if (code == 0) code = ov_test_open(decoder_);
  if (code != 0) {
    Fail(VorbisErrorText(code));
    return;
  }
  // Set before ReadInfo on purpose: if that finds a fault, Fail clears the decoder only in the
  // ready or ended state.
  state = kStreamReady;
  StreamInfo info;
  ReadInfo(*decoder_, info, this, hooks_);
}

namespace {

// File data source: the registry's handle, read through the host file hooks.
size_t FileRead(void* out, size_t size, size_t count, void* source) {
  auto& handle = *static_cast<StreamFileHandle*>(source);
  return handle.registry->hooks().filesystem.read(out, size, count, handle.file);
}
int FileSeek(void* source, ogg_int64_t offset, int whence) {
  auto& handle = *static_cast<StreamFileHandle*>(source);
  return handle.registry->hooks().filesystem.seek(handle.file, offset, whence);
}
// Reached through ov_clear, so clearing the decoder of a file stream also gives its handle back to
// the registry.
int FileClose(void* source) {
  auto* handle = static_cast<StreamFileHandle*>(source);
  return handle->registry->CloseFile(handle);
}
long FileTell(void* source) {
  auto& handle = *static_cast<StreamFileHandle*>(source);
  return static_cast<long>(handle.registry->hooks().filesystem.tell(handle.file));
}

constexpr ov_callbacks kFileCallbacks{FileRead, FileSeek, FileClose, FileTell};

}  // namespace

// Takes a void pointer because the registry also calls it when an open fails. Both file streams
// come in this way and are read as their common base, so that base has to lie at the start of the
// object.
void FailStreamOpen(void* stream) { static_cast<CompressedAudioStream*>(stream)->Fail("Failed to open file stream\n"); }

VorbisFileStream::VorbisFileStream(const HostHooks& hooks, AudioStreamRegistry* registry, std::string file_path)
    : VorbisStream(hooks), path(std::move(file_path)), registry_(registry) {}

void VorbisFileStream::Open() {
  state = kStreamOpening;
  if (!registry_) return FailStreamOpen(this);
  // The stream stays in the opening state until one of the two callbacks settles it as ready or
  // failed.
  registry_->OpenFileAsync(path, this, OnFileOpened, FailStreamOpen);
}

void VorbisFileStream::OnFileOpened(StreamFileHandle* handle, void* requester) {
  auto& stream = *static_cast<VorbisFileStream*>(requester);
  int code = ov_test_callbacks(handle, stream.decoder_, nullptr, 0, kFileCallbacks);
  if (code == 0) code = ov_test_open(stream.decoder_);
  if (code != 0) {
    // A failed open has let go of the data source without closing it.
    stream.registry_->CloseFile(handle);
    return stream.Fail(VorbisErrorText(code));
  }
  // From here on the decoder owns the handle: a fault in ReadInfo closes the file through Fail,
  // ov_clear and FileClose.
  stream.state = kStreamReady;
  StreamInfo info;
  ReadInfo(*stream.decoder_, info, &stream, stream.hooks_);
}

namespace {
// Lives on the heap until the open has an answer. Path and info are held by the request itself,
// but hooks and registry are plain pointers and must still be valid then.
struct ProbeRequest {
  const HostHooks* hooks;
  AudioStreamRegistry* registry;
  std::shared_ptr<StreamInfo> info;
  std::string path;
};
void ProbeOpenFailed(void* request) {
  // Takes ownership, so the request is freed here or in the success callback, whichever one runs.
  std::unique_ptr<ProbeRequest> probe(static_cast<ProbeRequest*>(request));
  FailProbe(*probe->hooks, *probe->info, probe->path, "it cannot be opened");
}
}  // namespace

void ProbeVorbisFile(const HostHooks& hooks, AudioStreamRegistry* registry, const std::string& path,
                     std::shared_ptr<StreamInfo> info) {
  if (!registry) return LogMessage(hooks, 2, "Error: Failed to open file stream\n");
  auto* request = new ProbeRequest{&hooks, registry, std::move(info), path};
  registry->OpenFileAsync(
      path, request,
      [](StreamFileHandle* handle, void* context) {
        std::unique_ptr<ProbeRequest> probe(static_cast<ProbeRequest*>(context));
        OggVorbis_File file{};
        int code = ov_test_callbacks(handle, &file, nullptr, 0, kFileCallbacks);
        if (code == 0) code = ov_test_open(&file);
        if (code != 0) {
          probe->registry->CloseFile(handle);
          return FailProbe(*probe->hooks, *probe->info, probe->path, VorbisErrorText(code));
        }
        StreamInfo found;
        // Makes ReadInfo put a fault into found.error instead of logging it. FailProbe then adds
        // the path and follows the flag of the caller's own info, which is why found is a separate
        // object.
        found.caller_reports = true;
        if (VorbisStream::ReadInfo(file, found, nullptr, *probe->hooks)) {
          probe->info->duration = found.duration;
          probe->info->rate = found.rate;
          probe->info->channels = found.channels;
        } else {
          FailProbe(*probe->hooks, *probe->info, probe->path, found.error);
        }
        ov_clear(&file);  // closes the file through the registry
      },
      ProbeOpenFailed);
}

// Returns null after logging on failure; otherwise the caller owns both the block and its samples,
// which come from the host allocator.
BufferQueueBlock* DecodeVorbisWhole(const HostHooks& hooks, const uint8_t* bytes, int64_t size) {
  VorbisMemoryStream stream(hooks, bytes, size);
  stream.Open();
  if (stream.state != kStreamReady) {
    LogMessage(hooks, 2, "%s", stream.error_text.c_str());
    return nullptr;
  }
  // Room for the whole decoded sound at 2 bytes per sample: 44100 stereo frames need 176400 bytes.
  const int64_t capacity = static_cast<int64_t>(stream.channels) * stream.length * 2;
  auto block = std::make_unique<BufferQueueBlock>();
  block->data = static_cast<uint8_t*>(hooks.allocator.alloc(static_cast<size_t>(capacity)));
  block->capacity = capacity;
  block->al_buffer = static_cast<uint32_t>(-1);
  if (!block->data) {
    LogMessage(hooks, 2, "Error: Failed to allocate %lld bytes for a decoded sound\n", static_cast<long long>(capacity));
    // Needed before returning, since the destructor does not clear an open decoder.
    stream.Close();
    return nullptr;
  }
  stream.Read(*block);
  // Fail has already cleared the decoder, so only the samples are left to free.
  if (stream.state == kStreamFailed) {
    LogMessage(hooks, 2, "%s", stream.error_text.c_str());
    hooks.allocator.free(block->data);
    return nullptr;
  }
  // A decode of unexpected length is still handed out; block->used tells how much of it is filled.
  if (block->used != block->capacity || stream.position != stream.length)
    LogMessage(hooks, 3, "Warning: Memory stream did not finish where expected\n");
  stream.Close();
  return block.release();
}

bool ProbeVorbisMemory(const HostHooks& hooks, const uint8_t* bytes, int64_t size, StreamInfo& info) {
  VorbisMemoryStream stream(hooks, bytes, size);
  stream.Open();
  if (stream.state != kStreamReady) {
    LogMessage(hooks, 2, "%s", stream.error_text.c_str());
    return false;
  }
  // Copied before Close and only on success, so a failed probe leaves the caller's info as it was.
  info = stream.Info();
  stream.Close();
  return true;
}

}  // namespace zt
