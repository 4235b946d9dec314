// The Vec3 members' fixed results at the edges (near-zero lengths, divisors and W, clamped cosines, swapped
// bounds), worked out by hand.
#include <cmath>
#include <functional>
#include <numbers>

#include "maths3d_test_support.h"

namespace zt::testing {
namespace {

using V3 = ZT3D_Vec3::Components;
using M = Vec3Methods;

// Runs a table of Vec3 member calls, then single checks of members that return a number or a bool.
// Each table row makes its own receiver, calls one member through a lambda and compares the three
// components with literals. The rows share only constants, so their order does not matter.
class VectorEdgeCasesTest : public Maths3DTest {};

TEST_F(VectorEdgeCasesTest, Vec3EdgeResults) {
  // The float quarter turn lies slightly above the true one, so its cosine is about -4.4e-8
  // instead of 0; the rows that use it carry a tolerance.
  constexpr float kHalfPi = std::numbers::pi_v<float> / 2;
  // W = m3*x + m7*y + m11*z + m15 = 0 for every point: the last row is zero.
  const ZT3D_Matrix::Components w_zero{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 0};
  // Elements are stored by column: 7, 8, 9 at indices 12 to 14 are column 3, and index 15 gives W
  // = 1, so (1, 2, 3) goes to (8, 10, 12).
  const ZT3D_Matrix::Components translation{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
  // The threshold of normalizeSafe is inclusive: a length of 0.5 at 0.5 gives zero. Swapped bounds
  // resolve in opposite ways: clampLength(2, 1) takes a length of 3 to 2, its first argument,
  // while clamp gives its second. A zero divisor turns just its own component into 0.
  const struct {
    const char* what;
    V3 receiver;
    std::function<QXObjectBase*(QXObjectBase*)> call;
    // For orthonormalize, (3, 4, 0) against (2, 0, 0) loses its x part and leaves (0, 4, 0), which
    // scales to (0, 1, 0). For reflect, the normal (0, 2, 0) counts as (0, 1, 0), so y goes from
    // -1 to 1; the raw normal would give 7.
    V3 expected;
    float tolerance;
  } rows[] = {
      {"normalize (1e-9, 0, 0)", {1e-9f, 0, 0}, [](QXObjectBase* v) { return M::normalize(Self{v}); }, {0, 0, 0}, 0},
      {"normalize (0, 0, 0)", {0, 0, 0}, [](QXObjectBase* v) { return M::normalize(Self{v}); }, {0, 0, 0}, 0},
      {"normalizeSafe with a threshold", {0.5f, 0, 0}, [](QXObjectBase* v) { return M::normalizeSafe(Self{v}, 0.5); },
       {0, 0, 0}, 0},
      {"setLength 5 of zero", {0, 0, 0}, [](QXObjectBase* v) { return M::setLength(Self{v}, 5); }, {0, 0, 0}, 0},
      {"clampLength with swapped bounds", {3, 0, 0}, [](QXObjectBase* v) { return M::clampLength(Self{v}, 2, 1); },
       {2, 0, 0}, 0},
      {"clampLength raises to the lower bound", {0, 0.5f, 0},
       [](QXObjectBase* v) { return M::clampLength(Self{v}, 1, 2); }, {0, 1, 0}, 0},
      {"divide by (2, 0, 4)", {2, 3, 4}, [&](QXObjectBase* v) { return M::divide(Self{v}, Make<ZT3D_Vec3>({2, 0, 4})); },
       {1, 0, 1}, 0},
      {"divideScalar 0", {2, 3, 4}, [](QXObjectBase* v) { return M::divideScalar(Self{v}, 0); }, {0, 0, 0}, 0},
      {"applyMatrix4 with W = 0 stays undivided", {1, 2, 3},
       [&](QXObjectBase* v) { return M::applyMatrix4(Self{v}, Make<ZT3D_Matrix>(w_zero)); }, {3, 5, 7}, 0},
      {"project with W = 0", {1, 2, 3}, [&](QXObjectBase* v) { return M::project(Self{v}, Make<ZT3D_Matrix>(w_zero)); },
       {0, 0, 0}, 0},
      {"applyMatrix4 translates points", {1, 2, 3},
       [&](QXObjectBase* v) { return M::applyMatrix4(Self{v}, Make<ZT3D_Matrix>(translation)); }, {8, 10, 12}, 0},
      {"transformDirection ignores translation", {0, 3, 0},
       [&](QXObjectBase* v) { return M::transformDirection(Self{v}, Make<ZT3D_Matrix>(translation)); }, {0, 1, 0}, 0},
      {"setFromMatrixColumn 3 copies the translation", {0, 0, 0},
       [&](QXObjectBase* v) { return M::setFromMatrixColumn(Self{v}, Make<ZT3D_Matrix>(translation), 3); }, {7, 8, 9}, 0},
      {"refract of (2, 0, 0) uses the unit vector", {2, 0, 0},
       [&](QXObjectBase* v) { return M::refract(Self{v}, Make<ZT3D_Vec3>({-1, 0, 0}), 1); }, {1, 0, 0}, 0},
      {"refract past the critical angle", {1, -0.1f, 0},
       [&](QXObjectBase* v) { return M::refract(Self{v}, Make<ZT3D_Vec3>({0, 1, 0}), 1.5); }, {0, 0, 0}, 0},
      {"reject by zero", {1, 2, 3}, [&](QXObjectBase* v) { return M::reject(Self{v}, Make<ZT3D_Vec3>({0, 0, 0})); },
       {1, 2, 3}, 0},
      {"projectOnPlane by zero", {1, 2, 3},
       [&](QXObjectBase* v) { return M::projectOnPlane(Self{v}, Make<ZT3D_Vec3>({0, 0, 0})); }, {1, 2, 3}, 0},
      {"projectOnVector onto zero", {1, 2, 3},
       [&](QXObjectBase* v) { return M::projectOnVector(Self{v}, Make<ZT3D_Vec3>({0, 0, 0})); }, {0, 0, 0}, 0},
      {"reflect in a zero normal", {1, 2, 3}, [&](QXObjectBase* v) { return M::reflect(Self{v}, Make<ZT3D_Vec3>({})); },
       {1, 2, 3}, 0},
      {"reflect in (0, 2, 0)", {1, -1, 0},
       [&](QXObjectBase* v) { return M::reflect(Self{v}, Make<ZT3D_Vec3>({0, 2, 0})); }, {1, 1, 0}, 0},
      {"applyQuaternion (0, 0, 0, 0)", {1, 2, 3},
       [&](QXObjectBase* v) { return M::applyQuaternion(Self{v}, Make<ZT3D_Quaternion>({0, 0, 0, 0})); }, {1, 2, 3}, 0},
      {"applyQuaternion (0, 0, 0, 2)", {1, 2, 3},
       [&](QXObjectBase* v) { return M::applyQuaternion(Self{v}, Make<ZT3D_Quaternion>({0, 0, 0, 2})); }, {1, 2, 3}, 0},
      {"applyAxisAngle about a zero axis", {1, 2, 3},
       [&](QXObjectBase* v) { return M::applyAxisAngle(Self{v}, Make<ZT3D_Vec3>({}), 1); }, {1, 2, 3}, 0},
      {"applyAxisAngle a quarter turn about z", {1, 0, 0},
       [&](QXObjectBase* v) { return M::applyAxisAngle(Self{v}, Make<ZT3D_Vec3>({0, 0, 1}), kHalfPi); }, {0, 1, 0},
       1e-7f},
      {"orthonormalize against x", {3, 4, 0},
       [&](QXObjectBase* v) { return M::orthonormalize(Self{v}, Make<ZT3D_Vec3>({2, 0, 0})); }, {0, 1, 0}, 0},
      {"orthonormalize against zero", {3, 4, 0},
       [&](QXObjectBase* v) { return M::orthonormalize(Self{v}, Make<ZT3D_Vec3>({})); }, {0, 0, 0}, 0},
      {"clamp with crossed bounds gives the upper", {5, -5, 0},
       [&](QXObjectBase* v) { return M::clamp(Self{v}, Make<ZT3D_Vec3>({2, 2, 2}), Make<ZT3D_Vec3>({1, 1, 1})); },
       {1, 1, 1}, 0},
      {"round halves away from zero, roundToZero truncates", {2.5f, -2.5f, -0.5f},
       [](QXObjectBase* v) { return M::round(Self{v}); }, {3, -3, -1}, 0},
      {"roundToZero", {2.7f, -2.7f, 0.2f}, [](QXObjectBase* v) { return M::roundToZero(Self{v}); }, {2, -2, 0}, 0},
      {"spherical coordinates: phi from +y, theta from +z to +x", {0, 0, 0},
       [&](QXObjectBase* v) { return M::setFromSphericalCoords(Self{v}, 2, kHalfPi, kHalfPi); }, {2, 0, 0}, 1e-6f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    QXObjectBase* v = Make<ZT3D_Vec3>(row.receiver);
    // These members change the receiver and return it; a new object would fail here even with
    // correct components.
    EXPECT_EQ(row.call(v), v);
    const V3 got = Read<ZT3D_Vec3>(v);
    for (size_t i = 0; i < 3; ++i) {
      // Equality of numbers, not of bits: -0 passes for 0, while a NaN component fails.
      if (row.tolerance == 0) {
        EXPECT_EQ(got[i], row.expected[i]) << i;
      } else {
        EXPECT_NEAR(got[i], row.expected[i], row.tolerance) << i;
      }
    }
  }
}

TEST_F(VectorEdgeCasesTest, Vec3NumberResults) {
  // The result is the float nearest 0.1 widened to double, so the literal 0.1 would not match.
  EXPECT_EQ(M::length(Self{Make<ZT3D_Vec3>({0.1f, 0, 0})}), 0.10000000149011612);
  QXObjectBase* x = Make<ZT3D_Vec3>({1, 0, 0});
  // Opposite vectors give the float pi, which exceeds the double pi by about 8.7e-8.
  EXPECT_EQ(M::angleTo(Self{x}, Make<ZT3D_Vec3>({-1, 0, 0})), 3.1415927410125732);
  // A zero vector has no direction; the angle is 0, not NaN, on whichever side it stands.
  EXPECT_EQ(M::angleTo(Self{x}, Make<ZT3D_Vec3>({0, 0, 0})), 0);
  EXPECT_EQ(M::angleTo(Self{Make<ZT3D_Vec3>({})}, x), 0);
  EXPECT_EQ(M::angleTo(Self{x}, Make<ZT3D_Vec3>({2, 0, 0})), 0);
  // |1 + 1| + |0 - 2| + |0 + 3| = 2 + 2 + 3 = 7.
  EXPECT_EQ(M::manhattanDistanceTo(Self{x}, Make<ZT3D_Vec3>({-1, 2, -3})), 7);
  EXPECT_EQ(M::maxComponent(Self{Make<ZT3D_Vec3>({1, NAN, 3})}), 3);
  EXPECT_FALSE(M::isFinite(Self{Make<ZT3D_Vec3>({1, INFINITY, 3})}));
  // A large finite value has to pass: its square overflows a float, so a check made on a float
  // squared length would wrongly refuse it.
  EXPECT_TRUE(M::isFinite(Self{Make<ZT3D_Vec3>({1, -1e30f, 3})}));
}

}  // namespace
}  // namespace zt::testing
