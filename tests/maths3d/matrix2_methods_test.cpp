// ZT3D_Matrix2: row-major flat forms, the constructor's identity defaults, rotation and scale on the right,
// the 1e-8 singularity tolerance, the corners of larger matrices and the failures.
#include <functional>
#include <limits>
#include <numbers>

#include "matrix_test_support.h"

namespace zt::testing::matrix2_methods_test {
namespace {

using M = Matrix2Methods;
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

class Matrix2Test : public Maths3DTest {
 protected:
  // Returns a copy of the native elements, which are stored column by column: index 1 is row 1 of
  // column 0, and index 2 is row 0 of column 1. getElements lists the same matrix row by row.
  static M2 Of(QXObjectBase* m) { return NativeOf<ZT3D_Matrix2>(m).c; }
};

TEST_F(Matrix2Test, ConstructionFlatFormsAndProducts) {
  const auto none = std::nullopt;
  QXObjectBase* m = Keep(M::construct(1, 2, 3, 4));
  EXPECT_EQ(NumbersOf(M::getElements(Self{m})), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(M::determinant(Self{m}), -2);
  // The vector is a column on the right, so (1, 0) picks out column 0 of [1 2; 3 4], which is (1,
  // 3); a row vector would give (1, 2).
  EXPECT_EQ(NativeOf<ZT3D_Vec2>(Keep(M::transformVector(Self{m}, Make<ZT3D_Vec2>({1, 0})))).c, (V2{1, 3}));
  // Each omitted argument takes the identity's element for its own place, so 7 alone gives [7 0; 0
  // 1].
  EXPECT_EQ(NumbersOf(M::getElements(Self{Keep(M::construct(7, none, none, none))})), (std::vector<double>{7, 0, 0, 1}));
  EXPECT_EQ(NumbersOf(M::getElements(Self{Keep(M::construct(none, none, none, none))})), (std::vector<double>{1, 0, 0, 1}));

  QXObjectBase* m4 = Make<ZT3D_Matrix>(FromRows<4>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  QXObjectBase* corner = Keep(M::construct(none, none, none, none));
  M::setFromMatrix4(Self{corner}, m4);
  EXPECT_EQ(NumbersOf(M::getElements(Self{corner})), (std::vector<double>{1, 2, 5, 6}));
  M::setFromMatrix3(Self{corner}, Make<ZT3D_Matrix3>(FromRows<3>({1, 2, 3, 4, 5, 6, 7, 8, 9})));
  EXPECT_EQ(NumbersOf(M::getElements(Self{corner})), (std::vector<double>{1, 2, 4, 5}));

  M::fromArray(Self{corner}, Array({0, 9, 8, 7, 6}), 1);
  EXPECT_EQ(Of(corner), FromRows<2>({9, 8, 7, 6}));
  QXArray* target = Array({});
  // Writing at offset 1 into an empty array grows it and fills the skipped index 0 with 0.
  M::toArray(Self{corner}, target, 1);
  EXPECT_EQ(NumbersOf(target->ToValue()), (std::vector<double>{0, 9, 8, 7, 6}));
  // The fifth number is ignored, which leaves [1 2; 3 4] as the start of the products below.
  M::setElements(Self{corner}, Array({1, 2, 3, 4, 5}));

  // this · rhs, lhs · this, a · b, by hand: [1 2; 3 4] · [0 1; 1 0] = [2 1; 4 3].
  QXObjectBase* swap = Keep(M::construct(0, 1, 1, 0));
  M::multiply(Self{corner}, swap);
  EXPECT_EQ(Of(corner), FromRows<2>({2, 1, 4, 3}));
  // With swap on the left the rows change places, where multiply exchanged the columns: [2 1; 4 3]
  // becomes [4 3; 2 1].
  M::premultiply(Self{corner}, swap);
  EXPECT_EQ(Of(corner), FromRows<2>({4, 3, 2, 1}));
  M::multiplyMatrices(Self{corner}, swap, m);
  EXPECT_EQ(Of(corner), FromRows<2>({3, 4, 1, 2}));
  M::transpose(Self{corner});
  EXPECT_EQ(Of(corner), FromRows<2>({3, 1, 4, 2}));
  M::addComponentwise(Self{corner}, m);
  EXPECT_EQ(Of(corner), FromRows<2>({4, 3, 7, 6}));
  // [4 3; 7 6] times [1 2; 3 4] element by element is [4 6; 21 24]; subtracting m then gives [3 4;
  // 18 20].
  M::mulComponentwise(Self{corner}, m);
  M::subComponentwise(Self{corner}, m);
  EXPECT_EQ(Of(corner), FromRows<2>({3, 4, 18, 20}));
}

TEST_F(Matrix2Test, RotationScaleAndInverse) {
  QXObjectBase* m = Keep(M::construct(2, 0, 0, 2));
  M::invert(Self{m});
  EXPECT_EQ(NumbersOf(M::getElements(Self{m})), (std::vector<double>{0.5, 0, 0, 0.5}));
  QXObjectBase* singular = Keep(M::construct(1, 2, 2, 4));
  M::invert(Self{singular});
  EXPECT_EQ(Of(singular), M2{});
  // The determinant is small but not zero, so a test against exact zero would let this through and
  // give 1e4 and 1e5 on the diagonal.
  QXObjectBase* tiny = Keep(M::construct(1e-4, 0, 0, 1e-5));  // det 1e-9: within the tolerance
  M::invert(Self{tiny});
  EXPECT_EQ(Of(tiny), M2{});

  QXObjectBase* r = Keep(M::construct(std::nullopt, std::nullopt, std::nullopt, std::nullopt));
  M::makeRotation(Self{r}, std::numbers::pi / 2);
  const V2 turned = NativeOf<ZT3D_Vec2>(Keep(M::transformVector(Self{r}, Make<ZT3D_Vec2>({1, 0})))).c;
  EXPECT_NEAR(turned[0], 0, 1e-7);
  EXPECT_EQ(turned[1], 1);
  M::makeScale(Self{r}, 2, 3);
  M::rotate(Self{r}, std::numbers::pi);
  EXPECT_TRUE(Near(Of(r), FromRows<2>({-2, 0, 0, -3}), 1e-6)) << "R acts first: this · R";
  // Scaling on the right multiplies whole columns: -2 · 0.5 = -1 and -3 · 2 = -6.
  M::scale(Self{r}, 0.5, 2);
  EXPECT_TRUE(Near(Of(r), FromRows<2>({-1, 0, 0, -6}), 1e-6));
  QXObjectBase* inf = Keep(M::construct(HUGE_VAL, 0, 0, 1));
  // Scaling by 1 is not skipped as a no-op: row 0, column 1 becomes inf · 0 + 0 · 1, which is NaN.
  M::scale(Self{inf}, 1, 1);
  EXPECT_TRUE(std::isnan(Of(inf)[2])) << "the zero terms are evaluated";
  M::makeScale(Self{inf}, HUGE_VAL, 1);
  EXPECT_EQ(Of(inf)[1], 0) << "makeScale's off-diagonal is exactly 0";
}

TEST_F(Matrix2Test, ComparisonsAndFailures) {
  QXObjectBase* nan = Make<ZT3D_Matrix2>({kNaN, kNaN, kNaN, kNaN});
  EXPECT_FALSE(M::isIdentity(Self{nan}, std::nullopt));
  EXPECT_FALSE(M::equalsEpsilon(Self{nan}, nan, 1.0));
  // The float nearest 1.0000009 is about 9.5e-7 above 1, which the default epsilon accepts and the
  // exact equals below rejects.
  EXPECT_TRUE(M::equalsEpsilon(Self{Make<ZT3D_Matrix2>({1, 0, 0, 1})}, Make<ZT3D_Matrix2>({1.0000009f, 0, 0, 1}), std::nullopt));
  EXPECT_FALSE(M::equals(Self{Make<ZT3D_Matrix2>({1, 0, 0, 1})}, Make<ZT3D_Matrix2>({1.0000009f, 0, 0, 1})));

  // Stored by columns, this is [1 3; 2 4]. A setElements that wrote 1, 2, 3 row by row before
  // failing on the short array would leave 2 and 3 exchanged, so the comparison with start would
  // catch it.
  const M2 start = {1, 2, 3, 4};
  QXObjectBase* m = Make<ZT3D_Matrix2>(start);
  QXObjectBase* m3 = Make<ZT3D_Matrix3>({});
  // The lambdas hold the locals by reference and run only in the loop below. Where both the
  // receiver and an argument have the wrong type, the expected message shows which is checked
  // first.
  const struct {
    const char* what;
    std::function<void()> call;
    const char* expected;
  } cases[] = {
      {"receiver", [&] { M::invert(Self{m3}); }, "TypeError: Not a Matrix2!"},
      {"rhs", [&] { M::addComponentwise(Self{m}, m3); }, "TypeError: rhs is not a Matrix2!"},
      {"b before the receiver", [&] { M::multiplyMatrices(Self{m3}, m, m3); }, "TypeError: b is not a Matrix2!"},
      {"setFromMatrix3 before the receiver", [&] { M::setFromMatrix3(Self{m3}, m); },
       "TypeError: source is not a Matrix3!"},
      {"setFromMatrix4", [&] { M::setFromMatrix4(Self{m}, m3); }, "TypeError: source is not a Matrix!"},
      {"transformVector", [&] { M::transformVector(Self{m}, m3); }, "TypeError: vector is not a Vec2!"},
      {"short elements", [&] { M::setElements(Self{m}, Array({1, 2, 3})); }, "Error: index out of range"},
      {"null elements", [&] { M::setElements(Self{m}, nullptr); }, "RangeError: Matrix2 raw array is null"},
      {"null source", [&] { M::fromArray(Self{m}, nullptr, 0); }, "RangeError: Source array is null"},
      {"toArray far out", [&] { M::toArray(Self{m}, Array({}), 2147483647); }, "RangeError: Invalid array length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Thrown(c.call), c.expected);
    EXPECT_EQ(Of(m), start);
  }
}

}  // namespace
}  // namespace zt::testing::matrix2_methods_test
