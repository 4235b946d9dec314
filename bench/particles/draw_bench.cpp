// One frame of 10,000 shape particles drawn through the particle drawing, the batcher, the commit and the
// submission on lavapipe (ZT_BENCH_VULKAN), the frame read back so that the GPU's work is inside the time.
// The peer is LÖVE 11.4 drawing a ParticleSystem of 10,000 particles (love_draw/main.lua; compare_draw.sh).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/runtime.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "particles/particle_draw.h"
#include "particles/particles_world.h"

namespace zt {
namespace {

constexpr int32_t kWidth = 800, kHeight = 600;
constexpr int32_t kTarget = 900;
constexpr int32_t kParticles = 10000;
constexpr int32_t kShapeSquare = 2;

struct Device {
  Device() {
    setenv("ZT_WEBGPU_LIBRARY", ZT_WEBGPU_LIBRARY_FILE, 1);
    GetRenderDevice().headless = true;
    CreateRenderDevice(6, 0);
    CreateRenderSurface(nullptr, {}, kWidth, kHeight, kWidth, kHeight);
  }
  RuntimeScope scope;
};

// The same scene the LÖVE script draws: 16 x 16 white squares on a 100 x 100 grid over the frame, each
// tinted by a small colour cycle, at alpha 0.8.
RParticleSystem* MakeScene() {
  // A 64 x 64 frame over the one texel of the white texture.
  DrawPageEntry square;
  square.width = square.height = 1;
  square.crop_width = square.crop_height = square.untrimmed_width = square.untrimmed_height = 64;
  square.texture_id = TextureFactory::CreateWhite();
  GetParticlesWorld().draw.shape_images[kShapeSquare] = square;
  SParticleType* type = NewParticleType();
  type->SetShape(kShapeSquare);
  auto* system = new RParticleSystem(-1, true, -1, 0);
  SEmitter* emitter = system->AddEmitter();
  for (int32_t i = 0; i < kParticles; ++i) {
    SParticle p;
    p.type = type->id;
    p.lifetime = 1000000;
    p.x = static_cast<float>(i % 100) * 8.0f + 8, p.y = static_cast<float>(i / 100) * 6.0f + 8;
    p.size_x = p.size_y = 0.25f;
    p.colour = 0x0000FF + (i % 7) * 0x202000;
    p.alpha = 0.8f;
    emitter->particles.push_back(p);
  }
  return system;
}

void Frame(RParticleSystem* system) {
  Render_EndFrame();
  Render_BeginNextFrame(false);
  SetRenderTarget(0, kTarget, -1);
  RequestClear(0, 1.0f, 0, 1);
  const Matrix44 identity;
  SetMatrix(kMatrixWorld, &identity);
  SetOrthoView(0, 0, kWidth, kHeight, 0);
  SetViewport(0, 0, kWidth, kHeight);
  system->Draw(0xFFFFFF, 1);
  FlushBatch(true);
  Render_DeviceTick();
}

void BM_Draw10kParticlesFrameVulkan(benchmark::State& state) {
  if (std::getenv("ZT_BENCH_VULKAN") == nullptr) {
    state.SkipWithError("set ZT_BENCH_VULKAN to run on the Vulkan driver");
    return;
  }
  Device device;
  Render_CreateRenderTarget(kTarget, kWidth, kHeight, kWidth, kHeight, kFormatCodeRGBA8);
  RParticleSystem* system = MakeScene();
  std::vector<uint8_t> pixels;
  // Pipelines are compiled by the driver in the first frames; they are not what is measured.
  for (int i = 0; i < 3; ++i) {
    Frame(system);
    ReadTexturePixels(kTarget, 1, 1, &pixels);
  }
  for (auto _ : state) {
    Frame(system);
    ReadTexturePixels(kTarget, 1, 1, &pixels);  // waits for the GPU to finish the frame
  }
  // The share of the frame the particles lit, to show that they were drawn.
  ReadTexturePixels(kTarget, kWidth, kHeight, &pixels);
  int64_t lit = 0;
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) lit += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0;
  state.counters["lit_share"] = static_cast<double>(lit) / (kWidth * kHeight);
}
BENCHMARK(BM_Draw10kParticlesFrameVulkan)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zt
