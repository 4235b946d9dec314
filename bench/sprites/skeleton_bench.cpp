// One frame of 200 skeleton instances, each of 30 bones (a root and 29 bones in chains of three) and 40 slots
// showing region attachments, every bone rotated and the root moved by a 1-second animation: each instance is
// advanced by one frame (its animation applied, its world transform, bounds and box updated) and drawn
// through the batcher, the commit and the submission on the device library's Null back end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "draw/draw.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "images/image_codecs.h"
#include "sprites/skeletal_sprites.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

constexpr int32_t kWidth = 800, kHeight = 600;
constexpr int32_t kBones = 30, kSlots = 40, kInstances = 200;

std::string SkeletonJson() {
  std::string bones = R"({"name":"b0"})", slots, attachments, timelines;
  for (int32_t b = 1; b < kBones; ++b) {
    const int32_t parent = (b - 1) % 3 == 0 ? 0 : b - 1;
    bones += R"(,{"name":"b)" + std::to_string(b) + R"(","parent":"b)" + std::to_string(parent) +
             R"(","length":12,"x":10,"y":)" + std::to_string(b % 5) + R"(,"rotation":)" + std::to_string(b * 12) + "}";
  }
  for (int32_t s = 0; s < kSlots; ++s) {
    const std::string name = "s" + std::to_string(s);
    slots += std::string(s ? "," : "") + R"({"name":")" + name + R"(","bone":"b)" + std::to_string(s % kBones) +
             R"(","attachment":"r"})";
    attachments += std::string(s ? "," : "") + "\"" + name + R"(":{"r":{"path":"sq","width":8,"height":6,"x":4}})";
  }
  for (int32_t b = 0; b < kBones; ++b) {
    timelines += std::string(b ? "," : "") + "\"b" + std::to_string(b) +
                 R"(":{"rotate":[{"time":0,"value":0},{"time":0.5,"value":25},{"time":1,"value":0}])" +
                 (b == 0 ? R"(,"translate":[{"time":0,"x":0},{"time":1,"x":6,"y":-4}])" : "") + "}";
  }
  return R"({"bones":[)" + bones + R"(],"slots":[)" + slots + R"(],"skins":[{"name":"default","attachments":{)" +
         attachments + R"(}}],"animations":{"wave":{"bones":{)" + timelines + "}}}}";
}

std::vector<uint8_t> PagePng() {
  const std::string path = (std::filesystem::temp_directory_path() / "skeleton_bench_page.png").string();
  std::vector<uint8_t> pixels(32 * 32 * 4, 200);
  SavePNGFile(path, pixels.data(), 32, 32);
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Scene {
  Scene() {
    setenv("ZT_WEBGPU_LIBRARY", ZT_WEBGPU_LIBRARY_FILE, 1);
    GetRenderDevice().headless = true;
    CreateRenderDevice(1, 0);
    CreateRenderSurface(nullptr, {}, kWidth, kHeight, kWidth, kHeight);
    MakeBuiltinTextures();
    sprite = static_cast<CSpriteZT*>(CSpriteZT::Create());
    sprite->spriteType = 2;
    sprite->playbackSpeed = 60;
    const std::vector<uint8_t> tail = BuildSkeletonTail(
        SkeletonJson(), "page.png\nsize: 32, 32\nsq\n  xy: 0, 0\n  size: 16, 16\n", {{32, 32, PagePng()}});
    sprite->skeleton = SkeletonAnimation::Load(tail.data(), tail.size());
    // Regions are only emitted with a page texture: without one the frame would time nothing.
    if (!sprite->skeleton->skeletonData || !Texture_Acquire(sprite->skeleton->GetAtlasPageTexture(0))) std::abort();
    for (int32_t i = 0; i < kInstances; ++i)
      instances.push_back(std::make_unique<CSkeletonInstance>(nullptr, sprite->skeleton.get(), sprite));
  }
  RuntimeScope scope;
  CSpriteZT* sprite = nullptr;
  std::vector<std::unique_ptr<CSkeletonInstance>> instances;
  float frame = 0;
};

void Frame(Scene& scene) {
  Render_EndFrame();
  Render_BeginNextFrame(false);
  const Matrix44 identity;
  SetMatrix(kMatrixWorld, &identity);
  SetOrthoView(0, 0, kWidth, kHeight, 0);
  SetViewport(0, 0, kWidth, kHeight);
  scene.frame += 1;
  if (scene.frame >= 60) scene.frame = 0;
  SkeletonAnimation& data = *scene.sprite->skeleton;
  for (int32_t i = 0; i < kInstances; ++i) {
    CSkeletonInstance& inst = *scene.instances[static_cast<size_t>(i)];
    inst.skeleton->y_down = true;
    // Instances spread over the animation, so no two share a pose.
    const float frame = static_cast<float>(static_cast<int32_t>(scene.frame + static_cast<float>(i)) % 60);
    inst.Update(frame, static_cast<float>(i % 20) * 40.0f + 20, static_cast<float>(i / 20) * 60.0f + 20, 1, 1,
                static_cast<float>(i % 360), nullptr, scene.sprite, false);
    data.Draw(*inst.skeleton, 0xFFFFFF, 1, static_cast<float>(i % 360), inst.skeleton->x, inst.skeleton->y);
  }
  FlushBatch(true);
  Render_DeviceTick();
}

void BM_SkeletonFrameNull(benchmark::State& state) {
  Scene scene;
  Frame(scene);
  for (auto _ : state) Frame(scene);
  state.counters["triangles"] = static_cast<double>(kInstances) * kSlots * 2;
}
BENCHMARK(BM_SkeletonFrameNull)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zt
