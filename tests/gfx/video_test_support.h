// Shared by the video tests: a folder of test videos made once with the ffmpeg command-line tool, frames the
// tool decodes for comparison, and FFmpeg's libraries opened through the platform loader.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/video_source.h"
#include "platform/library_loader.h"

namespace zt::test {

inline std::filesystem::path VideoFolder() {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path made =
        std::filesystem::temp_directory_path() / ("zt_video_" + std::to_string(::getpid()));
    std::filesystem::create_directories(made);
    return made;
  }();
  return folder;
}

inline int RunShell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Makes name in the video folder with the ffmpeg arguments once; the path.
inline std::string MakeVideo(const std::string& name, const std::string& arguments) {
  const std::filesystem::path path = VideoFolder() / name;
  if (!std::filesystem::exists(path)) {
    const int status = RunShell("ffmpeg -nostdin -y " + arguments + " '" + path.string() + "'");
    EXPECT_EQ(status, 0) << "ffmpeg could not make " << name;
  }
  return path.string();
}

// 64 × 48 at 30 frames a second for 2 s, VP8 with a Vorbis sine at 44.1 kHz mono.
inline std::string TestWebm() {
  return MakeVideo("t.webm",
                   "-f lavfi -i testsrc=size=64x48:rate=30:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
                   "-c:v libvpx -c:a libvorbis");
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// One frame as the ffmpeg tool decodes it at the time in seconds, in the pixel format, as raw bytes.
inline std::vector<uint8_t> ToolFrame(const std::string& video, double seconds, const std::string& pixel_format) {
  const std::string out = (VideoFolder() / ("frame_" + std::to_string(seconds) + pixel_format + ".raw")).string();
  const int status = RunShell("ffmpeg -nostdin -y -ss " + std::to_string(seconds) + " -i '" + video +
                              "' -frames:v 1 -pix_fmt " + pixel_format + " -f rawvideo '" + out + "'");
  EXPECT_EQ(status, 0);
  return ReadBytes(out);
}

// The libraries stay open for the test program's life, as they do for the runtime's.
inline FfmpegLibrary& Ffmpeg() {
  static platform::DynamicLibraryLoader loader;
  static FfmpegLibraryHandle library = [] {
    std::string missing;
    FfmpegLibraryHandle opened = OpenFfmpegLibrary(loader, &missing);
    EXPECT_NE(opened, nullptr) << "missing " << missing;
    return opened;
  }();
  return *library;
}

}  // namespace zt::test
