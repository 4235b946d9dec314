// Fuzzes the FFmpeg video source over arbitrary files: open, then every sample to the end (bounded), with a
// seek back to the start halfway. Besides the sanitizers, every sample must carry what its kind promises.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//         -DZT_FUZZ=ON -DZT_SANITIZE=ON -DZT_BUILD_BENCH=OFF
//   cmake --build build-fuzz --target video_fuzz
//   mkdir -p /tmp/video_corpus && build-fuzz/tests/gfx/video_fuzz -max_total_time=600 -rss_limit_mb=4096
//         /tmp/video_corpus <folder of small .webm files>
//
// The payload goes to a memory file, opened through its /proc/self/fd path. FFmpeg's libraries are opened at
// run time, so coverage feedback reaches the source's own code only.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "video/video_source.h"
#include "platform/library_loader.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

zt::FfmpegLibrary& Library() {
  static zt::platform::DynamicLibraryLoader loader;
  static zt::FfmpegLibraryHandle library = [] {
    std::string missing;
    zt::FfmpegLibraryHandle opened = zt::OpenFfmpegLibrary(loader, &missing);
    Check(opened != nullptr);
    return opened;
  }();
  return *library;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("video", 0);
  Check(fd >= 0);
  for (size_t done = 0; done < size;) {
    const ssize_t wrote = write(fd, data + done, size - done);
    Check(wrote > 0);
    done += static_cast<size_t>(wrote);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::string error;
  std::unique_ptr<zt::VideoSource> source = zt::OpenFfmpegVideoSource(Library(), path, 2048, &error);
  if (source != nullptr) {
    const uint64_t frame = source->FrameSize();
    const uint64_t width = frame >> 32, height = frame & 0xFFFFFFFFu;
    Check(width > 0 && height > 0 && width <= 2048 && height <= 2048);
    zt::VideoSample sample;
    for (int i = 0; i < 400 && source->ReadSample(&sample); ++i) {
      if (sample.flags & zt::kVideoEndOfStream) break;
      if (sample.kind == zt::VideoSampleKind::Video) {
        Check(sample.stride >= static_cast<int32_t>(width * 4));
        Check(sample.size >= static_cast<size_t>(sample.stride) * (height - 1) + width * 4);
        // Touch the first and last byte, so a short buffer shows in the sanitizer.
        volatile uint8_t first = sample.data[0], last = sample.data[sample.size - 1];
        (void)first;
        (void)last;
      } else if (sample.kind == zt::VideoSampleKind::Audio) {
        Check(sample.channels == 1 || sample.channels == 2);
        Check(sample.size % (2 * static_cast<size_t>(sample.channels)) == 0);
      }
      if (i == 200) source->SetPosition(0);
    }
  }
  close(fd);
  return 0;
}
