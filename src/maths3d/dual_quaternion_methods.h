// The bodies of ZT3D_DualQuaternion, a rigid transform (rotation, then translation) held as a real and a
// dual quaternion, and its class statics. Bodies follow the shape of the other maths classes' bodies.
#pragma once

#include <optional>

#include "core/forward.h"
#include "maths3d/maths_records.h"
#include "script/binding.h"

namespace zt {

struct DualQuaternionMethods {
  // Any arguments are ignored: a new dual quaternion is the identity.
  static QXObjectBase* construct();

  // The real and dual properties: reads return a new Quaternion, writes copy one in.
  static QXObjectBase* getReal(Self self);
  static QXObjectBase* getDual(Self self);
  static void WriteReal(Self self, QXObjectBase* real);
  static void WriteDual(Self self, QXObjectBase* dual);
  static QXObjectBase* setReal(Self self, QXObjectBase* real);
  static QXObjectBase* setDual(Self self, QXObjectBase* dual);

  static QXObjectBase* add(Self self, QXObjectBase* rhs);
  static QXObjectBase* clone(Self self);
  static QXObjectBase* conjugate(Self self);
  static QXObjectBase* copy(Self self, QXObjectBase* src);
  static double dot(Self self, QXObjectBase* rhs);
  static bool equals(Self self, QXObjectBase* rhs);
  static bool equalsEpsilon(Self self, QXObjectBase* rhs, std::optional<double> epsilon);
  static QXObjectBase* exp(Self self);
  static QXObjectBase* getRotation(Self self);
  static QXObjectBase* getTranslation(Self self);
  // The inverse under multiply for any real part longer than the near-zero threshold.
  static QXObjectBase* invert(Self self);
  static double length(Self self);
  static double lengthSq(Self self);
  static QXObjectBase* log(Self self);
  // rhs acts first, then the receiver.
  static QXObjectBase* multiply(Self self, QXObjectBase* rhs);
  static QXObjectBase* normalize(Self self);
  static QXObjectBase* normalizeSafe(Self self, std::optional<double> epsilon);
  // Scales the rotation angle and the translation each on its own (not a screw motion).
  static QXObjectBase* pow(Self self, double power);
  static QXObjectBase* multiplyScalar(Self self, double s);
  // Spherical in the rotation, linear in the translation.
  static QXObjectBase* sclerp(Self self, QXObjectBase* rhs, double t);
  static QXObjectBase* toMatrix(Self self);
  // Writes the translation, then the rotation; a wrong rotation object fails after the translation is written.
  static QXObjectBase* decompose(Self self, QXObjectBase* translation, QXObjectBase* rotation);
  static QXObjectBase* transformPoint(Self self, QXObjectBase* point);
  static QXObjectBase* transformVector(Self self, QXObjectBase* vector);
};

struct DualQuaternionStatics {
  static QXObjectBase* identity();
  static QXObjectBase* fromRealDual(QXObjectBase* real, QXObjectBase* dual);
  static QXObjectBase* fromTranslationRotation(QXObjectBase* translation, QXObjectBase* rotation);
  static QXObjectBase* fromMatrix(QXObjectBase* matrix);
};

}  // namespace zt
