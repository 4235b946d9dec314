// Every Vec4 and Euler body through the hostile-arguments walk (hostile_arguments.h).
#include "hostile_arguments.h"

namespace zt::testing {
namespace {

// Walks two method classes in one test: the Vec4Methods bodies first, then the EulerMethods
// bodies, with one ExpectEveryCallHeld at the end answering for both groups. Both lists are
// written out by hand, so a new method in either class needs its own line before that final check.
TEST_F(HostileArgumentsTest, EveryVec4AndEulerBody) {
  ZT_HOSTILE(Vec4Methods, construct);
  ZT_HOSTILE(Vec4Methods, zero);
  ZT_HOSTILE(Vec4Methods, one);
  ZT_HOSTILE(Vec4Methods, getX);
  ZT_HOSTILE(Vec4Methods, getY);
  ZT_HOSTILE(Vec4Methods, getZ);
  ZT_HOSTILE(Vec4Methods, getW);
  ZT_HOSTILE(Vec4Methods, setX);
  ZT_HOSTILE(Vec4Methods, setY);
  ZT_HOSTILE(Vec4Methods, setZ);
  ZT_HOSTILE(Vec4Methods, setW);
  ZT_HOSTILE(Vec4Methods, set);
  ZT_HOSTILE(Vec4Methods, setScalar);
  // Four components make 0 to 3 the valid indices; getComponent with 4 raises a RangeError.
  ZT_HOSTILE(Vec4Methods, setComponent);
  ZT_HOSTILE(Vec4Methods, getComponent);
  ZT_HOSTILE(Vec4Methods, setLength);
  ZT_HOSTILE(Vec4Methods, setFromMatrixPosition);
  // The quaternion is tested before the receiver, so a call with both wrong reports the
  // quaternion.
  ZT_HOSTILE(Vec4Methods, setAxisAngleFromQuaternion);
  ZT_HOSTILE(Vec4Methods, setAxisAngleFromRotationMatrix);
  ZT_HOSTILE(Vec4Methods, abs);
  ZT_HOSTILE(Vec4Methods, add);
  ZT_HOSTILE(Vec4Methods, addScalar);
  ZT_HOSTILE(Vec4Methods, addScaledVector);
  ZT_HOSTILE(Vec4Methods, addVectors);
  ZT_HOSTILE(Vec4Methods, applyMatrix4);
  ZT_HOSTILE(Vec4Methods, clamp);
  ZT_HOSTILE(Vec4Methods, clampScalar);
  ZT_HOSTILE(Vec4Methods, clampLength);
  ZT_HOSTILE(Vec4Methods, ceil);
  ZT_HOSTILE(Vec4Methods, clone);
  ZT_HOSTILE(Vec4Methods, copy);
  ZT_HOSTILE(Vec4Methods, distanceTo);
  ZT_HOSTILE(Vec4Methods, distanceToSquared);
  ZT_HOSTILE(Vec4Methods, divide);
  ZT_HOSTILE(Vec4Methods, divideScalar);
  ZT_HOSTILE(Vec4Methods, dot);
  ZT_HOSTILE(Vec4Methods, equals);
  ZT_HOSTILE(Vec4Methods, equalsEpsilon);
  ZT_HOSTILE(Vec4Methods, floor);
  ZT_HOSTILE(Vec4Methods, fromArray);
  ZT_HOSTILE(Vec4Methods, fromBufferAttribute);
  ZT_HOSTILE(Vec4Methods, frac);
  ZT_HOSTILE(Vec4Methods, isFinite);
  ZT_HOSTILE(Vec4Methods, length);
  ZT_HOSTILE(Vec4Methods, lengthSq);
  ZT_HOSTILE(Vec4Methods, lerp);
  ZT_HOSTILE(Vec4Methods, lerpVectors);
  ZT_HOSTILE(Vec4Methods, maxComponent);
  ZT_HOSTILE(Vec4Methods, minComponent);
  ZT_HOSTILE(Vec4Methods, max);
  ZT_HOSTILE(Vec4Methods, min);
  ZT_HOSTILE(Vec4Methods, manhattanLength);
  ZT_HOSTILE(Vec4Methods, multiply);
  ZT_HOSTILE(Vec4Methods, multiplyScalar);
  ZT_HOSTILE(Vec4Methods, negate);
  ZT_HOSTILE(Vec4Methods, normalize);
  ZT_HOSTILE(Vec4Methods, normalizeSafe);
  ZT_HOSTILE(Vec4Methods, round);
  ZT_HOSTILE(Vec4Methods, random);
  ZT_HOSTILE(Vec4Methods, roundToZero);
  ZT_HOSTILE(Vec4Methods, sub);
  ZT_HOSTILE(Vec4Methods, subScalar);
  ZT_HOSTILE(Vec4Methods, subVectors);
  ZT_HOSTILE(Vec4Methods, toArray);
  // The result is an object of another class: a Vec3 made from x, y and z, with w dropped
  // undivided.
  ZT_HOSTILE(Vec4Methods, toVec3);

  // Euler bodies carry an order string besides three angles, so construct, set and setOrder also
  // take text.
  ZT_HOSTILE(EulerMethods, construct);
  ZT_HOSTILE(EulerMethods, getX);
  ZT_HOSTILE(EulerMethods, getY);
  ZT_HOSTILE(EulerMethods, getZ);
  ZT_HOSTILE(EulerMethods, getOrder);
  ZT_HOSTILE(EulerMethods, setX);
  ZT_HOSTILE(EulerMethods, setY);
  ZT_HOSTILE(EulerMethods, setZ);
  // Text that names no valid order is not an error; it is stored as "XYZ".
  ZT_HOSTILE(EulerMethods, setOrder);
  ZT_HOSTILE(EulerMethods, set);
  ZT_HOSTILE(EulerMethods, clone);
  ZT_HOSTILE(EulerMethods, copy);
  ZT_HOSTILE(EulerMethods, equals);
  // Kept after the Euler group so that it answers for both classes.
  ExpectEveryCallHeld();
}

}  // namespace
}  // namespace zt::testing
