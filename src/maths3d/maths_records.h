// The native records of the nine maths value classes: single-precision components behind a script object.
// Matrices are stored column by column with column vectors (element cols*c + r is row r, column c).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/script_object.h"
#include "core/type_tags.h"
#include "core/zt_instance.h"

namespace zt {

// Which prototype a class's script objects get; the registration fills the world's slot of each.
enum class MathsClass : uint8_t { Vec2, Vec3, Vec4, Euler, Quaternion, DualQuaternion, Matrix2, Matrix3, Matrix4, Count };

// The script object of a maths native: a plain object whose prototype is its class's (null before the
// registration filled it).
QXObjectBase* NewMathsScriptObject(MathsClass maths_class);

// A record of N floats; Derived names its tag and its prototype.
template <class Derived, size_t N, MathsClass Class>
class MathsRecord : public TaggedInherit<Derived, ZTInstance> {
 public:
  static constexpr size_t kCount = N;
  static constexpr MathsClass kClass = Class;
  using Components = std::array<float, N>;

  Components c{};

 protected:
  QXObjectBase* CreateScriptObject() override { return NewMathsScriptObject(Class); }
};

class ZT3D_Vec2 : public MathsRecord<ZT3D_Vec2, 2, MathsClass::Vec2> {
 public:
  static constexpr const char* kTypeName = "ZT3D_Vec2";
};
class ZT3D_Vec3 : public MathsRecord<ZT3D_Vec3, 3, MathsClass::Vec3> {
 public:
  static constexpr const char* kTypeName = "ZT3D_Vec3";
};
class ZT3D_Vec4 : public MathsRecord<ZT3D_Vec4, 4, MathsClass::Vec4> {
 public:
  static constexpr const char* kTypeName = "ZT3D_Vec4";
};
// Angles in radians about x, y and z; `order` is always one of the six order texts (NormalizeEulerOrder).
class ZT3D_Euler : public MathsRecord<ZT3D_Euler, 3, MathsClass::Euler> {
 public:
  static constexpr const char* kTypeName = "ZT3D_Euler";
  std::string order = "XYZ";
};
// (x, y, z, w).
class ZT3D_Quaternion : public MathsRecord<ZT3D_Quaternion, 4, MathsClass::Quaternion> {
 public:
  static constexpr const char* kTypeName = "ZT3D_Quaternion";
};
// The real quaternion in c[0..3], then the dual one in c[4..7].
class ZT3D_DualQuaternion : public MathsRecord<ZT3D_DualQuaternion, 8, MathsClass::DualQuaternion> {
 public:
  static constexpr const char* kTypeName = "ZT3D_DualQuaternion";
};
class ZT3D_Matrix2 : public MathsRecord<ZT3D_Matrix2, 4, MathsClass::Matrix2> {
 public:
  static constexpr const char* kTypeName = "ZT3D_Matrix2";
};
class ZT3D_Matrix3 : public MathsRecord<ZT3D_Matrix3, 9, MathsClass::Matrix3> {
 public:
  static constexpr const char* kTypeName = "ZT3D_Matrix3";
};
// The 4x4 matrix (script class ZT3D_Matrix4); the translation is elements 12, 13 and 14.
class ZT3D_Matrix : public MathsRecord<ZT3D_Matrix, 16, MathsClass::Matrix4> {
 public:
  static constexpr const char* kTypeName = "ZT3D_Matrix";
};

// The one way a native hands a new maths value to a script: a new unreferenced native holding the
// components, living as long as the script object returned.
template <class T>
QXObjectBase* NewMathsObject(const typename T::Components& components) {
  T* native = new T;
  native->c = components;
  return native->GetScriptObject();
}
// The same for an Euler value, whose order text is normalised (defined for ZT3D_Euler only).
template <class T>
QXObjectBase* NewMathsObject(const typename T::Components& components, std::string_view order);
template <>
QXObjectBase* NewMathsObject<ZT3D_Euler>(const ZT3D_Euler::Components& components, std::string_view order);

}  // namespace zt
