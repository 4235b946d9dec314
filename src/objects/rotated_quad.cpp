// Rotated collision rectangles: the quad of an instance's mask and the separating-axis tests on it.
// Axes are single precision, projections double rounded to single; intervals that only touch are apart.
#include <algorithm>
#include <cmath>
#include <span>

#include "objects/instance.h"
#include "objects/motion.h"

namespace zt {
namespace {

// A direction to project onto. EdgeNormal gives it unit length, so projected distances keep their
// scale; OverlapsEllipse needs that to add a radius.
struct Axis {
  float x, y;
};

struct Interval {
  float min, max;
};

// The unit normal of the edge a→b; NaN for an edge of no length, which then separates nothing.
Axis EdgeNormal(QuadPoint a, QuadPoint b) {
  // Subtracting before narrowing to single keeps short edges accurate far from the origin.
  const auto ex = static_cast<float>(b.x - a.x);
  const auto ey = static_cast<float>(b.y - a.y);
  const float length = std::sqrt(ex * ex + ey * ey);
  return {-ey / length, ex / length};
}

float Project(QuadPoint p, Axis n) { return static_cast<float>(p.x * n.x + p.y * n.y); }

// Needs at least one point, since the first one seeds both ends.
Interval ProjectAll(std::span<const QuadPoint> points, Axis n) {
  Interval r{Project(points[0], n), Project(points[0], n)};
  for (QuadPoint p : points.subspan(1)) {
    const float v = Project(p, n);
    r.min = std::min(r.min, v);
    r.max = std::max(r.max, v);
  }
  return r;
}

// Strict on both sides: 0..5 and 5..9 do not overlap. A NaN end makes the comparison false as
// well.
bool IntervalsOverlap(Interval a, Interval b) { return a.min < b.max && b.min < a.max; }

}  // namespace

// Two axes are enough because opposite edges are parallel. Corners must therefore be stored in
// order around the quad. A point exactly on an edge is outside.
bool Quad::ContainsPoint(QuadPoint p) const {
  for (Axis n : {EdgeNormal(corners[0], corners[1]), EdgeNormal(corners[1], corners[2])}) {
    const Interval q = ProjectAll(corners, n);
    const float v = Project(p, n);
    if (!(q.min < v && v < q.max)) return false;
  }
  return true;
}

// Two convex shapes are apart as soon as one edge normal shows a gap, so the first such axis ends
// the test.
bool Quad::Overlaps(const Quad& other) const {
  for (Axis n : {EdgeNormal(corners[0], corners[1]), EdgeNormal(corners[1], corners[2]),
                 EdgeNormal(other.corners[0], other.corners[1]), EdgeNormal(other.corners[1], other.corners[2])}) {
    if (!IntervalsOverlap(ProjectAll(corners, n), ProjectAll(other.corners, n))) return false;
  }
  return true;
}

bool Quad::OverlapsSegment(QuadPoint p1, QuadPoint p2) const {
  const QuadPoint ends[] = {p1, p2};
  for (Axis n : {EdgeNormal(corners[0], corners[1]), EdgeNormal(corners[1], corners[2])}) {
    if (!IntervalsOverlap(ProjectAll(corners, n), ProjectAll(ends, n))) return false;
  }
  // A segment of no length has no normal of its own: the quad's axes decide for the point.
  if (p1.x == p2.x && p1.y == p2.y) return true;
  // Both ends project to nearly one value on the segment's own normal, so this asks whether the
  // quad has corners on both sides of its line.
  return IntervalsOverlap(ProjectAll(corners, EdgeNormal(p1, p2)), ProjectAll(ends, EdgeNormal(p1, p2)));
}

// Scaling x by ry / rx turns the ellipse into a circle of radius ry. With rx 20 and ry 10, k is
// 0.5, a centre x of 100 becomes 50 and the radius is 10. An rx of 0 would divide by zero, so that
// case is tested as a vertical segment.
bool Quad::OverlapsEllipse(QuadPoint centre, double rx, double ry) const {
  if (rx == 0) return OverlapsSegment({centre.x, centre.y - std::fabs(ry)}, {centre.x, centre.y + std::fabs(ry)});
  const double k = std::fabs(ry / rx);
  Quad scaled = *this;
  for (QuadPoint& c : scaled.corners) c.x *= k;
  const QuadPoint middle{centre.x * k, centre.y};
  const auto radius = static_cast<float>(std::fabs(ry));
  for (Axis n : {EdgeNormal(scaled.corners[0], scaled.corners[1]), EdgeNormal(scaled.corners[1], scaled.corners[2])}) {
    const float at = Project(middle, n);
    if (!IntervalsOverlap(ProjectAll(scaled.corners, n), {at - radius, at + radius})) return false;
  }
  return true;
}

Quad GetRotatedMaskQuad(const CInstance& instance, const MaskRect& mask) {
  const auto ox = static_cast<float>(mask.origin_x), oy = static_cast<float>(mask.origin_y);
  const float l = (std::min(mask.left, mask.right) - ox) * instance.image_xscale();
  const float t = (std::min(mask.top, mask.bottom) - oy) * instance.image_yscale();
  // The right and bottom edges are inclusive, hence the + 1: left 0, right 31 and origin 16 span
  // -16 to 16 at scale 1.
  const float r = (std::max(mask.left, mask.right) - ox + 1) * instance.image_xscale();
  const float b = (std::max(mask.top, mask.bottom) - oy + 1) * instance.image_yscale();
  const float a = DegreesToRadians(-instance.image_angle());
  const float c = std::cos(a), s = std::sin(a);
  auto place = [&](float u, float v) {
    return QuadPoint{u * c - v * s + instance.x() - 0.5f, u * s + v * c + instance.y() - 0.5f};
  };
  // The order runs around the perimeter, as the edge tests require. A negative scale reverses the
  // winding, which does not matter to projections.
  return Quad{{place(l, t), place(r, t), place(r, b), place(l, b)}};
}

}  // namespace zt
