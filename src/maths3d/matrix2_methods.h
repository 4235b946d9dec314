// The bodies of ZT3D_Matrix2: a 2D linear map. Storage is column-major (element 2c + r is row r, column c);
// every flat form a script sees is row-major.
#pragma once

#include <cstdint>
#include <optional>

#include "core/forward.h"
#include "maths3d/maths_records.h"
#include "script/binding.h"

namespace zt {

struct Matrix2Methods {
  // Row-major arguments; each missing one keeps the identity's value.
  static QXObjectBase* construct(std::optional<double> n11, std::optional<double> n12, std::optional<double> n21,
                                 std::optional<double> n22);

  static ztval getElements(Self self);
  static void setElements(Self self, QXArray* v);
  static QXObjectBase* set(Self self, double n11, double n12, double n21, double n22);
  static QXObjectBase* identity(Self self);
  static QXObjectBase* fromArray(Self self, QXArray* source, std::optional<int32_t> offset);
  static QXObjectBase* clone(Self self);
  static QXObjectBase* copy(Self self, QXObjectBase* src);
  static double determinant(Self self);
  static bool equals(Self self, QXObjectBase* rhs);
  static bool equalsEpsilon(Self self, QXObjectBase* rhs, std::optional<double> epsilon);
  static bool isIdentity(Self self, std::optional<double> epsilon);
  // Zero when |det| ≤ 1e-8.
  static QXObjectBase* invert(Self self);
  static QXObjectBase* transpose(Self self);
  static ztval toArray(Self self, std::optional<QXArray*> target, std::optional<int32_t> offset);
  static QXObjectBase* multiply(Self self, QXObjectBase* rhs);
  static QXObjectBase* multiplyMatrices(Self self, QXObjectBase* a, QXObjectBase* b);
  static QXObjectBase* multiplyScalar(Self self, double s);
  static QXObjectBase* premultiply(Self self, QXObjectBase* lhs);
  static QXObjectBase* addComponentwise(Self self, QXObjectBase* rhs);
  static QXObjectBase* subComponentwise(Self self, QXObjectBase* rhs);
  static QXObjectBase* mulComponentwise(Self self, QXObjectBase* rhs);
  static QXObjectBase* makeRotation(Self self, double theta_radians);
  static QXObjectBase* rotate(Self self, double theta_radians);
  static QXObjectBase* makeScale(Self self, double x, double y);
  static QXObjectBase* scale(Self self, double sx, double sy);
  // A new Vec2; the receiver is unchanged.
  static QXObjectBase* transformVector(Self self, QXObjectBase* vector);
  static QXObjectBase* setFromMatrix3(Self self, QXObjectBase* source);
  static QXObjectBase* setFromMatrix4(Self self, QXObjectBase* source);
};

}  // namespace zt
