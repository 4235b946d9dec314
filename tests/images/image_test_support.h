// Helpers of the image tests: scratch files, running the oracle tools, pattern images and log capture.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "core/log.h"

namespace zt::test {

using Bytes = std::vector<uint8_t>;

// A scratch directory for this process, removed at exit.
inline const std::filesystem::path& ScratchDir() {
  struct Dir {
    std::filesystem::path path;
    Dir() {
      path = std::filesystem::temp_directory_path() / ("zt_gfx_tests_" + std::to_string(::getpid()));
      std::filesystem::create_directories(path);
    }
    ~Dir() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static Dir dir;
  return dir.path;
}

inline std::string ScratchPath(const std::string& name) { return (ScratchDir() / name).string(); }

inline Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs a shell command and returns its standard output; fails the test when it exits with non-zero status.
inline Bytes RunTool(const std::string& command) {
  Bytes out;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr) << command;
  if (!pipe) return out;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << command;
  return out;
}

// The pixels another program decodes from a file: ImageMagick's view as 8-bit RGBA. Samples are fetched at
// 16 bits and their high bytes kept, which is what an 8-bit reader of a 16-bit file keeps.
inline Bytes MagickRgba(const std::string& path) {
  const Bytes wide = RunTool("convert '" + path + "' -depth 16 -endian MSB rgba:-");
  Bytes narrow(wide.size() / 2);
  for (size_t i = 0; i < narrow.size(); ++i) narrow[i] = wide[2 * i];
  return narrow;
}

// A python helper that writes test images from exact parameters.
inline std::string MakeImagesScript() { return std::string(ZT_TEST_DATA_DIR) + "/make_images.py"; }

// RGBA pixels with smooth areas, noise, runs and a few alpha levels: exercises every QOI chunk kind and
// most PNG filters.
inline Bytes PatternRgba(int width, int height, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes p(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* px = &p[(static_cast<size_t>(y) * width + x) * 4];
      const int region = (x / 5 + y / 3) % 4;
      if (region == 0) {  // gradient
        px[0] = static_cast<uint8_t>(x * 7), px[1] = static_cast<uint8_t>(y * 5), px[2] = static_cast<uint8_t>(x + y);
        px[3] = 255;
      } else if (region == 1) {  // noise
        for (int c = 0; c < 4; ++c) px[c] = static_cast<uint8_t>(rng());
      } else if (region == 2) {  // flat
        px[0] = 200, px[1] = 40, px[2] = 90, px[3] = static_cast<uint8_t>(y % 2 ? 255 : 128);
      } else {  // transparent
        px[0] = px[1] = px[2] = static_cast<uint8_t>(rng() % 3), px[3] = 0;
      }
    }
  }
  return p;
}

// Collects what reaches the default logger. Sinks cannot be removed, so one stays installed for the run.
class LogCapture : public log::Sink {
 public:
  static LogCapture& Get() {
    static std::shared_ptr<LogCapture> capture = [] {
      auto c = std::make_shared<LogCapture>();
      log::GetDefaultLogger()->AddSink(c);
      return c;
    }();
    return *capture;
  }
  void Log(const log::Message& m) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.emplace_back(m.text, m.length);
  }
  void Flush() override {}
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(lines_);
    return taken;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace zt::test
