// The Quaternion class: construction, values worked out by hand, the failures and the order they are
// raised in, interpolation limits, the statics, the flat-array forms and hostile inputs.
#include <cmath>
#include <functional>
#include <numbers>
#include <random>

#include "maths3d/maths_world.h"
#include "maths3d/quaternion_methods.h"
#include "maths3d_test_support.h"

namespace zt::testing {
namespace {

using Q = ZT3D_Quaternion::Components;
using V3 = ZT3D_Vec3::Components;
using QM = QuaternionMethods;
using QS = QuaternionStatics;

// Checks the quaternion methods, their static factories and the forms that work on flat arrays,
// with components in the order x, y, z, w. The fixture turns plain arrays into objects and reads
// them back, and the tests compare the outcome with hand-worked numbers, with an equivalent chain
// of other methods, or with the effect on a vector. Rotations are compared by sign only where the
// sign is fixed, since q and -q turn a vector alike. Failure tests compare the exact message,
// which also fixes the order of the checks, and then confirm that the operands kept their values.
constexpr float kHalfRoot = 0.70710677f;
constexpr float kPi = std::numbers::pi_v<float>;

class QuaternionTest : public Maths3DTest {
 protected:
  QXObjectBase* Quat(const Q& q) { return Make<ZT3D_Quaternion>(q); }
  QXObjectBase* Vec(const V3& v) { return Make<ZT3D_Vec3>(v); }
  static Q ReadQ(QXObjectBase* object) { return Read<ZT3D_Quaternion>(object); }
  static V3 ReadV(QXObjectBase* object) { return Read<ZT3D_Vec3>(object); }
  // A value that is not an array gives an empty list, so a comparison with the expected numbers
  // fails instead of reading through a null pointer.
  static std::vector<double> Elements(ztval array) {
    QXArray* a = ValueAsArray(array);
    std::vector<double> out;
    for (uint64_t i = 0; a && i < a->length(); ++i) out.push_back(ValueToReal(a->GetElement(i)));
    return out;
  }
  // A NaN component fails here, because its difference from the expected value is never within the
  // tolerance.
  template <size_t N>
  static void ExpectNear(const std::array<float, N>& got, const std::array<float, N>& expected, double tolerance) {
    for (size_t i = 0; i < N; ++i) EXPECT_NEAR(got[i], expected[i], tolerance) << "component " << i;
  }
};

TEST_F(QuaternionTest, ConstructionAndComponents) {
  const auto none = std::nullopt;
  // Each argument left out takes its own default, 0 for x, y and z and 1 for w, so giving x alone
  // leaves w at 1.
  EXPECT_EQ(ReadQ(Keep(QM::construct(none, none, none, none))), (Q{0, 0, 0, 1}));
  EXPECT_EQ(ReadQ(Keep(QM::construct(1, none, none, none))), (Q{1, 0, 0, 1})) << "not normalised";
  QXObjectBase* a = Keep(QS::identity());
  QXObjectBase* b = Keep(QS::identity());
  EXPECT_NE(TaggedCast<ZT3D_Quaternion>(a), TaggedCast<ZT3D_Quaternion>(b));
  EXPECT_EQ(QM::set(Self{a}, 1, 2, 3, 4), a);
  EXPECT_EQ(ReadQ(a), (Q{1, 2, 3, 4}));
  QM::setW(Self{a}, 0.1);
  // Components are stored as float, so 0.1 comes back as the nearest float widened to double. The
  // same number turns up below wherever 0.1 has been through a quaternion.
  EXPECT_EQ(QM::getW(Self{a}), 0.10000000149011612);

  // invert is the conjugate: sign bits flipped, nothing divided.
  QXObjectBase* two = Quat({0, 0, 0, 2});
  EXPECT_EQ(QM::invert(Self{two}), two);
  const Q inverted = ReadQ(two);
  EXPECT_EQ(inverted, (Q{0, 0, 0, 2}));
  // Equality treats -0 and +0 as the same, so the comparison above cannot see the flipped signs
  // and the sign bits are tested on their own.
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(std::signbit(inverted[i])) << i;
}

TEST_F(QuaternionTest, ArrayForms) {
  QXObjectBase* q = Quat({9, 9, 9, 9});
  EXPECT_EQ(QM::fromArray(Self{q}, Array({0, 0, 0, 2}), std::nullopt), q);
  EXPECT_EQ(ReadQ(q), (Q{0, 0, 0, 1})) << "fromArray normalises";
  // Zeros have no direction to normalise, and the result is the identity instead of a division by
  // zero.
  QM::fromArray(Self{q}, Array({0, 0, 0, 0}), std::nullopt);
  EXPECT_EQ(ReadQ(q), (Q{0, 0, 0, 1}));
  QM::fromArray(Self{q}, Array({0, 0, 3, 4, 9}), -2);
  // Reading from 0 takes (0, 0, 3, 4), whose length is 5, hence 0.6 and 0.8. The trailing 9 would
  // change the result if the start were off by one.
  EXPECT_EQ(ReadQ(q), (Q{0, 0, 0.6f, 0.8f})) << "a negative offset reads from 0";
  QM::fromBufferAttribute(Self{q}, Array({0, 0, 0, 2}), 0, std::nullopt);
  EXPECT_EQ(ReadQ(q), (Q{0, 0, 0, 2})) << "fromBufferAttribute does not";
  // The first element is index times stride, and the stride is 4 when left out: index 1 starts at
  // element 4. With a stride of 5 below, the same index starts at element 5.
  QM::fromBufferAttribute(Self{q}, Array({0, 1, 2, 3, 4, 5, 6, 7, 8}), 1, std::nullopt);
  EXPECT_EQ(ReadQ(q), (Q{4, 5, 6, 7}));
  QM::fromBufferAttribute(Self{q}, Array({0, 1, 2, 3, 4, 5, 6, 7, 8}), 1, 5);
  EXPECT_EQ(ReadQ(q), (Q{5, 6, 7, 8}));

  // z is read first: a bad third element is reported before the missing fourth.
  EXPECT_EQ(Thrown([&] {
              QXArray* three = Array({0, 0});
              three->SetElementGrow(2, MakeStringValueFromCString("north"));
              QM::fromArray(Self{q}, three, std::nullopt);
            }),
            "Error: unable to convert string \"north\" to number");
  // A stride of 0 is refused. The next case has a bad index as well as a bad stride and reports
  // the index, so the index is checked first.
  EXPECT_EQ(Thrown([&] { QM::fromBufferAttribute(Self{q}, Array({0, 1, 2, 3}), 0, 0); }),
            "RangeError: Quaternion stride must be positive");
  EXPECT_EQ(Thrown([&] { QM::fromBufferAttribute(Self{q}, Array({0, 1, 2, 3}), -1, 0); }),
            "RangeError: Quaternion index must be non-negative");
  // The array is read before the receiver is looked at.
  EXPECT_EQ(Thrown([&] { QM::fromArray(Self{Vec({1, 2, 3})}, Array({1, 2, 3}), std::nullopt); }),
            "Error: index out of range");
  // None of the failed reads above touched the receiver: it still holds the values from the last
  // good call.
  EXPECT_EQ(ReadQ(q), (Q{5, 6, 7, 8}));

  // The first element is a 64-bit product, far past the end rather than wrapped into the array.
  EXPECT_EQ(Thrown([&] { QM::fromBufferAttribute(Self{q}, Array({0, 1, 2, 3}), INT32_MAX, INT32_MAX); }),
            "Error: index out of range");
  // The lowest 32-bit offset also counts as negative and reads from 0, and the length 2 is
  // normalised away as before.
  QM::fromArray(Self{q}, Array({0, 0, 0, 2}), INT32_MIN);
  EXPECT_EQ(ReadQ(q), (Q{0, 0, 0, 1}));

  QM::set(Self{q}, 0.1, 2, 3, 4);
  EXPECT_EQ(Elements(QM::toJSON(Self{q})), (std::vector<double>{0.10000000149011612, 2, 3, 4}));
  QXArray* target = Array({7});
  // Writing at offset 2 into an array of one element grows it to six. Element 1, which nothing
  // wrote, reads as 0.
  EXPECT_EQ(Elements(QM::toArray(Self{q}, target, 2)), (std::vector<double>{7, 0, 0.10000000149011612, 2, 3, 4}));
}

TEST_F(QuaternionTest, ValuesWorkedOutByHand) {
  QXObjectBase* q = Quat({0, 0, kHalfRoot, kHalfRoot});
  // The receiver is its own argument, so all components must be read before one is written. A
  // quarter turn about Z done twice is a half turn: z = 2 × 0.5 = 1 and w = 0.5 - 0.5 = 0.
  QM::multiply(Self{q}, q);
  ExpectNear(ReadQ(q), {0, 0, 1, 0}, 1e-7);

  // (0.3, 0, 0, 0.4) has length 0.5: an epsilon of 0.49 lets it be normalised, while 0.5 gives the
  // identity, so the length must be greater than epsilon and not just equal. A NaN length fails
  // that test too and ends as the identity.
  const struct {
    Q q;
    std::optional<double> epsilon;
    Q expected;
  } safe[] = {{{0.3f, 0, 0, 0.4f}, 0.49, {0.6f, 0, 0, 0.8f}},
              {{0.3f, 0, 0, 0.4f}, 0.5, {0, 0, 0, 1}},
              {{0, 0, 0, 1e-9f}, std::nullopt, {0, 0, 0, 1}},
              {{NAN, 0, 0, 1}, std::nullopt, {0, 0, 0, 1}}};
  for (const auto& row : safe) {
    QXObjectBase* s = Quat(row.q);
    QM::normalizeSafe(Self{s}, row.epsilon);
    ExpectNear(ReadQ(s), row.expected, 1e-7);
  }

  QXObjectBase* e = Quat({0, 0, 0, 1});
  QM::exp(Self{e});
  // With no vector part, exp puts e to the power w into w: e for w = 1 and 1 for w = 0. The vector
  // length is zero in both cases, so dividing by it has to be avoided.
  EXPECT_EQ(ReadQ(e), (Q{0, 0, 0, 2.7182817459106445f}));
  QXObjectBase* zero = Quat({0, 0, 0, 0});
  QM::exp(Self{zero});
  EXPECT_EQ(ReadQ(zero), (Q{0, 0, 0, 1}));
  QXObjectBase* l = Quat({0, 0, 0, 1});
  QM::log(Self{l});
  EXPECT_EQ(ReadQ(l), (Q{0, 0, 0, 0}));

  // This quaternion carries X to Y, Y to Z and Z to X. The angles read back are a quarter turn
  // about X, none about Y and a quarter turn about Z, applied in that order.
  ExpectNear(ReadV(Keep(QM::toEuler(Self{Quat({0.5f, 0.5f, 0.5f, 0.5f})}))), {kPi / 2, 0, kPi / 2}, 1e-6);
  const ZT3D_Matrix::Components identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // A length of 2 must not leak into the matrix as a scale, so the result is exactly the identity.
  EXPECT_EQ(Read<ZT3D_Matrix>(Keep(QM::toMatrix(Self{Quat({0, 0, 0, 2})}))), identity);

  QXObjectBase* unit = Quat({0, 0, 0, 1});
  // Without a turn the axis is undefined. The X axis is returned with angle 0, so callers still
  // get a unit vector.
  EXPECT_EQ(ReadV(Keep(QM::getAxis(Self{unit}))), (V3{1, 0, 0}));
  EXPECT_EQ(QM::getAngle(Self{unit}), 0);
  const ztval pair = Keep(QM::toAxisAngle(Self{Quat({0, kHalfRoot, 0, kHalfRoot})}));
  QXArray* array = ValueAsArray(pair);
  ASSERT_NE(array, nullptr);
  // The pair is an array with the axis object first and the angle in radians second.
  ASSERT_EQ(array->length(), 2u);
  ExpectNear(ReadV(ValueAsObject(array->GetElement(0))), {0, 1, 0}, 1e-6);
  EXPECT_NEAR(ValueToReal(array->GetElement(1)), std::numbers::pi / 2, 1e-6);
  // rotate uses the normalised receiver; a zero receiver leaves the vector as it is.
  ExpectNear(ReadV(Keep(QM::rotate(Self{Quat({0, 0, 2, 2})}, Vec({1, 0, 0})))), {0, 1, 0}, 1e-6);
  EXPECT_EQ(ReadV(Keep(QM::rotate(Self{Quat({0, 0, 0, 0})}, Vec({1, 2, 3})))), (V3{1, 2, 3}));
}

TEST_F(QuaternionTest, ComparisonsAndPlainArithmetic) {
  const float nan = NAN;
  // Exact equality goes by number, so -0 equals +0 and a NaN does not equal itself. The first two
  // rows lie on either side of the default epsilon, about 9.5e-7 and 2e-6 away from 1.
  const struct {
    Q a, b;
    bool equals, near_default;
  } rows[] = {
      {{0, 0, 0, 1}, {0, 0, 0, 1.0000009f}, false, true},
      {{0, 0, 0, 1}, {0, 0, 0, 1.000002f}, false, false},
      {{0, 0, 0, 1}, {-0.0f, -0.0f, -0.0f, 1}, true, true},
      {{nan, 0, 0, 1}, {nan, 0, 0, 1}, false, false},
      {{0, 0, 0, 1}, {0, 0, 0, nan}, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.a) + " " + ::testing::PrintToString(row.b));
    EXPECT_EQ(QM::equals(Self{Quat(row.a)}, Quat(row.b)), row.equals);
    EXPECT_EQ(QM::equalsEpsilon(Self{Quat(row.a)}, Quat(row.b), std::nullopt), row.near_default);
  }
  // The bound is inclusive: the difference is exactly 0.5 in float, which passes with an epsilon
  // of 0.5 and fails with 0.49.
  EXPECT_TRUE(QM::equalsEpsilon(Self{Quat({1, 2, 3, 4})}, Quat({1, 2, 3, 4.5f}), 0.5));
  EXPECT_FALSE(QM::equalsEpsilon(Self{Quat({1, 2, 3, 4})}, Quat({1, 2, 3, 4.5f}), 0.49));

  QXObjectBase* q = Quat({1, 2, 3, 4});
  EXPECT_EQ(QM::dot(Self{q}, Quat({1, 1, 1, 2})), 14);
  EXPECT_EQ(QM::lengthSq(Self{q}), 30);
  EXPECT_EQ(QM::length(Self{Quat({0, 3, 0, 4})}), 5);
  // Adding the quaternion to itself gives (2, 4, 6, 8), and halving brings back (1, 2, 3, 4)
  // exactly. The other operand may therefore be the receiver itself.
  EXPECT_EQ(QM::add(Self{q}, q), q);
  EXPECT_EQ(QM::multiplyScalar(Self{q}, 0.5), q);
  EXPECT_EQ(ReadQ(q), (Q{1, 2, 3, 4}));
  EXPECT_EQ(QM::conjugate(Self{q}), q);
  EXPECT_EQ(ReadQ(q), (Q{-1, -2, -3, 4}));
  QXObjectBase* copy = Keep(QM::clone(Self{q}));
  EXPECT_NE(copy, q);
  EXPECT_EQ(QM::identity(Self{q}), q);
  EXPECT_EQ(ReadQ(q), (Q{0, 0, 0, 1}));
  EXPECT_EQ(ReadQ(copy), (Q{-1, -2, -3, 4})) << "the clone is independent";
  EXPECT_EQ(QM::copy(Self{q}, copy), q);
  EXPECT_EQ(ReadQ(q), (Q{-1, -2, -3, 4}));

  // slerpQuaternions is slerp from a to b, whatever the receiver held.
  QXObjectBase* a = Quat({0.1f, 0.2f, 0.3f, 0.9f});
  QXObjectBase* b = Quat({-0.5f, 0.1f, -0.2f, 0.8f});
  QXObjectBase* s = Quat({9, 9, 9, 9});
  EXPECT_EQ(QM::slerpQuaternions(Self{s}, a, b, 0.4), s);
  // This call overwrites a, so it has to follow the slerpQuaternions call that reads a as its
  // start.
  QM::slerp(Self{a}, b, 0.4);
  EXPECT_EQ(ReadQ(s), ReadQ(a));
}

TEST_F(QuaternionTest, WrongClassesAndTheirOrder) {
  QXObjectBase* q = Quat({1, 2, 3, 4});
  QXObjectBase* v = Vec({1, 2, 3});
  QXObjectBase* v4 = Make<ZT3D_Vec4>({1, 2, 3, 4});
  // Several rows pass more than one object of the wrong class on purpose, and the message then
  // tells which check runs first. Many methods look at their arguments before the receiver, while
  // angleTo looks at the receiver first.
  const struct {
    const char* what;
    std::function<void()> call;
    const char* expected;
  } cases[] = {
      {"receiver", [&] { QM::conjugate(Self{v}); }, "TypeError: Not a Quaternion!"},
      {"multiply names the argument with the receiver's text", [&] { QM::multiply(Self{q}, v); },
       "TypeError: Not a Quaternion!"},
      {"premultiply", [&] { QM::premultiply(Self{q}, v); }, "TypeError: lhs is not a Quaternion!"},
      {"add", [&] { QM::add(Self{q}, v); }, "TypeError: rhs is not a Quaternion!"},
      {"angleTo: receiver first", [&] { QM::angleTo(Self{v}, v); }, "TypeError: Not a Quaternion!"},
      {"slerp", [&] { QM::slerp(Self{q}, v, 0.5); }, "TypeError: rhs is not a Quaternion!"},
      {"rotate", [&] { QM::rotate(Self{q}, v4); }, "TypeError: vector is not a Vec3!"},
      {"setFromAxisAngle: axis before the receiver", [&] { QM::setFromAxisAngle(Self{v}, v4, 1); },
       "TypeError: axis is not a Vec3!"},
      {"setFromAxisAngle: then the receiver", [&] { QM::setFromAxisAngle(Self{v}, v, 1); },
       "TypeError: Not a Quaternion!"},
      {"setFromEuler", [&] { QM::setFromEuler(Self{v}, v); }, "TypeError: euler is not an Euler!"},
      {"setFromRotationMatrix", [&] { QM::setFromRotationMatrix(Self{v}, v); }, "TypeError: matrix is not a Matrix!"},
      {"setFromUnitVectors: fromDir", [&] { QM::setFromUnitVectors(Self{v}, q, q); },
       "TypeError: fromDir is not a Vec3!"},
      {"setFromUnitVectors: toDir", [&] { QM::setFromUnitVectors(Self{v}, v, q); },
       "TypeError: toDir is not a Vec3!"},
      {"copy: src first", [&] { QM::copy(Self{v}, v); }, "TypeError: src is not a Quaternion!"},
      {"multiplyQuaternions: b before the receiver", [&] { QM::multiplyQuaternions(Self{v}, q, v); },
       "TypeError: b is not a Quaternion!"},
      {"slerpQuaternions: a first", [&] { QM::slerpQuaternions(Self{v}, v, v, 0); }, "TypeError: a is not a Quaternion!"},
      {"fromAxisAngle", [&] { QS::fromAxisAngle(q, 1); }, "TypeError: axis is not a Vec3!"},
      {"fromLookRotation: up", [&] { QS::fromLookRotation(v, q); }, "TypeError: up is not a Vec3!"},
      {"fromMatrix", [&] { QS::fromMatrix(q); }, "TypeError: matrix is not a Matrix!"},
      {"fromToRotation", [&] { QS::fromToRotation(v, nullptr); }, "TypeError: toDir is not a Vec3!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Thrown(c.call), c.expected);
  }
  EXPECT_EQ(ReadQ(q), (Q{1, 2, 3, 4}));
  EXPECT_EQ(ReadV(v), (V3{1, 2, 3}));
}

TEST_F(QuaternionTest, RandomDrawsBeforeItChecksAndLeavesAUnitQuaternion) {
  QXObjectBase* q = Quat({});
  // Setting the generator state to a known value makes the draws repeatable. The same value is set
  // again below to replay the sequence from its start.
  GetMaths3DWorld().random_next = 1;
  QM::random(Self{q});
  QM::random(Self{q});
  const Q second = ReadQ(q);
  GetMaths3DWorld().random_next = 1;
  EXPECT_EQ(Thrown([&] { QM::random(Self{Vec({})}); }), "TypeError: Not a Quaternion!");
  QM::random(Self{q});
  // The call that threw stands in for the first good call: after the same start value, the next
  // result equals the second one recorded. Checking the class before drawing would give the first
  // result here instead.
  EXPECT_EQ(ReadQ(q), second) << "the failed call used up the first three draws";
  for (int i = 0; i < 2000; ++i) {
    QM::random(Self{q});
    ASSERT_NEAR(QM::length(Self{q}), 1.0, 1e-6);
  }
}

TEST_F(QuaternionTest, InterpolationLimits) {
  // Values equal up to rounding are compared within 2 ulp of 1 (2.5e-7): a spherical blend divides by sin θ.
  const Q a{0.1f, 0.2f, 0.3f, 0.9f};
  // The dot product is -0.81, so the shorter way from a leads to -b, the same rotation as b. The
  // blends below are therefore expected to end at the negated, normalised b.
  const Q b{-0.5f, 0.1f, -0.2f, -0.8f};  // dot(a, b) < 0
  const auto normalised = [&](const Q& q) { return ReadQ(QM::normalize(Self{Quat(q)})); };
  const auto slerp = [&](const Q& from, const Q& to, double t) {
    QXObjectBase* s = Quat(from);
    EXPECT_EQ(QM::slerp(Self{s}, Quat(to), t), s);
    return ReadQ(s);
  };
  const Q na = normalised(a), nb = normalised(b);
  const Q minus_nb{-nb[0], -nb[1], -nb[2], -nb[3]};
  ExpectNear(slerp(a, b, 0), na, 2.5e-7);
  ExpectNear(slerp(a, b, 1), minus_nb, 2.5e-7);
  // t = 2 carries on past -b by the same angle again.
  const Q beyond = slerp(a, b, 2);
  // The angle between a and -b on the unit sphere is about 0.54, and t = 2 doubles it to about
  // 1.08. That is still under π/2, so the angle from a keeps growing and does not fold back.
  EXPECT_NEAR(QM::angleTo(Self{Quat(beyond)}, Quat(minus_nb)), QM::angleTo(Self{Quat(na)}, Quat(minus_nb)), 1e-5);
  EXPECT_GT(QM::angleTo(Self{Quat(beyond)}, Quat(na)), QM::angleTo(Self{Quat(minus_nb)}, Quat(na)));
  // Blending a value with itself has a zero angle, and so a zero sine to divide by. The result
  // must be the normalised value for t inside and outside 0 to 1.
  for (double t : {-1.0, 0.3, 2.0}) ExpectNear(slerp(a, a, t), na, 2.5e-7);

  const double angle = QM::angleTo(Self{Quat(a)}, Quat(b));
  const auto towards = [&](double step) {
    QXObjectBase* s = Quat(a);
    QM::rotateTowards(Self{s}, Quat(b), step);
    return ReadQ(s);
  };
  // Zero and negative steps do not turn away from the target; they leave the normalised start.
  ExpectNear(towards(0), na, 2.5e-7);
  ExpectNear(towards(-1), na, 2.5e-7);
  // Exact equality is expected because a step that covers the whole angle gives the target itself,
  // not a blend that carries rounding. A larger step does not overshoot.
  EXPECT_EQ(towards(angle), minus_nb) << "the target itself, on a's side";
  EXPECT_EQ(towards(angle + 1), minus_nb);
  EXPECT_NEAR(QM::angleTo(Self{Quat(towards(angle / 4))}, Quat(na)), angle / 4, 1e-5);
  // Two descriptions of one rotation: nothing to turn through.
  QXObjectBase* same = Quat(na);
  // The angle between q and -q is zero and so is the step, so a fraction formed as step over angle
  // would be 0 / 0.
  QM::rotateTowards(Self{same}, Quat({-na[0], -na[1], -na[2], -na[3]}), 0);
  ExpectNear(ReadQ(same), na, 2.5e-7);
}

TEST_F(QuaternionTest, FromToRotations) {
  // The lengths of the vectors do not matter, as (2, 0, 0) to (5, 0, 0) is no turn at all. A zero
  // vector on either side has no direction and gives the identity.
  const struct {
    V3 from, to;
    Q expected;
  } exact[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, kHalfRoot, kHalfRoot}},
      {{2, 0, 0}, {5, 0, 0}, {0, 0, 0, 1}},
      {{0, 0, 0}, {1, 0, 0}, {0, 0, 0, 1}},
      {{1, 0, 0}, {0, 0, 0}, {0, 0, 0, 1}},
      {{1, 0, 0}, {0, 0, 1}, {0, -kHalfRoot, 0, kHalfRoot}},
  };
  for (const auto& row : exact) {
    SCOPED_TRACE(::testing::PrintToString(row.from) + " -> " + ::testing::PrintToString(row.to));
    // The receiver starts with values that no row expects, so a call that returned without writing
    // would be noticed.
    QXObjectBase* q = Quat({9, 9, 9, 9});
    QM::setFromUnitVectors(Self{q}, Vec(row.from), Vec(row.to));
    ExpectNear(ReadQ(q), row.expected, 1e-7);
    ExpectNear(ReadQ(Keep(QS::fromToRotation(Vec(row.from), Vec(row.to)))), row.expected, 1e-7);
  }
  // Opposite directions: a half turn that takes one onto the other, never NaN.
  const V3 opposite[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -3}, {0.6f, -0.8f, 0}, {1, 2, 3}};
  for (const V3& from : opposite) {
    SCOPED_TRACE(::testing::PrintToString(from));
    const V3 to{-from[0], -from[1], -from[2]};
    // For opposite vectors the cross product is zero and gives no axis, and any perpendicular one
    // would do. The test checks where the vector lands instead of fixing the components.
    QXObjectBase* q = Keep(QS::fromToRotation(Vec(from), Vec(to)));
    EXPECT_NEAR(QM::length(Self{q}), 1.0, 1e-6);
    const float length = std::sqrt(from[0] * from[0] + from[1] * from[1] + from[2] * from[2]);
    // The tolerance grows with the vector, since rounding errors do: for (1, 2, 3), of length
    // about 3.74, it is about 3.7e-6.
    ExpectNear(ReadV(Keep(QM::rotate(Self{q}, Vec(from)))), to, 1e-6 * length);
  }
}

TEST_F(QuaternionTest, Factories) {
  ExpectNear(ReadQ(Keep(QS::fromEuler(0, std::numbers::pi / 2, 0))), {0, kHalfRoot, 0, kHalfRoot}, 1e-7);
  // The angles do not come back as given because the two methods use different orders: fromEuler
  // applies Z, X, Y, while toEuler takes the turns as X, Y, Z.
  ExpectNear(ReadV(Keep(QM::toEuler(Self{Keep(QS::fromEuler(0.3, 0.5, 0.7))}))), {0.5441f, 0.2010f, 0.6791f}, 1e-4);
  // fromEuler turns about Z, then X, then Y: qY ⊗ qX ⊗ qZ.
  std::mt19937 rng(168);
  std::uniform_real_distribution<float> angle(-4, 4);
  for (int i = 0; i < 50; ++i) {
    const float x = angle(rng), y = angle(rng), z = angle(rng);
    QXObjectBase* product = Quat({});
    // The rightmost factor acts first, so Y and X are combined here and Z is multiplied on the
    // right afterwards.
    QM::multiplyQuaternions(Self{product}, Keep(QS::fromAxisAngle(Vec({0, 1, 0}), y)),
                            Keep(QS::fromAxisAngle(Vec({1, 0, 0}), x)));
    QM::multiply(Self{product}, Keep(QS::fromAxisAngle(Vec({0, 0, 1}), z)));
    ExpectNear(ReadQ(Keep(QS::fromEuler(x, y, z))), ReadQ(product), 1e-6);
  }
  // The same turns through an Euler value of order YXZ.
  QXObjectBase* from_euler = Quat({});
  QM::setFromEuler(Self{from_euler}, Keep(NewMathsObject<ZT3D_Euler>({0.3f, 0.5f, 0.7f}, "YXZ")));
  ExpectNear(ReadQ(from_euler), ReadQ(Keep(QS::fromEuler(0.3, 0.5, 0.7))), 1e-7);
  // The axis is normalised first, so (0, 2, 0) acts as (0, 1, 0). An angle of 1 gives sin 0.5 =
  // 0.479 in y and cos 0.5 = 0.878 in w. A zero axis gives the identity.
  EXPECT_EQ(ReadQ(Keep(QS::fromAxisAngle(Vec({0, 2, 0}), 1))), (Q{0, 0.47942555f, 0, 0.87758255f}));
  EXPECT_EQ(ReadQ(Keep(QS::fromAxisAngle(Vec({0, 0, 0}), 1))), (Q{0, 0, 0, 1}));

  // The last three rows have no usable frame: forward parallel to up, a zero forward and a zero
  // up. They give the identity rather than NaN.
  const struct {
    V3 forward, up;
    Q expected;
  } looks[] = {
      {{0, 0, 1}, {0, 1, 0}, {0, 0, 0, 1}},
      {{1, 0, 0}, {0, 1, 0}, {0, kHalfRoot, 0, kHalfRoot}},
      {{0, 0, -1}, {0, 1, 0}, {0, 1, 0, 0}},
      {{0, 1, 0}, {0, 1, 0}, {0, 0, 0, 1}},
      {{0, 0, 0}, {0, 1, 0}, {0, 0, 0, 1}},
      {{0, 0, 1}, {0, 0, 0}, {0, 0, 0, 1}},
  };
  for (const auto& row : looks) {
    SCOPED_TRACE(::testing::PrintToString(row.forward) + " up " + ::testing::PrintToString(row.up));
    ExpectNear(ReadQ(Keep(QS::fromLookRotation(Vec(row.forward), Vec(row.up)))), row.expected, 1e-7);
  }
  // +Z goes onto the forward direction, +Y into the plane of forward and up.
  for (int i = 0; i < 50; ++i) {
    const V3 forward{angle(rng), angle(rng), angle(rng)}, up{angle(rng), angle(rng), angle(rng)};
    QXObjectBase* look = Keep(QS::fromLookRotation(Vec(forward), Vec(up)));
    const float length = std::sqrt(forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2]);
    ExpectNear(ReadV(Keep(QM::rotate(Self{look}, Vec({0, 0, 1})))),
               {forward[0] / length, forward[1] / length, forward[2] / length}, 1e-5);
    const V3 y = ReadV(Keep(QM::rotate(Self{look}, Vec({0, 1, 0}))));
    // The normal of the plane is forward × up. The turned Y axis lies in that plane when its dot
    // product with the normal is zero, and the check after it picks the side that up is on.
    const V3 normal{forward[1] * up[2] - forward[2] * up[1], forward[2] * up[0] - forward[0] * up[2],
                    forward[0] * up[1] - forward[1] * up[0]};
    EXPECT_NEAR(y[0] * normal[0] + y[1] * normal[1] + y[2] * normal[2], 0, 1e-4);
    EXPECT_GT(y[0] * up[0] + y[1] * up[1] + y[2] * up[2], 0) << "towards up, not away from it";
  }

  const ZT3D_Matrix::Components identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(ReadQ(Keep(QS::fromMatrix(Make<ZT3D_Matrix>(identity)))), (Q{0, 0, 0, 1}));
  // A matrix of zeros holds no rotation, and the result is the identity.
  EXPECT_EQ(ReadQ(Keep(QS::fromMatrix(Make<ZT3D_Matrix>({})))), (Q{0, 0, 0, 1}));
}

TEST_F(QuaternionTest, FlatForms) {
  const Q a{0, 0, 0, 2}, b{0, 0, kHalfRoot, kHalfRoot};
  QXArray* src = Array({a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]});
  QXArray* dst = Array({});
  // Starting at element 2 of an empty array grows it to six elements, with zeros in the gap. At t
  // = 1 the result is the second source, read from element 4.
  const ztval result = QS::slerpFlat(dst, 2, src, 0, src, 4, 1);
  EXPECT_EQ(ValueAsArray(result), dst);
  const std::vector<double> written = Elements(result);
  ASSERT_EQ(written.size(), 6u);
  EXPECT_EQ(written[0], 0);
  EXPECT_EQ(written[1], 0);
  EXPECT_NEAR(written[4], kHalfRoot, 1e-7);
  EXPECT_NEAR(written[5], kHalfRoot, 1e-7);
  QS::slerpFlat(dst, 2, src, 0, src, 4, 0);
  EXPECT_EQ(Elements(dst->ToValue()), (std::vector<double>{0, 0, 0, 0, 0, 1})) << "N of the first source";

  // One array as destination and both sources: every read comes before the first write.
  QXArray* same = Array({9, 0, 0, kHalfRoot, kHalfRoot});
  // The source is a quarter turn about Z at elements 1 to 4, and its square is the half turn (0,
  // 0, 1, 0). The 9 in front lies outside the range and must survive.
  QS::multiplyQuaternionsFlat(same, 1, same, 1, same, 1);
  const std::vector<double> squared = Elements(same->ToValue());
  EXPECT_EQ(squared[0], 9);
  EXPECT_NEAR(squared[3], 1, 1e-7);
  EXPECT_NEAR(squared[4], 0, 1e-7);
  // Overlapping: the sources at 0 and 4, the product written over both at 2.
  QXArray* overlap = Array({0, 0, 1, 0, 0, 1, 0, 0});  // (0, 0, 1, 0) then (0, 1, 0, 0)
  QS::multiplyQuaternionsFlat(overlap, 2, overlap, 0, overlap, 4);
  // The product of the Z and Y half turns is (-1, 0, 0, 0), written to elements 2 to 5. Writing
  // before both sources were read would spoil the second half of one and the first half of the
  // other.
  EXPECT_EQ(Elements(overlap->ToValue()), (std::vector<double>{0, 0, -1, 0, 0, 0, 0, 0}));

  QXArray* kept = Array({1, 2, 3, 4});
  QXArray* three = Array({0, 0, 0, 1, 0, 0, 0});
  // The rows fix the order of the checks: the offsets come before the null sources, beginning with
  // the destination offset. The array of seven leaves three numbers after offset 4, one too few
  // for a quaternion.
  const struct {
    const char* what;
    std::function<void()> call;
    const char* expected;
  } failures[] = {
      {"srcOffset1 -1", [&] { QS::multiplyQuaternionsFlat(kept, 0, src, 0, src, -1); },
       "RangeError: srcOffset1 must be non-negative"},
      {"dstOffset first", [&] { QS::slerpFlat(kept, -1, src, -1, src, -1, 0); },
       "RangeError: dstOffset must be non-negative"},
      {"srcOffset0 -2^31", [&] { QS::slerpFlat(kept, 0, src, INT32_MIN, src, -1, 0); },
       "RangeError: srcOffset0 must be non-negative"},
      {"offsets before null sources", [&] { QS::slerpFlat(kept, 0, nullptr, -1, src, 0, 0); },
       "RangeError: srcOffset0 must be non-negative"},
      {"three numbers after the offset", [&] { QS::multiplyQuaternionsFlat(kept, 0, src, 0, three, 4); },
       "Error: index out of range"},
      {"src0 2^31 - 1", [&] { QS::slerpFlat(kept, 0, src, INT32_MAX, src, 0, 0); }, "Error: index out of range"},
      {"null dst", [&] { QS::slerpFlat(nullptr, 0, src, 0, src, 0, 0); }, "RangeError: dst array is null"},
      {"null src0", [&] { QS::slerpFlat(kept, 0, nullptr, 0, src, 0, 0); }, "RangeError: Source array is null"},
      {"null src1", [&] { QS::multiplyQuaternionsFlat(kept, 0, src, 0, nullptr, 0); },
       "RangeError: Source array is null"},
      {"dstOffset 2^31 - 1 cannot grow the array", [&] { QS::slerpFlat(kept, INT32_MAX, src, 0, src, 4, 0); },
       "RangeError: Invalid array length"},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Thrown(c.call), c.expected);
    // The destination keeps its four values after each failure, even when it cannot grow, so
    // nothing is written until the whole call can succeed.
    EXPECT_EQ(Elements(kept->ToValue()), (std::vector<double>{1, 2, 3, 4})) << "dst unchanged";
  }
}

TEST_F(QuaternionTest, FlatFormsOnLargeDestinations) {
  QXArray* src = Array({0, 0, 0, 1, 0, 1, 0, 0});
  // A million-element ZTL destination, written at its end and past it.
  ZTLArray* big = NewZTLArray(1000000);
  Keep(big->ToValue());
  // Elements 999998 to 1000001 straddle the end, two inside and two past it, so the length becomes
  // 1000002. Halfway from the identity to a half turn about Y is a quarter turn, with equal y and
  // w.
  QS::slerpFlat(big, 999998, src, 0, src, 4, 0.5);
  EXPECT_EQ(big->length(), 1000002u);
  EXPECT_NEAR(ValueToReal(big->GetElement(999999)), kHalfRoot, 1e-7);
  EXPECT_NEAR(ValueToReal(big->GetElement(1000001)), kHalfRoot, 1e-7);
}

TEST_F(QuaternionTest, NonFiniteInputsFlowThrough) {
  // Every body, on NaN and infinite receivers and arguments: values come back, nothing throws.
  const Q hostile[] = {{NAN, 0, 0, 1}, {INFINITY, 0, 0, 1}, {-INFINITY, INFINITY, 0, 0}, {0, 0, 0, NAN},
                       {3e38f, 3e38f, 3e38f, 3e38f}};
  // The last row is finite, but 3e38 squared does not fit a float, so it tests overflow rather
  // than a ready-made infinity.
  for (const Q& h : hostile) {
    SCOPED_TRACE(::testing::PrintToString(h));
    // Many calls overwrite their receiver, so each gets a new object and meets the hostile values
    // unchanged.
    const auto fresh = [&] { return Self{Quat(h)}; };
    QXObjectBase* other = Quat(h);
    QXObjectBase* vec = Vec({h[0], h[1], h[2]});
    const std::function<void()> calls[] = {
        [&] { QM::normalize(fresh()); },
        [&] { QM::normalizeSafe(fresh(), std::nullopt); },
        [&] { QM::exp(fresh()); },
        [&] { QM::log(fresh()); },
        [&] { QM::slerp(fresh(), other, 0.5); },
        [&] { QM::slerp(fresh(), Quat({0, 0, 0, 1}), NAN); },
        [&] { QM::nlerp(fresh(), other, 0.5); },
        [&] { QM::rotateTowards(fresh(), other, INFINITY); },
        [&] { QM::rotateTowards(fresh(), Quat({0, 0, 0, 1}), NAN); },
        [&] { QM::angleTo(fresh(), other); },
        [&] { QM::getAngle(fresh()); },
        [&] { Keep(QM::getAxis(fresh())); },
        [&] { Keep(QM::toAxisAngle(fresh())); },
        [&] { Keep(QM::toEuler(fresh())); },
        [&] { Keep(QM::toMatrix(fresh())); },
        [&] { Keep(QM::rotate(fresh(), vec)); },
        [&] { QM::setFromAxisAngle(fresh(), vec, INFINITY); },
        [&] { QM::setFromUnitVectors(fresh(), vec, Vec({0, 1, 0})); },
        [&] { QM::setFromUnitVectors(fresh(), Vec({0, 1, 0}), vec); },
        [&] { Keep(QS::fromLookRotation(vec, Vec({0, 1, 0}))); },
        [&] { Keep(QS::fromEuler(h[0], h[1], h[3])); },
        [&] { QM::multiply(fresh(), other); },
        [&] { QS::slerpFlat(Array({}), 0, Array({h[0], h[1], h[2], h[3]}), 0, Array({0, 0, 0, 1}), 0, 0.5); },
    };
    for (size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(Thrown(calls[i]), "") << "call " << i;
  }
  // NaN reaches the components rather than being hidden behind the identity.
  QXObjectBase* nan = Quat({NAN, 0, 0, 1});
  QM::normalize(Self{nan});
  // Here normalize passes the NaN on, whereas normalizeSafe turns the same input into the
  // identity. Callers choose between them by whether bad input should stay visible.
  EXPECT_TRUE(std::isnan(ReadQ(nan)[0]));
}

}  // namespace
}  // namespace zt::testing
