// The ZT3D_Matrix4 bodies and statics, in single precision: each double argument is rounded to float once.
#include "maths3d/matrix4_methods.h"

#include <algorithm>
#include <cmath>

#include "maths3d/matrix_forms.h"
#include "maths3d/matrix_math.h"
#include "maths3d/projections.h"

namespace zt {

namespace {

float F(double v) { return static_cast<float>(v); }

ZT3D_Matrix& Rec(Self self) { return MathsReceiver<ZT3D_Matrix>(self.object); }
// Gives a reference into the argument's record, so callers that overwrite the receiver either copy
// first or finish reading first.
template <class T>
T& Arg(QXObjectBase* object, std::string_view name) {
  return MathsArgument<T>(object, name);
}
// Returns the components by value, so the vector can be written later without disturbing a
// calculation in progress.
Vector3f Vec3Of(QXObjectBase* object, std::string_view name) { return Arg<ZT3D_Vec3>(object, name).c; }

// Every element is replaced in one step after the new value is complete, and the receiver is
// returned for chaining.
QXObjectBase* Store(Self self, ZT3D_Matrix& m, const Matrix4f& value) {
  m.c = value;
  return self.object;
}

Matrix4f RotationX(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  // Written by columns: column 1 is (0, cos, sin, 0), so a positive angle turns y towards z.
  return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}
Matrix4f RotationY(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  // Column 0 is (cos, 0, -sin, 0): a positive angle turns z towards x, and x towards negative z.
  return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}
Matrix4f RotationZ(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  // Column 0 is (cos, sin, 0, 0), so a positive angle turns x towards y.
  return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// The quaternion (qy ⊗ qx) ⊗ qz of three axis rotations, so Z turns first, then X, then Y.
Quaternionf EulerYXZ(const Vector3f& angles) {
  // A unit quaternion holds the sine and cosine of half the angle, in the order x, y, z, w.
  const float hx = angles[0] * 0.5f, hy = angles[1] * 0.5f, hz = angles[2] * 0.5f;
  const Quaternionf qx{std::sin(hx), 0.0f, 0.0f, std::cos(hx)};
  const Quaternionf qy{0.0f, std::sin(hy), 0.0f, std::cos(hy)};
  const Quaternionf qz{0.0f, 0.0f, std::sin(hz), std::cos(hz)};
  // In a product p ⊗ q the rotation q acts first. Swapping the operands changes the sign of the
  // cross-product part and gives a different rotation unless the axes are parallel.
  auto hamilton = [](const Quaternionf& p, const Quaternionf& q) -> Quaternionf {
    return {p[3] * q[0] + q[3] * p[0] + (p[1] * q[2] - p[2] * q[1]),
            p[3] * q[1] + q[3] * p[1] + (p[2] * q[0] - p[0] * q[2]),
            p[3] * q[2] + q[3] * p[2] + (p[0] * q[1] - p[1] * q[0]),
            p[3] * q[3] - p[0] * q[0] - p[1] * q[1] - p[2] * q[2]};
  };
  return GuardedQuaternion(hamilton(hamilton(qy, qx), qz));
}

// The first three rows of column c, without the bottom row; columns 0 to 2 are the basis axes,
// scale included.
Vector3f Column3(const Matrix4f& m, int c) { return {m[4 * c], m[4 * c + 1], m[4 * c + 2]}; }
float LengthSquared(const Vector3f& v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

// The first three entries of M·(x, y, z, w).
Vector3f Apply(const Matrix4f& m, const Vector3f& v, float w) {
  Vector3f out;
  // w weights the translation column: 1 for points, 0 for directions. The fourth entry of the
  // product is not formed.
  for (int r = 0; r < 3; ++r) out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * w;
  return out;
}

// The depth range of coordinateSystem (absent: 2000, -1..1), checked before anything else is read.
bool ZeroToOneDepth(std::optional<int32_t> coordinate_system) {
  const int32_t system = coordinate_system.value_or(2000);
  // Any other value raises a script error. Callers make this check before looking up the receiver,
  // so a bad value leaves the matrix unchanged.
  if (system != 2000 && system != 2001) RaiseScriptError(ErrorKind::Error, kUnsupportedCoordinateSystem);
  return system == 2001;
}

}  // namespace

QXObjectBase* Matrix4Methods::construct() { return NewMathsObject<ZT3D_Matrix>(kIdentity4f); }

// ---- Element access and copies

ztval Matrix4Methods::getElements(Self self) {
  // Storage is by columns while scripts see rows, so the copy is transposed on the way out; the x
  // translation, element 12 in storage, appears at index 3.
  const Matrix4f rows = Transposed<4>(Rec(self).c);
  return FloatsToArray(rows.data(), 16, std::nullopt, std::nullopt);
}
void Matrix4Methods::setElements(Self self, QXArray* v) {
  // The array is read in full before the receiver is written, so an error in reading cannot leave
  // a half-filled matrix.
  const Matrix4f read = ReadRowMajor<4>(v, 0, kSourceArrayNull);
  Rec(self).c = read;
}
QXObjectBase* Matrix4Methods::fromArray(Self self, QXArray* source, std::optional<int32_t> offset) {
  const Matrix4f read = ReadRowMajor<4>(source, ArrayOffset(offset), kSourceArrayNull);
  return Store(self, Rec(self), read);
}
ztval Matrix4Methods::toArray(Self self, std::optional<QXArray*> target, std::optional<int32_t> offset) {
  const Matrix4f rows = Transposed<4>(Rec(self).c);
  // Row-major like getElements, but the script may supply the array and the starting offset.
  return FloatsToArray(rows.data(), 16, target, offset);
}
QXObjectBase* Matrix4Methods::set(Self self, double n11, double n12, double n13, double n14, double n21, double n22,
                                  double n23, double n24, double n31, double n32, double n33, double n34, double n41,
                                  double n42, double n43, double n44) {
  ZT3D_Matrix& m = Rec(self);
  const Matrix4f rows = {F(n11), F(n12), F(n13), F(n14), F(n21), F(n22), F(n23), F(n24),
                         F(n31), F(n32), F(n33), F(n34), F(n41), F(n42), F(n43), F(n44)};
  // The sixteen arguments arrive row by row; transposing puts n14, n24 and n34 into elements 12 to
  // 14, the translation.
  return Store(self, m, Transposed<4>(rows));
}
QXObjectBase* Matrix4Methods::clone(Self self) { return NewMathsObject<ZT3D_Matrix>(Rec(self).c); }
QXObjectBase* Matrix4Methods::copy(Self self, QXObjectBase* src) {
  const Matrix4f from = Arg<ZT3D_Matrix>(src, "src").c;
  return Store(self, Rec(self), from);
}
QXObjectBase* Matrix4Methods::copyPosition(Self self, QXObjectBase* matrix) {
  ZT3D_Matrix& m = Rec(self);
  const ZT3D_Matrix& from = Arg<ZT3D_Matrix>(matrix, "matrix");
  // Copies the whole last column, the bottom-right element included, whereas setPosition forces
  // that element to 1.
  for (size_t i = 12; i < 16; ++i) m.c[i] = from.c[i];
  return self.object;
}
QXObjectBase* Matrix4Methods::setPosition(Self self, QXObjectBase* position) {
  ZT3D_Matrix& m = Rec(self);
  const Vector3f p = Vec3Of(position, "position");
  m.c[12] = p[0];
  m.c[13] = p[1];
  m.c[14] = p[2];
  // Resets the corner along with the position, so a value left there by an earlier projection or
  // multiplyScalar does not remain.
  m.c[15] = 1.0f;
  return self.object;
}
QXObjectBase* Matrix4Methods::setFromMatrix3(Self self, QXObjectBase* source) {
  const ZT3D_Matrix3::Components s = Arg<ZT3D_Matrix3>(source, "source").c;
  ZT3D_Matrix& m = Rec(self);
  // Each three-element column gets a 0 below it, and the last column is (0, 0, 0, 1), so an
  // earlier translation is lost.
  return Store(self, m, {s[0], s[1], s[2], 0, s[3], s[4], s[5], 0, s[6], s[7], s[8], 0, 0, 0, 0, 1});
}
QXObjectBase* Matrix4Methods::identity(Self self) { return Store(self, Rec(self), kIdentity4f); }
QXObjectBase* Matrix4Methods::extractBasis(Self self, QXObjectBase* x_axis, QXObjectBase* y_axis,
                                           QXObjectBase* z_axis) {
  const Matrix4f m = Rec(self).c;
  QXObjectBase* const axes[3] = {x_axis, y_axis, z_axis};
  // The vectors are outputs, overwritten in order; passing one vector twice leaves the later
  // column in it. The axes are not normalised, so makeBasis can rebuild the upper-left 3x3 from
  // them.
  for (int c = 0; c < 3; ++c) MathsReceiver<ZT3D_Vec3>(axes[c]).c = Column3(m, c);
  return self.object;
}
QXObjectBase* Matrix4Methods::getTranslation(Self self) {
  const Matrix4f& m = Rec(self).c;
  return NewMathsObject<ZT3D_Vec3>({m[12], m[13], m[14]});
}

// ---- Arithmetic

namespace {
// Works on storage order for both matrices, where equal indices are equal entries.
template <class Op>
QXObjectBase* Componentwise(Self self, QXObjectBase* rhs, Op op) {
  ZT3D_Matrix& m = Rec(self);
  const Matrix4f r = Arg<ZT3D_Matrix>(rhs, "rhs").c;
  for (size_t i = 0; i < 16; ++i) m.c[i] = op(m.c[i], r[i]);
  return self.object;
}
}  // namespace

QXObjectBase* Matrix4Methods::addComponentwise(Self self, QXObjectBase* rhs) {
  return Componentwise(self, rhs, [](float a, float b) { return a + b; });
}
QXObjectBase* Matrix4Methods::subComponentwise(Self self, QXObjectBase* rhs) {
  return Componentwise(self, rhs, [](float a, float b) { return a - b; });
}
QXObjectBase* Matrix4Methods::mulComponentwise(Self self, QXObjectBase* rhs) {
  return Componentwise(self, rhs, [](float a, float b) { return a * b; });
}
QXObjectBase* Matrix4Methods::multiplyScalar(Self self, double s) {
  ZT3D_Matrix& m = Rec(self);
  // Touches all sixteen elements, including the translation and the corner, unlike scale, which
  // stops before the last column.
  for (float& e : m.c) e *= F(s);
  return self.object;
}
QXObjectBase* Matrix4Methods::multiply(Self self, QXObjectBase* rhs) {
  ZT3D_Matrix& m = Rec(self);
  const Matrix4f r = Arg<ZT3D_Matrix>(rhs, "rhs").c;
  // For column vectors the argument acts first and the old receiver second. The result goes
  // through Store, so the receiver may also be the argument.
  return Store(self, m, Matrix4Product(m.c, r));
}
QXObjectBase* Matrix4Methods::premultiply(Self self, QXObjectBase* lhs) {
  ZT3D_Matrix& m = Rec(self);
  const Matrix4f l = Arg<ZT3D_Matrix>(lhs, "lhs").c;
  // The reverse order of multiply: the argument acts after the old receiver.
  return Store(self, m, Matrix4Product(l, m.c));
}
QXObjectBase* Matrix4Methods::multiplyMatrices(Self self, QXObjectBase* a, QXObjectBase* b) {
  // a and b are copied before the receiver is written, as either may be the same object.
  const Matrix4f ma = Arg<ZT3D_Matrix>(a, "a").c;
  const Matrix4f mb = Arg<ZT3D_Matrix>(b, "b").c;
  ZT3D_Matrix& m = Rec(self);
  return Store(self, m, Matrix4Product(ma, mb));
}
QXObjectBase* Matrix4Methods::transpose(Self self) {
  ZT3D_Matrix& m = Rec(self);
  return Store(self, m, Transposed<4>(m.c));
}
QXObjectBase* Matrix4Methods::invert(Self self) {
  ZT3D_Matrix& m = Rec(self);
  return Store(self, m, Matrix4Inverse(m.c));
}
// Computed in single precision; widening to double for the script adds no accuracy.
double Matrix4Methods::determinant(Self self) { return Matrix4Determinant(Rec(self).c); }

// ---- Queries

bool Matrix4Methods::equals(Self self, QXObjectBase* rhs) {
  const Matrix4f& m = Rec(self).c;
  const Matrix4f& r = Arg<ZT3D_Matrix>(rhs, "rhs").c;
  for (size_t i = 0; i < 16; ++i) {
    // Exact comparison through a negated equality: a NaN anywhere gives false, even against the
    // same object, while 0 and -0 match.
    if (!(m[i] == r[i])) return false;
  }
  return true;
}
bool Matrix4Methods::equalsEpsilon(Self self, QXObjectBase* rhs, std::optional<double> epsilon) {
  const Matrix4f& m = Rec(self).c;
  const Matrix4f& r = Arg<ZT3D_Matrix>(rhs, "rhs").c;
  return WithinEpsilon(m, r, MatrixEpsilon(epsilon));
}
bool Matrix4Methods::isIdentity(Self self, std::optional<double> epsilon) {
  return WithinEpsilon(Rec(self).c, kIdentity4f, MatrixEpsilon(epsilon));
}
double Matrix4Methods::getMaxScaleOnAxis(Self self) {
  const Matrix4f& m = Rec(self).c;
  // Compares squared lengths and takes one root at the end. The translation column is left out: a
  // scale of (2, 3, 1) gives 3 wherever the matrix is positioned.
  return std::sqrt(MaxOf(MaxOf(LengthSquared(Column3(m, 0)), LengthSquared(Column3(m, 1))),
                         LengthSquared(Column3(m, 2))));
}

// ---- Builders

QXObjectBase* Matrix4Methods::makeTranslation(Self self, double x, double y, double z) {
  ZT3D_Matrix& m = Rec(self);
  return Store(self, m, Matrix4Translation(F(x), F(y), F(z)));
}
QXObjectBase* Matrix4Methods::makeRotationX(Self self, double angle_radians) {
  ZT3D_Matrix& m = Rec(self);
  return Store(self, m, RotationX(F(angle_radians)));
}
QXObjectBase* Matrix4Methods::makeRotationY(Self self, double angle_radians) {
  ZT3D_Matrix& m = Rec(self);
  return Store(self, m, RotationY(F(angle_radians)));
}
QXObjectBase* Matrix4Methods::makeRotationZ(Self self, double angle_radians) {
  ZT3D_Matrix& m = Rec(self);
  return Store(self, m, RotationZ(F(angle_radians)));
}
QXObjectBase* Matrix4Methods::makeRotationAxis(Self self, QXObjectBase* axis, double angle_radians) {
  // A copy, so normalising n below leaves the script's axis vector unchanged.
  Vector3f n = Vec3Of(axis, "axis");
  ZT3D_Matrix& m = Rec(self);
  const float length = std::sqrt(LengthSquared(n));
  // A zero (or near-zero) axis names no rotation; a NaN length is neither case and its NaN flows through.
  if (length <= kNearZero) return Store(self, m, kIdentity4f);
  if (length > kNearZero) {
    for (float& v : n) v = v / length;
  }
  const float x = n[0], y = n[1], z = n[2];
  const float c = std::cos(F(angle_radians)), s = std::sin(F(angle_radians));
  // The axis-angle formula: t weights the part along the axis, c and s the part that turns. With
  // axis (0, 0, 1), column 0 becomes (c, s, 0), the same as RotationZ.
  const float t = 1.0f - c;
  return Store(self, m,
               {t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0,  //
                t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0,  //
                t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0,  //
                0, 0, 0, 1});
}
QXObjectBase* Matrix4Methods::makeRotationFromQuaternion(Self self, QXObjectBase* quaternion) {
  const Quaternionf q = Arg<ZT3D_Quaternion>(quaternion, "quaternion").c;
  ZT3D_Matrix& m = Rec(self);
  // The script's quaternion passes through GuardedQuaternion before it becomes a matrix, as in
  // rotateQuat.
  return Store(self, m, Matrix4FromQuaternion(GuardedQuaternion(q)));
}
QXObjectBase* Matrix4Methods::makeRotationFromEuler(Self self, QXObjectBase* euler) {
  const ZT3D_Euler& e = Arg<ZT3D_Euler>(euler, "euler");
  // The Euler object carries its own rotation order, which goes along with the angles; rotateEuler
  // takes a plain vector and uses one fixed order instead.
  const Quaternionf q = EulerToQuaternion(e.c[0], e.c[1], e.c[2], e.order);
  ZT3D_Matrix& m = Rec(self);
  return Store(self, m, Matrix4FromQuaternion(q));
}
QXObjectBase* Matrix4Methods::makeScale(Self self, double x, double y, double z) {
  ZT3D_Matrix& m = Rec(self);
  const float s[3] = {F(x), F(y), F(z)};
  Matrix4f out = kIdentity4f;
  // A product with the identity: the off-diagonal entries of column j are 0 × the j-th scale.
  for (int c = 0; c < 3; ++c) {
    // The product is not always plain 0: a negative scale leaves -0, and an infinite or NaN scale
    // puts NaN in the column's other rows.
    for (int r = 0; r < 4; ++r) out[4 * c + r] = r == c ? s[c] : 0.0f * s[c];
  }
  return Store(self, m, out);
}
QXObjectBase* Matrix4Methods::makeShear(Self self, double xy, double xz, double yx, double yz, double zx,
                                        double zy) {
  ZT3D_Matrix& m = Rec(self);
  // Each argument adds a share of one coordinate to another, the first letter naming the row
  // changed: xy = 2 takes (1, 1, 0) to (3, 1, 0).
  const Matrix4f rows = {1, F(xy), F(xz), 0, F(yx), 1, F(yz), 0, F(zx), F(zy), 1, 0, 0, 0, 0, 1};
  return Store(self, m, Transposed<4>(rows));
}
QXObjectBase* Matrix4Methods::makeBasis(Self self, QXObjectBase* x_axis, QXObjectBase* y_axis, QXObjectBase* z_axis) {
  const Vector3f x = Vec3Of(x_axis, "xAxis");
  const Vector3f y = Vec3Of(y_axis, "yAxis");
  const Vector3f z = Vec3Of(z_axis, "zAxis");
  ZT3D_Matrix& m = Rec(self);
  // The axes become columns 0 to 2 exactly as given, neither normalised nor made perpendicular,
  // and the translation is cleared.
  return Store(self, m, {x[0], x[1], x[2], 0, y[0], y[1], y[2], 0, z[0], z[1], z[2], 0, 0, 0, 0, 1});
}
QXObjectBase* Matrix4Methods::makePerspective(Self self, double left, double right, double top, double bottom,
                                              double near_plane, double far_plane,
                                              std::optional<int32_t> coordinate_system,
                                              std::optional<bool> reversed_depth) {
  const bool zero_to_one = ZeroToOneDepth(coordinate_system);
  ZT3D_Matrix& m = Rec(self);
  const bool reversed = reversed_depth.value_or(false);
  // Reversed depth is obtained by swapping the planes, so FrustumMatrix needs no flag for it: near
  // 0.1 and far 100 are passed as n = 100 and f = 0.1.
  const float n = F(reversed ? far_plane : near_plane), f = F(reversed ? near_plane : far_plane);
  return Store(self, m, FrustumMatrix(F(left), F(right), F(top), F(bottom), n, f, zero_to_one));
}
QXObjectBase* Matrix4Methods::makeOrthographic(Self self, double left, double right, double top, double bottom,
                                               double near_plane, double far_plane,
                                               std::optional<int32_t> coordinate_system,
                                               std::optional<bool> reversed_depth) {
  const bool zero_to_one = ZeroToOneDepth(coordinate_system);
  ZT3D_Matrix& m = Rec(self);
  const bool reversed = reversed_depth.value_or(false);
  // The same swap of planes as in makePerspective.
  const float n = F(reversed ? far_plane : near_plane), f = F(reversed ? near_plane : far_plane);
  return Store(self, m, OrthographicBoxMatrix(F(left), F(right), F(top), F(bottom), n, f, zero_to_one));
}
QXObjectBase* Matrix4Methods::lookAt(Self self, QXObjectBase* eye, QXObjectBase* target, QXObjectBase* up) {
  // All three vectors are read by value before the receiver is looked up and written.
  const Vector3f e = Vec3Of(eye, "eye");
  const Vector3f t = Vec3Of(target, "target");
  const Vector3f u = Vec3Of(up, "up");
  ZT3D_Matrix& m = Rec(self);
  return Store(self, m, LookAtMatrix(e, t, u));
}
QXObjectBase* Matrix4Methods::compose(Self self, QXObjectBase* translation, QXObjectBase* rotation,
                                      QXObjectBase* scale) {
  const Vector3f t = Vec3Of(translation, "translation");
  const Quaternionf q = Arg<ZT3D_Quaternion>(rotation, "rotation").c;
  const Vector3f s = Vec3Of(scale, "scale");
  ZT3D_Matrix& m = Rec(self);
  return Store(self, m, Matrix4Compose(t, q, s));
}

// ---- Transforms applied on the right

QXObjectBase* Matrix4Methods::rotateX(Self self, double angle_radians) {
  ZT3D_Matrix& m = Rec(self);
  // Multiplying on the right makes the turn act before the existing transform, so it is about the
  // matrix's own x axis and leaves the translation column as it was.
  return Store(self, m, Matrix4Product(m.c, RotationX(F(angle_radians))));
}
QXObjectBase* Matrix4Methods::rotateY(Self self, double angle_radians) {
  ZT3D_Matrix& m = Rec(self);
  return Store(self, m, Matrix4Product(m.c, RotationY(F(angle_radians))));
}
QXObjectBase* Matrix4Methods::rotateZ(Self self, double angle_radians) {
  ZT3D_Matrix& m = Rec(self);
  return Store(self, m, Matrix4Product(m.c, RotationZ(F(angle_radians))));
}
QXObjectBase* Matrix4Methods::rotateQuat(Self self, QXObjectBase* rotation) {
  ZT3D_Matrix& m = Rec(self);
  const Quaternionf q = Arg<ZT3D_Quaternion>(rotation, "rotation").c;
  return Store(self, m, Matrix4Product(m.c, Matrix4FromQuaternion(GuardedQuaternion(q))));
}
QXObjectBase* Matrix4Methods::rotateEuler(Self self, QXObjectBase* euler_radians) {
  ZT3D_Matrix& m = Rec(self);
  const Vector3f angles = Vec3Of(euler_radians, "eulerRadians");
  // The vector holds angles about x, y and z in radians, applied in EulerYXZ's fixed order.
  return Store(self, m, Matrix4Product(m.c, Matrix4FromQuaternion(EulerYXZ(angles))));
}
QXObjectBase* Matrix4Methods::scale(Self self, double s) {
  ZT3D_Matrix& m = Rec(self);
  // Elements 0 to 11 are columns 0 to 2, so this equals multiplying on the right by a uniform
  // scale; the translation in the last column keeps its value.
  for (size_t i = 0; i < 12; ++i) m.c[i] *= F(s);
  return self.object;
}
QXObjectBase* Matrix4Methods::scaleComponentwise(Self self, QXObjectBase* scale) {
  ZT3D_Matrix& m = Rec(self);
  const Vector3f s = Vec3Of(scale, "scale");
  for (int c = 0; c < 3; ++c) {
    // Column c takes the factor of axis c, bottom row included, the same as multiplying on the
    // right by a diagonal matrix.
    for (int r = 0; r < 4; ++r) m.c[4 * c + r] *= s[c];
  }
  return self.object;
}
QXObjectBase* Matrix4Methods::translate(Self self, QXObjectBase* translation) {
  ZT3D_Matrix& m = Rec(self);
  const Vector3f t = Vec3Of(translation, "translation");
  // Moves along the matrix's own axes: after a uniform scale by 2, translating by (3, 0, 0) adds 6
  // to element 12. Updating in place works because each row reads only columns 0 to 2, which stay
  // unchanged, and its own old last entry.
  for (int r = 0; r < 4; ++r) m.c[12 + r] = t[0] * m.c[r] + t[1] * m.c[4 + r] + t[2] * m.c[8 + r] + m.c[12 + r];
  return self.object;
}

// ---- Applying the matrix

QXObjectBase* Matrix4Methods::transformPoint(Self self, QXObjectBase* point) {
  const Matrix4f& m = Rec(self).c;
  // The w of 1 brings in the translation. There is no division by the resulting w, so with a
  // projection matrix the result is the value before that division.
  return NewMathsObject<ZT3D_Vec3>(Apply(m, Vec3Of(point, "Point"), 1.0f));
}
QXObjectBase* Matrix4Methods::transformVector(Self self, QXObjectBase* vector) {
  const Matrix4f& m = Rec(self).c;
  // The w of 0 leaves the translation out; scale still changes the length.
  return NewMathsObject<ZT3D_Vec3>(Apply(m, Vec3Of(vector, "Vector"), 0.0f));
}
QXObjectBase* Matrix4Methods::transformDirection(Self self, QXObjectBase* direction) {
  const Matrix4f& m = Rec(self).c;
  const Vector3f v = Apply(m, Vec3Of(direction, "Direction"), 0.0f);
  const float length = std::sqrt(LengthSquared(v));
  // Negated so that a NaN length also ends here with a zero vector, unlike makeRotationAxis, which
  // lets NaN through. It also avoids dividing by a length near zero.
  if (!(length > kNearZero)) return NewMathsObject<ZT3D_Vec3>({0.0f, 0.0f, 0.0f});
  return NewMathsObject<ZT3D_Vec3>({v[0] / length, v[1] / length, v[2] / length});
}

// ---- Splitting

QXObjectBase* Matrix4Methods::decompose(Self self, QXObjectBase* position, QXObjectBase* quaternion,
                                        QXObjectBase* scale) {
  // The split is finished before any output is written. Outputs are filled in the order position,
  // quaternion, scale, so one vector passed for both position and scale ends up holding the scale.
  const Matrix4Parts parts = Matrix4Decompose(Rec(self).c);
  MathsReceiver<ZT3D_Vec3>(position).c = parts.translation;
  MathsReceiver<ZT3D_Quaternion>(quaternion).c = parts.rotation;
  MathsReceiver<ZT3D_Vec3>(scale).c = parts.scale;
  return self.object;
}
QXObjectBase* Matrix4Methods::getRotation(Self self) {
  // Runs the full split and keeps one part, so a script that needs several parts saves work by
  // calling decompose.
  return NewMathsObject<ZT3D_Quaternion>(Matrix4Decompose(Rec(self).c).rotation);
}
QXObjectBase* Matrix4Methods::getScale(Self self) {
  return NewMathsObject<ZT3D_Vec3>(Matrix4Decompose(Rec(self).c).scale);
}
QXObjectBase* Matrix4Methods::toEuler(Self self) {
  const Quaternionf q = Matrix4Decompose(Rec(self).c).rotation;
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  constexpr float kEpsilon = 1.1920929e-7f;
  // Both atan2 arguments shrink to 0 together when yaw is a quarter turn either way; the angle
  // would then come from rounding noise.
  auto both_small = [](float a, float b) { return std::fabs(a) <= kEpsilon && std::fabs(b) <= kEpsilon; };
  const float roll_a = w * w + x * x - y * y - z * z, roll_b = 2.0f * (x * y + w * z);
  // In that case pitch and roll turn about the same line and only their combination is known, so
  // roll is fixed at 0 and pitch carries the whole turn.
  const float roll = both_small(roll_a, roll_b) ? 0.0f : std::atan2(roll_b, roll_a);
  // Rounding can push the value just past 1, where asin would give NaN; clamping yields a quarter
  // turn instead.
  const float yaw = std::asin(std::clamp(-2.0f * (x * z - w * y), -1.0f, 1.0f));
  const float pitch_a = w * w - x * x - y * y + z * z, pitch_b = 2.0f * (y * z + w * x);
  // With roll taken as 0, x and w are in the ratio of the sine and cosine of half the pitch, so
  // doubling their atan2 recovers it.
  const float pitch = both_small(pitch_a, pitch_b) ? 2.0f * std::atan2(x, w) : std::atan2(pitch_b, pitch_a);
  // Angles about x, y and z in radians. They rebuild the rotation when x turns first, then y, then
  // z, which is not the order rotateEuler uses.
  return NewMathsObject<ZT3D_Vec3>({pitch, yaw, roll});
}
QXObjectBase* Matrix4Methods::extractRotation(Self self, QXObjectBase* matrix) {
  const Matrix4f from = Arg<ZT3D_Matrix>(matrix, "matrix").c;
  ZT3D_Matrix& m = Rec(self);
  Matrix4f out = kIdentity4f;
  for (int c = 0; c < 3; ++c) {
    const Vector3f column = Column3(from, c);
    const float length = std::sqrt(LengthSquared(column));
    // Divides the scale out of each axis: (0, 3, 4) becomes (0, 0.6, 0.8). A column of near-zero
    // or NaN length becomes all zeros, not an identity axis. A mirrored axis stays mirrored, since
    // only its length is removed.
    for (int r = 0; r < 3; ++r) out[4 * c + r] = length > kNearZero ? column[r] / length : 0.0f;
  }
  // Only the turned axes are kept; the translation and bottom row come from the identity.
  return Store(self, m, out);
}

// ---- Statics

QXObjectBase* Matrix4Statics::identity() { return NewMathsObject<ZT3D_Matrix>(kIdentity4f); }
QXObjectBase* Matrix4Statics::lookAt(QXObjectBase* from, QXObjectBase* to, QXObjectBase* up) {
  const Vector3f e = Vec3Of(from, "from");
  const Vector3f t = Vec3Of(to, "to");
  const Vector3f u = Vec3Of(up, "up");
  // Shares LookAtMatrix with the method of the same name, but returns a new matrix where the
  // method overwrites its receiver.
  return NewMathsObject<ZT3D_Matrix>(LookAtMatrix(e, t, u));
}
QXObjectBase* Matrix4Statics::perspective(double fov_y, double aspect, double near_plane, double far_plane) {
  return NewMathsObject<ZT3D_Matrix>(PerspectiveMatrix(F(fov_y), F(aspect), F(near_plane), F(far_plane)));
}
QXObjectBase* Matrix4Statics::perspectiveFov(double fov_y, double width, double height, double near_plane,
                                             double far_plane) {
  // Takes a width and height where perspective takes their ratio ready-made.
  return NewMathsObject<ZT3D_Matrix>(
      PerspectiveFovMatrix(F(fov_y), F(width), F(height), F(near_plane), F(far_plane)));
}
QXObjectBase* Matrix4Statics::orthographic(double width, double height, double near_plane, double far_plane) {
  return NewMathsObject<ZT3D_Matrix>(OrthographicMatrix(F(width), F(height), F(near_plane), F(far_plane)));
}

}  // namespace zt
