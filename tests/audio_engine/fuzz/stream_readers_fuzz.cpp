// Fuzzes the engine's readers of encoded sound: each input is opened as a streamed WAV file and as a streamed
// Ogg Vorbis file through the stream registry (the host's open hands out the input's bytes as a file), read
// block by block to its end with a loop and a seek on the way, probed as both kinds, decoded whole as Ogg
// Vorbis and taken as a WAV image. Sizes, chunk walks and decoder states must be checked before use, so damaged
// or lying input ends as a failed stream or a shorter one, never as a crash or a read outside the input.
//
//   scripts/fuzz-smoke.sh builds it in build/fuzz; the seeds are a small WAV and a small Ogg Vorbis file:
//   build/fuzz/tests/audio_engine/stream_readers_fuzz -max_total_time=600 /tmp/stream_corpus
//         tests/audio_engine/data/stream_fuzz_corpus
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "audio_engine/audio_engine.h"
#include "audio_engine/audio_world.h"
#include "audio_engine/buffer_queue.h"
#include "audio_engine/engine.h"
#include "audio_engine/stream_registry.h"
#include "audio_engine/streams.h"
#include "core/runtime.h"

namespace {

// The input of the current run, which the host's open hands out as the file of every path.
const uint8_t* input_data = nullptr;
size_t input_size = 0;

int32_t OpenInput(const char*, void* context, int32_t (*on_opened)(void*, void*), int32_t (*on_failed)(void*)) {
  // fmemopen refuses a zero-length buffer: an empty input is a file that cannot be opened.
  FILE* file = input_size > 0 ? fmemopen(const_cast<uint8_t*>(input_data), input_size, "rb") : nullptr;
  return file ? on_opened(file, context) : on_failed(context);
}

// Reads the stream to its end in blocks of 4 KiB, at most 64 of them; a loop over its first half and a seek
// back to its start on the way.
void Drain(zt::CompressedAudioStream& stream) {
  stream.Open();
  if (stream.state != zt::kStreamReady) return;
  stream.loop = 1;
  stream.loop_end = stream.length / 2;
  std::vector<uint8_t> bytes(4096);
  for (int i = 0; i < 64 && (stream.state == zt::kStreamReady); ++i) {
    zt::BufferQueueBlock block;
    block.data = bytes.data();
    block.capacity = static_cast<int64_t>(bytes.size());
    stream.Read(block);
    if (i == 3) {
      stream.loop = 0;
      stream.Seek(0.0);
    }
  }
  if (stream.state == zt::kStreamReady || stream.state == zt::kStreamEnded) stream.Close();
}

}  // namespace

// Installed for the fuzzer's life.
zt::RuntimeScope* runtime = nullptr;
zt::AudioEngine* engine = nullptr;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  runtime = new zt::RuntimeScope();
  const zt::QXALLogHooks quiet{[](int32_t, const char*) {}};
  zt::QXAL_SetLogHook(&quiet);
  engine = &zt::StartAudioEngine();
  engine->hooks.filesystem.open = OpenInput;
  engine->stream_registry->Register("input", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  input_data = data;
  input_size = size;
  const zt::HostHooks& hooks = engine->hooks;
  zt::AudioStreamRegistry* registry = engine->stream_registry.get();
  {
    zt::WavFileStream wav(hooks, registry, "input");
    Drain(wav);
  }
  {
    zt::VorbisFileStream ogg(hooks, registry, "input");
    Drain(ogg);
  }
  zt::ProbeWavFile(hooks, registry, "input", std::make_shared<zt::StreamInfo>());
  zt::ProbeVorbisFile(hooks, registry, "input", std::make_shared<zt::StreamInfo>());
  if (zt::BufferQueueBlock* block = zt::DecodeVorbisWhole(hooks, data, static_cast<int64_t>(size))) {
    hooks.allocator.free(block->data);
    delete block;
  }
  if (const uint32_t buffer = zt::CreateBufferFromWavImage(*engine->context, data, static_cast<int64_t>(size))) {
    engine->context->DeleteBuffers(1, &buffer);
  }
  return 0;
}
