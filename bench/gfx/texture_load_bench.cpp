// A dynamic texture group of 16 pages of 1024 x 1024 PNG loaded in the background: the group is queued and
// frames run until every page is on the GPU (decodes on the job worker, one state change per request a
// frame). Counters: the longest frame while loading, and Pillow's decode of the same 16 files in the same
// run (measured inside python, without its start-up). Runs on the device the environment gives: lavapipe
// with VK_ICD_FILENAMES set and ZT_BENCH_BACKEND=vulkan, else the Null back end.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime.h"
#include "gfx/render_device.h"
#include "gfx/texture_load_manager.h"
#include "gfx/texture_table.h"
#include "images/image_codecs.h"
#include "sandbox/file_sandbox.h"
#include "sandbox/file_sources.h"
#include "jobs/job_manager.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
constexpr int kPages = 16;
constexpr int kSide = 1024;

// Pages with smooth gradients, flat areas and noisy blocks, as packed sprite pages look; written once.
fs::path PageFolder() {
  static const fs::path folder = [] {
    const fs::path dir = fs::temp_directory_path() / ("zt_texture_load_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir / "pages");
    std::mt19937 rng(7);
    std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * 4);
    for (int n = 0; n < kPages; ++n) {
      for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
          uint8_t* p = &pixels[(static_cast<size_t>(y) * kSide + x) * 4];
          const bool noisy = ((x / 64) + (y / 64) + n) % 5 == 0;
          p[0] = noisy ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(x + n * 9);
          p[1] = noisy ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(y);
          p[2] = static_cast<uint8_t>((x ^ y) & 0xF0);
          p[3] = ((x / 32 + y / 32) % 7 == 0) ? 0 : 255;
        }
      }
      SavePNGFile((dir / "pages" / ("big_" + std::to_string(n) + ".png")).string(), pixels.data(), kSide, kSide);
    }
    return dir;
  }();
  return folder;
}

double PillowSeconds(const fs::path& folder) {
  const std::string command =
      "/usr/bin/python3 -c \"import sys, time\nfrom PIL import Image\nt = time.perf_counter()\n"
      "for n in range(16):\n  Image.open(sys.argv[1] + '/pages/big_%d.png' % n).convert('RGBA').load()\n"
      "print(time.perf_counter() - t)\" '" + folder.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  double seconds = 0;
  if (pipe != nullptr) {
    if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = 0;
    ::pclose(pipe);
  }
  return seconds;
}

// One frame as the runtime's loop runs it: finish (the load manager steps here), begin, present and submit,
// then tick the device so finished work frees its upload memory.
// `stages` (optional) receives the milliseconds of the frame's end (where loads step), its start, the draw
// data's submission and the tick.
void RunFrame(double* stages = nullptr) {
  auto t = std::chrono::steady_clock::now();
  const auto lap = [&](int stage) {
    const auto now = std::chrono::steady_clock::now();
    if (stages != nullptr) stages[stage] = std::chrono::duration<double, std::milli>(now - t).count();
    t = now;
  };
  Render_EndFrame();
  lap(0);
  Render_BeginNextFrame(false);
  lap(1);
  Render_RenderDrawData(false);
  lap(2);
  Render_DeviceTick();
  lap(3);
}

void BM_DynamicGroupOf16PagesLoadsQueued(benchmark::State& state) {
  const fs::path folder = PageFolder();
  const char* backend = std::getenv("ZT_BENCH_BACKEND");
  const bool vulkan = backend != nullptr && std::string(backend) == "vulkan";
  double longest_frame_ms = 0, pillow = 0, load = 0;
  int slow_frames = 0;
  int frames = 0;
  // ZT_BENCH_FRAME_MS: the frame period to pace frames at (unpaced, frames back to back, without it).
  const char* period_text = std::getenv("ZT_BENCH_FRAME_MS");
  const std::chrono::microseconds frame_period(
      period_text != nullptr ? static_cast<int64_t>(std::atof(period_text) * 1000.0) : 0);
  // ZT_BENCH_TRACE=2 also prints one line a frame: how far the load is.
  const char* trace = std::getenv("ZT_BENCH_TRACE");
  const bool trace_frames = trace != nullptr && std::string(trace) == "2";
  for (auto _ : state) {
    RuntimeScope scope;
    setenv("ZT_WEBGPU_LIBRARY", ZT_WEBGPU_LIBRARY_FILE, 1);
    RegisterFileSource(kBundleSource, ResolveBundlePath, folder);
    JobManager::Create();
    GetRenderDevice().headless = true;
    CreateRenderDevice(vulkan ? 6 : 1, 0);
    CreateRenderSurface(nullptr, {}, 64, 64, 64, 64);
    int32_t group = -1;
    TextureGroupInfo* info = TextureGroup_Alloc(&group);
    info->name = "big";
    info->directory = "pages";
    info->extension = "png";
    info->mode = static_cast<int32_t>(TextureGroupMode::Dynamic);
    for (int n = 0; n < kPages; ++n) {
      info->texture_ids.push_back(100 + n);
      TextureFactory::CreateDeferredPage(100 + n, kSide, kSide, 0);
    }
    TextureGroups_IndexTextures();
    TextureLoadManager& manager = TextureLoadManager::Instance();
    // The device's first frames (pipelines, targets, the frame's staging buffers growing to their working
    // number) are not part of the load: a game has run many frames before it loads a group.
    for (int warm = 0; warm < 30; ++warm) RunFrame();
    const auto start = std::chrono::steady_clock::now();
    manager.LoadGroup(group, true, true);
    frames = 0;
    while (manager.GetGroupStatus(group) != kTextureGroupFetched &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
      const auto frame_start = std::chrono::steady_clock::now();
      rusage before{};
      getrusage(RUSAGE_THREAD, &before);
      double stages[4] = {};
      RunFrame(stages);
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frame_start).count();
      rusage after{};
      getrusage(RUSAGE_THREAD, &after);
      if (ms > 16.0 && std::getenv("ZT_BENCH_TRACE") != nullptr) {
        auto us = [](const timeval& t) { return t.tv_sec * 1e6 + t.tv_usec; };
        std::fprintf(stderr, "slow frame %d: %.1f ms wall, %.1f ms cpu, %ld voluntary, %ld involuntary switches, %ld faults; end %.1f, begin %.1f, draw data %.1f, tick %.1f ms\n",
                     frames, ms, (us(after.ru_utime) + us(after.ru_stime) - us(before.ru_utime) - us(before.ru_stime)) / 1e3,
                     after.ru_nvcsw - before.ru_nvcsw, after.ru_nivcsw - before.ru_nivcsw, after.ru_minflt - before.ru_minflt, stages[0], stages[1], stages[2], stages[3]);
      }
      if (trace_frames) {
        // Per frame: pages with a copy on the GPU, pages whole in their slots, texture staging buffers out.
        int started = 0, whole = 0, out = 0;
        for (int n = 0; n < kPages; ++n) {
          started += FindGPUTexture(100 + n) != nullptr ? 1 : 0;
          whole += Texture_Find(100 + n)->own() != nullptr ? 1 : 0;
        }
        for (const auto& s : GetRenderDevice().batch.texture_staging.buffers) out += s->state == 1 ? 1 : 0;
        std::fprintf(stderr, "frame %d: %.1f ms (end %.1f), pages on the GPU %d, whole %d, staging out %d\n", frames,
                     ms, stages[0], started, whole, out);
      }
      longest_frame_ms = std::max(longest_frame_ms, ms);
      if (ms > 16.0) ++slow_frames;
      ++frames;
      // Paced as a game's loop paces its frames, when asked: the rest of the frame's period is slept.
      if (frame_period.count() > 0) std::this_thread::sleep_until(frame_start + frame_period);
    }
    load = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    JobManager::Get()->Stop();
    state.PauseTiming();
    pillow = PillowSeconds(folder);
    state.ResumeTiming();
  }
  state.counters["load_s"] = load;
  state.counters["pillow_s"] = pillow;
  state.counters["ratio"] = pillow > 0 ? load / pillow : 0;
  state.counters["longest_frame_ms"] = longest_frame_ms;
  state.counters["frames"] = frames;
  state.counters["frames_over_16ms"] = slow_frames;
}
BENCHMARK(BM_DynamicGroupOf16PagesLoadsQueued)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace zt
