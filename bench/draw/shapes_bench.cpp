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
// The parts of the scene: 1 rectangles, 2 lines, 4 circles.
void Scene(int64_t parts) {
  for (int i = 0; i < 10000 && (parts & 1); ++i) {
    const float x = static_cast<float>(i % 100) * 8.0f, y = static_cast<float>(i / 100) * 6.0f;
    SetDrawColour(0x0000FFu + static_cast<uint32_t>(i % 7) * 0x202000u);
    DrawRectangle(kWhite, x, y, x + 6, y + 4, false);
  }
  for (int i = 0; i < 10000 && (parts & 2); ++i) {
    const float x = static_cast<float>(i % 100) * 8.0f, y = static_cast<float>(i / 100) * 6.0f;
    SetDrawColour(0x00FF00u + static_cast<uint32_t>(i % 5) * 0x200020u);
    DrawLine(kWhite, x, y, x + 7, y + 5);
  }
  for (int i = 0; i < 1000 && (parts & 4); ++i) {
    const float x = static_cast<float>(i % 40) * 20.0f + 10, y = static_cast<float>(i / 40) * 24.0f + 12;
    SetDrawColour(0xFF0000u + static_cast<uint32_t>(i % 3) * 0x004040u);
    DrawCircle(kWhite, x, y, 9, false);
  }
}

void Frame(bool read_back, int64_t parts = 7) {
  Render_EndFrame();
  Render_BeginNextFrame(false);
  if (read_back) {
    SetRenderTarget(0, kTarget, -1);
    RequestClear(0, 1.0f, 0, 1);
  }
  // Pixel coordinates over the whole frame, as LÖVE's default transform has them.
  const Matrix44 identity;
  SetMatrix(kMatrixWorld, &identity);
  SetOrthoView(0, 0, kWidth, kHeight, 0);
  SetViewport(0, 0, kWidth, kHeight);
  Scene(parts);
  FlushBatch(true);
  Render_DeviceTick();
}

void BM_ShapesFrameNull(benchmark::State& state) {
  Device device(1);
  Frame(false);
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
  // Pipelines are compiled by the driver in the first frames; they are not what is measured.
  for (int i = 0; i < 3; ++i) {
    Frame(true);
    ReadTexturePixels(kTarget, 1, 1, &pixels);
  }
  for (auto _ : state) {
    Frame(true, state.range(0));
    // Waits for the GPU to finish the frame.
    ReadTexturePixels(kTarget, 1, 1, &pixels);
  }
  // The share of the frame the shapes lit, to show that they were drawn where the camera looks.
  ReadTexturePixels(kTarget, kWidth, kHeight, &pixels);
  int64_t lit = 0;
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) lit += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0;
  state.counters["lit_share"] = static_cast<double>(lit) / (kWidth * kHeight);
}
// The whole scene first, then each part alone.
BENCHMARK(BM_ShapesFrameVulkan)->Arg(7)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zt
