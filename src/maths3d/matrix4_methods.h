// The bodies of ZT3D_Matrix4 (native ZT3D_Matrix) and its class statics. A body takes the receiver's script
// object and its converted arguments and returns as the vector bodies do (vector_methods.h). Every flat form
// a script sees is row-major: script index 4r + c is storage element 4c + r.
#pragma once

#include <cstdint>
#include <optional>

#include "core/forward.h"
#include "maths3d/maths_records.h"
#include "script/binding.h"

namespace zt {

struct Matrix4Methods {
  // Any arguments are ignored: a new matrix is the identity.
  static QXObjectBase* construct();

  // Element access and copies (the elements property reads with getElements, writes with setElements)
  static ztval getElements(Self self);
  static void setElements(Self self, QXArray* v);
  static QXObjectBase* fromArray(Self self, QXArray* source, std::optional<int32_t> offset);
  static ztval toArray(Self self, std::optional<QXArray*> target, std::optional<int32_t> offset);
  static QXObjectBase* set(Self self, double n11, double n12, double n13, double n14, double n21, double n22,
                           double n23, double n24, double n31, double n32, double n33, double n34, double n41,
                           double n42, double n43, double n44);
  static QXObjectBase* clone(Self self);
  static QXObjectBase* copy(Self self, QXObjectBase* src);
  static QXObjectBase* copyPosition(Self self, QXObjectBase* matrix);
  static QXObjectBase* setPosition(Self self, QXObjectBase* position);
  static QXObjectBase* setFromMatrix3(Self self, QXObjectBase* source);
  static QXObjectBase* identity(Self self);
  static QXObjectBase* extractBasis(Self self, QXObjectBase* x_axis, QXObjectBase* y_axis, QXObjectBase* z_axis);
  static QXObjectBase* getTranslation(Self self);

  // Arithmetic
  static QXObjectBase* addComponentwise(Self self, QXObjectBase* rhs);
  static QXObjectBase* subComponentwise(Self self, QXObjectBase* rhs);
  static QXObjectBase* mulComponentwise(Self self, QXObjectBase* rhs);
  static QXObjectBase* multiplyScalar(Self self, double s);
  static QXObjectBase* multiply(Self self, QXObjectBase* rhs);
  static QXObjectBase* premultiply(Self self, QXObjectBase* lhs);
  static QXObjectBase* multiplyMatrices(Self self, QXObjectBase* a, QXObjectBase* b);
  static QXObjectBase* transpose(Self self);
  static QXObjectBase* invert(Self self);
  static double determinant(Self self);

  // Queries
  static bool equals(Self self, QXObjectBase* rhs);
  static bool equalsEpsilon(Self self, QXObjectBase* rhs, std::optional<double> epsilon);
  static bool isIdentity(Self self, std::optional<double> epsilon);
  static double getMaxScaleOnAxis(Self self);

  // Builders
  static QXObjectBase* makeTranslation(Self self, double x, double y, double z);
  static QXObjectBase* makeRotationX(Self self, double angle_radians);
  static QXObjectBase* makeRotationY(Self self, double angle_radians);
  static QXObjectBase* makeRotationZ(Self self, double angle_radians);
  static QXObjectBase* makeRotationAxis(Self self, QXObjectBase* axis, double angle_radians);
  static QXObjectBase* makeRotationFromQuaternion(Self self, QXObjectBase* quaternion);
  static QXObjectBase* makeRotationFromEuler(Self self, QXObjectBase* euler);
  static QXObjectBase* makeScale(Self self, double x, double y, double z);
  static QXObjectBase* makeShear(Self self, double xy, double xz, double yx, double yz, double zx, double zy);
  static QXObjectBase* makeBasis(Self self, QXObjectBase* x_axis, QXObjectBase* y_axis, QXObjectBase* z_axis);
  // coordinateSystem 2000 (the default) maps view depth to -1..1, 2001 to 0..1; reversedDepth swaps the planes.
  static QXObjectBase* makePerspective(Self self, double left, double right, double top, double bottom,
                                       double near_plane, double far_plane, std::optional<int32_t> coordinate_system,
                                       std::optional<bool> reversed_depth);
  static QXObjectBase* makeOrthographic(Self self, double left, double right, double top, double bottom,
                                        double near_plane, double far_plane, std::optional<int32_t> coordinate_system,
                                        std::optional<bool> reversed_depth);
  static QXObjectBase* lookAt(Self self, QXObjectBase* eye, QXObjectBase* target, QXObjectBase* up);
  static QXObjectBase* compose(Self self, QXObjectBase* translation, QXObjectBase* rotation, QXObjectBase* scale);

  // Transforms applied on the right (this = this · X)
  static QXObjectBase* rotateX(Self self, double angle_radians);
  static QXObjectBase* rotateY(Self self, double angle_radians);
  static QXObjectBase* rotateZ(Self self, double angle_radians);
  static QXObjectBase* rotateQuat(Self self, QXObjectBase* rotation);
  // Fixed order: Ry(y)·Rx(x)·Rz(z).
  static QXObjectBase* rotateEuler(Self self, QXObjectBase* euler_radians);
  static QXObjectBase* scale(Self self, double s);
  static QXObjectBase* scaleComponentwise(Self self, QXObjectBase* scale);
  static QXObjectBase* translate(Self self, QXObjectBase* translation);

  // Applying the matrix: new Vec3 values, the receiver unchanged
  static QXObjectBase* transformPoint(Self self, QXObjectBase* point);
  static QXObjectBase* transformVector(Self self, QXObjectBase* vector);
  static QXObjectBase* transformDirection(Self self, QXObjectBase* direction);

  // Splitting (the guarded decomposition of matrix_math.h)
  static QXObjectBase* decompose(Self self, QXObjectBase* position, QXObjectBase* quaternion, QXObjectBase* scale);
  static QXObjectBase* getRotation(Self self);
  static QXObjectBase* getScale(Self self);
  // (pitch, yaw, roll) about X, Y and Z of the decomposed rotation.
  static QXObjectBase* toEuler(Self self);
  static QXObjectBase* extractRotation(Self self, QXObjectBase* matrix);
};

// The class statics: new matrices on every call. The projections give depth 0 at the near plane, 1 at the far.
struct Matrix4Statics {
  static QXObjectBase* identity();
  static QXObjectBase* lookAt(QXObjectBase* from, QXObjectBase* to, QXObjectBase* up);
  static QXObjectBase* perspective(double fov_y, double aspect, double near_plane, double far_plane);
  static QXObjectBase* perspectiveFov(double fov_y, double width, double height, double near_plane, double far_plane);
  static QXObjectBase* orthographic(double width, double height, double near_plane, double far_plane);
};

}  // namespace zt
