// Decoding a 2048 x 2048 texture page stored as PNG, QOI and qoz2, beside peers: ImageMagick's convert on
// the same PNG (a separate process, so its start-up is timed too and also shown on its own for a 1 x 1
// file), the format's reference QOI decoder, and bzip2 without its small-memory mode.
#include <benchmark/benchmark.h>
#include <bzlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "images/image_codecs.h"
#include "images/vexa_image.h"

#define QOI_IMPLEMENTATION
#include <qoi.h>

namespace {

// Measures how fast one generated texture page decodes from three stored formats, next to an
// external converter, a reference decoder and bare bzip2. The first benchmark to ask for the page
// generates it, writes it in each format and reads the files back into memory; later ones reuse
// that result. In-process decoders work from those bytes, while the converter reads the file from
// disk. Page decoders report throughput in decoded pixel bytes, so formats of different compressed
// size can be compared directly.
constexpr int kSide = 2048;

using Bytes = std::vector<uint8_t>;

// A page of packed sprites on a transparent background: shaded rectangles with soft edges, a few noisy
// ones, and gaps, so each codec sees runs, gradients and noise in proportions like a real page.
Bytes MakePage() {
  Bytes page(size_t{kSide} * kSide * 4, 0);
  // The fixed seed makes the page, and so the file sizes, the same on every run.
  std::mt19937 rng(11);
  for (int top = 0; top + 16 <= kSide;) {
    const int row_h = 48 + static_cast<int>(rng() % 160);
    for (int left = 0; left + 16 <= kSide;) {
      // The last row is cut to the page's height, and the loop condition keeps h at 16 or more. A
      // sprite that would cross the right edge ends the row instead of being cut.
      const int w = 32 + static_cast<int>(rng() % 200), h = std::min(row_h, kSide - top);
      if (left + w > kSide) break;
      const bool noisy = rng() % 5 == 0;
      const uint8_t base_r = static_cast<uint8_t>(rng()), base_g = static_cast<uint8_t>(rng());
      // The two-pixel border stays transparent. With the step of w + 4 below, neighbours in a row
      // are 2 + 4 + 2 = 8 clear pixels apart.
      for (int y = 2; y < h - 2; ++y) {
        for (int x = 2; x < w - 2; ++x) {
          uint8_t* p = &page[(size_t{static_cast<size_t>(top + y)} * kSide + left + x) * 4];
          // Distance to the nearest drawn border, 0 on the outermost drawn pixels.
          const int edge = std::min({x - 2, y - 2, w - 3 - x, h - 3 - y});
          p[0] = static_cast<uint8_t>(base_r + x / 2);
          p[1] = static_cast<uint8_t>(base_g + y / 3);
          p[2] = noisy ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>((x * y) >> 6);
          // Alpha climbs 64, 128, 192 and then 255. The formula would give 256 at edge 3, which
          // wraps to 0 in a byte, hence the separate case.
          p[3] = static_cast<uint8_t>(edge >= 3 ? 255 : 64 * (edge + 1));
        }
      }
      left += w + 4;
    }
    top += row_h + 4;
  }
  return page;
}

struct Files {
  std::string dir, png, qoi, qoz2, tiny_png;
  Bytes png_bytes, qoi_bytes, qoz2_bytes;
};

// A file that cannot be opened gives an empty result, not an error.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const Files& PageFiles() {
  // A function-local static: the lambda runs once, on the first call, and the files stay in memory
  // until the process ends.
  static const Files files = [] {
    Files f;
    f.dir = (std::filesystem::temp_directory_path() / "zt_gfx_bench").string();
    f.png = f.dir + "/page_0.png";
    f.qoi = f.dir + "/page_0.qoi";
    f.qoz2 = f.dir + "/page_0.bz2";
    f.tiny_png = f.dir + "/tiny.png";
    const Bytes page = MakePage();
    zt::SavePNGFile(f.png, page.data(), kSide, kSide);
    zt::SaveQOIFile(f.qoi, page.data(), kSide, kSide);
    zt::SaveQOZ2File(f.qoz2, page.data(), kSide, kSide);
    // Only the page's first pixel is stored here.
    zt::SavePNGFile(f.tiny_png, page.data(), 1, 1);
    f.png_bytes = ReadAll(f.png);
    f.qoi_bytes = ReadAll(f.qoi);
    f.qoz2_bytes = ReadAll(f.qoz2);
    return f;
  }();
  return files;
}

void Report(benchmark::State& state, size_t file_size) {
  state.counters["file_KiB"] = static_cast<double>(file_size) / 1024;
  // Counts decoded RGBA bytes, 2,048 * 2,048 * 4 = 16 MiB per iteration, whatever the file's size.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
}

void BM_DecodeImage(benchmark::State& state, const Bytes Files::*member) {
  // Fetched before the loop, so building the page is not timed.
  const Bytes& file = PageFiles().*member;
  for (auto _ : state) {
    auto image = zt::DecodeImage(file.data(), file.size());
    if (!image) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image->pixels());
  }
  Report(state, file.size());
}
BENCHMARK_CAPTURE(BM_DecodeImage, png, &Files::png_bytes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeImage, qoi, &Files::qoi_bytes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeImage, qoz2, &Files::qoz2_bytes)->Unit(benchmark::kMillisecond);

void RunConvert(benchmark::State& state, const std::string& path) {
  // Raw RGBA sent to /dev/null forces a full decode without the cost of encoding or storing an
  // output.
  const std::string command = "/usr/bin/convert " + path + " -depth 8 rgba:/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
  }
}

void BM_ConvertPng(benchmark::State& state) {
  RunConvert(state, PageFiles().png);
  Report(state, PageFiles().png_bytes.size());
}
// The work happens in a child process, which this process's CPU clock does not count, so wall time
// is used.
BENCHMARK(BM_ConvertPng)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertStartupOnly(benchmark::State& state) { RunConvert(state, PageFiles().tiny_png); }
BENCHMARK(BM_ConvertStartupOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceQoiDecode(benchmark::State& state) {
  const Bytes& file = PageFiles().qoi_bytes;
  for (auto _ : state) {
    qoi_desc desc;
    // The 4 asks for RGBA output whatever the file stores. The decoder allocates the pixels, so
    // each iteration frees them, and that is timed too.
    void* pixels = qoi_decode(file.data(), static_cast<int>(file.size()), &desc, 4);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
  }
  Report(state, file.size());
}
BENCHMARK(BM_ReferenceQoiDecode)->Unit(benchmark::kMillisecond);

// The bzip2 half of a qoz2 decode alone, in small-memory mode (as the decoder runs it) and without.
void BM_Bzip2Inflate(benchmark::State& state) {
  const Bytes& file = PageFiles().qoz2_bytes;
  // Bytes 8 to 11 hold the unpacked size, low byte first: 0, 0, 1, 0 gives 65,536. The top byte is
  // made unsigned before the shift, as 128 or more shifted by 24 does not fit an int. The bzip2
  // stream starts at byte 12.
  const uint32_t qoi_size = file[8] | file[9] << 8 | file[10] << 16 | static_cast<uint32_t>(file[11]) << 24;
  Bytes out(qoi_size);
  for (auto _ : state) {
    // Reset each time, because the call reads it as the buffer's capacity and overwrites it with
    // the length produced.
    unsigned int out_size = qoi_size;
    const int result = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &out_size,
                                                  const_cast<char*>(reinterpret_cast<const char*>(file.data() + 12)),
                                                  static_cast<unsigned int>(file.size() - 12),
                                                  static_cast<int>(state.range(0)), 0);
    if (result != BZ_OK) state.SkipWithError("bzip2 failed");
  }
  state.SetLabel(state.range(0) ? "small-memory mode" : "normal mode");
}
BENCHMARK(BM_Bzip2Inflate)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
