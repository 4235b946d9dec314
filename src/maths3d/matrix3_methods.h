// The bodies of ZT3D_Matrix3: a 3D linear map, or a 2D affine transform whose column 2 is the translation.
// Storage is column-major (element 3c + r is row r, column c); every flat form a script sees is row-major.
#pragma once

#include <cstdint>
#include <optional>

#include "core/forward.h"
#include "maths3d/maths_records.h"
#include "script/binding.h"

namespace zt {

struct Matrix3Methods {
  // Row-major arguments; each missing one keeps the identity's value.
  static QXObjectBase* construct(std::optional<double> n11, std::optional<double> n12, std::optional<double> n13,
                                 std::optional<double> n21, std::optional<double> n22, std::optional<double> n23,
                                 std::optional<double> n31, std::optional<double> n32, std::optional<double> n33);

  static ztval getElements(Self self);
  static void setElements(Self self, QXArray* v);
  static QXObjectBase* set(Self self, double n11, double n12, double n13, double n21, double n22, double n23,
                           double n31, double n32, double n33);
  static QXObjectBase* identity(Self self);
  static QXObjectBase* clone(Self self);
  static QXObjectBase* copy(Self self, QXObjectBase* src);
  static double determinant(Self self);
  static bool equals(Self self, QXObjectBase* rhs);
  static bool equalsEpsilon(Self self, QXObjectBase* rhs, std::optional<double> epsilon);
  static bool isIdentity(Self self, std::optional<double> epsilon);
  static QXObjectBase* extractBasis(Self self, QXObjectBase* x_axis, QXObjectBase* y_axis, QXObjectBase* z_axis);
  static QXObjectBase* fromArray(Self self, QXArray* source, std::optional<int32_t> offset);
  // The transposed inverse of the Matrix4's upper-left 3x3 (zero when that is near singular).
  static QXObjectBase* getNormalMatrix(Self self, QXObjectBase* matrix4);
  // Zero when |det| ≤ 1e-8.
  static QXObjectBase* invert(Self self);
  static QXObjectBase* makeRotation(Self self, double theta_radians);
  static QXObjectBase* makeScale(Self self, double x, double y);
  static QXObjectBase* makeTranslation(Self self, double x, double y);
  static QXObjectBase* multiply(Self self, QXObjectBase* rhs);
  static QXObjectBase* multiplyMatrices(Self self, QXObjectBase* a, QXObjectBase* b);
  static QXObjectBase* multiplyScalar(Self self, double s);
  static QXObjectBase* addComponentwise(Self self, QXObjectBase* rhs);
  static QXObjectBase* subComponentwise(Self self, QXObjectBase* rhs);
  static QXObjectBase* mulComponentwise(Self self, QXObjectBase* rhs);
  static QXObjectBase* premultiply(Self self, QXObjectBase* lhs);
  static QXObjectBase* rotate(Self self, double theta_radians);
  static QXObjectBase* scale(Self self, double sx, double sy);
  static QXObjectBase* setFromMatrix4(Self self, QXObjectBase* matrix);
  static QXObjectBase* setFromMatrix3(Self self, QXObjectBase* source);
  static double getMaxScaleOnAxis(Self self);
  static QXObjectBase* setUvTransform(Self self, double tx, double ty, double sx, double sy, double rotation,
                                      double cx, double cy);
  static ztval toArray(Self self, std::optional<QXArray*> target, std::optional<int32_t> offset);
  static QXObjectBase* translate(Self self, double tx, double ty);
  static QXObjectBase* transpose(Self self);
  // Storage order into target[0 .. 8]: the row-major form of the transpose.
  static QXObjectBase* transposeIntoArray(Self self, QXArray* target);
};

}  // namespace zt
