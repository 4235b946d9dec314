// The bodies of ZT3D_Quaternion, its class statics and its flat-array routines. A body takes the receiver's
// script object and its converted arguments (numbers as double, offsets as int32, maths values as script
// objects, arrays as array natives, optional ones as std::optional) and returns the receiver's object when it
// changed the receiver, a new object when it made a value, else a number, a bool or an array.
#pragma once

#include <cstdint>
#include <optional>

#include "core/forward.h"
#include "maths3d/maths_records.h"
#include "script/binding.h"

namespace zt {

struct QuaternionMethods {
  // Missing components default to (0, 0, 0, 1); nothing is normalised.
  static QXObjectBase* construct(std::optional<double> x, std::optional<double> y, std::optional<double> z,
                                 std::optional<double> w);

  // Components (the x, y, z and w properties read with get*, write with set*)
  static double getX(Self self);
  static double getY(Self self);
  static double getZ(Self self);
  static double getW(Self self);
  static void setX(Self self, double value);
  static void setY(Self self, double value);
  static void setZ(Self self, double value);
  static void setW(Self self, double value);
  static QXObjectBase* set(Self self, double x, double y, double z, double w);

  // Array forms: elements are read z, y, x, w; fromArray normalises, fromBufferAttribute does not.
  static QXObjectBase* fromArray(Self self, QXArray* source, std::optional<int32_t> offset);
  static QXObjectBase* fromBufferAttribute(Self self, QXArray* source, int32_t index, std::optional<int32_t> stride);
  static ztval toArray(Self self, std::optional<QXArray*> target, std::optional<int32_t> offset);
  static ztval toJSON(Self self);

  // Setting from other values
  static QXObjectBase* identity(Self self);
  static QXObjectBase* setFromEuler(Self self, QXObjectBase* euler);
  static QXObjectBase* setFromAxisAngle(Self self, QXObjectBase* axis, double angleRadians);
  static QXObjectBase* setFromRotationMatrix(Self self, QXObjectBase* matrix);
  static QXObjectBase* setFromUnitVectors(Self self, QXObjectBase* fromDir, QXObjectBase* toDir);
  static QXObjectBase* clone(Self self);
  static QXObjectBase* copy(Self self, QXObjectBase* src);

  // Arithmetic
  static QXObjectBase* add(Self self, QXObjectBase* rhs);
  static QXObjectBase* conjugate(Self self);
  // The conjugate: the inverse of unit quaternions only.
  static QXObjectBase* invert(Self self);
  static QXObjectBase* normalize(Self self);
  static QXObjectBase* normalizeSafe(Self self, std::optional<double> epsilon);
  static QXObjectBase* multiply(Self self, QXObjectBase* rhs);
  static QXObjectBase* premultiply(Self self, QXObjectBase* lhs);
  static QXObjectBase* multiplyQuaternions(Self self, QXObjectBase* a, QXObjectBase* b);
  static QXObjectBase* multiplyScalar(Self self, double s);
  static QXObjectBase* exp(Self self);
  static QXObjectBase* log(Self self);

  // Queries
  static double angleTo(Self self, QXObjectBase* rhs);
  static double dot(Self self, QXObjectBase* rhs);
  static bool equals(Self self, QXObjectBase* rhs);
  static bool equalsEpsilon(Self self, QXObjectBase* rhs, std::optional<double> epsilon);
  static double getAngle(Self self);
  static QXObjectBase* getAxis(Self self);
  static double length(Self self);
  static double lengthSq(Self self);

  // Interpolation and rotation
  static QXObjectBase* lerp(Self self, QXObjectBase* rhs, double t);
  static QXObjectBase* nlerp(Self self, QXObjectBase* rhs, double t);
  static QXObjectBase* slerp(Self self, QXObjectBase* rhs, double t);
  static QXObjectBase* slerpQuaternions(Self self, QXObjectBase* a, QXObjectBase* b, double t);
  static QXObjectBase* rotateTowards(Self self, QXObjectBase* rhs, double maxRadiansDelta);
  static QXObjectBase* rotate(Self self, QXObjectBase* vector);
  // Draws three random components before it looks at the receiver.
  static QXObjectBase* random(Self self);

  // Conversions
  static ztval toAxisAngle(Self self);
  static QXObjectBase* toEuler(Self self);
  static QXObjectBase* toMatrix(Self self);
};

// The statics on the class object: each factory returns a new quaternion; the flat forms write into `dst`
// and return it.
struct QuaternionStatics {
  static QXObjectBase* identity();
  static QXObjectBase* fromEuler(double x, double y, double z);
  static QXObjectBase* fromAxisAngle(QXObjectBase* axis, double angle);
  static QXObjectBase* fromLookRotation(QXObjectBase* forward, QXObjectBase* up);
  static QXObjectBase* fromMatrix(QXObjectBase* matrix);
  static QXObjectBase* fromToRotation(QXObjectBase* fromDir, QXObjectBase* toDir);
  // Every check and all eight reads come before the first write, so `dst` may be `src0` or `src1`.
  static ztval slerpFlat(QXArray* dst, int32_t dstOffset, QXArray* src0, int32_t srcOffset0, QXArray* src1,
                         int32_t srcOffset1, double t);
  static ztval multiplyQuaternionsFlat(QXArray* dst, int32_t dstOffset, QXArray* src0, int32_t srcOffset0,
                                       QXArray* src1, int32_t srcOffset1);
};

}  // namespace zt
