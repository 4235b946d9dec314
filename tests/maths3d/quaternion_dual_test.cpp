// The DualQuaternion class as rigid transforms: its parts, building and taking apart, composition, inverse,
// powers and blends, and the failures with their order.
#include <cmath>
#include <functional>
#include <random>

#include "maths3d/dual_quaternion_methods.h"
#include "maths3d/quaternion_methods.h"
#include "maths3d_test_support.h"

namespace zt::testing {
namespace {

using Q = ZT3D_Quaternion::Components;
using V3 = ZT3D_Vec3::Components;
using D = ZT3D_DualQuaternion::Components;
using DM = DualQuaternionMethods;
using DS = DualQuaternionStatics;
using QM = QuaternionMethods;
using QS = QuaternionStatics;

// Checks dual quaternions used as rigid motions, held as eight floats: the real part x, y, z, w
// first, then the dual part in the same order. The fixture builds objects from plain arrays, runs
// a method and reads the components back, to compare them with numbers worked out by hand or with
// a second way of reaching the same motion. Methods such as multiply, invert and sclerp overwrite
// their receiver, so a test clones a value it needs again. Random inputs come from one generator
// in the fixture, which starts afresh for each test, so the order of the draws decides the values.
class DualQuaternionTest : public Maths3DTest {
 protected:
  QXObjectBase* Dual(const D& d) { return Make<ZT3D_DualQuaternion>(d); }
  QXObjectBase* Quat(const Q& q) { return Make<ZT3D_Quaternion>(q); }
  QXObjectBase* Vec(const V3& v) { return Make<ZT3D_Vec3>(v); }
  QXObjectBase* Transform(const V3& t, const Q& q) { return Keep(DS::fromTranslationRotation(Vec(t), Quat(q))); }
  static D ReadD(QXObjectBase* object) { return Read<ZT3D_DualQuaternion>(object); }
  static V3 ReadV(QXObjectBase* object) { return Read<ZT3D_Vec3>(object); }
  V3 Point(QXObjectBase* dual, const V3& p) { return ReadV(Keep(DM::transformPoint(Self{dual}, Vec(p)))); }
  template <size_t N>
  static void ExpectNear(const std::array<float, N>& got, const std::array<float, N>& expected, double tolerance) {
    for (size_t i = 0; i < N; ++i) EXPECT_NEAR(got[i], expected[i], tolerance) << "component " << i;
  }

  // Random unit rotations and translations in [-5, 5].
  std::mt19937 rng_{168};
  // Four independent normal draws, once normalised, favour no direction, so the rotations spread
  // evenly over the orientations. Uniform draws per component would crowd towards the corners of a
  // cube.
  Q RandomRotation() {
    std::normal_distribution<float> n;
    return Read<ZT3D_Quaternion>(QM::normalize(Self{Quat({n(rng_), n(rng_), n(rng_), n(rng_)})}));
  }
  V3 RandomVector() {
    std::uniform_real_distribution<float> u(-5, 5);
    return {u(rng_), u(rng_), u(rng_)};
  }
};

TEST_F(DualQuaternionTest, PartsAreCopies) {
  QXObjectBase* d = Keep(DM::construct());
  EXPECT_EQ(ReadD(d), (D{0, 0, 0, 1, 0, 0, 0, 0}));
  // The natives are compared rather than the components: two calls must give two separate values,
  // or a change to one identity would show up in the other.
  EXPECT_NE(TaggedCast<ZT3D_DualQuaternion>(Keep(DS::identity())), TaggedCast<ZT3D_DualQuaternion>(Keep(DS::identity())));
  QXObjectBase* real = Keep(DM::getReal(Self{d}));
  QM::setX(Self{real}, 5);
  EXPECT_EQ(ReadD(d)[0], 0) << "the part read is a copy";
  DM::WriteReal(Self{d}, real);
  EXPECT_EQ(ReadD(d), (D{5, 0, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(DM::setDual(Self{d}, Quat({1, 2, 3, 4})), d);
  QM::setX(Self{real}, 7);
  EXPECT_EQ(ReadD(d), (D{5, 0, 0, 1, 1, 2, 3, 4})) << "no reference kept to the quaternion given";
  EXPECT_EQ(Read<ZT3D_Quaternion>(Keep(DM::getDual(Self{d}))), (Q{1, 2, 3, 4}));
}

TEST_F(DualQuaternionTest, BuildingAndTakingApart) {
  QXObjectBase* moved = Transform({1, -2, 3}, {0, 0, 0, 1});
  // The dual part is half the translation, taken as a quaternion with w = 0, times the real part.
  // With the identity rotation that is (1, -2, 3) / 2 = (0.5, -1, 1.5), and the halves are exact
  // in float, so plain equality works.
  EXPECT_EQ(ReadD(moved), (D{0, 0, 0, 1, 0.5f, -1, 1.5f, 0}));
  EXPECT_EQ(ReadV(Keep(DM::getTranslation(Self{moved}))), (V3{1, -2, 3}));
  EXPECT_EQ(Point(moved, {0, 0, 0}), (V3{1, -2, 3}));
  // A rotation of length 2 is stored normalised.
  QXObjectBase* turned = Transform({0, 0, 0}, {0, 0, 0, 2});
  EXPECT_EQ(ReadD(turned), (D{0, 0, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(Read<ZT3D_Quaternion>(Keep(DM::getRotation(Self{turned}))), (Q{0, 0, 0, 1}));

  QXObjectBase* d = Dual({0, 0, 0, 2, 1, 0, 0, 1});
  EXPECT_EQ(DM::normalize(Self{d}), d);
  // Both parts are divided by the real length 2, giving w = 1 and a dual part of (0.5, 0, 0, 0.5).
  // The share of the dual part that lies along the real part, here w = 0.5, is then taken out,
  // since a rigid motion needs the two parts at right angles.
  EXPECT_EQ(ReadD(d), (D{0, 0, 0, 1, 0.5f, 0, 0, 0}));
  QXObjectBase* small = Dual({0, 0, 0, 2, 1, 0, 0, 1});
  // The real length 2 is below the epsilon of 3, so the whole value becomes the identity and the
  // dual part is dropped with it.
  DM::normalizeSafe(Self{small}, 3);
  EXPECT_EQ(ReadD(small), (D{0, 0, 0, 1, 0, 0, 0, 0}));

  // Elements run column by column, so the translation (1, 2, 3) sits at indices 12 to 14.
  const ZT3D_Matrix::Components translation{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  QXObjectBase* from_matrix = Keep(DS::fromMatrix(Make<ZT3D_Matrix>(translation)));
  EXPECT_EQ(ReadD(from_matrix), (D{0, 0, 0, 1, 0.5f, 1, 1.5f, 0}));
  EXPECT_EQ(Read<ZT3D_Matrix>(Keep(DM::toMatrix(Self{from_matrix}))), translation);

  // A rigid matrix goes round through fromMatrix and toMatrix.
  for (int i = 0; i < 20; ++i) {
    QXObjectBase* rigid = Transform(RandomVector(), RandomRotation());
    const auto m = Read<ZT3D_Matrix>(Keep(DM::toMatrix(Self{rigid})));
    // Matrices are compared, not dual quaternions, because a dual quaternion and its negative
    // describe the same motion and fromMatrix may return either sign.
    ExpectNear(Read<ZT3D_Matrix>(Keep(DM::toMatrix(Self{Keep(DS::fromMatrix(Make<ZT3D_Matrix>(m)))}))), m, 1e-5);
  }

  // decompose writes the translation, then fails on a rotation object of the wrong class.
  QXObjectBase* t = Vec({0, 0, 0});
  // The target starts as zeros, not as the identity, so the identity read back below proves that
  // decompose wrote it.
  QXObjectBase* r = Quat({0, 0, 0, 0});
  EXPECT_EQ(DM::decompose(Self{moved}, t, r), moved);
  EXPECT_EQ(ReadV(t), (V3{1, -2, 3}));
  EXPECT_EQ(Read<ZT3D_Quaternion>(r), (Q{0, 0, 0, 1}));
  QXObjectBase* t2 = Vec({0, 0, 0});
  EXPECT_EQ(Thrown([&] { DM::decompose(Self{moved}, t2, Vec({})); }), "TypeError: Not a Quaternion!");
  EXPECT_EQ(ReadV(t2), (V3{1, -2, 3}));
  // With a quaternion in both places the message names Vec3, which shows that the translation
  // target is looked at before the rotation target.
  EXPECT_EQ(Thrown([&] { DM::decompose(Self{moved}, r, r); }), "TypeError: Not a Vec3!");
}

TEST_F(DualQuaternionTest, ProductsComposeTransforms) {
  for (int i = 0; i < 1000; ++i) {
    QXObjectBase* a = Transform(RandomVector(), RandomRotation());
    QXObjectBase* b = Transform(RandomVector(), RandomRotation());
    const V3 p = RandomVector();
    // The product a ⊗ b applies b first and then a, hence the nesting. Swapping the two would fail
    // for nearly any pair of random motions.
    const V3 separately = Point(a, Point(b, p));
    // The product goes into a clone because multiply overwrites its receiver, and a itself is
    // still needed for the checks further down the loop.
    QXObjectBase* ab = Keep(DM::clone(Self{a}));
    EXPECT_EQ(DM::multiply(Self{ab}, b), ab);
    const V3 together = Point(ab, p);
    for (size_t k = 0; k < 3; ++k) ASSERT_NEAR(together[k], separately[k], 1e-5) << i;
    // transformPoint = transformVector + translation.
    const V3 vector = ReadV(Keep(DM::transformVector(Self{a}, Vec(p))));
    const V3 t = ReadV(Keep(DM::getTranslation(Self{a})));
    const V3 point = Point(a, p);
    for (size_t k = 0; k < 3; ++k) ASSERT_NEAR(point[k], vector[k] + t[k], 1e-5) << i;
  }
}

TEST_F(DualQuaternionTest, Inverses) {
  for (int i = 0; i < 100; ++i) {
    QXObjectBase* a = Transform(RandomVector(), RandomRotation());
    QXObjectBase* inverted = Keep(DM::clone(Self{a}));
    QXObjectBase* conjugated = Keep(DM::clone(Self{a}));
    DM::invert(Self{inverted});
    DM::conjugate(Self{conjugated});
    // For a unit value the inverse and the conjugate are the same, so the two separate methods
    // check each other.
    ExpectNear(ReadD(inverted), ReadD(conjugated), 1e-6);
    QXObjectBase* product = Keep(DM::clone(Self{a}));
    DM::multiply(Self{product}, inverted);
    ExpectNear(ReadD(product), {0, 0, 0, 1, 0, 0, 0, 0}, 1e-5);
  }
  // Not unit: the inverse under multiply, on either side, where the conjugate is not.
  const D raw{0.3f, -1.2f, 0.5f, 2, 1, 2, -3, 0.25f};
  // This value has a squared real length of 5.78 and a real · dual of -3.1. Multiplying it by its
  // conjugate would leave 5.78 in the real w and -6.2 in the dual w, so invert has to correct both
  // parts to reach the identity.
  QXObjectBase* inverse = Dual(raw);
  DM::invert(Self{inverse});
  QXObjectBase* left = Dual(raw);
  DM::multiply(Self{left}, inverse);
  ExpectNear(ReadD(left), {0, 0, 0, 1, 0, 0, 0, 0}, 1e-6);
  QXObjectBase* right = Keep(DM::clone(Self{inverse}));
  DM::multiply(Self{right}, Dual(raw));
  ExpectNear(ReadD(right), {0, 0, 0, 1, 0, 0, 0, 0}, 1e-6);
  QXObjectBase* zero = Dual({0, 0, 0, 0, 1, 2, 3, 4});
  // A zero real part has no inverse. The result is the identity, and the dual part (1, 2, 3, 4) is
  // discarded rather than divided by zero.
  DM::invert(Self{zero});
  EXPECT_EQ(ReadD(zero), (D{0, 0, 0, 1, 0, 0, 0, 0}));
}

TEST_F(DualQuaternionTest, PowersLogsAndBlends) {
  const Q turn = Read<ZT3D_Quaternion>(Keep(QS::fromAxisAngle(Vec({1, 2, 2}), 0.8)));
  const V3 shift{1, -2, 0.5f};
  QXObjectBase* a = Transform(shift, turn);

  QXObjectBase* none = Keep(DM::clone(Self{a}));
  DM::pow(Self{none}, 0);
  EXPECT_EQ(ReadD(none), (D{0, 0, 0, 1, 0, 0, 0, 0}));
  QXObjectBase* twice = Keep(DM::clone(Self{a}));
  EXPECT_EQ(DM::pow(Self{twice}, 2), twice);
  EXPECT_NEAR(QM::getAngle(Self{Keep(DM::getRotation(Self{twice}))}), 1.6, 1e-5);
  ExpectNear(ReadV(Keep(QM::getAxis(Self{Keep(DM::getRotation(Self{twice}))}))), {1.0f / 3, 2.0f / 3, 2.0f / 3}, 1e-5);
  // The power scales the angle and the translation separately: 0.8 becomes 1.6, and the shift (1,
  // -2, 0.5) becomes (2, -4, 1). This differs from multiplying a by itself, which would give the
  // shift plus the rotated shift.
  ExpectNear(ReadV(Keep(DM::getTranslation(Self{twice}))), {2, -4, 1}, 1e-5);
  QXObjectBase* once = Keep(DM::clone(Self{a}));
  DM::pow(Self{once}, 1);
  ExpectNear(ReadD(once), ReadD(a), 1e-6);

  QXObjectBase* identity_log = Keep(DS::identity());
  DM::log(Self{identity_log});
  // The identity has no turn and no shift, so its logarithm is zero in all eight components, and
  // exp below takes those zeros back to the identity. Both directions have a zero angle, where
  // dividing by the angle or its sine would give NaN.
  EXPECT_EQ(ReadD(identity_log), (D{}));
  QXObjectBase* zero_exp = Dual({});
  DM::exp(Self{zero_exp});
  EXPECT_EQ(ReadD(zero_exp), (D{0, 0, 0, 1, 0, 0, 0, 0}));
  QXObjectBase* round_trip = Keep(DM::clone(Self{a}));
  DM::log(Self{round_trip});
  // The logarithm of a unit value has no w in either part, and this is checked exactly, not within
  // a tolerance.
  EXPECT_EQ(ReadD(round_trip)[3], 0);
  EXPECT_EQ(ReadD(round_trip)[7], 0);
  DM::exp(Self{round_trip});
  ExpectNear(ReadD(round_trip), ReadD(a), 1e-6);

  // sclerp's ends are the two transforms; with one rotation the translation runs on the straight line.
  QXObjectBase* b = Transform({4, 0, -1}, Read<ZT3D_Quaternion>(Keep(QS::fromAxisAngle(Vec({0, 1, 0}), -2))));
  const V3 p{0.5f, 1, -2};
  // The ends are compared by where they move a point, since the blend may come out with the
  // opposite sign and still be the same motion.
  for (const auto& [t, end] : {std::pair{0.0, a}, std::pair{1.0, b}}) {
    QXObjectBase* s = Keep(DM::clone(Self{a}));
    EXPECT_EQ(DM::sclerp(Self{s}, b, t), s);
    ExpectNear(Point(s, p), Point(end, p), 1e-5);
  }
  QXObjectBase* c = Transform({3, 2, 1}, turn);
  QXObjectBase* middle = Keep(DM::clone(Self{a}));
  DM::sclerp(Self{middle}, c, 0.25);
  // A quarter of the way from (1, -2, 0.5) to (3, 2, 1): the difference (2, 4, 0.5) times 0.25 is
  // (0.5, 1, 0.125), which added to the start gives (1.5, -1, 0.625).
  ExpectNear(ReadV(Keep(DM::getTranslation(Self{middle}))), {1.5f, -1, 0.625f}, 1e-5);
}

TEST_F(DualQuaternionTest, ComparisonsAndFailures) {
  QXObjectBase* a = Dual({0, 0, 0, 1, 0, 0, 0, 0});
  // With no epsilon given, a difference of 0.0000009 passes and 0.000002 fails, so the default
  // lies between them. A NaN fails even with an epsilon of 1.
  EXPECT_TRUE(DM::equalsEpsilon(Self{a}, Dual({0, 0, 0, 1, 0, 0, 0.0000009f, 0}), std::nullopt));
  EXPECT_FALSE(DM::equalsEpsilon(Self{a}, Dual({0, 0, 0, 1, 0, 0, 0.000002f, 0}), std::nullopt));
  EXPECT_FALSE(DM::equalsEpsilon(Self{a}, Dual({0, 0, 0, 1, 0, NAN, 0, 0}), 1));
  EXPECT_FALSE(DM::equals(Self{a}, Dual({0, 0, 0, 1, 0, 0, 0, 1})));
  EXPECT_TRUE(DM::equals(Self{a}, Dual({-0.0f, 0, 0, 1, 0, 0, 0, 0})));
  // The dot product runs over all eight components: 1 + 2 + ... + 8 = 36, and the sum of their
  // squares below is 204.
  EXPECT_EQ(DM::dot(Self{Dual({1, 2, 3, 4, 5, 6, 7, 8})}, Dual({1, 1, 1, 1, 1, 1, 1, 1})), 36);
  EXPECT_EQ(DM::lengthSq(Self{Dual({1, 2, 3, 4, 5, 6, 7, 8})}), 204);

  QXObjectBase* q = Quat({0, 0, 0, 1});
  QXObjectBase* v = Vec({1, 2, 3});
  // Where several objects have the wrong class, the message shows which one is checked first. For
  // multiply it is the receiver, for copy the source. Changing that order changes the error a
  // caller sees.
  const struct {
    const char* what;
    std::function<void()> call;
    const char* expected;
  } cases[] = {
      {"receiver", [&] { DM::normalize(Self{q}); }, "TypeError: Not a DualQuaternion!"},
      {"receiver before the argument", [&] { DM::multiply(Self{q}, q); }, "TypeError: Not a DualQuaternion!"},
      {"multiply", [&] { DM::multiply(Self{a}, q); }, "TypeError: rhs is not a DualQuaternion!"},
      {"sclerp", [&] { DM::sclerp(Self{a}, v, 0.5); }, "TypeError: rhs is not a DualQuaternion!"},
      {"copy: src first", [&] { DM::copy(Self{q}, q); }, "TypeError: src is not a DualQuaternion!"},
      {"setReal", [&] { DM::setReal(Self{a}, v); }, "TypeError: real is not a Quaternion!"},
      {"dual write", [&] { DM::WriteDual(Self{a}, a); }, "TypeError: dual is not a Quaternion!"},
      {"transformPoint", [&] { DM::transformPoint(Self{a}, q); }, "TypeError: point is not a Vec3!"},
      {"transformVector", [&] { DM::transformVector(Self{a}, nullptr); }, "TypeError: vector is not a Vec3!"},
      {"fromRealDual", [&] { DS::fromRealDual(q, v); }, "TypeError: dual is not a Quaternion!"},
      {"fromTranslationRotation", [&] { DS::fromTranslationRotation(q, v); },
       "TypeError: translation is not a Vec3!"},
      {"fromMatrix", [&] { DS::fromMatrix(v); }, "TypeError: matrix is not a Matrix!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Thrown(c.call), c.expected);
  }
  EXPECT_EQ(ReadD(a), (D{0, 0, 0, 1, 0, 0, 0, 0}));

  // Non-finite values flow through every body without a failure.
  const D hostile[] = {{NAN, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 1, INFINITY, 0, 0, 0}, {INFINITY, 0, 0, 0, 0, 0, 0, 1}};
  for (const D& h : hostile) {
    // A new object for every call, because many of these methods overwrite their receiver and
    // would hand the next call an altered value.
    const auto fresh = [&] { return Self{Dual(h)}; };
    const std::function<void()> calls[] = {
        [&] { DM::normalize(fresh()); }, [&] { DM::invert(fresh()); }, [&] { DM::exp(fresh()); },
        [&] { DM::log(fresh()); }, [&] { DM::pow(fresh(), 2); }, [&] { DM::pow(fresh(), INFINITY); },
        [&] { DM::sclerp(fresh(), Dual(h), 0.5); }, [&] { DM::sclerp(fresh(), a, NAN); },
        [&] { Keep(DM::toMatrix(fresh())); }, [&] { Keep(DM::transformPoint(fresh(), v)); },
        [&] { Keep(DM::getTranslation(fresh())); }, [&] { Keep(DM::getRotation(fresh())); },
        [&] { DM::multiply(fresh(), Dual(h)); }, [&] { DM::decompose(fresh(), Vec({}), Quat({})); },
    };
    // An empty string from Thrown means that nothing was raised. The results are not compared
    // here, so this loop says nothing about the values that come out.
    for (size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(Thrown(calls[i]), "") << "call " << i;
  }
}

}  // namespace
}  // namespace zt::testing
