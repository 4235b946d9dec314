// The bodies of ZT3D_Vec2, ZT3D_Vec3 and ZT3D_Vec4: one template over the record, N components each. A body
// takes the receiver's script object and its converted arguments (numbers as double, indexes as int32,
// maths values as script objects, arrays as array natives, optional ones as std::optional) and returns the
// receiver's object when it changed the receiver, a new object when it made a value, else a number, a
// bool, an array or nothing. Members that only one class has are constrained to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/forward.h"
#include "maths3d/maths_records.h"
#include "script/binding.h"

namespace zt {

template <class V>
struct VectorMethods {
  static constexpr size_t N = V::kCount;
  static constexpr bool kVec2 = N == 2, kVec3 = N == 3, kVec4 = N == 4;

  // Construction and statics
  static QXObjectBase* construct(std::optional<double> x, std::optional<double> y, std::optional<double> z,
                                 std::optional<double> w);
  // The script constructor reads one optional number per component and ignores the rest.
  static QXObjectBase* ConstructTwo(std::optional<double> x, std::optional<double> y) requires kVec2;
  static QXObjectBase* ConstructThree(std::optional<double> x, std::optional<double> y, std::optional<double> z)
    requires kVec3;
  static constexpr auto constructor = [] {
    if constexpr (kVec2) return &ConstructTwo;
    else if constexpr (kVec3) return &ConstructThree;
    else return &construct;
  }();
  static QXObjectBase* zero();
  static QXObjectBase* one();
  static QXObjectBase* forward() requires kVec3;
  static QXObjectBase* right() requires(!kVec4);
  static QXObjectBase* up() requires(!kVec4);

  // Components (the x, y, z and w properties read with get*, write with set*)
  static double getX(Self self);
  static double getY(Self self);
  static double getZ(Self self) requires(!kVec2);
  static double getW(Self self) requires kVec4;
  static void setX(Self self, double value);
  static void setY(Self self, double value);
  static void setZ(Self self, double value) requires(!kVec2);
  static void setW(Self self, double value) requires kVec4;
  // `set` takes N numbers; the member is the body of this class's arity.
  static QXObjectBase* SetTwo(Self self, double x, double y) requires kVec2;
  static QXObjectBase* SetThree(Self self, double x, double y, double z) requires kVec3;
  static QXObjectBase* SetFour(Self self, double x, double y, double z, double w) requires kVec4;
  static constexpr auto set = [] {
    if constexpr (kVec2) return &SetTwo;
    else if constexpr (kVec3) return &SetThree;
    else return &SetFour;
  }();
  static QXObjectBase* setScalar(Self self, double s);
  static QXObjectBase* setComponent(Self self, int32_t index, double value);
  static double getComponent(Self self, int32_t index);
  static QXObjectBase* clone(Self self);
  static QXObjectBase* copy(Self self, QXObjectBase* src);

  // Setting from other values
  static QXObjectBase* setFromEuler(Self self, QXObjectBase* euler) requires kVec3;
  static QXObjectBase* setFromSphericalCoords(Self self, double radius, double phi, double theta) requires kVec3;
  static QXObjectBase* setFromSpherical(Self self, QXArray* spherical) requires kVec3;
  static QXObjectBase* setFromCylindricalCoords(Self self, double radius, double theta, double y) requires kVec3;
  static QXObjectBase* setFromCylindrical(Self self, QXArray* cylindrical) requires kVec3;
  static QXObjectBase* setFromMatrixPosition(Self self, QXObjectBase* matrix) requires(!kVec2);
  static QXObjectBase* setFromMatrixScale(Self self, QXObjectBase* matrix) requires kVec3;
  static QXObjectBase* setFromMatrixColumn(Self self, QXObjectBase* matrix, int32_t index) requires kVec3;
  static QXObjectBase* setFromMatrix3Column(Self self, QXObjectBase* matrix3, int32_t index) requires kVec3;
  static QXObjectBase* setAxisAngleFromQuaternion(Self self, QXObjectBase* quaternion) requires kVec4;
  static QXObjectBase* setAxisAngleFromRotationMatrix(Self self, QXObjectBase* matrix) requires kVec4;
  static QXObjectBase* random(Self self);
  static QXObjectBase* randomDirection(Self self) requires kVec3;

  // Component arithmetic
  static QXObjectBase* add(Self self, QXObjectBase* rhs);
  static QXObjectBase* addScalar(Self self, double s);
  static QXObjectBase* addScaledVector(Self self, QXObjectBase* rhs, double s);
  static QXObjectBase* addVectors(Self self, QXObjectBase* a, QXObjectBase* b);
  static QXObjectBase* sub(Self self, QXObjectBase* rhs);
  static QXObjectBase* subScalar(Self self, double s);
  static QXObjectBase* subVectors(Self self, QXObjectBase* a, QXObjectBase* b);
  static QXObjectBase* multiply(Self self, QXObjectBase* rhs);
  static QXObjectBase* multiplyScalar(Self self, double s);
  static QXObjectBase* multiplyVectors(Self self, QXObjectBase* a, QXObjectBase* b) requires kVec3;
  static QXObjectBase* divide(Self self, QXObjectBase* rhs);
  static QXObjectBase* divideScalar(Self self, double s);
  static QXObjectBase* negate(Self self);
  static QXObjectBase* abs(Self self);

  // Rounding
  static QXObjectBase* floor(Self self);
  static QXObjectBase* ceil(Self self);
  static QXObjectBase* round(Self self);
  static QXObjectBase* roundToZero(Self self);
  static QXObjectBase* frac(Self self);

  // Lengths and distances
  static double length(Self self);
  static double lengthSq(Self self);
  static double manhattanLength(Self self);
  static double distanceTo(Self self, QXObjectBase* rhs);
  static double distanceToSquared(Self self, QXObjectBase* rhs);
  static double manhattanDistanceTo(Self self, QXObjectBase* rhs) requires(!kVec4);
  static QXObjectBase* normalize(Self self);
  static QXObjectBase* normalizeSafe(Self self, std::optional<double> epsilon);
  static QXObjectBase* setLength(Self self, double length);
  static QXObjectBase* clampLength(Self self, double min_len, double max_len);

  // Clamping and extremes
  static QXObjectBase* clamp(Self self, QXObjectBase* min_v, QXObjectBase* max_v);
  static QXObjectBase* clampScalar(Self self, double min_val, double max_val);
  static QXObjectBase* max(Self self, QXObjectBase* rhs);
  static QXObjectBase* min(Self self, QXObjectBase* rhs);
  static double maxComponent(Self self);
  static double minComponent(Self self);

  // Products and angles
  static double dot(Self self, QXObjectBase* rhs);
  // `cross`: the receiver becomes v x rhs (Vec3); the z of the 3D cross product as a number (Vec2).
  static QXObjectBase* CrossInPlace(Self self, QXObjectBase* rhs) requires kVec3;
  static double CrossScalar(Self self, QXObjectBase* rhs) requires kVec2;
  static constexpr auto cross = [] {
    if constexpr (kVec2) return &CrossScalar;
    else if constexpr (kVec3) return &CrossInPlace;
    else return nullptr;
  }();
  static QXObjectBase* crossVectors(Self self, QXObjectBase* a, QXObjectBase* b) requires kVec3;
  static double angleTo(Self self, QXObjectBase* rhs) requires(!kVec4);
  static double angle(Self self) requires kVec2;

  // Interpolation
  static QXObjectBase* lerp(Self self, QXObjectBase* rhs, double t);
  static QXObjectBase* lerpVectors(Self self, QXObjectBase* a, QXObjectBase* b, double t);
  static QXObjectBase* barycentric(Self self, QXObjectBase* b, QXObjectBase* c, double u, double v) requires kVec3;

  // Projections and reflections
  static QXObjectBase* projectOnVector(Self self, QXObjectBase* rhs) requires(!kVec4);
  static QXObjectBase* projectOnPlane(Self self, QXObjectBase* normal) requires kVec3;
  static QXObjectBase* reject(Self self, QXObjectBase* rhs) requires kVec3;
  static QXObjectBase* reflect(Self self, QXObjectBase* normal) requires(!kVec4);
  static QXObjectBase* refract(Self self, QXObjectBase* normal, double eta) requires(!kVec4);
  static QXObjectBase* orthonormalize(Self self, QXObjectBase* reference) requires kVec3;
  static QXObjectBase* rotateAround(Self self, QXObjectBase* center, double angle) requires kVec2;

  // Matrix products and rotations
  static QXObjectBase* applyMatrix4(Self self, QXObjectBase* matrix) requires(!kVec2);
  static QXObjectBase* applyMatrix3(Self self, QXObjectBase* matrix3) requires(!kVec4);
  static QXObjectBase* applyNormalMatrix(Self self, QXObjectBase* matrix3) requires kVec3;
  static QXObjectBase* project(Self self, QXObjectBase* matrix) requires kVec3;
  static QXObjectBase* unproject(Self self, QXObjectBase* matrix) requires kVec3;
  static QXObjectBase* transformDirection(Self self, QXObjectBase* matrix) requires kVec3;
  static QXObjectBase* applyQuaternion(Self self, QXObjectBase* quaternion) requires kVec3;
  static QXObjectBase* applyAxisAngle(Self self, QXObjectBase* axis, double angle) requires kVec3;
  static QXObjectBase* applyEuler(Self self, QXObjectBase* euler) requires kVec3;
  static QXObjectBase* toVec3(Self self) requires kVec4;

  // Comparisons and queries
  static bool equals(Self self, QXObjectBase* rhs);
  static bool equalsEpsilon(Self self, QXObjectBase* rhs, std::optional<double> epsilon);
  static bool isFinite(Self self);

  // Array forms
  static QXObjectBase* fromArray(Self self, QXArray* source, std::optional<int32_t> offset);
  static QXObjectBase* fromBufferAttribute(Self self, QXArray* source, int32_t index, std::optional<int32_t> stride);
  static ztval toArray(Self self, std::optional<QXArray*> target, std::optional<int32_t> offset);
};

extern template struct VectorMethods<ZT3D_Vec2>;
extern template struct VectorMethods<ZT3D_Vec3>;
extern template struct VectorMethods<ZT3D_Vec4>;

using Vec2Methods = VectorMethods<ZT3D_Vec2>;
using Vec3Methods = VectorMethods<ZT3D_Vec3>;
using Vec4Methods = VectorMethods<ZT3D_Vec4>;

}  // namespace zt
