// Every Vec2 body through the hostile-arguments walk (hostile_arguments.h).
#include "hostile_arguments.h"

namespace zt::testing {
namespace {

// Lists the static bodies of Vec2Methods by hand and gives each one to ZT_HOSTILE, then closes
// with a single call to ExpectEveryCallHeld. The entries share the HostileArgumentsTest fixture. A
// body is reached here only through its own line, so a new Vec2 method needs an entry above the
// closing check.
TEST_F(HostileArgumentsTest, EveryVec2Body) {
  ZT_HOSTILE(Vec2Methods, construct);
  // The constants take no receiver, unlike the instance bodies below, whose first argument is a
  // Self.
  ZT_HOSTILE(Vec2Methods, zero);
  ZT_HOSTILE(Vec2Methods, one);
  ZT_HOSTILE(Vec2Methods, right);
  ZT_HOSTILE(Vec2Methods, up);
  ZT_HOSTILE(Vec2Methods, getX);
  ZT_HOSTILE(Vec2Methods, getY);
  ZT_HOSTILE(Vec2Methods, setX);
  ZT_HOSTILE(Vec2Methods, setY);
  ZT_HOSTILE(Vec2Methods, set);
  ZT_HOSTILE(Vec2Methods, setScalar);
  // The index picks a component, so values outside the vector matter here; the Vec3 forms raise a
  // RangeError for -1 and 3.
  ZT_HOSTILE(Vec2Methods, setComponent);
  ZT_HOSTILE(Vec2Methods, getComponent);
  ZT_HOSTILE(Vec2Methods, setLength);
  ZT_HOSTILE(Vec2Methods, abs);
  ZT_HOSTILE(Vec2Methods, add);
  ZT_HOSTILE(Vec2Methods, addScalar);
  ZT_HOSTILE(Vec2Methods, addScaledVector);
  ZT_HOSTILE(Vec2Methods, addVectors);
  ZT_HOSTILE(Vec2Methods, applyMatrix3);
  ZT_HOSTILE(Vec2Methods, angleTo);
  ZT_HOSTILE(Vec2Methods, angle);
  ZT_HOSTILE(Vec2Methods, clamp);
  ZT_HOSTILE(Vec2Methods, clampScalar);
  ZT_HOSTILE(Vec2Methods, clampLength);
  ZT_HOSTILE(Vec2Methods, ceil);
  ZT_HOSTILE(Vec2Methods, clone);
  ZT_HOSTILE(Vec2Methods, copy);
  ZT_HOSTILE(Vec2Methods, distanceTo);
  ZT_HOSTILE(Vec2Methods, distanceToSquared);
  ZT_HOSTILE(Vec2Methods, divide);
  ZT_HOSTILE(Vec2Methods, divideScalar);
  ZT_HOSTILE(Vec2Methods, dot);
  ZT_HOSTILE(Vec2Methods, cross);
  ZT_HOSTILE(Vec2Methods, equals);
  ZT_HOSTILE(Vec2Methods, equalsEpsilon);
  ZT_HOSTILE(Vec2Methods, floor);
  // These two read from a script array at a computed position. A negative index is a RangeError in
  // fromBufferAttribute, whereas fromArray on a Vec3 treats a negative offset as 0.
  ZT_HOSTILE(Vec2Methods, fromArray);
  ZT_HOSTILE(Vec2Methods, fromBufferAttribute);
  ZT_HOSTILE(Vec2Methods, frac);
  ZT_HOSTILE(Vec2Methods, isFinite);
  ZT_HOSTILE(Vec2Methods, length);
  ZT_HOSTILE(Vec2Methods, lengthSq);
  ZT_HOSTILE(Vec2Methods, lerp);
  ZT_HOSTILE(Vec2Methods, lerpVectors);
  ZT_HOSTILE(Vec2Methods, maxComponent);
  ZT_HOSTILE(Vec2Methods, max);
  ZT_HOSTILE(Vec2Methods, manhattanDistanceTo);
  ZT_HOSTILE(Vec2Methods, manhattanLength);
  ZT_HOSTILE(Vec2Methods, minComponent);
  ZT_HOSTILE(Vec2Methods, min);
  ZT_HOSTILE(Vec2Methods, multiply);
  ZT_HOSTILE(Vec2Methods, multiplyScalar);
  ZT_HOSTILE(Vec2Methods, negate);
  ZT_HOSTILE(Vec2Methods, normalize);
  ZT_HOSTILE(Vec2Methods, normalizeSafe);
  ZT_HOSTILE(Vec2Methods, projectOnVector);
  ZT_HOSTILE(Vec2Methods, random);
  ZT_HOSTILE(Vec2Methods, reflect);
  ZT_HOSTILE(Vec2Methods, refract);
  ZT_HOSTILE(Vec2Methods, round);
  ZT_HOSTILE(Vec2Methods, rotateAround);
  ZT_HOSTILE(Vec2Methods, roundToZero);
  ZT_HOSTILE(Vec2Methods, sub);
  ZT_HOSTILE(Vec2Methods, subScalar);
  ZT_HOSTILE(Vec2Methods, subVectors);
  // The target is optional: given one, the body writes into the caller's array.
  ZT_HOSTILE(Vec2Methods, toArray);
  // Must stay last, so that the calls above have been made when the result is checked.
  ExpectEveryCallHeld();
}

}  // namespace
}  // namespace zt::testing
