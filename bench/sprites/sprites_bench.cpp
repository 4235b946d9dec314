// One frame of 20,000 sprites drawn with CSpriteZT::DrawExt (scaled, turned, tinted), half of them outside
// the view and culled, through the batcher, the commit and the submission: on the device library's Null
// back end, and on Vulkan when ZT_BENCH_VULKAN is set (lavapipe under the bench script), where the frame is
// read back so that the GPU's work is inside the time.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/runtime.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

constexpr int32_t kWidth = 800, kHeight = 600;
constexpr int32_t kTarget = 900;
constexpr int32_t kSprites = 20000;

struct Device {
  explicit Device(int32_t backend) {
    setenv("ZT_WEBGPU_LIBRARY", ZT_WEBGPU_LIBRARY_FILE, 1);
    GetRenderDevice().headless = true;
    CreateRenderDevice(backend, 0);
    CreateRenderSurface(nullptr, {}, kWidth, kHeight, kWidth, kHeight);
    // A 16 x 16 frame of four coloured quadrants on a page of its own.
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < 16; ++y) {
      for (int32_t x = 0; x < 16; ++x) {
        const uint8_t r = x < 8 ? 255 : 0, g = y < 8 ? 255 : 0;
        pixels.insert(pixels.end(), {r, g, 128, 255});
      }
    }
    const int32_t page = NewRuntimeTextureId();
    TextureFactory::CreateFromPixels(page, 16, 16, pixels.data(), pixels.size(), 0, kTextureFormatRGBA8);
    Texture_Upload(page, false);
    const int16_t fields[10] = {0, 0, 16, 16, 0, 0, 16, 16, 16, 16};
    for (int i = 0; i < 10; ++i) entry[2 * i] = static_cast<uint8_t>(fields[i]);
    for (int i = 0; i < 4; ++i) entry[20 + i] = static_cast<uint8_t>(static_cast<uint32_t>(page) >> (8 * i));
    sprite = static_cast<CSpriteZT*>(CSpriteZT::Create());
    sprite->width = sprite->height = 16;
    sprite->xOrig = sprite->yOrig = 8;
    sprite->frameCount = 1;
    sprite->cullRadius = CSpriteZT::CullRadius(16, 16, 8, 8);
    sprite->frames.push_back(entry.data());
  }
  RuntimeScope scope;
  std::array<uint8_t, 24> entry{};
  CSpriteZT* sprite = nullptr;
};

// The same scene the LÖVE script draws: even sprites on a 100 x 100 grid over the frame, odd ones the same
// grid moved 2,000 pixels right, out of view.
void Scene(CSpriteZT& sprite) {
  for (int i = 0; i < kSprites; ++i) {
    const int k = i / 2;
    const float x = static_cast<float>(k % 100) * 8.0f + 4 + (i % 2) * 2000.0f;
    const float y = static_cast<float>(k / 100) * 6.0f + 3;
    sprite.DrawExt(0, x, y, 0.75f, 0.5f, static_cast<float>(i % 360), 0xFFFFFFu - static_cast<uint32_t>(i % 7) * 0x202000u,
                   1);
  }
}

void Frame(CSpriteZT& sprite, bool read_back) {
  Render_EndFrame();
  Render_BeginNextFrame(false);
  if (read_back) {
    SetRenderTarget(0, kTarget, -1);
    RequestClear(0, 1.0f, 0, 1);
  }
  const Matrix44 identity;
  SetMatrix(kMatrixWorld, &identity);
  SetOrthoView(0, 0, kWidth, kHeight, 0);
  SetViewport(0, 0, kWidth, kHeight);
  Scene(sprite);
  FlushBatch(true);
  Render_DeviceTick();
}

void BM_SpritesFrameNull(benchmark::State& state) {
  Device device(1);
  Frame(*device.sprite, false);
  for (auto _ : state) Frame(*device.sprite, false);
}
BENCHMARK(BM_SpritesFrameNull)->Unit(benchmark::kMillisecond);

void BM_SpritesFrameVulkan(benchmark::State& state) {
  if (std::getenv("ZT_BENCH_VULKAN") == nullptr) {
    state.SkipWithError("set ZT_BENCH_VULKAN to run on the Vulkan driver");
    return;
  }
  Device device(6);
  Render_CreateRenderTarget(kTarget, kWidth, kHeight, kWidth, kHeight, kFormatCodeRGBA8);
  std::vector<uint8_t> pixels;
  for (int i = 0; i < 3; ++i) {
    Frame(*device.sprite, true);
    ReadTexturePixels(kTarget, 1, 1, &pixels);
  }
  for (auto _ : state) {
    Frame(*device.sprite, true);
    ReadTexturePixels(kTarget, 1, 1, &pixels);
  }
  ReadTexturePixels(kTarget, kWidth, kHeight, &pixels);
  int64_t lit = 0;
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) lit += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0;
  state.counters["lit_share"] = static_cast<double>(lit) / (kWidth * kHeight);
}
BENCHMARK(BM_SpritesFrameVulkan)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zt
