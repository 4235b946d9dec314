// The batcher, the commit and the submission on the real device library's Null back end: a frame of
// 10,000 same-texture quads through EmitQuad, flush and submit; and the same frame with the texture changing
// every two quads, which makes 5,000 batches, each with its own commit (bind group from the cache, uniform
// offsets, one draw).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/runtime.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"

namespace zt {
namespace {

constexpr int kQuads = 10000;

// A headless Null device with a 960 x 640 back buffer, its frame begun.
struct NullDevice {
  NullDevice() {
    setenv("ZT_WEBGPU_LIBRARY", ZT_WEBGPU_LIBRARY_FILE, 1);
    GetRenderDevice().headless = true;
    CreateRenderDevice(1, 0);
    CreateRenderSurface(nullptr, {}, 960, 640, 960, 640);
  }
  RuntimeScope scope;
};

void Frame(int quads_per_texture) {
  Render_EndFrame();
  Render_BeginNextFrame(false);
  for (int i = 0; i < kQuads; ++i) {
    const float x = static_cast<float>(i % 100) * 9.0f, y = static_cast<float>(i / 100) * 6.0f;
    const int32_t texture = 1 + (i / quads_per_texture) % 2;
    EmitQuad(texture, x, y, x + 8, y + 5, 0, 0, 1, 1, 0xFFFFFFFF, 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFF00);
  }
  FlushBatch(true);
  Render_DeviceTick();
}

void BM_SameTextureQuads(benchmark::State& state) {
  NullDevice device;
  for (auto _ : state) Frame(kQuads);
  state.counters["quads"] = kQuads;
}
BENCHMARK(BM_SameTextureQuads)->Unit(benchmark::kMicrosecond);

void BM_TextureChangeEveryTwoQuads(benchmark::State& state) {
  NullDevice device;
  for (auto _ : state) Frame(2);
  // CPU time per batch: the frame's time over its batches.
  state.counters["batches"] = kQuads / 2;
  state.counters["per_batch"] = benchmark::Counter(static_cast<double>(kQuads / 2) * state.iterations(),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TextureChangeEveryTwoQuads)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zt
