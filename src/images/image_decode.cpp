// Payload kind detection, the raw RGBA payload and DecodeImage, which picks the decoder.
#include <cstring>
#include <exception>
#include <string>

#include <fmt/format.h>

#include "core/log.h"
#include "images/image_codecs.h"
#include "images/image_support.h"

namespace zt {
namespace {

// Sorts an image payload by its leading bytes, runs the matching decoder and gives back a
// VexaImage or null, whatever the format. DecodeImage asks DetectImageFormat for the kind and
// switches on it; the helpers above it turn each codec's pixel block and size into an image. No
// state is kept between calls.
constexpr size_t kRawHeaderSize = 12;

// The top byte is widened before its shift, since 0x80 or more shifted by 24 would run into the
// sign bit of an int. Bytes 10 27 00 00 (hex) give 0x2710 = 10000.
uint32_t ReadU32LE(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// " WAR", width and height (u32 little-endian), then width × height × 4 bytes of RGBA. Zero sides give an
// empty image; a payload shorter than its declared pixels gives none.
std::shared_ptr<VexaImage> DecodeRaw(const uint8_t* data, size_t size) {
  if (size < kRawHeaderSize) return nullptr;
  const uint32_t width = ReadU32LE(data + 4);
  const uint32_t height = ReadU32LE(data + 8);
  // Must come before SizeAllowed, which refuses zero sides and would turn an empty image into a
  // failure.
  if (width == 0 || height == 0) return std::make_shared<VexaImage>(0, 0);
  if (!image::SizeAllowed(width, height)) return nullptr;
  const uint64_t pixel_bytes = uint64_t{width} * height * 4;
  // The size is at least 12 here, so the subtraction cannot wrap. A 2 × 3 image needs 24 bytes
  // after the header, 36 in all; extra bytes are ignored.
  if (size - kRawHeaderSize < pixel_bytes) return nullptr;
  return VexaImage::FromPixels(data + kRawHeaderSize, static_cast<int32_t>(width), static_cast<int32_t>(height));
}

using CodecDecoder = ByteBlock (*)(const uint8_t*, size_t, int32_t*, int32_t*);

std::shared_ptr<VexaImage> AdoptDecoded(CodecDecoder decode, const uint8_t* data, size_t size) {
  int32_t width = 0, height = 0;
  ByteBlock pixels = decode(data, size, &width, &height);
  if (!pixels) return nullptr;
  return std::make_shared<VexaImage>(std::move(pixels), width, height);
}

std::shared_ptr<VexaImage> DecodeQoiKind(const uint8_t* data, size_t size) {
  QoiDescription description{};
  // Asking for 4 channels gives RGBA even when the file itself stores 3.
  ByteBlock pixels = IsQoz2(data, size) ? Qoz2Decode(data, size, &description, 4)
                                        : QoiDecode(data, size, &description, 4);
  if (!pixels) return nullptr;
  return std::make_shared<VexaImage>(std::move(pixels), static_cast<int32_t>(description.width),
                                     static_cast<int32_t>(description.height));
}

}  // namespace

ImageFileKind DetectImageFormat(const uint8_t* data, size_t size) {
  if (size < 4) return ImageFileKind::Unknown;
  if (std::memcmp(data, " WAR", 4) == 0) return ImageFileKind::Raw;
  if (std::memcmp(data, "\x89PNG", 4) == 0) return ImageFileKind::PNG;
  if (std::memcmp(data, "qoif", 4) == 0 || std::memcmp(data, "qoz2", 4) == 0) return ImageFileKind::QOI;
  if (std::memcmp(data, "GIF8", 4) == 0) return ImageFileKind::GIF;
  // The fourth byte is the next marker's code and varies between files, so only three are
  // compared.
  if (std::memcmp(data, "\xFF\xD8\xFF", 3) == 0) return ImageFileKind::JPEG;
  return ImageFileKind::Unknown;
}

std::shared_ptr<VexaImage> DecodeImage(const uint8_t* data, size_t size, std::string* failure) {
  auto report = [failure](std::string text) {
    if (failure != nullptr) {
      *failure = std::move(text);
    } else {
      log::GetDefaultLogger()->Log(log::Level::Error, "{}\n", text);
    }
  };
  std::shared_ptr<VexaImage> image;
  const ImageFileKind kind = DetectImageFormat(data, size);
  switch (kind) {
    case ImageFileKind::Unknown:
      return nullptr;
    case ImageFileKind::Raw:
      image = DecodeRaw(data, size);
      break;
    case ImageFileKind::PNG:
      // Decoding runs on job workers too, where an exception would end the process: report it and go on.
      try {
        image = LoadPNGFromBuffer(data, size);
      } catch (const std::exception& e) {
        report(e.what());
        // Returns at once because the cause is already reported; the null check below would
        // overwrite it with the general text.
        return nullptr;
      }
      break;
    case ImageFileKind::QOI:
      image = DecodeQoiKind(data, size);
      break;
    case ImageFileKind::GIF:
      image = AdoptDecoded(DecodeGIF, data, size);
      break;
    case ImageFileKind::JPEG:
      image = AdoptDecoded(DecodeJPEG, data, size);
      break;
  }
  if (!image) {
    report(fmt::format("DecodeImage: kind {} payload of {} bytes does not decode", static_cast<int32_t>(kind), size));
  }
  return image;
}

}  // namespace zt
