// Compiling 1,000 sprite images into texture pages: from an empty cache, and again with every group cached.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "archive/texture_pages.h"
#include "images/image_codecs.h"

namespace {

namespace fs = std::filesystem;

// The benchmarks write a set of PNG files to a temporary directory, then time how long it takes to
// pack them into 2048 x 2048 texture pages. Sources owns the files for one benchmark run, and
// CompileAll builds a fresh manager over them and compiles. The cache directory is the only state
// that passes from one CompileAll call to the next, so the two benchmarks differ just in whether
// it is emptied before each timed call.
constexpr int kSprites = 1000;
constexpr int kGroups = 4;

// 1,000 PNG sources of 8..71 x 8..39 pixels, opaque inside a one-pixel transparent frame.
struct Sources {
  // The process id in the name keeps runs going on at the same time out of each other's files.
  fs::path dir = fs::temp_directory_path() / ("zt_texpages_bench_" + std::to_string(::getpid()));
  std::vector<std::string> paths;
  Sources() {
    fs::create_directories(dir);
    for (int i = 0; i < kSprites; ++i) {
      // Sizes repeat every 64 sprites; sprite 1 is 15 x 21 and sprite 9 reaches the full width, 8
      // + 63 = 71.
      const int w = 8 + (i * 7) % 64, h = 8 + (i * 13) % 32;
      zt::VexaImage image(w, h);
      for (int y = 1; y < h - 1; ++y) {
        for (int x = 1; x < w - 1; ++x) {
          uint8_t* p = image.pixels() + (static_cast<size_t>(y) * w + x) * 4;
          // The casts wrap at 256, so sprites 256 apart get the same size and the same colours.
          p[0] = static_cast<uint8_t>(i), p[1] = static_cast<uint8_t>(x * 4), p[2] = static_cast<uint8_t>(y * 8);
          p[3] = 255;
        }
      }
      paths.push_back((dir / ("s" + std::to_string(i) + ".png")).string());
      zt::SavePNGFile(paths.back(), image.pixels(), w, h);
    }
  }
  // The cache directory lies inside dir, so this removes it as well.
  ~Sources() { fs::remove_all(dir); }
};

bool CompileAll(const Sources& sources, const std::string& cache) {
  auto logger = std::make_shared<zt::log::Logger>("bench");  // no sink: the counting lines are dropped
  zt::TexturePageManager manager(2048, 2048, logger);
  std::vector<zt::TextureGroup*> groups;
  for (int g = 0; g < kGroups; ++g) groups.push_back(manager.AddGroup("g" + std::to_string(g), "", 0, 0, 0));
  for (int i = 0; i < kSprites; ++i) {
    const std::string name = "spr" + std::to_string(i);
    // Sprites are dealt out in turn, 250 to a group; sprite 5 goes to group 1. The same name is
    // given to both calls.
    manager.AddResource(groups[static_cast<size_t>(i % kGroups)], "sprite", name);
    manager.AddEntry(sources.paths[static_cast<size_t>(i)], name, {0, 0, 1, 0}, nullptr);
  }
  return manager.Compile(cache, cache);
}

void BM_CompileCold(benchmark::State& state) {
  Sources sources;
  const std::string cache = (sources.dir / "cache").string();
  for (auto _ : state) {
    state.PauseTiming();
    // Removing a directory that does not exist is no error, so the first iteration needs no
    // special case.
    fs::remove_all(cache);
    state.ResumeTiming();
    benchmark::DoNotOptimize(CompileAll(sources, cache));
  }
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_CompileCold)->Unit(benchmark::kMillisecond);

void BM_CompileCached(benchmark::State& state) {
  Sources sources;
  const std::string cache = (sources.dir / "cache").string();
  // Fills the cache before timing starts, so the first timed compile already finds it.
  CompileAll(sources, cache);
  for (auto _ : state) benchmark::DoNotOptimize(CompileAll(sources, cache));
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_CompileCached)->Unit(benchmark::kMillisecond);

}  // namespace
