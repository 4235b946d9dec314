// The maths classes' shared model: construction defaults, the return rule, the receiver and argument
// TypeErrors and their order, the range failures, the array forms, comparisons and the random components.
#include <cmath>
#include <numbers>

#include "maths3d_test_support.h"

namespace zt::testing {
namespace {

using V2 = ZT3D_Vec2::Components;
using V3 = ZT3D_Vec3::Components;
using V4 = ZT3D_Vec4::Components;

// Checks the behaviour that the vector and Euler classes have in common by calling their static
// bodies directly, without running a script. A test makes objects with Make or Keep, passes the
// receiver as Self, and then reads the components back with Read or the error text with Thrown.
// The fixture starts a VM for each test and holds the kept values as roots until TearDown, so
// objects used across several calls have to be kept. Failure cases sit in tables of deferred
// calls, and the components are read again afterwards to show that nothing was written.
class MathsModelTest : public Maths3DTest {};

TEST_F(MathsModelTest, ConstructorsFillMissingComponentsFromX) {
  const auto none = std::nullopt;
  // The missing z takes x, giving 1, and not y or zero. Results that are not kept are read at
  // once: Read returns a copy of the components before anything else is allocated.
  EXPECT_EQ(Read<ZT3D_Vec3>(Vec3Methods::construct(1, 2, none, none)), (V3{1, 2, 1}));
  EXPECT_EQ(Read<ZT3D_Vec3>(Vec3Methods::construct(5, none, none, none)), (V3{5, 5, 5}));
  EXPECT_EQ(Read<ZT3D_Vec3>(Vec3Methods::construct(none, none, none, none)), (V3{0, 0, 0}));
  EXPECT_EQ(Read<ZT3D_Vec2>(Vec2Methods::construct(3, none, none, none)), (V2{3, 3}));
  EXPECT_EQ(Read<ZT3D_Vec4>(Vec4Methods::construct(1, 2, none, none)), (V4{1, 2, 1, 1}));
  EXPECT_EQ(Read<ZT3D_Vec4>(Vec4Methods::construct(2, none, none, none)), (V4{2, 2, 2, 2}));
  // Components are rounded to single precision once.
  EXPECT_EQ(Read<ZT3D_Vec3>(Vec3Methods::construct(0.1, none, none, none))[0], 0.1f);
  // Statics make a new native on every call.
  QXObjectBase* a = Keep(Vec3Methods::zero());
  // Both objects are kept so that the first cannot be collected and its address reused, which
  // could make the two pointers equal by chance.
  QXObjectBase* b = Keep(Vec3Methods::zero());
  EXPECT_NE(a, b);
  // Two script objects could still share one native, so the natives are compared as well.
  EXPECT_NE(TaggedCast<ZT3D_Vec3>(a), TaggedCast<ZT3D_Vec3>(b));
  EXPECT_EQ(Read<ZT3D_Vec3>(Keep(Vec3Methods::forward())), (V3{0, 0, 1}));
  EXPECT_EQ(Read<ZT3D_Vec2>(Keep(Vec2Methods::up())), (V2{0, 1}));
}

TEST_F(MathsModelTest, ChangingMethodsReturnTheReceiverItself) {
  QXObjectBase* a = Make<ZT3D_Vec3>({1, 2, 3});
  QXObjectBase* b = Make<ZT3D_Vec3>({10, 20, 30});
  // Returning the same object is what lets scripts chain calls. The two changes add up: (1, 2, 3)
  // + (10, 20, 30) = (11, 22, 33), then doubled to (22, 44, 66).
  EXPECT_EQ(Vec3Methods::add(Self{a}, b), a);
  EXPECT_EQ(Vec3Methods::multiplyScalar(Self{a}, 2), a);
  EXPECT_EQ(Read<ZT3D_Vec3>(a), (V3{22, 44, 66}));
  QXObjectBase* copy = Keep(Vec3Methods::clone(Self{a}));
  EXPECT_NE(copy, a);
  // Writing to the clone shows whether it shares storage with the original, whose x must still be
  // 22.
  Vec3Methods::setX(Self{copy}, 7);
  EXPECT_EQ(Read<ZT3D_Vec3>(a)[0], 22) << "a clone is independent";
}

TEST_F(MathsModelTest, WrongClassesRaiseCatchableTypeErrorsBeforeWriting) {
  QXObjectBase* v2 = Make<ZT3D_Vec2>({1, 2});
  QXObjectBase* v3 = Make<ZT3D_Vec3>({1, 2, 3});
  QXObjectBase* v4 = Make<ZT3D_Vec4>({1, 2, 3, 4});
  // An Euler is made with NewMathsObject because Make passes components only and an Euler also
  // needs its order.
  QXObjectBase* euler = Keep(NewMathsObject<ZT3D_Euler>({0, 0, 0}, "XYZ"));
  // An ordinary object with no maths native behind it, so a receiver can fail by being no maths
  // object at all.
  QXObjectBase* plain = Keep(NewObjectWithPrototype(nullptr));
  // Many rows pass more than one wrong object on purpose, since the message then tells which test
  // runs first. With crossVectors on a Vec2 receiver, a is a proper Vec3 and b is a Vec2, so "b is
  // not a Vec3!" proves that b is tested before the receiver. Reordering the tests inside a body
  // therefore changes the expected text.
  const struct {
    const char* what;
    // The call is stored and run later inside Thrown. The lambdas capture the local objects by
    // reference, so the table must not outlive them.
    std::function<void()> call;
    const char* expected;
  } cases[] = {
      {"Vec2 method on a Vec3", [&] { Vec2Methods::length(Self{v3}); }, "TypeError: Not a Vec2!"},
      {"Vec2 add of a Vec3", [&] { Vec2Methods::add(Self{v2}, v3); }, "TypeError: rhs is not a Vec2!"},
      {"Vec4 on a plain object", [&] { Vec4Methods::negate(Self{plain}); }, "TypeError: Not a Vec4!"},
      {"null receiver", [&] { Vec3Methods::abs(Self{nullptr}); }, "TypeError: Not a Vec3!"},
      {"Euler receiver", [&] { EulerMethods::clone(Self{v3}); }, "TypeError: Not an Euler!"},
      {"euler argument", [&] { Vec3Methods::setFromEuler(Self{v3}, v3); }, "TypeError: euler is not an Euler!"},
      {"quaternion argument", [&] { Vec3Methods::applyQuaternion(Self{v3}, v4); },
       "TypeError: quaternion is not a Quaternion!"},
      {"matrix argument", [&] { Vec3Methods::applyMatrix4(Self{v3}, euler); }, "TypeError: matrix is not a Matrix!"},
      {"matrix3 argument", [&] { Vec2Methods::applyMatrix3(Self{v2}, v3); }, "TypeError: matrix3 is not a Matrix3!"},
      {"clamp's second bound", [&] { Vec3Methods::clamp(Self{v3}, v3, v4); }, "TypeError: maxV is not a Vec3!"},
      {"center", [&] { Vec2Methods::rotateAround(Self{v2}, v3, 1); }, "TypeError: center is not a Vec2!"},
      // addVectors, subVectors, multiplyVectors, crossVectors and lerpVectors test a, then b, then the receiver.
      {"addVectors: a before the receiver", [&] { Vec3Methods::addVectors(Self{v2}, v2, v3); },
       "TypeError: a is not a Vec3!"},
      {"crossVectors: b before the receiver", [&] { Vec3Methods::crossVectors(Self{v2}, v3, v2); },
       "TypeError: b is not a Vec3!"},
      {"applyEuler: receiver before the euler", [&] { Vec3Methods::applyEuler(Self{v2}, v2); },
       "TypeError: Not a Vec3!"},
      {"setFromEuler: euler before the receiver", [&] { Vec3Methods::setFromEuler(Self{v2}, v2); },
       "TypeError: euler is not an Euler!"},
      {"setAxisAngleFromQuaternion: quaternion first", [&] { Vec4Methods::setAxisAngleFromQuaternion(Self{v2}, v2); },
       "TypeError: quaternion is not a Quaternion!"},
      {"copy: src before the receiver", [&] { Vec3Methods::copy(Self{v2}, v2); }, "TypeError: src is not a Vec3!"},
      {"Euler copy: receiver before src", [&] { EulerMethods::copy(Self{v3}, v3); }, "TypeError: Not an Euler!"},
      {"Euler copy of a vector", [&] { EulerMethods::copy(Self{euler}, v3); }, "TypeError: src is not an Euler!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Thrown(c.call), c.expected);
  }
  // These two served as receivers in most rows, so their starting values show that the bodies test
  // their arguments before they write.
  EXPECT_EQ(Read<ZT3D_Vec2>(v2), (V2{1, 2}));
  EXPECT_EQ(Read<ZT3D_Vec3>(v3), (V3{1, 2, 3}));
}

TEST_F(MathsModelTest, IndexAndStrideFailuresAreRangeErrorsThatChangeNothing) {
  QXObjectBase* v = Make<ZT3D_Vec3>({1, 2, 3});
  QXObjectBase* v2 = Make<ZT3D_Vec2>({1, 2});
  QXObjectBase* m = Make<ZT3D_Matrix>({});
  // Each element equals its own index, so a component that was read tells where it came from.
  // Valid indices are 0 to 9; offset 8 for a Vec3 needs 8, 9 and 10 and runs off the end.
  QXArray* numbers = Array({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  // Two kinds of error appear. Bad indices, strides and null sources give a RangeError with its
  // own text, while running past the end of the array gives a plain "Error: index out of range".
  const struct {
    const char* what;
    std::function<void()> call;
    const char* expected;
  } cases[] = {
      {"setComponent -1", [&] { Vec3Methods::setComponent(Self{v}, -1, 9); },
       "RangeError: Vec3 component index out of range"},
      {"getComponent 3", [&] { Vec3Methods::getComponent(Self{v}, 3); }, "RangeError: Vec3 component index out of range"},
      {"Vec4 getComponent 4", [&] { Vec4Methods::getComponent(Self{Make<ZT3D_Vec4>({})}, 4); },
       "RangeError: Vec4 component index out of range"},
      // The column index is tested before the receiver.
      {"setFromMatrixColumn 4", [&] { Vec3Methods::setFromMatrixColumn(Self{v2}, m, 4); },
       "RangeError: Matrix column component index out of range"},
      {"setFromMatrixColumn -1", [&] { Vec3Methods::setFromMatrixColumn(Self{v}, m, -1); },
       "RangeError: Matrix column component index out of range"},
      {"setFromMatrix3Column 3", [&] { Vec3Methods::setFromMatrix3Column(Self{v}, Make<ZT3D_Matrix3>({}), 3); },
       "RangeError: Matrix3 column component index out of range"},
      {"stride 0", [&] { Vec3Methods::fromBufferAttribute(Self{v}, numbers, 0, 0); },
       "RangeError: Vec3 stride must be positive"},
      {"index -1 before the stride", [&] { Vec3Methods::fromBufferAttribute(Self{v}, numbers, -1, 0); },
       "RangeError: Vec3 index must be non-negative"},
      {"Vec2 index text", [&] { Vec2Methods::fromBufferAttribute(Self{v2}, numbers, -1, std::nullopt); },
       "RangeError: Vec2 index must be non-negative"},
      {"null source", [&] { Vec3Methods::fromArray(Self{v}, nullptr, std::nullopt); },
       "RangeError: Source array is null"},
      {"null spherical", [&] { Vec3Methods::setFromSpherical(Self{v}, nullptr); }, "RangeError: Source array is null"},
      // The first element is a 64-bit product: far past the end, not wrapped around into the array.
      {"index and stride 2^31 - 1", [&] { Vec3Methods::fromBufferAttribute(Self{v}, numbers, 2147483647, 2147483647); },
       "Error: index out of range"},
      {"short array", [&] { Vec3Methods::fromArray(Self{v}, numbers, 8); }, "Error: index out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // For the row with two huge factors this text is the only evidence. In 32 bits 2147483647 *
    // 2147483647 wraps to 1, and reading elements 1, 2, 3 would leave v at (1, 2, 3), the value it
    // already has.
    EXPECT_EQ(Thrown(c.call), c.expected);
  }
  // Also covers the short array, where the first two elements exist: they must not be stored when
  // the third fails.
  EXPECT_EQ(Read<ZT3D_Vec3>(v), (V3{1, 2, 3}));
  EXPECT_EQ(Read<ZT3D_Vec2>(v2), (V2{1, 2}));
}

TEST_F(MathsModelTest, ArrayForms) {
  QXObjectBase* v = Make<ZT3D_Vec3>({0, 0, 0});
  QXArray* numbers = Array({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(Vec3Methods::fromArray(Self{v}, numbers, -5), v);
  EXPECT_EQ(Read<ZT3D_Vec3>(v), (V3{0, 1, 2})) << "a negative offset reads from 0";
  Vec3Methods::fromArray(Self{v}, numbers, 7);
  EXPECT_EQ(Read<ZT3D_Vec3>(v), (V3{7, 8, 9}));
  // The first element is index * stride, here 2 * 3 = 6.
  Vec3Methods::fromBufferAttribute(Self{v}, numbers, 2, std::nullopt);
  EXPECT_EQ(Read<ZT3D_Vec3>(v), (V3{6, 7, 8})) << "the stride defaults to N";
  // A stride wider than the vector skips elements: 1 * 4 = 4, so 4, 5 and 6 are read and 3 is
  // passed over.
  Vec3Methods::fromBufferAttribute(Self{v}, numbers, 1, 4);
  EXPECT_EQ(Read<ZT3D_Vec3>(v), (V3{4, 5, 6}));
  QXObjectBase* v4 = Make<ZT3D_Vec4>({});
  // The default stride follows the class, 4 for a Vec4, so index 1 starts at element 4.
  Vec4Methods::fromBufferAttribute(Self{v4}, numbers, 1, std::nullopt);
  EXPECT_EQ(Read<ZT3D_Vec4>(v4), (V4{4, 5, 6, 7}));

  // Elements are read with the float conversion: 0.1 arrives rounded.
  Vec3Methods::fromArray(Self{v}, Array({0.1, -2.5, 1e300}), std::nullopt);
  // 1e300 is beyond the range of a float and becomes infinity without an error; -2.5 is exact in
  // single precision.
  EXPECT_EQ(Read<ZT3D_Vec3>(v), (V3{0.1f, -2.5f, INFINITY}));

  Vec3Methods::set(Self{v}, 0.1, 2, 3);
  // Copies a script array into a vector for comparison. A value that is not an array gives an
  // empty vector if ValueAsArray returns null, so the comparison fails instead of the test
  // crashing.
  const auto elements = [](ztval array) {
    QXArray* a = ValueAsArray(array);
    std::vector<double> out;
    for (uint64_t i = 0; a && i < a->length(); ++i) out.push_back(ValueToReal(a->GetElement(i)));
    return out;
  };
  // 0.10000000149011612 is 0.1f widened to double: the rounding happened when the component was
  // stored, and toArray hands out the stored value.
  EXPECT_EQ(elements(Vec3Methods::toArray(Self{v}, std::nullopt, 3)), (std::vector<double>{0.10000000149011612, 2, 3}))
      << "without a target exactly N elements, the offset unread";
  QXArray* target = Array({});
  // Writing at offset 3 into an empty array makes it grow to six elements, and the three skipped
  // ones read back as 0.
  const ztval written = Vec3Methods::toArray(Self{v}, target, 3);
  EXPECT_EQ(ValueAsArray(written), target) << "the target itself comes back";
  EXPECT_EQ(elements(written), (std::vector<double>{0, 0, 0, 0.10000000149011612, 2, 3}));
  QXArray* longer = Array({9, 9, 9, 9});
  // A negative offset writes from 0, as in fromArray, and the elements past the vector keep their
  // 9s.
  EXPECT_EQ(elements(Vec2Methods::toArray(Self{Make<ZT3D_Vec2>({1, 2})}, longer, -1)), (std::vector<double>{1, 2, 9, 9}));
}

TEST_F(MathsModelTest, ComponentsByIndexAndComparisons) {
  QXObjectBase* v = Make<ZT3D_Vec3>({1, 2, 3});
  EXPECT_EQ(Vec3Methods::setComponent(Self{v}, 2, 0.1), v);
  EXPECT_EQ(Vec3Methods::getComponent(Self{v}, 2), 0.10000000149011612);
  EXPECT_EQ(Vec3Methods::getComponent(Self{v}, 0), 1);

  const float nan = std::nanf("");
  // Each row gives the exact result and the result with the default tolerance. The first two rows
  // bracket that default: as floats the differences are about 9.5e-7, accepted, and 2.03e-6,
  // refused. Infinity equals itself exactly, but infinity minus infinity is NaN, which lies within
  // no tolerance. NaN fails both comparisons, and -0 passes both.
  const struct {
    V3 a, b;
    bool equals, near_default;
  } rows[] = {
      {{1, 1, 1}, {1.0000009f, 1, 1}, false, true},
      {{1, 1, 1}, {1.000002f, 1, 1}, false, false},
      {{0, 0, 0}, {-0.0f, -0.0f, -0.0f}, true, true},
      {{nan, 1, 1}, {nan, 1, 1}, false, false},
      {{1, 1, 1}, {1, 1, nan}, false, false},
      {{INFINITY, 1, 1}, {INFINITY, 1, 1}, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.a) + " " + ::testing::PrintToString(row.b));
    QXObjectBase* a = Make<ZT3D_Vec3>(row.a);
    QXObjectBase* b = Make<ZT3D_Vec3>(row.b);
    EXPECT_EQ(Vec3Methods::equals(Self{a}, b), row.equals);
    EXPECT_EQ(Vec3Methods::equalsEpsilon(Self{a}, b, std::nullopt), row.near_default);
  }
  QXObjectBase* a = Make<ZT3D_Vec4>({1, 2, 3, 4});
  // Only w differs, by exactly 0.5, so this pins the tolerance as inclusive; 0.49 just misses.
  EXPECT_TRUE(Vec4Methods::equalsEpsilon(Self{a}, Make<ZT3D_Vec4>({1, 2, 3, 4.5f}), 0.5));
  EXPECT_FALSE(Vec4Methods::equalsEpsilon(Self{a}, Make<ZT3D_Vec4>({1, 2, 3, 4.5f}), 0.49));
}

TEST_F(MathsModelTest, RandomComponentsFollowTheFifteenBitGenerator) {
  QXObjectBase* v = Make<ZT3D_Vec3>({});
  // Must be the first draw in this test, as the exact values below depend on the generator's
  // starting state in a new VM.
  Vec3Methods::random(Self{v});
  const V3 first = Read<ZT3D_Vec3>(v);
  // The three expected values are the floats nearest 16838/32767, 5758/32767 and 10113/32767,
  // drawn in the order x, y, z. A change to the divisor or to the draw order would show here.
  EXPECT_EQ(static_cast<double>(first[0]), 0.5138706564903259);
  EXPECT_EQ(static_cast<double>(first[1]), 0.17572557926177979);
  EXPECT_EQ(static_cast<double>(first[2]), 0.3086336851119995);
  // Every later draw stays in [0, 1] and directions have unit length.
  for (int i = 0; i < 2000; ++i) {
    Vec3Methods::random(Self{v});
    // Both ends are allowed because the largest 15-bit value over 32767 is exactly 1. ASSERT ends
    // the test at the first bad draw instead of reporting thousands.
    for (float c : Read<ZT3D_Vec3>(v)) ASSERT_TRUE(c >= 0 && c <= 1) << c;
    Vec3Methods::randomDirection(Self{v});
    ASSERT_NEAR(Vec3Methods::length(Self{v}), 1.0, 1e-6);
  }
}

TEST_F(MathsModelTest, Vec2MembersOfItsOwn) {
  // Angles run from 0 up to a full turn, not from -pi to pi: (0, -1) gives 3*pi/2 and not -pi/2.
  // The zero vector has no direction and gives 0.
  const struct {
    V2 v;
    double angle;
  } angles[] = {{{0, -1}, 4.71238898038469}, {{-1, 0}, 3.141592653589793}, {{1, 0}, 0}, {{0, 0}, 0}, {{0, 1}, 1.5707963267948966}};
  for (const auto& row : angles) {
    EXPECT_DOUBLE_EQ(Vec2Methods::angle(Self{Make<ZT3D_Vec2>(row.v)}), row.angle) << row.v[0] << ", " << row.v[1];
  }
  QXObjectBase* x = Make<ZT3D_Vec2>({1, 0});
  // The 2D cross product is a number, x1*y2 - y1*x2. Its sign tells the side: (0, 1) lies
  // counter-clockwise from (1, 0) and gives 1.
  EXPECT_EQ(Vec2Methods::cross(Self{x}, Make<ZT3D_Vec2>({0, 1})), 1);
  EXPECT_EQ(Vec2Methods::cross(Self{x}, Make<ZT3D_Vec2>({0, -1})), -1);

  // abs, frac and projectOnVector make new vectors and leave the receiver.
  QXObjectBase* v = Make<ZT3D_Vec2>({-1, 2});
  QXObjectBase* made = Keep(Vec2Methods::abs(Self{v}));
  EXPECT_NE(made, v);
  EXPECT_EQ(Read<ZT3D_Vec2>(made), (V2{1, 2}));
  QXObjectBase* fractional = Make<ZT3D_Vec2>({1.25f, -0.25f});
  made = Keep(Vec2Methods::frac(Self{fractional}));
  // The fraction is taken from the floor, so it is not negative here: -0.25 - (-1) = 0.75.
  EXPECT_EQ(Read<ZT3D_Vec2>(made), (V2{0.25f, 0.75f}));
  EXPECT_EQ(Read<ZT3D_Vec2>(fractional), (V2{1.25f, -0.25f}));
  // Projecting on a zero vector would divide by a zero squared length; the expected result is the
  // zero vector, not NaN.
  made = Keep(Vec2Methods::projectOnVector(Self{v}, Make<ZT3D_Vec2>({0, 0})));
  EXPECT_EQ(Read<ZT3D_Vec2>(made), (V2{0, 0}));
  // The dot product is -3 and the squared length 9, so (3, 0) is scaled by -1/3 to (-1, 0).
  made = Keep(Vec2Methods::projectOnVector(Self{v}, Make<ZT3D_Vec2>({3, 0})));
  EXPECT_EQ(Read<ZT3D_Vec2>(made), (V2{-1, 0}));
  EXPECT_EQ(Read<ZT3D_Vec2>(v), (V2{-1, 2}));

  QXObjectBase* p = Make<ZT3D_Vec2>({1, 0});
  // A positive angle turns counter-clockwise, taking (1, 0) to (0, 1). The cosine of a rounded
  // pi/2 is not exactly 0, hence the tolerance.
  Vec2Methods::rotateAround(Self{p}, Make<ZT3D_Vec2>({0, 0}), std::numbers::pi / 2);
  EXPECT_NEAR(Read<ZT3D_Vec2>(p)[0], 0, 1e-7);
  EXPECT_NEAR(Read<ZT3D_Vec2>(p)[1], 1, 1e-7);
  // Translation (m6, m7) applies; the bottom row is not read.
  QXObjectBase* q = Make<ZT3D_Vec2>({1, 2});
  // Stored column by column, with 9s in the bottom row to expose any use of it. x = 1*1 + 0*2 + 5
  // = 6 and y = 0*1 + 1*2 + 6 = 8.
  Vec2Methods::applyMatrix3(Self{q}, Make<ZT3D_Matrix3>({1, 0, 9, 0, 1, 9, 5, 6, 9}));
  EXPECT_EQ(Read<ZT3D_Vec2>(q), (V2{6, 8}));
}

TEST_F(MathsModelTest, Vec4MembersOfItsOwn) {
  QXObjectBase* v = Make<ZT3D_Vec4>({});
  // With no rotation there is no axis to recover, so (1, 0, 0) with angle 0 is expected, even for
  // the zero quaternion. The last row has w = 2, outside the domain of acos, and must still give
  // angle 0 instead of NaN.
  const struct {
    ZT3D_Quaternion::Components q;
    V4 expected;
  } quaternions[] = {
      {{0, 0, 0, 1}, {1, 0, 0, 0}},
      {{0, 0, 0, 0}, {1, 0, 0, 0}},
      {{0, 0, 1, 0}, {0, 0, 1, std::numbers::pi_v<float>}},
      {{0, 0, 0, 2}, {1, 0, 0, 0}},
  };
  for (const auto& row : quaternions) {
    Vec4Methods::setAxisAngleFromQuaternion(Self{v}, Make<ZT3D_Quaternion>(row.q));
    const V4 got = Read<ZT3D_Vec4>(v);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], row.expected[i], 1e-6) << i;
  }
  // A quarter turn about +z, column by column.
  const ZT3D_Matrix::Components turn{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The first column (0, 1, 0) is where +x goes, so the turn is counter-clockwise about z by pi/2.
  Vec4Methods::setAxisAngleFromRotationMatrix(Self{v}, Make<ZT3D_Matrix>(turn));
  const V4 got = Read<ZT3D_Vec4>(v);
  const V4 expected{0, 0, 1, std::numbers::pi_v<float> / 2};
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], expected[i], 1e-6) << i;
  const ZT3D_Matrix::Components identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // v still holds the previous axis and angle, so the identity must overwrite all four components.
  Vec4Methods::setAxisAngleFromRotationMatrix(Self{v}, Make<ZT3D_Matrix>(identity));
  EXPECT_EQ(Read<ZT3D_Vec4>(v), (V4{1, 0, 0, 0}));
  Vec4Methods::setFromMatrixPosition(Self{v}, Make<ZT3D_Matrix>(identity));
  // The position of the identity is the origin, and w is set to 1.
  EXPECT_EQ(Read<ZT3D_Vec4>(v), (V4{0, 0, 0, 1}));

  // Nothing is divided, whatever W becomes; w = 0 ignores the translation.
  const ZT3D_Matrix::Components translate{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 0};
  QXObjectBase* direction = Make<ZT3D_Vec4>({1, 2, 3, 0});
  Vec4Methods::applyMatrix4(Self{direction}, Make<ZT3D_Matrix>(translate));
  EXPECT_EQ(Read<ZT3D_Vec4>(direction), (V4{1, 2, 3, 0}));
  QXObjectBase* point = Make<ZT3D_Vec4>({1, 2, 3, 2});
  // w = 2 scales the translation: x = 1 + 5*2 = 11, y = 2 + 6*2 = 14, z = 3 + 7*2 = 17. The new w
  // is 0, and the result stays undivided.
  Vec4Methods::applyMatrix4(Self{point}, Make<ZT3D_Matrix>(translate));
  EXPECT_EQ(Read<ZT3D_Vec4>(point), (V4{11, 14, 17, 0}));

  QXObjectBase* three = Keep(Vec4Methods::toVec3(Self{Make<ZT3D_Vec4>({2, 4, 6, 2})}));
  // A perspective divide by w = 2 would have given (1, 2, 3).
  EXPECT_EQ(Read<ZT3D_Vec3>(three), (V3{2, 4, 6}));

  // negate: Vec4 subtracts from zero (+0 stays +0), Vec3 flips the sign bit.
  QXObjectBase* zero4 = Make<ZT3D_Vec4>({});
  Vec4Methods::negate(Self{zero4});
  // The sign bit is read because -0 == 0, so an ordinary comparison could not tell the two forms
  // of negate apart.
  for (float c : Read<ZT3D_Vec4>(zero4)) EXPECT_FALSE(std::signbit(c));
  QXObjectBase* zero3 = Make<ZT3D_Vec3>({});
  Vec3Methods::negate(Self{zero3});
  for (float c : Read<ZT3D_Vec3>(zero3)) EXPECT_TRUE(std::signbit(c));
}

TEST_F(MathsModelTest, EulerOrdersAreAlwaysValid) {
  // Case is ignored, but the text must then be one of the six arrangements of X, Y and Z. A
  // repeated letter, a wrong length or other text falls back to "XYZ".
  const struct {
    const char* given;
    const char* stored;
  } orders[] = {{"zxy", "ZXY"}, {"", "XYZ"}, {"abc", "XYZ"}, {"5", "XYZ"}, {"XYZW", "XYZ"}, {"XXY", "XYZ"},
                {"yzx", "YZX"}, {"xZy", "XZY"}, {"ZYX", "ZYX"}, {"zy", "XYZ"}};
  for (const auto& row : orders) {
    SCOPED_TRACE(row.given);
    EXPECT_EQ(NormalizeEulerOrder(row.given), row.stored);
    // Only x is given. Missing Euler angles become 0, unlike missing vector components, which take
    // x.
    QXObjectBase* e = Keep(EulerMethods::construct(1, std::nullopt, std::nullopt, row.given));
    EXPECT_EQ(TaggedCast<ZT3D_Euler>(e)->order, row.stored);
    EXPECT_EQ(Read<ZT3D_Euler>(e), (V3{1, 0, 0}));
  }
  QXObjectBase* e = Keep(EulerMethods::construct(std::nullopt, std::nullopt, std::nullopt, std::nullopt));
  EXPECT_EQ(TaggedCast<ZT3D_Euler>(e)->order, "XYZ");
  EulerMethods::setOrder(Self{e}, "yzx");
  EXPECT_EQ(EulerMethods::set(Self{e}, 1, 2, 3, std::nullopt), e);
  EXPECT_EQ(TaggedCast<ZT3D_Euler>(e)->order, "YZX") << "set without an order keeps it";
  // An unusable order is not the same as none: "q" replaces the stored "YZX" with "XYZ".
  EulerMethods::set(Self{e}, 1, 2, 3, "q");
  EXPECT_EQ(TaggedCast<ZT3D_Euler>(e)->order, "XYZ");

  QXObjectBase* xyz = Keep(NewMathsObject<ZT3D_Euler>({0.1f, 0.2f, 0.3f}, "XYZ"));
  QXObjectBase* zyx = Keep(NewMathsObject<ZT3D_Euler>({0.1f, 0.2f, 0.3f}, "ZYX"));
  // The angles are identical, so only the order makes these unequal; copy then has to carry the
  // order across too.
  EXPECT_FALSE(EulerMethods::equals(Self{xyz}, zyx));
  EulerMethods::copy(Self{zyx}, xyz);
  EXPECT_TRUE(EulerMethods::equals(Self{xyz}, zyx));
  QXObjectBase* nan = Keep(NewMathsObject<ZT3D_Euler>({NAN, 0, 0}, "XYZ"));
  // The same object stands on both sides, so equals may not take a shortcut on identity: a NaN
  // angle makes it unequal to itself.
  EXPECT_FALSE(EulerMethods::equals(Self{nan}, nan));
  QXObjectBase* cloned = Keep(EulerMethods::clone(Self{xyz}));
  EXPECT_NE(cloned, xyz);
  EXPECT_TRUE(EulerMethods::equals(Self{cloned}, xyz));
}

TEST_F(MathsModelTest, EulerRotations) {
  for (const char* order : {"XYZ", "YXZ", "ZXY", "ZYX", "YZX", "XZY"}) {
    // With zero angles the order cannot matter, so all six must give the identity quaternion.
    EXPECT_EQ(EulerToQuaternion(0, 0, 0, order), (std::array<float, 4>{0, 0, 0, 1})) << order;
  }
  const auto half_turn = EulerToQuaternion(std::numbers::pi_v<float>, 0, 0, "XYZ");
  const std::array<float, 4> about_x{1, 0, 0, 0};
  // Half of a half turn is pi/2, so x is its sine, 1, and w its cosine, which is only near 0
  // because pi is rounded to a float.
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(half_turn[i], about_x[i], 1e-7);
  EXPECT_NE(EulerToQuaternion(0.1f, 0.2f, 0.3f, "XYZ"), EulerToQuaternion(0.1f, 0.2f, 0.3f, "ZYX"));
  // The sine and cosine of infinity are NaN, and they reach all four components.
  for (float q : EulerToQuaternion(INFINITY, 0, 0, "XYZ")) EXPECT_TRUE(std::isnan(q));

  QXObjectBase* v = Make<ZT3D_Vec3>({1, 0, 0});
  Vec3Methods::applyEuler(Self{v}, Keep(NewMathsObject<ZT3D_Euler>({0, std::numbers::pi_v<float> / 2, 0}, "XYZ")));
  const V3 got = Read<ZT3D_Vec3>(v);
  const V3 expected{0, 0, -1};
  // A quarter turn about +y takes +x to -z, which fixes the direction of rotation.
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], expected[i], 1e-6) << i;
  // setFromEuler copies the angles and ignores the order.
  Vec3Methods::setFromEuler(Self{v}, Keep(NewMathsObject<ZT3D_Euler>({4, 5, 6}, "ZYX")));
  // No rotation takes place: the angles become x, y and z as they are, and the "ZYX" order leaves
  // no trace.
  EXPECT_EQ(Read<ZT3D_Vec3>(v), (V3{4, 5, 6}));
}

}  // namespace
}  // namespace zt::testing
