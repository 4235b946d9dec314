// The ZT3D_Matrix3 bodies, in single precision: each double argument is rounded to float once.
#include "maths3d/matrix3_methods.h"

#include <cmath>

#include "maths3d/matrix_forms.h"

namespace zt {

namespace {

using M3 = ZT3D_Matrix3::Components;
// Symmetric, hence usable both as row-major defaults and as storage.
constexpr M3 kIdentity3 = IdentityOf<3>();

float F(double v) { return static_cast<float>(v); }
ZT3D_Matrix3& Rec(Self self) { return MathsReceiver<ZT3D_Matrix3>(self.object); }
// May refer to the receiver's own elements when a script passes the same object twice; Product
// therefore builds its result apart from its operands.
const M3& Arg3(QXObjectBase* object, std::string_view name) { return MathsArgument<ZT3D_Matrix3>(object, name).c; }
QXObjectBase* Store(Self self, ZT3D_Matrix3& m, const M3& value) {
  m.c = value;
  return self.object;
}

// A·B: column j is A's column 0 × B(0, j) + A's column 1 × B(1, j) + A's column 2 × B(2, j), every term
// evaluated.
M3 Product(const M3& a, const M3& b) {
  M3 out;
  for (int j = 0; j < 3; ++j) {
    // out[3 * j + r] is row r of a times column j of b. Writing to out rather than to an operand
    // keeps later sums from reading entries already replaced.
    for (int r = 0; r < 3; ++r) out[3 * j + r] = a[r] * b[3 * j] + a[3 + r] * b[3 * j + 1] + a[6 + r] * b[3 * j + 2];
  }
  return out;
}

// Cofactor expansion along row 0.
float Determinant(const M3& m) {
  // The middle term is the minor of row 0, column 1 with its minus sign in front; m[3] and m[6]
  // are row 0's entries in columns 1 and 2.
  return m[0] * (m[4] * m[8] - m[7] * m[5]) - m[3] * (m[8] * m[1] - m[7] * m[2]) + m[6] * (m[1] * m[5] - m[4] * m[2]);
}

// The cofactor of row r, column c: the signed determinant of the 2x2 left without that row and column.
float Cofactor(const M3& m, int r, int c) {
  // r1 < r2 are the two rows left after striking r, and c1 < c2 likewise for columns: striking 0
  // leaves 1 and 2, striking 1 leaves 0 and 2, striking 2 leaves 0 and 1. The ascending order
  // matters, as swapping a pair would flip the minor's sign.
  const int r1 = r == 0 ? 1 : 0, r2 = r == 2 ? 1 : 2;
  const int c1 = c == 0 ? 1 : 0, c2 = c == 2 ? 1 : 2;
  const float minor = m[3 * c1 + r1] * m[3 * c2 + r2] - m[3 * c2 + r1] * m[3 * c1 + r2];
  // Checkerboard signs: row 0, column 1 has an odd sum and is negated, row 1, column 1 is not.
  return (r + c) % 2 == 0 ? minor : -minor;
}

// The cofactors times 1/det, at the transposed place for the inverse or in place for the normal matrix;
// zero when |det| ≤ 1e-8.
M3 ScaledCofactors(const M3& m, bool transposed) {
  const float det = Determinant(m);
  // A NaN determinant is not caught here; it passes on and makes all nine results NaN.
  if (std::fabs(det) <= kNearZero) return {};
  const float inverse = 1.0f / det;
  M3 out;
  for (int r = 0; r < 3; ++r) {
    // Entry (r, c) of the inverse needs the cofactor of (c, r); leaving the indices unswapped
    // gives the inverse's transpose. For a diagonal (2, 4, 1), the first entry is cofactor 4 times
    // 1/8, which is 0.5.
    for (int c = 0; c < 3; ++c) out[3 * c + r] = (transposed ? Cofactor(m, c, r) : Cofactor(m, r, c)) * inverse;
  }
  return out;
}

// The 2D transforms of rotate, scale and translate, as matrices the receiver is multiplied by.
M3 Rotation2D(float theta) {
  const float c = std::cos(theta), s = std::sin(theta);
  // Column 0 is (cos, sin, 0), so a positive angle turns the x axis towards the y axis. The last
  // row and column stay those of the identity and leave translation alone.
  return {c, s, 0, -s, c, 0, 0, 0, 1};
}

template <class Op>
QXObjectBase* Componentwise(Self self, QXObjectBase* rhs, Op op) {
  ZT3D_Matrix3& m = Rec(self);
  const M3 r = Arg3(rhs, "rhs");
  for (size_t i = 0; i < 9; ++i) m.c[i] = op(m.c[i], r[i]);
  return self.object;
}

// Left squared so that getMaxScaleOnAxis can compare three columns and take a single root.
float ColumnLengthSquared(const M3& m, int c) {
  return m[3 * c] * m[3 * c] + m[3 * c + 1] * m[3 * c + 1] + m[3 * c + 2] * m[3 * c + 2];
}

}  // namespace

QXObjectBase* Matrix3Methods::construct(std::optional<double> n11, std::optional<double> n12,
                                        std::optional<double> n13, std::optional<double> n21,
                                        std::optional<double> n22, std::optional<double> n23,
                                        std::optional<double> n31, std::optional<double> n32,
                                        std::optional<double> n33) {
  // Row-major arguments laid over the identity. If only n13 = 5 is given, rows[2] is 5, and the
  // transposition moves it to element 6, the x translation.
  const std::optional<double> given[9] = {n11, n12, n13, n21, n22, n23, n31, n32, n33};
  M3 rows = kIdentity3;
  for (size_t i = 0; i < 9; ++i) {
    if (given[i]) rows[i] = F(*given[i]);
  }
  return NewMathsObject<ZT3D_Matrix3>(Transposed<3>(rows));
}

ztval Matrix3Methods::getElements(Self self) {
  const M3 rows = Transposed<3>(Rec(self).c);
  return FloatsToArray(rows.data(), 9, std::nullopt, std::nullopt);
}
void Matrix3Methods::setElements(Self self, QXArray* v) {
  // Reading comes first, so a failed read leaves the receiver unchanged.
  const M3 read = ReadRowMajor<3>(v, 0, kMatrix3RawArrayNull);
  Rec(self).c = read;
}
QXObjectBase* Matrix3Methods::set(Self self, double n11, double n12, double n13, double n21, double n22, double n23,
                                  double n31, double n32, double n33) {
  ZT3D_Matrix3& m = Rec(self);
  return Store(self, m, Transposed<3>({F(n11), F(n12), F(n13), F(n21), F(n22), F(n23), F(n31), F(n32), F(n33)}));
}
QXObjectBase* Matrix3Methods::identity(Self self) { return Store(self, Rec(self), kIdentity3); }
QXObjectBase* Matrix3Methods::clone(Self self) { return NewMathsObject<ZT3D_Matrix3>(Rec(self).c); }
QXObjectBase* Matrix3Methods::copy(Self self, QXObjectBase* src) {
  const M3 from = Arg3(src, "src");
  return Store(self, Rec(self), from);
}
QXObjectBase* Matrix3Methods::setFromMatrix3(Self self, QXObjectBase* source) {
  const M3 from = Arg3(source, "source");
  return Store(self, Rec(self), from);
}
QXObjectBase* Matrix3Methods::setFromMatrix4(Self self, QXObjectBase* matrix) {
  const ZT3D_Matrix::Components s = MathsArgument<ZT3D_Matrix>(matrix, "matrix").c;
  // Takes the upper-left 3x3 of a matrix with four-element columns; elements 3, 7 and 11 are its
  // bottom row and 12 to 15 its last column, all dropped.
  return Store(self, Rec(self), {s[0], s[1], s[2], s[4], s[5], s[6], s[8], s[9], s[10]});
}
double Matrix3Methods::determinant(Self self) { return Determinant(Rec(self).c); }
bool Matrix3Methods::equals(Self self, QXObjectBase* rhs) {
  const M3& m = Rec(self).c;
  const M3& r = Arg3(rhs, "rhs");
  for (size_t i = 0; i < 9; ++i) {
    // Written as a negated equality, so a NaN on either side makes the matrices unequal.
    if (!(m[i] == r[i])) return false;
  }
  return true;
}
bool Matrix3Methods::equalsEpsilon(Self self, QXObjectBase* rhs, std::optional<double> epsilon) {
  const M3& m = Rec(self).c;
  return WithinEpsilon(m, Arg3(rhs, "rhs"), MatrixEpsilon(epsilon));
}
bool Matrix3Methods::isIdentity(Self self, std::optional<double> epsilon) {
  return WithinEpsilon(Rec(self).c, kIdentity3, MatrixEpsilon(epsilon));
}
QXObjectBase* Matrix3Methods::extractBasis(Self self, QXObjectBase* x_axis, QXObjectBase* y_axis,
                                           QXObjectBase* z_axis) {
  const M3 m = Rec(self).c;
  QXObjectBase* const axes[3] = {x_axis, y_axis, z_axis};
  // The three vectors are outputs and are overwritten in order with columns 0, 1 and 2. If one
  // vector is passed twice, the later column remains in it. Lengths are kept, so any scale stays
  // in the axes.
  for (int c = 0; c < 3; ++c) MathsReceiver<ZT3D_Vec3>(axes[c]).c = {m[3 * c], m[3 * c + 1], m[3 * c + 2]};
  return self.object;
}
QXObjectBase* Matrix3Methods::fromArray(Self self, QXArray* source, std::optional<int32_t> offset) {
  const M3 read = ReadRowMajor<3>(source, ArrayOffset(offset), kSourceArrayNull);
  return Store(self, Rec(self), read);
}
QXObjectBase* Matrix3Methods::getNormalMatrix(Self self, QXObjectBase* matrix4) {
  const ZT3D_Matrix::Components s = MathsArgument<ZT3D_Matrix>(matrix4, "matrix4").c;
  ZT3D_Matrix3& m = Rec(self);
  // Without the transposition, the cofactors over the determinant keep normals perpendicular to
  // surfaces under uneven scale: stretching x by 2 multiplies a normal's x by 0.5 and leaves its y
  // and z alone.
  return Store(self, m, ScaledCofactors({s[0], s[1], s[2], s[4], s[5], s[6], s[8], s[9], s[10]}, false));
}
QXObjectBase* Matrix3Methods::invert(Self self) {
  ZT3D_Matrix3& m = Rec(self);
  return Store(self, m, ScaledCofactors(m.c, true));
}
QXObjectBase* Matrix3Methods::makeRotation(Self self, double theta_radians) {
  ZT3D_Matrix3& m = Rec(self);
  return Store(self, m, Rotation2D(F(theta_radians)));
}
QXObjectBase* Matrix3Methods::makeScale(Self self, double x, double y) {
  ZT3D_Matrix3& m = Rec(self);
  return Store(self, m, {F(x), 0, 0, 0, F(y), 0, 0, 0, 1});
}
QXObjectBase* Matrix3Methods::makeTranslation(Self self, double x, double y) {
  ZT3D_Matrix3& m = Rec(self);
  // The offset sits in elements 6 and 7, column 2, so it moves a 2D point written as (x, y, 1).
  return Store(self, m, {1, 0, 0, 0, 1, 0, F(x), F(y), 1});
}
QXObjectBase* Matrix3Methods::multiply(Self self, QXObjectBase* rhs) {
  ZT3D_Matrix3& m = Rec(self);
  // On column vectors rhs acts before the old receiver; premultiply puts its argument last
  // instead.
  return Store(self, m, Product(m.c, Arg3(rhs, "rhs")));
}
QXObjectBase* Matrix3Methods::premultiply(Self self, QXObjectBase* lhs) {
  ZT3D_Matrix3& m = Rec(self);
  return Store(self, m, Product(Arg3(lhs, "lhs"), m.c));
}
QXObjectBase* Matrix3Methods::multiplyMatrices(Self self, QXObjectBase* a, QXObjectBase* b) {
  // Copies, because the receiver may also be a or b.
  const M3 ma = Arg3(a, "a");
  const M3 mb = Arg3(b, "b");
  return Store(self, Rec(self), Product(ma, mb));
}
QXObjectBase* Matrix3Methods::multiplyScalar(Self self, double s) {
  ZT3D_Matrix3& m = Rec(self);
  // All nine elements are scaled, the bottom-right one included, so an affine matrix does not keep
  // its last row (0, 0, 1) unless s is 1.
  for (float& e : m.c) e *= F(s);
  return self.object;
}
QXObjectBase* Matrix3Methods::addComponentwise(Self self, QXObjectBase* rhs) {
  return Componentwise(self, rhs, [](float a, float b) { return a + b; });
}
QXObjectBase* Matrix3Methods::subComponentwise(Self self, QXObjectBase* rhs) {
  return Componentwise(self, rhs, [](float a, float b) { return a - b; });
}
QXObjectBase* Matrix3Methods::mulComponentwise(Self self, QXObjectBase* rhs) {
  return Componentwise(self, rhs, [](float a, float b) { return a * b; });
}
QXObjectBase* Matrix3Methods::rotate(Self self, double theta_radians) {
  ZT3D_Matrix3& m = Rec(self);
  return Store(self, m, Product(m.c, Rotation2D(F(theta_radians))));
}
QXObjectBase* Matrix3Methods::scale(Self self, double sx, double sy) {
  ZT3D_Matrix3& m = Rec(self);
  return Store(self, m, Product(m.c, {F(sx), 0, 0, 0, F(sy), 0, 0, 0, 1}));
}
QXObjectBase* Matrix3Methods::translate(Self self, double tx, double ty) {
  ZT3D_Matrix3& m = Rec(self);
  // Multiplying on the right moves along the matrix's own axes: after a scale by 2, a translation
  // by (3, 0) puts 2·3 = 6 into element 6.
  return Store(self, m, Product(m.c, {1, 0, 0, 0, 1, 0, F(tx), F(ty), 1}));
}
double Matrix3Methods::getMaxScaleOnAxis(Self self) {
  const M3& m = Rec(self).c;
  // The root is taken once, after the largest squared length is found. Column 2 counts like the
  // others, so a 2D translation held there takes part.
  return std::sqrt(MaxOf(MaxOf(ColumnLengthSquared(m, 0), ColumnLengthSquared(m, 1)), ColumnLengthSquared(m, 2)));
}
QXObjectBase* Matrix3Methods::setUvTransform(Self self, double tx, double ty, double sx, double sy, double rotation,
                                             double cx, double cy) {
  ZT3D_Matrix3& m = Rec(self);
  const float c = std::cos(F(rotation)), s = std::sin(F(rotation));
  const float fsx = F(sx), fsy = F(sy), fcx = F(cx), fcy = F(cy);
  // These offsets make the centre a fixed point apart from the translation: (cx, cy) always lands
  // on (cx + tx, cy + ty). With centre 0.5, scale 2 and no rotation or translation, m6 is 0.5 -
  // 2·0.5 = -0.5, so u = 0.5 stays and u = 0 goes to -0.5.
  const float m6 = fcx - fsx * (c * fcx + s * fcy) + F(tx);
  const float m7 = fcy - fsy * (-s * fcx + c * fcy) + F(ty);
  // The sines have the opposite signs to Rotation2D, so a positive rotation turns (1, 0) towards
  // negative y. The scale multiplies whole rows and therefore acts after the rotation.
  return Store(self, m, {fsx * c, -fsy * s, 0, fsx * s, fsy * c, 0, m6, m7, 1});
}
ztval Matrix3Methods::toArray(Self self, std::optional<QXArray*> target, std::optional<int32_t> offset) {
  const M3 rows = Transposed<3>(Rec(self).c);
  return FloatsToArray(rows.data(), 9, target, offset);
}
QXObjectBase* Matrix3Methods::transpose(Self self) {
  ZT3D_Matrix3& m = Rec(self);
  return Store(self, m, Transposed<3>(m.c));
}
QXObjectBase* Matrix3Methods::transposeIntoArray(Self self, QXArray* target) {
  // Checked here, before the receiver is read, because this target is required, unlike toArray's
  // optional one.
  if (!target) RaiseMathsRangeError(kTargetArrayNull);
  const M3 m = Rec(self).c;
  // Passes the storage without the usual transposition: target[1] receives row 1, column 0.
  FloatsToArray(m.data(), 9, target, std::nullopt);
  return self.object;
}

}  // namespace zt
