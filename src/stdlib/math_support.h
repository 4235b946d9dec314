// The angle constants the maths, geometry and matrix builtins share, and the point and vector builtins'
// bodies, which the maths family registers.
#pragma once

namespace zt {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;
// Degrees and radians convert by multiplying with one of these, never by dividing.
inline constexpr double kDegToRad = 0.017453292519943295;
inline constexpr double kRadToDeg = 57.29577951308232;

double point_distance(double x1, double y1, double x2, double y2);
double point_direction(double x1, double y1, double x2, double y2);
double lengthdir_x(double length, double direction);
double lengthdir_y(double length, double direction);
double point_distance_3d(double x1, double y1, double z1, double x2, double y2, double z2);
double dot_product(double x1, double y1, double x2, double y2);
double dot_product_normalised(double x1, double y1, double x2, double y2);
double dot_product_3d(double x1, double y1, double z1, double x2, double y2, double z2);
double dot_product_3d_normalised(double x1, double y1, double z1, double x2, double y2, double z2);

}  // namespace zt
