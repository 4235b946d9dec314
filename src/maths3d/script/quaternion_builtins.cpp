// The rows of ZT3D_Quaternion: the prototype's accessors and methods, the class and its statics (the
// factories and the two flat-array forms).
#include "maths3d/quaternion_methods.h"
#include "maths3d/script/maths_class_rows.h"

namespace zt {
namespace {

using M = QuaternionMethods;
using S = QuaternionStatics;
// The instance rows go on this object. Its text is repeated in ClassRow and Family and has to be
// changed in the three places together, because new quaternions inherit from the object that
// Family's hook stores.
constexpr auto P = GlobalNamed<"[[ZT3D_Quaternion]]">;
// The factories and the flat-array forms go on the class object, so they are called without a
// quaternion as receiver.
constexpr auto C = GlobalNamed<"ZT3D_Quaternion">;

// The component setters are bound twice, as accessor halves and as methods, so q.x = 1 and
// q.setX(1) run the same body. Several operations come in an instance and a class form with
// different arguments: setFromEuler takes one euler object, the static fromEuler three numbers and
// no order. The flat forms take arrays, and each array is followed by its own offset, destination
// first; slerpFlat ends with t. Since the names are matched to parameters by position, swapping
// two of them would mislabel the arguments without a compile error.
constexpr Builtin kQuaternionBuiltins[] = {
    BindAccessor<M::getX, M::setX, "x">().On(P),
    BindAccessor<M::getY, M::setY, "y">().On(P),
    BindAccessor<M::getZ, M::setZ, "z">().On(P),
    BindAccessor<M::getW, M::setW, "w">().On(P),
    Bind<M::setX, "setX", "x">().On(P),
    Bind<M::setY, "setY", "y">().On(P),
    Bind<M::setZ, "setZ", "z">().On(P),
    Bind<M::setW, "setW", "w">().On(P),
    Bind<M::set, "set", "x", "y", "z", "w">().On(P),
    Bind<M::fromArray, "fromArray", "source", "offset">().On(P),
    Bind<M::fromBufferAttribute, "fromBufferAttribute", "source", "index", "stride">().On(P),
    Bind<M::toArray, "toArray", "target", "offset">().On(P),
    Bind<M::toJSON, "toJSON">().On(P),
    Bind<M::identity, "identity">().On(P),
    Bind<M::setFromEuler, "setFromEuler", "euler">().On(P),
    Bind<M::setFromAxisAngle, "setFromAxisAngle", "axis", "angleRadians">().On(P),
    Bind<M::setFromRotationMatrix, "setFromRotationMatrix", "matrix">().On(P),
    Bind<M::setFromUnitVectors, "setFromUnitVectors", "fromDir", "toDir">().On(P),
    Bind<M::clone, "clone">().On(P),
    Bind<M::copy, "copy", "src">().On(P),
    Bind<M::add, "add", "rhs">().On(P),
    Bind<M::angleTo, "angleTo", "rhs">().On(P),
    Bind<M::conjugate, "conjugate">().On(P),
    Bind<M::normalize, "normalize">().On(P),
    Bind<M::normalizeSafe, "normalizeSafe", "epsilon">().On(P),
    Bind<M::multiply, "multiply", "rhs">().On(P),
    Bind<M::premultiply, "premultiply", "lhs">().On(P),
    Bind<M::multiplyQuaternions, "multiplyQuaternions", "a", "b">().On(P),
    Bind<M::dot, "dot", "rhs">().On(P),
    Bind<M::equals, "equals", "rhs">().On(P),
    Bind<M::equalsEpsilon, "equalsEpsilon", "rhs", "epsilon">().On(P),
    Bind<M::exp, "exp">().On(P),
    Bind<M::getAngle, "getAngle">().On(P),
    Bind<M::getAxis, "getAxis">().On(P),
    Bind<M::invert, "invert">().On(P),
    Bind<M::length, "length">().On(P),
    Bind<M::lengthSq, "lengthSq">().On(P),
    Bind<M::lerp, "lerp", "rhs", "t">().On(P),
    Bind<M::log, "log">().On(P),
    Bind<M::nlerp, "nlerp", "rhs", "t">().On(P),
    Bind<M::rotate, "rotate", "vector">().On(P),
    Bind<M::rotateTowards, "rotateTowards", "rhs", "maxRadiansDelta">().On(P),
    Bind<M::multiplyScalar, "multiplyScalar", "s">().On(P),
    Bind<M::slerp, "slerp", "rhs", "t">().On(P),
    Bind<M::slerpQuaternions, "slerpQuaternions", "a", "b", "t">().On(P),
    Bind<M::random, "random">().On(P),
    Bind<M::toAxisAngle, "toAxisAngle">().On(P),
    Bind<M::toEuler, "toEuler">().On(P),
    Bind<M::toMatrix, "toMatrix">().On(P),
    maths_rows::ClassRow<"ZT3D_Quaternion", "[[ZT3D_Quaternion]]", M::construct, "constructor", "x", "y", "z", "w">(),
    Bind<S::identity, "identity">().On(C),
    Bind<S::fromEuler, "fromEuler", "x", "y", "z">().On(C),
    Bind<S::fromAxisAngle, "fromAxisAngle", "axis", "angle">().On(C),
    Bind<S::fromLookRotation, "fromLookRotation", "forward", "up">().On(C),
    Bind<S::fromMatrix, "fromMatrix", "matrix">().On(C),
    Bind<S::fromToRotation, "fromToRotation", "fromDir", "toDir">().On(C),
    Bind<S::slerpFlat, "slerpFlat", "dst", "dstOffset", "src0", "srcOffset0", "src1", "srcOffset1", "t">().On(C),
    Bind<S::multiplyQuaternionsFlat, "multiplyQuaternionsFlat", "dst", "dstOffset", "src0", "srcOffset0", "src1",
         "srcOffset1">()
        .On(C),
};

}  // namespace

// Unlike the dual quaternion and the 4x4 matrix, this class is constructed through a body of its
// own with x, y, z and w. The family record adds the slot and the hook that prepares the
// prototype.
extern const BuiltinFamily kZT3DQuaternionFamily =
    maths_rows::Family<MathsClass::Quaternion, "[[ZT3D_Quaternion]]">("ZT3D_Quaternion", kQuaternionBuiltins);

}  // namespace zt
