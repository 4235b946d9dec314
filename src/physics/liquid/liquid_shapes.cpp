// Signed distances to circles, polygons, edges and chains, and the lattice fill of a shape.
#include "physics/liquid/liquid_shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zt {

namespace {

// The closest point to p on the segment [a, b].
b2Vec2 ClosestOnSegment(b2Vec2 a, b2Vec2 b, b2Vec2 p) {
  const b2Vec2 e = b - a;
  const float length_squared = b2Dot(e, e);
  // An edge of no length has no direction and would divide by zero below; its one point is the
  // answer.
  if (length_squared <= 0.0f) return a;
  float t = b2Dot(p - a, e) / length_squared;
  // Holds the projection on the segment. From (0, 0) to (4, 0), the point (6, 3) gives t = 1.5,
  // held to 1, so the end (4, 0) is closest; (1, 3) gives 0.25 and the point (1, 0).
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  return a + t * e;
}

// Distance from p to a disc of the given radius about from: 5 apart with radius 2 gives 3. When
// the two points coincide there is no direction, so a fixed unit normal stands in. On failure
// neither output is written.
bool PointToPoint(b2Vec2 from, b2Vec2 p, float radius, float* distance, b2Vec2* normal) {
  const b2Vec2 d = p - from;
  const float length = d.Length();
  if (!std::isfinite(length)) return false;
  *normal = length > 0.0f ? (1.0f / length) * d : b2Vec2(0.0f, -1.0f);
  *distance = length - radius;
  return true;
}

// Works in two stages: the face with the greatest separation settles points inside, and a search
// over the edges settles points outside, where a corner may be closest.
bool PolygonDistance(const b2PolygonShape& polygon, b2Vec2 local, float* distance, b2Vec2* normal) {
  const int32_t n = polygon.m_count;
  if (n < 3) return false;
  float best_separation = -std::numeric_limits<float>::infinity();
  int32_t best_edge = 0;
  for (int32_t i = 0; i < n; ++i) {
    const float s = b2Dot(polygon.m_normals[i], local - polygon.m_vertices[i]);
    if (s > best_separation) {
      best_separation = s;
      best_edge = i;
    }
  }
  // With a point that is no number each comparison above fails, and the separation is still minus
  // infinity.
  if (!std::isfinite(best_separation)) return false;
  // Inside, the nearest face gives the exact distance. In a box reaching 1 from its centre, (0.5,
  // 0) has -0.5 to the right face and -1.5 to the left, so the right face wins.
  if (best_separation <= 0.0f) {
    *distance = best_separation - polygon.m_radius;
    *normal = polygon.m_normals[best_edge];
    return true;
  }
  // Outside, face separation falls short near corners. For the same box and the point (4, 5), the
  // faces give at most 4, while the corner (1, 1) is 5 away.
  float best = std::numeric_limits<float>::infinity();
  for (int32_t i = 0; i < n; ++i) {
    const b2Vec2 q = ClosestOnSegment(polygon.m_vertices[i], polygon.m_vertices[(i + 1) % n], local);
    float d = 0.0f;
    b2Vec2 nn(0.0f, 0.0f);
    if (PointToPoint(q, local, 0.0f, &d, &nn) && d < best) {
      best = d;
      *normal = nn;
    }
  }
  if (!std::isfinite(best)) return false;
  *distance = best - polygon.m_radius;
  return true;
}

}  // namespace

bool ShapeDistance(const b2Shape& shape, const b2Transform& xf, int32_t child, b2Vec2 p, float* distance,
                   b2Vec2* normal) {
  // Solves in the shape's own frame, so its vertices need no transforming. Turning and moving keep
  // lengths, so only the normal has to be turned back at the end.
  const b2Vec2 local = b2MulT(xf, p);
  b2Vec2 local_normal(0.0f, 0.0f);
  bool found = false;
  switch (shape.GetType()) {
    case b2Shape::e_circle: {
      const auto& circle = static_cast<const b2CircleShape&>(shape);
      found = PointToPoint(circle.m_p, local, circle.m_radius, distance, &local_normal);
      break;
    }
    case b2Shape::e_polygon:
      found = PolygonDistance(static_cast<const b2PolygonShape&>(shape), local, distance, &local_normal);
      break;
    case b2Shape::e_edge: {
      const auto& edge = static_cast<const b2EdgeShape&>(shape);
      // Edges count as two-sided: the normal points to whichever side p is on, and the distance
      // goes below zero only within the edge's radius.
      found = PointToPoint(ClosestOnSegment(edge.m_vertex1, edge.m_vertex2, local), local, edge.m_radius, distance,
                           &local_normal);
      break;
    }
    case b2Shape::e_chain: {
      const auto& chain = static_cast<const b2ChainShape&>(shape);
      // Only chains have more than one child, so the index is checked here alone; Box2D asserts on
      // a child out of range.
      if (child < 0 || child >= chain.GetChildCount()) return false;
      b2EdgeShape edge;
      chain.GetChildEdge(&edge, child);
      found = PointToPoint(ClosestOnSegment(edge.m_vertex1, edge.m_vertex2, local), local, edge.m_radius, distance,
                           &local_normal);
      break;
    }
    default:
      return false;
  }
  if (!found) return false;
  *normal = b2Mul(xf.q, local_normal);
  return true;
}

std::vector<b2Vec2> FillShape(const b2Shape& shape, float stride, int64_t limit) {
  std::vector<b2Vec2> points;
  // Written as a negation so that a stride that is no number is refused too.
  if (!(stride > 0.0f) || !std::isfinite(stride)) return points;
  b2Transform identity;
  identity.SetIdentity();
  // Edges and chains enclose nothing, and Box2D's point test is false for them, so they give no
  // points.
  for (int32_t child = 0; child < shape.GetChildCount(); ++child) {
    b2AABB box;
    shape.ComputeAABB(&box, identity, child);
    if (!box.IsValid() || !std::isfinite(box.lowerBound.x) || !std::isfinite(box.upperBound.x) ||
        !std::isfinite(box.lowerBound.y) || !std::isfinite(box.upperBound.y)) {
      continue;
    }
    // The two extra columns cover rounding down at the start and the last partial step. From 0.1
    // to 1.1 by 0.25 the estimate is 4 + 2 = 6, and the walk visits 5 columns, 0 to 1.0.
    const double columns = std::floor((box.upperBound.x - box.lowerBound.x) / stride) + 2.0;
    const double rows = std::floor((box.upperBound.y - box.lowerBound.y) / stride) + 2.0;
    // The product is taken in double, where huge counts cannot overflow as integers would. Going
    // over the limit gives up the whole fill, not just this child.
    if (!(columns * rows <= static_cast<double>(limit))) return {};
    // Far from the origin a step of one stride could round away to nothing.
    const float reach = std::max(std::max(std::fabs(box.lowerBound.x), std::fabs(box.upperBound.x)),
                                 std::max(std::fabs(box.lowerBound.y), std::fabs(box.upperBound.y)));
    // A float has 24 significant bits, so a million strides out it still resolves about a
    // sixteenth of a stride. Much farther out, adding the stride could leave the value unchanged
    // and the loops would not end.
    if (reach / stride > 1.0e6f) return {};
    // Multiples of the stride, walked by adding it in single precision.
    const float x0 = std::floor(box.lowerBound.x / stride) * stride;
    for (float y = std::floor(box.lowerBound.y / stride) * stride; y < box.upperBound.y; y += stride) {
      for (float x = x0; x < box.upperBound.x; x += stride) {
        const b2Vec2 p(x, y);
        if (shape.TestPoint(identity, p)) points.push_back(p);
      }
    }
  }
  return points;
}

bool MakeConvexPolygon(const b2Vec2* points, int32_t count, b2PolygonShape* polygon) {
  count = std::min(count, int32_t{b2_maxPolygonVertices});
  // Points closer than the library's welding distance count as one.
  b2Vec2 unique[b2_maxPolygonVertices];
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Checked before anything is written to the polygon, which Set alone changes.
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return false;
    bool near = false;
    for (int32_t j = 0; j < n && !near; ++j) near = b2DistanceSquared(points[i], unique[j]) < b2_linearSlop * b2_linearSlop;
    if (!near) unique[n++] = points[i];
  }
  if (n < 3) return false;
  // Gift wrapping from the rightmost (then lowest) point; collinear points are passed over for the farther one.
  int32_t start = 0;
  // An extreme point is certain to be a corner of the hull, so the walk can start there and stop
  // on coming back to it.
  for (int32_t i = 1; i < n; ++i) {
    if (unique[i].x > unique[start].x || (unique[i].x == unique[start].x && unique[i].y < unique[start].y)) start = i;
  }
  b2Vec2 hull[b2_maxPolygonVertices];
  int32_t m = 0;
  int32_t current = start;
  // The bound also ends the walk if rounding keeps it from returning to its start.
  while (m < b2_maxPolygonVertices) {
    hull[m++] = unique[current];
    int32_t next = current == 0 ? 1 : 0;
    for (int32_t j = 0; j < n; ++j) {
      if (j == current) continue;
      const float c = b2Cross(unique[next] - unique[current], unique[j] - unique[current]);
      // A negative cross product means j lies clockwise of the candidate, so the hull is walked
      // counter-clockwise. From (0, 0) with candidate (1, 1), the point (1, 0) gives 1·0 - 1·1 =
      // -1 and replaces it.
      if (c < 0.0f || (c == 0.0f && b2DistanceSquared(unique[j], unique[current]) >
                                        b2DistanceSquared(unique[next], unique[current]))) {
        next = j;
      }
    }
    current = next;
    if (current == start) break;
  }
  if (m < 3) return false;
  float area = 0.0f;
  // The cross products sum to twice the area: the triangle (0, 0), (1, 0), (0, 1) gives 1, hence
  // the half in the test below.
  for (int32_t i = 0; i < m; ++i) area += b2Cross(hull[i], hull[(i + 1) % m]);
  if (!(std::fabs(area) * 0.5f > 1.0e-5f)) return false;
  polygon->Set(hull, m);
  return polygon->m_count >= 3;
}

}  // namespace zt
