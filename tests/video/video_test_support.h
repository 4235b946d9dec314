// Shared by the video tests: a folder of test videos made once with the ffmpeg command-line tool, frames the
// tool decodes for comparison, and FFmpeg's libraries opened through the platform loader.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "video/video_source.h"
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

inline uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A Matroska video whose one stream is 100000 x 100000: the ffmpeg tool packs a 32 x 16 PNG frame, then the
// frame's PNG header (with its CRC) and the track's pixel width and height are rewritten to 100000. The
// track's 8-byte UID becomes 4 bytes so that the larger size elements fit without moving anything else.
// Empty when the tool's output does not have the expected layout.
inline std::string HugeFrameVideo() {
  const std::filesystem::path path = VideoFolder() / "huge.mkv";
  if (std::filesystem::exists(path)) return path.string();
  std::vector<uint8_t> d = ReadBytes(MakeVideo(
      "huge_source.mkv", "-f lavfi -i testsrc=size=32x16:rate=1:duration=1 -fflags +bitexact -c:v png"));
  const auto find = [&d](std::vector<uint8_t> pattern) {
    const auto at = std::search(d.begin(), d.end(), pattern.begin(), pattern.end());
    return at == d.end() ? std::string::npos : static_cast<size_t>(at - d.begin());
  };
  const size_t ihdr = find({'I', 'H', 'D', 'R'});
  const size_t uid = find({0x73, 0xC5, 0x88});
  const size_t sides = find({0xB0, 0x81, 0x20, 0xBA, 0x81, 0x10});
  if (ihdr == std::string::npos || ihdr + 21 > d.size() || uid == std::string::npos || sides == std::string::npos ||
      sides < uid + 13 || d[sides - 2] != 0xE0 || d[sides - 1] > 0xF0) {
    ADD_FAILURE() << "unexpected layout of huge_source.mkv";
    return {};
  }
  const auto put_be32 = [&d](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) d[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
  };
  put_be32(ihdr + 4, 100000);
  put_be32(ihdr + 8, 100000);
  put_be32(ihdr + 17, Crc32(d.data() + ihdr, 17));
  const auto at = [&d](size_t offset) { return d.begin() + static_cast<std::ptrdiff_t>(offset); };
  std::vector<uint8_t> out(d.begin(), at(uid));
  out.insert(out.end(), {0x73, 0xC5, 0x84});
  out.insert(out.end(), at(uid + 3), at(uid + 7));
  out.insert(out.end(), at(uid + 11), at(sides - 1));
  out.push_back(static_cast<uint8_t>(d[sides - 1] + 4));
  out.insert(out.end(), {0xB0, 0x83, 0x01, 0x86, 0xA0, 0xBA, 0x83, 0x01, 0x86, 0xA0});
  out.insert(out.end(), at(sides + 6), d.end());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                              static_cast<std::streamsize>(out.size()));
  return path.string();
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
