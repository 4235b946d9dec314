// Collision masks of sprites and the precise tests that read them: an instance's frame mask placed in the
// room against another instance's, a point, a rectangle, an ellipse or a segment. Every test visits only the
// overlap its caller found, maps room pixels back into the frame through the inverse of the instance's
// transform, and stops at the first solid pixel. Float arithmetic is single precision throughout, as the
// boxes and poses are.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "sprites/collision_math.h"
#include "sprites/sprites.h"
#include "sprites/sprites_world.h"

namespace zt {

// ---- Masks

void CSpriteZT::UnpackArchiveMasks() {
  if (masksBuilt || maskCount == 0 || archiveMasks == nullptr) return;
  masksPerFrame = maskCount == frameCount;
  const int64_t row = (int64_t{width} + 7) / 8;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (int32_t j = 0; j < maskCount; ++j) {
    const MaskView packed{archiveMasks + j * row * height, width, height, true};
    std::vector<uint8_t> mask(pixels);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) mask[static_cast<size_t>(y) * width + x] = packed.Solid(x, y) ? 1 : 0;
    }
    runtimeMasks.push_back(std::move(mask));
  }
  masksBuilt = true;
}

void CSpriteZT::FreeRunTimeMasks() {
  if (!masksBuilt) return;
  runtimeMasks.clear();
  masksBuilt = false;
}

void CSpriteZT::BuildCollisionMasks(int32_t tolerance) {
  FreeRunTimeMasks();
  if (colCheck != 1 || transparent != 1 || frameCount == 0 || spriteType != 0) return;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  runtimeMasks.assign(static_cast<size_t>(frameCount), std::vector<uint8_t>(pixels));
  masksPerFrame = true;  // one mask per frame, as an archive record with a bitmap per frame has
  if (frameImages.empty()) BuildFrameImages();
  const uint8_t threshold = static_cast<uint8_t>(tolerance & 0xFF);
  for (size_t k = 0; k < runtimeMasks.size() && k < frameImages.size(); ++k) {
    const VexaImage* image = frameImages[k].get();
    if (image == nullptr || image->width() < width || image->height() < height) continue;
    const uint8_t* rgba = image->pixels();
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const size_t at = static_cast<size_t>(y) * width + x;
        runtimeMasks[k][at] = rgba[(static_cast<size_t>(y) * image->width() + x) * 4 + 3] > threshold ? 1 : 0;
      }
    }
  }
  masksBuilt = true;
  RecomputeBoundsAndRadius();
}

namespace {

// The mask index of a frame in the point, rectangle, ellipse and line tests: the frame widened to 64 bits
// and reduced as an unsigned value, so -1 wraps through 2^64.
size_t UnsignedMaskIndex(int32_t frame, size_t n) {
  return n == 0 ? 0 : static_cast<size_t>(static_cast<uint64_t>(int64_t{frame}) % n);
}

}  // namespace

MaskView CSpriteZT::GetMaskData(int32_t frame) const {
  if (!runtimeMasks.empty() && !runtimeMasks.front().empty()) {
    const size_t k = masksPerFrame ? UnsignedMaskIndex(frame, runtimeMasks.size()) : 0;
    return {runtimeMasks[k].data(), width, height, false};
  }
  if (archiveMasks != nullptr && maskCount > 0) {
    // The bitmap is chosen within the record's bitmaps: a frame past the last wraps instead of reading on.
    const size_t k = masksPerFrame ? UnsignedMaskIndex(frame, static_cast<size_t>(maskCount)) : 0;
    const size_t bytes = static_cast<size_t>((int64_t{width} + 7) / 8) * static_cast<size_t>(height);
    return {archiveMasks + k * bytes, width, height, true};
  }
  return {};
}

bool CSpriteZT::TestMaskBit(int32_t x, int32_t y, const MaskView& mask) {
  if (!mask) return true;
  return mask.Solid(x, y);
}

// ---- Instance against instance

namespace {

constexpr double kAngleTolerance = 0.00001;

struct Placed {
  const CSpriteZT* sprite;
  const uint8_t* mask;  // null: solid over the frame
  float x, y, inv_x, inv_y, s, c;
  int32_t w, h;
  float xo, yo;

  bool Solid(int64_t u, int64_t v) const { return mask == nullptr || mask[v * w + u] != 0; }
};

// The sprite-against-sprite mask index: the frame modulo the run-time mask count, made non-negative.
const uint8_t* SpriteMask(const CSpriteZT& sprite, int32_t frame) {
  if (!sprite.masksBuilt || sprite.runtimeMasks.empty()) return nullptr;
  const auto n = static_cast<int64_t>(sprite.runtimeMasks.size());
  int64_t k = int64_t{frame} % n;
  if (k < 0) k += n;
  const std::vector<uint8_t>& mask = sprite.runtimeMasks[static_cast<size_t>(k)];
  // A mask smaller than the frame cannot be read at every pixel: taken as solid.
  return mask.size() >= static_cast<size_t>(sprite.width) * static_cast<size_t>(sprite.height) ? mask.data()
                                                                                               : nullptr;
}

bool Finite(const MaskPlacement& p) {
  return std::isfinite(p.left) && std::isfinite(p.top) && std::isfinite(p.right) && std::isfinite(p.bottom) &&
         std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.xscale) && std::isfinite(p.yscale) &&
         std::isfinite(p.angle);
}

bool NearOne(float v) { return std::fabs(static_cast<double>(v) - 1.0) <= kAngleTolerance; }

Placed Place(const CSpriteZT& sprite, const MaskPlacement& p, bool shift_mirrored) {
  Placed placed{&sprite,
                SpriteMask(sprite, p.frame),
                p.x,
                p.y,
                1.0f / p.xscale,
                1.0f / p.yscale,
                0,
                1,
                sprite.width,
                sprite.height,
                static_cast<float>(sprite.xOrig),
                static_cast<float>(sprite.yOrig)};
  if (shift_mirrored) {
    if (p.xscale < 0) placed.x -= 1;
    if (p.yscale < 0) placed.y -= 1;
  }
  const float r = RadiansOf(p.angle);
  placed.s = std::sin(r);
  placed.c = std::cos(r);
  return placed;
}

// A rounded coordinate inside [0, limit).
bool RoundedInside(float v, int32_t limit, int64_t* out) {
  const float r = std::nearbyint(v);
  if (!(r >= 0.0f) || !(r < static_cast<float>(limit))) return false;
  *out = static_cast<int64_t>(r);
  return true;
}

bool ScaledHit(const Placed& m, int64_t x, int64_t y) {
  int64_t u = 0, v = 0;
  if (!RoundedInside(m.xo + (static_cast<float>(x) - m.x) * m.inv_x, m.w, &u)) return false;
  if (!RoundedInside((static_cast<float>(y) - m.y) * m.inv_y + m.yo, m.h, &v)) return false;
  return m.Solid(u, v);
}

bool RotatedHit(const Placed& m, int64_t x, int64_t y) {
  const float dx = static_cast<float>(x) - m.x, dy = static_cast<float>(y) - m.y;
  const float u = (m.s * dy + m.c * dx) * m.inv_x + m.xo;
  const float v = (m.c * dy - m.s * dx) * m.inv_y + m.yo;
  if (!(u >= 0.0f && u < static_cast<float>(m.w) && v >= 0.0f && v < static_cast<float>(m.h))) return false;
  if (m.mask == nullptr) return true;
  int64_t iu = 0, iv = 0;
  return RoundedInside(u, m.w, &iu) && RoundedInside(v, m.h, &iv) && m.Solid(iu, iv);
}

}  // namespace

bool CSpriteZT::PreciseCollideSprite(CSpriteZT* a, const MaskPlacement& pa, CSpriteZT* b, const MaskPlacement& pb) {
  if (a == nullptr || b == nullptr || a->frameCount <= 0 || b->frameCount <= 0) return false;
  if (pa.xscale == 0 || pa.yscale == 0 || pb.xscale == 0 || pb.yscale == 0) return false;
  if (!Finite(pa) || !Finite(pb)) return false;
  a->UnpackArchiveMasks();
  b->UnpackArchiveMasks();
  const int64_t il = TruncSaturate(std::max(pa.left, pb.left));
  const int64_t it = TruncSaturate(std::max(pa.top, pb.top));
  const int64_t ir = TruncSaturate(std::min(pa.right, pb.right));
  const int64_t ib = TruncSaturate(std::min(pa.bottom, pb.bottom));
  if (il > ir || it > ib) return false;

  const bool rotated_a = std::fabs(static_cast<double>(pa.angle)) > kAngleTolerance;
  const bool rotated_b = std::fabs(static_cast<double>(pb.angle)) > kAngleTolerance;
  if (!rotated_a && !rotated_b && NearOne(pa.xscale) && NearOne(pa.yscale) && NearOne(pb.xscale) &&
      NearOne(pb.yscale)) {
    // Whole pixels: integer offsets from the rounded positions.
    const Placed A = Place(*a, pa, false), B = Place(*b, pb, false);
    const int64_t ax = TruncSaturate(std::nearbyint(pa.x)), ay = TruncSaturate(std::nearbyint(pa.y));
    const int64_t bx = TruncSaturate(std::nearbyint(pb.x)), by = TruncSaturate(std::nearbyint(pb.y));
    const int64_t axo = a->xOrig, ayo = a->yOrig, bxo = b->xOrig, byo = b->yOrig;
    for (int64_t x = il; x <= ir; ++x) {
      const int64_t ua = x - ax + axo, ub = x - bx + bxo;
      if (ua < 0 || ua >= A.w || ub < 0 || ub >= B.w) continue;
      for (int64_t y = it; y <= ib; ++y) {
        const int64_t va = y - ay + ayo, vb = y - by + byo;
        if (va < 0 || va >= A.h || !A.Solid(ua, va)) continue;
        if (vb < 0 || vb >= B.h) continue;
        if (B.Solid(ub, vb)) return true;
      }
    }
    return false;
  }
  const Placed A = Place(*a, pa, true), B = Place(*b, pb, true);
  const bool general = rotated_a || rotated_b;
  for (int64_t x = il; x <= ir; ++x) {
    for (int64_t y = it; y <= ib; ++y) {
      if (general ? RotatedHit(A, x, y) && RotatedHit(B, x, y) : ScaledHit(A, x, y) && ScaledHit(B, x, y)) {
        return true;
      }
    }
  }
  return false;
}

// ---- Point, rectangle, ellipse and line

namespace {

constexpr float kFlatAngle = 0.0001f;

// What the four shape tests share: the mask, the half-pixel-shifted position, the inverse mapping.
struct ShapeMapping {
  const uint8_t* mask;
  int32_t w, h;
  float xo, yo, xs, ys, s, c;
  float x0, y0;  // the position less half a pixel
  bool rotated;

  // Room point offset (dx, dy) from (x0, y0) to a solid pixel.
  bool HitAtOffset(float dx, float dy) const {
    float u, v;
    if (rotated) {
      u = xo + (c * dx + s * dy) / xs;
      v = yo + (c * dy - s * dx) / ys;
    } else {
      u = xo + dx / xs;
      v = yo + dy / ys;
    }
    return Sample(std::floor(u), std::floor(v));
  }
  bool Sample(float u, float v) const {
    if (!(u >= 0.0f && u < static_cast<float>(w) && v >= 0.0f && v < static_cast<float>(h))) return false;
    return mask[static_cast<int64_t>(v) * w + static_cast<int64_t>(u)] != 0;
  }
  bool SampleInt(int64_t u, int64_t v) const { return u >= 0 && u < w && v >= 0 && v < h && mask[v * w + u] != 0; }
};

bool FinitePosition(const MaskPosition& p) {
  return std::isfinite(p.left) && std::isfinite(p.top) && std::isfinite(p.right) && std::isfinite(p.bottom) &&
         std::isfinite(p.xscale) && std::isfinite(p.yscale) && std::isfinite(p.angle) && p.xscale != 0 &&
         p.yscale != 0;
}

}  // namespace

namespace {

ShapeMapping MappingOf(const CSpriteZT& sprite, const std::vector<uint8_t>& mask, const MaskPosition& p) {
  const bool rotated = std::fabs(p.angle) >= kFlatAngle;
  const float r = RadiansOf(p.angle);
  return {mask.data(),
          sprite.width,
          sprite.height,
          static_cast<float>(sprite.xOrig),
          static_cast<float>(sprite.yOrig),
          p.xscale,
          p.yscale,
          rotated ? std::sin(r) : 0.0f,
          rotated ? std::cos(r) : 1.0f,
          static_cast<float>(p.x) - 0.5f,
          static_cast<float>(p.y) - 0.5f,
          rotated};
}

// The first step of the four shape tests: true with *answer set when the masks decide without a walk (no
// masks: the boxes decide, true; no frames or a non-finite pose: false); otherwise the mapping of the frame's
// mask.
bool ShapeAnswer(CSpriteZT& sprite, const MaskPosition& p, ShapeMapping* m, bool* answer) {
  sprite.UnpackArchiveMasks();
  *answer = true;
  if (!sprite.masksBuilt || sprite.runtimeMasks.empty()) return true;
  *answer = false;
  if (sprite.frameCount <= 0 || !FinitePosition(p)) return true;
  const size_t k = sprite.masksPerFrame ? UnsignedMaskIndex(p.frame, sprite.runtimeMasks.size()) : 0;
  const std::vector<uint8_t>& mask = sprite.runtimeMasks[k];
  // A mask smaller than the frame cannot be read at every pixel: the boxes decide.
  if (mask.size() < static_cast<size_t>(sprite.width) * static_cast<size_t>(sprite.height)) {
    *answer = true;
    return true;
  }
  *m = MappingOf(sprite, mask, p);
  return false;
}

bool WholePixels(const MaskPosition& p) { return p.xscale == 1.0f && p.yscale == 1.0f && std::fabs(p.angle) < kFlatAngle; }

}  // namespace

bool CSpriteZT::PreciseCollidePoint(const MaskPosition& p, int32_t px, int32_t py) {
  ShapeMapping m{};
  if (bool answer = false; ShapeAnswer(*this, p, &m, &answer)) return answer;
  return m.HitAtOffset(static_cast<float>(px) - m.x0, static_cast<float>(py) - m.y0);
}

bool CSpriteZT::PreciseCollideRectangle(const MaskPosition& p, float left, float top, float right, float bottom) {
  ShapeMapping m{};
  if (bool answer = false; ShapeAnswer(*this, p, &m, &answer)) return answer;
  if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) return false;
  const int64_t i0 = TruncSaturate(std::max(p.left, left)), i1 = TruncSaturate(std::min(p.right, right));
  const int64_t j0 = TruncSaturate(std::max(p.top, top)), j1 = TruncSaturate(std::min(p.bottom, bottom));
  const bool whole = WholePixels(p);
  for (int64_t i = i0; i <= i1; ++i) {
    for (int64_t j = j0; j <= j1; ++j) {
      const float dx = static_cast<float>(i) - m.x0, dy = static_cast<float>(j) - m.y0;
      if (whole ? m.Sample(std::trunc(dx + m.xo), std::trunc(dy + m.yo)) : m.HitAtOffset(dx, dy)) return true;
    }
  }
  return false;
}

bool CSpriteZT::PreciseCollideEllipse(const MaskPosition& p, float left, float top, float right, float bottom) {
  ShapeMapping m{};
  if (bool answer = false; ShapeAnswer(*this, p, &m, &answer)) return answer;
  if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) return false;
  const int64_t i0 = TruncSaturate(std::max(p.left, left)), i1 = TruncSaturate(std::min(p.right, right));
  const int64_t j0 = TruncSaturate(std::max(p.top, top)), j1 = TruncSaturate(std::min(p.bottom, bottom));
  const float cx = (left + right) * 0.5f, cy = (top + bottom) * 0.5f;
  const float rx = (right - left) * 0.5f, ry = (bottom - top) * 0.5f;
  const bool whole = WholePixels(p);
  for (int64_t i = i0; i <= i1; ++i) {
    for (int64_t j = j0; j <= j1; ++j) {
      const float ex = (static_cast<float>(i) - cx) / rx, ey = (static_cast<float>(j) - cy) / ry;
      if (ex * ex + ey * ey > 1.0f) continue;
      const bool hit = whole ? m.SampleInt(i - p.x + xOrig, j - p.y + yOrig)
                             : m.HitAtOffset(static_cast<float>(i) - m.x0, static_cast<float>(j) - m.y0);
      if (hit) return true;
    }
  }
  return false;
}

bool CSpriteZT::PreciseCollideLine(const MaskPosition& p, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (x1 == x2 || y1 == y2) {
    return PreciseCollideRectangle(p, static_cast<float>(std::min(x1, x2)), static_cast<float>(std::min(y1, y2)),
                                   static_cast<float>(std::max(x1, x2)), static_cast<float>(std::max(y1, y2)));
  }
  ShapeMapping m{};
  if (bool answer = false; ShapeAnswer(*this, p, &m, &answer)) return answer;
  // Every point of the walk is mapped through the rotation, zero or not.
  const float r = RadiansOf(p.angle);
  ShapeMapping line = m;
  line.rotated = true;
  line.s = std::sin(r);
  line.c = std::cos(r);
  const auto fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
  const auto fx2 = static_cast<float>(x2), fy2 = static_cast<float>(y2);
  const bool steep = std::fabs(fx1 - fx2) < std::fabs(fy1 - fy2);
  if (steep) {
    const bool first = fy1 < fy2;
    const float xs = first ? fx1 : fx2, ys = first ? fy1 : fy2, xe = first ? fx2 : fx1, ye = first ? fy2 : fy1;
    const float slope = (xe - xs) / (ye - ys);
    const float end = std::min(p.bottom, ye);
    for (int64_t y = TruncSaturate(std::max(p.top, ys)); static_cast<float>(y) <= end; ++y) {
      const float px = xs + (static_cast<float>(y) - ys) * slope;
      if (line.HitAtOffset(px - m.x0, static_cast<float>(y) - m.y0)) return true;
    }
    return false;
  }
  const bool first = fx1 < fx2;
  const float xs = first ? fx1 : fx2, ys = first ? fy1 : fy2, xe = first ? fx2 : fx1, ye = first ? fy2 : fy1;
  const float slope = (ye - ys) / (xe - xs);
  const float end = std::min(p.right, xe);
  for (int64_t x = TruncSaturate(std::max(p.left, xs)); static_cast<float>(x) <= end; ++x) {
    const float py = ys + (static_cast<float>(x) - xs) * slope;
    if (line.HitAtOffset(static_cast<float>(x) - m.x0, py - m.y0)) return true;
  }
  return false;
}

}  // namespace zt
