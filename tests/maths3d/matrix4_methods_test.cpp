// ZT3D_Matrix4: the row-major flat forms, builders with their zero terms, products applied on the right, the
// transforms of vectors, splitting into translation, rotation and scale, the failures and hostile numbers.
// glm is the oracle of the rotation, composition and Euler formulas.
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/matrix_decompose.hpp>
#include <glm/mat4x4.hpp>
#include <glm/ext/matrix_transform.hpp>

#include <functional>
#include <limits>
#include <numbers>
#include <random>

#include "matrix_test_support.h"

namespace zt::testing::matrix4_methods_test {
namespace {

using M = Matrix4Methods;
// Equal to its own transpose, so it reads the same in row or column order and needs no FromRows.
constexpr M4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// glm indexes a matrix as g[column][row], so column c fills the four slots from 4 * c. The x
// translation g[3][0] lands in slot 12, the slot the tests below read as Of(m)[12].
M4 FromGlm(const glm::mat4& g) {
  M4 out;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) out[4 * c + r] = g[c][r];
  }
  return out;
}

// The helpers come in two directions: Mat, Vec and Quat build script objects from native numbers,
// while Of and V read the native numbers back, which lets a test check storage without going
// through the methods under test.
class Matrix4Test : public Maths3DTest {
 protected:
  // Takes the elements in storage order, column by column. Tests that want to write a matrix as it
  // looks on paper wrap the literal in FromRows<4>; passing row-ordered numbers straight in would
  // transpose them.
  QXObjectBase* Mat(const M4& c) { return Make<ZT3D_Matrix>(c); }
  QXObjectBase* Vec(float x, float y, float z) { return Make<ZT3D_Vec3>({x, y, z}); }
  // The order is x, y, z, w, with w last. glm's quaternion constructor takes w first, so the same
  // rotation is written with its numbers in a different order on the two sides of a comparison.
  QXObjectBase* Quat(const Q4& q) { return Make<ZT3D_Quaternion>(q); }
  // Returns by value, so a result kept in a local stays a snapshot when the object is changed
  // afterwards.
  static M4 Of(QXObjectBase* m) { return NativeOf<ZT3D_Matrix>(m).c; }
  static V3 V(QXObjectBase* v) { return NativeOf<ZT3D_Vec3>(v).c; }
};

TEST_F(Matrix4Test, FlatFormsAreRowMajor) {
  QXObjectBase* m = Keep(M::construct());
  EXPECT_EQ(Of(m), kIdentity);
  // The sixteen arguments are read row by row and the receiver itself comes back, which is what
  // allows calls to be chained.
  EXPECT_EQ(M::set(Self{m}, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16), m);
  const std::vector<double> one_to_sixteen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(NumbersOf(M::getElements(Self{m})), one_to_sixteen);
  EXPECT_EQ(Of(m)[1], 5) << "storage is column-major: m1 is row 1, column 0";
  // The translation is the last entry of rows 0, 1 and 2: 4, 8 and 12 in the row-major numbering,
  // not 13, 14 and 15 from the bottom row.
  EXPECT_EQ(V(Keep(M::getTranslation(Self{m}))), (V3{4, 8, 12}));
  EXPECT_EQ(NumbersOf(M::toArray(Self{m}, std::nullopt, std::nullopt)), one_to_sixteen);

  // The read array is a copy; feeding it back changes nothing.
  ztval read = Keep(M::getElements(Self{m}));
  // Changing the array that was read must leave the matrix at 1; the 99 arrives there when
  // fromArray loads the edited array two lines down.
  ValueAsArray(read)->SetElement(0, MakeRealValue(99));
  EXPECT_EQ(Of(m)[0], 1);
  M::fromArray(Self{m}, ValueAsArray(read), 0);
  EXPECT_EQ(Of(m)[0], 99);
  M::setElements(Self{m}, Array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
  EXPECT_EQ(NumbersOf(M::getElements(Self{m})), one_to_sixteen) << "a 20-element array gives its first 16";

  // fromArray's offset: negative reads from 0, given ones shift the window.
  std::vector<double> shifted(20, 0);
  // The value 100 + i sits at index i + 4, so offset 4 maps 100 to the first element and 115, at
  // index 19, to the last. The window ends exactly at the end of the 20 numbers.
  for (int i = 0; i < 16; ++i) shifted[i + 4] = 100 + i;
  M::fromArray(Self{m}, Array(shifted), 4);
  EXPECT_EQ(NumbersOf(M::getElements(Self{m}))[15], 115);
  M::fromArray(Self{m}, Array(std::vector<double>(one_to_sixteen)), -3);
  EXPECT_EQ(NumbersOf(M::getElements(Self{m})), one_to_sixteen);

  // toArray into a short target grows it, zero-filling the gap, and returns the target.
  QXArray* target = Array({7, 7, 7});
  // Writing 16 numbers from index 5 needs 5 + 16 = 21 slots. The old 7s at 0 to 2 survive, 3 and 4
  // are the gap, and the matrix fills 5 to 20.
  const ztval written = M::toArray(Self{m}, target, 5);
  EXPECT_EQ(ValueAsArray(written), target);
  const std::vector<double> grown = NumbersOf(written);
  ASSERT_EQ(grown.size(), 21u);
  EXPECT_EQ(grown[2], 7);
  EXPECT_EQ(grown[3], 0);
  EXPECT_EQ(grown[4], 0);
  EXPECT_EQ(grown[5], 1);
  EXPECT_EQ(grown[20], 16);
  QXArray* front = Array({9, 9});
  M::toArray(Self{m}, front, -3);
  EXPECT_EQ(NumbersOf(front->ToValue())[0], 1) << "a negative offset writes from index 0";

  // Numbers enter as floats once.
  M::set(Self{m}, 0.1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  // The double 0.1 is rounded to float when stored and widened again when read, which gives this
  // value instead of 0.1. A second rounding or a double kept inside would show here.
  EXPECT_EQ(NumbersOf(M::getElements(Self{m}))[0], 0.10000000149011612);
}

TEST_F(Matrix4Test, CopiesAndColumns) {
  QXObjectBase* m = Mat(kIdentity);
  // The bottom row ends in 2 so that a copied m15 can be told from the receiver's own 1. The
  // entries 13, 14 and 15 of that row must not travel with the position.
  QXObjectBase* source = Mat(FromRows<4>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 2}));
  M::copyPosition(Self{m}, source);
  EXPECT_EQ(Of(m), FromRows<4>({1, 0, 0, 4, 0, 1, 0, 8, 0, 0, 1, 12, 0, 0, 0, 2})) << "four elements, m15 too";
  // Unlike copyPosition, which took the 2 over from the source, setPosition writes the whole of
  // column 3 as x, y, z, 1.
  M::setPosition(Self{m}, Vec(-1, -2, -3));
  EXPECT_EQ(Of(m), FromRows<4>({1, 0, 0, -1, 0, 1, 0, -2, 0, 0, 1, -3, 0, 0, 0, 1})) << "m15 back to 1";

  QXObjectBase* m3 = Make<ZT3D_Matrix3>(FromRows<3>({1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // The source held other numbers in its last row and column, so the zeros and the final 1 checked
  // here were written by the call and not left over.
  M::setFromMatrix3(Self{source}, m3);
  EXPECT_EQ(Of(source), FromRows<4>({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1}));

  // The axes are the columns of the upper 3x3 part: x is (1, 4, 7), not the row (1, 2, 3). The y
  // axis has no check of its own here; the makeBasis call below covers it as the middle column 2,
  // 5, 8.
  QXObjectBase *x = Vec(0, 0, 0), *y = Vec(0, 0, 0), *z = Vec(0, 0, 0);
  EXPECT_EQ(M::extractBasis(Self{source}, x, y, z), source);
  EXPECT_EQ(V(x), (V3{1, 4, 7}));
  EXPECT_EQ(V(z), (V3{3, 6, 9}));
  // Handing the axes over in the order z, y, x swaps columns 0 and 2, so a builder that wrote
  // rows, or ignored the argument order, would give a different matrix.
  M::makeBasis(Self{m}, z, y, x);
  EXPECT_EQ(Of(m), FromRows<4>({3, 2, 1, 0, 6, 5, 4, 0, 9, 8, 7, 0, 0, 0, 0, 1}));

  QXObjectBase* copy = Keep(M::clone(Self{m}));
  EXPECT_NE(copy, m);
  M::identity(Self{copy});
  EXPECT_EQ(Of(m)[0], 3) << "a clone is independent";
  M::copy(Self{copy}, m);
  EXPECT_TRUE(M::equals(Self{copy}, m));
}

TEST_F(Matrix4Test, InverseAndDeterminantEdges) {
  // A zero row: determinant exactly 0, so every element becomes 0, m15 included.
  QXObjectBase* m = Mat(FromRows<4>({1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3}));
  EXPECT_EQ(M::determinant(Self{m}), 0);
  EXPECT_EQ(M::invert(Self{m}), m);
  EXPECT_EQ(Of(m), M4{});

  // Inverting twice gives the matrix back within rounding; the product with the original is the identity.
  const M4 original = FromRows<4>({2, 0, 1, 3, 1, 3, 0, -1, 0, 1, 4, 2, 0, 0, 0, 1});
  QXObjectBase* a = Mat(original);
  // The inverse and the product are made on clones because invert and multiply write into their
  // receiver; a has to keep the original for the product and for the determinant.
  QXObjectBase* inverse = Keep(M::clone(Self{a}));
  M::invert(Self{inverse});
  QXObjectBase* product = Keep(M::clone(Self{a}));
  M::multiply(Self{product}, inverse);
  EXPECT_TRUE(M::isIdentity(Self{product}, 1e-6));
  M::invert(Self{inverse});
  EXPECT_TRUE(Near(Of(inverse), original, 1e-6));
  EXPECT_DOUBLE_EQ(M::determinant(Self{a}), 25) << "worked out by hand";

  // A NaN determinant is not zero: the inverse runs and gives NaN.
  QXObjectBase* nan = Mat({kNaN, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  M::invert(Self{nan});
  EXPECT_TRUE(std::isnan(Of(nan)[5]));
  // A tiny but non-zero determinant still inverts (the 4x4 test is exact).
  QXObjectBase* tiny = Mat({1e-3f, 0, 0, 0, 0, 1e-3f, 0, 0, 0, 0, 1e-3f, 0, 0, 0, 0, 1e-3f});
  M::invert(Self{tiny});
  EXPECT_NEAR(Of(tiny)[0], 1000, 1e-2);
}

TEST_F(Matrix4Test, ProductsAliasAndEvaluateEveryTerm) {
  QXObjectBase* m = Mat(FromRows<4>({1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  // The receiver is also the right operand, so the product has to be finished from the old numbers
  // before any is stored. Row 0, column 1 is 1·2 + 2·4 = 10; had the new 7 already replaced the 1,
  // it would come out as 7·2 + 2·4 = 22.
  M::multiply(Self{m}, m);
  EXPECT_EQ(Of(m), FromRows<4>({7, 10, 0, 0, 15, 22, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})) << "m.multiply(m) squares m";
  M::premultiply(Self{m}, Mat(FromRows<4>({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})));
  EXPECT_EQ(Of(m), FromRows<4>({15, 22, 0, 0, 7, 10, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})) << "lhs · this swaps rows";

  // An infinite element meets the rotation's zero terms: NaN, not a skipped term.
  QXObjectBase* inf = Mat({kInf, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  M::rotateX(Self{inf}, 0.5);
  EXPECT_TRUE(std::isnan(Of(inf)[12])) << "column 3 = column 0 × 0 + ... evaluated";
  // The receiver still holds infinity and NaN here. Its old contents take no part in
  // multiplyMatrices, so the result is the plain identity.
  M::multiplyMatrices(Self{inf}, Mat(kIdentity), Mat(kIdentity));
  EXPECT_EQ(Of(inf), kIdentity);

  QXObjectBase* s = Mat(kIdentity);
  // The builder multiplies the identity's column 0, which is (1, 0, 0, 0), by the x factor. With
  // infinity that is infinity followed by three NaNs, while the columns scaled by 1 keep their
  // zeros and ones.
  M::makeScale(Self{s}, kInf, 1, 1);
  const M4 scaled = Of(s);
  EXPECT_EQ(scaled[0], kInf);
  EXPECT_TRUE(std::isnan(scaled[1]) && std::isnan(scaled[2]) && std::isnan(scaled[3]));
  EXPECT_EQ(scaled[4], 0);
  EXPECT_EQ(scaled[5], 1);
  // Column 3 is built as column 0 · x + column 1 · y + column 2 · z + column 3. The zeros of
  // column 0 meet the infinite x, so y, z and even m15 become NaN although 2 and 3 are finite.
  M::makeTranslation(Self{s}, kInf, 2, 3);
  EXPECT_EQ(Of(s)[12], kInf);
  EXPECT_TRUE(std::isnan(Of(s)[13]) && std::isnan(Of(s)[14]) && std::isnan(Of(s)[15]));
  M::makeTranslation(Self{s}, 1, 2, 3);
  EXPECT_EQ(Of(s), FromRows<4>({1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}));
  // The six numbers fill the off-diagonal places row by row: 1 and 2 in row 0, 3 and 4 in row 1, 5
  // and 6 in row 2, with the diagonal left at 1.
  M::makeShear(Self{s}, 1, 2, 3, 4, 5, 6);
  EXPECT_EQ(Of(s), FromRows<4>({1, 1, 2, 0, 3, 1, 4, 0, 5, 6, 1, 0, 0, 0, 0, 1}));
}

TEST_F(Matrix4Test, RotationsAgainstGlm) {
  const float angle = 0.7f;
  const struct {
    const char* what;
    // The three builders share one signature, so a plain function pointer lets the loop run the
    // same checks on each. The float angle is widened to double for the call, which changes
    // nothing in its value.
    QXObjectBase* (*make)(Self, double);
    glm::vec3 axis;
  } axes[] = {{"X", &M::makeRotationX, {1, 0, 0}}, {"Y", &M::makeRotationY, {0, 1, 0}}, {"Z", &M::makeRotationZ, {0, 0, 1}}};
  QXObjectBase* m = Mat(kIdentity);
  QXObjectBase* by_axis = Mat(kIdentity);
  for (const auto& a : axes) {
    SCOPED_TRACE(a.what);
    a.make(Self{m}, angle);
    const M4 expected = FromGlm(glm::rotate(glm::mat4(1.0f), angle, a.axis));
    EXPECT_TRUE(Near(Of(m), expected, 1e-6));
    // The same axis at length 3 must give the unit axis's matrix. Without the normalisation the
    // factor 3 would enter the products of axis components and the matrix would no longer be a
    // rotation.
    M::makeRotationAxis(Self{by_axis}, Vec(a.axis.x * 3, a.axis.y * 3, a.axis.z * 3), angle);
    EXPECT_TRUE(Near(Of(by_axis), expected, 1e-6)) << "the axis is normalised";
  }
  // An axis off the coordinate directions, with a negative angle, exercises every off-diagonal
  // term. glm::rotate normalises its axis as well, so the raw vector can go to both sides.
  M::makeRotationAxis(Self{by_axis}, Vec(1, -2, 0.5f), -1.3);
  EXPECT_TRUE(Near(Of(by_axis), FromGlm(glm::rotate(glm::mat4(1.0f), -1.3f, glm::vec3(1, -2, 0.5f))), 1e-6));
  M::makeRotationAxis(Self{by_axis}, Vec(0, 1e-9f, 0), 1);
  EXPECT_EQ(Of(by_axis), kIdentity) << "a near-zero axis names no rotation";

  // The quaternion's matrix, after the guarded normalisation.
  const glm::quat g = glm::normalize(glm::quat(0.8f, 0.1f, -0.3f, 0.5f));  // w, x, y, z
  M::makeRotationFromQuaternion(Self{m}, Quat({0.2f, -0.6f, 1.0f, 1.6f}));  // twice g, not unit
  EXPECT_TRUE(Near(Of(m), FromGlm(glm::mat4_cast(g)), 1e-6));
  M::makeRotationFromQuaternion(Self{m}, Quat({0, 0, 0, 0}));
  EXPECT_EQ(Of(m), kIdentity) << "the zero quaternion normalises to the identity";

  // rotateQuat multiplies on the right.
  QXObjectBase* t = Mat(FromRows<4>({1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1}));
  M::rotateQuat(Self{t}, Quat({0.1f, -0.3f, 0.5f, 0.8f}));
  const glm::mat4 expected = glm::translate(glm::mat4(1.0f), glm::vec3(5, 6, 7)) * glm::mat4_cast(g);
  EXPECT_TRUE(Near(Of(t), FromGlm(expected), 1e-6));

  // makeRotationFromEuler uses the Euler's order: ZYX turns about X first.
  QXObjectBase* e = Keep(NewMathsObject<ZT3D_Euler>({0.3f, -0.4f, 0.5f}, "ZYX"));
  M::makeRotationFromEuler(Self{m}, e);
  // Each glm::rotate multiplies on the right, so the nested calls give Rz · Ry · Rx. A column
  // vector meets the rightmost factor first, hence X before Y before Z.
  const glm::mat4 zyx = glm::rotate(glm::rotate(glm::rotate(glm::mat4(1.0f), 0.5f, glm::vec3(0, 0, 1)), -0.4f,
                                                glm::vec3(0, 1, 0)),
                                    0.3f, glm::vec3(1, 0, 0));
  EXPECT_TRUE(Near(Of(m), FromGlm(zyx), 1e-6));
}

TEST_F(Matrix4Test, RotateEulerIsYThenXThenZOnTheRight) {
  // The second and fourth rows hold angles beyond a quarter turn, where a formula that worked just
  // for small angles would drift, and the zero row must leave the start matrix as it was.
  const struct {
    float x, y, z;
  } rows[] = {{0.3f, -0.4f, 0.5f}, {1.2f, 2.5f, -0.7f}, {0, 0, 0}, {-3.0f, 0.1f, 3.1f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.z));
    // The start matrix is sheared and translated. From the identity, a product on the left and one
    // on the right would look alike; from this one they differ.
    const M4 start = FromRows<4>({1, 2, 0, 4, 0, 1, 3, 5, 2, 0, 1, 6, 0, 0, 0, 1});
    QXObjectBase* a = Mat(start);
    M::rotateEuler(Self{a}, Vec(r.x, r.y, r.z));
    QXObjectBase* b = Mat(start);
    // One scratch matrix serves the three turns: each builder overwrites it and returns it, and
    // multiply consumes it before the next builder runs.
    QXObjectBase* step = Mat(kIdentity);
    // The three products give start · Ry · Rx · Rz. As the last factor is the one nearest the
    // vector, the turn about Z acts first on a transformed point and the turn about Y last.
    M::multiply(Self{b}, M::makeRotationY(Self{step}, r.y));
    M::multiply(Self{b}, M::makeRotationX(Self{step}, r.x));
    M::multiply(Self{b}, M::makeRotationZ(Self{step}, r.z));
    EXPECT_TRUE(Near(Of(a), Of(b), 1e-6));
    // The same as the YXZ-ordered Euler's matrix.
    QXObjectBase* e = Keep(NewMathsObject<ZT3D_Euler>({r.x, r.y, r.z}, "YXZ"));
    QXObjectBase* c = Mat(start);
    // The angles are still given as x, y, z; the order string decides how they are combined. This
    // ties rotateEuler to makeRotationFromEuler, so a change of order in one of them fails here.
    M::multiply(Self{c}, M::makeRotationFromEuler(Self{step}, e));
    EXPECT_TRUE(Near(Of(a), Of(c), 1e-6));
  }
}

TEST_F(Matrix4Test, TransformsOnTheRightAndAppliedToVectors) {
  QXObjectBase* m = Mat(FromRows<4>({2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1}));
  // Column 3 becomes the old matrix applied to (1, 1, 1): 2·1 + 1 = 3, 3·1 + 2 = 5, 4·1 + 3 = 7.
  // The offset is therefore scaled by the axes already in the matrix, which a product on the left
  // would not do.
  M::translate(Self{m}, Vec(1, 1, 1));
  EXPECT_EQ(Of(m), FromRows<4>({2, 0, 0, 3, 0, 3, 0, 5, 0, 0, 4, 7, 0, 0, 0, 1}));
  M::scale(Self{m}, 2);
  EXPECT_EQ(Of(m), FromRows<4>({4, 0, 0, 3, 0, 6, 0, 5, 0, 0, 8, 7, 0, 0, 0, 1})) << "column 3 unchanged";
  // Column 0 is halved and column 2 changes sign, each factor belonging to a column and not to a
  // row. The translation in column 3 takes no factor.
  M::scaleComponentwise(Self{m}, Vec(0.5f, 1, -1));
  EXPECT_EQ(Of(m), FromRows<4>({2, 0, 0, 3, 0, 6, 0, 5, 0, 0, -8, 7, 0, 0, 0, 1}));
  // The columns have lengths 2, 6 and 8. The last comes from −8, so the sign does not count and
  // the largest length wins.
  EXPECT_DOUBLE_EQ(M::getMaxScaleOnAxis(Self{m}), 8);

  // A point takes the translation and a vector does not: the products 2, 6 and −8 are the same in
  // both checks, and the point adds 3, 5 and 7 to reach 5, 11 and −1.
  EXPECT_EQ(V(Keep(M::transformPoint(Self{m}, Vec(1, 1, 1)))), (V3{5, 11, -1}));
  EXPECT_EQ(V(Keep(M::transformVector(Self{m}, Vec(1, 1, 1)))), (V3{2, 6, -8}));
  // The matrix turns (0, 0, 1) into (0, 0, −8), which is then brought to length 1. A result of
  // length zero, from a zero direction or a zero matrix as in the next two checks, stays zero
  // where a bare division would give NaN.
  const V3 d = V(Keep(M::transformDirection(Self{m}, Vec(0, 0, 1))));
  EXPECT_EQ(d, (V3{0, 0, -1}));
  EXPECT_EQ(V(Keep(M::transformDirection(Self{m}, Vec(0, 0, 0)))), (V3{0, 0, 0}));
  EXPECT_EQ(V(Keep(M::transformDirection(Self{Mat({})}, Vec(1, 2, 3)))), (V3{0, 0, 0}));
  // A projection's point keeps its clip coordinates: no division by w.
  QXObjectBase* p = Keep(Matrix4Statics::perspective(std::numbers::pi / 2, 1, 1, 10));
  // At z = −10, the far plane, clip z and clip w are both about 10. A division by w would return
  // 1, so the value near 10 expected here shows that none takes place.
  const V3 clip = V(Keep(M::transformPoint(Self{p}, Vec(0, 0, -10))));
  EXPECT_FLOAT_EQ(clip[2], -10 * -1.1111112f - 1.1111112f);
}

TEST_F(Matrix4Test, DecompositionRoundTripsAndFallsBackToStartValues) {
  // The seed is fixed, so the case number reported as the worst can be found again by a rerun with
  // the same standard library.
  std::mt19937 random(167);
  // Sizes stay at 0.1 or above because the split must be unique: a zero size would lose the
  // rotation, and two negative sizes equal a half turn with positive ones, so the parts could not
  // be compared with the inputs.
  std::uniform_real_distribution<float> position(-100, 100), unit(-1, 1), size(0.1f, 10);
  QXObjectBase* m = Mat(kIdentity);
  QXObjectBase *t = Vec(0, 0, 0), *s = Vec(0, 0, 0), *q = Quat({0, 0, 0, 1});
  QXObjectBase* out_t = Vec(0, 0, 0);
  QXObjectBase* out_s = Vec(0, 0, 0);
  QXObjectBase* out_q = Quat({0, 0, 0, 0});
  int worst = 0;
  double worst_error = 0;
  for (int i = 0; i < 10000; ++i) {
    // Braced lists evaluate from left to right, which keeps the draws tied to x, y and z in that
    // order. The same calls as ordinary function arguments would have no fixed order.
    const V3 tv{position(random), position(random), position(random)};
    const V3 sv{size(random), size(random), size(random)};
    Q4 qv{unit(random), unit(random), unit(random), unit(random)};
    // The drawn quaternion is not of unit length. compose normalises what it is given, so the part
    // that comes back is compared with qv / length and not with qv.
    const float length = std::sqrt(qv[0] * qv[0] + qv[1] * qv[1] + qv[2] * qv[2] + qv[3] * qv[3]);
    // The inputs are written straight into the same objects in each round, which avoids creating
    // new script objects for each of the 10000 cases.
    NativeOf<ZT3D_Vec3>(t).c = tv;
    NativeOf<ZT3D_Vec3>(s).c = sv;
    NativeOf<ZT3D_Quaternion>(q).c = qv;
    M::compose(Self{m}, t, q, s);
    M::decompose(Self{m}, out_t, out_q, out_s);
    const Q4 got = NativeOf<ZT3D_Quaternion>(out_q).c;
    double error = 0;
    for (int k = 0; k < 3; ++k) {
      // The error is relative for values above 1 and absolute below. A position of 100 may be off
      // by 1e-3 under the 1e-5 limit, while a position near 0 is not divided by a tiny number.
      error = std::fmax(error, std::fabs(V(out_t)[k] - tv[k]) / std::fmax(1.0, std::fabs(tv[k])));
      error = std::fmax(error, std::fabs(V(out_s)[k] - sv[k]) / std::fmax(1.0, std::fabs(sv[k])));
    }
    // q and -q are one rotation.
    double same = 0, opposite = 0;
    for (int k = 0; k < 4; ++k) {
      same = std::fmax(same, std::fabs(got[k] - qv[k] / length));
      opposite = std::fmax(opposite, std::fabs(got[k] + qv[k] / length));
    }
    // The sign is chosen once for the whole quaternion by taking the smaller of two complete
    // maxima. Choosing it per component would accept mixtures of q and -q, which are other
    // rotations.
    error = std::fmax(error, std::fmin(same, opposite));
    // Keeping the worst case and checking after the loop gives one message with a case number in
    // place of up to 10000 failures.
    if (error > worst_error) worst_error = error, worst = i;
  }
  EXPECT_LE(worst_error, 1e-5) << "worst case " << worst;

  // compose against glm's T·R·S.
  NativeOf<ZT3D_Vec3>(t).c = {1, -2, 3};
  // A negative size is fine here because this block compares the composed matrix and never splits
  // it again.
  NativeOf<ZT3D_Vec3>(s).c = {2, 0.5f, -1};
  NativeOf<ZT3D_Quaternion>(q).c = {0.1f, -0.3f, 0.5f, 0.8f};
  M::compose(Self{m}, t, q, s);
  const glm::mat4 trs = glm::translate(glm::mat4(1.0f), glm::vec3(1, -2, 3)) *
                        glm::mat4_cast(glm::normalize(glm::quat(0.8f, 0.1f, -0.3f, 0.5f))) *
                        glm::scale(glm::mat4(1.0f), glm::vec3(2, 0.5f, -1));
  EXPECT_TRUE(Near(Of(m), FromGlm(trs), 1e-6));

  // The zero matrix: glm's split fails (m15 is 0): the start values; the translation is read directly.
  QXObjectBase* zero = Mat({});
  EXPECT_EQ(NativeOf<ZT3D_Quaternion>(Keep(M::getRotation(Self{zero}))).c, (Q4{0, 0, 0, 1}));
  EXPECT_EQ(V(Keep(M::getScale(Self{zero}))), (V3{1, 1, 1}));
  EXPECT_EQ(V(Keep(M::getTranslation(Self{zero}))), (V3{0, 0, 0}));
  // Non-finite parts give all three start values together.
  QXObjectBase* inf = Mat({kInf, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1});
  M::decompose(Self{inf}, out_t, out_q, out_s);
  EXPECT_EQ(V(out_t), (V3{0, 0, 0}));
  EXPECT_EQ(V(out_s), (V3{1, 1, 1}));
  EXPECT_EQ(NativeOf<ZT3D_Quaternion>(out_q).c, (Q4{0, 0, 0, 1}));

  // Outputs are written one after another: a bad quaternion leaves the position written, the scale not.
  QXObjectBase* moved = Mat(FromRows<4>({1, 0, 0, 4, 0, 1, 0, 5, 0, 0, 1, 6, 0, 0, 0, 1}));
  // The 9s are markers. They differ both from the scale (1, 1, 1) that moved would give and from
  // the start values, so finding them afterwards shows that nothing was written.
  NativeOf<ZT3D_Vec3>(out_s).c = {9, 9, 9};
  QXObjectBase* seven = Keep(NewObjectWithPrototype(nullptr));
  EXPECT_EQ(Thrown([&] { M::decompose(Self{moved}, out_t, seven, out_s); }), "TypeError: Not a Quaternion!");
  EXPECT_EQ(V(out_t), (V3{4, 5, 6}));
  EXPECT_EQ(V(out_s), (V3{9, 9, 9}));
  // Cleared so that a write would be visible. With the bad object in the first place, the call has
  // to stop before the later outputs are touched.
  NativeOf<ZT3D_Vec3>(out_t).c = {0, 0, 0};
  EXPECT_EQ(Thrown([&] { M::decompose(Self{moved}, seven, out_q, out_s); }), "TypeError: Not a Vec3!");
  EXPECT_EQ(V(out_t), (V3{0, 0, 0}));
  EXPECT_EQ(V(out_s), (V3{9, 9, 9}));
}

TEST_F(Matrix4Test, EulerAnglesAndRotationExtraction) {
  // toEuler's (pitch, yaw, roll) against glm's eulerAngles of the same rotation. At yaw = pi/2 both roll terms
  // vanish: the roll is 0 there, where this glm's roll takes atan2 of two rounding residues.
  const struct {
    float x, y, z;
    bool gimbal;
  } rows[] = {{0.3f, -0.4f, 0.5f, false}, {-1.0f, 1.2f, 2.0f, false}, {0, 0, 0, false}, {0.2f, 1.5707964f, 0.1f, true}};
  QXObjectBase* m = Mat(kIdentity);
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.z));
    M::makeRotationFromEuler(Self{m}, Keep(NewMathsObject<ZT3D_Euler>({r.x, r.y, r.z}, "ZYX")));
    // The scale of 3 and the position are there to be ignored: both the quaternion and the Euler
    // angles have to describe the rotation alone.
    M::scale(Self{m}, 3);
    M::setPosition(Self{m}, Vec(1, 2, 3));
    const Q4 q = NativeOf<ZT3D_Quaternion>(Keep(M::getRotation(Self{m}))).c;
    const glm::vec3 angles = glm::eulerAngles(glm::quat(q[3], q[0], q[1], q[2]));
    const V3 ours = V(Keep(M::toEuler(Self{m})));
    // At a yaw of pi/2 the rotation depends just on x − z, here 0.2 − 0.1 = 0.1. With the roll set
    // to 0 the pitch carries that difference, so the inputs 0.2 and 0.1 cannot come back and the
    // round-trip check is skipped.
    if (r.gimbal) {
      EXPECT_EQ(ours[2], 0);
      EXPECT_TRUE(Near(ours, V3{angles.x, angles.y, 0}, 1e-6));
      continue;
    }
    EXPECT_TRUE(Near(ours, V3{angles.x, angles.y, angles.z}, 1e-6));
    {
      EXPECT_TRUE(Near(ours, V3{r.x, r.y, r.z}, 2e-6)) << "the ZYX angles come back";
    }
  }

  // extractRotation: unit columns, a zero column stays zero, column 3 the identity's; the source may be the receiver.
  QXObjectBase* source = Mat(FromRows<4>({0, 0, 2, 9, 3, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 5}));
  M::extractRotation(Self{source}, source);
  EXPECT_EQ(Of(source), FromRows<4>({0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
}

TEST_F(Matrix4Test, ComparisonsFailOnNaN) {
  QXObjectBase* identity = Mat(kIdentity);
  // This is the float nearest to 1.0000009, about 9.5e-7 above 1. It passes under the default
  // epsilon and fails under 1e-7, so one matrix tests both sides of the limit.
  QXObjectBase* near = Mat({1.0000009f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  // Comparisons with NaN are false, so the tests must ask whether a difference is within epsilon.
  // Asking whether it is larger and returning false on that would let an all-NaN matrix pass as
  // the identity.
  QXObjectBase* all_nan = Mat({kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN});
  // The calls run while the table is built, before the loop reports them. The last row compares −0
  // with +0, which are equal as numbers though their bits differ, so equals works on values.
  const struct {
    const char* what;
    bool got, expected;
  } rows[] = {
      {"isIdentity of the identity", M::isIdentity(Self{identity}, std::nullopt), true},
      {"isIdentity within the default epsilon", M::isIdentity(Self{near}, std::nullopt), true},
      {"isIdentity with a smaller epsilon", M::isIdentity(Self{near}, 1e-7), false},
      {"isIdentity of all NaN", M::isIdentity(Self{all_nan}, std::nullopt), false},
      {"equalsEpsilon with NaN", M::equalsEpsilon(Self{all_nan}, all_nan, 1.0), false},
      {"equalsEpsilon near", M::equalsEpsilon(Self{near}, identity, std::nullopt), true},
      {"equals near", M::equals(Self{near}, identity), false},
      {"equals NaN itself", M::equals(Self{all_nan}, all_nan), false},
      {"equals -0 and +0", M::equals(Self{Mat({-0.0f})}, Mat({})), true},
  };
  for (const auto& r : rows) EXPECT_EQ(r.got, r.expected) << r.what;
}

TEST_F(Matrix4Test, WrongClassesAndShortArraysChangeNothing) {
  const M4 start = FromRows<4>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  QXObjectBase* m = Mat(start);
  QXObjectBase* v3 = Vec(1, 2, 3);
  QXObjectBase* v2 = Make<ZT3D_Vec2>({1, 2});
  QXObjectBase* q = Quat({0, 0, 0, 1});
  QXObjectBase* m3 = Make<ZT3D_Matrix3>({});
  // Fifteen numbers, one short of a matrix, so a reader that stored elements as it went would have
  // changed most of the receiver before failing.
  QXArray* short_array = Array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  ZTLArray* words = NewZTLArray(16);
  Keep(words->ToValue());
  // The length is right and the text sits at index 9, in the middle, so a failure halfway through
  // the read must not leave the first nine numbers in the matrix.
  for (uint64_t i = 0; i < 16; ++i) words->SetElement(i, MakeRealValue(1));
  words->SetElement(9, MakeStringValueFromCString("text"));
  // Many rows pass more than one wrong object, and the message tells which check runs first. In
  // the multiplyMatrices row both the receiver and b are wrong, and the error names b, so the
  // operands are checked before the receiver.
  const struct {
    const char* what;
    std::function<void()> call;
    const char* expected;
  } cases[] = {
      {"receiver", [&] { M::transpose(Self{v3}); }, "TypeError: Not a Matrix!"},
      {"rhs", [&] { M::multiply(Self{m}, m3); }, "TypeError: rhs is not a Matrix!"},
      {"receiver before rhs", [&] { M::multiply(Self{v3}, m3); }, "TypeError: Not a Matrix!"},
      {"copy: src first", [&] { M::copy(Self{v3}, m3); }, "TypeError: src is not a Matrix!"},
      {"multiplyMatrices: b before the receiver", [&] { M::multiplyMatrices(Self{v3}, m, m3); },
       "TypeError: b is not a Matrix!"},
      {"setFromMatrix3", [&] { M::setFromMatrix3(Self{v3}, m); }, "TypeError: source is not a Matrix3!"},
      {"makeBasis", [&] { M::makeBasis(Self{v3}, v3, v2, v3); }, "TypeError: yAxis is not a Vec3!"},
      {"compose", [&] { M::compose(Self{m}, v3, v3, v3); }, "TypeError: rotation is not a Quaternion!"},
      {"lookAt: vectors before the receiver", [&] { M::lookAt(Self{v3}, v3, v3, v2); }, "TypeError: up is not a Vec3!"},
      {"extractRotation", [&] { M::extractRotation(Self{v3}, v3); }, "TypeError: matrix is not a Matrix!"},
      {"transformPoint", [&] { M::transformPoint(Self{m}, v2); }, "TypeError: Point is not a Vec3!"},
      {"transformVector", [&] { M::transformVector(Self{m}, v2); }, "TypeError: Vector is not a Vec3!"},
      {"transformDirection", [&] { M::transformDirection(Self{m}, v2); }, "TypeError: Direction is not a Vec3!"},
      {"rotateEuler", [&] { M::rotateEuler(Self{m}, v2); }, "TypeError: eulerRadians is not a Vec3!"},
      {"rotateQuat", [&] { M::rotateQuat(Self{m}, v3); }, "TypeError: rotation is not a Quaternion!"},
      {"makeRotationAxis: axis first", [&] { M::makeRotationAxis(Self{v3}, v2, 1); }, "TypeError: axis is not a Vec3!"},
      {"makeRotationFromQuaternion", [&] { M::makeRotationFromQuaternion(Self{m}, v3); },
       "TypeError: quaternion is not a Quaternion!"},
      {"makeRotationFromEuler", [&] { M::makeRotationFromEuler(Self{m}, v3); }, "TypeError: euler is not an Euler!"},
      {"copyPosition", [&] { M::copyPosition(Self{m}, q); }, "TypeError: matrix is not a Matrix!"},
      {"setPosition", [&] { M::setPosition(Self{m}, q); }, "TypeError: position is not a Vec3!"},
      {"extractBasis", [&] { M::extractBasis(Self{m}, v3, v3, q); }, "TypeError: Not a Vec3!"},
      {"static lookAt", [&] { Matrix4Statics::lookAt(v3, q, v3); }, "TypeError: to is not a Vec3!"},
      {"short elements", [&] { M::setElements(Self{m}, short_array); }, "Error: index out of range"},
      {"short elements, bad receiver: the read first", [&] { M::setElements(Self{v3}, short_array); },
       "Error: index out of range"},
      {"fromArray past the end", [&] { M::fromArray(Self{m}, short_array, 2147483647); }, "Error: index out of range"},
      {"null source", [&] { M::fromArray(Self{m}, nullptr, std::nullopt); }, "RangeError: Source array is null"},
      {"null elements", [&] { M::setElements(Self{m}, nullptr); }, "RangeError: Source array is null"},
      {"toArray far out", [&] { M::toArray(Self{m}, Array({}), 2147483647); }, "RangeError: Invalid array length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Thrown(c.call), c.expected);
    // Repeated after each row because m is shared: a call that wrote before it threw is caught
    // under its own name and cannot disturb the rows that follow.
    EXPECT_EQ(Of(m), start);
  }
  EXPECT_NE(Thrown([&] { M::setElements(Self{m}, words); }), "") << "a text element is refused";
  EXPECT_EQ(Of(m), start);
  // The same vector was passed for x and y, so column 0, (1, 5, 9), was overwritten by column 1,
  // (2, 6, 10), before the third argument was refused.
  EXPECT_EQ(V(v3), (V3{2, 6, 10})) << "extractBasis wrote the x and y axes before the bad z";
}

// Every member with NaN, infinities, 1e300 and singular inputs: no sanitizer report, results as the arithmetic
// gives them (spot-checked), nothing raised.
TEST_F(Matrix4Test, HostileNumbersFlowThrough) {
  // 1e300 does not fit a float and 1e-45 becomes the smallest subnormal, about 1.4e-45, whose
  // products underflow to 0. Both signs of infinity and of zero are listed because they can take
  // different paths.
  const double values[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300, 0.0, -0.0, 1e-45};
  for (double x : values) {
    SCOPED_TRACE(x);
    const float f = static_cast<float>(x);
    QXObjectBase* m = Mat({f, f, f, f, f, f, f, f, f, f, f, f, f, f, f, f});
    QXObjectBase* v = Vec(f, f, f);
    QXObjectBase* q = Quat({f, f, f, f});
    // A diagonal matrix beside the one filled with a single value: the filled one is singular for
    // finite inputs, while this one can be inverted when its diagonal product is neither zero nor
    // infinite.
    QXObjectBase* other = Mat({f, 0, 0, 0, 0, f, 0, 0, 0, 0, f, 0, 0, 0, 0, f});
    // The calls share one lambda and an empty message means that none of them threw. The objects
    // carry their results from call to call, so NaN and infinity made by one method become the
    // input of the next.
    EXPECT_EQ(Thrown([&] {
      M::determinant(Self{m});
      M::invert(Self{m});
      M::invert(Self{other});
      M::multiply(Self{m}, other);
      M::premultiply(Self{m}, other);
      M::multiplyScalar(Self{m}, x);
      M::addComponentwise(Self{m}, other);
      M::equalsEpsilon(Self{m}, other, x);
      M::isIdentity(Self{m}, x);
      M::getMaxScaleOnAxis(Self{m});
      M::set(Self{m}, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x);
      M::makeTranslation(Self{m}, x, x, x);
      M::makeRotationX(Self{m}, x);
      M::makeRotationAxis(Self{m}, v, x);
      M::makeRotationFromQuaternion(Self{m}, q);
      M::makeScale(Self{m}, x, x, x);
      M::makeShear(Self{m}, x, x, x, x, x, x);
      M::makePerspective(Self{m}, x, x, x, x, x, x, 2001, true);
      M::makeOrthographic(Self{m}, x, 1, x, 1, x, 1, std::nullopt, std::nullopt);
      M::lookAt(Self{m}, v, Vec(0, 0, 0), v);
      M::compose(Self{m}, v, q, v);
      M::rotateY(Self{m}, x);
      M::rotateQuat(Self{m}, q);
      M::rotateEuler(Self{m}, v);
      M::scale(Self{m}, x);
      M::scaleComponentwise(Self{m}, v);
      M::translate(Self{m}, v);
      Keep(M::transformPoint(Self{m}, v));
      Keep(M::transformDirection(Self{m}, v));
      // Writes its outputs into v and q, so it stands after the last call that reads them as
      // inputs. A call added below this line would no longer get the hostile vector and
      // quaternion.
      M::decompose(Self{other}, v, q, Vec(0, 0, 0));
      Keep(M::toEuler(Self{other}));
      Keep(M::getRotation(Self{m}));
      M::extractRotation(Self{m}, other);
      Keep(Matrix4Statics::perspective(x, x, x, x));
      Keep(Matrix4Statics::perspectiveFov(x, x, x, x, x));
      Keep(Matrix4Statics::orthographic(x, x, x, x));
      Keep(M::toArray(Self{m}, std::nullopt, std::nullopt));
    }),
              "");
  }
  // Spot checks: 1e300 rounds to infinity; an infinite scale's split falls back to the start values.
  QXObjectBase* m = Mat(kIdentity);
  M::makeScale(Self{m}, 1e300, 1, 1);
  EXPECT_EQ(Of(m)[0], kInf);
  // The infinite factor also puts NaN into the rest of column 0, so the split fails and getScale
  // returns ones, not the infinity that element 0 holds.
  EXPECT_EQ(V(Keep(M::getScale(Self{m}))), (V3{1, 1, 1}));
}

}  // namespace
}  // namespace zt::testing::matrix4_methods_test
