// Plane and space geometry on plain numbers: distances, directions in the room's degree convention (y grows
// downwards, so 90 is up), vector components, dot products, and the shape tests.
#include <math.h>

#include <algorithm>

#include "script/binding.h"
#include "stdlib/math_support.h"
#include "stdlib/stdlib.h"

namespace zt {

// ---- Points and vectors (rows of the maths family)

double point_distance(double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  return ::sqrt(dx * dx + dy * dy);
}

double point_direction(double x1, double y1, double x2, double y2) {
  const double v = -atan2(y2 - y1, x2 - x1);
  return fmod(fmod(v, kTwoPi) + kTwoPi, kTwoPi) * kRadToDeg;
}

namespace {

// A fractional part within 0.0001 of zero is dropped, which only moves a value towards zero.
double SnapNearInteger(double r) {
  double whole = 0;
  const double fraction = modf(r, &whole);
  return fabs(fraction) <= 0.0001 ? whole : r;
}

}  // namespace

double lengthdir_x(double length, double direction) { return SnapNearInteger(length * cos(direction * kDegToRad)); }
double lengthdir_y(double length, double direction) {
  return SnapNearInteger(-(length * sin(direction * kDegToRad)));
}

double point_distance_3d(double x1, double y1, double z1, double x2, double y2, double z2) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  const double dz = z2 - z1;
  return ::sqrt((dx * dx + dy * dy) + dz * dz);
}

double dot_product(double x1, double y1, double x2, double y2) { return x1 * x2 + y1 * y2; }

double dot_product_normalised(double x1, double y1, double x2, double y2) {
  const double l1 = ::sqrt(x1 * x1 + y1 * y1);
  const double l2 = ::sqrt(x2 * x2 + y2 * y2);
  return (x1 * x2 + y1 * y2) / (l2 * l1);
}

double dot_product_3d(double x1, double y1, double z1, double x2, double y2, double z2) {
  return (x1 * x2 + y1 * y2) + z1 * z2;
}

double dot_product_3d_normalised(double x1, double y1, double z1, double x2, double y2, double z2) {
  const double l1 = ::sqrt((x1 * x1 + y1 * y1) + z1 * z1);
  const double l2 = ::sqrt((x2 * x2 + y2 * y2) + z2 * z2);
  return ((x1 * x2 + y1 * y2) + z1 * z2) / (l2 * l1);
}

namespace {

// ---- Shape tests

bool point_in_rectangle(double px, double py, double x1, double y1, double x2, double y2) {
  return x1 <= px && px <= x2 && y1 <= py && py <= y2;
}

// Barycentric weights u (of C) and w (of B): the edges AB and AC and the vertex A are inside, the edge BC is
// not. A degenerate triangle makes k infinite and every test fail.
bool InTriangle(double px, double py, double ax, double ay, double bx, double by, double cx, double cy) {
  const double acx = cx - ax, acy = cy - ay;
  const double abx = bx - ax, aby = by - ay;
  const double apx = px - ax, apy = py - ay;
  const double cc = acx * acx + acy * acy;
  const double cb = acx * abx + acy * aby;
  const double bb = abx * abx + aby * aby;
  const double cp = acx * apx + acy * apy;
  const double bp = abx * apx + aby * apy;
  const double k = 1 / (cc * bb - cb * cb);
  const double u = (bb * cp - cb * bp) * k;
  const double w = (cc * bp - cb * cp) * k;
  return u >= 0 && w >= 0 && u + w < 1;
}

bool point_in_triangle(double px, double py, double x1, double y1, double x2, double y2, double x3, double y3) {
  return InTriangle(px, py, x1, y1, x2, y2, x3, y3);
}

// 1 when all four corners (x1, y1), (x2, y1), (x2, y2), (x1, y2) are inside, 2 when some are, else 0.
template <class Inside>
double CornersInside(double x1, double y1, double x2, double y2, Inside inside) {
  const int corners = (inside(x1, y1) ? 1 : 0) | (inside(x2, y1) ? 2 : 0) | (inside(x2, y2) ? 4 : 0) |
                      (inside(x1, y2) ? 8 : 0);
  return corners == 15 ? 1 : corners != 0 ? 2 : 0;
}

// The smaller of a pair as it is; the larger, when the pair came reversed, through a float.
struct Span {
  double low, high;
};
Span Normalised(double a, double b) {
  if (a <= b) return {a, b};
  return {b, static_cast<double>(static_cast<float>(a))};
}

double rectangle_in_rectangle(double x1, double y1, double x2, double y2, double px1, double py1, double px2,
                              double py2) {
  const Span outer_x = Normalised(x1, x2), outer_y = Normalised(y1, y2);
  const Span inner_x = Normalised(px1, px2), inner_y = Normalised(py1, py2);
  return CornersInside(inner_x.low, inner_y.low, inner_x.high, inner_y.high, [&](double x, double y) {
    return outer_x.low <= x && x <= outer_x.high && outer_y.low <= y && y <= outer_y.high;
  });
}

double rectangle_in_triangle(double sx1, double sy1, double sx2, double sy2, double x1, double y1, double x2,
                             double y2, double x3, double y3) {
  return CornersInside(sx1, sy1, sx2, sy2,
                       [&](double x, double y) { return InTriangle(x, y, x1, y1, x2, y2, x3, y3); });
}

// The distance compared in single precision; touching counts, NaN never does.
bool point_in_circle(double px, double py, double cx, double cy, double rad) {
  const double dx = px - cx, dy = py - cy;
  const float distance = sqrtf(static_cast<float>(dx * dx + dy * dy));
  return rad >= static_cast<double>(distance);
}

// The nearest point of the rectangle (as passed, not normalised) to the centre, held as T; 2 when the circle
// reaches it. Containment is never told apart, so the result is never 1.
template <class T>
double CircleMeetsRectangle(double x1, double y1, double x2, double y2, double cx, double cy, double rad) {
  const T nx = std::min(static_cast<T>(x2), static_cast<T>(std::max(static_cast<T>(x1), static_cast<T>(cx))));
  const T ny = std::min(static_cast<T>(y2), static_cast<T>(std::max(static_cast<T>(y1), static_cast<T>(cy))));
  const double dx = static_cast<double>(nx) - cx;
  const double dy = static_cast<double>(ny) - cy;
  return static_cast<float>(rad * rad) >= static_cast<float>(dx * dx + dy * dy) ? 2 : 0;
}

double rectangle_in_circle(double x1, double y1, double x2, double y2, double cx, double cy, double rad) {
  return CircleMeetsRectangle<float>(x1, y1, x2, y2, cx, cy, rad);
}

double circle_in_rectangle(double x1, double y1, double x2, double y2, double cx, double cy, double rad,
                           double intersectx, double intersecty) {
  return CircleMeetsRectangle<double>(x1, y1, x2, y2, cx, cy, rad);
}

constexpr Builtin kShapeTestBuiltins[] = {
    Bind<point_in_rectangle, "point_in_rectangle", "px", "py", "x1", "y1", "x2", "y2">(),
    Bind<rectangle_in_rectangle, "rectangle_in_rectangle", "x1", "y1", "x2", "y2", "px1", "py1", "px2", "py2">(),
    Bind<point_in_triangle, "point_in_triangle", "px", "py", "x1", "y1", "x2", "y2", "x3", "y3">(),
    Bind<rectangle_in_triangle, "rectangle_in_triangle", "sx1", "sy1", "sx2", "sy2", "x1", "y1", "x2", "y2", "x3",
         "y3">(),
    Bind<point_in_circle, "point_in_circle", "px", "py", "cx", "cy", "rad">(),
    Bind<rectangle_in_circle, "rectangle_in_circle", "x1", "y1", "x2", "y2", "cx", "cy", "rad">(),
    Bind<circle_in_rectangle, "circle_in_rectangle", "x1", "y1", "x2", "y2", "cx", "cy", "rad", "intersectx",
         "intersecty">(),
};

}  // namespace

extern const BuiltinFamily kShapeTestFamily = {"Shape tests", FunctionLanguage::Script, nullptr, kShapeTestBuiltins};

}  // namespace zt
