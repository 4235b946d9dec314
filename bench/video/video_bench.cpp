// A 640 × 360, 30 fps, 10 s VP8 video played whole through video_draw (one step of 1/30 s per draw, so every
// frame is decoded, converted to BGRX by swscale and to RGBA by the player), next to the ffmpeg tool decoding
// the same file to RGBA on one thread as the peer (its CPU time is the children's user and system time).
// Without a device surface uploads are skipped, so that comparison is the decoding and conversion alone; the
// Null form runs each draw in a frame of the device library's Null back end, uploads included.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/runtime.h"
#include "core/vm_state.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "script/vm.h"
#include "video/video.h"

namespace zt {
namespace {

const std::string& TenSecondVideo() {
  static const std::string path = [] {
    const std::string file = "/tmp/zt_video_bench_640x360.webm";
    const std::string command = "ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=640x360:rate=30:duration=10"
                                " -c:v libvpx -b:v 1M " + file;
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "ffmpeg could not make the video\n");
    return file;
  }();
  return path;
}

double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Plays the video whole; with a device, each draw is one frame of it.
void PlayWhole(benchmark::State& state, bool device) {
  const std::string& video = TenSecondVideo();
  RuntimeScope runtime;
  InitScriptVM(0, false, 1);
  if (device) {
    setenv("ZT_WEBGPU_LIBRARY", ZT_WEBGPU_LIBRARY_FILE, 1);
    GetRenderDevice().headless = true;
    CreateRenderDevice(1, 0);  // Null
    CreateRenderSurface(nullptr, {}, 640, 360, 640, 360);
    MakeBuiltinTextures();
  }
  int64_t frames = 0;
  for (auto _ : state) {
    VideoOpenResolved(video);
    VideoState& video_state = GetVideoState();
    if (video_state.player == nullptr || video_state.player->state.load() != kVideoPlaying) {
      state.SkipWithError("the video did not open");
      break;
    }
    while (video_state.player->state.load() == kVideoPlaying) {
      if (device) {
        Render_EndFrame();
        Render_BeginNextFrame(false);
      }
      VideoDraw();
      if (device) {
        FlushBatch(true);
        Render_DeviceTick();
      }
      VideoPlayer_Step(33'334);
      ++frames;
    }
    VideoPlayer_Step(0);  // closes it
  }
  state.counters["draws"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  ShutdownScriptVM(true);
}

void BM_VideoDrawWhole10s(benchmark::State& state) { PlayWhole(state, false); }
void BM_VideoDrawWhole10sNull(benchmark::State& state) { PlayWhole(state, true); }
BENCHMARK(BM_VideoDrawWhole10sNull)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_VideoDrawWhole10s)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_FfmpegToolRgba10s(benchmark::State& state) {
  const std::string command = "ffmpeg -nostdin -loglevel error -threads 1 -i " + TenSecondVideo() +
                              " -pix_fmt rgba -f null -";
  for (auto _ : state) {
    const double before = ChildrenCpuSeconds();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    state.SetIterationTime(ChildrenCpuSeconds() - before);
  }
}
BENCHMARK(BM_FfmpegToolRgba10s)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
}  // namespace zt
