// Drawing the fourteen particle shapes: each pixel's alpha is the mean of an alpha function of the position
// (relative to the image's centre, y downwards) at 4 x 4 points inside the pixel, which smooths the edges.
#include "ztpack/particle_shapes.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/core.h"

namespace zt {

namespace {

constexpr float kPi = 3.14159265358979f;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float Length(float x, float y) { return std::sqrt(x * x + y * y); }

// Value noise in 0..1: a hashed value at each whole point, blended smoothly between them.
float Lattice(int32_t ix, int32_t iy) {
  uint32_t h = static_cast<uint32_t>(ix) * 374761393u + static_cast<uint32_t>(iy) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return static_cast<float>(h & 0xFFFF) / 65535.0f;
}

float Noise(float x, float y) {
  const float fx = std::floor(x), fy = std::floor(y);
  const auto ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
  const float tx = x - fx, ty = y - fy;
  const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const float top = Lattice(ix, iy) + (Lattice(ix + 1, iy) - Lattice(ix, iy)) * sx;
  const float bottom = Lattice(ix, iy + 1) + (Lattice(ix + 1, iy + 1) - Lattice(ix, iy + 1)) * sx;
  return top + (bottom - top) * sy;
}

// Distance from (x, y) to the segment from (ax, ay) to (bx, by).
float SegmentDistance(float x, float y, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float t = Clamp01(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy));
  return Length(x - (ax + t * dx), y - (ay + t * dy));
}

float Pixel(float x, float y) { return x >= -1 && x < 1 && y >= -1 && y < 1 ? 1.0f : 0.0f; }
float Disk(float x, float y) { return Length(x, y) < 30 ? 1.0f : 0.0f; }
float Square(float x, float y) { return std::fabs(x) < 30 && std::fabs(y) < 30 ? 1.0f : 0.0f; }
float Line(float x, float y) { return std::fabs(x) < 31 && std::fabs(y) < 2 ? 1.0f : 0.0f; }

// Five points, the first straight up: outer radius 30, inner 12.
float Star(float x, float y) {
  std::array<std::array<float, 2>, 10> corners{};
  for (size_t i = 0; i < corners.size(); ++i) {
    const float radius = i % 2 == 0 ? 30.0f : 12.0f;
    const float angle = -kPi / 2 + static_cast<float>(i) * kPi / 5;
    corners[i] = {radius * std::cos(angle), radius * std::sin(angle)};
  }
  bool inside = false;
  for (size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
    const auto& a = corners[i];
    const auto& b = corners[j];
    if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0]) inside = !inside;
  }
  return inside ? 1.0f : 0.0f;
}

float Circle(float x, float y) { return std::fabs(Length(x, y) - 27.5f) < 2 ? 1.0f : 0.0f; }

float Ring(float x, float y) {
  const float r = Length(x, y);
  if (r >= 31) return 0;
  const float u = (r - 22) / 5;
  return std::exp(-u * u);
}

float Sphere(float x, float y) {
  const float u = Length(x, y) / 30;
  return u < 1 ? std::sqrt(1 - u * u) : 0.0f;
}

// A round glow with a thin ray along each axis.
float Flare(float x, float y) {
  const float r = Length(x, y);
  const float glow = r < 31 ? (1 - r / 31) * (1 - r / 31) : 0.0f;
  const float rays = Clamp01(1 - std::fabs(x) / 31) * Clamp01(1 - std::fabs(y) / 1.5f) +
                     Clamp01(1 - std::fabs(y) / 31) * Clamp01(1 - std::fabs(x) / 1.5f);
  return Clamp01(glow + rays);
}

// Four long, thin points around a small bright core.
float Spark(float x, float y) {
  const float ax = std::fabs(x), ay = std::fabs(y);
  const float points = std::max(1 - ax / 30 - ay / 3, 1 - ay / 30 - ax / 3);
  const float core = 1 - Length(x, y) / 6;
  return Clamp01(std::max(points, core));
}

// A ragged ball, brightest inside.
float Explosion(float x, float y) {
  const float r = Length(x, y);
  const float angle = std::atan2(y, x);
  const float edge = 22 + 4 * std::sin(5 * angle) + 3 * std::sin(8 * angle + 1.3f) + 2 * std::sin(13 * angle + 0.5f);
  if (r >= edge) return 0;
  const float u = r / edge;
  return 0.45f + 0.55f * (1 - u * u) * (0.6f + 0.4f * Noise(x / 6, y / 6));
}

// Overlapping soft balls.
float Cloud(float x, float y) {
  constexpr std::array<std::array<float, 3>, 5> kBalls = {{{-10, 4, 14}, {8, 6, 13}, {0, -6, 15}, {17, -1, 9}, {-19, -1, 9}}};
  float alpha = 0;
  for (const auto& [cx, cy, radius] : kBalls) alpha = std::max(alpha, Clamp01((radius - Length(x - cx, y - cy)) / 5));
  return alpha;
}

// A soft puff with uneven density.
float Smoke(float x, float y) {
  const float r = Length(x, y);
  if (r >= 31) return 0;
  return std::pow(1 - r / 31, 0.9f) * (0.6f + 0.4f * Noise(x / 7 + 3.7f, y / 7 + 1.9f));
}

// Six arms, each with two pairs of side branches, around a small core.
float Snow(float x, float y) {
  if (Length(x, y) < 3) return 1;
  for (int32_t arm = 0; arm < 6; ++arm) {
    const float angle = -kPi / 2 + static_cast<float>(arm) * kPi / 3;
    const float ux = std::cos(angle), uy = std::sin(angle);
    if (SegmentDistance(x, y, 0, 0, 28 * ux, 28 * uy) < 1.5f) return 1;
    for (const auto& [along, length] : {std::array<float, 2>{12, 8}, std::array<float, 2>{20, 6}}) {
      for (const float turn : {kPi / 3, -kPi / 3}) {
        const float bx = std::cos(angle + turn), by = std::sin(angle + turn);
        const float sx = along * ux, sy = along * uy;
        if (SegmentDistance(x, y, sx, sy, sx + length * bx, sy + length * by) < 1.25f) return 1;
      }
    }
  }
  return 0;
}

// In shape order: pixel, disk, square, line, star, circle, ring, sphere, flare, spark, explosion, cloud, smoke,
// snow.
constexpr float (*kShapes[])(float, float) = {Pixel, Disk,  Square,    Line,  Star,  Circle, Ring,
                                               Sphere, Flare, Spark, Explosion, Cloud, Smoke, Snow};

}  // namespace

std::shared_ptr<VexaImage> DrawParticleShape(int32_t shape) {
  ZT_ASSERT(shape >= 0 && shape < static_cast<int32_t>(std::size(kShapes)));
  constexpr int32_t kSize = kParticleShapeImageSize;
  constexpr int32_t kSamples = 4;
  auto image = std::make_shared<VexaImage>(kSize, kSize);
  uint8_t* out = image->pixels();
  for (int32_t py = 0; py < kSize; ++py) {
    for (int32_t px = 0; px < kSize; ++px) {
      float sum = 0;
      for (int32_t j = 0; j < kSamples; ++j) {
        for (int32_t i = 0; i < kSamples; ++i) {
          const float x = static_cast<float>(px) + (static_cast<float>(i) + 0.5f) / kSamples - kSize / 2;
          const float y = static_cast<float>(py) + (static_cast<float>(j) + 0.5f) / kSamples - kSize / 2;
          sum += Clamp01(kShapes[shape](x, y));
        }
      }
      uint8_t* p = out + (static_cast<size_t>(py) * kSize + static_cast<size_t>(px)) * 4;
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<uint8_t>(std::lround(sum / (kSamples * kSamples) * 255));
    }
  }
  return image;
}

}  // namespace zt
