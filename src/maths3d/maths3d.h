// 3D maths: the value classes (vectors, Euler angles, quaternions and matrices whose single-precision
// components live in natives behind script objects) and Matrix44, the plain matrix the renderer shares.
//
//   maths_records.h    the nine native records, NewMathsObject<T> (the way other natives hand one out)
//   error_texts.h      the shared failure texts
//   matrix44.h         Matrix44, the plain 4x4 matrix of the matrix builtins, the renderer's transforms,
//                      cameras and sequences (no script object behind it)
//   maths_model.h      (private) casts, failures, random components, array forms shared by every body
//   vector_methods.h   (private) the Vec2, Vec3 and Vec4 bodies; euler_methods.h the Euler bodies
//   quaternion_methods.h, dual_quaternion_methods.h  (private) the Quaternion and DualQuaternion bodies and
//                      statics; quaternion_math.h the quaternion routines both share
//   script/            the rows scripts reach the classes through: one family per class
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "maths3d/maths_records.h"

namespace zt {

struct BuiltinFamily;

// ---- Registration: one family per class, in the order the classes register (each makes or reuses its
// "[[ZT3D_…]]" prototype, then defines its accessors, methods, class and statics)
extern const BuiltinFamily kZT3DVec2Family;
extern const BuiltinFamily kZT3DVec3Family;
extern const BuiltinFamily kZT3DEulerFamily;
extern const BuiltinFamily kZT3DVec4Family;
extern const BuiltinFamily kZT3DQuaternionFamily;
extern const BuiltinFamily kZT3DDualQuaternionFamily;
extern const BuiltinFamily kZT3DMatrix2Family;
extern const BuiltinFamily kZT3DMatrix3Family;
extern const BuiltinFamily kZT3DMatrix4Family;

// ---- State

// Makes the maths classes' world (prototypes, the random components' generator) in the installed runtime.
void MakeMaths3DWorld();
// The prototype of a class's new script objects; set once by the registration of the classes.
void SetMathsPrototype(MathsClass maths_class, QXObjectBase* prototype);

// ---- Shared rotation routines

// One of XYZ, YXZ, ZXY, ZYX, YZX, XZY: the text upper-cased when that gives one of them, else "XYZ".
std::string NormalizeEulerOrder(std::string_view order);
// The unit quaternion (x, y, z, w) of rotations by x, y and z radians combined in the order's sequence.
std::array<float, 4> EulerToQuaternion(float x, float y, float z, std::string_view order);

}  // namespace zt
