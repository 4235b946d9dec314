// The Vec2, Vec3 and Vec4 bodies, all in single precision: each double argument is rounded to float once,
// and every sum is taken component by component in storage order.
#include "maths3d/vector_methods.h"

#include <cmath>

#include "maths3d/maths_model.h"

namespace zt {

namespace {

// The helpers deduce N from the component arrays passed to them, so V::Components has to be this
// same std::array type.
template <size_t N>
using Floats = std::array<float, N>;

template <size_t N>
float Dot(const Floats<N>& a, const Floats<N>& b) {
  // The sum begins with the first product, not with 0, and runs left to right. Float addition is
  // not associative, so another grouping could change the last bits of lengths, angles and
  // projections.
  float sum = a[0] * b[0];
  for (size_t i = 1; i < N; ++i) sum = sum + a[i] * b[i];
  return sum;
}
// The squares are formed in float, so a large finite vector can have an infinite length: a
// component of 1e20 squares past the float range. At the other end, components near 1e-23 square
// to 0.
template <size_t N>
float Length(const Floats<N>& a) {
  return std::sqrt(Dot(a, a));
}
// a / |a|, or zero when |a| is near zero.
template <size_t N>
Floats<N> Normalized(const Floats<N>& a) {
  const float length = Length(a);
  Floats<N> out{};
  // This exit relies on out being zeroed where it is declared. orthonormalize recognises a
  // reference that is too short by this zero result.
  if (NearZero(length)) return out;
  for (size_t i = 0; i < N; ++i) out[i] = a[i] / length;
  return out;
}
// (1, 0, 0) x (0, 1, 0) gives (0, 0, 1), and swapping the operands flips the sign. The result is
// complete before it is returned, so a caller may assign it to one of its own operands.
Floats<3> Cross(const Floats<3>& a, const Floats<3>& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// The quaternion divided by its length, or the identity when that is zero or near it.
Floats<4> NormalizedQuaternion(Floats<4> q) {
  const float s = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  const float root = std::sqrt(s);
  // The identity, not zero, is the fallback, so that Rotate then leaves a vector as it was.
  if (s == 0.0f || NearZero(root)) return {0.0f, 0.0f, 0.0f, 1.0f};
  // One reciprocal is multiplied in, where Normalized divides each component; the two can differ
  // in the last bit. For (0, 0, 0, 2) the root is 2, the inverse 0.5 and the result (0, 0, 0, 1).
  const float inverse = 1.0f / root;
  for (float& v : q) v *= inverse;
  return q;
}
// v rotated by the unit quaternion q: v + 2 (qw t + q.xyz x t) with t = q.xyz x v.
Floats<3> Rotate(const Floats<3>& v, const Floats<4>& q) {
  const Floats<3> axis{q[0], q[1], q[2]};
  // A quarter turn about z, q = (0, 0, 0.7071, 0.7071), on v = (1, 0, 0): t is (0, 0.7071, 0), u
  // is (-0.5, 0, 0), half comes to (-0.5, 0.5, 0) and the result is (0, 1, 0). The formula holds
  // for unit q, so callers normalise first or build q with unit length.
  const Floats<3> t = Cross(axis, v);
  const Floats<3> u = Cross(axis, t);
  Floats<3> out;
  for (size_t i = 0; i < 3; ++i) {
    const float half = q[3] * t[i] + u[i];
    out[i] = v[i] + (half + half);
  }
  return out;
}
// The 4x4 product with the point (x, y, z, 1): X, Y, Z, W.
Floats<4> TransformPoint(const Floats<16>& m, const Floats<3>& v) {
  Floats<4> out;
  // The sixteen floats lie column after column, with the translation in elements 12 to 14. An
  // identity with m[12] = 5 takes (1, 2, 3) to (6, 2, 3, 1).
  for (size_t r = 0; r < 4; ++r) out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r];
  return out;
}
Floats<3> ApplyMatrix3(const Floats<9>& m, const Floats<3>& v) {
  // Storage is by columns here too, so elements 0, 3 and 6 form the first row.
  return {m[0] * v[0] + m[3] * v[1] + m[6] * v[2], m[1] * v[0] + m[4] * v[1] + m[7] * v[2],
          m[2] * v[0] + m[5] * v[1] + m[8] * v[2]};
}

// A number argument enters the arithmetic rounded to float once.
float F(double v) { return static_cast<float>(v); }

// Returns a reference, so a write through .c changes the receiver itself. Methods whose later
// components still need the old values therefore build the result apart and assign it at the end.
template <class V>
V& Rec(Self self) {
  return MathsReceiver<V>(self.object);
}
// The name is the argument's name as script sees it. The argument is reached by reference too, so
// in a call such as v.add(v) both references can lead to the same floats.
template <class V>
V& Arg(QXObjectBase* object, std::string_view name) {
  return MathsArgument<V>(object, name);
}

}  // namespace

// ---- Construction and statics

template <class V>
QXObjectBase* VectorMethods<V>::construct(std::optional<double> x, std::optional<double> y, std::optional<double> z,
                                          std::optional<double> w) {
  const std::optional<double> given[4] = {x, y, z, w};
  typename V::Components c{};
  c[0] = x ? F(*x) : 0.0f;
  // Missing later components repeat x, not 0. For Vec3, no argument gives (0, 0, 0), 2 gives (2,
  // 2, 2), and 2, 5 gives (2, 5, 2). The four optionals are a common signature; the loop stops at
  // N and ignores the rest.
  for (size_t i = 1; i < N; ++i) c[i] = given[i] ? F(*given[i]) : c[0];
  return NewMathsObject<V>(c);
}
template <class V>
QXObjectBase* VectorMethods<V>::ConstructTwo(std::optional<double> x, std::optional<double> y) requires kVec2 {
  // The two empty values fill the common signature and are not read, since N is 2 here.
  return construct(x, y, std::nullopt, std::nullopt);
}
template <class V>
QXObjectBase* VectorMethods<V>::ConstructThree(std::optional<double> x, std::optional<double> y,
                                               std::optional<double> z) requires kVec3 {
  return construct(x, y, z, std::nullopt);
}
template <class V>
QXObjectBase* VectorMethods<V>::zero() {
  return NewMathsObject<V>({});
}
template <class V>
QXObjectBase* VectorMethods<V>::one() {
  typename V::Components c;
  c.fill(1.0f);
  return NewMathsObject<V>(c);
}
// Forward is +z, which equals right x up under the Cross above.
template <class V>
QXObjectBase* VectorMethods<V>::forward() requires kVec3 {
  return NewMathsObject<V>({0.0f, 0.0f, 1.0f});
}
template <class V>
QXObjectBase* VectorMethods<V>::right() requires(!kVec4) {
  typename V::Components c{};
  c[0] = 1.0f;
  return NewMathsObject<V>(c);
}
template <class V>
QXObjectBase* VectorMethods<V>::up() requires(!kVec4) {
  typename V::Components c{};
  c[1] = 1.0f;
  return NewMathsObject<V>(c);
}

// ---- Components

template <class V>
double VectorMethods<V>::getX(Self self) {
  // The float widens to double exactly, so script reads what was stored, not what it wrote: after
  // setX(0.1) this returns 0.10000000149011612.
  return Rec<V>(self).c[0];
}
template <class V>
double VectorMethods<V>::getY(Self self) {
  return Rec<V>(self).c[1];
}
template <class V>
double VectorMethods<V>::getZ(Self self) requires(!kVec2) {
  return Rec<V>(self).c[2];
}
template <class V>
double VectorMethods<V>::getW(Self self) requires kVec4 {
  return Rec<V>(self).c[3];
}
template <class V>
void VectorMethods<V>::setX(Self self, double value) {
  // Serves as an accessor's write half as well as a method and returns nothing, unlike the setters
  // below that return the receiver for chaining.
  Rec<V>(self).c[0] = F(value);
}
template <class V>
void VectorMethods<V>::setY(Self self, double value) {
  Rec<V>(self).c[1] = F(value);
}
template <class V>
void VectorMethods<V>::setZ(Self self, double value) requires(!kVec2) {
  Rec<V>(self).c[2] = F(value);
}
template <class V>
void VectorMethods<V>::setW(Self self, double value) requires kVec4 {
  Rec<V>(self).c[3] = F(value);
}
template <class V>
QXObjectBase* VectorMethods<V>::SetTwo(Self self, double x, double y) requires kVec2 {
  Rec<V>(self).c = {F(x), F(y)};
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::SetThree(Self self, double x, double y, double z) requires kVec3 {
  Rec<V>(self).c = {F(x), F(y), F(z)};
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::SetFour(Self self, double x, double y, double z, double w) requires kVec4 {
  Rec<V>(self).c = {F(x), F(y), F(z), F(w)};
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::setScalar(Self self, double s) {
  Rec<V>(self).c.fill(F(s));
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::setComponent(Self self, int32_t index, double value) {
  V& v = Rec<V>(self);
  // Goes through the same index mapping as getComponent, so an index reads and writes the same
  // component.
  v.c[MathsComponentIndex<V>(index)] = F(value);
  return self.object;
}
template <class V>
double VectorMethods<V>::getComponent(Self self, int32_t index) {
  V& v = Rec<V>(self);
  return v.c[MathsComponentIndex<V>(index)];
}
template <class V>
QXObjectBase* VectorMethods<V>::clone(Self self) {
  return NewMathsObject<V>(Rec<V>(self).c);
}
template <class V>
QXObjectBase* VectorMethods<V>::copy(Self self, QXObjectBase* src) {
  const V& from = Arg<V>(src, "src");
  Rec<V>(self).c = from.c;
  return self.object;
}

// ---- Setting from other values

template <class V>
QXObjectBase* VectorMethods<V>::setFromEuler(Self self, QXObjectBase* euler) requires kVec3 {
  const ZT3D_Euler& e = Arg<ZT3D_Euler>(euler, "euler");
  // Copies the three angles alone; the rotation order of the euler is not kept, so the vector
  // cannot restore it.
  Rec<V>(self).c = e.c;
  return self.object;
}

namespace {
// x = sin(theta) sin(phi) r, y = r cos(phi), z = cos(theta) sin(phi) r.
Floats<3> Spherical(float radius, float phi, float theta) {
  // phi is measured from +y and theta turns about y starting at +z. With radius 2, phi 0 gives (0,
  // 2, 0), while phi pi/2 and theta 0 give (0, 0, 2).
  const float s = std::sin(phi) * radius;
  return {std::sin(theta) * s, radius * std::cos(phi), std::cos(theta) * s};
}
Floats<3> Cylindrical(float radius, float theta, float y) {
  // Theta starts at +z here as well: radius 2, theta 0, y 5 gives (0, 5, 2).
  return {std::sin(theta) * radius, y, std::cos(theta) * radius};
}
// Elements 0, 1 and 2, read in that order.
Floats<3> ReadThree(QXArray* source) {
  // A null array raises before an element is read.
  if (!source) RaiseMathsRangeError(kSourceArrayNull);
  Floats<3> out;
  for (size_t i = 0; i < 3; ++i) out[i] = ValueToFloat(source->GetElement(i));
  return out;
}
}  // namespace

template <class V>
QXObjectBase* VectorMethods<V>::setFromSphericalCoords(Self self, double radius, double phi, double theta) requires kVec3 {
  V& v = Rec<V>(self);
  v.c = Spherical(F(radius), F(phi), F(theta));
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::setFromSpherical(Self self, QXArray* spherical) requires kVec3 {
  // The array holds radius, phi, theta. It is read in full before the receiver is touched, so a
  // failure while reading leaves the vector unchanged.
  const Floats<3> e = ReadThree(spherical);
  Rec<V>(self).c = Spherical(e[0], e[1], e[2]);
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::setFromCylindricalCoords(Self self, double radius, double theta, double y) requires kVec3 {
  V& v = Rec<V>(self);
  v.c = Cylindrical(F(radius), F(theta), F(y));
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::setFromCylindrical(Self self, QXArray* cylindrical) requires kVec3 {
  // The order differs from the spherical form: radius, theta, y.
  const Floats<3> e = ReadThree(cylindrical);
  Rec<V>(self).c = Cylindrical(e[0], e[1], e[2]);
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::setFromMatrixPosition(Self self, QXObjectBase* matrix) requires(!kVec2) {
  const ZT3D_Matrix& m = Arg<ZT3D_Matrix>(matrix, "matrix");
  V& v = Rec<V>(self);
  // The last column. Vec3 takes the translation; Vec4 also takes element 15, which is 1 for an
  // affine matrix.
  for (size_t i = 0; i < N; ++i) v.c[i] = m.c[12 + i];
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::setFromMatrixScale(Self self, QXObjectBase* matrix) requires kVec3 {
  const ZT3D_Matrix& m = Arg<ZT3D_Matrix>(matrix, "matrix");
  V& v = Rec<V>(self);
  // The lengths of the first three columns. A length carries no sign, so a matrix that scales x by
  // -2 yields 2 and mirroring is lost.
  for (size_t col = 0; col < 3; ++col) v.c[col] = Length<3>({m.c[4 * col], m.c[4 * col + 1], m.c[4 * col + 2]});
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::setFromMatrixColumn(Self self, QXObjectBase* matrix, int32_t index) requires kVec3 {
  const ZT3D_Matrix& m = Arg<ZT3D_Matrix>(matrix, "matrix");
  // The unsigned cast turns -1 into 4294967295, so the one comparison below rejects negative
  // indices as well as large ones.
  const auto col = static_cast<uint32_t>(index);
  if (col > 3) RaiseMathsRangeError(kMatrixColumn, kComponentIndexSuffix);
  V& v = Rec<V>(self);
  // A column is four floats apart from the next, and its fourth element is left out; index 3 gives
  // the translation.
  for (size_t i = 0; i < 3; ++i) v.c[i] = m.c[4 * col + i];
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::setFromMatrix3Column(Self self, QXObjectBase* matrix3, int32_t index) requires kVec3 {
  const ZT3D_Matrix3& m = Arg<ZT3D_Matrix3>(matrix3, "matrix3");
  const auto col = static_cast<uint32_t>(index);
  // Three columns of three floats here, so 2 is the last valid index and the step is 3.
  if (col > 2) RaiseMathsRangeError(kMatrix3Column, kComponentIndexSuffix);
  V& v = Rec<V>(self);
  for (size_t i = 0; i < 3; ++i) v.c[i] = m.c[3 * col + i];
  return self.object;
}

namespace {
// (axis, angle) of a quaternion: normalised first, the angle twice the arc cosine of w, the axis (1, 0, 0)
// when sin(angle / 2) is near zero.
Floats<4> AxisAngle(const Floats<4>& quaternion) {
  const Floats<4> q = NormalizedQuaternion(quaternion);
  // Rounding can leave w slightly outside -1 to 1, where acos would return NaN. The angle then
  // lies between 0 and 2 pi.
  const float half = std::acos(q[3] < -1.0f ? -1.0f : (q[3] > 1.0f ? 1.0f : q[3]));
  const float angle = half + half;
  float rest = 1.0f - q[3] * q[3];
  // 1 - w * w is the squared sine of the half angle; the guard keeps a negative or NaN value out
  // of the root.
  if (!(rest > 0.0f)) rest = 0.0f;
  const float k = std::sqrt(rest);
  // The quarter turn (0, 0, 0.7071, 0.7071) gives an angle of 1.5708, k = 0.7071 and the axis (0,
  // 0, 1). The identity has k = 0 and would divide by zero, hence the fixed axis below with angle
  // 0.
  if (k > kNearZero) return {q[0] / k, q[1] / k, q[2] / k, angle};
  return {1.0f, 0.0f, 0.0f, angle};
}
}  // namespace

template <class V>
QXObjectBase* VectorMethods<V>::setAxisAngleFromQuaternion(Self self, QXObjectBase* quaternion) requires kVec4 {
  const ZT3D_Quaternion& q = Arg<ZT3D_Quaternion>(quaternion, "quaternion");
  V& v = Rec<V>(self);
  v.c = AxisAngle(q.c);
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::setAxisAngleFromRotationMatrix(Self self, QXObjectBase* matrix) requires kVec4 {
  const Floats<16>& m = Arg<ZT3D_Matrix>(matrix, "matrix").c;
  V& v = Rec<V>(self);
  // For a rotation matrix these are 4w² - 1, 4x² - 1, 4y² - 1 and 4z² - 1. The largest is taken
  // because the squares sum to 1, so the chosen part is at least 0.5 and the division for mult
  // stays well away from zero. Scale is not removed first, so the upper 3x3 has to be a pure
  // rotation for this to hold.
  const float candidates[4] = {m[0] + m[5] + m[10], m[0] - m[5] - m[10], m[5] - m[0] - m[10], m[10] - m[0] - m[5]};
  size_t chosen = 0;
  for (size_t i = 1; i < 4; ++i) {
    // The strict comparison keeps the earlier candidate on a tie, so w wins over z for a quarter
    // turn about z, where both are 1.
    if (candidates[i] > candidates[chosen]) chosen = i;
  }
  // That quarter turn has m[1] = 1, m[4] = -1 and m[10] = 1: big is 0.7071, mult 0.3536, and case
  // 0 gives z = 2 * 0.3536 = 0.7071, hence (0, 0, 0.7071, 0.7071).
  const float big = std::sqrt(candidates[chosen] + 1.0f) * 0.5f;
  const float mult = 0.25f / big;
  Floats<4> q;
  // Differences of mirrored elements give products with w, sums give products of two axis parts.
  // Dividing by the chosen part recovers the other three, with signs that fit a positive big.
  switch (chosen) {
    case 0: q = {(m[6] - m[9]) * mult, (m[8] - m[2]) * mult, (m[1] - m[4]) * mult, big}; break;
    case 1: q = {big, (m[1] + m[4]) * mult, (m[2] + m[8]) * mult, (m[6] - m[9]) * mult}; break;
    case 2: q = {(m[1] + m[4]) * mult, big, (m[6] + m[9]) * mult, (m[8] - m[2]) * mult}; break;
    default: q = {(m[2] + m[8]) * mult, (m[6] + m[9]) * mult, big, (m[1] - m[4]) * mult}; break;
  }
  v.c = AxisAngle(q);
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::random(Self self) {
  V& v = Rec<V>(self);
  // Draws once per component in storage order, so a Vec4 advances the generator by four draws and
  // a Vec2 by two.
  for (float& component : v.c) component = MathsRandomUnit();
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::randomDirection(Self self) requires kVec3 {
  V& v = Rec<V>(self);
  // The two draws are separate statements so that their order is fixed; as operands of one
  // expression it could vary.
  const float r1 = MathsRandomUnit();
  const float r2 = MathsRandomUnit();
  // A height spread evenly over -1 to 1, with an even angle about z, spreads directions evenly
  // over the sphere, which normalising three random components would not do. r1 = 0.5 and r2 = 0
  // give u = 0 and the direction (1, 0, 0).
  const float u = (r1 + r1) - 1.0f;
  const float phi = r2 * 6.2831855f;
  float t = 1.0f - u * u;
  // Keeps the root defined should rounding push u * u past 1.
  if (!(t > 0.0f)) t = 0.0f;
  const float root = std::sqrt(t);
  v.c = {root * std::cos(phi), root * std::sin(phi), u};
  return self.object;
}

// ---- Component arithmetic

template <class V>
QXObjectBase* VectorMethods<V>::add(Self self, QXObjectBase* rhs) {
  V& v = Rec<V>(self);
  const V& r = Arg<V>(rhs, "rhs");
  // Component i depends on index i alone, so adding a vector to itself works in place: (1, 2, 3)
  // becomes (2, 4, 6).
  for (size_t i = 0; i < N; ++i) v.c[i] = v.c[i] + r.c[i];
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::addScalar(Self self, double s) {
  V& v = Rec<V>(self);
  for (float& component : v.c) component = component + F(s);
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::addScaledVector(Self self, QXObjectBase* rhs, double s) {
  V& v = Rec<V>(self);
  const V& r = Arg<V>(rhs, "rhs");
  const float scale = F(s);
  for (size_t i = 0; i < N; ++i) v.c[i] = r.c[i] * scale + v.c[i];
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::addVectors(Self self, QXObjectBase* a, QXObjectBase* b) {
  // The operands are resolved before the receiver here, while add resolves the receiver first.
  // Moving these lines changes which lookup runs first when more than one object is unusable.
  const V& va = Arg<V>(a, "a");
  const V& vb = Arg<V>(b, "b");
  V& v = Rec<V>(self);
  for (size_t i = 0; i < N; ++i) v.c[i] = va.c[i] + vb.c[i];
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::sub(Self self, QXObjectBase* rhs) {
  V& v = Rec<V>(self);
  const V& r = Arg<V>(rhs, "rhs");
  for (size_t i = 0; i < N; ++i) v.c[i] = v.c[i] - r.c[i];
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::subScalar(Self self, double s) {
  V& v = Rec<V>(self);
  for (float& component : v.c) component = component - F(s);
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::subVectors(Self self, QXObjectBase* a, QXObjectBase* b) {
  const V& va = Arg<V>(a, "a");
  const V& vb = Arg<V>(b, "b");
  V& v = Rec<V>(self);
  for (size_t i = 0; i < N; ++i) v.c[i] = va.c[i] - vb.c[i];
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::multiply(Self self, QXObjectBase* rhs) {
  V& v = Rec<V>(self);
  const V& r = Arg<V>(rhs, "rhs");
  for (size_t i = 0; i < N; ++i) v.c[i] = v.c[i] * r.c[i];
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::multiplyScalar(Self self, double s) {
  V& v = Rec<V>(self);
  for (float& component : v.c) component = component * F(s);
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::multiplyVectors(Self self, QXObjectBase* a, QXObjectBase* b) requires kVec3 {
  const V& va = Arg<V>(a, "a");
  const V& vb = Arg<V>(b, "b");
  V& v = Rec<V>(self);
  for (size_t i = 0; i < N; ++i) v.c[i] = va.c[i] * vb.c[i];
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::divide(Self self, QXObjectBase* rhs) {
  V& v = Rec<V>(self);
  const V& r = Arg<V>(rhs, "rhs");
  // A divisor component near zero yields 0 in place of infinity or NaN, decided per component: (6,
  // 4, 1) by (2, 0, 4) gives (3, 0, 0.25).
  for (size_t i = 0; i < N; ++i) v.c[i] = NearZero(std::fabs(r.c[i])) ? 0.0f : v.c[i] / r.c[i];
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::divideScalar(Self self, double s) {
  V& v = Rec<V>(self);
  const float divisor = F(s);
  // The test does not depend on the component, so a divisor near zero turns the whole vector to
  // zero.
  for (float& component : v.c) component = NearZero(std::fabs(divisor)) ? 0.0f : component / divisor;
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::negate(Self self) {
  V& v = Rec<V>(self);
  // Vec4 subtracts from zero, so its zeros stay +0; the others flip the sign bit.
  for (float& component : v.c) component = kVec4 ? 0.0f - component : -component;
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::abs(Self self) {
  V& v = Rec<V>(self);
  typename V::Components out;
  for (size_t i = 0; i < N; ++i) out[i] = std::fabs(v.c[i]);
  // Vec2 returns a new vector and leaves its receiver as it was, while Vec3 and Vec4 change in
  // place. The result is gathered in out to serve both; frac and projectOnVector divide the same
  // way.
  if constexpr (kVec2) return NewMathsObject<V>(out);
  v.c = out;
  return self.object;
}

// ---- Rounding

template <class V>
QXObjectBase* VectorMethods<V>::floor(Self self) {
  // Rounds towards negative infinity, so -1.5 becomes -2, where ceil gives -1.
  for (float& component : Rec<V>(self).c) component = std::floor(component);
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::ceil(Self self) {
  for (float& component : Rec<V>(self).c) component = std::ceil(component);
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::round(Self self) {
  for (float& component : Rec<V>(self).c) component = RoundHalfAway(component);
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::roundToZero(Self self) {
  for (float& component : Rec<V>(self).c) component = RoundToZero(component);
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::frac(Self self) {
  V& v = Rec<V>(self);
  typename V::Components out;
  // Measured from the floor, so negative input gives a positive part: -1.25 yields 0.75. A tiny
  // negative such as -1e-9 rounds to exactly 1 in float.
  for (size_t i = 0; i < N; ++i) out[i] = v.c[i] - std::floor(v.c[i]);
  if constexpr (kVec2) return NewMathsObject<V>(out);
  v.c = out;
  return self.object;
}

// ---- Lengths and distances

template <class V>
double VectorMethods<V>::length(Self self) {
  return Length(Rec<V>(self).c);
}
template <class V>
double VectorMethods<V>::lengthSq(Self self) {
  const V& v = Rec<V>(self);
  // Leaves out the root, which makes it the cheaper form for comparing lengths.
  return Dot(v.c, v.c);
}
template <class V>
double VectorMethods<V>::manhattanLength(Self self) {
  const V& v = Rec<V>(self);
  float sum = std::fabs(v.c[0]);
  for (size_t i = 1; i < N; ++i) sum = sum + std::fabs(v.c[i]);
  return sum;
}
template <class V>
double VectorMethods<V>::distanceTo(Self self, QXObjectBase* rhs) {
  const V& v = Rec<V>(self);
  const V& r = Arg<V>(rhs, "rhs");
  typename V::Components d;
  // The difference is taken the other way round than in distanceToSquared; squaring removes the
  // sign, so both agree.
  for (size_t i = 0; i < N; ++i) d[i] = r.c[i] - v.c[i];
  return Length(d);
}
template <class V>
double VectorMethods<V>::distanceToSquared(Self self, QXObjectBase* rhs) {
  const V& v = Rec<V>(self);
  const V& r = Arg<V>(rhs, "rhs");
  typename V::Components d;
  for (size_t i = 0; i < N; ++i) d[i] = v.c[i] - r.c[i];
  return Dot(d, d);
}
template <class V>
double VectorMethods<V>::manhattanDistanceTo(Self self, QXObjectBase* rhs) requires(!kVec4) {
  const V& v = Rec<V>(self);
  const V& r = Arg<V>(rhs, "rhs");
  float sum = std::fabs(v.c[0] - r.c[0]);
  for (size_t i = 1; i < N; ++i) sum = sum + std::fabs(v.c[i] - r.c[i]);
  return sum;
}
template <class V>
QXObjectBase* VectorMethods<V>::normalize(Self self) {
  V& v = Rec<V>(self);
  v.c = Normalized(v.c);
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::normalizeSafe(Self self, std::optional<double> epsilon) {
  V& v = Rec<V>(self);
  const float threshold = epsilon ? F(*epsilon) : kNearZero;
  const float length = Length(v.c);
  // The limit is inclusive: (3, 4, 0) with epsilon 5 becomes zero. A NaN length fails the
  // comparison and goes on to the division, so NaN stays visible in the result. With epsilon 0 a
  // vector of length 0 is still caught, and the division by zero avoided.
  if (length <= threshold) {
    v.c = {};
  } else {
    for (float& component : v.c) component = component / length;
  }
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::setLength(Self self, double length) {
  V& v = Rec<V>(self);
  const float current = Length(v.c);
  const float wanted = F(length);
  // A vector without a direction cannot be stretched, so it becomes zero whatever length was asked
  // for.
  if (NearZero(current)) {
    v.c = {};
  } else {
    // (3, 4, 0) set to 10 gives (6, 8, 0); a negative length is accepted and turns the vector
    // round.
    for (float& component : v.c) component = (component / current) * wanted;
  }
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::clampLength(Self self, double min_len, double max_len) {
  V& v = Rec<V>(self);
  const float a = F(min_len), b = F(max_len);
  // The bounds are put in order first, so passing them swapped gives the same result.
  const float lo = MinOf(a, b), hi = a < b ? b : a;
  const float current = Length(v.c);
  // Without a direction the minimum cannot be met; the result is zero even for a positive minimum,
  // and the division by current is avoided.
  if (NearZero(current)) {
    v.c = {};
    return self.object;
  }
  // (3, 4, 0) has length 5. Bounds 1 and 2 give k = 2, scale 0.4 and (1.2, 1.6, 0); bounds 10 and
  // 20 give (6, 8, 0). Within the bounds k equals current and the scale is 1.
  const float k = hi < current ? hi : (lo > current ? lo : current);
  const float scale = k / current;
  for (float& component : v.c) component = component * scale;
  return self.object;
}

// ---- Clamping and extremes

template <class V>
QXObjectBase* VectorMethods<V>::clamp(Self self, QXObjectBase* min_v, QXObjectBase* max_v) {
  V& v = Rec<V>(self);
  const V& lo = Arg<V>(min_v, "minV");
  const V& hi = Arg<V>(max_v, "maxV");
  // The bounds are not put in order here, unlike in clampScalar. The upper one is applied last and
  // wins when they cross: minimum 5 and maximum 2 give 2.
  for (size_t i = 0; i < N; ++i) v.c[i] = MinOf(hi.c[i], MaxOf(lo.c[i], v.c[i]));
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::clampScalar(Self self, double min_val, double max_val) {
  V& v = Rec<V>(self);
  const float a = F(min_val), b = F(max_val);
  // Crossed bounds are swapped, so clampScalar(5, 2) acts as clampScalar(2, 5).
  const float lo = MinOf(a, b), hi = a < b ? b : a;
  for (float& component : v.c) component = MinOf(hi, MaxOf(lo, component));
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::max(Self self, QXObjectBase* rhs) {
  V& v = Rec<V>(self);
  const V& r = Arg<V>(rhs, "rhs");
  for (size_t i = 0; i < N; ++i) v.c[i] = MaxOf(r.c[i], v.c[i]);
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::min(Self self, QXObjectBase* rhs) {
  V& v = Rec<V>(self);
  const V& r = Arg<V>(rhs, "rhs");
  for (size_t i = 0; i < N; ++i) v.c[i] = MinOf(r.c[i], v.c[i]);
  return self.object;
}
template <class V>
double VectorMethods<V>::maxComponent(Self self) {
  const V& v = Rec<V>(self);
  float m = v.c[0];
  for (size_t i = 1; i < N; ++i) m = MaxOf(v.c[i], m);
  return m;
}
template <class V>
double VectorMethods<V>::minComponent(Self self) {
  const V& v = Rec<V>(self);
  float m = v.c[0];
  for (size_t i = 1; i < N; ++i) m = MinOf(v.c[i], m);
  return m;
}

// ---- Products and angles

template <class V>
double VectorMethods<V>::dot(Self self, QXObjectBase* rhs) {
  const V& v = Rec<V>(self);
  return Dot(v.c, Arg<V>(rhs, "rhs").c);
}
template <class V>
QXObjectBase* VectorMethods<V>::CrossInPlace(Self self, QXObjectBase* rhs) requires kVec3 {
  V& v = Rec<V>(self);
  // Cross returns a finished array before the assignment, so the old components are read
  // throughout, even when rhs is the receiver.
  v.c = Cross(v.c, Arg<V>(rhs, "rhs").c);
  return self.object;
}
template <class V>
double VectorMethods<V>::CrossScalar(Self self, QXObjectBase* rhs) requires kVec2 {
  const V& v = Rec<V>(self);
  const V& r = Arg<V>(rhs, "rhs");
  // The z part of the 3D cross product: (1, 0) with (0, 1) gives 1, and the sign flips when the
  // two are exchanged.
  return v.c[0] * r.c[1] - v.c[1] * r.c[0];
}
template <class V>
QXObjectBase* VectorMethods<V>::crossVectors(Self self, QXObjectBase* a, QXObjectBase* b) requires kVec3 {
  const V& va = Arg<V>(a, "a");
  const V& vb = Arg<V>(b, "b");
  Rec<V>(self).c = Cross(va.c, vb.c);
  return self.object;
}
template <class V>
double VectorMethods<V>::angleTo(Self self, QXObjectBase* rhs) requires(!kVec4) {
  const V& v = Rec<V>(self);
  const V& r = Arg<V>(rhs, "rhs");
  const float la = Length(v.c), lb = Length(r.c);
  // An angle to a vector without direction is undefined; 0 is returned and the division avoided.
  if (NearZero(la) || NearZero(lb)) return 0.0;
  float c = Dot(v.c, r.c) / (la * lb);
  // Rounding can push the cosine of parallel vectors just past 1, where acos gives NaN. The result
  // is in radians from 0 to pi.
  if (c < -1.0f) c = -1.0f;
  if (c > 1.0f) c = 1.0f;
  return std::acos(c);
}
template <class V>
double VectorMethods<V>::angle(Self self) requires kVec2 {
  const V& v = Rec<V>(self);
  // Computed in double, unlike the float arithmetic around it, so the result is not rounded to
  // float.
  const double a = std::atan2(static_cast<double>(v.c[1]), static_cast<double>(v.c[0]));
  // Moves the negative half turn up by 2 pi: (0, -1) gives -1.5708 and returns 4.7124. The zero
  // vector gives 0 when its zeros are positive.
  return a < 0.0 ? a + 6.283185307179586 : a;
}

// ---- Interpolation

template <class V>
QXObjectBase* VectorMethods<V>::lerp(Self self, QXObjectBase* rhs, double t) {
  V& v = Rec<V>(self);
  const V& r = Arg<V>(rhs, "rhs");
  // t is not clamped. From 0 to 8, t = 0.25 gives 0 * 0.75 + 8 * 0.25 = 2, and t = 2 runs on to
  // 16. Weighting both ends makes t = 1 land exactly on rhs for finite values.
  const float ft = F(t), rest = 1.0f - ft;
  for (size_t i = 0; i < N; ++i) v.c[i] = v.c[i] * rest + r.c[i] * ft;
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::lerpVectors(Self self, QXObjectBase* a, QXObjectBase* b, double t) {
  const V& va = Arg<V>(a, "a");
  const V& vb = Arg<V>(b, "b");
  V& v = Rec<V>(self);
  const float ft = F(t), rest = 1.0f - ft;
  for (size_t i = 0; i < N; ++i) v.c[i] = va.c[i] * rest + vb.c[i] * ft;
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::barycentric(Self self, QXObjectBase* b, QXObjectBase* c, double u, double v) requires kVec3 {
  V& a = Rec<V>(self);
  const V& vb = Arg<V>(b, "b");
  const V& vc = Arg<V>(c, "c");
  const float fu = F(u), fv = F(v);
  // The receiver is the first corner, with weight 1 - u - v; u belongs to b and v to c. Corners 0,
  // 4 and 8 with u = 0.25 and v = 0.5 give 4 + 1 + 0 = 5. Nothing restricts u and v, so points
  // outside the triangle are possible.
  for (size_t i = 0; i < N; ++i) a.c[i] = fv * (vc.c[i] - a.c[i]) + fu * (vb.c[i] - a.c[i]) + a.c[i];
  return self.object;
}

// ---- Projections and reflections

template <class V>
QXObjectBase* VectorMethods<V>::projectOnVector(Self self, QXObjectBase* rhs) requires(!kVec4) {
  V& v = Rec<V>(self);
  const V& r = Arg<V>(rhs, "rhs");
  const float s = Dot(r.c, r.c);
  typename V::Components out{};
  // s is the squared length, so the near-zero test is met by longer vectors than a test of the
  // length would be. Below it the projection is zero.
  if (!NearZero(s)) {
    // Dividing by the squared length lets rhs have any other length: (3, 4, 0) on (2, 0, 0) has k
    // = 6 / 4 = 1.5 and gives (3, 0, 0).
    const float k = Dot(v.c, r.c) / s;
    for (size_t i = 0; i < N; ++i) out[i] = r.c[i] * k;
  }
  if constexpr (kVec2) return NewMathsObject<V>(out);
  v.c = out;
  return self.object;
}

namespace {
// v minus its part along n; v itself when n is near zero.
Floats<3> Reject(const Floats<3>& v, const Floats<3>& n) {
  const float s = Dot(n, n);
  if (NearZero(s)) return v;
  // n need not be a unit vector: (3, 4, 0) against (0, 2, 0) has k = 8 / 4 = 2 and leaves (3, 0,
  // 0). The early return of v matches projectOnVector's zero, so the two parts still add up to v.
  const float k = Dot(v, n) / s;
  return {v[0] - n[0] * k, v[1] - n[1] * k, v[2] - n[2] * k};
}
}  // namespace

template <class V>
QXObjectBase* VectorMethods<V>::projectOnPlane(Self self, QXObjectBase* normal) requires kVec3 {
  V& v = Rec<V>(self);
  v.c = Reject(v.c, Arg<V>(normal, "normal").c);
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::reject(Self self, QXObjectBase* rhs) requires kVec3 {
  V& v = Rec<V>(self);
  // The same computation as projectOnPlane, with rhs in the part of the plane's normal.
  v.c = Reject(v.c, Arg<V>(rhs, "rhs").c);
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::reflect(Self self, QXObjectBase* normal) requires(!kVec4) {
  V& v = Rec<V>(self);
  // A normalised copy, so the normal may have another length and may even be the receiver. A
  // normal near zero becomes zero, d is then 0 and a finite vector stays unchanged.
  const typename V::Components n = Normalized(Arg<V>(normal, "normal").c);
  const float d = Dot(v.c, n);
  // (1, -1, 0) against the normal (0, 1, 0) has d = -1, so y becomes -1 + 2 = 1 and the result is
  // (1, 1, 0).
  for (size_t i = 0; i < N; ++i) v.c[i] = v.c[i] - (d * n[i] + d * n[i]);
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::refract(Self self, QXObjectBase* normal, double eta) requires(!kVec4) {
  V& v = Rec<V>(self);
  const typename V::Components n = Normalized(Arg<V>(normal, "normal").c);
  // The direction alone is used; the receiver's own length does not survive refraction.
  const typename V::Components in = Normalized(v.c);
  const float e = F(eta);
  const float d = Dot(n, in);
  // By Snell's law k is the squared cosine of the refracted angle, and a negative k means total
  // internal reflection, reported as the zero vector. For (0.8, -0.6, 0), normal (0, 1, 0) and eta
  // 1.5, k is 1 - 2.25 * 0.64 = -0.44.
  const float k = 1.0f - e * e * (1.0f - d * d);
  if (k < 0.0f) {
    v.c = {};
    return self.object;
  }
  // The plus sign suits a normal that faces the incoming direction, so d is negative. With eta 1
  // and d = -0.6, along is -0.6 + 0.6 = 0 and the direction passes through unchanged.
  const float along = e * d + std::sqrt(k);
  for (size_t i = 0; i < N; ++i) v.c[i] = e * in[i] - along * n[i];
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::orthonormalize(Self self, QXObjectBase* reference) requires kVec3 {
  V& v = Rec<V>(self);
  const Floats<3> n = Normalized(Arg<V>(reference, "reference").c);
  // n has length 1 unless Normalized fell back to zero, so this detects a reference that is too
  // short.
  if (NearZero(Length(n))) {
    v.c = {};
    return self.object;
  }
  // With n of unit length no division by its squared length is needed. (3, 4, 0) against (0, 2, 0)
  // has d = 4, w = (3, 0, 0) and the result (1, 0, 0). A vector parallel to the reference leaves w
  // near zero and ends as zero.
  const float d = Dot(v.c, n);
  const Floats<3> w{v.c[0] - n[0] * d, v.c[1] - n[1] * d, v.c[2] - n[2] * d};
  v.c = Normalized(w);
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::rotateAround(Self self, QXObjectBase* center, double angle) requires kVec2 {
  V& v = Rec<V>(self);
  const V& o = Arg<V>(center, "center");
  const float a = F(angle);
  const float s = std::sin(a), c = std::cos(a);
  // The offsets are taken before the write, since both results need both. Turning (3, 1) about (1,
  // 1) by pi/2 has dx = 2 and dy = 0 and gives (1, 3).
  const float dx = v.c[0] - o.c[0], dy = v.c[1] - o.c[1];
  v.c = {(c * dx - s * dy) + o.c[0], (s * dx + c * dy) + o.c[1]};
  return self.object;
}

// ---- Matrix products and rotations

template <class V>
QXObjectBase* VectorMethods<V>::applyMatrix4(Self self, QXObjectBase* matrix) requires(!kVec2) {
  V& v = Rec<V>(self);
  const Floats<16>& m = Arg<ZT3D_Matrix>(matrix, "matrix").c;
  if constexpr (kVec4) {
    Floats<4> out;
    // Vec4 brings its own w, and the result is not divided by it. The rows go to out first because
    // each one reads the old components.
    for (size_t r = 0; r < 4; ++r) out[r] = m[r] * v.c[0] + m[4 + r] * v.c[1] + m[8 + r] * v.c[2] + m[12 + r] * v.c[3];
    v.c = out;
  } else {
    const Floats<4> p = TransformPoint(m, v.c);
    // Vec3 counts as a point with w = 1. When the resulting W is near zero the coordinates are
    // kept undivided, where project gives zero.
    if (NearZero(std::fabs(p[3]))) {
      v.c = {p[0], p[1], p[2]};
    } else {
      v.c = {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
    }
  }
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::applyMatrix3(Self self, QXObjectBase* matrix3) requires(!kVec4) {
  V& v = Rec<V>(self);
  const Floats<9>& m = Arg<ZT3D_Matrix3>(matrix3, "matrix3").c;
  if constexpr (kVec2) {
    // Vec2 is taken as the point (x, y, 1), so elements 6 and 7 act as the translation; the third
    // row is not used and nothing is divided. Vec3 below gets the plain product.
    v.c = {(m[0] * v.c[0] + m[3] * v.c[1]) + m[6], (m[1] * v.c[0] + m[4] * v.c[1]) + m[7]};
  } else {
    v.c = ApplyMatrix3(m, v.c);
  }
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::applyNormalMatrix(Self self, QXObjectBase* matrix3) requires kVec3 {
  V& v = Rec<V>(self);
  // The matrix is applied as given, with no inverse or transpose taken here, so the caller has to
  // pass one already fit for normals. The result has unit length, or is zero.
  v.c = Normalized(ApplyMatrix3(Arg<ZT3D_Matrix3>(matrix3, "matrix3").c, v.c));
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::project(Self self, QXObjectBase* matrix) requires kVec3 {
  V& v = Rec<V>(self);
  const Floats<4> p = TransformPoint(Arg<ZT3D_Matrix>(matrix, "matrix").c, v.c);
  // A W near zero has no finite projection, and the zero vector stands for it.
  if (NearZero(std::fabs(p[3]))) {
    v.c = {};
  } else {
    v.c = {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
  }
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::unproject(Self self, QXObjectBase* matrix) requires kVec3 {
  // The arithmetic is that of project and nothing is inverted, so the argument has to be the
  // matrix that leads back already.
  return project(self, matrix);
}
template <class V>
QXObjectBase* VectorMethods<V>::transformDirection(Self self, QXObjectBase* matrix) requires kVec3 {
  V& v = Rec<V>(self);
  const Floats<16>& m = Arg<ZT3D_Matrix>(matrix, "matrix").c;
  Floats<3> d;
  // The translation enters times 0, so a non-finite translation still spreads NaN.
  for (size_t r = 0; r < 3; ++r) d[r] = m[r] * v.c[0] + m[4 + r] * v.c[1] + m[8 + r] * v.c[2] + m[12 + r] * 0.0f;
  // Scale in the matrix can turn the direction but does not show in its length, which is 1 or,
  // near zero, 0.
  v.c = Normalized(d);
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::applyQuaternion(Self self, QXObjectBase* quaternion) requires kVec3 {
  V& v = Rec<V>(self);
  // Rotate expects a unit quaternion, hence the normalising, which works on a copy and leaves the
  // argument alone. A zero quaternion becomes the identity and the vector keeps its value.
  v.c = Rotate(v.c, NormalizedQuaternion(Arg<ZT3D_Quaternion>(quaternion, "quaternion").c));
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::applyAxisAngle(Self self, QXObjectBase* axis, double angle) requires kVec3 {
  V& v = Rec<V>(self);
  const V& a = Arg<V>(axis, "axis");
  // A quaternion holds the sine and cosine of half the angle.
  const float h = F(angle) * 0.5f;
  const float length = Length(a.c);
  // An axis without direction leaves the vector unrotated.
  if (NearZero(length)) return self.object;
  const float s = std::sin(h);
  // Dividing by the axis length makes q a unit quaternion without a further pass: axis (0, 0, 2)
  // and angle pi/2 give (0, 0, 0.7071, 0.7071).
  const Floats<4> q{a.c[0] / length * s, a.c[1] / length * s, a.c[2] / length * s, std::cos(h)};
  v.c = Rotate(v.c, q);
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::applyEuler(Self self, QXObjectBase* euler) requires kVec3 {
  V& v = Rec<V>(self);
  const ZT3D_Euler& e = Arg<ZT3D_Euler>(euler, "euler");
  // The result goes to Rotate without normalising, so EulerToQuaternion has to deliver unit
  // length. The order matters, as the same three angles in another order are in general another
  // rotation.
  v.c = Rotate(v.c, EulerToQuaternion(e.c[0], e.c[1], e.c[2], e.order));
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::toVec3(Self self) requires kVec4 {
  const V& v = Rec<V>(self);
  // w is dropped, not divided out: (2, 4, 6, 2) gives (2, 4, 6).
  return NewMathsObject<ZT3D_Vec3>({v.c[0], v.c[1], v.c[2]});
}

// ---- Comparisons and queries

template <class V>
bool VectorMethods<V>::equals(Self self, QXObjectBase* rhs) {
  const V& v = Rec<V>(self);
  const V& r = Arg<V>(rhs, "rhs");
  for (size_t i = 0; i < N; ++i) {
    // Compares as floats do: +0 equals -0, and a vector that holds NaN is not equal even to
    // itself.
    if (!(v.c[i] == r.c[i])) return false;
  }
  return true;
}
template <class V>
bool VectorMethods<V>::equalsEpsilon(Self self, QXObjectBase* rhs, std::optional<double> epsilon) {
  const V& v = Rec<V>(self);
  const V& r = Arg<V>(rhs, "rhs");
  // The tolerance is absolute and applies to each component, not to the distance between the
  // vectors.
  const float e = epsilon ? F(*epsilon) : 1e-6f;
  for (size_t i = 0; i < N; ++i) {
    // Written as a negated >= so that a NaN difference counts as unequal. Two equal infinities
    // differ by NaN and fail here, although equals accepts them. A difference of exactly e passes.
    if (!(e >= std::fabs(v.c[i] - r.c[i]))) return false;
  }
  return true;
}
template <class V>
bool VectorMethods<V>::isFinite(Self self) {
  for (float component : Rec<V>(self).c) {
    if (!std::isfinite(component)) return false;
  }
  return true;
}

// ---- Array forms

template <class V>
QXObjectBase* VectorMethods<V>::fromArray(Self self, QXArray* source, std::optional<int32_t> offset) {
  typename V::Components read;
  // The floats go to a local array first, so a read that fails leaves the receiver as it was.
  ReadArrayFloats(source, ArrayOffset(offset), read.data(), N);
  Rec<V>(self).c = read;
  return self.object;
}
template <class V>
QXObjectBase* VectorMethods<V>::fromBufferAttribute(Self self, QXArray* source, int32_t index,
                                                    std::optional<int32_t> stride) {
  // Once the first element's position is known, the read is the same as in fromArray, with N
  // consecutive floats.
  const uint64_t first = BufferAttributeFirst<V>(source, index, stride);
  typename V::Components read;
  ReadArrayFloats(source, first, read.data(), N);
  Rec<V>(self).c = read;
  return self.object;
}
template <class V>
ztval VectorMethods<V>::toArray(Self self, std::optional<QXArray*> target, std::optional<int32_t> offset) {
  // Takes a copy of the components, so filling the target works on values fixed at this point.
  const typename V::Components c = Rec<V>(self).c;
  return FloatsToArray(c.data(), N, target, offset);
}

// The member bodies live in this .cpp, so other files can link to them because of these three
// instantiations. Members whose requires clause fails for a type are skipped, which is how one
// template serves three widths.
template struct VectorMethods<ZT3D_Vec2>;
template struct VectorMethods<ZT3D_Vec3>;
template struct VectorMethods<ZT3D_Vec4>;

}  // namespace zt
