// Fuzzes kind detection and every decoder over arbitrary payloads: DecodeImage as the runtime calls it, and
// the QOI, qoz2, GIF and JPEG entry points with their other channel requests. Besides the sanitizers, every
// image returned must have the size it reports.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//         -DZT_FUZZ=ON -DZT_SANITIZE=ON -DZT_BUILD_BENCH=OFF
//   cmake --build build-fuzz --target images_fuzz
//   mkdir -p /tmp/image_corpus && build-fuzz/tests/images/images_fuzz -max_total_time=600 -rss_limit_mb=4096
//         -malloc_limit_mb=4096 /tmp/image_corpus tests/images/data/fuzz_corpus
//
// The memory limits are raised because a payload of a few bytes may declare an image near the decoders'
// 400,000,000-pixel ceiling, which is allocated before its data is found missing.
#include <cstdint>
#include <cstdlib>

#include "core/log.h"
#include "images/image_codecs.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckQoi(const zt::ByteBlock& pixels, const zt::QoiDescription& d) {
  if (!pixels) return;
  Check(d.width > 0 && d.height > 0 && uint64_t{d.width} * d.height < 400'000'000);
  Check(d.channels == 3 || d.channels == 4);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Failures are the normal case here; their log lines would only slow the run.
  zt::log::GetDefaultLogger()->set_threshold(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const zt::ImageFileKind kind = zt::DetectImageFormat(data, size);
  auto image = zt::DecodeImage(data, size);
  if (image) {
    Check(kind != zt::ImageFileKind::Unknown);
    Check(image->width() >= 0 && image->height() >= 0);
    Check((image->byte_size() == 0) == (image->pixels() == nullptr));
    // Touch both ends of the block so ASan sees one that is smaller than reported.
    if (image->byte_size() != 0) {
      volatile uint8_t first = image->pixels()[0], last = image->pixels()[image->byte_size() - 1];
      (void)first, (void)last;
    }
  }
  zt::QoiDescription d{};
  CheckQoi(zt::QoiDecode(data, size, &d, 3), d);
  CheckQoi(zt::Qoz2Decode(data, size, &d, 0), d);
  int32_t w = 0, h = 0;
  if (kind == zt::ImageFileKind::GIF) Check(!zt::DecodeGIF(data, size, &w, &h) || (w > 0 && h > 0));
  if (kind == zt::ImageFileKind::JPEG) Check(!zt::DecodeJPEG(data, size, &w, &h) || (w > 0 && h > 0));
  return 0;
}
