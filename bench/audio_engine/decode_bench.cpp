// Decoding a 60-second stereo 44.1 kHz Ogg Vorbis sound whole, next to oggdec decoding the same file to raw
// samples as the peer (its CPU time is the children's user and system time around the run).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio_engine/audio_world.h"
#include "audio_engine/buffer_queue.h"
#include "audio_engine/streams.h"
#include "core/runtime.h"

namespace zt {
namespace {

// Made once per run with sox and oggenc.
const std::string& SixtySecondOgg() {
  static const std::string path = [] {
    const std::string file = "/tmp/zt_decode_bench_60s.ogg";
    const std::string command = "sox -n -r 44100 -c 2 -b 16 -t wav - synth 60 sine 220 sine 331 gain -8 2>/dev/null"
                                " | oggenc -Q -q 5 -o " + file + " -";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "sox or oggenc failed\n");
    return file;
  }();
  return path;
}

double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_DecodeVorbisWhole60s(benchmark::State& state) {
  RuntimeScope scope;
  std::ifstream in(SixtySecondOgg(), std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const HostHooks& hooks = GetAudioWorld().hooks;
  for (auto _ : state) {
    BufferQueueBlock* block = DecodeVorbisWhole(hooks, bytes.data(), static_cast<int64_t>(bytes.size()));
    if (!block) {
      state.SkipWithError("decode failed");
      return;
    }
    benchmark::DoNotOptimize(block->data);
    hooks.allocator.free(block->data);
    delete block;
  }
}
BENCHMARK(BM_DecodeVorbisWhole60s)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: oggdec's own CPU time, reported as the iteration time.
void BM_Oggdec60s(benchmark::State& state) {
  const std::string command = "oggdec -Q -R -o /dev/null " + SixtySecondOgg();
  for (auto _ : state) {
    const double before = ChildrenCpuSeconds();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("oggdec failed");
      return;
    }
    state.SetIterationTime(ChildrenCpuSeconds() - before);
  }
}
BENCHMARK(BM_Oggdec60s)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
}  // namespace zt
