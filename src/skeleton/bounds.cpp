// Bounding polygons (point and segment tests) and clipping by clipping attachments, whose polygons are split
// into convex parts once when clipping starts.
#include <algorithm>
#include <cmath>

#include "skeleton/skeleton.h"

namespace zt::skeleton {
namespace {

// Twice the signed area of triangle a, b, c: positive when c lies to the left of the line from a
// to b with y up, zero when the three are collinear. (0,0), (1,0), (0,1) gives 1; swapping the
// last two gives -1.
float Cross(float ax, float ay, float bx, float by, float cx, float cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Shoelace sum over the closed outline, positive for counter-clockwise points. The unit square
// sums to 2 and returns 1. The sum runs in double because large products of coordinates mostly
// cancel each other.
float SignedArea(const std::vector<float>& p) {
  double area = 0;
  const size_t n = p.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    area += static_cast<double>(p[2 * i]) * p[2 * j + 1] - static_cast<double>(p[2 * j]) * p[2 * i + 1];
  }
  return static_cast<float>(area / 2);
}

bool SegmentsIntersect(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
  const float d1 = Cross(x3, y3, x4, y4, x1, y1), d2 = Cross(x3, y3, x4, y4, x2, y2);
  const float d3 = Cross(x1, y1, x2, y2, x3, y3), d4 = Cross(x1, y1, x2, y2, x4, y4);
  // A proper crossing: each segment's ends lie strictly on opposite sides of the other. A zero on
  // either side falls through to the touching tests below.
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  // A box test is enough here, since it is used only for points already found collinear with the
  // segment.
  auto on = [](float ax, float ay, float bx, float by, float px, float py) {
    return std::min(ax, bx) <= px && px <= std::max(ax, bx) && std::min(ay, by) <= py && py <= std::max(ay, by);
  };
  return (d1 == 0 && on(x3, y3, x4, y4, x1, y1)) || (d2 == 0 && on(x3, y3, x4, y4, x2, y2)) ||
         (d3 == 0 && on(x1, y1, x2, y2, x3, y3)) || (d4 == 0 && on(x1, y1, x2, y2, x4, y4));
}

// Needs a, b, c counter-clockwise. Points on an edge count as inside, so a vertex that merely
// touches a candidate ear also blocks it.
bool PointInTriangle(const float* a, const float* b, const float* c, const float* p) {
  return Cross(a[0], a[1], b[0], b[1], p[0], p[1]) >= 0 && Cross(b[0], b[1], c[0], c[1], p[0], p[1]) >= 0 &&
         Cross(c[0], c[1], a[0], a[1], p[0], p[1]) >= 0;
}

}  // namespace

// Reads the bones' world transforms, so the skeleton's UpdateWorldTransform has to run first.
// polygons and boxes are filled in step: index i in one belongs to index i in the other, and the
// queries rely on that.
void SkeletonBounds::Update(const Skeleton& skeleton, bool update_box) {
  polygons.clear();
  boxes.clear();
  for (const Slot& slot : skeleton.slots) {
    if (!slot.attachment || slot.attachment->type != AttachmentType::BoundingBox) continue;
    const auto& box = static_cast<const BoundingBoxAttachment&>(*slot.attachment);
    // world_vertices_length counts floats, not points, so it is the buffer size as it stands.
    std::vector<float> poly(static_cast<size_t>(box.world_vertices_length));
    ComputeWorldVertices(box, slot, skeleton, poly.data(), 0, 2);
    polygons.push_back(std::move(poly));
    boxes.push_back(&box);
  }
  // Without update_box the limits keep the values of an earlier call and may not match the new
  // polygons.
  if (!update_box) return;
  min_x = min_y = max_x = max_y = 0;
  // The first point seeds the limits; starting from the zeros would pull the origin into the box.
  // Points from x 10 to 20 must give min_x 10, not 0. With no points the box stays all zero.
  bool first = true;
  for (const auto& poly : polygons)
    for (size_t i = 0; i + 1 < poly.size(); i += 2) {
      if (first) {
        min_x = max_x = poly[i], min_y = max_y = poly[i + 1], first = false;
        continue;
      }
      min_x = std::min(min_x, poly[i]), max_x = std::max(max_x, poly[i]);
      min_y = std::min(min_y, poly[i + 1]), max_y = std::max(max_y, poly[i + 1]);
    }
}

// Even-odd rule: counts the edges crossed by a ray going right from the point. In a square from 0
// to 10, the point (5,5) crosses only the edge at x 10, so one flip leaves it inside.
bool SkeletonBounds::PolygonContains(const std::vector<float>& p, float x, float y) const {
  bool inside = false;
  const size_t n = p.size() / 2;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
    // The two strict comparisons make a vertex at exactly the ray's height belong to one side, so
    // edges that meet there aren't counted twice. They also rule out horizontal edges, for which
    // yj - yi would be zero.
    if ((yi < y) != (yj < y) && x < xi + (y - yi) / (yj - yi) * (xj - xi)) inside = !inside;
  }
  return inside;
}

const BoundingBoxAttachment* SkeletonBounds::ContainsPoint(float x, float y) const {
  // Where polygons overlap, the one earliest in slot order wins. Fewer than three points (six
  // floats) can't hold a point.
  for (size_t i = 0; i < polygons.size(); ++i)
    if (polygons[i].size() >= 6 && PolygonContains(polygons[i], x, y)) return boxes[i];
  return nullptr;
}

// Tests the outlines only: a segment lying wholly inside a polygon meets no edge and isn't
// reported.
const BoundingBoxAttachment* SkeletonBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const {
  for (size_t k = 0; k < polygons.size(); ++k) {
    const std::vector<float>& p = polygons[k];
    const size_t n = p.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      const size_t j = (i + 1) % n;
      if (SegmentsIntersect(x1, y1, x2, y2, p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1])) return boxes[k];
    }
  }
  return nullptr;
}

std::vector<std::vector<float>> DecomposeConvex(const std::vector<float>& input) {
  std::vector<float> pts = input;
  const size_t n = pts.size() / 2;
  if (n < 3) return {};
  // The ear test takes a left turn for a convex corner, so clockwise input is reversed first,
  // swapping whole x, y pairs. From here on, parts hold indices into this reordered copy.
  if (SignedArea(pts) < 0)
    for (size_t i = 0; i < n / 2; ++i) {
      std::swap(pts[2 * i], pts[2 * (n - 1 - i)]);
      std::swap(pts[2 * i + 1], pts[2 * (n - 1 - i) + 1]);
    }
  auto at = [&](int i) { return &pts[static_cast<size_t>(2 * i)]; };
  // Ear clipping: a convex corner whose triangle holds no other remaining vertex is cut off.
  std::vector<int> remaining;
  for (size_t i = 0; i < n; ++i) remaining.push_back(static_cast<int>(i));
  std::vector<std::vector<int>> parts;
  while (remaining.size() > 3) {
    const size_t m = remaining.size();
    size_t ear = m;
    for (size_t i = 0; i < m && ear == m; ++i) {
      const int a = remaining[(i + m - 1) % m], b = remaining[i], c = remaining[(i + 1) % m];
      // A reflex or flat corner can't be an ear: its triangle would lie outside the polygon or
      // have no area.
      if (Cross(at(a)[0], at(a)[1], at(b)[0], at(b)[1], at(c)[0], at(c)[1]) <= 0) continue;
      bool empty = true;
      for (const int o : remaining)
        if (o != a && o != b && o != c && PointInTriangle(at(a), at(b), at(c), at(o))) empty = false;
      if (empty) ear = i;
    }
    if (ear == m) {
      // Degenerate (collinear or self-touching) input: drop a flat corner and go on.
      remaining.erase(remaining.begin());
      continue;
    }
    // The neighbours have to be read before the erase below shifts the list.
    parts.push_back({remaining[(ear + m - 1) % m], remaining[ear], remaining[(ear + 1) % m]});
    remaining.erase(remaining.begin() + static_cast<long>(ear));
  }
  // The last triangle, or a three-point input that skipped the loop, is kept only if it has area.
  if (remaining.size() == 3 &&
      Cross(at(remaining[0])[0], at(remaining[0])[1], at(remaining[1])[0], at(remaining[1])[1],
            at(remaining[2])[0], at(remaining[2])[1]) > 0)
    parts.push_back(remaining);

  // Merges neighbours across a shared edge while the union stays convex.
  auto convex = [&](const std::vector<int>& poly) {
    const size_t m = poly.size();
    for (size_t i = 0; i < m; ++i) {
      const float* a = at(poly[(i + m - 1) % m]);
      const float* b = at(poly[i]);
      const float* c = at(poly[(i + 1) % m]);
      // Flat corners pass, so collinear points don't prevent a merge.
      if (Cross(a[0], a[1], b[0], b[1], c[0], c[1]) < 0) return false;
    }
    return true;
  };
  // Each merge changes parts, so the search starts over. It ends because every merge leaves one
  // part fewer.
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t p = 0; p < parts.size() && !merged; ++p)
      for (size_t q = p + 1; q < parts.size() && !merged; ++q) {
        const std::vector<int>& P = parts[p];
        const std::vector<int>& Q = parts[q];
        for (size_t i = 0; i < P.size() && !merged; ++i) {
          // All parts run counter-clockwise, so an edge a to b of P appears in its neighbour Q as
          // b to a.
          const int a = P[i], b = P[(i + 1) % P.size()];
          const auto it = std::find(Q.begin(), Q.end(), b);
          if (it == Q.end()) continue;
          const size_t j = static_cast<size_t>(it - Q.begin());
          if (Q[(j + 1) % Q.size()] != a) continue;
          std::vector<int> u;
          // For a square cut into P {3,0,1} and Q {1,2,3}, the shared edge is a 1, b 3. P gives 3,
          // 0, 1 and Q adds 2, making {3,0,1,2}.
          for (size_t k = 0; k < P.size(); ++k) u.push_back(P[(i + 1 + k) % P.size()]);  // b ... a
          for (size_t k = 2; k < Q.size(); ++k) u.push_back(Q[(j + k) % Q.size()]);      // after a, before b
          if (!convex(u)) continue;
          parts[p] = std::move(u);
          // q is greater than p, so the erase doesn't move the merged part. Q is stale afterwards,
          // and the merged flag ends the loops before it is read again.
          parts.erase(parts.begin() + static_cast<long>(q));
          merged = true;
        }
      }
  }
  std::vector<std::vector<float>> out;
  for (const auto& poly : parts) {
    std::vector<float> v;
    for (const int i : poly) v.insert(v.end(), {at(i)[0], at(i)[1]});
    out.push_back(std::move(v));
  }
  return out;
}

void SkeletonClipping::ClipStart(const Skeleton& skeleton, const Slot& slot, const ClippingAttachment& clip) {
  // Clips don't nest: while one is running, another start is ignored.
  if (IsClipping()) return;
  std::vector<float> poly(static_cast<size_t>(clip.world_vertices_length));
  ComputeWorldVertices(clip, slot, skeleton, poly.data(), 0, 2);
  parts_ = DecomposeConvex(poly);
  clip_slot_ = slot.data->index;
  end_slot_ = clip.end_slot;
}

// Called with other slots this does nothing. If the end slot never comes by, clipping goes on
// until the overload without a slot is called.
void SkeletonClipping::ClipEnd(const Slot& slot) {
  if (IsClipping() && slot.data->index == end_slot_) ClipEnd();
}

void SkeletonClipping::ClipEnd() {
  clip_slot_ = end_slot_ = -1;
  parts_.clear();
}

// Replaces the results of the previous call. triangle_count counts indices, so two triangles are
// 6. Each triangle is clipped against each convex part separately, and the pieces share no
// vertices; with no parts the result is empty.
void SkeletonClipping::ClipTriangles(const float* vertices, const uint16_t* triangles, int triangle_count,
                                     const float* uvs) {
  clipped_vertices.clear();
  clipped_uvs.clear();
  clipped_triangles.clear();
  struct P { float x, y, u, v; };
  std::vector<P> poly, next;
  for (int t = 0; t + 2 < triangle_count; t += 3) {
    for (const auto& part : parts_) {
      poly.clear();
      for (int k = 0; k < 3; ++k) {
        const size_t i = triangles[t + k];
        poly.push_back({vertices[2 * i], vertices[2 * i + 1], uvs[2 * i], uvs[2 * i + 1]});
      }
      // Sutherland-Hodgman against each edge of the convex, counter-clockwise part.
      const size_t m = part.size() / 2;
      for (size_t e = 0; e < m && !poly.empty(); ++e) {
        const float ax = part[2 * e], ay = part[2 * e + 1];
        const float bx = part[2 * ((e + 1) % m)], by = part[2 * ((e + 1) % m) + 1];
        next.clear();
        for (size_t i = 0; i < poly.size(); ++i) {
          const P& cur = poly[i];
          const P& prev = poly[(i + poly.size() - 1) % poly.size()];
          // Zero or more means on the inner side of the edge, since parts run counter-clockwise;
          // points on the edge are kept.
          const float dc = Cross(ax, ay, bx, by, cur.x, cur.y), dp = Cross(ax, ay, bx, by, prev.x, prev.y);
          if ((dc >= 0) != (dp >= 0)) {
            // The share of the way from prev to cur at which the edge is met. With dp -1 and dc 3,
            // s is -1 / -4 = 0.25. The sides differ here, so the divisor isn't zero.
            const float s = dp / (dp - dc);
            next.push_back({prev.x + (cur.x - prev.x) * s, prev.y + (cur.y - prev.y) * s,
                            prev.u + (cur.u - prev.u) * s, prev.v + (cur.v - prev.v) * s});
          }
          // Comes after the crossing point, which keeps the outline in order when it enters the
          // part.
          if (dc >= 0) next.push_back(cur);
        }
        poly.swap(next);
      }
      if (poly.size() < 3) continue;
      const size_t start = clipped_vertices.size() / 2;
      for (const P& p : poly) {
        clipped_vertices.insert(clipped_vertices.end(), {p.x, p.y});
        clipped_uvs.insert(clipped_uvs.end(), {p.u, p.v});
      }
      // A triangle cut by a convex part stays convex, so a fan from its first point covers it:
      // five points give (0,1,2), (0,2,3), (0,3,4), each shifted by start.
      for (size_t k = 1; k + 1 < poly.size(); ++k)
        clipped_triangles.insert(clipped_triangles.end(), {static_cast<uint16_t>(start),
                                                           static_cast<uint16_t>(start + k),
                                                           static_cast<uint16_t>(start + k + 1)});
    }
  }
}

}  // namespace zt::skeleton
