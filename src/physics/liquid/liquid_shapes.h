// Shape questions the particle solver asks of Box2D shapes: the signed distance from a point to a shape's
// child, and the lattice points filling a shape.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

namespace zt {

// The distance from p to the surface of the shape's child placed at xf (negative inside), and the unit normal
// pointing from the shape towards p. False when it has no answer (a degenerate child, a point that is no number).
bool ShapeDistance(const b2Shape& shape, const b2Transform& xf, int32_t child, b2Vec2 p, float* distance,
                   b2Vec2* normal);

// The points of the lattice of spacing `stride` (multiples of it from the shape's bounds, in the shape's own
// frame) that lie inside the shape, row by row. Nothing when the stride is not a positive finite number or the
// lattice would hold more than `limit` points.
std::vector<b2Vec2> FillShape(const b2Shape& shape, float stride, int64_t limit);

// Sets the polygon to the convex hull of the points (at most 8 are read). False, leaving the polygon as it was,
// when the points are not all finite or their hull has fewer than three corners or no area: Box2D's own set-up
// stops the program on those.
bool MakeConvexPolygon(const b2Vec2* points, int32_t count, b2PolygonShape* polygon);

}  // namespace zt
