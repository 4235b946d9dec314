// VexaImage: construction, region copy, resize, blit and opaque bounds.
#include "images/vexa_image.h"

#include <algorithm>
#include <cstring>

#include "core/core.h"
#include "images/image_codecs.h"

namespace zt {

// Keeps an RGBA image in one owned block and cuts, scales, pastes and measures it. Construction
// clamps the sides to 0 or more, and the routines derive their offsets from them: pixel (x, y)
// starts at byte (y × width + x) × 4. CopyRegion and Resize leave this image untouched, while Blit
// writes into it. Saving hands the raw pixels to the codec writers.
void MemoryBlockFree::operator()(uint8_t* block) const noexcept { MemoryManager::Free(block); }

ByteBlock AllocByteBlock(size_t size) {
  return ByteBlock(static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, true)));
}

VexaImage::VexaImage(int32_t width, int32_t height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
  // Allocated in the body because pixels_ is declared before the sides, so an initialiser for it
  // would run first and read them unset.
  pixels_ = AllocByteBlock(byte_size());
}

VexaImage::VexaImage(ByteBlock pixels, int32_t width, int32_t height)
    : pixels_(std::move(pixels)), width_(std::max(width, 0)), height_(std::max(height, 0)) {}

std::shared_ptr<VexaImage> VexaImage::FromPixels(const uint8_t* pixels, int32_t width, int32_t height) {
  auto image = std::make_shared<VexaImage>(width, height);
  // An empty image has a null block, which memcpy must not be given even for 0 bytes.
  if (image->byte_size() != 0) std::memcpy(image->pixels(), pixels, image->byte_size());
  return image;
}

ByteBlock VexaImage::CopyRegion(int32_t x, int32_t y, int32_t w, int32_t h) const {
  if (w <= 0 || h <= 0) return nullptr;
  ByteBlock block = AllocByteBlock(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return block;
  // With width_ 10, x 8 and w 4, each row copies 2 pixels; the block's stride stays w, so the
  // other 2 remain zero.
  const int32_t copy_w = std::min(w, width_ - x);
  const int32_t copy_h = std::min(h, height_ - y);
  for (int32_t row = 0; row < copy_h; ++row) {
    std::memcpy(block.get() + static_cast<size_t>(row) * w * 4,
                pixels_.get() + (static_cast<size_t>(y + row) * width_ + x) * 4, static_cast<size_t>(copy_w) * 4);
  }
  return block;
}

namespace {

// The cubic through samples a, b, c, d at offsets −1, 0, 1, 2, evaluated at t.
double Cubic(double a, double b, double c, double d, double t) {
  // t = 0 gives b and t = 1 gives c, but the curve can overshoot between them: 0, 255, 255, 0 at t
  // = 0.5 gives 286.875.
  return b + t * (-a / 3 - b / 2 + c - d / 6) + t * t * (a / 2 - b + c / 2) +
         t * t * t * (-a / 6 + b / 2 - c / 2 + d / 6);
}

void ResizeNearest(const VexaImage& source, VexaImage& out) {
  const int64_t sw = source.width(), sh = source.height(), nw = out.width(), nh = out.height();
  const uint8_t* src = source.pixels();
  uint8_t* dst = out.pixels();
  for (int64_t i = 0; i < nh; ++i) {
    // Dividing before multiplying by sw yields a whole row number: 2 rows scaled to 4 take rows 0,
    // 0, 1, 1.
    const uint8_t* src_row = src + sh * i / nh * sw * 4;
    for (int64_t j = 0; j < nw; ++j, dst += 4) std::memcpy(dst, src_row + sw * j / nw * 4, 4);
  }
}

// Samples outside the source count as 0, so edges fade towards transparent black.
void ResizeBicubic(const VexaImage& source, VexaImage& out) {
  const int32_t sw = source.width(), sh = source.height(), nw = out.width(), nh = out.height();
  const uint8_t* src = source.pixels();
  auto sample = [&](int32_t x, int32_t y, int c) -> double {
    if (x < 0 || y < 0 || x >= sw || y >= sh) return 0.0;
    return src[(static_cast<size_t>(y) * sw + x) * 4 + c];
  };
  const float scale_x = static_cast<float>(sw) / static_cast<float>(nw);
  const float scale_y = static_cast<float>(sh) / static_cast<float>(nh);
  uint8_t* dst = out.pixels();
  for (int32_t i = 0; i < nh; ++i) {
    const float y = scale_y * static_cast<float>(i);
    const int32_t y0 = static_cast<int32_t>(y);
    const float fy = y - static_cast<float>(y0);
    for (int32_t j = 0; j < nw; ++j) {
      const float x = scale_x * static_cast<float>(j);
      // x is never negative, so the cast rounds down. From 4 to 8 columns, j = 3 gives x = 1.5, so
      // x0 = 1, fx = 0.5 and columns 0 to 3 are sampled.
      const int32_t x0 = static_cast<int32_t>(x);
      const float fx = x - static_cast<float>(x0);
      for (int c = 0; c < 4; ++c) {
        double rows[4];
        for (int k = 0; k < 4; ++k) {
          const int32_t r = y0 - 1 + k;
          rows[k] = Cubic(sample(x0 - 1, r, c), sample(x0, r, c), sample(x0 + 1, r, c), sample(x0 + 2, r, c), fx);
        }
        // Clamping must precede the cast, since converting a double outside the uint8_t range is
        // undefined.
        const double v = std::clamp(Cubic(rows[0], rows[1], rows[2], rows[3], fy), 0.0, 255.0);
        *dst++ = static_cast<uint8_t>(v);
      }
    }
  }
}

}  // namespace

std::shared_ptr<VexaImage> VexaImage::Resize(int32_t new_width, int32_t new_height, bool bicubic) {
  // The result is then an alias, so writing to it changes this image; shared_from_this throws if
  // no shared_ptr owns the image.
  if (new_width == width_ && new_height == height_) return shared_from_this();
  auto out = std::make_shared<VexaImage>(new_width, new_height);
  if (out->byte_size() == 0 || byte_size() == 0) return out;
  if (bicubic) {
    ResizeBicubic(*this, *out);
  } else {
    ResizeNearest(*this, *out);
  }
  return out;
}

void VexaImage::Blit(const VexaImage& source, int32_t dst_x, int32_t dst_y, int32_t src_x, int32_t src_y,
                     int32_t w, int32_t h) {
  // Work in 64 bits: callers may pass any int32, and the clipping below adds and subtracts them.
  int64_t dx = dst_x, dy = dst_y, sx = src_x, sy = src_y, cw = w, ch = h;
  // A negative corner on either side drops the rows or columns that fall off.
  if (dx < 0) sx -= dx, cw += dx, dx = 0;
  // dy is cleared last because the other two adjustments read it: dst_y −3, src_y 1 and h 10
  // become dy 0, sy 4 and ch 7.
  if (dy < 0) sy -= dy, ch += dy, dy = 0;
  if (sx < 0) dx -= sx, cw += sx, sx = 0;
  if (sy < 0) dy -= sy, ch += sy, sy = 0;
  // A corner beyond a right edge makes its term negative, which the check below turns into no
  // copy.
  cw = std::min({cw, source.width_ - sx, width_ - dx});
  ch = std::min({ch, source.height_ - sy, height_ - dy});
  if (cw < 1 || ch < 1) return;
  const size_t row_bytes = static_cast<size_t>(cw) * 4;
  auto copy_row = [&](int64_t row) {
    // When dy equals sy within one image, a row can overlap itself, which memcpy does not allow.
    std::memmove(pixels_.get() + ((dy + row) * width_ + dx) * 4,
                 source.pixels_.get() + ((sy + row) * source.width_ + sx) * 4, row_bytes);
  };
  // Within one image, copy bottom-up when the rectangle moves down so no source row is overwritten early.
  if (&source == this && dy > sy) {
    for (int64_t row = ch - 1; row >= 0; --row) copy_row(row);
  } else {
    for (int64_t row = 0; row < ch; ++row) copy_row(row);
  }
}

std::array<float, 4> VexaImage::GetOpaqueBounds() const {
  if (width_ == 0 || height_ == 0) return {0, 0, 0, 0};
  // The bounds start inverted so that the first visible pixel sets all four.
  int32_t left = width_ - 1, top = height_ - 1, right = 0, bottom = 0;
  const uint8_t* p = pixels_.get();
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x, p += 4) {
      if (p[3] == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
          static_cast<float>(bottom)};
}

bool VexaImage::SaveAsPNG(const std::string& path) const {
  return SavePNGFile(path, pixels(), width_, height_) == 0;
}

bool VexaImage::SaveAsQOI(const std::string& path) const {
  // SaveQOIFile returns the bytes written, with 0 for failure, whereas SavePNGFile returns 0 for
  // success.
  return SaveQOIFile(path, pixels(), width_, height_) != 0;
}

bool VexaImage::SaveAsQOZ2(const std::string& path) const {
  return SaveQOZ2File(path, pixels(), width_, height_);
}

}  // namespace zt
