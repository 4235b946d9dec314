// The ZT3D_Matrix2 bodies, in single precision: each double argument is rounded to float once.
#include "maths3d/matrix2_methods.h"

#include <cmath>

#include "maths3d/matrix_forms.h"

namespace zt {

namespace {

using M2 = ZT3D_Matrix2::Components;
// The identity is symmetric, so the same constant serves as row-major defaults in construct and as
// column-major storage in identity and isIdentity.
constexpr M2 kIdentity2 = IdentityOf<2>();

float F(double v) { return static_cast<float>(v); }
// The reference reaches into the receiver's own record: a write through it changes the object the
// script holds.
ZT3D_Matrix2& Rec(Self self) { return MathsReceiver<ZT3D_Matrix2>(self.object); }
// Returns a reference, not a copy. When the script passes the receiver as its own argument, it
// aliases the matrix being written, so results must be finished before they are stored.
const M2& Arg2(QXObjectBase* object, std::string_view name) { return MathsArgument<ZT3D_Matrix2>(object, name).c; }
// Replaces all four elements at once and hands back the receiver, which lets scripts chain calls.
QXObjectBase* Store(Self self, ZT3D_Matrix2& m, const M2& value) {
  m.c = value;
  return self.object;
}

// A·B: column j is A's column 0 × B(0, j) + A's column 1 × B(1, j).
M2 Product(const M2& a, const M2& b) {
  // For rows (1 2), (3 4) times rows (5 6), (7 8), a is {1, 3, 2, 4} and b is {5, 7, 6, 8}; the
  // result {19, 43, 22, 50} has rows (19 22), (43 50).
  return {a[0] * b[0] + a[2] * b[1], a[1] * b[0] + a[3] * b[1], a[0] * b[2] + a[2] * b[3], a[1] * b[2] + a[3] * b[3]};
}
// m[2] is row 0, column 1, because storage is by columns. Rows (1 2), (3 4) give 1·4 - 2·3 = -2.
float Determinant(const M2& m) { return m[0] * m[3] - m[2] * m[1]; }

// Both operands are in column-major storage, so equal indices name equal entries and no
// transposition is needed.
template <class Op>
QXObjectBase* Componentwise(Self self, QXObjectBase* rhs, Op op) {
  ZT3D_Matrix2& m = Rec(self);
  const M2 r = Arg2(rhs, "rhs");
  for (size_t i = 0; i < 4; ++i) m.c[i] = op(m.c[i], r[i]);
  return self.object;
}

}  // namespace

QXObjectBase* Matrix2Methods::construct(std::optional<double> n11, std::optional<double> n12,
                                        std::optional<double> n21, std::optional<double> n22) {
  // Arguments are gathered in row-major order over the identity, then transposed into storage.
  // With only n11 = 1 and n12 = 2 given, rows is {1, 2, 0, 1} and the stored form {1, 0, 2, 1}.
  const std::optional<double> given[4] = {n11, n12, n21, n22};
  M2 rows = kIdentity2;
  for (size_t i = 0; i < 4; ++i) {
    if (given[i]) rows[i] = F(*given[i]);
  }
  return NewMathsObject<ZT3D_Matrix2>(Transposed<2>(rows));
}

ztval Matrix2Methods::getElements(Self self) {
  // The array is filled from a transposed local copy, so later writes to it do not reach the
  // matrix.
  const M2 rows = Transposed<2>(Rec(self).c);
  return FloatsToArray(rows.data(), 4, std::nullopt, std::nullopt);
}
void Matrix2Methods::setElements(Self self, QXArray* v) {
  // The whole source is read before the receiver is touched; an error raised while reading leaves
  // the matrix as it was.
  const M2 read = ReadRowMajor<2>(v, 0, kMatrix2RawArrayNull);
  Rec(self).c = read;
}
QXObjectBase* Matrix2Methods::set(Self self, double n11, double n12, double n21, double n22) {
  ZT3D_Matrix2& m = Rec(self);
  return Store(self, m, Transposed<2>({F(n11), F(n12), F(n21), F(n22)}));
}
QXObjectBase* Matrix2Methods::identity(Self self) { return Store(self, Rec(self), kIdentity2); }
QXObjectBase* Matrix2Methods::fromArray(Self self, QXArray* source, std::optional<int32_t> offset) {
  const M2 read = ReadRowMajor<2>(source, ArrayOffset(offset), kSourceArrayNull);
  return Store(self, Rec(self), read);
}
QXObjectBase* Matrix2Methods::clone(Self self) { return NewMathsObject<ZT3D_Matrix2>(Rec(self).c); }
QXObjectBase* Matrix2Methods::copy(Self self, QXObjectBase* src) {
  const M2 from = Arg2(src, "src");
  return Store(self, Rec(self), from);
}
double Matrix2Methods::determinant(Self self) { return Determinant(Rec(self).c); }
bool Matrix2Methods::equals(Self self, QXObjectBase* rhs) {
  const M2& m = Rec(self).c;
  const M2& r = Arg2(rhs, "rhs");
  // Exact comparison: 0 equals -0, and a matrix holding a NaN is not even equal to itself.
  return m[0] == r[0] && m[1] == r[1] && m[2] == r[2] && m[3] == r[3];
}
bool Matrix2Methods::equalsEpsilon(Self self, QXObjectBase* rhs, std::optional<double> epsilon) {
  const M2& m = Rec(self).c;
  return WithinEpsilon(m, Arg2(rhs, "rhs"), MatrixEpsilon(epsilon));
}
bool Matrix2Methods::isIdentity(Self self, std::optional<double> epsilon) {
  return WithinEpsilon(Rec(self).c, kIdentity2, MatrixEpsilon(epsilon));
}
QXObjectBase* Matrix2Methods::invert(Self self) {
  ZT3D_Matrix2& m = Rec(self);
  const float det = Determinant(m.c);
  // The test is absolute, so a small uniform scale counts as singular too: 0.00005 on both axes
  // has determinant 2.5e-9 and gives zeros. A NaN determinant fails the test and turns every entry
  // into NaN.
  if (std::fabs(det) <= kNearZero) return Store(self, m, {});
  const float inverse = 1.0f / det;
  // Swaps the diagonal and negates the other two entries. Storage {1, 3, 2, 4} with determinant -2
  // becomes {-2, 1.5, 1, -0.5}.
  return Store(self, m, {m.c[3] * inverse, -m.c[1] * inverse, -m.c[2] * inverse, m.c[0] * inverse});
}
QXObjectBase* Matrix2Methods::transpose(Self self) {
  ZT3D_Matrix2& m = Rec(self);
  return Store(self, m, Transposed<2>(m.c));
}
ztval Matrix2Methods::toArray(Self self, std::optional<QXArray*> target, std::optional<int32_t> offset) {
  const M2 rows = Transposed<2>(Rec(self).c);
  return FloatsToArray(rows.data(), 4, target, offset);
}
QXObjectBase* Matrix2Methods::multiply(Self self, QXObjectBase* rhs) {
  ZT3D_Matrix2& m = Rec(self);
  // The product is complete before Store writes, so multiplying a matrix by itself works. For
  // column vectors rhs acts first, then the old receiver.
  return Store(self, m, Product(m.c, Arg2(rhs, "rhs")));
}
QXObjectBase* Matrix2Methods::premultiply(Self self, QXObjectBase* lhs) {
  ZT3D_Matrix2& m = Rec(self);
  return Store(self, m, Product(Arg2(lhs, "lhs"), m.c));
}
QXObjectBase* Matrix2Methods::multiplyMatrices(Self self, QXObjectBase* a, QXObjectBase* b) {
  // Both operands are copied before the receiver is overwritten, since either may be the receiver.
  const M2 ma = Arg2(a, "a");
  const M2 mb = Arg2(b, "b");
  return Store(self, Rec(self), Product(ma, mb));
}
QXObjectBase* Matrix2Methods::multiplyScalar(Self self, double s) {
  ZT3D_Matrix2& m = Rec(self);
  for (float& e : m.c) e *= F(s);
  return self.object;
}
QXObjectBase* Matrix2Methods::addComponentwise(Self self, QXObjectBase* rhs) {
  return Componentwise(self, rhs, [](float a, float b) { return a + b; });
}
QXObjectBase* Matrix2Methods::subComponentwise(Self self, QXObjectBase* rhs) {
  return Componentwise(self, rhs, [](float a, float b) { return a - b; });
}
QXObjectBase* Matrix2Methods::mulComponentwise(Self self, QXObjectBase* rhs) {
  return Componentwise(self, rhs, [](float a, float b) { return a * b; });
}
QXObjectBase* Matrix2Methods::makeRotation(Self self, double theta_radians) {
  ZT3D_Matrix2& m = Rec(self);
  const float c = std::cos(F(theta_radians)), s = std::sin(F(theta_radians));
  // Column 0 is (cos, sin), so a quarter turn takes (1, 0) to (0, 1).
  return Store(self, m, {c, s, -s, c});
}
QXObjectBase* Matrix2Methods::rotate(Self self, double theta_radians) {
  ZT3D_Matrix2& m = Rec(self);
  const float c = std::cos(F(theta_radians)), s = std::sin(F(theta_radians));
  return Store(self, m, Product(m.c, {c, s, -s, c}));
}
QXObjectBase* Matrix2Methods::makeScale(Self self, double x, double y) {
  ZT3D_Matrix2& m = Rec(self);
  return Store(self, m, {F(x), 0, 0, F(y)});
}
QXObjectBase* Matrix2Methods::scale(Self self, double sx, double sy) {
  ZT3D_Matrix2& m = Rec(self);
  // Multiplying on the right scales column 0 by sx and column 1 by sy, so the scale acts before
  // the existing map.
  return Store(self, m, Product(m.c, {F(sx), 0, 0, F(sy)}));
}
QXObjectBase* Matrix2Methods::transformVector(Self self, QXObjectBase* vector) {
  const M2& m = Rec(self).c;
  const ZT3D_Vec2::Components v = MathsArgument<ZT3D_Vec2>(vector, "vector").c;
  return NewMathsObject<ZT3D_Vec2>({m[0] * v[0] + m[2] * v[1], m[1] * v[0] + m[3] * v[1]});
}
QXObjectBase* Matrix2Methods::setFromMatrix3(Self self, QXObjectBase* source) {
  const ZT3D_Matrix3::Components s = MathsArgument<ZT3D_Matrix3>(source, "source").c;
  // Keeps the upper-left 2x2. A Matrix3 column is three elements long, so column 1 starts at 3.
  return Store(self, Rec(self), {s[0], s[1], s[3], s[4]});
}
QXObjectBase* Matrix2Methods::setFromMatrix4(Self self, QXObjectBase* source) {
  const ZT3D_Matrix::Components s = MathsArgument<ZT3D_Matrix>(source, "source").c;
  // Here a column is four elements long, so column 1 starts at 4.
  return Store(self, Rec(self), {s[0], s[1], s[4], s[5]});
}

}  // namespace zt
