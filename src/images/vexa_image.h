// VexaImage: a CPU image of 8-bit RGBA pixels, top row first, and its pixel routines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zt {

// A block from the memory manager, handed back to it when the owner lets go.
struct MemoryBlockFree {
  void operator()(uint8_t* block) const noexcept;
};
using ByteBlock = std::unique_ptr<uint8_t[], MemoryBlockFree>;

// A zero-filled block of `size` bytes (null for 0).
ByteBlock AllocByteBlock(size_t size);

// Pixels are R, G, B, A bytes, row-major, width × 4 bytes a row. An image with a zero side has no pixel block.
// Images are shared through std::shared_ptr; Resize relies on that to hand back the image itself.
class VexaImage : public std::enable_shared_from_this<VexaImage> {
 public:
  // Zero-filled; a negative side counts as 0.
  VexaImage(int32_t width, int32_t height);
  // Takes ownership of width × height × 4 bytes of pixels.
  VexaImage(ByteBlock pixels, int32_t width, int32_t height);

  // A copy of width × height × 4 bytes.
  static std::shared_ptr<VexaImage> FromPixels(const uint8_t* pixels, int32_t width, int32_t height);

  // A new zero-filled block of w × h × 4 bytes holding the pixels from (x, y); the part of the region that
  // lies outside the image stays zero. Null when w or h is not positive.
  ByteBlock CopyRegion(int32_t x, int32_t y, int32_t w, int32_t h) const;

  // This image when the size is unchanged, else a new one, by nearest-pixel or bicubic sampling.
  std::shared_ptr<VexaImage> Resize(int32_t new_width, int32_t new_height, bool bicubic);

  // Copies a w × h rectangle of `source` from (src_x, src_y) to (dst_x, dst_y), clipped to both images.
  void Blit(const VexaImage& source, int32_t dst_x, int32_t dst_y, int32_t src_x, int32_t src_y, int32_t w,
            int32_t h);

  // {left, top, right, bottom}: inclusive bounds of the pixels whose alpha is not 0. (0, 0, 0, 0) for an
  // empty image; (width − 1, height − 1, 0, 0) when every pixel is transparent.
  std::array<float, 4> GetOpaqueBounds() const;

  // Writers over SavePNGFile, SaveQOIFile and SaveQOZ2File; true on success.
  bool SaveAsPNG(const std::string& path) const;
  bool SaveAsQOI(const std::string& path) const;
  bool SaveAsQOZ2(const std::string& path) const;

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  uint8_t* pixels() { return pixels_.get(); }
  const uint8_t* pixels() const { return pixels_.get(); }
  size_t byte_size() const { return static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4; }

 private:
  ByteBlock pixels_;
  int32_t width_;
  int32_t height_;
};

}  // namespace zt
