// ZT3D_Matrix3: row-major flat forms and the constructor's identity defaults, 2D transforms on the right with
// their zero terms, the 1e-8 singularity tolerance, the normal matrix, the failures and hostile numbers.
#include <functional>
#include <limits>
#include <numbers>

#include "matrix_test_support.h"

namespace zt::testing::matrix3_methods_test {
namespace {

using M = Matrix3Methods;
// The identity reads the same by rows and by columns, so it needs no FromRows.
constexpr M3 kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

class Matrix3Test : public Maths3DTest {
 protected:
  // Takes the elements in native order, column by column; tests that write a matrix out by rows go
  // through FromRows first.
  QXObjectBase* Mat(const M3& c) { return Make<ZT3D_Matrix3>(c); }
  static M3 Of(QXObjectBase* m) { return NativeOf<ZT3D_Matrix3>(m).c; }
};

TEST_F(Matrix3Test, ConstructorAndFlatForms) {
  const auto none = std::nullopt;
  QXObjectBase* m = Keep(M::construct(1, 2, 3, 4, 5, 6, 7, 8, 9));
  EXPECT_EQ(NumbersOf(M::getElements(Self{m})), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  QXArray* target = Array({});
  // The return value is the receiver, not the array. The array gets the columns one after another,
  // so 1, 4, 7 comes first.
  EXPECT_EQ(M::transposeIntoArray(Self{m}, target), m);
  EXPECT_EQ(NumbersOf(target->ToValue()), (std::vector<double>{1, 4, 7, 2, 5, 8, 3, 6, 9}));
  EXPECT_EQ(Of(Keep(M::construct(5, none, none, none, none, none, none, none, none))), FromRows<3>({5, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(Of(Keep(M::construct(none, none, none, none, none, none, none, none, none))), kIdentity);

  M::setElements(Self{m}, Array({9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(Of(m), FromRows<3>({9, 8, 7, 6, 5, 4, 3, 2, 1}));
  M::fromArray(Self{m}, Array({0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), 2);
  // With neither target nor offset, the numbers come back in the return value, starting at index
  // 0.
  EXPECT_EQ(NumbersOf(M::toArray(Self{m}, std::nullopt, std::nullopt)), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  QXArray* grown = Array({});
  M::toArray(Self{m}, grown, 2);
  EXPECT_EQ(NumbersOf(grown->ToValue()), (std::vector<double>{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

  QXObjectBase* m4 = Make<ZT3D_Matrix>(FromRows<4>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  // Keeps the first three numbers of the first three rows, so 4, 8, 12 and the whole last row are
  // dropped.
  M::setFromMatrix4(Self{m}, m4);
  EXPECT_EQ(Of(m), FromRows<3>({1, 2, 3, 5, 6, 7, 9, 10, 11}));
  QXObjectBase *x = Make<ZT3D_Vec3>({}), *y = Make<ZT3D_Vec3>({}), *z = Make<ZT3D_Vec3>({});
  // The axes are the matrix's columns, written into vectors the caller supplies: y gets column 1,
  // (2, 6, 10), not row 1.
  M::extractBasis(Self{m}, x, y, z);
  EXPECT_EQ(NativeOf<ZT3D_Vec3>(y).c, (V3{2, 6, 10}));
  QXObjectBase* copy = Keep(M::clone(Self{m}));
  M::transpose(Self{copy});
  EXPECT_EQ(Of(copy), FromRows<3>({1, 5, 9, 2, 6, 10, 3, 7, 11}));
  M::setFromMatrix3(Self{copy}, m);
  EXPECT_TRUE(M::equals(Self{copy}, m));
}

TEST_F(Matrix3Test, TwoDimensionalTransforms) {
  QXObjectBase* m = Mat(kIdentity);
  M::makeTranslation(Self{m}, 3, 4);
  // The columns have lengths 1, 1 and sqrt(9 + 16 + 1) = sqrt(26), about 5.099, so a pure
  // translation reports a scale above 1.
  EXPECT_DOUBLE_EQ(M::getMaxScaleOnAxis(Self{m}), 5.099019527435303) << "column 2 (3, 4, 1) counts";
  // The rotation goes on the right and mixes only columns 0 and 1, so the translation (3, 4) stays
  // put. On the left it would be turned to (-4, 3).
  M::rotate(Self{m}, std::numbers::pi / 2);
  const M3 turned = Of(m);
  EXPECT_EQ((std::array<float, 3>{turned[6], turned[7], turned[8]}), (std::array<float, 3>{3, 4, 1}));
  EXPECT_NEAR(turned[0], 0, 1e-7);
  EXPECT_EQ(turned[1], 1) << "column 0 = c·column 0 + s·column 1";
  EXPECT_EQ(turned[3], -1);

  M::makeScale(Self{m}, 2, 3);
  M::translate(Self{m}, 1, 1);
  EXPECT_EQ(Of(m), FromRows<3>({2, 0, 2, 0, 3, 3, 0, 0, 1})) << "translate acts first: T is on the right";
  // Columns 0 and 1 are multiplied by 0.5 and -1 while column 2 keeps (2, 3); scaling on the left
  // would change the translation to (1, -3).
  M::scale(Self{m}, 0.5, -1);
  EXPECT_EQ(Of(m), FromRows<3>({1, 0, 2, 0, -3, 3, 0, 0, 1}));
  M::makeRotation(Self{m}, std::numbers::pi / 2);
  EXPECT_NEAR(Of(m)[1], 1, 1e-7) << "counter-clockwise: (1, 0) goes to (0, 1)";

  // The zero terms are evaluated: an infinite element meets scale's 0 and gives NaN.
  QXObjectBase* inf = Mat({kInf, 0, 0, 0, 1, 0, 0, 0, 1});
  // Row 0, column 1 is at native index 3 and includes inf · 0, so even a scale by 1 leaves NaN
  // there.
  M::scale(Self{inf}, 1, 1);
  EXPECT_TRUE(std::isnan(Of(inf)[3]));

  M::setUvTransform(Self{m}, 0, 0, 1, 1, 0, 0, 0);
  EXPECT_EQ(Of(m), kIdentity);
  // The last two arguments are the fixed centre (1, 1), and the first two shift it. Column 2 is -2
  // · 1 + 1 + 0.5 = -0.5 and -4 · 1 + 1 + 0.25 = -2.75, so (1, 1) lands on (1.5, 1.25).
  M::setUvTransform(Self{m}, 0.5, 0.25, 2, 4, 0, 1, 1);
  EXPECT_EQ(Of(m), FromRows<3>({2, 0, -0.5f, 0, 4, -2.75f, 0, 0, 1})) << "worked out by hand";
}

TEST_F(Matrix3Test, InverseToleranceAndNormalMatrix) {
  // det 1e-9 is within the tolerance: zeros; ten times the matrix (det 1e-6) inverts.
  QXObjectBase* m = Mat({1e-3f, 0, 0, 0, 1e-3f, 0, 0, 0, 1e-3f});
  EXPECT_NEAR(M::determinant(Self{m}), 1e-9, 1e-15);
  M::invert(Self{m});
  EXPECT_EQ(Of(m), M3{});
  QXObjectBase* ten = Mat({1e-2f, 0, 0, 0, 1e-2f, 0, 0, 0, 1e-2f});
  M::invert(Self{ten});
  EXPECT_TRUE(Near(Of(ten), M3{100, 0, 0, 0, 100, 0, 0, 0, 100}, 1e-5));

  QXObjectBase* m4 = Make<ZT3D_Matrix>(FromRows<4>({2, 0, 0, 7, 0, 2, 0, -8, 0, 0, 2, 9, 0, 0, 0, 1}));
  // The result is written into the receiver, which is also returned. Only the upper-left 3x3 is
  // inverted, so the diagonal 2 gives 0.5 and the column 7, -8, 9 has no effect.
  EXPECT_EQ(M::getNormalMatrix(Self{m}, m4), m);
  EXPECT_EQ(Of(m), (M3{0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f})) << "translation ignored";
  QXObjectBase* flat = Make<ZT3D_Matrix>(FromRows<4>({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  // The receiver still holds 0.5 on its diagonal here, so the zeros show that a singular source
  // overwrites the old result.
  M::getNormalMatrix(Self{m}, flat);
  EXPECT_EQ(Of(m), M3{}) << "a singular upper-left gives zeros";
  // A shear: the normal matrix is the inverse transpose, worked out by hand.
  QXObjectBase* shear = Make<ZT3D_Matrix>(FromRows<4>({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  // The inverse of the upper-left [1 2 0; 0 1 0; 0 0 1] has -2 in row 0, column 1; the transpose
  // moves it to row 1, column 0.
  M::getNormalMatrix(Self{m}, shear);
  EXPECT_EQ(Of(m), FromRows<3>({1, 0, 0, -2, 1, 0, 0, 0, 1}));
}

TEST_F(Matrix3Test, ComparisonsFailOnNaN) {
  QXObjectBase* nan = Mat({kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN});
  EXPECT_FALSE(M::isIdentity(Self{nan}, std::nullopt));
  // Comparing a matrix with itself still fails, because a difference of NaN is within no epsilon,
  // however large.
  EXPECT_FALSE(M::equalsEpsilon(Self{nan}, nan, 10.0));
  EXPECT_TRUE(M::isIdentity(Self{Mat({1.0000009f, 0, 0, 0, 1, 0, 0, 0, 1})}, std::nullopt));
  // An error of 1e-5 is too much for the default epsilon, while the 9.5e-7 or so on the line
  // before passes.
  EXPECT_FALSE(M::isIdentity(Self{Mat({1.00001f, 0, 0, 0, 1, 0, 0, 0, 1})}, std::nullopt));
}

TEST_F(Matrix3Test, FailuresChangeNothing) {
  const M3 start = FromRows<3>({1, 2, 3, 4, 5, 6, 7, 8, 9});
  QXObjectBase* m = Mat(start);
  QXObjectBase* m2 = Make<ZT3D_Matrix2>({});
  QXObjectBase* v3 = Make<ZT3D_Vec3>({1, 2, 3});
  // One element short of a matrix. Read from index 1, it would put 2 in the first place, so a
  // fromArray that stored numbers before failing would no longer match start.
  QXArray* short_array = Array({1, 2, 3, 4, 5, 6, 7, 8});
  // Cases with a wrong receiver as well as a wrong argument fix the order of the checks: the
  // message must name the argument.
  const struct {
    const char* what;
    std::function<void()> call;
    const char* expected;
  } cases[] = {
      {"receiver", [&] { M::invert(Self{m2}); }, "TypeError: Not a Matrix3!"},
      {"rhs", [&] { M::multiply(Self{m}, m2); }, "TypeError: rhs is not a Matrix3!"},
      {"lhs", [&] { M::premultiply(Self{m}, m2); }, "TypeError: lhs is not a Matrix3!"},
      {"a before the receiver", [&] { M::multiplyMatrices(Self{m2}, m2, m); }, "TypeError: a is not a Matrix3!"},
      {"src before the receiver", [&] { M::copy(Self{m2}, m2); }, "TypeError: src is not a Matrix3!"},
      {"setFromMatrix4", [&] { M::setFromMatrix4(Self{m2}, m); }, "TypeError: matrix is not a Matrix!"},
      {"getNormalMatrix", [&] { M::getNormalMatrix(Self{m2}, m); }, "TypeError: matrix4 is not a Matrix!"},
      {"setFromMatrix3", [&] { M::setFromMatrix3(Self{m}, m2); }, "TypeError: source is not a Matrix3!"},
      {"extractBasis", [&] { M::extractBasis(Self{m}, v3, m2, v3); }, "TypeError: Not a Vec3!"},
      {"short elements", [&] { M::setElements(Self{m}, short_array); }, "Error: index out of range"},
      {"short fromArray", [&] { M::fromArray(Self{m}, short_array, 1); }, "Error: index out of range"},
      {"null elements", [&] { M::setElements(Self{m}, nullptr); }, "RangeError: Matrix3 raw array is null"},
      {"null target before the receiver", [&] { M::transposeIntoArray(Self{m2}, nullptr); },
       "RangeError: Target array is null"},
      {"toArray far out", [&] { M::toArray(Self{m}, Array({}), 2147483647); }, "RangeError: Invalid array length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Thrown(c.call), c.expected);
    EXPECT_EQ(Of(m), start);
  }
  // The same vector is passed for x and z. It holds column 0 and not column 2, (3, 6, 9), so
  // extraction stopped at y. An output vector can therefore change even when the call throws.
  EXPECT_EQ(NativeOf<ZT3D_Vec3>(v3).c, (V3{1, 4, 7})) << "extractBasis wrote the x axis before the bad y";
}

TEST_F(Matrix3Test, HostileNumbersFlowThrough) {
  // Besides NaN, the infinities and zero, 1e300 fits a double but not a float, and 1e-45 rounds to
  // the smallest subnormal float.
  for (double x : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, 0.0, 1e-45}) {
    SCOPED_TRACE(x);
    const float f = static_cast<float>(x);
    QXObjectBase* m = Mat({f, f, f, f, f, f, f, f, f});
    QXObjectBase* m4 = Make<ZT3D_Matrix>({f, f, f, f, f, f, f, f, f, f, f, f, f, f, f, f});
    // An empty string from Thrown means nothing was thrown. That is the whole check: the calls
    // share m, so each works on what the one before left, and no resulting value is compared.
    EXPECT_EQ(Thrown([&] {
      M::determinant(Self{m});
      M::invert(Self{m});
      M::getNormalMatrix(Self{m}, m4);
      // The receiver is its own right-hand side here, so the product is also tried with both
      // operands in the same storage.
      M::multiply(Self{m}, m);
      M::multiplyScalar(Self{m}, x);
      M::rotate(Self{m}, x);
      M::scale(Self{m}, x, x);
      M::translate(Self{m}, x, x);
      M::setUvTransform(Self{m}, x, x, x, x, x, x, x);
      M::getMaxScaleOnAxis(Self{m});
      M::makeRotation(Self{m}, x);
      M::equalsEpsilon(Self{m}, m, x);
      M::set(Self{m}, x, x, x, x, x, x, x, x, x);
    }),
              "");
  }
}

}  // namespace
}  // namespace zt::testing::matrix3_methods_test
