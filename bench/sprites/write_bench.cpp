// Writing one sprite of 200 frames of 256 x 256 with a precise collision mask per frame: the frames are PNG
// files decoded on the writer's workers, each mask is computed from the frame's alpha and the record goes
// into an archive's SPRT chunk (WriteSprites, as wad_write_sprites and ztpack call it). write_peer.py
// decodes the same files with Pillow and computes the same masks with numpy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/texture_pages.h"
#include "archive/wad_writer.h"
#include "core/runtime.h"
#include "images/vexa_image.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

constexpr int32_t kFrames = 200;
constexpr int32_t kSide = 256;

// Frame k: noisy colour (so the PNG does not collapse to nothing) under a disc whose radius grows with k;
// outside the disc alpha is 0, so the mask is a real shape.
std::vector<std::string> MakeFrames(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::vector<std::string> paths;
  uint32_t noise = 12345;
  for (int32_t k = 0; k < kFrames; ++k) {
    VexaImage image(kSide, kSide);
    const int32_t radius = 40 + k * 80 / kFrames;
    for (int32_t y = 0; y < kSide; ++y) {
      for (int32_t x = 0; x < kSide; ++x) {
        noise = noise * 1664525u + 1013904223u;
        uint8_t* p = image.pixels() + (static_cast<size_t>(y) * kSide + x) * 4;
        p[0] = static_cast<uint8_t>(x + k);
        p[1] = static_cast<uint8_t>(y);
        p[2] = static_cast<uint8_t>(noise >> 24);
        const int32_t dx = x - 128, dy = y - 128;
        p[3] = dx * dx + dy * dy <= radius * radius ? static_cast<uint8_t>(128 + (noise >> 25)) : 0;
      }
    }
    char name[32];
    std::snprintf(name, sizeof name, "frame_%03d.png", k);
    paths.push_back((folder / name).string());
    if (!image.SaveAsPNG(paths.back())) {
      std::fprintf(stderr, "write_bench: cannot write %s\n", paths.back().c_str());
      std::exit(1);
    }
  }
  return paths;
}

void BM_WriteSpritesPreciseMasks(benchmark::State& state) {
  RuntimeScope runtime;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zt_write_sprites_bench";
  const std::vector<std::string> frames = MakeFrames(folder);
  std::fprintf(stderr, "write_bench: frames in %s\n", folder.c_str());
  SpriteDescription sprite;
  sprite.name = "spr_frames";
  sprite.width = sprite.height = kSide;
  sprite.bBoxMode = 0;  // automatic: the box of the solid pixels
  sprite.colCheck = 1;
  sprite.colKind = 0;  // precise: alpha above the tolerance
  sprite.sepMasks = true;
  sprite.frames = frames;
  for (auto _ : state) {
    WAD wad((folder / "frames.wad").string(), false);
    wad.AttachTexturePageManager().AddGroup("Default", "", 0, 0, 0);
    SpriteImageCache cache;  // empty: every frame is decoded inside the timed part
    WriteSprites(wad, {&sprite, 1}, cache);
    benchmark::DoNotOptimize(wad);
  }
}
BENCHMARK(BM_WriteSpritesPreciseMasks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace zt
