// Every Vec3 body through the hostile-arguments walk (hostile_arguments.h).
#include "hostile_arguments.h"

namespace zt::testing {
namespace {

// Puts the Vec3Methods bodies through ZT_HOSTILE one at a time on the shared HostileArgumentsTest
// fixture and checks the outcome once, at the end. The list is kept by hand and nothing here
// derives it from the class, so a method added to Vec3Methods stays out of this test until it gets
// a line. The entries differ in what they accept: some take no receiver, while others take
// vectors, eulers, quaternions, matrices or script arrays.
TEST_F(HostileArgumentsTest, EveryVec3Body) {
  ZT_HOSTILE(Vec3Methods, construct);
  ZT_HOSTILE(Vec3Methods, zero);
  ZT_HOSTILE(Vec3Methods, one);
  ZT_HOSTILE(Vec3Methods, forward);
  ZT_HOSTILE(Vec3Methods, right);
  ZT_HOSTILE(Vec3Methods, up);
  ZT_HOSTILE(Vec3Methods, getX);
  ZT_HOSTILE(Vec3Methods, getY);
  ZT_HOSTILE(Vec3Methods, getZ);
  ZT_HOSTILE(Vec3Methods, setX);
  ZT_HOSTILE(Vec3Methods, setY);
  ZT_HOSTILE(Vec3Methods, setZ);
  ZT_HOSTILE(Vec3Methods, set);
  ZT_HOSTILE(Vec3Methods, setScalar);
  ZT_HOSTILE(Vec3Methods, setComponent);
  ZT_HOSTILE(Vec3Methods, getComponent);
  ZT_HOSTILE(Vec3Methods, setLength);
  // setFromEuler tests the euler before the receiver, while applyEuler tests the receiver first,
  // so the two report different errors when both are wrong.
  ZT_HOSTILE(Vec3Methods, setFromEuler);
  ZT_HOSTILE(Vec3Methods, setFromSphericalCoords);
  // The spherical argument is a script array, not a maths object; null raises "Source array is
  // null".
  ZT_HOSTILE(Vec3Methods, setFromSpherical);
  ZT_HOSTILE(Vec3Methods, setFromCylindricalCoords);
  ZT_HOSTILE(Vec3Methods, setFromCylindrical);
  ZT_HOSTILE(Vec3Methods, setFromMatrixPosition);
  ZT_HOSTILE(Vec3Methods, setFromMatrixScale);
  // Two arguments can fail here, the matrix and the column. The column range is tested before the
  // receiver: column 4 on a Vec2 receiver gives the RangeError, not the TypeError.
  ZT_HOSTILE(Vec3Methods, setFromMatrixColumn);
  ZT_HOSTILE(Vec3Methods, setFromMatrix3Column);
  ZT_HOSTILE(Vec3Methods, abs);
  ZT_HOSTILE(Vec3Methods, clone);
  ZT_HOSTILE(Vec3Methods, copy);
  ZT_HOSTILE(Vec3Methods, add);
  ZT_HOSTILE(Vec3Methods, addScalar);
  ZT_HOSTILE(Vec3Methods, addScaledVector);
  ZT_HOSTILE(Vec3Methods, addVectors);
  ZT_HOSTILE(Vec3Methods, applyAxisAngle);
  ZT_HOSTILE(Vec3Methods, applyEuler);
  ZT_HOSTILE(Vec3Methods, applyQuaternion);
  ZT_HOSTILE(Vec3Methods, applyMatrix4);
  ZT_HOSTILE(Vec3Methods, applyMatrix3);
  ZT_HOSTILE(Vec3Methods, applyNormalMatrix);
  ZT_HOSTILE(Vec3Methods, angleTo);
  ZT_HOSTILE(Vec3Methods, barycentric);
  ZT_HOSTILE(Vec3Methods, clamp);
  ZT_HOSTILE(Vec3Methods, clampScalar);
  ZT_HOSTILE(Vec3Methods, clampLength);
  ZT_HOSTILE(Vec3Methods, ceil);
  ZT_HOSTILE(Vec3Methods, cross);
  ZT_HOSTILE(Vec3Methods, distanceTo);
  ZT_HOSTILE(Vec3Methods, distanceToSquared);
  ZT_HOSTILE(Vec3Methods, divide);
  ZT_HOSTILE(Vec3Methods, divideScalar);
  ZT_HOSTILE(Vec3Methods, sub);
  ZT_HOSTILE(Vec3Methods, dot);
  ZT_HOSTILE(Vec3Methods, equals);
  ZT_HOSTILE(Vec3Methods, equalsEpsilon);
  // fromArray and fromBufferAttribute read three consecutive elements. An array that ends too
  // early must fail before the receiver changes.
  ZT_HOSTILE(Vec3Methods, fromArray);
  ZT_HOSTILE(Vec3Methods, fromBufferAttribute);
  ZT_HOSTILE(Vec3Methods, floor);
  ZT_HOSTILE(Vec3Methods, frac);
  ZT_HOSTILE(Vec3Methods, isFinite);
  ZT_HOSTILE(Vec3Methods, length);
  ZT_HOSTILE(Vec3Methods, lengthSq);
  ZT_HOSTILE(Vec3Methods, lerp);
  ZT_HOSTILE(Vec3Methods, lerpVectors);
  ZT_HOSTILE(Vec3Methods, maxComponent);
  ZT_HOSTILE(Vec3Methods, max);
  ZT_HOSTILE(Vec3Methods, manhattanDistanceTo);
  ZT_HOSTILE(Vec3Methods, manhattanLength);
  ZT_HOSTILE(Vec3Methods, minComponent);
  ZT_HOSTILE(Vec3Methods, min);
  ZT_HOSTILE(Vec3Methods, multiply);
  ZT_HOSTILE(Vec3Methods, multiplyVectors);
  ZT_HOSTILE(Vec3Methods, multiplyScalar);
  ZT_HOSTILE(Vec3Methods, negate);
  ZT_HOSTILE(Vec3Methods, normalize);
  ZT_HOSTILE(Vec3Methods, normalizeSafe);
  ZT_HOSTILE(Vec3Methods, orthonormalize);
  ZT_HOSTILE(Vec3Methods, projectOnVector);
  ZT_HOSTILE(Vec3Methods, project);
  ZT_HOSTILE(Vec3Methods, unproject);
  ZT_HOSTILE(Vec3Methods, projectOnPlane);
  ZT_HOSTILE(Vec3Methods, reflect);
  ZT_HOSTILE(Vec3Methods, refract);
  ZT_HOSTILE(Vec3Methods, reject);
  ZT_HOSTILE(Vec3Methods, round);
  ZT_HOSTILE(Vec3Methods, random);
  ZT_HOSTILE(Vec3Methods, randomDirection);
  ZT_HOSTILE(Vec3Methods, roundToZero);
  // The two-source forms such as crossVectors test a, then b, then the receiver.
  ZT_HOSTILE(Vec3Methods, crossVectors);
  ZT_HOSTILE(Vec3Methods, subScalar);
  ZT_HOSTILE(Vec3Methods, subVectors);
  ZT_HOSTILE(Vec3Methods, toArray);
  ZT_HOSTILE(Vec3Methods, transformDirection);
  // One check covers the whole list, so it has to follow the last entry.
  ExpectEveryCallHeld();
}

}  // namespace
}  // namespace zt::testing
