// One frame of shapes through the drawing routines, the batcher, the commit and the submission: 10,000
// filled rectangles, 10,000 lines and 1,000 filled circles (24 segments), on the device library's Null
// back end, and on Vulkan when ZT_BENCH_VULKAN is set (lavapipe under the bench script), where the frame
// is read back so that the GPU's work is inside the time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/runtime.h"
#include "draw/draw.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"

namespace zt {
namespace {

constexpr int32_t kWidth = 800, kHeight = 600;
constexpr int32_t kTarget = 900;
constexpr int32_t kWhite = -1;

struct Device {
  explicit Device(int32_t backend) {
    setenv("ZT_WEBGPU_LIBRARY", ZT_WEBGPU_LIBRARY_FILE, 1);
    GetRenderDevice().headless = true;
    CreateRenderDevice(backend, 0);
    CreateRenderSurface(nullptr, {}, kWidth, kHeight, kWidth, kHeight);
    SetCirclePrecision(24);
  }
  RuntimeScope scope;
};

// The same scene the LÖVE script draws: positions from the index, colours from a small cycle.
void Scene() {
  for (int i = 0; i < 10000; ++i) {
    const float x = static_cast<float>(i % 100) * 8.0f, y = static_cast<float>(i / 100) * 6.0f;
    SetDrawColour(0x0000FFu + static_cast<uint32_t>(i % 7) * 0x202000u);
    DrawRectangle(kWhite, x, y, x + 6, y + 4, false);
  }
  for (int i = 0; i < 10000; ++i) {
    const float x = static_cast<float>(i % 100) * 8.0f, y = static_cast<float>(i / 100) * 6.0f;
    SetDrawColour(0x00FF00u + static_cast<uint32_t>(i % 5) * 0x200020u);
    DrawLine(kWhite, x, y, x + 7, y + 5);
  }
  for (int i = 0; i < 1000; ++i) {
    const float x = static_cast<float>(i % 40) * 20.0f + 10, y = static_cast<float>(i / 40) * 24.0f + 12;
    SetDrawColour(0xFF0000u + static_cast<uint32_t>(i % 3) * 0x004040u);
    DrawCircle(kWhite, x, y, 9, false);
  }
}

void Frame(bool read_back) {
  Render_EndFrame();
  Render_BeginNextFrame(false);
  if (read_back) SetRenderTarget(0, kTarget, -1);
  Scene();
  FlushBatch(true);
  Render_DeviceTick();
}

void BM_ShapesFrameNull(benchmark::State& state) {
  Device device(1);
  for (auto _ : state) Frame(false);
}
BENCHMARK(BM_ShapesFrameNull)->Unit(benchmark::kMillisecond);

void BM_ShapesFrameVulkan(benchmark::State& state) {
  if (std::getenv("ZT_BENCH_VULKAN") == nullptr) {
    state.SkipWithError("set ZT_BENCH_VULKAN to run on the Vulkan driver");
    return;
  }
  Device device(6);
  Render_CreateRenderTarget(kTarget, kWidth, kHeight, kWidth, kHeight, kFormatCodeRGBA8);
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    Frame(true);
    // Waits for the GPU to finish the frame.
    ReadTexturePixels(kTarget, 1, 1, &pixels);
  }
}
BENCHMARK(BM_ShapesFrameVulkan)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zt
